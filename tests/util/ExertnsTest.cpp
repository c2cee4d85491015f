/*
 * Tests program chaining. It covers starting programs with RunProgram, StartProgram and
 * RunProgramWait, the EChainError text when a start fails, and TzChainedList. That list remembers
 * each started program by its upper-cased path and raises a running copy instead of starting it
 * again. ChainTest copies a helper program into a folder whose name has a space. The helper writes
 * lines such as "started <pid>", "arg …", "ready" and "minimized …" to the report file named by
 * its first argument, and the tests poll that file. Every pid seen is killed in TearDown, and
 * message boxes are collected in FMessages so that time-out messages can be checked.
 */
#include "TestSupport.h"
#include "platform/uMessageBus.h"
#include "util/Zexertns.h"
#include "util/uAppWindow.h"
#include <QCoreApplication>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Chaining error messages separate their lines with a carriage return, not a line feed.
const QChar CR(13);

// A copy of the helper program in a folder and under a name with spaces; each start reports to a
// file of its own. Every program started is killed at the end.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolder = FDir.filePath(QStringLiteral("program folder"));
        FProgram = FFolder + QStringLiteral("/chain helper");
        ASSERT_TRUE(QDir().mkpath(FFolder));
        // The copy gives the program a path with spaces in both the folder and the file name.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_CHAIN_HELPER), FProgram));
        // Message boxes are captured instead of shown. TearDown restores the default so the hook
        // does not outlive this fixture.
        SetShowMessageBox([this](const QString& msg) { FMessages.append(msg); });
    }
    void TearDown() override
    {
        SetShowMessageBox({});
        // Each pid noted from a report, or added by hand, is killed. An error from a process that
        // has already ended is ignored.
        for (const qint64 pid : FStarted)
            ::kill(pid_t(pid), SIGKILL);
    }

    // Each call returns a fresh file: report1.txt, report2.txt and so on.
    QString NewReport() { return FDir.filePath(QStringLiteral("report%1.txt").arg(++FReports)); }
    static QStringList Lines(const QString& report)
    {
        // SkipEmptyParts drops the empty piece after the final line feed.
        return QString::fromUtf8(testsupport::readFile(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits for a line of the report that starts with the text; the started program's pid is
    // noted for the clean-up.
    bool WaitForLine(const QString& report, const QString& start)
    {
        // Polls the report for up to 10000 ms.
        const bool seen = testsupport::waitUntil(
            [&] {
                const QStringList lines = Lines(report);
                return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(start); });
            },
            10000);
        // Pids are collected even when the wait timed out, so anything that did start is still
        // killed. The contains check stops repeated reads from adding a pid twice.
        for (const QString& l : Lines(report))
            if (l.startsWith(QLatin1String("started ")) && !FStarted.contains(l.mid(8).toLongLong()))
                FStarted.append(l.mid(8).toLongLong());
        return seen;
    }
    static QStringList StartedLines(const QString& report) { return Lines(report).filter(QStringLiteral("started ")); }

    QTemporaryDir FDir;
    QString FFolder;
    QString FProgram;
    QStringList FMessages;
    QList<qint64> FStarted;
    int FReports = 0;
};

void KillAndWaitUntilGone(quint32 pid)
{
    ::kill(pid_t(pid), SIGKILL);
    // The kill takes effect asynchronously, so this waits until IsProcessRunning reports the
    // process gone.
    ASSERT_TRUE(testsupport::waitUntil([pid] { return !IsProcessRunning(pid); }));
}

} // namespace

TEST_F(ChainTest, AProgramInAFolderWithSpacesGetsItsArgumentsApart)
{
    const QString report = NewReport();
    TProcessRec process;
    // A blank, shell metacharacters and a single quote each arrive as one unchanged argument,
    // which shows that no shell is involved.
    const QStringList args { report, QStringLiteral("a b"), QStringLiteral("$HOME;echo x"), QStringLiteral("it's") };
    ASSERT_TRUE(RunProgram(FProgram, args, SW_SHOWNORMAL, process));
    ASSERT_TRUE(WaitForLine(report, QStringLiteral("ready")));
    EXPECT_EQ(Lines(report).mid(1, 3), QStringList({ QStringLiteral("arg a b"), QStringLiteral("arg $HOME;echo x"), QStringLiteral("arg it's") }));
    EXPECT_EQ(StartedLines(report), QStringList(QStringLiteral("started %1").arg(process.ProcessID)));
    // For a started process the record holds the same value as thread id and process id.
    EXPECT_EQ(process.ThreadID, process.ProcessID);
    EXPECT_TRUE(IsProcessRunning(process.ProcessID));

    // One string: split at blanks, double quotes group, nothing goes through a shell.
    const QString second = NewReport();
    // The program path is quoted because it has a space; "a b" stays one argument and "c;true" is
    // not run as a command.
    ASSERT_TRUE(StartProgram(QStringLiteral("\"%1\" %2 \"a b\" c;true").arg(FProgram, second)));
    ASSERT_TRUE(WaitForLine(second, QStringLiteral("ready")));
    EXPECT_EQ(Lines(second).mid(1, 2), QStringList({ QStringLiteral("arg a b"), QStringLiteral("arg c;true") }));
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(ChainTest, AStartThatFailsRaisesTheChainingErrorWithTheSystemErrorNumber)
{
    // The file starts like an executable header but is not one. It is marked executable, so
    // starting it fails with error 8.
    testsupport::writeFile(FDir.filePath(QStringLiteral("garbage")), "\x7f" "ELF not really");
    QFile::setPermissions(FDir.filePath(QStringLiteral("garbage")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The file has no execute permission, so starting it fails with error 13.
    testsupport::writeFile(FDir.filePath(QStringLiteral("plain file")), "just text");
    struct TCase {
        QString program;
        QString shown; // the command line as the message shows it
        QString text;
        int number;
    };
    // The expected command line quotes a path only when it holds a blank, as the folder, "no
    // folder" and "plain file" do. A path through a regular file fails with error 20 instead of 2.
    const QList<TCase> cases {
        { FFolder + QStringLiteral("/missing"), QLatin1Char('\'') + FFolder + QStringLiteral("/missing'"), QStringLiteral("File not found"), 2 },
        { FDir.filePath(QStringLiteral("no folder/missing")), QLatin1Char('\'') + FDir.filePath(QStringLiteral("no folder/missing'")),
            QStringLiteral("Path not found"), 2 },
        { QStringLiteral("tarnwick-no-such-program"), QStringLiteral("tarnwick-no-such-program"), QStringLiteral("File not found"), 2 },
        { FDir.filePath(QStringLiteral("garbage/x")), FDir.filePath(QStringLiteral("garbage/x")), QStringLiteral("Path not found"), 20 },
        { FDir.filePath(QStringLiteral("garbage")), FDir.filePath(QStringLiteral("garbage")), QStringLiteral("Corrupt or invalid exe file"), 8 },
        { FDir.filePath(QStringLiteral("plain file")), QLatin1Char('\'') + FDir.filePath(QStringLiteral("plain file'")),
            QStringLiteral("Unknown error"), 13 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        TProcessRec process;
        // The id is preset to 77 so that the check below proves a failed start resets it to 0.
        process.ProcessID = 77;
        try {
            RunProgram(c.program, {}, SW_SHOWNORMAL, process);
            ADD_FAILURE() << "no exception";
        } catch (const EChainError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Program Chaining Error :") + CR + QStringLiteral("Command Line: ") + c.shown + CR + c.text + CR
                    + QStringLiteral("Error no: %1").arg(c.number));
        }
        EXPECT_EQ(process.ProcessID, 0u);
    }

    try {
        StartProgram(QStringLiteral("\"%1/missing\" \"a b\" c").arg(FFolder));
        ADD_FAILURE() << "no exception";
    } catch (const EChainError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Command Line: '%1/missing' 'a b' c").arg(FFolder) + CR + QStringLiteral("File not found")
            + CR + QStringLiteral("Error no: 2")))
            << qPrintable(e.Message());
    }

    TzChainedList list;
    // A failed start raises and leaves nothing in the list.
    EXPECT_THROW(list.Execute1(FFolder + QLatin1Char('/'), QStringLiteral("missing"), QString()), EChainError);
    EXPECT_EQ(list.Count(), 0);

    // The text is chosen by the error number; 0 and the largest quint32 fall back to "Unknown
    // error". The message is checked through the exception raised.
    const QList<QPair<quint32, QString>> texts { { ENOMEM, QStringLiteral("Out of memory or system resources") },
        { ENOTDIR, QStringLiteral("Path not found") }, { ENOEXEC, QStringLiteral("Corrupt or invalid exe file") },
        { 0, QStringLiteral("Unknown error") }, { 4294967295u, QStringLiteral("Unknown error") } };
    for (const auto& [number, text] : texts) {
        try {
            ChainingErrorText(number, QStringLiteral("context"));
        } catch (const EChainError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Program Chaining Error :\rcontext\r%1\rError no: %2").arg(text).arg(number));
        }
    }
}

TEST_F(ChainTest, Execute1TwiceBringsTheFirstCopyUpAndAfterItEndedStartsAnother)
{
    TzChainedList list;
    const QString report = NewReport();
    const QString parms = QStringLiteral("%1 \"a b\"").arg(report);
    // Execute1 joins the folder, which ends in a slash, with the program name.
    ASSERT_TRUE(list.Execute1(FFolder + QLatin1Char('/'), QStringLiteral("chain helper"), parms));
    ASSERT_TRUE(WaitForLine(report, QStringLiteral("ready")));
    // The helper reports its window state; "minimized 1" shows the program came up minimized.
    ASSERT_TRUE(WaitForLine(report, QStringLiteral("minimized 1")));
    EXPECT_EQ(list.Count(), 1);
    const quint32 first = list.FChainedPrograms->front().Process->ProcessID;
    // The list stores the full path upper-cased, which is the key for later lookups.
    EXPECT_EQ(list.FChainedPrograms->front().Name, (FFolder + QStringLiteral("/chain helper")).toUpper());

    // Looked up without regard to case and surrounding blanks: the running copy comes up.
    ASSERT_TRUE(list.Execute1(QStringLiteral("  ") + FFolder.toUpper() + QLatin1Char('/'), QStringLiteral("Chain Helper "), parms));
    EXPECT_TRUE(WaitForLine(report, QStringLiteral("minimized 0 active 1")));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(StartedLines(report).size(), 1);

    TWindowHandle window;
    // The handle pairs the window class with the process id written as text.
    ASSERT_TRUE(list.GetPgmWinHandle(FProgram, window, QStringLiteral("TApplication")));
    EXPECT_EQ(window, (TWindowHandle { QStringLiteral("TApplication"), QString::number(first) }));

    KillAndWaitUntilGone(first);
    TWindowHandle untouched { QStringLiteral("x"), QStringLiteral("y") };
    // After the kill the lookup fails, leaves the handle unchanged and removes the ended entry.
    EXPECT_FALSE(list.GetPgmWinHandle(FProgram, untouched, QStringLiteral("TApplication")));
    EXPECT_EQ(untouched, (TWindowHandle { QStringLiteral("x"), QStringLiteral("y") }));
    EXPECT_EQ(list.Count(), 0); // the lookup found it ended and deleted it

    // Execute2 takes the full path. Now that no entry matches, it starts a new copy.
    ASSERT_TRUE(list.Execute2(FProgram, parms));
    ASSERT_TRUE(testsupport::waitUntil([&] { return StartedLines(report).size() == 2; }, 10000));
    // This only waits; its result is not needed.
    WaitForLine(report, QStringLiteral("ready"));
    ASSERT_EQ(list.Count(), 1);
    const quint32 second = list.FChainedPrograms->front().Process->ProcessID;
    EXPECT_NE(second, first);
    EXPECT_EQ(StartedLines(report).last(), QStringLiteral("started %1").arg(second));

    // Clearing forgets the programs but leaves them running.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(IsProcessRunning(second));
}

TEST_F(ChainTest, RefreshDropsEndedProgramsAndBringChainedToTopRaisesTheRest)
{
    // The second copy under another name gives the list a second, separate entry.
    ASSERT_TRUE(QFile::copy(FProgram, FFolder + QStringLiteral("/second helper")));
    TzChainedList list;
    const QString one = NewReport(), two = NewReport();
    // The last argument is the wait in milliseconds.
    ASSERT_TRUE(list.ExecuteWait1(FFolder + QLatin1Char('/'), QStringLiteral("chain helper"), one, 10000));
    ASSERT_TRUE(list.ExecuteWait1(FFolder + QLatin1Char('/'), QStringLiteral("second helper"), two, 10000));
    WaitForLine(one, QStringLiteral("ready"));
    ASSERT_TRUE(WaitForLine(two, QStringLiteral("minimized 1")));
    EXPECT_TRUE(FMessages.isEmpty());
    ASSERT_EQ(list.Count(), 2);
    // The first program is killed. BringChainedToTop then drops it from the list and raises the
    // one still running.
    KillAndWaitUntilGone(list.FChainedPrograms->front().Process->ProcessID);
    list.BringChainedToTop();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(WaitForLine(two, QStringLiteral("minimized 0 active 1")));
}

TEST_F(ChainTest, WaitingForInputGivesUpAtTheTimeOutOrWhenTheProgramEnds)
{
    // SecToWait counts milliseconds. The program here never opens its application window: a
    // program that does may come up while the wait oversleeps on a busy machine, and then counts
    // as up, as it should.
    TzChainedList list;
    // Waiting only 5 ms for a program that never opens an application window times out. The call
    // still succeeds, and the program stays in the list.
    ASSERT_TRUE(list.ExecuteWait1(QStringLiteral("/bin/"), QStringLiteral("sleep"), QStringLiteral("30"), 5));
    EXPECT_EQ(FMessages, QStringList(QStringLiteral("Time out waiting for /bin/sleep 30 to load")));
    EXPECT_EQ(list.Count(), 1);
    // Noted by hand because sleep writes no report.
    FStarted.append(list.FChainedPrograms->front().Process->ProcessID);

    // A program that has ended is not waited for.
    FMessages.clear();
    TProcessRec process;
    ASSERT_TRUE(RunProgramWait(QStringLiteral("/bin/true"), {}, SW_SHOWNORMAL, process, 0, true));
    EXPECT_EQ(FMessages, QStringList(QStringLiteral("Time out waiting for /bin/true to load")));

    // Waiting long enough: the started program's application window listens on return.
    FMessages.clear();
    ASSERT_TRUE(RunProgramWait(FProgram, { NewReport() }, SW_SHOWNORMAL, process, 10000, true));
    FStarted.append(process.ProcessID);
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_TRUE(platform::FindWindow(QStringLiteral("TApplication"), QString::number(process.ProcessID)));
    // Blanks and tabs around the class name are ignored.
    EXPECT_EQ(GetRunningProcessWindow(process, QStringLiteral(" TApplication\t")),
        (TWindowHandle { QStringLiteral("TApplication"), QString::number(process.ProcessID) }));
    // The thread id must match too: with a different one no window is found and nothing is raised.
    TProcessRec otherThread = process;
    otherThread.ThreadID = process.ProcessID + 1;
    EXPECT_TRUE(GetRunningProcessWindow(otherThread, QStringLiteral("TApplication")).IsNull());
    EXPECT_FALSE(BringProcessWindowUp(otherThread, QStringLiteral("TApplication")));
}

TEST(Exertns, ARunningProcessIsAliveAndNotAZombie)
{
    EXPECT_TRUE(IsProcessRunning(quint32(::getpid())));
    // Process id 0 never counts as running.
    EXPECT_FALSE(IsProcessRunning(0));
    // The child exits at once and is not reaped until waitpid below.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Ended but not reaped: the process still exists as a zombie.
    EXPECT_TRUE(testsupport::waitUntil([child] { return !IsProcessRunning(quint32(child)); }));
    // kill with signal 0 still succeeds, so the zombie exists although IsProcessRunning already
    // reports false.
    EXPECT_EQ(::kill(child, 0), 0);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(IsProcessRunning(quint32(child)));
}

TEST(Exertns, AChainedListThatIsGoneRaisesNamingTheRoutine)
{
    TzChainedList list;
    // Dropping the list's storage makes every routine except Clear raise EChainedListError. The
    // error names an internal routine: ExecuteRtn for Execute1 and GetExecutingProcess for
    // GetPgmWinHandle.
    list.FChainedPrograms.reset();
    const auto expectError = [](const std::function<void()>& call, const char* routine) {
        try {
            call();
            ADD_FAILURE() << routine << ": no exception";
        } catch (const EChainedListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("(ChainedList) Error  :\rAttempt to use a Chained List when not allocated\rin rtn: ") + QLatin1String(routine));
        }
    };
    TWindowHandle window;
    expectError([&] { list.Count(); }, "Count");
    expectError([&] { list.Refresh(); }, "Refresh");
    expectError([&] { list.BringChainedToTop(); }, "BringChainedToTop");
    expectError([&] { list.Execute1(QStringLiteral("/bin/"), QStringLiteral("true"), QString()); }, "ExecuteRtn");
    expectError([&] { list.GetPgmWinHandle(QStringLiteral("/bin/true"), window, QStringLiteral("TApplication")); }, "GetExecutingProcess");
    list.Clear(); // nothing to clear: no error
}

TEST(Exertns, CommandLineTextQuotesAsAShellWould)
{
    // An argument is left bare when plain and single-quoted otherwise. An embedded quote becomes
    // '\'' and an empty argument becomes ''.
    const QList<QPair<QStringList, QString>> cases {
        { { QStringLiteral("/opt/mail/pelvor"), QStringLiteral("1") }, QStringLiteral("/opt/mail/pelvor 1") },
        { { QStringLiteral("/opt/my mail/pelvor") }, QStringLiteral("'/opt/my mail/pelvor'") },
        { { QStringLiteral("prog"), QString(), QStringLiteral("it's"), QStringLiteral("$x;y") }, QStringLiteral("prog '' 'it'\\''s' '$x;y'") },
    };
    for (const auto& [words, text] : cases)
        EXPECT_EQ(CommandLineText(words.first(), words.mid(1)), text);
}

TEST(Exertns, TheBringToFrontMessageIsAnsweredInTheMessageHookAndOthersPassOn)
{
    QList<quint32> passedOn;
    // The hook records each message that reaches it. The previous hook is kept and restored at the
    // end.
    const TAppMessageHook before = SetAppMessageHook([&](const TAppMessage& message, bool&) { passedOn.append(message.Msg); });
    // Initialisation must register a nonzero bring-to-front message number.
    InitExertnsUnit();
    ASSERT_NE(BringToFrontMsg, 0);
    ASSERT_TRUE(CreateApplicationWindow()->IsListening());
    QWidget window;
    // A minimized widget makes the effect of the bring-to-front message visible.
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());

    // An ordinary user message is passed on to the hook.
    ASSERT_TRUE(PostToApplicationWindow(platform::WM_USER + 5));
    EXPECT_TRUE(testsupport::waitUntil([&] { return passedOn.contains(platform::WM_USER + 5); }));

    // Targets this process's own application window. The message restores the minimized widget
    // and, as checked below, is not passed on to the hook.
    BringWindowToFront({ QStringLiteral("TApplication"), QString::number(QCoreApplication::applicationPid()) });
    EXPECT_TRUE(testsupport::waitUntil([&] { return !window.isMinimized(); }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(passedOn.contains(BringToFrontMsg));
    SetAppMessageHook(before);
}
