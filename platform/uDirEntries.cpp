#include "uDirEntries.h"
#include <QFile>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::vector<TDirEntry> ListDirEntries(const QString& folder, const std::function<bool(const QString& name)>& want)
{
    std::vector<TDirEntry> entries;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        QString name = QFile::decodeName(d->d_name);
        if (want && !want(name))
            continue;
        struct stat st;
        if (::fstatat(fd, d->d_name, &st, 0) != 0 && ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        TDirEntry entry;
        entry.Name = std::move(name);
        entry.ModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        entry.IsDir = S_ISDIR(st.st_mode);
        entry.Size = entry.IsDir ? 0 : qint64(st.st_size);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

} // namespace platform
