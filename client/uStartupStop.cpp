/*
 * Ends the start-up by throwing EStartupStopped, in StopStartup only after its message has shown
 * inside the arrow cursor's scope.
 */
#include "uStartupStop.h"
#include "core/uStartupMessages.h"
#include "util/uScreenCursor.h"

EStartupStopped::EStartupStopped()
    : Exception(QStringLiteral("The start-up was stopped."))
{
}

void StopStartup(const QString& Msg)
{
    {
        TScreenCursor cursor(Qt::ArrowCursor);
        ShowStartupMessage(Msg);
    }
    throw EStartupStopped();
}

void StopStartupRefused()
{
    throw EStartupStopped();
}
