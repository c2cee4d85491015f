// What the sender and the receiver see of the dispatch engine that runs them, and what the engine
// reports to its window. Both are plain interfaces so that the mail code, the engine and the window
// can be tested apart (the engine runs off the GUI thread; none of this touches a widget).
#pragma once
#include <QDateTime>
#include <QString>

class TPelvorOpt;

// Status kinds of ShowStatus.
enum TStatusKind : int { skNormal = 0, skError = 1, skClear = 2 };

// Implemented by the processor's window (or a test): the engine's reports, called on the engine's
// thread; the window forwards them to the GUI thread.
class IDispatchReport {
public:
    virtual ~IDispatchReport() = default;
    virtual void ShowStatus(const QString& action, const QString& description, int kind) = 0;
    virtual void AddLog(const QString& msg) = 0;
    virtual void ShowCounters(int succeedCount, int failedCount) = 0;
    virtual void ShowLastSuccessTime(const QDateTime& when) = 0;
    virtual void RefreshFileList() = 0;
    virtual void CanPauseChanged(bool canPause) = 0;
};

// The one clock every wait of the processor goes through, so tests and benchmarks need not sleep.
class IDispatchClock {
public:
    virtual ~IDispatchClock() = default;
    // Milliseconds of a monotonic clock.
    virtual qint64 NowMs() = 0;
    // Waits ms milliseconds, or less when Interrupt is called meanwhile; true when interrupted.
    virtual bool WaitMs(qint64 ms) = 0;
    // Ends a running or the next WaitMs at once (any thread).
    virtual void Interrupt() = 0;
    // Clears an interrupt that no wait has taken yet.
    virtual void ResetInterrupt() = 0;
};

// What the sender and the receiver work through while the engine runs them.
class IDispatchContext {
public:
    virtual ~IDispatchContext() = default;
    virtual const TPelvorOpt& Options() const = 0;
    // True once Pause was requested; also the signal for a running transfer to abort.
    virtual bool IsPaused() const = 0;
    virtual void SetCanPause(bool canPause) = 0;
    virtual void SetSMTPIdle(bool idle) = 0;
    virtual void SetPOP3Idle(bool idle) = 0;
    // Reports; dropped by the engine once Pause has been carried out.
    virtual void ShowStatus(const QString& action, const QString& description, int kind) = 0;
    virtual void AddLog(const QString& msg) = 0;
    virtual void CountSucceeded() = 0;  // FSucceedCount + 1, then the counters are shown
    virtual void CountFailed() = 0;     // FFailedCount + 1, then the counters are shown
    virtual void ShowLastSuccessTime() = 0;
    virtual void RefreshFileList() = 0;
    // A pause of the cycle (after a sent or failed mail), through the engine's clock; cut short by Pause.
    virtual void Sleep(int ms) = 0;
    virtual IDispatchClock& Clock() = 0;
};

// One complete SMTP or POP3 connection with the server; each returns when it has ended.
class IOutboxSender {
public:
    virtual ~IOutboxSender() = default;
    virtual void SendOutboxFiles(IDispatchContext& ctx) = 0;
};

class IMailReceiver {
public:
    virtual ~IMailReceiver() = default;
    virtual void ReceiveMails(IDispatchContext& ctx) = 0;
};
