// A Pause, stop (1228) or refresh (1229) asked for while the receiver takes messages waits for the
// pass; carried out once the pass has ended normally, it finds no connection to cancel: the engine
// and the receiver together, against the local dovecot.
#include "Pop3TestMail.h"
#include "ReceiverTestContext.h"
#include "processor/uDispatcher.h"
#include "processor/uReceiver.h"
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Real time; a wait ends early when Pause interrupts it.
class TInterruptibleClock : public IDispatchClock {
public:
    // Milliseconds of the monotonic steady clock, so the engine's deadlines are unaffected by
    // changes to the wall clock.
    qint64 NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // Waits up to ms and returns true only if Interrupt was called before or during the wait.
    // Either way the flag is consumed, so a single Interrupt ends at most one wait.
    bool WaitMs(qint64 ms) override
    {
        std::unique_lock lock(FMutex);
        // The predicate covers both an Interrupt that arrived before the wait began and spurious
        // wakeups, which would otherwise end a wait early and report no interrupt.
        const bool interrupted = FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FInterrupt; });
        // Cleared so that the next WaitMs runs its full length unless it is interrupted again.
        FInterrupt = false;
        return interrupted;
    }
    void Interrupt() override
    {
        {
            // The flag is set under the mutex, so a waiter cannot check it and then miss the
            // notify that follows.
            std::lock_guard lock(FMutex);
            FInterrupt = true;
        }
        FWake.notify_all();
    }
    void ResetInterrupt() override
    {
        // Drops an Interrupt that no wait has consumed yet.
        std::lock_guard lock(FMutex);
        FInterrupt = false;
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FInterrupt = false;
};

// The log lines (without the time in front and the line end) and the status actions, in order.
class TLogReport : public IDispatchReport {
public:
    void ShowStatus(const QString& action, const QString&, int) override { Add(QStringLiteral("status ") + action); }
    void AddLog(const QString& line) override
    {
        // Keeps everything after the first ", " (the time in front), including any later ", ".
        // Example: "t, Deleting..., \r\n" becomes "Deleting..., \r\n", and the chop leaves
        // "Deleting..., ".
        QString msg = line.section(QStringLiteral(", "), 1);
        msg.chop(2);  // CR LF
        Add(msg);
        // Runs after the line is stored and outside the mutex, so a callback that reads Events or
        // Logs does not deadlock.
        if (OnLog)
            OnLog(msg);
    }
    void ShowCounters(int, int) override {}
    void ShowLastSuccessTime(const QDateTime&) override {}
    void RefreshFileList() override {}
    void CanPauseChanged(bool) override {}
    void PausedChanged(bool) override {}
    void ShowError(const QString& message) override { Add(QStringLiteral("error ") + message); }
    void CloseWindow() override { Add(QStringLiteral("close")); }

    // Returns a copy taken under the mutex, so the test thread can read while the engine's thread
    // keeps adding.
    QStringList Events()
    {
        std::lock_guard lock(FMutex);
        return FEvents;
    }
    QStringList Logs()
    {
        QStringList out;
        // Drops only the status actions; "error …" and "close" entries stay in, so the expected
        // lists contain "close".
        for (const QString& e : Events())
            if (!e.startsWith(QLatin1String("status ")))
                out << e;
        return out;
    }
    // Called on the engine's thread with every log line.
    std::function<void(const QString&)> OnLog;

private:
    void Add(const QString& event)
    {
        std::lock_guard lock(FMutex);
        FEvents << event;
    }
    std::mutex FMutex;
    QStringList FEvents;
};

enum class TRequest { Pause, Stop, Refresh };

// One run per request kind; GetParam picks which request the log callback makes.
class ReceiverPauseTest : public ::testing::TestWithParam<TRequest> {};

TEST_P(ReceiverPauseTest, RequestAfterANormalPassCancelsNothing)
{
    const testsupport::MailServers servers = testsupport::mailServers();
    if (!servers.available)
        GTEST_SKIP() << "the local test mail servers are not running";
    const TCertFileOverride trustTestCA(servers.caFile);
    // A fresh address per run, so the mailbox holds only the message delivered below.
    const QString address = servers.uniqueAddress(QStringLiteral("pause"));
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    // Exactly one message, which is why the pass reports "1 of 1".
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "one", "body"));

    TLogReport report;
    TInterruptibleClock clock;
    TDispatcher engine(report, clock, [&](TPelvorOpt& options) {
        FillReceiverOptions(options, servers, address, folder.path());
        options.SetDispatchMode(1);
        // A long idle, so after a Refresh the next pass stays idling instead of running again
        // within the test.
        options.SetIdleSecs(600);
    });
    engine.SetReceiver(std::make_unique<TMailReceiver>());
    engine.LoadSettings();

    const TRequest request = GetParam();
    // Asked for while the message is taken, when Pause is not offered: it waits for the pass.
    report.OnLog = [&](const QString& msg) {
        if (msg != QLatin1String("Analyzing mail to see if it is new, 1 of 1"))
            return;
        switch (request) {
        case TRequest::Pause:
            engine.Pause();
            break;
        case TRequest::Stop:
            engine.Stop();
            break;
        case TRequest::Refresh:
            engine.Refresh();
            break;
        }
    };
    engine.Start();

    // The connection report that every pass begins with; the Refresh case expects it twice.
    const QStringList passLines{QStringLiteral("Connect to server: 127.0.0.1"),
                                QStringLiteral("POP3 server connected successfully"),
                                QStringLiteral("POP3 Authenticating..."),
                                QStringLiteral("POP3 Authenticated successfully")};
    QStringList expected = QStringList{QStringLiteral("Start")} + passLines;
    // In every case the pass completes: the message is received and deleted, and only then does
    // the "Pause" line show the request being carried out.
    expected << QStringLiteral("Analyzing mail to see if it is new, 1 of 1") << QStringLiteral("Receiving mail, mail No.: 1")
             << QStringLiteral("Deleting..., ") << QStringLiteral("One mail received successfully, ") << QStringLiteral("Pause");
    switch (request) {
    case TRequest::Pause:
        // Waits for both the "Pause" line and the end of the cycle, so the final comparison sees
        // no further lines.
        ASSERT_TRUE(testsupport::waitUntil([&] { return report.Logs().contains(QStringLiteral("Pause")) && !engine.CycleActive(); }, 20000))
            << report.Logs().join('\n').toStdString();
        break;
    case TRequest::Stop:
        ASSERT_TRUE(testsupport::waitUntil([&] { return report.Logs().contains(QStringLiteral("close")); }, 20000))
            << report.Logs().join('\n').toStdString();
        expected << QStringLiteral("close");
        break;
    case TRequest::Refresh:
        // Read again and started anew: the next pass finds the mailbox empty and idles.
        ASSERT_TRUE(testsupport::waitUntil([&] { return report.Logs().contains(QStringLiteral("Idling for 600 second(s)")); }, 20000))
            << report.Logs().join('\n').toStdString();
        // Ends the 600-second idle; the clock's Interrupt makes that wait return early.
        engine.Pause();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !engine.CycleActive(); }, 20000));
        expected << QStringLiteral("Start") << passLines << QStringLiteral("Idling for 600 second(s)") << QStringLiteral("Pause");
        break;
    }
    EXPECT_EQ(report.Logs(), expected);
    // No cancellation status appears, because the pass had already closed its connection when the
    // request was carried out.
    EXPECT_FALSE(report.Events().contains(QStringLiteral("status Cancelling...")));
    // The Deleting step emptied the maildir on the server.
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, ReceiverPauseTest, ::testing::Values(TRequest::Pause, TRequest::Stop, TRequest::Refresh),
                         [](const ::testing::TestParamInfo<TRequest>& info) {
                             // Gives each instance a readable name in the test output.
                             switch (info.param) {
                             case TRequest::Pause:
                                 return "Pause";
                             case TRequest::Stop:
                                 return "Stop1228";
                             default:
                                 return "Refresh1229";
                             }
                         });

} // namespace
