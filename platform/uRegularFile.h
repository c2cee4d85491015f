// Opening a file of a folder for reading without ever waiting on it. A folder may hold a named
// pipe, a device or a socket under a file's name; opening a named pipe for reading waits until
// someone writes to it, and a window that did so would freeze. So the entry is opened without
// waiting, and what was opened is looked at before it is used (looking first and opening after
// would leave a moment in which the name could be given to a pipe).
#pragma once
#include <QString>

class QFile;

namespace platform {

// Opens file (a QFile without a name of its own) on the path for unbuffered reading, when the
// path names a regular file (links followed). False, with file closed, when it cannot be opened
// or is something else: a folder, a named pipe, a device, a socket. Never waits.
bool OpenRegularFileForReading(QFile& file, const QString& path);

} // namespace platform
