// Test doubles for the dispatch engine: a clock the test moves by hand, a report that records
// what the engine shows, and a sender / receiver made of a function.
#pragma once
#include "processor/uDispatchContext.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace dispatchtest {

// Virtual time. A wait blocks until the test has advanced the time past its end or Pause has
// interrupted it; with AutoAdvance every wait passes its time at once. Step is added to the time
// after every reading, like the few milliseconds real code takes between two readings.
class TManualClock : public IDispatchClock {
public:
    qint64 Step = 0;
    bool AutoAdvance = false;

    qint64 NowMs() override;
    bool WaitMs(qint64 ms) override;
    void Interrupt() override;
    void ResetInterrupt() override;

    void Advance(qint64 ms);
    // While held, a blocked wait does not see an interrupt (a thread slow to wake up); releasing
    // lets it look again.
    void HoldWakeUps(bool hold);
    // Number of waits begun so far.
    int WaitCount();
    // Waits (in real time) until wait number n (1-based) has begun and blocks.
    bool AwaitBlockedWait(int n, int timeoutMs = 5000);
    std::vector<qint64> Waits();
    int Interrupted();

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    qint64 FNow = 1000000;
    bool FInterrupt = false;
    bool FHoldWakeUps = false;
    int FBlocked = 0;
    int FInterrupted = 0;
    std::vector<qint64> FWaits;
};

// Everything the engine reports, in order, as short texts:
// "status|<action>|<description>|<kind>", "log|<message>", "counters|<s>|<f>", "success",
// "refresh", "canpause|<0/1>", "paused|<0/1>", "error|<text>", "close".
class TRecordingReport : public IDispatchReport {
public:
    void ShowStatus(const QString& action, const QString& description, int kind) override;
    void AddLog(const QString& line) override;
    void ShowCounters(int succeedCount, int failedCount) override;
    void ShowLastSuccessTime(const QDateTime& when) override;
    void RefreshFileList() override;
    void CanPauseChanged(bool canPause) override;
    void PausedChanged(bool paused) override;
    void ShowError(const QString& message) override;
    void CloseWindow() override;

    QStringList Events();
    // The messages of the log lines, without the time in front and the line end.
    QStringList Logs();
    QStringList RawLogLines();
    QString LastStatus();
    int Count(const QString& event);
    // Runs when CloseWindow arrives (on the engine's thread).
    std::function<void()> OnClose;

private:
    void Add(const QString& event);
    std::mutex FMutex;
    QStringList FEvents;
    QStringList FRawLines;
};

// A gate a connection double waits at until the test opens it (a transfer that Pause cannot cut).
class TGate {
public:
    void Open();
    void WaitOpen();
    bool Waiting();

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FOpen = false;
    bool FWaiting = false;
};

class TFuncSender : public IOutboxSender {
public:
    explicit TFuncSender(std::function<void(IDispatchContext&)> f) : FFunc(std::move(f)) {}
    void SendOutboxFiles(IDispatchContext& ctx) override { FFunc(ctx); }

private:
    std::function<void(IDispatchContext&)> FFunc;
};

class TFuncReceiver : public IMailReceiver {
public:
    explicit TFuncReceiver(std::function<void(IDispatchContext&)> f) : FFunc(std::move(f)) {}
    void ReceiveMails(IDispatchContext& ctx) override { FFunc(ctx); }

private:
    std::function<void(IDispatchContext&)> FFunc;
};

// A settings file of its own for the time of a test, in a temporary folder with the post-office
// folders in it, whose stored password cannot be read; the settings folder is restored afterwards.
class TDamagedPasswordSettings {
public:
    TDamagedPasswordSettings();
    ~TDamagedPasswordSettings();
    TDamagedPasswordSettings(const TDamagedPasswordSettings&) = delete;
    TDamagedPasswordSettings& operator=(const TDamagedPasswordSettings&) = delete;
    // The one warning that reading this file gives.
    QString Warning() const;

private:
    QTemporaryDir FFolder;
    QString FPrevious;
};

} // namespace dispatchtest
