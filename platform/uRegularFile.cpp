#include "uRegularFile.h"
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a file of this mode is, for a reason that names it.
QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("of an unknown kind");
}

int Refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return -1;
}

} // namespace

int OpenRegularFile(const QString& path, QString* why)
{
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Refuse(why, qt_error_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Refuse(why, qt_error_string(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(why, QStringLiteral("Not a regular file (%1)").arg(KindOf(st.st_mode)));
    }
    // Reads of a regular file never wait; the flag was only for the opening.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return Refuse(why, qt_error_string(err));
    }
    return fd;
}

bool OpenRegularFileForReading(QFile& file, const QString& path, QString* why)
{
    file.close();
    const int fd = OpenRegularFile(path, why);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (why)
            *why = file.errorString();
        ::close(fd); // a file that failed to open never took it
        return false;
    }
    return true;
}

} // namespace platform
