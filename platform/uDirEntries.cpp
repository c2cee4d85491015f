#include "uDirEntries.h"
#include <QFile>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace platform {

namespace {

// Names per thread below which the stat calls are made on the caller's thread: for a large
// folder the kernel's lookup of each name is nearly all the work, and it runs in parallel.
constexpr size_t kNamesPerThread = 1024;
constexpr size_t kMaxThreads = 4;

// Fills in the entry from the file system; false when it went away meanwhile.
bool StatEntry(int dirFd, const QByteArray& name, TDirEntry& entry)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, 0) != 0 && ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    entry.ModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    entry.IsDir = S_ISDIR(st.st_mode);
    entry.Size = entry.IsDir ? 0 : qint64(st.st_size);
    return true;
}

} // namespace

std::vector<TDirEntry> ListDirEntries(const QString& folder, const std::function<bool(const QString& name)>& want)
{
    std::vector<TDirEntry> entries;
    std::vector<QByteArray> names;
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
        entries.push_back({std::move(name)});
        names.emplace_back(d->d_name);
    }
    std::vector<char> found(entries.size(), 0);
    const auto statRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            found[i] = StatEntry(fd, names[i], entries[i]);
    };
    const size_t threads = std::min(kMaxThreads, entries.size() / kNamesPerThread);
    if (threads <= 1) {
        statRange(0, entries.size());
    } else {
        std::vector<std::thread> helpers;
        const size_t per = (entries.size() + threads - 1) / threads;
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(statRange, t * per, std::min(entries.size(), (t + 1) * per));
        statRange(0, per);
        for (std::thread& h : helpers)
            h.join();
    }
    ::closedir(dir);
    // An entry that went away while it was listed is left out.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (found[i])
            entries[kept++] = std::move(entries[i]);
    entries.resize(kept);
    return entries;
}

} // namespace platform
