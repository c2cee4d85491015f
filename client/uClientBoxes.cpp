/*
 * Keeps each hook as a function-local static, made on first use. Each call uses its hook when it
 * holds a callable and otherwise falls back to the real plain-text box or dialog exec. The setters
 * swap in a new hook and return the old one, so a test can put it back afterwards.
 */
#include "uClientBoxes.h"
#include "platform/uSysUtils.h"
#include "util/uPlainText.h"
#include <QApplication>
#include <QDialog>

namespace {

TClientMessageBox& MessageBoxHook()
{
    static TClientMessageBox hook;
    return hook;
}

TClientModalRunner& ModalHook()
{
    static TClientModalRunner hook;
    return hook;
}

} // namespace

QMessageBox::StandardButton ClientMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons)
{
    if (MessageBoxHook())
        return MessageBoxHook()(parent, icon, text, buttons);
    return ShowPlainMessageBox(parent, icon, QApplication::applicationName(), text, buttons);
}

TClientMessageBox SetClientMessageBox(TClientMessageBox Box)
{
    // std::exchange stores Box and gives back the hook that was there before.
    return std::exchange(MessageBoxHook(), std::move(Box));
}

bool RunGuarded(QWidget* owner, const std::function<void()>& work)
{
    QString error;
    try {
        work();
        return true;
    } catch (...) {
        error = ExceptionMessage(std::current_exception());
    }
    // The box shows once the error is handled, not from inside the handler.
    ClientMessageBox(owner, QMessageBox::Critical, error);
    return false;
}

int RunClientModal(QDialog* dialog)
{
    if (ModalHook())
        return ModalHook()(dialog);
    // With no hook set, exec runs the dialog's own modal loop until it closes.
    return dialog->exec();
}

TClientModalRunner SetClientModalRunner(TClientModalRunner Runner)
{
    return std::exchange(ModalHook(), std::move(Runner));
}
