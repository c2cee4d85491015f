#include "uDesktopOpen.h"
#include "uProcess.h"

namespace platform {

bool OpenWithDefaultApp(const QString& path)
{
    // The program is found on PATH at the start; the path goes as one argument, never parsed
    // by a shell, so spaces and a leading "-" in a name arrive as they are.
    qint64 pid = 0;
    return StartDetachedProcess(QStringLiteral("xdg-open"), {path}, pid) == 0;
}

} // namespace platform
