// The processor's main window under the offscreen platform: its layout, the enabling rules of its
// actions, the status display, the log memo, activation with "1", closing, and the control
// messages, with the engine driven by a clock moved by hand.
#include "DispatchDoubles.h"
#include "TestSupport.h"
#include "platform/uSysUtils.h"
#include "processor/fMain.h"
#include "processor/uGlobal.h"
#include "processor/uPelvorParts.h"
#include "processor/uElidedLabel.h"
#include "core/fPelvorSetup.h"
#include <QTemporaryDir>
#include "platform/uMessageBus.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>

using namespace dispatchtest;
using testsupport::waitUntil;

namespace {

// Widget grabs for a person to look at: build/grabs/ under ctest, else the temporary folder.
QString GrabFolder()
{
    // mkpath succeeds when the folder already exists, so every grab can call this again.
    const QString base = testsupport::buildDir().isEmpty() ? QDir::tempPath() : testsupport::buildDir();
    QDir().mkpath(base + QStringLiteral("/grabs"));
    return base + QStringLiteral("/grabs/");
}

// The fixture builds a TfrmMain from TMainWindowParts with a manual clock, settings taken from the
// members below, and a log writer that records into logFile. Each test calls Make once. TearDown
// destroys the form before the mutex and list it writes into are destroyed.
class MainWindowTest : public ::testing::Test {
protected:
    TManualClock* clock = nullptr;
    // These are atomics so the tests can change them, and read the count, while the form's engine
    // is running.
    std::atomic<int> mode{3};
    std::atomic<int> idleSecs{30};
    std::atomic<int> reads{0};
    std::mutex logMutex;
    QStringList logFile;  // what the log writer received
    std::unique_ptr<TfrmMain> form;

    void Make(TMainWindowParts parts = {})
    {
        auto c = std::make_unique<TManualClock>();
        // clock is a raw pointer to a clock whose ownership moves into parts and then into the
        // form, so it is valid only while form lives.
        clock = c.get();
        parts.Clock = std::move(c);
        // Every settings read is counted in reads and fills in the test's mode, idle seconds and a
        // fixed log path. Tests compare reads before and after an action to tell whether the
        // settings were read again.
        parts.ReadSettings = [this](TPelvorOpt& o) {
            ++reads;
            o.SetDispatchMode(mode);
            o.SetIdleSecs(idleSecs);
            o.SetLogFilePath(QStringLiteral("/var/log/pelvor-test/"));
        };
        parts.MakeLogWriter = [this](const TPelvorOpt& o) -> TDispatcher::TLogWriter {
            EXPECT_EQ(o.LogFilePath(), QStringLiteral("/var/log/pelvor-test/")) << "the writer is made after the settings were read";
            return [this](const QString& line) {
                // The lock is needed because lines are written on the engine's thread while
                // LogFile() copies the list on the test thread.
                std::lock_guard lock(logMutex);
                // section(", ", 1) drops the time stamp before the first ", " and chopped(2) drops
                // the trailing "\r\n", so "10:00:00, Start\r\n" is stored as "Start".
                logFile << line.section(QStringLiteral(", "), 1).chopped(2);
            };
        };
        form = std::make_unique<TfrmMain>(std::move(parts));
    }
    void TearDown() override { form.reset(); }

    // Looks up a child by objectName anywhere under the form and adds a failure naming it when it
    // is absent.
    template <class T> T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    bool Enabled(const char* action) { return Find<QAction>(action)->isEnabled(); }
    // Encodes the enabled state of Start, Pause, Settings and Exit as four digits in that order.
    // "1011" means all but Pause are enabled; "0100" means only Pause is.
    QString States()
    {
        QString s;
        for (const char* a : {"actStart", "actPause", "actSettings", "actExit"})
            s += Enabled(a) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // isVisibleTo(form) answers relative to the form, so the result does not depend on whether the
    // form itself is shown.
    bool AnimationShown() { return Find<QProgressBar>("aniMain")->isVisibleTo(form.get()); }
    QStringList LogFile()
    {
        std::lock_guard lock(logMutex);
        return logFile;
    }
    // Waits through testsupport::waitUntil, because lines arrive from the engine rather than
    // during the call that caused them.
    bool LogFileHas(const QString& line) { return waitUntil([&] { return LogFile().contains(line); }); }
    // Splitting on '\n' yields a trailing empty element when the memo text ends in a newline, as
    // the memo tests expect.
    QStringList MemoLines() { return Find<QPlainTextEdit>("memLogContent")->toPlainText().split(QLatin1Char('\n')); }
    // Closes every modal message box as soon as it shows, and keeps its text.
    QStringList closedBoxes;
    QTimer boxCloser;
    // Polls every 20 ms for the active modal box. A box opened by an action triggered on this
    // thread runs its own event loop, which still fires this timer; without it, trigger() would
    // not return.
    void CloseBoxes()
    {
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                closedBoxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        boxCloser.start(20);
    }
    // The images are saved only for a person to inspect; no check reads them back.
    void Grab(const QString& name) { form->grab().save(GrabFolder() + name); }
};

TEST_F(MainWindowTest, HasItsCaptionPagesMenuAndToolBar)
{
    Make();
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pelvor Processor"));
    EXPECT_EQ(form->objectName(), QStringLiteral("TfrmMain"));
    auto* pages = Find<QTabWidget>("pgcMain");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Pr&ocess"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Files &Browser"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Operation &Log"));
    EXPECT_EQ(pages->currentIndex(), 0);
    for (const char* label : {"lblSucceedTimes", "lblFailedTimes", "lblTotalTimes"})
        EXPECT_EQ(Text(label), QStringLiteral("0")) << label;
    for (const char* label : {"lblStatAction", "lblStatDesc", "lblProcTime"})
        EXPECT_EQ(Text(label), QString()) << label;

    // Each menu is flattened to "title:item,item", with "-" standing for a separator, so the whole
    // menu bar compares as one list.
    QStringList menus;
    for (QAction* menu : form->menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        menus << menu->text() + QLatin1Char(':') + items.join(QLatin1Char(','));
    }
    EXPECT_EQ(menus, (QStringList{"&File:S&tart,&Pause,-,&Exit", "&Setup:Settin&gs", "&Help:&About"}));
    for (const char* button : {"sbStart", "sbPause", "sbSettings", "sbExit"})
        EXPECT_EQ(Find<QToolButton>(button)->size(), QSize(68, 43)) << button;
    Grab(QStringLiteral("fMain_process.png"));
    // Each page is made current before its grab, so that page is the one drawn.
    pages->setCurrentIndex(1);
    Grab(QStringLiteral("fMain_browser.png"));
    pages->setCurrentIndex(2);
    Grab(QStringLiteral("fMain_log.png"));
}

TEST_F(MainWindowTest, ActionsFollowThePausedStateAndWhetherPauseIsOffered)
{
    TGate gate;
    TMainWindowParts parts;
    // The receiver withdraws Pause and blocks on gate, so the test can observe the middle of a
    // cycle, when all four actions are disabled.
    parts.Receiver = std::make_unique<TFuncReceiver>([&](IDispatchContext& ctx) {
        ctx.SetCanPause(false);  // messages being taken: no Pause now
        gate.WaitOpen();
        ctx.SetCanPause(true);
    });
    mode = 1;
    Make(std::move(parts));
    form->show();
    EXPECT_EQ(States(), QStringLiteral("1011")) << "paused: Start, Settings and Exit";
    EXPECT_FALSE(AnimationShown());

    Find<QAction>("actStart")->trigger();
    ASSERT_TRUE(waitUntil([&] { return States() == QStringLiteral("0000"); })) << States().toStdString();
    // The tool bar shows its widget when it next lays itself out, a posted event of its own.
    EXPECT_TRUE(waitUntil([&] { return AnimationShown(); }));

    // Opening the gate lets the receiver finish and offer Pause again. AwaitBlockedWait(1) then
    // confirms the engine sits in its first idle wait on the manual clock, which moves only when
    // the test advances it.
    gate.Open();
    ASSERT_TRUE(clock->AwaitBlockedWait(1));
    ASSERT_TRUE(waitUntil([&] { return States() == QStringLiteral("0100"); })) << "idling: only Pause";
    ASSERT_TRUE(waitUntil([&] { return Text("lblStatDesc") == QStringLiteral("Idling for 30 second(s)"); }));
    Grab(QStringLiteral("fMain_running.png"));

    // Pausing from the idle wait returns to the paused states and clears both status labels.
    Find<QAction>("actPause")->trigger();
    ASSERT_TRUE(waitUntil([&] { return States() == QStringLiteral("1011"); }));
    EXPECT_TRUE(waitUntil([&] { return !AnimationShown(); }));
    EXPECT_EQ(Text("lblStatAction"), QString()) << "the status labels empty when paused";
    EXPECT_EQ(Text("lblStatDesc"), QString());
}

TEST_F(MainWindowTest, StatusKindsColourTheLabels)
{
    Make();
    auto* action = Find<QLabel>("lblStatAction");
    auto* description = Find<QLabel>("lblStatDesc");
    const QColor windowText = form->palette().color(QPalette::WindowText);
    struct Case {
        int kind;
        QColor colour;
        bool bold;
    };
    // Kind 1 is navy and bold, kind 0 is the palette's normal text colour and not bold, and kind 2
    // is red and bold. Kind 7, which is none of these, is drawn like kind 2.
    const Case cases[] = {{1, QColor(0, 0, 128), true}, {0, windowText, false}, {2, QColor(255, 0, 0), true}, {7, QColor(255, 0, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The labels change only after the form runs its queue, hence the wait for the description
        // before the colours are read.
        form->ShowStatus(QStringLiteral("Sending..."), QStringLiteral("kind %1").arg(c.kind), c.kind);
        ASSERT_TRUE(waitUntil([&] { return description->text() == QStringLiteral("kind %1").arg(c.kind); }));
        EXPECT_EQ(action->text(), QStringLiteral("Sending..."));
        for (QLabel* label : {action, description}) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
            EXPECT_EQ(label->font().bold(), c.bold);
        }
    }
}

TEST_F(MainWindowTest, LongStatusTextsLeaveTheWindowsSizeAndShowWholeInTheToolTip)
{
    Make();
    form->show();
    // The reference size is taken only after the form is visible and pending events, such as its
    // layout, have run.
    ASSERT_TRUE(waitUntil([&] { return form->isVisible() && form->width() > 0; }));
    QApplication::processEvents();
    const QSize size = form->size();
    const QRect screen = form->screen()->availableGeometry();
    auto* description = Find<TElidedLabel>("lblStatDesc");
    auto* action = Find<TElidedLabel>("lblStatAction");
    // Where the counters and the bottom frame lie; a long text must not move or cut them.
    auto placeOf = [&](const char* name) {
        QWidget* w = Find<QWidget>(name);
        return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
    };
    const QStringList fixedParts{"lblSucceedTimes", "lblFailedTimes", "lblTotalTimes", "lblProcTime", "pnlBottom"};
    QList<QRect> places;
    for (const QString& name : fixedParts)
        places << placeOf(name.toLatin1().constData());

    // Twelve long addresses make a description far wider than any screen.
    QString recipients;
    for (int i = 1; i <= 12; ++i)
        recipients += QStringLiteral("recipient.number.%1@a-rather-long-domain-name.example; ").arg(i);
    struct Case {
        const char* name;
        QString action;
        QString description;
        int kind;
    };
    // The first case pads the description to exactly 2,000 characters: 11 for "Sending to ", then
    // the recipients, then x's for the rest. The third case carries a line break that must not
    // appear in the label.
    const Case cases[] = {
        {"2,000 characters each", QString(2000, QLatin1Char('A')), QStringLiteral("Sending to ") + recipients + QString(2000 - 11 - recipients.size(), QLatin1Char('x')), 0},
        {"bold", QStringLiteral("Sending..."), QString(2000, QLatin1Char('W')), 1},
        {"a 100 KB subject with line breaks", QStringLiteral("Receiving..."), QStringLiteral("Subject: ") + QString(50000, QLatin1Char('y')) + QStringLiteral("\r\n") + QString(50000, QLatin1Char('z')), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->ShowStatus(c.action, c.description, c.kind);
        ASSERT_TRUE(waitUntil([&] { return description->text() == c.description; }));
        QApplication::processEvents();
        EXPECT_EQ(form->size(), size) << "the window keeps its size";
        EXPECT_LE(form->frameGeometry().width(), screen.width()) << "nothing off screen";
        EXPECT_EQ(action->text(), c.action) << "the label keeps the whole text";
        for (TElidedLabel* label : {action, description}) {
            // Texts under 100 characters must fit and stay whole; longer ones must be cut.
            if (label->text().size() < 100) {
                EXPECT_FALSE(label->IsElided()) << "a short text is shown whole";
                continue;
            }
            EXPECT_TRUE(label->IsElided());
            EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026))) << "cut with an ellipsis";
            EXPECT_FALSE(label->ShownText().contains(QLatin1Char('\n')));
            EXPECT_LE(label->mapTo(form.get(), QPoint(label->width(), 0)).x(), form->width()) << "the label ends inside the window";
            // text() keeps the whole string while ShownText is the cut one. The tool tip must hold
            // the whole text with "\r\n" turned into "\n", as read back by
            // testsupport::shownToolTip.
            EXPECT_EQ(testsupport::shownToolTip(label->toolTip()), label->text().replace(QLatin1String("\r\n"), QLatin1String("\n"))) << "the whole text in the tool tip";
        }
        // Each fixed part must keep its recorded place and lie wholly inside the form.
        for (int i = 0; i < fixedParts.size(); ++i) {
            const QRect place = placeOf(fixedParts[i].toLatin1().constData());
            EXPECT_EQ(place, places[i]) << fixedParts[i].toStdString();
            EXPECT_TRUE(form->rect().contains(place)) << fixedParts[i].toStdString() << " is not cut";
        }
    }
    Grab(QStringLiteral("fMain_longstatus.png"));

    // A short text is shown whole, without a tool tip; markup in it is text like any other.
    form->ShowStatus(QStringLiteral("Sending..."), QStringLiteral("<b>Zoë</b> & co"), 0);
    ASSERT_TRUE(waitUntil([&] { return description->text() == QStringLiteral("<b>Zoë</b> & co"); }));
    EXPECT_FALSE(description->IsElided());
    EXPECT_EQ(description->ShownText(), QStringLiteral("<b>Zoë</b> & co"));
    EXPECT_EQ(description->toolTip(), QString());
    EXPECT_EQ(form->size(), size);
}

TEST_F(MainWindowTest, TheMemoShowsEachLogEntryAsTwoLinesAndKeepsAtMost300)
{
    Make();
    auto* memo = Find<QPlainTextEdit>("memLogContent");
    // One entry becomes two blocks, the entry line and an empty line after it, so 150 entries make
    // 300 blocks.
    form->AddLog(QStringLiteral("10:00:00, first\r\n"));
    ASSERT_TRUE(waitUntil([&] { return memo->document()->blockCount() == 2; })) << memo->document()->blockCount();
    EXPECT_EQ(MemoLines(), (QStringList{"10:00:00, first", ""}));
    for (int i = 2; i <= 150; ++i)
        form->AddLog(QStringLiteral("10:00:00, entry %1\r\n").arg(i));
    ASSERT_TRUE(waitUntil([&] { return memo->document()->blockCount() == 300; })) << memo->document()->blockCount();
    // The 151st entry would make 302 blocks. The memo drops its oldest 100 lines, leaving 202:
    // entry 51 first and entry 151 at index 200, each followed by an empty line.
    form->AddLog(QStringLiteral("10:00:00, entry 151\r\n"));
    ASSERT_TRUE(waitUntil([&] { return memo->document()->blockCount() == 202; })) << memo->document()->blockCount();
    EXPECT_EQ(MemoLines().first(), QStringLiteral("10:00:00, entry 51")) << "the oldest 100 lines (50 entries) went";
    EXPECT_EQ(MemoLines().at(200), QStringLiteral("10:00:00, entry 151"));
}

TEST_F(MainWindowTest, WhenShownComesAfterEveryEarlierReportIsShown)
{
    Make();
    auto* memo = Find<QPlainTextEdit>("memLogContent");
    form->ShowStatus(QStringLiteral("Outbox Checking..."), QStringLiteral("No Eamil to send"), 0);
    form->AddLog(QStringLiteral("10:00:00, No Eamil to send\r\n"));
    std::atomic<bool> shown{false};
    QString memoWhenShown, statusWhenShown;
    // The callback is queued behind the status and log sent just above, so by the time it runs,
    // both already show.
    form->WhenShown([&] {
        memoWhenShown = memo->toPlainText();
        statusWhenShown = Text("lblStatDesc");
        shown = true;
    });
    EXPECT_FALSE(shown) << "not before the window has run its queue";
    ASSERT_TRUE(waitUntil([&] { return shown.load(); }));
    EXPECT_EQ(memoWhenShown, QStringLiteral("10:00:00, No Eamil to send\n"));
    EXPECT_EQ(statusWhenShown, QStringLiteral("No Eamil to send"));
}

TEST_F(MainWindowTest, CountersAndTheTimeOfLastSuccess)
{
    Make();
    // 3 succeeded and 2 failed give the total of 5.
    form->ShowCounters(3, 2);
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15));
    form->ShowLastSuccessTime(when);
    ASSERT_TRUE(waitUntil([&] { return Text("lblTotalTimes") == QStringLiteral("5"); }));
    EXPECT_EQ(Text("lblSucceedTimes"), QStringLiteral("3"));
    EXPECT_EQ(Text("lblFailedTimes"), QStringLiteral("2"));
    ASSERT_TRUE(waitUntil([&] { return !Text("lblProcTime").isEmpty(); }));
    // The last success shows as the short date and the long time, joined by ", ".
    EXPECT_EQ(Text("lblProcTime"), ShortDateText(when.date()) + QStringLiteral(", ") + LongTimeText(when.time()));
}

TEST_F(MainWindowTest, StartedWithOneTheCycleStartsWheneverTheWindowIsActivatedWhilePaused)
{
    TMainWindowParts parts;
    // The single argument "1" makes activation start the cycle while paused; the next test shows
    // that "10" does not.
    parts.Arguments = QStringList{QStringLiteral("1")};
    Make(std::move(parts));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(LogFileHas(QStringLiteral("Idling for 30 second(s)")));
    EXPECT_EQ(LogFile().count(QStringLiteral("Start")), 1);
    // Showing and activating may deliver more than one activation; let them all arrive before the
    // pause, so that a late one cannot start the cycle again.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    QApplication::processEvents();

    Find<QAction>("actPause")->trigger();
    ASSERT_TRUE(waitUntil([&] { return Enabled("actStart"); }));
    // Activating another window first makes the form's later activation a real change of the
    // active window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    EXPECT_TRUE(form->Engine().IsPaused()) << "losing the focus starts nothing";
    form->activateWindow();
    // The activation arrives through the event loop; the second cycle then logs its idle line on
    // the engine's thread before its wait begins.
    ASSERT_TRUE(waitUntil([&] { return clock->WaitCount() >= 2; })) << LogFile().join(QLatin1Char('|')).toStdString();
    // The full log shows one new Start after the Pause, so one activation while paused started
    // exactly one cycle.
    EXPECT_EQ(LogFile(), (QStringList{"Start", "Idling for 30 second(s)", "Pause", "Start", "Idling for 30 second(s)"}));
}

TEST_F(MainWindowTest, WithoutTheArgumentActivationStartsNothing)
{
    TMainWindowParts parts;
    // "10" is not "1", so activation must leave the engine paused and log nothing at all.
    parts.Arguments = QStringList{QStringLiteral("10")};
    Make(std::move(parts));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == form.get(); }));
    QApplication::processEvents();
    EXPECT_TRUE(form->Engine().IsPaused());
    EXPECT_EQ(LogFile(), QStringList());
}

TEST_F(MainWindowTest, ClosingWhilePausedLogsTheCounts)
{
    Make();
    form->show();
    // Closing while paused succeeds at once and writes the three counts as the only log lines.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(LogFile(), (QStringList{"Succeed count: 0", "Failed count: 0", "Total count: 0"}));
}

TEST_F(MainWindowTest, ClosingWhileRunningPausesFirstThenCloses)
{
    TMainWindowParts parts;
    // The sender counts one success per cycle, so the counts logged at close show a total of 1.
    parts.Sender = std::make_unique<TFuncSender>([](IDispatchContext& ctx) { ctx.CountSucceeded(); });
    mode = 0;
    Make(std::move(parts));
    form->show();
    Find<QAction>("actStart")->trigger();
    ASSERT_TRUE(clock->AwaitBlockedWait(1));
    // close() returns false at first; the window pauses the engine, logging "Pause", then hides
    // itself and logs the counts.
    EXPECT_FALSE(form->close()) << "not at once";
    ASSERT_TRUE(waitUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(LogFile(), (QStringList{"Start", "Idling for 30 second(s)", "Pause", "Succeed count: 1", "Failed count: 0", "Total count: 1"}));
}

TEST_F(MainWindowTest, ControlMessages)
{
    Make();
    form->show();
    // reads is compared against its value after Make, so only the reads caused by the messages
    // count.
    const int readsAtStart = reads;

    form->WndProc(WM_REFRESHSETTING, 0, 0);
    EXPECT_EQ(reads, readsAtStart + 1) << "1229 while paused reads the settings";
    EXPECT_TRUE(form->Engine().IsPaused()) << "and starts nothing";

    // WM_STARTSERVER minimizes the window and, since the engine is paused, starts the cycle, which
    // then blocks in its first idle wait.
    form->WndProc(WM_STARTSERVER, 0, 0);
    EXPECT_TRUE(form->isMinimized());
    ASSERT_TRUE(clock->AwaitBlockedWait(1));
    form->WndProc(WM_STARTSERVER, 0, 0);  // while running: only minimizes
    QApplication::processEvents();
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(form->Engine().IsPaused());
    EXPECT_EQ(LogFile(), (QStringList{"Start", "Idling for 30 second(s)"})) << "no second Start";
    EXPECT_EQ(clock->WaitCount(), 1) << "the idle goes on undisturbed";

    idleSecs = 9;
    // While running, a settings refresh pauses, reads again and starts again, as the final log
    // shows with the new idle of 9 seconds.
    form->WndProc(WM_REFRESHSETTING, 0, 0);
    ASSERT_TRUE(LogFileHas(QStringLiteral("Idling for 9 second(s)")));

    // WM_STOPSERVER pauses and closes the window, so the counts come last in the log.
    form->WndProc(WM_STOPSERVER, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(LogFile(), (QStringList{"Start", "Idling for 30 second(s)", "Pause", "Start", "Idling for 9 second(s)", "Pause",
                                      "Succeed count: 0", "Failed count: 0", "Total count: 0"}));
}

TEST_F(MainWindowTest, TheShowMessageRestoresAMinimizedWindowAndBringsItToTheFront)
{
    Make();
    form->showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    // ShowInstanceMsg() returns the registered message id that the start-up test below checks.
    form->WndProc(ShowInstanceMsg(), 0, 0);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == form.get(); }));
}

TEST_F(MainWindowTest, SettingsShowsTheFormThenReadsTheSettingsAgain)
{
    std::atomic<int> shown{0};
    std::atomic<int> readsWhenShown{-1};
    TMainWindowParts parts;
    // The stub records how many reads had happened when it ran and sets idleSecs to 12, so the
    // read that follows can be seen to pick up the new value.
    parts.ShowSettingsForm = [&](QWidget* owner) {
        EXPECT_EQ(owner, form.get());
        readsWhenShown = reads.load();
        ++shown;
        idleSecs = 12;
    };
    Make(std::move(parts));
    Find<QAction>("actSettings")->trigger();
    EXPECT_EQ(shown, 1);
    // Exactly one read follows the form's return, and the engine's options then hold 12.
    EXPECT_EQ(reads, readsWhenShown + 1);
    EXPECT_EQ(form->Engine().Options().IdleSecs(), 12);
}

TEST_F(MainWindowTest, SettingsWithoutASettingsFormSaysSo)
{
    Make();
    const int readsBefore = reads;
    // Without ShowSettingsForm in the parts, the action shows a message box instead. CloseBoxes
    // must start first because trigger() blocks until that box closes.
    CloseBoxes();
    Find<QAction>("actSettings")->trigger();
    EXPECT_EQ(closedBoxes, QStringList{"The settings form is not available in this build."});
    EXPECT_EQ(reads, readsBefore);
}

TEST_F(MainWindowTest, AnErrorOfTheSettingsFormIsShownAndNothingIsReadAgain)
{
    TMainWindowParts parts;
    // The form throws an Exception; its message must appear in a box and no settings may be read
    // again.
    parts.ShowSettingsForm = [](QWidget*) { throw Exception(QStringLiteral("Wrong dispatch mode, default mode loaded")); };
    Make(std::move(parts));
    const int readsBefore = reads;
    CloseBoxes();
    Find<QAction>("actSettings")->trigger();
    EXPECT_EQ(closedBoxes, QStringList{"Wrong dispatch mode, default mode loaded"});
    EXPECT_EQ(reads, readsBefore);
}

TEST_F(MainWindowTest, AnErrorThatEndsTheCycleIsShownAndLeavesOnlyPause)
{
    TMainWindowParts parts;
    // The sender throws on its first cycle. The box shows the exception's message, and the window
    // is left with only Pause enabled.
    parts.Sender = std::make_unique<TFuncSender>([](IDispatchContext&) { throw Exception(QStringLiteral("Access is denied")); });
    mode = 0;
    Make(std::move(parts));
    form->show();
    CloseBoxes();
    Find<QAction>("actStart")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !closedBoxes.isEmpty(); }));
    EXPECT_EQ(closedBoxes, QStringList{"Access is denied"});
    ASSERT_TRUE(waitUntil([&] { return States() == QStringLiteral("0100"); })) << States().toStdString();
}

TEST_F(MainWindowTest, NoSenderIsSaidInTheStatusAndTheLog)
{
    // Mode 0 with no Sender in the parts makes the cycle report "No sender available" in red.
    mode = 0;
    Make();
    form->show();
    Find<QAction>("actStart")->trigger();
    ASSERT_TRUE(waitUntil([&] { return Text("lblStatDesc") == QStringLiteral("No sender available"); }));
    EXPECT_EQ(Find<QLabel>("lblStatDesc")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    ASSERT_TRUE(clock->AwaitBlockedWait(1));
    EXPECT_EQ(LogFile(), QStringList{"Start"}) << "the red status is held for its second before the log line";
    // Moving the manual clock on by 1000 ms ends the one-second hold, after which the line reaches
    // the log.
    clock->Advance(1000);
    ASSERT_TRUE(LogFileHas(QStringLiteral("No sender available")));
    Grab(QStringLiteral("fMain_nosender.png"));
}

TEST(PelvorParts, SettingsOpensTheSettingsFormModallyThenReadsTheFileAgain)
{
    QTemporaryDir folder;
    // The settings folder is global, so it is saved here and restored after the form is gone.
    const QString previous = TPelvorOpt::SettingsFolder();
    TPelvorOpt::SetSettingsFolder(folder.path() + QLatin1Char('/'));
    const QByteArray post = (folder.path() + QStringLiteral("/PostOfc/")).toUtf8();
    // A minimal Pelvor.ini whose post-office folders all lie in the temporary folder. IdleSecs is
    // left open so each write can end it with a different value.
    const QByteArray ini = "[DispatchMode]\r\nDispatchMode=1\r\n[Inbox]\r\nInboxDir=" + post + "Inbox/\r\n[Outbox]\r\nOutBoxDir=" + post +
                           "Outbox/\r\n[SentFiles]\r\nSentFilesDir=" + post + "SentFiles/\r\n[Connection]\r\nIdleSecs=";
    testsupport::writeFile(folder.path() + QStringLiteral("/Pelvor.ini"), ini + "5\r\n");
    {
        TfrmMain form(PelvorParts({}));
        EXPECT_EQ(form.Engine().Options().IdleSecs(), 5);
        bool modal = false;
        QTimer closer;
        // While the setup form is open modally, the file is rewritten with IdleSecs 7 and the form
        // is rejected. The test then shows the file is read again even though the dialog was
        // cancelled.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* setup = qobject_cast<TfrmPelvorSetup*>(QApplication::activeModalWidget())) {
                modal = true;
                setup->grab().save(GrabFolder() + QStringLiteral("fMain_settings.png"));
                testsupport::writeFile(folder.path() + QStringLiteral("/Pelvor.ini"), ini + "7\r\n");
                setup->reject();
            }
        });
        closer.start(20);
        form.findChild<QAction*>(QStringLiteral("actSettings"))->trigger();
        EXPECT_TRUE(modal);
        EXPECT_EQ(form.Engine().Options().IdleSecs(), 7);
        EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/Logs"))) << "the log folder of the settings";
    }
    TPelvorOpt::SetSettingsFolder(previous);
}

TEST(PelvorParts, ADroppedPasswordIsInTheLogAndItsMemoFromTheStart)
{
    TDamagedPasswordSettings settings;
    const QString warning = settings.Warning();
    ASSERT_FALSE(warning.isEmpty());
    QStringList written;
    TMainWindowParts parts;
    parts.Clock = std::make_unique<TManualClock>();
    // Here ReadSettings reads the real settings, so the warning comes from
    // TPelvorOpt::ReadSettings.
    parts.ReadSettings = [](TPelvorOpt& o) { o.ReadSettings(); };
    parts.MakeLogWriter = [&](const TPelvorOpt&) -> TDispatcher::TLogWriter {
        return [&](const QString& line) { written << line; };
    };
    TfrmMain form(std::move(parts));
    // The warning is written exactly once, while the form is being constructed, before any cycle
    // starts.
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(", ") + warning + QStringLiteral("\r\n"))) << written[0].toStdString();
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("memLogContent"));
    ASSERT_TRUE(waitUntil([&] { return !memo->toPlainText().isEmpty(); }));
    // The memo shows the same line without its "\r\n", ending in "\n".
    EXPECT_EQ(memo->toPlainText(), written[0].chopped(2) + QLatin1Char('\n'));
}

TEST(PelvorStartUp, TheMissingSettingsFileBoxNamesTheFullPath)
{
    std::unique_ptr<QMessageBox> box(TPelvorApp::MakeIniFileMissingBox(QStringLiteral("/opt/Tarnwick/Pelvor.ini")));
    // The message and the advice are joined by "\r\n".
    EXPECT_EQ(box->text(), QStringLiteral("Unable to locate Main ini file: /opt/Tarnwick/Pelvor.ini\r\nRun setup to reinstall the program correctly."));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->show();
    box->grab().save(GrabFolder() + QStringLiteral("fMain_inimissing.png"));
}

TEST(PelvorStartUp, ShowMessageIdIsRegisteredOnceAndShared)
{
    const quint32 id = ShowInstanceMsg();
    // Registered window messages are given ids from 0xC000 up. Registering the same string again
    // returns the same id, which lets separate instances share it.
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(ShowInstanceMsg(), id);
    EXPECT_EQ(platform::RegisterWindowMessage(QStringLiteral("9943ABFA-93BB-4668-9157-385798DACD1E")), id);
}

} // namespace
