/*
 * Exercises the message bus: a TMessageWindow claims a class-and-caption pair with Listen, and
 * FindWindow and PostMessage address windows by that exact pair. BroadcastSystemMessage reaches
 * every window through per-window socket files under RuntimeDir()/bcast. Tests run receivers in
 * this process and drive other processes through THelper and RunHelper, whose printed lines and
 * exit codes the assertions read. Fresh names from UniqueName keep tests from seeing one another's
 * windows, while the shared broadcast folder is inspected by file name. Receipt is observed by
 * polling with waitUntil.
 */
#include "BusHelperProcess.h"
#include "uLocalSocket.h"
#include "uMessageBus.h"
#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace platform;
using bustest::THelper;
using bustest::UniqueName;
using testsupport::waitUntil;

namespace {

// One delivered message as the three values MessageReceived carries; the defaulted == lets whole
// expected sequences be compared with EXPECT_EQ.
struct TMsg {
    quint32 msg;
    quintptr wParam;
    qintptr lParam;
    bool operator==(const TMsg&) const = default;
};

// gtest finds this overload by argument lookup and uses it to print TMsg values in failure output
// instead of raw bytes.
void PrintTo(const TMsg& m, std::ostream* os) { *os << "{" << m.msg << ", " << m.wParam << ", " << m.lParam << "}"; }

// A listening window that records what it receives.
class TReceiver {
public:
    // Each received message is appended to Got in arrival order; the window does not listen until
    // the test calls Listen.
    TReceiver(const QString& className, const QString& caption)
        : Window(std::make_unique<TMessageWindow>(className, caption))
    {
        QObject::connect(Window.get(), &TMessageWindow::MessageReceived,
            [this](quint32 msg, quintptr w, qintptr l) { Got.push_back({ msg, w, l }); });
    }
    // Returns false if waitUntil gives up before Got holds count entries, so callers assert on it
    // before indexing Got.
    bool WaitFor(std::size_t count) { return waitUntil([&] { return Got.size() >= count; }); }
    // Lets pending events run, for checks that nothing (more) arrives.
    void Settle() { waitUntil([] { return false; }, 300); }

    std::unique_ptr<TMessageWindow> Window;
    std::vector<TMsg> Got;
};

// QDir::System is needed because socket files are not listed as plain Files; Files still adds
// ordinary files placed there, like the one written in the cleanup test.
QStringList BroadcastSockets() { return QDir(RuntimeDir() + QStringLiteral("/bcast")).entryList(QDir::System | QDir::Files); }

} // namespace

TEST(MessageBus, PostedMessagesArriveInOrderWithTheirParameters)
{
    const QString cls = UniqueName("TfrmMain");
    TReceiver r(cls, QStringLiteral("Pelvor Processor"));
    ASSERT_TRUE(r.Window->Listen());
    EXPECT_TRUE(r.Window->IsListening());

    // Covers each field's edges: a zero message, an all-ones wParam, and the smallest and largest
    // lParam, so truncation or a sign change would show.
    const std::vector<TMsg> sent = { { 1229, 0, 0 }, { 1227, 1, -1 }, { WM_USER + 204, quintptr(~quintptr(0)), std::numeric_limits<qintptr>::min() },
        { 0xC123, 42, std::numeric_limits<qintptr>::max() }, { 0, 7, 8 } };
    for (const TMsg& m : sent)
        ASSERT_TRUE(PostMessage(cls, QStringLiteral("Pelvor Processor"), m.msg, m.wParam, m.lParam));
    ASSERT_TRUE(r.WaitFor(sent.size()));
    // Settling after the expected count shows that no duplicate or extra message follows.
    r.Settle();
    EXPECT_EQ(r.Got, sent);
}

TEST(MessageBus, ClassAndCaptionMustBothMatch)
{
    const QString cls = UniqueName("TfrmMain");
    TReceiver r(cls, QStringLiteral("Pelvor Processor"));
    ASSERT_TRUE(r.Window->Listen());
    EXPECT_TRUE(FindWindow(cls, QStringLiteral("Pelvor Processor")));
    // A trailing space is enough to make another caption: matching is exact, not trimmed.
    EXPECT_FALSE(FindWindow(cls, QStringLiteral("Pelvor Processor ")));
    EXPECT_FALSE(FindWindow(cls + QStringLiteral("X"), QStringLiteral("Pelvor Processor")));
    EXPECT_FALSE(PostMessage(cls, QStringLiteral("Quendal"), 1229));
    // Class and caption are not simply joined: moving text from one to the other is another window.
    EXPECT_FALSE(FindWindow(cls + QStringLiteral("Pelvor"), QStringLiteral(" Processor")));
    // Gives any post that reached this window by mistake time to arrive before Got is checked as
    // empty.
    r.Settle();
    EXPECT_TRUE(r.Got.empty());
}

TEST(MessageBus, NobodyListeningMeansNobodyReceives)
{
    const QString cls = UniqueName("TQuendalForm");
    EXPECT_FALSE(FindWindow(cls, QStringLiteral("Quendal")));
    EXPECT_FALSE(PostMessage(cls, QStringLiteral("Quendal"), 1229));

    // A window that has not called Listen, and one that is gone, are not found either.
    auto w = std::make_unique<TMessageWindow>(cls, QStringLiteral("Quendal"));
    EXPECT_FALSE(w->IsListening());
    // Constructing a window does not publish it; only a successful Listen does, and destroying the
    // window unpublishes it.
    EXPECT_FALSE(FindWindow(cls, QStringLiteral("Quendal")));
    ASSERT_TRUE(w->Listen());
    EXPECT_TRUE(FindWindow(cls, QStringLiteral("Quendal")));
    w.reset();
    EXPECT_FALSE(FindWindow(cls, QStringLiteral("Quendal")));
    EXPECT_FALSE(PostMessage(cls, QStringLiteral("Quendal"), 1229));
}

TEST(MessageBus, SecondWindowOfTheSameClassAndCaptionCannotListenWhileTheFirstLives)
{
    const QString cls = UniqueName("TfrmMain");
    const QString cap = QStringLiteral("Pelvor Processor");
    auto first = std::make_unique<TReceiver>(cls, cap);
    ASSERT_TRUE(first->Window->Listen());
    // Listen on the window that already owns the name still returns true.
    EXPECT_TRUE(first->Window->Listen()); // asking again changes nothing

    TReceiver second(cls, cap);
    // The first window holds this exact pair, so the claim fails; the same class with another
    // caption is a separate name and succeeds.
    EXPECT_FALSE(second.Window->Listen());
    EXPECT_FALSE(second.Window->IsListening());
    TReceiver otherCaption(cls, QStringLiteral("Pelvor Processor 2"));
    EXPECT_TRUE(otherCaption.Window->Listen());

    // Another process cannot take it either.
    {
        THelper other({ QStringLiteral("listen"), cls, cap });
        // The helper prints its Listen result; 0 means the name stayed with this process's window.
        EXPECT_EQ(other.ReadLine(), QStringLiteral("listening 0"));
    }

    ASSERT_TRUE(PostMessage(cls, cap, 1229));
    ASSERT_TRUE(first->WaitFor(1));
    // Destroying the owner frees the name for the window refused earlier; 1229 went to the first
    // window, so second sees only 1228.
    first.reset();
    EXPECT_TRUE(second.Window->Listen());
    ASSERT_TRUE(PostMessage(cls, cap, 1228));
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(second.Got, (std::vector<TMsg> { { 1228, 0, 0 } }));
}

TEST(MessageBus, AnotherUsersSocketUnderTheWindowsNameIsNotTheWindow)
{
    // Skipped without root, since the helper must run under another user id.
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a process as another user needs root";
    const QString cls = UniqueName("TfrmMain");
    const QString cap = QStringLiteral("Pelvor Processor");
    THelper other({ QStringLiteral("listen-as"), QStringLiteral("65534"), cls, cap });
    const QString answer = other.ReadLine();
    if (answer == QStringLiteral("no user switch"))
        GTEST_SKIP() << "this system does not let root switch users";
    // The helper did listen under that id, yet its socket is not accepted here as the window of
    // that name.
    ASSERT_EQ(answer, QStringLiteral("listening 1"));
    EXPECT_FALSE(FindWindow(cls, cap));
    EXPECT_FALSE(PostMessage(cls, cap, 1229));
}

TEST(MessageBus, NameOfAKilledProcessIsFreeAgain)
{
    const QString cls = UniqueName("TfrmMain");
    const QString cap = QStringLiteral("Pelvor Processor");
    THelper other({ QStringLiteral("listen"), cls, cap });
    ASSERT_EQ(other.ReadLine(), QStringLiteral("listening 1"));
    EXPECT_TRUE(FindWindow(cls, cap));
    TReceiver here(cls, cap);
    EXPECT_FALSE(here.Window->Listen());
    // Killing gives the helper no chance to clean up; the name must still be free at once, as the
    // next lines check without waiting.
    other.KillHard();
    EXPECT_FALSE(FindWindow(cls, cap));
    EXPECT_TRUE(here.Window->Listen());
}

TEST(MessageBus, PostsFromAnotherProcessArriveInOrder)
{
    const QString cls = UniqueName("TfrmMain");
    TReceiver r(cls, QStringLiteral("Pelvor Processor"));
    ASSERT_TRUE(r.Window->Listen());
    // Arguments are message, wParam, first lParam and count: fifty posts whose lParam counts up
    // from -3, as the loop below checks.
    THelper poster({ QStringLiteral("post"), cls, QStringLiteral("Pelvor Processor"), QStringLiteral("1229"), QStringLiteral("5"),
        QStringLiteral("-3"), QStringLiteral("50") });
    // A 10 second limit leaves time for a separate process to start and post.
    ASSERT_TRUE(waitUntil([&] { return r.Got.size() >= 50; }, 10000));
    EXPECT_EQ(poster.Finish(), 0);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r.Got[i], (TMsg { 1229, 5, qintptr(i - 3) })) << i;

    // Posting to a pair nobody listens on makes the helper exit with 1.
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("post"), UniqueName("TfrmMain"), QStringLiteral("x"), QStringLiteral("1229"),
                  QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") }),
        1);
}

TEST(MessageBus, PostsToAWindowInAnotherProcess)
{
    const QString cls = UniqueName("TfrmMain");
    THelper other({ QStringLiteral("listen"), cls, QStringLiteral("Pelvor Processor") });
    ASSERT_EQ(other.ReadLine(), QStringLiteral("listening 1"));
    // Exit code 0 means the process that searched found the window.
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("find"), cls, QStringLiteral("Pelvor Processor") }), 0);
    ASSERT_TRUE(PostMessage(cls, QStringLiteral("Pelvor Processor"), 1229, 3, -4));
    // The helper prints each message it receives as decimal message, wParam and lParam.
    EXPECT_EQ(other.ReadLine(), QStringLiteral("1229 3 -4"));
}

// Another session (another runtime folder) sees none of this session's windows, and the same
// class and caption may listen in both.
TEST(MessageBus, WindowsOfAnotherSessionAreNotFound)
{
    const QString cls = UniqueName("TfrmMain");
    TMessageWindow mine(cls, QStringLiteral("Pelvor Processor"));
    ASSERT_TRUE(mine.Listen());

    QTemporaryDir otherSession;
    // The variable is changed before either helper starts, so both inherit it; the old value is
    // kept for restoring.
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", otherSession.path().toLocal8Bit());
    const int found = bustest::RunHelper({ QStringLiteral("find"), cls, QStringLiteral("Pelvor Processor") });
    THelper other({ QStringLiteral("listen"), cls, QStringLiteral("Pelvor Processor") });
    const QString otherListening = other.ReadLine();
    // Restored before any check, so a failed assertion cannot leave later tests pointing at the
    // temporary folder.
    qputenv("XDG_RUNTIME_DIR", ownRuntime);

    // 1 means the helper in the other session did not find the window, while its own Listen on the
    // same pair succeeded there.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(otherListening, QStringLiteral("listening 1"));
    EXPECT_TRUE(FindWindow(cls, QStringLiteral("Pelvor Processor")));
}

TEST(MessageBus, PostingWorksFromAThreadWithoutEventLoop)
{
    const QString cls = UniqueName("TfrmMain");
    TReceiver r(cls, QStringLiteral("c"));
    ASSERT_TRUE(r.Window->Listen());
    bool found = false;
    int posted = 0;
    // The thread has no Qt event loop; found and posted are read only after join, which orders the
    // thread's writes before those reads.
    std::thread t([&] {
        found = FindWindow(cls, QStringLiteral("c"));
        for (int i = 0; i < 10; ++i)
            posted += PostMessage(cls, QStringLiteral("c"), 1000 + i) ? 1 : 0;
    });
    t.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(posted, 10);
    ASSERT_TRUE(r.WaitFor(10));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.Got[i].msg, quint32(1000 + i));
}

TEST(MessageBus, MessagesArrivingDuringANestedEventLoopKeepTheirOrder)
{
    // The processor's handlers run event loops of their own; later messages are handled inside
    // them and must still come after the ones already read.
    const QString cls = UniqueName("TfrmMain");
    TMessageWindow w(cls, QStringLiteral("c"));
    ASSERT_TRUE(w.Listen());
    std::vector<quint32> order;
    QObject::connect(&w, &TMessageWindow::MessageReceived, [&](quint32 msg, quintptr, qintptr) {
        order.push_back(msg);
        if (msg == 1) {
            // Posted while 2 and 3 are already queued; waitUntil runs a nested loop that must
            // deliver 2, 3 and then 4 before it returns.
            PostMessage(cls, QStringLiteral("c"), 4);
            waitUntil([&] { return order.size() >= 4; }, 3000);
            order.push_back(100); // end of the nested loop
        }
    });
    for (quint32 m = 1; m <= 3; ++m)
        ASSERT_TRUE(PostMessage(cls, QStringLiteral("c"), m));
    ASSERT_TRUE(waitUntil([&] { return order.size() >= 5; }));
    // 100 coming last shows all three later messages were handled inside the nested loop, in
    // posting order.
    EXPECT_EQ(order, (std::vector<quint32> { 1, 2, 3, 4, 100 }));
}

TEST(MessageBus, ReceiverMayDestroyTheWindowWhileMessagesArePending)
{
    const QString cls = UniqueName("TfrmMain");
    auto w = std::make_unique<TMessageWindow>(cls, QStringLiteral("c"));
    ASSERT_TRUE(w->Listen());
    int handled = 0;
    QObject::connect(w.get(), &TMessageWindow::MessageReceived, [&](quint32, quintptr, qintptr) {
        ++handled;
        // The window is destroyed from inside its own handler; the two posts still pending must
        // not reach the handler afterward.
        w.reset();
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessage(cls, QStringLiteral("c"), 1228));
    ASSERT_TRUE(waitUntil([&] { return !w; }));
    // Time for the two remaining posts to arrive if they were going to.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(FindWindow(cls, QStringLiteral("c")));
}

TEST(MessageBus, RecordsSplitOverWritesAndSeveralInOneConnectionArrive)
{
    // Taken before Listen, so the one new socket file can be told apart from other windows' files
    // in the shared folder.
    const QStringList before = BroadcastSockets();
    TReceiver r(UniqueName("TfrmMain"), QStringLiteral("c"));
    ASSERT_TRUE(r.Window->Listen());
    QStringList added = BroadcastSockets();
    for (const QString& name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1);

    // Written by hand to the window's broadcast socket, to control how the bytes are cut.
    QLocalSocket s;
    s.connectToServer(RuntimeDir() + QStringLiteral("/bcast/") + added[0]);
    ASSERT_TRUE(s.waitForConnected(3000));
    const QByteArray bytes = bus::EncodeRecord({ 11, 1, -1 }) + bus::EncodeRecord({ 12, 2, -2 }) + bus::EncodeRecord({ 13, 3, -3 });
    // The cuts assume a record longer than 7 bytes and at most 37 long: after 7 bytes no record is
    // complete, after 37 at least the first is.
    s.write(bytes.left(7));
    s.waitForBytesWritten(3000);
    r.Settle();
    EXPECT_TRUE(r.Got.empty());
    s.write(bytes.mid(7, 30));
    s.waitForBytesWritten(3000);
    ASSERT_TRUE(r.WaitFor(1));
    s.write(bytes.mid(37) + "tail"); // a partial record at the end is dropped
    s.waitForBytesWritten(3000);
    s.disconnectFromServer();
    // The last two records arrive even though the connection closes right after they are written.
    ASSERT_TRUE(r.WaitFor(3));
    r.Settle();
    EXPECT_EQ(r.Got, (std::vector<TMsg> { { 11, 1, -1 }, { 12, 2, -2 }, { 13, 3, -3 } }));
}

TEST(MessageBus, BroadcastReachesEveryWindowAndCanLeaveOutTheOwnProcess)
{
    TReceiver a(UniqueName("TfrmMain"), QStringLiteral("Pelvor Processor"));
    TReceiver b(UniqueName("TQuendalForm"), QStringLiteral("Quendal"));
    ASSERT_TRUE(a.Window->Listen());
    ASSERT_TRUE(b.Window->Listen());
    THelper other({ QStringLiteral("listen"), UniqueName("TQuendalForm"), QStringLiteral("Quendal") });
    ASSERT_EQ(other.ReadLine(), QStringLiteral("listening 1"));

    // false keeps this process in the broadcast, so both local windows and the other process hear
    // it; the helper prints 0xC001 in decimal.
    BroadcastSystemMessage(0xC001, 0, 0, false);
    ASSERT_TRUE(a.WaitFor(1));
    ASSERT_TRUE(b.WaitFor(1));
    EXPECT_EQ(other.ReadLine(), QStringLiteral("49153 0 0"));

    // true leaves out the sending process: only the other process hears it, and the local
    // receivers still hold just the first broadcast.
    BroadcastSystemMessage(0xC002, 5, 6, true);
    EXPECT_EQ(other.ReadLine(), QStringLiteral("49154 5 6"));
    a.Settle();
    EXPECT_EQ(a.Got, (std::vector<TMsg> { { 0xC001, 0, 0 } }));
    EXPECT_EQ(b.Got, (std::vector<TMsg> { { 0xC001, 0, 0 } }));

    // The other process leaves out itself but reaches this one.
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("broadcast"), QStringLiteral("49155"), QStringLiteral("1") }), 0);
    // The helper's broadcast left out the helper itself, yet this process's window receives it.
    ASSERT_TRUE(a.WaitFor(2));
    EXPECT_EQ(a.Got.back().msg, 0xC003u);
}

TEST(MessageBus, WindowThatCannotHaveItsNameStillHearsBroadcasts)
{
    const QString cls = UniqueName("TfrmMain");
    TReceiver first(cls, QStringLiteral("c"));
    TReceiver second(cls, QStringLiteral("c"));
    ASSERT_TRUE(first.Window->Listen());
    // The name is taken, but this window still has its own broadcast socket and hears broadcasts.
    ASSERT_FALSE(second.Window->Listen());
    BroadcastSystemMessage(0xC010, 0, 0, false);
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(second.Got[0].msg, 0xC010u);
}

TEST(MessageBus, BroadcastRemovesSocketsNobodyListensOn)
{
    TReceiver live(UniqueName("TfrmMain"), QStringLiteral("c"));
    ASSERT_TRUE(live.Window->Listen());
    {
        THelper killed({ QStringLiteral("listen"), UniqueName("TfrmMain"), QStringLiteral("c") });
        ASSERT_EQ(killed.ReadLine(), QStringLiteral("listening 1"));
        killed.KillHard(); // leaves its socket file behind
    }
    // A plain file with a socket-style name, which nothing can connect to.
    testsupport::writeFile(RuntimeDir() + QStringLiteral("/bcast/999999999.1.0.sock"), "not a socket");
    // At least the live window, the killed helper's file and the plain file; earlier tests may
    // have left more.
    ASSERT_GE(BroadcastSockets().size(), 3);

    BroadcastSystemMessage(0xC020, 0, 0, false);
    ASSERT_TRUE(live.WaitFor(1));
    const QStringList left = BroadcastSockets();
    // After the broadcast only the live window's socket remains: every entry it could not connect
    // to was deleted.
    ASSERT_EQ(left.size(), 1);

    // A window removes its own socket file when it goes.
    live.Window.reset();
    EXPECT_FALSE(BroadcastSockets().contains(left[0]));
}
