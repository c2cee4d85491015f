// Helpers shared by the benchmark programs.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <algorithm>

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

// The shortest of runs timings of run(), in milliseconds; result holds what the last run answered.
template <typename Run, typename Result>
double BestMs(int runs, Run&& run, Result& result)
{
    double best = 1e100;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        result = run();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}
