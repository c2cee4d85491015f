/*
 * Forces written data onto the disk: FlushToDisk for a file's contents, SyncFolder for a folder's
 * entries.
 */
#include "uFileSync.h"
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

bool FlushToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int handle = file.handle();
    // A device with no descriptor (handle -1) counts as failed.
    return handle >= 0 && ::fdatasync(handle) == 0;
}

bool SyncFolder(const QString& folder)
{
    // O_DIRECTORY refuses a path that is no folder.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool synced = ::fsync(handle) == 0;
    ::close(handle);
    return synced;
}
