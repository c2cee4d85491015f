// Named mutexes as flock'ed lock files in the runtime folder. The lock belongs to the open file,
// so the kernel drops it when the holding process ends, however it ends; the descriptor is
// close-on-exec so that programs started by the holder do not inherit the lock.
#include "uMessageBus.h"
#include "uObjectName.h"
#include "uSysUtils.h"
#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int PollIntervalMs = 10;

QString LockFileName(const QString& name) { return PlainObjectName(name) + QStringLiteral(".lock"); }

} // namespace

TNamedMutex::TNamedMutex(const QString& name)
    : FName(name)
{
}

TNamedMutex::~TNamedMutex()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TNamedMutex::Open()
{
    if (FFd >= 0)
        return;
    const QString path = RuntimeDir() + QLatin1Char('/') + LockFileName(FName);
    FFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        throw EInOutError::fromErrno(errno, path);
}

bool TNamedMutex::TryAcquire()
{
    if (IsHeld())
        return true;
    Open();
    int rc;
    while ((rc = ::flock(FFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    FHeld = rc == 0;
    return FHeld;
}

bool TNamedMutex::Acquire(int timeoutMs)
{
    if (TryAcquire())
        return true;
    if (timeoutMs < 0) {
        int rc;
        while ((rc = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        FHeld = rc == 0;
        return FHeld;
    }
    // flock has no time-out of its own: try again until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(qMin<qint64>(PollIntervalMs, qMax<qint64>(1, deadline.remainingTime())));
        if (TryAcquire())
            return true;
    }
    return false;
}

void TNamedMutex::Release()
{
    if (FHeld)
        ::flock(FFd, LOCK_UN);
    FHeld = false;
}

} // namespace platform
