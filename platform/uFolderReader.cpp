#include "uFolderReader.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DIR* AsDir(void* dir)
{
    return static_cast<DIR*>(dir);
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The name as text, or false when its bytes are not UTF-8. Most names are ASCII; they skip the
// full check.
bool NameText(const char* name, size_t length, QString& text)
{
    bool ascii = true;
    for (size_t k = 0; k < length; ++k) {
        if (static_cast<unsigned char>(name[k]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        text = QString::fromLatin1(name, static_cast<qsizetype>(length));
        return true;
    }
    const QByteArrayView bytes(name, static_cast<qsizetype>(length));
    if (!bytes.isValidUtf8())
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

struct TPendingStatus {
    size_t Entry;      // index in the entries
    size_t NameOffset; // of the name's bytes, 0-terminated
};

void StatOne(int fd, const char* name, TFolderEntry& entry)
{
    struct stat st {};
    if (::fstatat(fd, name, &st, 0) != 0) {
        entry.Kind = TFolderEntryKind::Other;
    } else if (S_ISDIR(st.st_mode)) {
        entry.Kind = TFolderEntryKind::Folder;
    } else if (S_ISREG(st.st_mode)) {
        entry.Kind = TFolderEntryKind::File;
        entry.Size = static_cast<qint64>(st.st_size);
        entry.ModifiedSeconds = static_cast<qint64>(st.st_mtim.tv_sec);
    } else {
        entry.Kind = TFolderEntryKind::Other;
    }
}

// Below this many lookups one thread does them all: starting helpers costs more.
constexpr size_t ParallelStatusFrom = 256;
constexpr size_t StatusChunk = 128;
constexpr int MaxStatusHelpers = 3;

// Helpers of their own: the global pool may be busy with long work the scan must not wait for.
QThreadPool& StatusPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, std::min(MaxStatusHelpers, QThread::idealThreadCount() - 1)));
        return p;
    }();
    return *pool;
}

// The status of every pending entry. The lookups of a large folder are spread over the calling
// thread and a few helpers (the kernel does them in parallel); each takes chunks in turn, and
// the call returns only when every helper has finished with the entries. The calling thread
// runs meanwhile first, while the helpers are at work.
void StatPending(int fd, std::vector<TFolderEntry>& entries, const std::vector<TPendingStatus>& pending,
    const std::vector<char>& names, const std::function<void()>& meanwhile)
{
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        for (;;) {
            const size_t from = next.fetch_add(StatusChunk, std::memory_order_relaxed);
            if (from >= pending.size())
                return;
            const size_t to = std::min(from + StatusChunk, pending.size());
            for (size_t k = from; k < to; ++k)
                StatOne(fd, names.data() + pending[k].NameOffset, entries[pending[k].Entry]);
        }
    };
    if (pending.size() < ParallelStatusFrom) {
        if (meanwhile)
            meanwhile();
        work();
        return;
    }
    QThreadPool& pool = StatusPool();
    const int helpers = static_cast<int>(std::min<size_t>(pool.maxThreadCount(), pending.size() / ParallelStatusFrom));
    std::latch done(helpers);
    for (int h = 0; h < helpers; ++h)
        pool.start([&] {
            work();
            done.count_down();
        });
    if (meanwhile)
        meanwhile();
    work();
    done.wait();
}

} // namespace

TFolderReader::~TFolderReader()
{
    Close();
}

bool TFolderReader::Open(const QString& folder)
{
    Close();
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    FDir = dir;
    FIdentity = { static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino) };
    return true;
}

void TFolderReader::Close()
{
    if (FDir != nullptr) {
        ::closedir(AsDir(FDir));
        FDir = nullptr;
    }
}

void TFolderReader::ReadAll(std::vector<TFolderEntry>& entries, const std::function<void()>& meanwhile)
{
    if (FDir == nullptr)
        return;
    DIR* dir = AsDir(FDir);
    // Entries whose kind, size or time needs their target's status: looked up after the folder
    // is read, by several threads when there are many.
    std::vector<TPendingStatus> pending;
    std::vector<char> names;
    for (;;) {
        const dirent* d = ::readdir(dir);
        if (d == nullptr)
            break;
        const size_t length = std::strlen(d->d_name);
        TFolderEntry entry;
        if (!NameText(d->d_name, length, entry.Name))
            continue;
        if (IsDotOrDotDot(d->d_name)) {
            entry.Kind = TFolderEntryKind::Folder;
        } else {
            entry.Hidden = d->d_name[0] == '.';
            // A folder is known from the entry itself; files and links need their target's
            // status (a link is taken by what it points to; a dangling one is Other).
            if (d->d_type == DT_DIR) {
                entry.Kind = TFolderEntryKind::Folder;
            } else if (d->d_type == DT_REG || d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
                pending.push_back({ entries.size(), names.size() });
                names.insert(names.end(), d->d_name, d->d_name + length + 1);
            }
        }
        entries.push_back(std::move(entry));
    }
    StatPending(::dirfd(dir), entries, pending, names, meanwhile);
    Close();
}

TLocalDateTime LocalDateTimeOf(qint64 unixSeconds)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    TLocalDateTime result;
    if (::localtime_r(&t, &local) == nullptr)
        return result;
    result.Year = local.tm_year + 1900;
    result.Month = local.tm_mon + 1;
    result.Day = local.tm_mday;
    result.Hour = local.tm_hour;
    result.Minute = local.tm_min;
    // A leap second shows as 60; the day has no room for it.
    result.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return result;
}
