#include "uBringToFront.h"
#include <QApplication>
#include <QWidget>

namespace {

// The program's own windows that a person sees or has minimised; pop-ups and tool tips are
// not windows to bring up.
bool IsFrontCandidate(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop
        && (w->isVisible() || w->isMinimized());
}

} // namespace

void BringApplicationToFront()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QWidget* first = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!IsFrontCandidate(w))
            continue;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        if (!first)
            first = w;
    }
    QWidget* target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : first;
    if (target)
        target->activateWindow();
}
