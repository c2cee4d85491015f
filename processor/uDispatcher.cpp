#include "uDispatcher.h"
#include "platform/uSysUtils.h"
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A pass that made no connection and has no idle time waits this long, quietly, so that the
// cycle does not spin; Pause ends the wait at once.
constexpr int kQuietPassMs = 1000;
// How long a red status stays before the cycle goes on.
constexpr int kFailureHoldMs = 1000;

} // namespace

QString ShortDateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime& time)
{
    // The long form names the time zone ("t"); the desktop's long time form does not.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return QLocale().toString(time, format.trimmed());
}

// What one cycle hands to the sender and the receiver: the engine, seen by a cycle of one
// generation. Once that generation is paused or superseded, its reports are dropped.
class TDispatcher::TRunContext : public IDispatchContext {
public:
    TRunContext(TDispatcher& engine, quint64 generation) : FEngine(engine), FGeneration(generation) {}

    const TPelvorOpt& Options() const override { return FEngine.FOption; }
    bool IsPaused() const override { return FEngine.RunStopped(FGeneration); }
    void SetCanPause(bool canPause) override { FEngine.RunSetCanPause(FGeneration, canPause); }
    void SetSMTPIdle(bool idle) override { FEngine.FIsSMTPIdle = idle; }
    void SetPOP3Idle(bool idle) override { FEngine.FIsPOP3Idle = idle; }
    void ShowStatus(const QString& action, const QString& description, int kind) override
    {
        FEngine.RunShowStatus(FGeneration, action, description, kind);
    }
    void AddLog(const QString& msg) override { FEngine.RunAddLog(FGeneration, msg); }
    void CountSucceeded() override { FEngine.Count(true); }
    void CountFailed() override { FEngine.Count(false); }
    void ShowLastSuccessTime() override
    {
        std::lock_guard lock(FEngine.FMutex);
        FEngine.FReport.ShowLastSuccessTime(QDateTime::currentDateTime());
    }
    void RefreshFileList() override
    {
        std::lock_guard lock(FEngine.FMutex);
        FEngine.FReport.RefreshFileList();
    }
    void Sleep(int ms) override { FEngine.RunSleep(FGeneration, ms); }
    IDispatchClock& Clock() override { return FEngine.FClock; }

private:
    TDispatcher& FEngine;
    const quint64 FGeneration;
};

// The acknowledgements of WhenShown, by number. A callback holds it weakly, so one that comes
// after the engine has gone does nothing.
struct TDispatcher::TShownGate {
    std::mutex Mutex;
    std::condition_variable Wake;
    quint64 Asked = 0;
    quint64 Shown = 0;

    void Acknowledge(quint64 ticket)
    {
        {
            std::lock_guard lock(Mutex);
            Shown = std::max(Shown, ticket);
        }
        Wake.notify_all();
    }
};

TDispatcher::TDispatcher(IDispatchReport& report, IDispatchClock& clock, TReadSettings readSettings)
    : FReport(report)
    , FClock(clock)
    , FReadSettings(std::move(readSettings))
    , FShownGate(std::make_shared<TShownGate>())
{
    FThread = std::thread([this] { ThreadMain(); });
}

TDispatcher::~TDispatcher()
{
    {
        std::lock_guard lock(FMutex);
        FShutdown = true;
        FClock.Interrupt();
        WakeShownWait();
    }
    FWake.notify_all();
    FThread.join();
}

void TDispatcher::SetSender(std::unique_ptr<IOutboxSender> sender)
{
    std::lock_guard lock(FMutex);
    FSender = std::move(sender);
}

void TDispatcher::SetReceiver(std::unique_ptr<IMailReceiver> receiver)
{
    std::lock_guard lock(FMutex);
    FReceiver = std::move(receiver);
}

void TDispatcher::SetLogWriter(TLogWriter writer)
{
    std::lock_guard lock(FMutex);
    FLogWriter = std::move(writer);
}

void TDispatcher::LoadSettings()
{
    std::lock_guard lock(FMutex);
    FReadSettings(FOption);
    FReport.SettingsRead(FOption);
}

void TDispatcher::LogSettingsWarnings()
{
    std::lock_guard lock(FMutex);
    for (const QString& warning : FOption.Warnings())
        WriteLog(warning);
}

bool TDispatcher::CanPause() const
{
    return FCanPause;
}

int TDispatcher::SucceedCount() const
{
    std::lock_guard lock(FMutex);
    return FSucceedCount;
}

int TDispatcher::FailedCount() const
{
    std::lock_guard lock(FMutex);
    return FFailedCount;
}

// ---- requests --------------------------------------------------------------------------------

void TDispatcher::Start()
{
    std::lock_guard lock(FMutex);
    if (FIsPaused)
        StartDispatch();
}

void TDispatcher::Pause()
{
    std::lock_guard lock(FMutex);
    if (FIsPaused)
        return;
    PauseOrDefer();
    CarryOutPending();
}

void TDispatcher::Refresh()
{
    std::lock_guard lock(FMutex);
    if (FIsPaused) {
        FPendingRead = true;
    } else {
        FPendingRestart = true;
        PauseOrDefer();
    }
    CarryOutPending();
}

void TDispatcher::Stop()
{
    std::lock_guard lock(FMutex);
    FPendingStop = true;
    if (!FIsPaused)
        PauseOrDefer();
    CarryOutPending();
}

void TDispatcher::ReadSettingsAgain()
{
    std::lock_guard lock(FMutex);
    FPendingRead = true;
    CarryOutPending();
}

void TDispatcher::AddLog(const QString& msg)
{
    std::lock_guard lock(FMutex);
    if (!FIsPaused)
        WriteLog(msg);
}

void TDispatcher::LogCounts()
{
    std::lock_guard lock(FMutex);
    WriteLog(QStringLiteral("Succeed count: %1").arg(FSucceedCount));
    WriteLog(QStringLiteral("Failed count: %1").arg(FFailedCount));
    WriteLog(QStringLiteral("Total count: %1").arg(FSucceedCount + FFailedCount));
}

// ---- state changes (FMutex held) -------------------------------------------------------------

void TDispatcher::StartDispatch()
{
    FIsPaused = false;
    FCanPause = true;
    FPendingPause = false;
    ++FGeneration;
    WakeShownWait();  // a cycle of the old generation stops waiting
    // The interrupt of the Pause before stays: the paused cycle may not have woken from its wait
    // yet. The engine's thread clears it once that cycle has returned (ThreadMain).
    WriteLog(QStringLiteral("Start"));
    FReport.PausedChanged(false);
    FReport.CanPauseChanged(true);
    FWake.notify_all();
}

void TDispatcher::PauseDispatch()
{
    FPendingPause = false;
    FCanPause = false;
    FReport.CanPauseChanged(false);
    // The connections see the paused flag and close themselves; the cancel texts are written
    // before it is set, since every report after it is dropped.
    if (!FIsSMTPIdle || !FIsPOP3Idle) {
        TRunContext ctx(*this, FGeneration);
        if (!FIsSMTPIdle)
            ctx.ReportCancelSMTP();
        if (!FIsPOP3Idle)
            ctx.ReportCancelPOP3();
    }
    WriteLog(QStringLiteral("Pause"));
    FIsPaused = true;
    FReport.PausedChanged(true);
    FClock.Interrupt();
    WakeShownWait();
    FWake.notify_all();
}

void TDispatcher::PauseOrDefer()
{
    // With no cycle on its way there is nothing to interrupt, so Pause is always possible then.
    if (FCanPause || !FCycleActive)
        PauseDispatch();
    else
        FPendingPause = true;
}

// What waits for the cycle to return; run by whoever finds no cycle on its way.
void TDispatcher::CarryOutPending()
{
    if (FCycleActive)
        return;
    if (FPendingPause && !FIsPaused)
        PauseDispatch();
    if (FPendingStop) {
        if (FIsPaused) {
            FPendingStop = FPendingRestart = FPendingRead = false;
            FReport.CloseWindow();
        }
        return;
    }
    if (!FPendingRestart && !FPendingRead)
        return;
    const bool restart = FPendingRestart;
    FPendingRestart = FPendingRead = false;
    if (ReadSettingsLogged() && restart && FIsPaused)
        StartDispatch();
}

// Reads the settings again; what the reading could not take as stored goes into the log (also
// when the reading fails afterwards), a failure into the error box. True when it succeeded.
bool TDispatcher::ReadSettingsLogged()
{
    std::exception_ptr error;
    try {
        FReadSettings(FOption);
    } catch (...) {
        error = std::current_exception();
    }
    LogSettingsWarnings();
    if (!error) {
        FReport.SettingsRead(FOption);
        return true;
    }
    FReport.ShowError(ExceptionMessage(error));
    return false;
}

void TDispatcher::WriteLog(const QString& msg)
{
    const QString line = QStringLiteral("%1, %2\r\n").arg(LongTimeText(QTime::currentTime()), msg);
    if (FLogWriter) {
        // Writing the log never changes how the cycle goes on.
        try {
            FLogWriter(line);
        } catch (...) {
        }
    }
    FReport.AddLog(line);
}

bool TDispatcher::RunStopped(quint64 generation) const
{
    return FIsPaused || FShutdown || FGeneration != generation;
}

// ---- the run context's calls -------------------------------------------------------------------

void TDispatcher::RunSetCanPause(quint64 generation, bool canPause)
{
    std::lock_guard lock(FMutex);
    if (RunStopped(generation))
        return;
    FCanPause = canPause;
    FReport.CanPauseChanged(canPause);
    if (canPause && FPendingPause)
        PauseDispatch();
}

void TDispatcher::RunShowStatus(quint64 generation, const QString& action, const QString& description, int kind)
{
    {
        std::lock_guard lock(FMutex);
        if (RunStopped(generation))
            return;
        FReport.ShowStatus(action, description, kind);
    }
    if (kind == skFailure)
        RunSleep(generation, kFailureHoldMs);
}

void TDispatcher::RunAddLog(quint64 generation, const QString& msg)
{
    std::lock_guard lock(FMutex);
    if (!RunStopped(generation))
        WriteLog(msg);
}

void TDispatcher::Count(bool succeeded)
{
    std::lock_guard lock(FMutex);
    ++(succeeded ? FSucceedCount : FFailedCount);
    FReport.ShowCounters(FSucceedCount, FFailedCount);
}

void TDispatcher::RunSleep(quint64 generation, int ms)
{
    if (!RunStopped(generation))
        FClock.WaitMs(ms);
}

// Waits until the report has shown everything reported so far, or the cycle is stopped.
void TDispatcher::AwaitReportsShown(quint64 generation)
{
    const std::shared_ptr<TShownGate> gate = FShownGate;
    quint64 ticket = 0;
    {
        std::lock_guard lock(gate->Mutex);
        ticket = ++gate->Asked;
    }
    {
        std::lock_guard lock(FMutex);
        if (RunStopped(generation))
            return;
        FReport.WhenShown([weak = std::weak_ptr<TShownGate>(gate), ticket] {
            if (const auto g = weak.lock())
                g->Acknowledge(ticket);
        });
    }
    std::unique_lock lock(gate->Mutex);
    gate->Wake.wait(lock, [&] { return gate->Shown >= ticket || RunStopped(generation); });
}

// Lets a cycle waiting for its reports see that it was stopped (the flags are set before).
void TDispatcher::WakeShownWait()
{
    {
        std::lock_guard lock(FShownGate->Mutex);
    }
    FShownGate->Wake.notify_all();
}

// ---- the engine's thread ---------------------------------------------------------------------

void TDispatcher::ThreadMain()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FShutdown || (!FIsPaused && FGeneration != FLastRunGeneration); });
        if (FShutdown)
            return;
        const quint64 generation = FGeneration;
        FLastRunGeneration = generation;
        FCycleActive = true;
        // A Pause that cut no wait short (or cut the wait of the cycle before) must not cut the
        // first wait of this cycle; a Pause from now on finds the cycle's generation running.
        FClock.ResetInterrupt();
        lock.unlock();
        RunDispatchCycle(generation);
        lock.lock();
        FCycleActive = false;
        if (FShutdown)
            return;
        CarryOutPending();
    }
}

void TDispatcher::RunDispatchCycle(quint64 generation)
{
    TRunContext ctx(*this, generation);
    try {
        while (!ctx.IsPaused()) {
            // The settings change only while no cycle runs, so each pass sees their current values.
            const bool connected = RunPass(ctx, FOption.DispatchMode());
            if (ctx.IsPaused())
                break;
            const quint32 idleSecs = quint32(FOption.IdleSecs());
            ctx.WaitIdle(idleSecs);
            if (idleSecs == 0) {
                // Without idle time the next pass begins once the window has shown this one, so
                // a pass that finds nothing to do cannot flood the window faster than it can
                // draw; a pass that went to no server also waits quietly.
                AwaitReportsShown(generation);
                if (!connected)
                    RunSleep(generation, kQuietPassMs);
            }
        }
    } catch (...) {
        // An error that escapes a connection ends the cycle; the window stays running, so the
        // user pauses and starts again. Pause is offered then, also when the error came while it
        // was not (a connection that did not restore it), or the window would offer nothing.
        const QString error = ExceptionMessage(std::current_exception());
        RunSetCanPause(generation, true);
        std::lock_guard lock(FMutex);
        FReport.ShowError(error);
    }
}

// One pass by the dispatch mode; true when it went to a server.
bool TDispatcher::RunPass(TRunContext& ctx, int mode)
{
    switch (mode) {
    case 0:
        return SendOutboxFiles(ctx);
    case 1:
        return ReceiveMails(ctx);
    case 2: {
        const bool sent = SendOutboxFiles(ctx);
        if (ctx.IsPaused())
            return sent;
        return ReceiveMails(ctx) || sent;
    }
    default:
        return false;
    }
}

bool TDispatcher::SendOutboxFiles(TRunContext& ctx)
{
    if (!FSender) {
        ReportMissing(ctx, QStringLiteral("Outbox Checking..."), QStringLiteral("No sender available"));
        return false;
    }
    FSender->SendOutboxFiles(ctx);
    return true;
}

bool TDispatcher::ReceiveMails(TRunContext& ctx)
{
    if (!FReceiver) {
        ReportMissing(ctx, QStringLiteral("Receiving..."), QStringLiteral("No receiver available"));
        return false;
    }
    FReceiver->ReceiveMails(ctx);
    return true;
}

void TDispatcher::ReportMissing(TRunContext& ctx, const QString& action, const QString& text)
{
    ctx.ShowStatus(action, text, skFailure);
    ctx.AddLog(text);
}
