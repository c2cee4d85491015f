#include "fQuendalMain.h"
#include "QuenGlb.h"
#include "platform/uMessageBus.h"
#include "util/uAppWindow.h"
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

TQuendalForm::TQuendalForm(QWidget* parent)
    : QMainWindow(parent)
{
    // Centred on the screen at its designed size.
    const QSize designed(800, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, designed, screen->availableGeometry()));
    else
        resize(designed);
}

TQuendalForm::~TQuendalForm() = default;

platform::TMessageWindow* TQuendalForm::MessageWindow() const
{
    return FMessageWindow.get();
}

void TQuendalForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        ListenAs(windowTitle());
    QMainWindow::changeEvent(event);
}

void TQuendalForm::ListenAs(const QString& caption)
{
    if (FMessageWindow && FMessageWindow->Caption() == caption)
        return;
    FMessageWindow.reset();
    if (caption.isEmpty())
        return;
    FMessageWindow = std::make_unique<platform::TMessageWindow>(QLatin1String(QuendalFormClass), caption);
    connect(FMessageWindow.get(), &platform::TMessageWindow::MessageReceived, this, &TQuendalForm::MessageReceived);
    FMessageWindow->Listen();
}

void TQuendalForm::MessageReceived(quint32 msg, quintptr wParam, qintptr lParam)
{
    // The window itself answers nothing yet; the hook sees every message first.
    RunAppMessageHook(msg, wParam, lParam);
}
