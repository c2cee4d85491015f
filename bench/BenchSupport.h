// Helpers shared by the benchmark programs.
#pragma once
#include "client/uMailPageEngine.h"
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
#include <QTimer>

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
// and, when the case gives them, "<resident KB kept after the operation>", "<longest stall of the
// window's thread in ms>" and further fields of the case's own.
struct ChildCaseResult {
    bool ok = false;
    double ms = 0;
    long peakKb = 0;
    long baselineKb = 0;
    long keptKb = 0;
    double stallMs = 0;
    QList<QByteArray> extra;
};

// Runs program with args and reads its one line; not ok when it fails, prints something else, or
// runs past limitMs (-1: no limit), when it is stopped. why, when given, then says how it ended.
inline ChildCaseResult RunChildProgram(const QString& program, const QStringList& args, int limitMs = -1, QString* why = nullptr)
{
    const auto fail = [why](const QString& how) {
        if (why)
            *why = how;
        return ChildCaseResult();
    };
    QProcess child;
    child.start(program, args);
    if (!child.waitForFinished(limitMs)) {
        if (child.state() == QProcess::NotRunning)
            return fail(QStringLiteral("not started"));
        child.kill();
        child.waitForFinished(-1);
        return fail(QStringLiteral("over %1 s (stopped)").arg(limitMs / 1000));
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.join(QLatin1Char(' '))), child.readAllStandardError().constData());
        return fail(child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("failed"));
    }
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 3)
        return fail(QStringLiteral("no figures"));
    return ChildCaseResult { true, f[0].toDouble(), f[1].toLong(), f[2].toLong(), f.size() >= 4 ? f[3].toLong() : 0,
                             f.size() >= 5 ? f[4].toDouble() : 0, f.mid(5) };
}

// Runs "program name file" and reads its one line, as RunChildProgram.
inline ChildCaseResult RunChildCase(const QString& program, const QString& name, const QString& file)
{
    return RunChildProgram(program, { name, file });
}

// The fastest of runs results of run() (the peak and baseline of that run); the first that is not
// ok, when one is not: a case that fails does so every time.
template <typename Run>
ChildCaseResult BestChildCase(int runs, Run&& run)
{
    ChildCaseResult best;
    for (int r = 0; r < runs; ++r) {
        const ChildCaseResult one = run();
        if (!one.ok)
            return one;
        if (!best.ok || one.ms < best.ms)
            best = one;
    }
    return best;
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

// Watches the event loop: a precise 10 ms timer takes a high-resolution time stamp at every tick,
// and a tick that comes late by more than the interval shows how long the loop could not run it
// (the gap minus the interval): the longest such gap is the longest stall of the thread.
struct TStallWatch {
    static constexpr qint64 kIntervalNs = 10 * 1000 * 1000;
    QElapsedTimer Clock;
    qint64 LastNs = 0;
    qint64 LongestNs = 0;
    QTimer Tick;
    TStallWatch()
    {
        Tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Tick, &QTimer::timeout, [this] {
            const qint64 now = Clock.nsecsElapsed();
            LongestNs = std::max(LongestNs, now - LastNs - kIntervalNs);
            LastNs = now;
        });
    }
    void Start()
    {
        Clock.start();
        LastNs = 0;
        LongestNs = 0;
        Tick.start(int(kIntervalNs / 1000000));
    }
    double LongestMs() const { return std::max<qint64>(0, LongestNs) / 1e6; }
};

// Before a window bench makes its QApplication: the offscreen platform unless one is chosen, and
// a runtime folder of its own (session), so that the window's listener meets no running program.
inline void PrepareWindowBench(const QTemporaryDir& session)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
}

// Before a bench of Quendal's windows makes its QApplication: as PrepareWindowBench, with a
// configuration folder of its own (no window layout of the user's is read or written) and the
// mail view's browser engine prepared, as Quendal prepares it.
inline void PrepareQuendalBench(const QTemporaryDir& session)
{
    PrepareWindowBench(session);
    qputenv("XDG_CONFIG_HOME", (session.path() + QStringLiteral("/config")).toLocal8Bit());
    PrepareMailPageEngine();
}
