/*
 * Tests the application's message window and its hook chain. The window is made once, with the
 * class TApplication and the process id as caption, and a separate helper process finds it by
 * those. SetAppMessageHook replaces the hook and returns the earlier one, which a new hook may
 * call in turn. Messages posted from this process, posted by the helper and broadcast all reach
 * the hooks, and an exception in a hook does not stop later deliveries. THookScope puts back the
 * earlier hook, so each test leaves the hook as it found it.
 */
#include "../platform/BusHelperProcess.h"
#include "platform/uSysUtils.h"
#include "util/uAppWindow.h"
#include <QCoreApplication>
#include <QList>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Installs a hook for one test and puts the earlier one back.
class THookScope {
public:
    // The hook returned by SetAppMessageHook is kept for the destructor. Scopes end in reverse
    // order, so the second scope restores the first hook and the first scope then restores the one
    // from before the test.
    explicit THookScope(TAppMessageHook hook)
        : FPrevious(SetAppMessageHook(std::move(hook)))
    {
    }
    ~THookScope() { SetAppMessageHook(FPrevious); }
    const TAppMessageHook& Previous() const { return FPrevious; }

private:
    TAppMessageHook FPrevious;
};

QString OwnPid() { return QString::number(QCoreApplication::applicationPid()); }

} // namespace

TEST(ApplicationWindow, MadeOnceAsTApplicationCaptionedWithThePidAndListening)
{
    TMessageWindow* window = CreateApplicationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ApplicationWindow(), window);
    EXPECT_EQ(CreateApplicationWindow(), window);
    EXPECT_EQ(window->ClassName(), QStringLiteral("TApplication"));
    EXPECT_EQ(window->Caption(), OwnPid());
    EXPECT_TRUE(window->IsListening());
    // The helper runs in another process and exits with 0 when it finds a window with this class
    // and this process's id as caption.
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("find"), QStringLiteral("TApplication"), OwnPid() }), 0);
}

TEST(ApplicationWindow, HooksChainAndSeeMessagesOfOtherProcessesAndBroadcasts)
{
    CreateApplicationWindow();
    // A newly registered message with a unique name keeps messages from other tests out of the
    // list.
    const quint32 msg = RegisterWindowMessage(bustest::UniqueName("app hook"));
    QList<QString> seen;
    THookScope first([&](const TAppMessage& m, bool& handled) {
        seen << QStringLiteral("first %1 %2 %3 %4").arg(m.Msg).arg(m.WParam).arg(m.LParam).arg(handled);
    });
    // The second hook answers odd lParams itself and passes the rest on, as a hook that replaces
    // another does.
    TAppMessageHook previous;
    // Only messages with an even lParam reach the first hook, with handled already true, so it
    // records 1; odd ones stop here. For the local post, lParam 2 gives "second 2" and then "first
    // msg 5 2 1".
    THookScope second([&](const TAppMessage& m, bool& handled) {
        seen << QStringLiteral("second %1").arg(m.LParam);
        if (m.LParam % 2 == 0 && previous) {
            handled = true;
            previous(m, handled);
        }
    });
    previous = second.Previous();
    ASSERT_TRUE(previous);

    EXPECT_TRUE(PostToApplicationWindow(msg, 5, 2));
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("post"), QStringLiteral("TApplication"), OwnPid(), QString::number(msg),
                  QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("2") }),
        0);
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("broadcast"), QString::number(msg), QStringLiteral("1") }), 0);
    // The test waits for all seven entries before comparing, since the helper's messages arrive
    // asynchronously.
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() >= 7; }));
    const QList<QString> expected = {
        QStringLiteral("second 2"), QStringLiteral("first %1 5 2 1").arg(msg),
        QStringLiteral("second 3"),
        QStringLiteral("second 4"), QStringLiteral("first %1 7 4 1").arg(msg),
        QStringLiteral("second 0"), QStringLiteral("first %1 0 0 1").arg(msg),
    };
    EXPECT_EQ(seen, expected);
}

TEST(ApplicationWindow, AnErrorInTheHookDoesNotEndTheProgram)
{
    CreateApplicationWindow();
    int calls = 0;
    // The hook throws on every call; two counted calls show that the window kept delivering after
    // the first exception.
    THookScope failing([&](const TAppMessage&, bool&) {
        ++calls;
        throw Exception(QStringLiteral("hook failed"));
    });
    EXPECT_TRUE(PostToApplicationWindow(WM_USER + 1));
    EXPECT_TRUE(PostToApplicationWindow(WM_USER + 2));
    EXPECT_TRUE(testsupport::waitUntil([&] { return calls == 2; }));
}
