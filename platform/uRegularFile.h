// Opening a file of a folder for reading without ever waiting on it. A folder may hold a named
// pipe, a device or a socket under a file's name; opening a named pipe for reading waits until
// someone writes to it, and a window that did so would freeze. So the entry is opened without
// waiting, and what was opened is looked at before it is used (looking first and opening after
// would leave a moment in which the name could be given to a pipe).
#pragma once
#include <QString>

class QFile;

namespace platform {

// Opens the path for reading when it names a regular file (links followed): the descriptor, which
// the caller closes (reads of it never wait; closed on exec). -1 when it cannot be opened or is
// something else (a folder, a named pipe, a device, a socket), with the reason in why when it is
// given: the system's, or "Not a regular file (a named pipe)" and the like. Never waits.
int OpenRegularFile(const QString& path, QString* why = nullptr);

// The same, opened in file for unbuffered reading (a name the file has is not used). False, with
// file closed, when OpenRegularFile refuses the path.
bool OpenRegularFileForReading(QFile& file, const QString& path, QString* why = nullptr);

} // namespace platform
