/*
 * Implements the dispatch test doubles: a virtual clock, a report that records events as text, a
 * gate, and a settings folder whose stored password cannot be read. The clock, report and gate
 * each keep their state behind their own mutex, because the engine's thread calls them while the
 * test thread reads them. Through a condition variable, WaitMs tells AwaitBlockedWait that a wait
 * has begun, and Advance, Interrupt and HoldWakeUps wake a blocked wait. A test therefore waits
 * for the engine to block before moving the time. TDamagedPasswordSettings points the settings
 * folder at a temporary ini file and restores the previous folder when destroyed.
 */
#include "DispatchDoubles.h"
#include "TestSupport.h"
#include "core/uAppContext.h"
#include <chrono>

namespace dispatchtest {

qint64 TManualClock::NowMs()
{
    // Each reading returns the current time and then adds Step. With Step 1 and the starting time
    // 1000000, two readings give 1000000 and 1000001.
    std::lock_guard lock(FMutex);
    const qint64 now = FNow;
    FNow += Step;
    return now;
}

bool TManualClock::WaitMs(qint64 ms)
{
    std::unique_lock lock(FMutex);
    // Every wait is recorded before it blocks, so WaitCount and Waits include waits still in
    // progress.
    FWaits.push_back(ms);
    // The end is fixed from the time at the start of the wait; for example, WaitMs(1000) at
    // 1000000 ends once the time reaches 1001000.
    const qint64 deadline = FNow + ms;
    // AutoAdvance moves the time to the end at once, but not when an interrupt is already pending,
    // so that the interrupt decides the outcome.
    if (AutoAdvance && !FInterrupt)
        FNow = deadline;
    ++FBlocked;
    // Wakes AwaitBlockedWait, which waits until FBlocked is above zero.
    FWake.notify_all();
    // An interrupt ends the wait unless wake-ups are held; reaching the end always does, and a
    // pending interrupt ends the wait before it blocks at all.
    FWake.wait(lock, [&] { return (FInterrupt && !FHoldWakeUps) || FNow >= deadline; });
    --FBlocked;
    const bool interrupted = FInterrupt;
    // The interrupt flag is used up by the wait that returns, so the next wait blocks again until
    // another Interrupt arrives.
    FInterrupt = false;
    if (interrupted)
        ++FInterrupted;
    // The result says whether an interrupt was set at waking, even when the time had also run out.
    return interrupted;
}

void TManualClock::Interrupt()
{
    std::lock_guard lock(FMutex);
    FInterrupt = true;
    FWake.notify_all();
}

void TManualClock::ResetInterrupt()
{
    std::lock_guard lock(FMutex);
    // A pending interrupt that no wait has taken yet is dropped, so it cannot end a later wait.
    FInterrupt = false;
}

void TManualClock::Advance(qint64 ms)
{
    std::lock_guard lock(FMutex);
    FNow += ms;
    FWake.notify_all();
}

void TManualClock::HoldWakeUps(bool hold)
{
    std::lock_guard lock(FMutex);
    FHoldWakeUps = hold;
    // Waking lets a wait blocked while the hold was on check the interrupt again once the hold is
    // released.
    FWake.notify_all();
}

int TManualClock::WaitCount()
{
    std::lock_guard lock(FMutex);
    return int(FWaits.size());
}

bool TManualClock::AwaitBlockedWait(int n, int timeoutMs)
{
    std::unique_lock lock(FMutex);
    // Returns false when timeoutMs of real time pass before n waits have begun and one of them is
    // blocked.
    return FWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return int(FWaits.size()) >= n && FBlocked > 0; });
}

std::vector<qint64> TManualClock::Waits()
{
    std::lock_guard lock(FMutex);
    return FWaits;
}

int TManualClock::Interrupted()
{
    std::lock_guard lock(FMutex);
    return FInterrupted;
}

void TRecordingReport::Add(const QString& event)
{
    std::lock_guard lock(FMutex);
    FEvents << event;
}

void TRecordingReport::ShowStatus(const QString& action, const QString& description, int kind)
{
    Add(QStringLiteral("status|%1|%2|%3").arg(action, description).arg(kind));
}

void TRecordingReport::AddLog(const QString& line)
{
    // A line must be "<time>, <message>" followed by CRLF. The time runs up to the first comma, so
    // the message may contain commas, and line breaks too through DotMatchesEverythingOption.
    static const QRegularExpression form(QStringLiteral("^[^,]+, (.*)\r\n$"), QRegularExpression::DotMatchesEverythingOption);
    const auto m = form.match(line);
    // The pattern is matched before the lock is taken, and the raw line and the event are added
    // under one lock, so both lists stay in the same order.
    std::lock_guard lock(FMutex);
    FRawLines << line;
    // A line that does not match is kept whole, behind "<malformed>", so a comparison of Logs
    // shows it instead of losing it.
    FEvents << QStringLiteral("log|") + (m.hasMatch() ? m.captured(1) : QStringLiteral("<malformed>") + line);
}

void TRecordingReport::ShowCounters(int succeedCount, int failedCount)
{
    Add(QStringLiteral("counters|%1|%2").arg(succeedCount).arg(failedCount));
}

void TRecordingReport::ShowLastSuccessTime(const QDateTime&) { Add(QStringLiteral("success")); }
void TRecordingReport::RefreshFileList() { Add(QStringLiteral("refresh")); }
void TRecordingReport::CanPauseChanged(bool canPause) { Add(QStringLiteral("canpause|%1").arg(int(canPause))); }
void TRecordingReport::PausedChanged(bool paused) { Add(QStringLiteral("paused|%1").arg(int(paused))); }
void TRecordingReport::ShowError(const QString& message) { Add(QStringLiteral("error|") + message); }

void TRecordingReport::CloseWindow()
{
    Add(QStringLiteral("close"));
    // OnClose runs after the lock in Add is released, on the caller's thread, so it may call back
    // into the report or the engine.
    if (OnClose)
        OnClose();
}

QStringList TRecordingReport::Events()
{
    std::lock_guard lock(FMutex);
    return FEvents;
}

QStringList TRecordingReport::Logs()
{
    QStringList logs;
    // Events returns a copy, so the filter runs without holding the lock.
    for (const QString& e : Events())
        if (e.startsWith(QLatin1String("log|")))
            logs << e.mid(4);
    return logs;
}

QStringList TRecordingReport::RawLogLines()
{
    std::lock_guard lock(FMutex);
    return FRawLines;
}

QString TRecordingReport::LastStatus()
{
    const QStringList events = Events();
    // Searches from the newest event and returns the last status without its "status|" prefix, or
    // an empty text when none was shown.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->startsWith(QLatin1String("status|")))
            return it->mid(7);
    return {};
}

int TRecordingReport::Count(const QString& event)
{
    // Counts events that match the whole text exactly, not prefixes.
    return int(Events().count(event));
}

void TGate::Open()
{
    std::lock_guard lock(FMutex);
    // The gate stays open once opened, so any later WaitOpen returns at once.
    FOpen = true;
    FWake.notify_all();
}

void TGate::WaitOpen()
{
    std::unique_lock lock(FMutex);
    // FWaiting lets the test see that the other thread has reached the gate; it is cleared only
    // after the gate opens.
    FWaiting = true;
    FWake.wait(lock, [this] { return FOpen; });
    FWaiting = false;
}

bool TGate::Waiting()
{
    std::lock_guard lock(FMutex);
    return FWaiting;
}

TDamagedPasswordSettings::TDamagedPasswordSettings()
    : FPrevious(TPelvorOpt::SettingsFolder())
{
    // The post-office and log folders are placed inside the temporary folder, so nothing the
    // settings point at lies outside it.
    const QByteArray post = (FFolder.path() + QStringLiteral("/PostOfc/")).toUtf8();
    testsupport::writeFile(FFolder.path() + QStringLiteral("/Pelvor.ini"),
                           "[DispatchMode]\r\nDispatchMode=3\r\n[Connection]\r\nIdleSecs=30\r\n"
                           "[Inbox]\r\nInboxDir=" + post + "Inbox/\r\nPassword=98..97.\r\n"
                           "[Outbox]\r\nOutBoxDir=" + post + "Outbox/\r\n[SentFiles]\r\nSentFilesDir=" + post + "SentFiles/\r\n"
                           "[OperationLog]\r\nLogFilePath=" + FFolder.path().toUtf8() + "/Logs/\r\n");
    // The trailing slash matches the folder form the settings expect.
    TPelvorOpt::SetSettingsFolder(FFolder.path() + QLatin1Char('/'));
}

TDamagedPasswordSettings::~TDamagedPasswordSettings()
{
    // The temporary folder is removed after this body runs, once the settings no longer point at
    // it.
    TPelvorOpt::SetSettingsFolder(FPrevious);
}

QString TDamagedPasswordSettings::Warning() const
{
    // A fresh options object reads the file on its own. value(0) gives an empty text when reading
    // produced no warning.
    TPelvorOpt option;
    option.ReadSettings();
    return option.Warnings().value(0);
}

} // namespace dispatchtest
