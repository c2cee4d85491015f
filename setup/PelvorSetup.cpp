// PelvorSetup: after the utility library's start-up, edits the mail processor's settings file
// beside this program in the settings form, its one window. The program ends when the form closes.
#include "core/fPelvorSetup.h"
#include "core/uInteractiveScreen.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "util/uLibraryStartup.h"
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString AppTitle = QStringLiteral("Email Processor Setup");

// A start that fails shows its message in an error box and ends the program. Without a screen
// (the offscreen or minimal platform) nobody could close the box, so the message goes to the
// error output only.
int StartFailed(const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(AppTitle), qPrintable(message));
    if (InteractiveScreen())
        QMessageBox::critical(nullptr, AppTitle, message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    platform::SetRuntimeDirVariable();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);

    std::unique_ptr<TfrmPelvorSetup> frmPelvorSetup;
    try {
        InitUtilityLibrary();
        frmPelvorSetup = std::make_unique<TfrmPelvorSetup>();
    } catch (...) {
        return StartFailed(ExceptionMessage(std::current_exception()));
    }
    frmPelvorSetup->show();
    return app.exec();
}
