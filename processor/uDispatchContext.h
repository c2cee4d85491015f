// What the sender and the receiver see of the dispatch engine that runs them, and what the engine
// reports to its window. Both are plain interfaces so that the mail code, the engine and the window
// can be tested apart (the engine runs off the GUI thread; none of this touches a widget).
#pragma once
#include "core/uAppContext.h"
#include <QDateTime>
#include <QString>
#include <functional>

// Status kinds of ShowStatus: 0 both labels in the window-text colour; 1 navy and bold; 2 red and
// bold, and the engine then holds the status for one second.
enum TStatusKind : int {
    skNormal = 0,
    skSuccess = 1,
    skFailure = 2,
    // Earlier names; kind 1 is the navy highlight, not an error.
    skError [[deprecated("kind 1 is navy bold; use skSuccess, or skFailure for red")]] = 1,
    skClear [[deprecated("kind 2 is red bold; use skFailure")]] = 2,
};

// Implemented by the processor's window (or a test): the engine's reports, called on the engine's
// thread or on the thread that made a request; the window forwards them to the GUI thread. The
// engine makes the calls one at a time, in the order in which they happened.
class IDispatchReport {
public:
    virtual ~IDispatchReport() = default;
    virtual void ShowStatus(const QString& action, const QString& description, int kind) = 0;
    // One log line as written into the log file: the time, ", ", the message and CR LF.
    virtual void AddLog(const QString& line) = 0;
    virtual void ShowCounters(int succeedCount, int failedCount) = 0;
    virtual void ShowLastSuccessTime(const QDateTime& when) = 0;
    virtual void RefreshFileList() = 0;
    // The settings were read (at construction, after Settings, on 1229): a copy for whoever shows
    // folders of them, so that nothing outside the engine reads its settings while a cycle runs.
    virtual void SettingsRead(const TPelvorOpt& options) { (void)options; }
    virtual void CanPauseChanged(bool canPause) = 0;
    // The cycle was started (false) or paused (true): the busy animation and the actions follow.
    virtual void PausedChanged(bool paused) = 0;
    // An error that ended the cycle, or a failed reading of the settings: shown in a message box.
    virtual void ShowError(const QString& message) = 0;
    // A stop request (message 1228, or a close while the cycle ran) has paused the cycle and the
    // cycle has returned: the window closes now.
    virtual void CloseWindow() = 0;
    // Calls done once everything reported before has been shown; from any thread, and done may
    // run on another one. Between passes without idle time the engine waits for it, so that the
    // cycle never runs ahead of its window. The default: at once.
    virtual void WhenShown(std::function<void()> done) { done(); }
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
    // True once Pause was carried out; also the signal for a running transfer to abort.
    virtual bool IsPaused() const = 0;
    // A Pause asked for while Pause was not offered is carried out inside SetCanPause(true); a
    // Pause may also come just before SetCanPause(false), so test IsPaused() after it.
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

    // The idle wait between two passes, also after a failed connection: Pause is offered again
    // (SetCanPause(true), which also carries out a Pause asked for meanwhile); with seconds 0 that
    // is all. Otherwise "Idling for <IdleSecs> second(s)" goes to the status and the log, then
    // about once a second the status alone tells the whole seconds left; the wait ends when less
    // than one whole second is left, and at once when the cycle is paused. Unsigned 32-bit
    // arithmetic, so a negative setting idles until Pause. Built on the operations above, so every
    // context idles alike; all its waits go through Clock().
    void WaitIdle(quint32 seconds);
    // The steps after a failed connection or mail: the idle wait of the setting IdleSecs, then
    // the cancel steps: close (the caller's disconnect of its client, when it is still connected)
    // and then the cancel report, in this order. Without close, the caller has closed already.
    void IdleAndCancelSMTP(const std::function<void()>& close = {})
    {
        IdleAndClose(close);
        ReportCancelSMTP();
    }
    void IdleAndCancelPOP3(const std::function<void()>& close = {})
    {
        IdleAndClose(close);
        ReportCancelPOP3();
    }
    // The cancel report alone: status "Cancelling..." with the text (kind 0), and the text into
    // the log; dropped, as every report, once the cycle is paused.
    void ReportCancelSMTP() { ReportCancel(QStringLiteral("Cancel connect to SMTP server")); }
    void ReportCancelPOP3() { ReportCancel(QStringLiteral("Cancel connect to POP3 server")); }

private:
    void IdleAndClose(const std::function<void()>& close)
    {
        WaitIdle(quint32(Options().IdleSecs()));
        if (close)
            close();
    }
    void ReportCancel(const QString& text)
    {
        ShowStatus(QStringLiteral("Cancelling..."), text, skNormal);
        AddLog(text);
    }
};

inline void IDispatchContext::WaitIdle(quint32 seconds)
{
    SetCanPause(true);
    if (seconds == 0)
        return;
    // Unsigned 32-bit arithmetic throughout: a negative setting idles "for ever" (until Pause),
    // and a wrap of the clock's low 32 bits does not matter.
    const quint32 total = seconds * 1000u;
    IDispatchClock& clock = Clock();
    const qint64 start = clock.NowMs();
    const int idleSecs = Options().IdleSecs();
    const QString action = QStringLiteral("Idling...");
    const QString text = QStringLiteral("Idling for %1 second(s)").arg(idleSecs);
    ShowStatus(action, text, skNormal);
    AddLog(text);
    // The seconds left are told once each whole second of the idle has passed, worked out after
    // that wait: 4, 3, 2, 1 for five seconds. Each wait ends at the next whole second counted from
    // the start, so a late wake-up neither skips a number nor puts the later ones off.
    while (!IsPaused()) {
        quint32 elapsed = quint32(clock.NowMs() - start);
        if (elapsed >= total || total - elapsed < 1000u)
            break;  // less than one whole second left
        const quint32 mark = (elapsed / 1000u + 1u) * 1000u;
        do {
            clock.WaitMs(mark - elapsed);
            if (IsPaused())
                return;
            elapsed = quint32(clock.NowMs() - start);
        } while (elapsed < mark);  // woke early: the rest of this second
        if (elapsed >= total)
            break;
        // Rounded up: read a few milliseconds after the mark, 3.998 seconds still count as 4.
        const quint32 left = (total - elapsed + 999u) / 1000u;
        ShowStatus(action, QStringLiteral("Idling for %1 second(s), %2 second(s) left").arg(idleSecs).arg(left), skNormal);
    }
}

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
