// Registered window messages: one table file in the runtime folder, shared by all the user's
// processes and locked while it is read and extended, maps each name to its id.
//
// The file holds one line per name: the id in hexadecimal, a tab, the name as percent-encoded
// UTF-8. Lines are only ever appended, so an id once given stays with its name.
#include "uMessageBus.h"
#include "uSysUtils.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr quint32 FirstRegisteredId = 0xC000;
constexpr quint32 LastRegisteredId = 0xFFFF;

class TLockedFile {
public:
    explicit TLockedFile(const QString& path)
        : FPath(path)
    {
        FFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            throw EInOutError::fromErrno(errno, path);
        int rc;
        while ((rc = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int err = errno;
            ::close(FFd);
            throw EInOutError::fromErrno(err, path);
        }
    }
    ~TLockedFile() { ::close(FFd); } // closing drops the lock
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    QByteArray ReadAll() const
    {
        QByteArray all;
        char buf[8192];
        for (off_t pos = 0;;) {
            const ssize_t n = ::pread(FFd, buf, sizeof buf, pos);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw EInOutError::fromErrno(errno, FPath);
            if (n == 0)
                return all;
            all.append(buf, n);
            pos += n;
        }
    }

    // Cuts the file to length (dropping a line that a dead writer left half written) and
    // appends bytes there.
    void WriteAt(qint64 length, const QByteArray& bytes) const
    {
        if (::ftruncate(FFd, length) != 0)
            throw EInOutError::fromErrno(errno, FPath);
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(FFd, bytes.constData() + done, bytes.size() - done, length + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw EInOutError::fromErrno(errno, FPath);
            done += n;
        }
    }

private:
    QString FPath;
    int FFd = -1;
};

} // namespace

quint32 RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty())
        throw Exception(QStringLiteral("A window message cannot be registered without a name"));
    const QString key = name.toCaseFolded();
    TLockedFile table(RuntimeDir() + QStringLiteral("/window-messages"));
    const QByteArray all = table.ReadAll();
    const qint64 complete = all.lastIndexOf('\n') + 1;

    quint32 highest = FirstRegisteredId - 1;
    for (const QByteArray& line : all.left(complete).split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        const quint32 id = line.left(tab).toUInt(&ok, 16);
        if (!ok || id < FirstRegisteredId || id > LastRegisteredId)
            continue;
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(tab + 1))).toCaseFolded() == key)
            return id;
        highest = qMax(highest, id);
    }

    if (highest >= LastRegisteredId)
        throw Exception(QStringLiteral("No window message id is left for \"%1\"").arg(name));
    const quint32 id = highest + 1;
    table.WriteAt(complete, QByteArray::number(id, 16).toUpper() + '\t' + name.toUtf8().toPercentEncoding() + '\n');
    return id;
}

} // namespace platform
