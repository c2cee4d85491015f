// Helpers shared by the benchmark programs.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>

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
