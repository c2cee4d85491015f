/*
 * Any Qt platform other than offscreen or minimal counts as interactive.
 */
#include "uInteractiveScreen.h"
#include <QGuiApplication>

bool InteractiveScreen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
