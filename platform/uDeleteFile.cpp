/*
 * Deletes a regular file only when its owner-write bit is set; folders and missing paths are
 * refused.
 */
#include "uDeleteFile.h"
#include <QFile>
#include <QFileInfo>

namespace platform {

bool DeleteFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (!(QFile::permissions(path) & QFileDevice::WriteOwner))
        return false;
    return QFile::remove(path);
}

} // namespace platform
