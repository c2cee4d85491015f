// The engine as the sender and the receiver see it, for the benchmarks: no window, reports dropped
// (the last log line kept for an error message), results counted, and every wait on a clock that
// takes no time.
#pragma once
#include "BenchSupport.h"
#include "ReceiverTestContext.h"
#include "processor/uDispatchContext.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

class TBenchContext : public IDispatchContext {
public:
    explicit TBenchContext(const TPelvorOpt& options)
        : FOptions(options)
    {
    }
    const TPelvorOpt& Options() const override { return FOptions; }
    bool IsPaused() const override { return false; }
    void SetCanPause(bool) override {}
    void SetSMTPIdle(bool) override {}
    void SetPOP3Idle(bool) override {}
    void ShowStatus(const QString&, const QString&, int) override {}
    void AddLog(const QString& msg) override { LastLog = msg; }
    void CountSucceeded() override { ++Succeeded; }
    void CountFailed() override { ++Failed; }
    void ShowLastSuccessTime() override {}
    void RefreshFileList() override {}
    void Sleep(int ms) override { FClock.WaitMs(ms); }
    IDispatchClock& Clock() override { return FClock; }

    int Succeeded = 0;
    int Failed = 0;
    QString LastLog;

private:
    const TPelvorOpt& FOptions;
    TCountingClock FClock;
};

// Runs one pass of the sender or the receiver through a bench context, timed, and prints the figures
// line "<ms> <peak KB> <resident KB before the pass> <succeeded> <failed>" (followed by extra when
// it is given), and the last log line when a mail failed. Returns the exit code: 1 when a mail failed.
inline int RunTimedPass(const TPelvorOpt& options, const std::function<void(IDispatchContext&)>& pass, const QByteArray& extra = {})
{
    TBenchContext ctx(options);
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    pass(ctx);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld %ld %d %d%s\n", ms, StatusKb("VmHWM"), baseline, ctx.Succeeded, ctx.Failed,
                extra.isEmpty() ? "" : (' ' + extra).constData());
    if (ctx.Failed > 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(ctx.LastLog));
    return ctx.Failed > 0 ? 1 : 0;
}
