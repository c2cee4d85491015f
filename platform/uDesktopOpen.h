// The desktop's default application for a file, in place of starting Notepad on it.
#pragma once
#include <QString>

namespace platform {

// Starts "xdg-open" with the path as its one argument and does not wait; false when it could not
// be started (no message: the caller stays silent, as the desktop's shell call was).
bool OpenWithDefaultApp(const QString& path);

} // namespace platform
