/*
 * Keeps the application window and the application's message hook in function-local statics, each
 * made on first use. The window is made once, and the messages it receives are connected to
 * RunAppMessageHook, which runs a copy of the current hook. Posting finds the window again by its
 * class name and caption.
 */
#include "uAppWindow.h"
#include "platform/uSysUtils.h"
#include <QCoreApplication>
#include <QPointer>
#include <exception>

namespace {

QPointer<platform::TMessageWindow>& TheWindow()
{
    // QPointer clears itself when the window is destroyed with the application object, so
    // ApplicationWindow then gives nullptr.
    static QPointer<platform::TMessageWindow> window;
    return window;
}

TAppMessageHook& TheHook()
{
    static TAppMessageHook hook;
    return hook;
}

} // namespace

bool RunAppMessageHook(quint32 Msg, quintptr WParam, qintptr LParam)
{
    // A copy: the hook may install another one while it runs.
    const TAppMessageHook hook = TheHook();
    if (!hook)
        return false;
    const TAppMessage message { Msg, WParam, LParam };
    // The flag keeps whatever the hook set before it threw, so a message marked handled stays
    // handled after an error.
    bool handled = false;
    try {
        hook(message, handled);
    } catch (...) {
        // Nothing may escape into the event loop; the program goes on, as after a handler's
        // error on the desktop.
        qWarning("Error in the application's message hook: %s", qPrintable(ExceptionMessage(std::current_exception())));
    }
    return handled;
}

platform::TMessageWindow* ApplicationWindow()
{
    return TheWindow().data();
}

platform::TMessageWindow* CreateApplicationWindow()
{
    QPointer<platform::TMessageWindow>& window = TheWindow();
    if (window)
        return window;
    window = new platform::TMessageWindow(QStringLiteral("TApplication"), QString::number(QCoreApplication::applicationPid()),
        QCoreApplication::instance());
    // The window is the connection's context, so the connection ends when the window is destroyed.
    QObject::connect(window, &platform::TMessageWindow::MessageReceived, window, &RunAppMessageHook);
    window->Listen();
    return window;
}

TAppMessageHook SetAppMessageHook(TAppMessageHook Hook)
{
    // The stored hook is moved into the return value before the new one is assigned, so the caller
    // gets back the one it replaced.
    TAppMessageHook previous = std::move(TheHook());
    TheHook() = std::move(Hook);
    return previous;
}

TAppMessageHook AppMessageHook()
{
    return TheHook();
}

bool PostToApplicationWindow(quint32 Msg, quintptr WParam, qintptr LParam)
{
    const platform::TMessageWindow* window = ApplicationWindow();
    // The message is addressed by the same class name and caption pair that other programs use to
    // find the window.
    return window && platform::PostMessage(window->ClassName(), window->Caption(), Msg, WParam, LParam);
}
