// The per-user runtime folder that holds the message table, the broadcast sockets and the lock
// files of the named mutexes.
#include "uMessageBus.h"
#include "uSysUtils.h"
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Makes the folder when missing and insists that it is a real folder owned by this user and
// closed to everyone else: in /tmp another user could have made it first to read our sockets.
void EnsurePrivateDir(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError::fromErrno(errno, path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        throw EInOutError::fromErrno(errno, path);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EInOutError(QStringLiteral("The runtime folder is not a folder of this user: %1").arg(path), EPERM);
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw EInOutError::fromErrno(errno, path);
}

// True when the folder named by XDG_RUNTIME_DIR is there and this user's: a variable left over
// from another user (after su or sudo) names a folder we cannot use.
bool IsOwnFolder(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

QString RuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = xdg.startsWith(QLatin1Char('/')) && IsOwnFolder(xdg)
        ? xdg + QStringLiteral("/tarnwick")
        : QStringLiteral("/tmp/tarnwick-%1").arg(::geteuid());
    EnsurePrivateDir(dir);
    return dir;
}

} // namespace platform
