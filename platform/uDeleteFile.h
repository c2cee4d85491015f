// Deleting a file as the desktop does.
#pragma once
#include <QString>

namespace platform {

// Deletes the file; false, with nothing done, when the path is no file (a folder, nothing) or
// the file is read only (its owner-write bit is off: the system's unlink would ignore that, the
// desktop's delete refuses), or when the system refuses.
bool DeleteFile(const QString& path);

} // namespace platform
