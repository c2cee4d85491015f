// Shared-memory blocks over shm_open and mmap.
//
// Whether a block is made or opened is decided under a lock of its own, so that a holder that
// lets go and one that arrives never race: under it, a holder that can take an exclusive flock
// on the object knows that no one else holds it. The one arriving then makes the block afresh
// (also over the object of a killed holder, which no one unlinked); the one leaving unlinks it.
#include "uSharedMemory.h"
#include "uMessageBus.h"
#include "uObjectName.h"
#include "uSysUtils.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The guard is held only for the few calls of an attach or a detach; a holder killed inside
// them releases it with its death.
constexpr int GuardTimeoutMs = 10000;

QString GuardName(const QString& name) { return QStringLiteral("shared memory ") + name; }

int FlockRetrying(int fd, int operation)
{
    int rc;
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return rc == 0 ? 0 : errno;
}

// True when no other holder has the object open with its shared flock.
bool NoOtherHolder(int fd) { return FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0; }

} // namespace

QByteArray TSharedMemory::ObjectName(const QString& name)
{
    return "/tarnwick-" + QByteArray::number(::geteuid()) + '-' + PlainObjectName(name).toUtf8();
}

TSharedMemory::~TSharedMemory() { Detach(); }

int TSharedMemory::Attach(const QString& name, qsizetype size)
{
    Detach();
    FName = name;
    TNamedMutex guard(GuardName(name));
    try {
        if (!guard.Acquire(GuardTimeoutMs))
            return ETIMEDOUT;
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    const int error = Open(size);
    if (error != 0 && FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    return error;
}

int TSharedMemory::Open(qsizetype size)
{
    if (size <= 0)
        return EINVAL;
    const QByteArray object = ObjectName(FName);
    FFd = ::shm_open(object.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return errno;
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        return errno;
    // The shared-memory namespace is open to every user: a block of our name that someone else
    // made could be read or changed by them.
    if (st.st_uid != ::geteuid())
        return EACCES;

    FCreated = NoOtherHolder(FFd);
    qsizetype blockSize = st.st_size;
    if (FCreated) {
        // Empty it first: a killed holder's block keeps its old bytes and size.
        if (::ftruncate(FFd, 0) != 0 || ::ftruncate(FFd, size) != 0)
            return errno;
        blockSize = size;
    }
    // Under the guard nobody else converts a lock, so the exclusive one becomes shared unseen.
    if (const int error = FlockRetrying(FFd, LOCK_SH))
        return error;

    // Mapping past the end of the object would fault on access: a block that others made
    // smaller than asked is seen at its own size.
    FSize = qMin(size, blockSize);
    if (FSize > 0) {
        void* view = ::mmap(nullptr, size_t(FSize), PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
        if (view == MAP_FAILED) {
            FSize = 0;
            return errno;
        }
        FData = static_cast<uchar*>(view);
    }
    return 0;
}

void TSharedMemory::Detach()
{
    if (FFd < 0)
        return;
    if (FData)
        ::munmap(FData, size_t(FSize));
    FData = nullptr;
    FSize = 0;
    FCreated = false;
    TNamedMutex guard(GuardName(FName));
    bool guarded = false;
    try {
        guarded = guard.Acquire(GuardTimeoutMs);
    } catch (const EInOutError&) {
    }
    // Without the guard the block is left in place: the next one to arrive finds no holder
    // and makes it afresh.
    if (guarded && NoOtherHolder(FFd))
        ::shm_unlink(ObjectName(FName).constData());
    ::close(FFd);
    FFd = -1;
}

} // namespace platform
