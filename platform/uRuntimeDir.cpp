// The per-user runtime folder that holds the message table, the broadcast sockets and the lock
// files of the named mutexes.
#include "uMessageBus.h"
#include "uSysUtils.h"
#include <QFile>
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

QString FallbackDir()
{
    return QStringLiteral("/tmp/tarnwick-%1").arg(::geteuid());
}

bool UsableXdgDir(const QString& xdg)
{
    return xdg.startsWith(QLatin1Char('/')) && IsOwnFolder(xdg);
}

} // namespace

QString RuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The fallback folder handed on through the variable (SetRuntimeDirVariable) is the runtime
    // folder itself, so a program that inherited it and one that found no variable agree.
    const QString dir = !UsableXdgDir(xdg) || xdg == FallbackDir() ? FallbackDir() : xdg + QStringLiteral("/tarnwick");
    EnsurePrivateDir(dir);
    return dir;
}

void SetRuntimeDirVariable()
{
    if (UsableXdgDir(qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return;
    try {
        const QString dir = FallbackDir();
        EnsurePrivateDir(dir);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    } catch (const EInOutError&) {
        // Qt then makes a folder of its own, with a warning; RuntimeDir reports the error when
        // the folder is needed.
    }
}

} // namespace platform
