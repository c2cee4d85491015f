#include "uStartupStop.h"
#include "core/uStartupMessages.h"
#include <QApplication>
#include <QScopeGuard>

EStartupStopped::EStartupStopped()
    : Exception(QStringLiteral("The start-up was stopped."))
{
}

void StopStartup(const QString& Msg)
{
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const auto restore = qScopeGuard([gui] {
        if (gui)
            QApplication::restoreOverrideCursor();
    });
    ShowStartupMessage(Msg);
    throw EStartupStopped();
}

void StopStartupRefused()
{
    throw EStartupStopped();
}
