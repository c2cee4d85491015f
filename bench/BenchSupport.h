// Helpers shared by the benchmark programs.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <sys/resource.h>
#include <algorithm>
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

// What one case run in a child process printed: "<ms> <peak KB> <resident KB before the operation>",
// and, when the case gives it, "<resident KB kept after the operation>".
struct ChildCaseResult {
    bool ok = false;
    double ms = 0;
    long peakKb = 0;
    long baselineKb = 0;
    long keptKb = 0;
};

// Runs "program name file" and reads its one line; not ok when it fails or prints something else.
inline ChildCaseResult RunChildCase(const QString& program, const QString& name, const QString& file)
{
    QProcess child;
    child.start(program, { name, file });
    ChildCaseResult r;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s %s: %s\n", qPrintable(name), qPrintable(file), child.readAllStandardError().constData());
        return r;
    }
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3 && f.size() != 4)
        return r;
    return ChildCaseResult { true, f[0].toDouble(), f[1].toLong(), f[2].toLong(), f.size() == 4 ? f[3].toLong() : 0 };
}

// The case line of a program run by the case (xmllint, a shell line), its peak being the
// children's: in a child of the case's own process, so that it is that program's alone. 0 when the
// program succeeded, else 2.
inline int RunToolCase(const QString& program, const QStringList& args)
{
    QProcess tool;
    QElapsedTimer t;
    t.start();
    tool.start(program, args);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        return 2;
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%.1f %ld 0\n", ms, usage.ru_maxrss);
    return 0;
}

// Before a window bench makes its QApplication: the offscreen platform unless one is chosen, and
// a runtime folder of its own (session), so that the window's listener meets no running program.
inline void PrepareWindowBench(const QTemporaryDir& session)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
}
