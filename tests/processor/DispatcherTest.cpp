// The dispatch engine without a window: the cycle by dispatch mode, the idle wait, the paused
// state, the reports and their order, and the control requests, under a clock moved by hand.
#include "DispatchDoubles.h"
#include "TestSupport.h"
#include "platform/uSysUtils.h"
#include "processor/uDispatcher.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>

using namespace dispatchtest;
using testsupport::waitUntil;

namespace {

// Builds a new engine for each test, with the recording report, the manual clock and a settings
// reader that applies mode and idleSecs. The reader counts its calls and, while failRead is set,
// throws. These values are atomics because the test thread changes them while the engine's thread
// may call the reader.
class DispatcherTest : public ::testing::Test {
protected:
    TManualClock clock;
    TRecordingReport report;
    // Mode 3 runs no connection and only idles, as the mode cases below show.
    std::atomic<int> mode{3};
    std::atomic<int> idleSecs{0};
    std::atomic<int> reads{0};
    std::atomic<bool> failRead{false};
    std::unique_ptr<TDispatcher> engine;

    void SetUp() override
    {
        engine = std::make_unique<TDispatcher>(report, clock, [this](TPelvorOpt& o) {
            ++reads;
            if (failRead)
                throw EInOutError(QStringLiteral("Permission denied: /x/Pelvor/PostOfc/Inbox/"), 13);
            o.SetDispatchMode(mode);
            o.SetIdleSecs(idleSecs);
        });
    }
    // The engine is reset here, while the doubles still exist, so a derived fixture can first
    // release a pass its connection double is holding.
    void TearDown() override { engine.reset(); }

    void Configure(int dispatchMode, int idle)
    {
        mode = dispatchMode;
        idleSecs = idle;
        // LoadSettings calls the reader, so the changed values take effect before Start.
        engine->LoadSettings();
    }
    bool CycleEnded() { return waitUntil([this] { return !engine->CycleActive(); }); }
    bool LogsReach(int n) { return waitUntil([&] { return report.Logs().size() >= n; }); }
};

// The engine is created paused, with Pause not offered until it runs.
TEST_F(DispatcherTest, StartsPausedAndLogsStartWithTheTimeInFront)
{
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_FALSE(engine->CanPause());
    QStringList written;
    engine->SetLogWriter([&](const QString& line) { written << line; });
    Configure(3, 60);
    // The time is taken before and after Start, so the Start line must carry one of them even when
    // a second boundary falls between.
    const QString before = LongTimeText(QTime::currentTime());
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    const QString after = LongTimeText(QTime::currentTime());
    const QStringList lines = report.RawLogLines();
    // The two lines are "Start" and the first idle text.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0] == before + QStringLiteral(", Start\r\n") || lines[0] == after + QStringLiteral(", Start\r\n")) << lines[0].toStdString();
    EXPECT_FALSE(before.contains(QLatin1String("UTC")));
    EXPECT_EQ(written, lines) << "the log file gets exactly the memo's lines";
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_TRUE(engine->CanPause());
    engine->Pause();
}

TEST_F(DispatcherTest, IdleShowsTheSecondsLeftOncePerSecondAndLogsOnlyTheFirstText)
{
    // How the clock moves: Step milliseconds pass between two readings of it (the time real code
    // takes), and each one-second wait returns late by Late milliseconds (a busy machine).
    struct Case {
        const char* name;
        qint64 step;
        qint64 late;
    };
    const Case cases[] = {{"exact", 0, 0}, {"a millisecond per reading", 1, 0}, {"woken 40 ms late", 1, 40}, {"woken 300 ms late", 2, 300}};
    const QString first = QStringLiteral("Idling...|Idling for 5 second(s)|0");
    // The first status has no "left" part; then 4, 3, 2 and 1 seconds left follow, one per second.
    const QStringList countdown{first,
                                QStringLiteral("Idling...|Idling for 5 second(s), 4 second(s) left|0"),
                                QStringLiteral("Idling...|Idling for 5 second(s), 3 second(s) left|0"),
                                QStringLiteral("Idling...|Idling for 5 second(s), 2 second(s) left|0"),
                                QStringLiteral("Idling...|Idling for 5 second(s), 1 second(s) left|0")};
    // Each case gets its own clock, report and engine, so waits and events of one case cannot show
    // up in another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TManualClock caseClock;
        caseClock.Step = c.step;
        TRecordingReport caseReport;
        TDispatcher e(caseReport, caseClock, [](TPelvorOpt& o) {
            o.SetDispatchMode(3);
            o.SetIdleSecs(5);
        });
        e.LoadSettings();
        e.Start();
        ASSERT_TRUE(caseClock.AwaitBlockedWait(1));
        // Time moves on until the idle has ended and the next pass idles again.
        while (caseReport.Logs().count(QStringLiteral("Idling for 5 second(s)")) < 2) {
            const int waits = caseClock.WaitCount();
            ASSERT_LT(waits, 10) << "the idle does not end";
            // The clock moves by exactly what the engine asked to wait, plus the case's lateness.
            caseClock.Advance(caseClock.Waits().back() + c.late);
            // Waiting for the next blocked wait keeps the test in step with the engine's thread
            // before the time moves again.
            ASSERT_TRUE(caseClock.AwaitBlockedWait(waits + 1));
        }
        QStringList statuses;
        for (const QString& event : caseReport.Events())
            if (event.startsWith(QLatin1String("status|")))
                statuses << event.mid(7);
        // The last status is the first idle text of the next pass.
        EXPECT_EQ(statuses, countdown + QStringList{first}) << "4, 3, 2, 1, each once and in this order";
        EXPECT_EQ(caseReport.Logs(), (QStringList{"Start", "Idling for 5 second(s)", "Idling for 5 second(s)"}));
        for (qint64 wait : caseClock.Waits())
            EXPECT_LE(wait, 1000) << "the idle waits at most a second at a time";
        e.Pause();
        ASSERT_TRUE(waitUntil([&] { return !e.CycleActive(); }));
    }
}

TEST_F(DispatcherTest, PauseDuringTheIdleEndsTheWaitAtOnceAndDropsLaterReports)
{
    Configure(3, 60);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // Pause arrives while the engine is blocked in its first idle wait.
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    EXPECT_EQ(clock.Interrupted(), 1);
    EXPECT_EQ(clock.WaitCount(), 1);
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_FALSE(engine->CanPause());
    const QStringList events = report.Events();
    // After the idle text comes only the Pause sequence, with no further countdown status from the
    // cut-off idle.
    EXPECT_EQ(events.mid(events.indexOf(QStringLiteral("log|Idling for 60 second(s)")) + 1),
              (QStringList{"canpause|0", "log|Pause", "paused|1"}));
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Idling for 60 second(s)", "Pause"}));
}

TEST_F(DispatcherTest, AStartWhileThePausedCycleHasNotWokenYetRunsTheNextCycle)
{
    Configure(3, 60);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // Pause and Start come before the engine's thread has woken from the idle of the paused cycle.
    clock.HoldWakeUps(true);
    engine->Pause();
    engine->Start();
    clock.HoldWakeUps(false);
    // The second blocked wait is the idle of the new cycle.
    ASSERT_TRUE(clock.AwaitBlockedWait(2)) << "the paused cycle ends and the new one idles";
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Idling for 60 second(s)", "Pause", "Start", "Idling for 60 second(s)"}));
    EXPECT_EQ(clock.Interrupted(), 1) << "the new cycle's wait is not cut short";
    EXPECT_FALSE(engine->IsPaused());
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
}

TEST_F(DispatcherTest, EachDispatchModeRunsItsConnectionsInOrder)
{
    struct Case {
        int mode;
        QStringList logs;
    };
    // Mode 0 sends, 1 receives, 2 sends and then receives, and 3 or any other value, here -1, runs
    // neither.
    const Case cases[] = {
        {0, {"Start", "send", "Idling for 1 second(s)"}},
        {1, {"Start", "receive", "Idling for 1 second(s)"}},
        {2, {"Start", "send", "receive", "Idling for 1 second(s)"}},
        {3, {"Start", "Idling for 1 second(s)"}},
        {-1, {"Start", "Idling for 1 second(s)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TManualClock caseClock;
        TRecordingReport caseReport;
        TDispatcher e(caseReport, caseClock, [&](TPelvorOpt& o) {
            o.SetDispatchMode(c.mode);
            o.SetIdleSecs(1);
        });
        e.SetSender(std::make_unique<TFuncSender>([](IDispatchContext& ctx) { ctx.AddLog("send"); }));
        e.SetReceiver(std::make_unique<TFuncReceiver>([](IDispatchContext& ctx) { ctx.AddLog("receive"); }));
        e.LoadSettings();
        e.Start();
        ASSERT_TRUE(caseClock.AwaitBlockedWait(1));
        // Pause right after the first idle wait blocks, so each case logs one pass and then
        // "Pause".
        e.Pause();
        ASSERT_TRUE(waitUntil([&] { return !e.CycleActive(); }));
        EXPECT_EQ(caseReport.Logs(), c.logs + QStringList{"Pause"});
    }
}

TEST_F(DispatcherTest, SendAndReceiveSkipsTheReceiverWhenPausedDuringTheSend)
{
    Configure(2, 1);
    std::atomic<int> received{0};
    engine->SetSender(std::make_unique<TFuncSender>([&](IDispatchContext& ctx) {
        // Marking SMTP as busy makes Pause report the SMTP cancel text below.
        ctx.SetSMTPIdle(false);
        ctx.AddLog("connecting");
        // With no AutoAdvance each 50 ms wait blocks until Pause interrupts it, so the first
        // blocked wait belongs to the sender.
        while (!ctx.IsPaused())  // a transfer that Pause aborts
            ctx.Clock().WaitMs(50);
        ctx.AddLog("aborted");
        ctx.SetSMTPIdle(true);
    }));
    engine->SetReceiver(std::make_unique<TFuncReceiver>([&](IDispatchContext&) { ++received; }));
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    EXPECT_EQ(received, 0);
    // "aborted" is logged after Pause and so is dropped, and the engine's cancel text comes before
    // "Pause".
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "connecting", "Cancel connect to SMTP server", "Pause"}));
    EXPECT_TRUE(report.Events().contains(QStringLiteral("status|Cancelling...|Cancel connect to SMTP server|0")));
}

TEST_F(DispatcherTest, CountersSuccessTimeAndFileListReachTheReportAndTheCloseCounts)
{
    Configure(0, 1);
    engine->SetSender(std::make_unique<TFuncSender>([](IDispatchContext& ctx) {
        // Each count reports the running totals right away; the expected events below trace 1|0,
        // 2|0, then 2|1.
        ctx.CountSucceeded();
        ctx.ShowLastSuccessTime();
        ctx.RefreshFileList();
        ctx.CountSucceeded();
        ctx.CountFailed();
    }));
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    QStringList seen;
    for (const QString& e : report.Events())
        if (e.startsWith(QLatin1String("counters")) || e == QLatin1String("success") || e == QLatin1String("refresh"))
            seen << e;
    EXPECT_EQ(seen, (QStringList{"counters|1|0", "success", "refresh", "counters|2|0", "counters|2|1"}));
    EXPECT_EQ(engine->SucceedCount(), 2);
    EXPECT_EQ(engine->FailedCount(), 1);

    // The close's count lines are written although the engine is paused; other lines are not.
    engine->AddLog("dropped while paused");
    // The total line adds both counts: 2 + 1 gives 3.
    engine->LogCounts();
    EXPECT_EQ(report.Logs().mid(report.Logs().indexOf("Pause") + 1),
              (QStringList{"Succeed count: 2", "Failed count: 1", "Total count: 3"}));
}

TEST_F(DispatcherTest, MissingConnectionsAreReportedInRedAndHeldForASecond)
{
    Configure(2, 0);
    // With AutoAdvance each hold of a red status passes at once, so the cycle runs without the
    // test moving time.
    clock.AutoAdvance = true;
    engine->Start();
    ASSERT_TRUE(LogsReach(3));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    const QStringList events = report.Events();
    EXPECT_TRUE(events.contains(QStringLiteral("status|Outbox Checking...|No sender available|2")));
    EXPECT_TRUE(events.contains(QStringLiteral("status|Receiving...|No receiver available|2")));
    // The first two waits, each 1000 ms, are the holds of the two red statuses, kind 2.
    EXPECT_EQ(report.Logs().mid(0, 3), (QStringList{"Start", "No sender available", "No receiver available"}));
    const auto waits = clock.Waits();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(waits[0], 1000);
    EXPECT_EQ(waits[1], 1000);
}

TEST_F(DispatcherTest, OnlyRedStatusesAreHeld)
{
    Configure(0, 60);
    engine->SetSender(std::make_unique<TFuncSender>([](IDispatchContext& ctx) {
        ctx.ShowStatus("a", "normal", skNormal);
        ctx.ShowStatus("b", "navy", skSuccess);
        ctx.ShowStatus("c", "red", skFailure);
    }));
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // Kinds 0 and 1 are shown but not held; only the red status is held, as the first wait of 1000
    // ms.
    EXPECT_EQ(report.LastStatus(), QStringLiteral("c|red|2"));
    clock.Advance(1000);
    ASSERT_TRUE(clock.AwaitBlockedWait(2));
    EXPECT_EQ(clock.Waits().front(), 1000) << "the red status' second";
    EXPECT_EQ(report.LastStatus(), QStringLiteral("Idling...|Idling for 60 second(s)|0"));
    engine->Pause();
}

TEST_F(DispatcherTest, NoIdleTimeStartsTheNextPassAtOnce)
{
    Configure(0, 0);
    std::atomic<int> passes{0};
    engine->SetSender(std::make_unique<TFuncSender>([&](IDispatchContext& ctx) {
        // Passes run one after another without a wait, so the third one is reached while the clock
        // never blocks.
        if (++passes == 3)
            ctx.AddLog("third pass");
    }));
    engine->Start();
    ASSERT_TRUE(LogsReach(2));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    // Zero idle time means no clock wait at all here, and no idling text.
    EXPECT_EQ(clock.WaitCount(), 0);
    EXPECT_EQ(report.Logs().mid(0, 2), (QStringList{"Start", "third pass"}));
    for (const QString& e : report.Events())
        EXPECT_FALSE(e.contains(QLatin1String("Idling"))) << e.toStdString();
}

TEST_F(DispatcherTest, AModeWithoutConnectionsAndNoIdleTimeWaitsQuietlyAndStaysResponsive)
{
    Configure(3, 0);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // Each pass of a mode without connections waits one second with no status; advancing starts
    // the second such wait.
    clock.Advance(1000);
    ASSERT_TRUE(clock.AwaitBlockedWait(2));
    EXPECT_EQ(clock.Waits(), (std::vector<qint64>{1000, 1000})) << "one quiet second per pass, no spinning";
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    EXPECT_EQ(clock.Interrupted(), 1);
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Pause"}));
    EXPECT_EQ(report.LastStatus(), QString()) << "no status at all";
}

TEST_F(DispatcherTest, ANegativeIdleTimeIdlesUntilPause)
{
    Configure(3, -1);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    EXPECT_EQ(report.LastStatus(), QStringLiteral("Idling...|Idling for -1 second(s)|0"));
    clock.Advance(1000);
    ASSERT_TRUE(clock.AwaitBlockedWait(2));
    // 4294967295 seconds times 1000 in 32 bits: 4294966296 ms.
    EXPECT_EQ(report.LastStatus(), QStringLiteral("Idling...|Idling for -1 second(s), 4294966 second(s) left|0"));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
}

TEST_F(DispatcherTest, ReportsOfAConnectionStillUnwindingAfterPauseAreDropped)
{
    Configure(0, 1);
    engine->SetSender(std::make_unique<TFuncSender>([](IDispatchContext& ctx) {
        ctx.SetSMTPIdle(false);
        ctx.ShowStatus("Connecting...", "Connect to server: h", skNormal);
        // The clock is not advanced, so this wait ends only when Pause interrupts it.
        ctx.Clock().WaitMs(60000);  // Pause cuts it short
        ctx.ShowStatus("Connecting...", "too late", skFailure);
        ctx.AddLog("too late");
        // After Pause the failure is still counted, while the status and log just before it are
        // dropped.
        ctx.CountFailed();  // counting is not a report that Pause drops
        ctx.SetSMTPIdle(true);
    }));
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Cancel connect to SMTP server", "Pause"}));
    EXPECT_EQ(report.LastStatus(), QStringLiteral("Cancelling...|Cancel connect to SMTP server|0"));
    // The red status after Pause would have added a 1000 ms hold; only the interrupted wait was
    // recorded.
    EXPECT_EQ(clock.WaitCount(), 1) << "no red second after Pause";
    EXPECT_EQ(engine->FailedCount(), 1);
}

// A POP3 pass after its login: Pause is not offered until the messages are taken.
class DeferredRequestTest : public DispatcherTest {
protected:
    // Holds the first receiver pass after Pause has been withdrawn, so requests arrive while Pause
    // cannot be carried out.
    TGate gate;
    std::atomic<int> passes{0};
    // inside counts receiver passes running at once and mostInside keeps the highest count seen,
    // so a test can check that no two cycles overlapped.
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};

    void SetUp() override
    {
        DispatcherTest::SetUp();
        engine->SetReceiver(std::make_unique<TFuncReceiver>([this](IDispatchContext& ctx) {
            mostInside = std::max(mostInside.load(), ++inside);
            ctx.SetPOP3Idle(false);
            ctx.AddLog("login");
            ctx.SetCanPause(false);
            // Only the first pass stops at the gate; later passes run straight through.
            if (++passes == 1)
                gate.WaitOpen();
            ctx.AddLog("taken");
            ctx.SetCanPause(true);
            ctx.AddLog("after the pass");
            ctx.SetPOP3Idle(true);
            --inside;
        }));
        Configure(1, 30);
        engine->Start();
        // When SetUp returns the receiver is parked at the gate, with Pause not offered.
        EXPECT_TRUE(waitUntil([this] { return gate.Waiting(); }));
        EXPECT_FALSE(engine->CanPause());
    }
    void TearDown() override
    {
        // The gate opens first so a pass parked at it can finish before the engine is destroyed.
        gate.Open();
        DispatcherTest::TearDown();
    }
};

TEST_F(DeferredRequestTest, StopWaitsUntilPauseIsOfferedThenPausesAndClosesOnce)
{
    std::atomic<bool> activeAtClose{true};
    // The callback records whether a cycle was still active at the moment the window closes.
    report.OnClose = [&] { activeAtClose = engine->CycleActive(); };
    engine->Stop();
    engine->Stop();  // a second request adds nothing
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_EQ(report.Count("close"), 0);
    gate.Open();
    ASSERT_TRUE(waitUntil([&] { return report.Count("close") == 1; }));
    EXPECT_FALSE(activeAtClose) << "closed only once the cycle had returned";
    // The deferred Stop acts as soon as the receiver offers Pause again, so "after the pass" is
    // already dropped.
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "login", "taken", "Cancel connect to POP3 server", "Pause"}));
    EXPECT_EQ(report.Count("close"), 1);
    EXPECT_EQ(passes, 1);
}

TEST_F(DeferredRequestTest, RefreshWhileRunningPausesReadsAndStartsAgainWithTheNewSettings)
{
    const int readsBefore = reads;
    // The fixture's reader applies this value at the next reading.
    mode = 3;  // the settings file now says: idle only
    engine->Refresh();
    EXPECT_EQ(reads, readsBefore) << "nothing is read while the pass runs";
    gate.Open();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    EXPECT_EQ(reads, readsBefore + 1);
    // The read happens only after the held pass ends and the engine has paused; the engine then
    // restarts with the 30 second idle.
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "login", "taken", "Cancel connect to POP3 server", "Pause", "Start", "Idling for 30 second(s)"}));
    EXPECT_EQ(passes, 1) << "the new dispatch mode applies from the next pass";
    // The new cycle did not start a receiver pass while the old one was still inside.
    EXPECT_EQ(mostInside, 1) << "never two cycles at once";
    engine->Pause();
    ASSERT_TRUE(CycleEnded());
}

TEST_F(DeferredRequestTest, AUserPauseWhilePauseIsNotOfferedIsCarriedOutLater)
{
    // Pause is not offered now, so this request only takes effect once the receiver offers Pause
    // again.
    engine->Pause();
    EXPECT_FALSE(engine->IsPaused());
    gate.Open();
    ASSERT_TRUE(CycleEnded());
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "login", "taken", "Cancel connect to POP3 server", "Pause"}));
}

TEST_F(DispatcherTest, StartWhileThePausedCycleUnwindsRunsTheNewCycleAfterItAndDropsItsReports)
{
    // A transfer that Pause does not cut short: the paused cycle is still on its way when Start
    // comes again.
    TGate gate;
    std::atomic<int> passes{0};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    engine->SetSender(std::make_unique<TFuncSender>([&](IDispatchContext& ctx) {
        mostInside = std::max(mostInside.load(), ++inside);
        // The first pass waits at the gate without withdrawing Pause, so Pause acts at once while
        // this call has not yet returned.
        if (++passes == 1) {
            gate.WaitOpen();
            ctx.AddLog("late");
            ctx.SetCanPause(false);
        } else {
            ctx.AddLog("second");
        }
        --inside;
    }));
    Configure(0, 30);
    engine->Start();
    ASSERT_TRUE(waitUntil([&] { return gate.Waiting(); }));
    engine->Pause();
    // Start comes while the paused cycle is still inside the sender.
    engine->Start();
    EXPECT_TRUE(engine->CycleActive());
    gate.Open();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    EXPECT_EQ(mostInside, 1);
    // The old pass's SetCanPause(false) comes after the new Start and must not reach the new
    // cycle.
    EXPECT_TRUE(engine->CanPause()) << "the old cycle's late calls do not change the new one";
    // The old pass's "late" log is dropped, and the new cycle's pass logs "second" only after the
    // old one has returned.
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Pause", "Start", "second", "Idling for 30 second(s)"}));
    engine->Pause();
}

TEST_F(DispatcherTest, RequestsWhilePausedActAtOnce)
{
    Configure(3, 5);
    const int readsBefore = reads;
    // While paused, Refresh reads the settings at once and starts nothing.
    engine->Refresh();
    EXPECT_EQ(reads, readsBefore + 1);
    EXPECT_TRUE(engine->IsPaused()) << "1229 while paused starts nothing";
    engine->ReadSettingsAgain();
    EXPECT_EQ(reads, readsBefore + 2);
    engine->Pause();
    // Pause while already paused logs nothing.
    EXPECT_EQ(report.Logs(), QStringList());
    engine->Stop();
    EXPECT_EQ(report.Events(), QStringList{"close"}) << "1228 while paused closes at once, writing nothing";
}

TEST_F(DispatcherTest, RefreshDuringTheIdlePausesReadsAndStartsAgain)
{
    Configure(3, 30);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // The fixture's reader applies the new idle time when Refresh reads the settings again.
    idleSecs = 7;
    engine->Refresh();
    ASSERT_TRUE(clock.AwaitBlockedWait(2));
    // Refresh during the idle pauses, reads and starts again, so the second idle uses the new 7
    // seconds.
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Idling for 30 second(s)", "Pause", "Start", "Idling for 7 second(s)"}));
    engine->Pause();
}

TEST_F(DispatcherTest, AFailedReadingOfTheSettingsIsShownAndNothingStarts)
{
    Configure(3, 30);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // From now on the reader throws, so the reading that Refresh does fails.
    failRead = true;
    engine->Refresh();
    ASSERT_TRUE(waitUntil([&] { return report.Count("error|Permission denied: /x/Pelvor/PostOfc/Inbox/") == 1; }));
    ASSERT_TRUE(CycleEnded());
    // After the failed reading nothing starts again; the engine stays paused and "Pause" is its
    // last log.
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_EQ(report.Logs().last(), QStringLiteral("Pause"));
}

TEST_F(DispatcherTest, AnErrorEscapingAConnectionEndsTheCycleButNotTheRunningState)
{
    Configure(0, 30);
    // Every pass of the sender throws, so every cycle ends with an error.
    engine->SetSender(std::make_unique<TFuncSender>([](IDispatchContext&) { throw Exception(QStringLiteral("Socket Error # 10054")); }));
    engine->Start();
    ASSERT_TRUE(waitUntil([&] { return report.Count("error|Socket Error # 10054") == 1; }));
    ASSERT_TRUE(CycleEnded());
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_TRUE(engine->CanPause());
    // While the engine is running, Start adds nothing, as the logs below show.
    engine->Start();  // Start is not offered while running
    EXPECT_EQ(report.Logs(), QStringList{"Start"});
    engine->Pause();
    EXPECT_TRUE(engine->IsPaused());
    engine->Start();
    ASSERT_TRUE(waitUntil([&] { return report.Count("error|Socket Error # 10054") == 2; }));
    // The restarted cycle throws again and gives the second error, without a second idle.
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Pause", "Start"}));
    engine->Pause();
}

TEST_F(DispatcherTest, AnErrorWhilePauseIsNotOfferedStillLeavesPauseToChoose)
{
    Configure(1, 30);
    engine->SetReceiver(std::make_unique<TFuncReceiver>([](IDispatchContext& ctx) {
        // Pause is withdrawn just before the throw; the engine must offer it again before it shows
        // the error.
        ctx.SetCanPause(false);  // messages being taken
        throw Exception(QStringLiteral("Connection Closed Gracefully."));
    }));
    engine->Start();
    ASSERT_TRUE(waitUntil([&] { return report.Count("error|Connection Closed Gracefully.") == 1; }));
    ASSERT_TRUE(CycleEnded());
    EXPECT_TRUE(engine->CanPause());
    const QStringList events = report.Events();
    // The last three events show the engine offering Pause again before it reports the error.
    EXPECT_EQ(events.mid(events.size() - 3), (QStringList{"canpause|0", "canpause|1", "error|Connection Closed Gracefully."}));
    engine->Pause();
    EXPECT_TRUE(engine->IsPaused());
}

TEST_F(DispatcherTest, StopWhileIdlingPausesThenClosesAfterTheCycleReturned)
{
    Configure(3, 30);
    engine->Start();
    ASSERT_TRUE(clock.AwaitBlockedWait(1));
    // Stop during the idle wait pauses first; the window closes only after the cycle has returned.
    engine->Stop();
    ASSERT_TRUE(waitUntil([&] { return report.Count("close") == 1; }));
    EXPECT_FALSE(engine->CycleActive());
    EXPECT_EQ(report.Logs(), (QStringList{"Start", "Idling for 30 second(s)", "Pause"}));
}

} // namespace

// A stored password that cannot be read is dropped by the settings; every reading of the engine
// says so in the log, also while paused, and a reading that fails afterwards still says it.
TEST(DispatcherSettingsWarnings, EachReadingLogsWhatTheSettingsCouldNotTake)
{
    TDamagedPasswordSettings settings;
    // The warning is taken from a separate reading of the same file, so the engine's log can be
    // compared with it.
    const QString warning = settings.Warning();
    ASSERT_TRUE(warning.contains(QLatin1String("password"))) << warning.toStdString();
    TManualClock clock;
    TRecordingReport report;
    std::atomic<bool> failAfterReading{false};
    // The reader performs the real reading first and only then may throw, so the warning is
    // produced before the failure.
    TDispatcher engine(report, clock, [&](TPelvorOpt& o) {
        o.ReadSettings();
        if (failAfterReading)
            throw EInOutError(QStringLiteral("Permission denied: /x/Logs/"), 13);
    });

    // LoadSettings reads the settings and keeps the warning until LogSettingsWarnings writes it.
    engine.LoadSettings();
    EXPECT_EQ(report.Logs(), QStringList()) << "not before the log is ready";
    // The password that could not be read is left empty.
    EXPECT_TRUE(engine.Options().Password().isEmpty());
    engine.LogSettingsWarnings();
    EXPECT_EQ(report.Logs(), QStringList{warning});

    engine.Refresh();            // 1229 while paused
    engine.ReadSettingsAgain();  // after the settings form
    // Each of the two readings adds the warning once more.
    EXPECT_EQ(report.Logs(), (QStringList{warning, warning, warning}));

    failAfterReading = true;
    engine.Refresh();
    // The warning of the failed reading is logged before its error is shown.
    EXPECT_EQ(report.Events().mid(report.Events().size() - 2),
              (QStringList{"log|" + warning, "error|Permission denied: /x/Logs/"}));
}

// The steps after a failed connection, as the sender and the receiver call them: the idle wait,
// then the client's disconnect, then the cancel report.
TEST_F(DispatcherTest, IdleAndCancelWaitsThenClosesThenReports)
{
    // pop3 picks mode 1 (receive) over mode 0 (send), withClose says whether a disconnect step is
    // passed, and text is the expected cancel message.
    struct Case {
        bool pop3;
        bool withClose;
        QString text;
    };
    const Case cases[] = {
        {false, true, "Cancel connect to SMTP server"},
        {true, true, "Cancel connect to POP3 server"},
        {true, false, "Cancel connect to POP3 server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.withClose ? " with close" : ""));
        TManualClock caseClock;
        TRecordingReport caseReport;
        TDispatcher e(caseReport, caseClock, [&](TPelvorOpt& o) {
            o.SetDispatchMode(c.pop3 ? 1 : 0);
            o.SetIdleSecs(1);
        });
        // Sender and receiver share this function; the chosen mode runs only one of them.
        auto failedConnection = [&c](IDispatchContext& ctx) {
            const std::function<void()> close = [&ctx] { ctx.AddLog("disconnected"); };
            if (c.pop3)
                ctx.IdleAndCancelPOP3(c.withClose ? close : std::function<void()>());
            else
                ctx.IdleAndCancelSMTP(close);
        };
        e.SetSender(std::make_unique<TFuncSender>(failedConnection));
        e.SetReceiver(std::make_unique<TFuncReceiver>(failedConnection));
        e.LoadSettings();
        e.Start();
        ASSERT_TRUE(caseClock.AwaitBlockedWait(1));
        // The first blocked wait is the idle inside IdleAndCancel, before anything is closed or
        // reported.
        EXPECT_EQ(caseReport.Logs(), (QStringList{"Start", "Idling for 1 second(s)"})) << "nothing closed during the wait";
        caseClock.Advance(1000);
        ASSERT_TRUE(caseClock.AwaitBlockedWait(2));  // the cycle's own idle wait
        QStringList expected{"Start", "Idling for 1 second(s)"};
        if (c.withClose)
            expected << "disconnected";
        // The order is disconnect, then the cancel text, then the cycle's own idle.
        expected << c.text << "Idling for 1 second(s)";
        EXPECT_EQ(caseReport.Logs(), expected);
        EXPECT_TRUE(caseReport.Events().contains("status|Cancelling...|" + c.text + "|0"));
        e.Pause();
    }
}

// A report whose window shows things only when the test says so.
class TSlowWindowReport : public TRecordingReport {
public:
    // Instead of calling done at once, the callback is queued until ShowAll, so the engine's next
    // pass waits for it.
    void WhenShown(std::function<void()> done) override
    {
        std::lock_guard lock(FMutex);
        FPending.push_back(std::move(done));
    }
    int Pending()
    {
        std::lock_guard lock(FMutex);
        return int(FPending.size());
    }
    void ShowAll()
    {
        // The queue is swapped out under the lock and the callbacks run after it is released, so a
        // callback may call back into the report.
        std::vector<std::function<void()>> pending;
        {
            std::lock_guard lock(FMutex);
            pending.swap(FPending);
        }
        for (auto& done : pending)
            done();
    }

private:
    // The base class keeps its own mutex private, so the queue has a lock of its own.
    std::mutex FMutex;
    std::vector<std::function<void()>> FPending;
};

// Without idle time a pass that finds nothing to do comes back at once; the next one begins only
// when the window has shown the last one, and Pause or the engine's end do not wait for that.
TEST(DispatcherWithoutIdleTime, APassBeginsOnlyOnceTheWindowHasShownTheLastOne)
{
    TManualClock clock;
    TSlowWindowReport report;
    std::atomic<int> passes{0};
    auto engine = std::make_unique<TDispatcher>(report, clock, [](TPelvorOpt& o) {
        o.SetDispatchMode(0);
        o.SetIdleSecs(0);
    });
    engine->SetSender(std::make_unique<TFuncSender>([&](IDispatchContext& ctx) {
        ++passes;
        ctx.ShowStatus("Outbox Checking...", "No Eamil to send", skNormal);
        ctx.AddLog("No Eamil to send");
    }));
    engine->LoadSettings();
    engine->Start();
    // One pending callback means the first pass has finished and the engine is waiting for the
    // window.
    ASSERT_TRUE(waitUntil([&] { return report.Pending() == 1; }));
    EXPECT_EQ(passes, 1);
    report.ShowAll();
    // Running the callback lets the second pass start, which queues the next callback.
    ASSERT_TRUE(waitUntil([&] { return report.Pending() == 1; }));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(clock.WaitCount(), 0) << "no time is waited";

    engine->Pause();
    // Pause ends the wait for the window without the queued callback being run.
    ASSERT_TRUE(waitUntil([&] { return !engine->CycleActive(); })) << "Pause ends the wait for the window";
    EXPECT_EQ(passes, 2);

    engine->Start();
    // The callback from the paused cycle is still queued, so the third pass's callback makes two.
    ASSERT_TRUE(waitUntil([&] { return report.Pending() == 2; }));
    engine.reset();  // ends while the cycle waits for the window
    // Both queued callbacks run after the engine is gone, and the test expects them to start no
    // further pass.
    report.ShowAll();  // a late acknowledgement reaches no engine
    EXPECT_EQ(passes, 3);
}
