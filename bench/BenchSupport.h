// Helpers shared by the benchmark programs.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

// A field of /proc/self/status in kilobytes (VmHWM: peak resident size, VmRSS: current).
inline long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Before a window bench makes its QApplication: the offscreen platform unless one is chosen, and
// a runtime folder of its own (session), so that the window's listener meets no running program.
inline void PrepareWindowBench(const QTemporaryDir& session)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
}
