// The Pelvor program itself, started as a process under the offscreen platform: one instance per
// user, the settings file beside the program, the cycle started by "1", its log file, and the
// control messages posted from another process.
#include "TestSupport.h"
#include "core/uAppContext.h"
#include "platform/uMessageBus.h"
#include "processor/fMain.h"
#include "processor/uGlobal.h"
#include "processor/uReceiveJournal.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

// A program folder with a copy of the built Pelvor, and with or without its settings file.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withSettings)
    {
        EXPECT_TRUE(testsupport::copyBuiltProgram(QStringLiteral("processor/pelvor"), Program()));
        if (withSettings)
            WriteSettings();
    }
    // Idle only, one second; the post-office folders are the defaults, "Pelvor/PostOfc/..." beside
    // the program file "pelvor".
    void WriteSettings()
    {
        writeFile(Path(QStringLiteral("Pelvor.ini")), "[DispatchMode]\r\nDispatchMode=3\r\n[Connection]\r\nIdleSecs=1\r\n");
    }
    QString Path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }
    QString Program() const { return Path(QStringLiteral("pelvor")); }
    QString LogFile() const
    {
        return Path(QStringLiteral("Logs/Pelvor_%1.Log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    }
    QString Log() const { return QString::fromUtf8(readFile(LogFile())); }

private:
    QTemporaryDir FDir;
};

class Pelvor {
public:
    // Under the platform given (else the test's own), and without the session's runtime folder
    // when withoutRuntimeDir.
    Pelvor(const ProgramFolder& folder, const QStringList& args = {}, const QString& platformName = {}, bool withoutRuntimeDir = false)
    {
        if (!platformName.isEmpty() || withoutRuntimeDir) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!platformName.isEmpty())
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), platformName);
            if (withoutRuntimeDir)
                env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            FProcess.setProcessEnvironment(env);
        }
        FProcess.setProgram(folder.Program());
        FProcess.setArguments(args);
        FProcess.setWorkingDirectory(QDir::tempPath());
        FProcess.start();
        FProcess.waitForStarted();
    }
    ~Pelvor()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    bool Ended(int timeoutMs = 10000)
    {
        return waitUntil([&] { return FProcess.state() == QProcess::NotRunning; }, timeoutMs);
    }
    int ExitCode() const { return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1; }
    QString Errors() { return QString::fromLocal8Bit(FProcess.readAllStandardError()); }

private:
    QProcess FProcess;
};

bool WindowListening(int timeoutMs = 10000)
{
    return waitUntil([] { return platform::FindWindow(ProcessorWindowClass, ProcessorWindowCaption); }, timeoutMs);
}

bool Post(quint32 msg)
{
    return platform::PostMessage(ProcessorWindowClass, ProcessorWindowCaption, msg);
}

TEST(PelvorProcess, ASecondStartPostsTheShowMessageAndEndsWithoutAWindow)
{
    ProgramFolder folder(true);
    Pelvor first(folder);
    ASSERT_TRUE(WindowListening());

    // This test listens for broadcasts like any other program's window would.
    platform::TMessageWindow listener(QStringLiteral("PelvorProcessTest"), QStringLiteral("listener"));
    ASSERT_TRUE(listener.Listen());
    QList<quint32> received;
    QObject::connect(&listener, &platform::TMessageWindow::MessageReceived, [&](quint32 msg, quintptr, qintptr) { received << msg; });

    // The second copy lies in a folder without settings: the single-instance test comes first.
    ProgramFolder elsewhere(false);
    Pelvor second(elsewhere);
    ASSERT_TRUE(second.Ended());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(second.Errors().contains(QLatin1String("Unable to locate Main ini file")));
    ASSERT_TRUE(waitUntil([&] { return received.contains(ShowInstanceMsg()); }));
    EXPECT_TRUE(platform::FindWindow(ProcessorWindowClass, ProcessorWindowCaption)) << "the first one runs on";

    ASSERT_TRUE(Post(WM_STOPSERVER));
    ASSERT_TRUE(first.Ended());
    EXPECT_EQ(first.ExitCode(), 0);
}

TEST(PelvorProcess, AtStartTheFilesOfAKilledReceivePassGoEvenWhenNoPassRuns)
{
    // A receive pass was killed while it wrote a message: the journal in the inbox folder names
    // the message's copy, whose inbox file was never written. This run only idles.
    ProgramFolder folder(true);
    const QString inbox = folder.Path(QStringLiteral("Pelvor/PostOfc/Inbox/"));
    const QString leftover = inbox + QStringLiteral(".pelvor-message-killed.tmp");
    const QString mail = inbox + QStringLiteral("20240101000000.xml");
    writeFile(leftover, "half a message");
    writeFile(mail, "<mail/>");
    writeFile(inbox + TReceiveJournal::FileName(), "F " + leftover.toUtf8().toPercentEncoding() + "\n");

    Pelvor pelvor(folder);
    ASSERT_TRUE(WindowListening());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(leftover); }));
    EXPECT_FALSE(QFileInfo::exists(inbox + TReceiveJournal::FileName())) << "no record was open";
    EXPECT_TRUE(QFileInfo::exists(mail)) << "a mail the journal does not name stays";

    ASSERT_TRUE(Post(WM_STOPSERVER));
    EXPECT_TRUE(pelvor.Ended());
}

TEST(PelvorProcess, TheRunningWindowIsRestoredWhenPelvorIsStartedAgain)
{
    // This process is the first instance: it holds the guard and shows a minimized main window.
    platform::TNamedMutex guard{QLatin1String(SingleInstanceMutexName)};
    ASSERT_TRUE(guard.TryAcquire());
    TMainWindowParts parts;
    parts.ReadSettings = [](TPelvorOpt&) {};
    TfrmMain form(std::move(parts));
    form.showMinimized();
    ASSERT_TRUE(WindowListening());

    ProgramFolder folder(true);
    Pelvor second(folder);
    ASSERT_TRUE(second.Ended());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return !form.isMinimized() && form.isVisible(); }));
}

TEST(PelvorProcess, WithoutTheSettingsFileItSaysWhereItLookedAndEnds)
{
    ProgramFolder folder(false);
    Pelvor pelvor(folder);
    ASSERT_TRUE(pelvor.Ended());
    EXPECT_EQ(pelvor.ExitCode(), 0) << pelvor.Errors().toStdString();
    EXPECT_TRUE(pelvor.Errors().contains(
        QStringLiteral("Unable to locate Main ini file: %1\r\nRun setup to reinstall the program correctly.").arg(folder.Path(QStringLiteral("Pelvor.ini")))));
    EXPECT_FALSE(platform::FindWindow(ProcessorWindowClass, ProcessorWindowCaption));

    // With the file in place the next start runs.
    folder.WriteSettings();
    Pelvor again(folder);
    ASSERT_TRUE(WindowListening());
    ASSERT_TRUE(Post(WM_STOPSERVER));
    ASSERT_TRUE(again.Ended());
}

// Where nobody could close a box (no screen), the start-up error goes to the error output and the
// program still ends.
TEST(PelvorProcess, WithoutAScreenAStartUpErrorNeverWaitsOnABox)
{
    for (const QString& platformName : { QStringLiteral("offscreen"), QStringLiteral("minimal") }) {
        SCOPED_TRACE(platformName.toStdString());
        ProgramFolder folder(false);
        Pelvor pelvor(folder, {}, platformName);
        ASSERT_TRUE(pelvor.Ended());
        EXPECT_TRUE(pelvor.Errors().contains(QLatin1String("Unable to locate Main ini file")));
    }
}

// A start without XDG_RUNTIME_DIR (a login without a session manager, a cron job) says nothing
// about it: the program gives Qt its own runtime folder before Qt looks for one.
TEST(PelvorProcess, AStartWithoutARuntimeFolderIsQuiet)
{
    ProgramFolder folder(false);
    Pelvor pelvor(folder, {}, {}, true);
    ASSERT_TRUE(pelvor.Ended());
    const QString errors = pelvor.Errors();
    EXPECT_FALSE(errors.contains(QLatin1String("XDG_RUNTIME_DIR"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("QStandardPaths"))) << errors.toStdString();
}

TEST(PelvorProcess, ASettingsErrorAtStartIsShownAndEndsTheProgram)
{
    ProgramFolder folder(false);
    writeFile(folder.Path(QStringLiteral("Pelvor.ini")), "[Inbox]\r\nInboxDir=/proc/no-such-place/Inbox/\r\n");
    Pelvor pelvor(folder);
    ASSERT_TRUE(pelvor.Ended());
    EXPECT_EQ(pelvor.ExitCode(), 1);
    EXPECT_TRUE(pelvor.Errors().contains(QLatin1String("/proc/no-such-place/Inbox/"))) << pelvor.Errors().toStdString();
    EXPECT_FALSE(platform::FindWindow(ProcessorWindowClass, ProcessorWindowCaption));
}

TEST(PelvorProcess, StartedWithOneItRunsItsCycleLogsItAndAnswers1229And1228)
{
    ProgramFolder folder(true);
    Pelvor pelvor(folder, {QStringLiteral("1")});
    ASSERT_TRUE(WindowListening());
    ASSERT_TRUE(waitUntil([&] { return folder.Log().contains(QLatin1String(", Idling for 1 second(s)\r\n")); }, 10000)) << folder.Log().toStdString();
    EXPECT_TRUE(folder.Log().contains(QLatin1String(", Start\r\n")));

    ASSERT_TRUE(Post(WM_REFRESHSETTING));
    ASSERT_TRUE(waitUntil([&] { return folder.Log().count(QLatin1String(", Start\r\n")) == 2; }, 10000)) << folder.Log().toStdString();
    EXPECT_TRUE(folder.Log().contains(QLatin1String(", Pause\r\n")));

    ASSERT_TRUE(Post(WM_STOPSERVER));
    ASSERT_TRUE(pelvor.Ended());
    EXPECT_EQ(pelvor.ExitCode(), 0);
    const QString log = folder.Log();
    EXPECT_EQ(log.count(QLatin1String(", Pause\r\n")), 2);
    EXPECT_TRUE(log.contains(QLatin1String(", Succeed count: 0\r\n")));
    EXPECT_TRUE(log.indexOf(QLatin1String(", Total count: 0\r\n")) > log.lastIndexOf(QLatin1String(", Pause\r\n")));
}

} // namespace
