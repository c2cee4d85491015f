// Plain POSIX local sockets for the message bus. Posting uses blocking calls with short
// time-outs so it works from any thread, with or without an event loop.
#include "uLocalSocket.h"
#include "uMessageBus.h"
#include <QCryptographicHash>
#include <QtEndian>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform::bus {

namespace {

// How long a post may wait for a busy listener to take the connection, or for room to write.
constexpr int SendTimeoutMs = 500;

void CloseQuietly(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

QByteArray EncodeRecord(const TMessageRecord& record)
{
    QByteArray bytes(RecordSize, '\0');
    qToLittleEndian<quint32>(record.msg, bytes.data());
    qToLittleEndian<quint64>(record.wParam, bytes.data() + 4);
    qToLittleEndian<qint64>(record.lParam, bytes.data() + 12);
    return bytes;
}

TMessageRecord DecodeRecord(const char* bytes)
{
    TMessageRecord record;
    record.msg = qFromLittleEndian<quint32>(bytes);
    record.wParam = qFromLittleEndian<quint64>(bytes + 4);
    record.lParam = qFromLittleEndian<qint64>(bytes + 12);
    return record;
}

QByteArray WindowSocketName(const QString& className, const QString& caption)
{
    // The runtime folder stands for the user's session: windows are found only within it, as
    // windows of one desktop session are (and parallel sessions, or test runs, stay apart).
    const QByteArray pair = RuntimeDir().toUtf8() + '\0' + className.toUtf8() + '\0' + caption.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(pair, QCryptographicHash::Sha256).toHex().left(40);
    return "tarnwick." + QByteArray::number(::geteuid()) + ".window." + hash;
}

TSocketAddress AbstractAddress(const QByteArray& name)
{
    TSocketAddress a;
    a.addr.sun_family = AF_UNIX;
    // Leading NUL = abstract namespace; the name is the remaining bytes of the given length.
    if (name.size() + 1 > int(sizeof a.addr.sun_path))
        return a;
    std::memcpy(a.addr.sun_path + 1, name.constData(), name.size());
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    a.valid = true;
    return a;
}

TSocketAddress PathAddress(const QString& path)
{
    TSocketAddress a;
    a.addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    if (native.isEmpty() || native.size() + 1 > int(sizeof a.addr.sun_path))
        return a;
    std::memcpy(a.addr.sun_path, native.constData(), native.size());
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + native.size() + 1);
    a.valid = true;
    return a;
}

QString BroadcastDir()
{
    const QString dir = RuntimeDir() + QStringLiteral("/bcast");
    ::mkdir(dir.toLocal8Bit().constData(), 0700); // inside the private runtime folder
    return dir;
}

qint64 BroadcastSocketPid(const QString& fileName)
{
    bool ok = false;
    const qint64 pid = fileName.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

TSendResult Send(const TSocketAddress& address, const QByteArray& bytes)
{
    if (!address.valid)
        return TSendResult::NoListener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return TSendResult::Failed;
    // Bounds both connect (a listener whose queue is full) and send.
    timeval tv { SendTimeoutMs / 1000, (SendTimeoutMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    int rc;
    while ((rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        CloseQuietly(fd);
        return err == ECONNREFUSED || err == ENOENT || err == ENOTSOCK ? TSendResult::NoListener : TSendResult::Failed;
    }
    // The abstract namespace is open to every user: a socket under this name that another user
    // made is not the window meant, and a post must not reach it (nor count as found).
    if (!PeerIsSameUser(fd)) {
        CloseQuietly(fd);
        return TSendResult::NoListener;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            CloseQuietly(fd);
            return TSendResult::Failed;
        }
        done += n;
    }
    ::close(fd);
    return TSendResult::Delivered;
}

int ListenOn(const TSocketAddress& address)
{
    if (!address.valid) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        CloseQuietly(fd);
        return -1;
    }
    return fd;
}

bool PeerIsSameUser(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

} // namespace platform::bus
