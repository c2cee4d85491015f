/*
 * Reads a file's first bytes through a raw descriptor: Open stores it, ReadMore appends with plain
 * read calls, Size asks fstat, and Close releases it.
 */
#include "uFileHead.h"
#include "uRegularFile.h"
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool TFileHead::Open(const QString& Path)
{
    Close();
    FHandle = platform::OpenRegularFile(Path);
    return FHandle >= 0;
}

qint64 TFileHead::ReadMore(QByteArray& Bytes, qint64 Count)
{
    if (FHandle < 0 || Count <= 0)
        return FHandle < 0 ? -1 : 0;
    const qsizetype had = Bytes.size();
    // Room for Count bytes is made first; the tail is trimmed to what arrived.
    Bytes.resize(had + Count);
    qint64 got = 0;
    while (got < Count) {
        const ssize_t n = ::read(FHandle, Bytes.data() + had + got, static_cast<size_t>(Count - got));
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Bytes.resize(had);
            return -1;
        }
        if (n == 0)
            break;
        got += n;
    }
    Bytes.resize(had + got);
    return got;
}

qint64 TFileHead::Size() const
{
    struct stat info;
    if (FHandle < 0 || ::fstat(FHandle, &info) != 0)
        return -1;
    return static_cast<qint64>(info.st_size);
}

void TFileHead::Close()
{
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
}
