#include "uProcess.h"
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// QProcess tells why a start failed only as text ("execv: No such file or directory"), made
// from the system's text for the error number: the number is the one whose text ends it.
int ErrnoOfMessage(const QString& message)
{
    for (int e = 1; e < 256; ++e) {
        const QString text = QString::fromLocal8Bit(std::strerror(e));
        if (message.endsWith(QStringLiteral(": ") + text) || message == text)
            return e;
    }
    return EIO;
}

} // namespace

int StartDetachedProcess(const QString& program, const QStringList& args, qint64& pid)
{
    pid = 0;
    if (program.isEmpty())
        return ENOENT;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (process.startDetached(&pid))
        return 0;
    pid = 0;
    return ErrnoOfMessage(process.errorString());
}

bool IsProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses, the state follows
    // the last ")".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

bool RunsAsSuperUser()
{
    return ::geteuid() == 0;
}

} // namespace platform
