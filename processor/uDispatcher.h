// The processor's dispatch engine: the send / receive / idle cycle, its paused state and the
// control requests (Start, Pause, refresh 1229, stop 1228), with no widget in sight.
//
// The cycle runs on a thread of its own, so a blocking connection never freezes the window. The
// requests may come from any thread and take effect at once where they can: Start leaves the
// paused state, and Pause is carried out whenever Pause is offered (FCanPause); the cycle sees
// it where it tests its paused flag, and a running transfer aborts on it. A Pause asked for while
// Pause is not offered is remembered and carried out as soon as it is. Whatever must wait until
// the cycle has returned (reading the settings again, restarting after 1229, closing after 1228)
// is done then, on the engine's thread.
//
// Everything the engine shows goes to an IDispatchReport, one call at a time in the order of
// events; log lines also go to the log writer (the day's log file).
#pragma once
#include "uDispatchContext.h"
#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The locale's short date and long time forms of the log lines and of the last-success label.
QString ShortDateText(const QDate& date);
QString LongTimeText(const QTime& time);

class TDispatcher {
public:
    // Fills the settings object from the settings file; may raise.
    using TReadSettings = std::function<void(TPelvorOpt&)>;
    // Writes one log line (time, message, CR LF) into the log file.
    using TLogWriter = std::function<void(const QString& line)>;

    TDispatcher(IDispatchReport& report, IDispatchClock& clock, TReadSettings readSettings);
    // Ends a running cycle without the pause steps and waits for the engine's thread.
    ~TDispatcher();
    TDispatcher(const TDispatcher&) = delete;
    TDispatcher& operator=(const TDispatcher&) = delete;

    // The mail connections and the log file; set while no cycle runs. Without a sender or a
    // receiver, a pass that needs it says so in the status and the log.
    void SetSender(std::unique_ptr<IOutboxSender> sender);
    void SetReceiver(std::unique_ptr<IMailReceiver> receiver);
    void SetLogWriter(TLogWriter writer);

    // Reads the settings at once (construction of the window, before any Start: a running cycle
    // reads them without a lock); raises what reading raises. What the reading could not take as
    // stored is not logged here, since the log file is made from these settings: the window calls
    // LogSettingsWarnings once its log writer is set.
    void LoadSettings();
    // Writes each warning of the last reading of the settings (a stored password that could not
    // be read) as a log line, also when paused. Every later reading (after Settings, on 1229) does
    // this by itself.
    void LogSettingsWarnings();
    // The settings. The cycle reads them on the engine's thread, and a deferred reading (1229,
    // after Settings) may change them there once a cycle returns: read them from another thread
    // only while paused with no cycle on its way (CycleActive false) and no request pending.
    const TPelvorOpt& Options() const { return FOption; }

    // Start: leaves the paused state and runs the cycle; nothing when not paused.
    void Start();
    // Pause: carried out now when Pause is offered (or no cycle is on its way), else remembered.
    void Pause();
    // Message 1229: when paused, read the settings again; when running, pause, read them and
    // start again. Waits for the running cycle to return before reading.
    void Refresh();
    // Message 1228, and a close while running: pause, then CloseWindow once the cycle has
    // returned (at once when paused with no cycle on its way).
    void Stop();
    // After the settings dialog: read the settings again as soon as no cycle is on its way.
    void ReadSettingsAgain();

    // A log line of the window; dropped when paused, as every line of the cycle.
    void AddLog(const QString& msg);
    // The close-query lines "Succeed count", "Failed count", "Total count", written also when paused.
    void LogCounts();

    bool IsPaused() const { return FIsPaused; }
    bool CanPause() const;
    // True while the engine's thread is inside a cycle (also one that is still unwinding after Pause).
    bool CycleActive() const { return FCycleActive; }
    int SucceedCount() const;
    int FailedCount() const;

private:
    class TRunContext;
    friend class TRunContext;
    struct TShownGate;

    void ThreadMain();
    void RunDispatchCycle(quint64 generation);
    bool RunPass(TRunContext& ctx, int mode);
    bool SendOutboxFiles(TRunContext& ctx);
    bool ReceiveMails(TRunContext& ctx);
    void ReportMissing(TRunContext& ctx, const QString& action, const QString& text);

    // Called with FMutex held.
    void StartDispatch();
    void PauseDispatch();
    void PauseOrDefer();
    void CarryOutPending();
    void WriteLog(const QString& msg);
    bool ReadSettingsLogged();
    bool RunStopped(quint64 generation) const;

    // The run context's calls.
    void RunSetCanPause(quint64 generation, bool canPause);
    void RunShowStatus(quint64 generation, const QString& action, const QString& description, int kind);
    void RunAddLog(quint64 generation, const QString& msg);
    void Count(bool succeeded);
    void RunSleep(quint64 generation, int ms);
    void AwaitReportsShown(quint64 generation);
    void WakeShownWait();

    IDispatchReport& FReport;
    IDispatchClock& FClock;
    TReadSettings FReadSettings;
    TLogWriter FLogWriter;
    std::unique_ptr<IOutboxSender> FSender;
    std::unique_ptr<IMailReceiver> FReceiver;
    TPelvorOpt FOption;

    // One lock orders the state changes and the reports of all threads; recursive, because a
    // report or a pending Pause may come back into the engine on the same thread.
    mutable std::recursive_mutex FMutex;
    std::condition_variable_any FWake;
    std::thread FThread;

    std::atomic<bool> FIsPaused{true};
    std::atomic<bool> FCanPause{false};
    std::atomic<bool> FIsSMTPIdle{true};
    std::atomic<bool> FIsPOP3Idle{true};
    std::atomic<bool> FCycleActive{false};
    std::atomic<bool> FShutdown{false};
    // Where the cycle waits for the report's WhenShown; shared with the callbacks handed out.
    std::shared_ptr<TShownGate> FShownGate;
    // Each Start opens a new generation; a cycle of an older one counts as paused and unwinds.
    std::atomic<quint64> FGeneration{0};
    quint64 FLastRunGeneration = 0;
    int FSucceedCount = 0;
    int FFailedCount = 0;

    // Requests waiting for Pause to be offered or for the cycle to return.
    bool FPendingPause = false;
    bool FPendingStop = false;
    bool FPendingRestart = false;  // 1229 while running: read the settings, then start again
    bool FPendingRead = false;     // read the settings again
};
