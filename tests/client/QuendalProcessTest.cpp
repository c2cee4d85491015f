// The Quendal program itself, started as a process under the offscreen platform in a program
// folder of its own: the start from its INI files, the chained start from the shared block, one
// running client per session, the messages that end it or leave it running, and the start-ups
// that stop with status 1 after their one message.
#include "ClientTestSupport.h"
#include "platform/uMessageBus.h"
#include "util/Zstrrtns.h"
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <functional>

using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

const QString FormClass = QStringLiteral("TQuendalForm");
const QString Caption = QStringLiteral("Quendal");

// A program folder with a copy of the built client under the given name, its INI files and the
// post office "po/" beside it, every folder in place.
class TProgramFolder {
public:
    explicit TProgramFolder(const QString& programName = QStringLiteral("quendal"))
        : FProgram(Path(programName))
    {
        EXPECT_TRUE(testsupport::copyBuiltProgram(QStringLiteral("client/quendal"), FProgram));
        writeFile(Path(QStringLiteral("Quendal.ini")), "[DATA]\r\npath=data\r\n[PostOffice]\r\nPostOfficeDataDirectory=po/\r\n");
        writeFile(Path(QStringLiteral("data/QuenSys.ini")), "[System]\r\n");
        writeFile(Path(QStringLiteral("Version.ini")), "[VERSION]\r\nVersionNo=1\r\nUpdateNo=0\r\n");
        for (const char* sub : { "Temp", "po/InBox", "po/OutBox", "po/SentItems", "po/InboxError", "po/Drafts" })
            QDir().mkpath(Path(QLatin1String(sub)));
    }
    QString Path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }
    const QString& Program() const { return FProgram; }

private:
    QTemporaryDir FDir;
    QString FProgram;
};

class TQuendal {
public:
    TQuendal(const TProgramFolder& folder, const QStringList& args = {})
    {
        FProcess.setProgram(folder.Program());
        FProcess.setArguments(args);
        FProcess.setWorkingDirectory(QDir::tempPath());
        FProcess.start();
        FProcess.waitForStarted();
    }
    ~TQuendal()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    bool Ended(int timeoutMs = 15000)
    {
        return waitUntil([&] { return FProcess.state() == QProcess::NotRunning; }, timeoutMs);
    }
    bool Running() const { return FProcess.state() == QProcess::Running; }
    int ExitCode() const { return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1; }
    QString Errors() { return FErrors += QString::fromUtf8(FProcess.readAllStandardError()); }

private:
    QProcess FProcess;
    QString FErrors;
};

bool MainWindowListening(int timeoutMs = 15000)
{
    return waitUntil([] { return platform::FindWindow(FormClass, Caption); }, timeoutMs);
}

quint32 Registered(const char* name)
{
    return platform::RegisterWindowMessage(QLatin1String(name));
}

bool Post(quint32 msg)
{
    return platform::PostMessage(FormClass, Caption, msg);
}

void CloseRunning(TQuendal& quendal)
{
    ASSERT_TRUE(Post(Registered("Olvane Quendal System Close")));
    ASSERT_TRUE(quendal.Ended());
    EXPECT_EQ(quendal.ExitCode(), 0) << quendal.Errors().toStdString();
}

// The record a program starting the client in a chain leaves in the shared block.
void HandOver(tProjectVar& pv, const TProgramFolder& folder, const QString& pgmName, const QString& userId)
{
    const QString po = folder.Path(QStringLiteral("po/"));
    pv.PgmNameWoExe = pgmName;
    pv.UserId = userId;
    pv.DataPath = folder.Path(QStringLiteral("data/"));
    pv.PostOfficeDataDirectory = po;
    pv.InBoxDataDirectory = po + QStringLiteral("InBox/");
    pv.OutBoxDataDirectory = po + QStringLiteral("OutBox/");
    pv.SentItemsDataDirectory = po + QStringLiteral("SentItems/");
    pv.InboxErrorDataDirectory = po + QStringLiteral("InboxError/");
    pv.SavePvar();
}

} // namespace

TEST(QuendalProcess, ASecondStartBringsTheRunningClientForwardAndEndsWithoutAWindow)
{
    TProgramFolder folder;
    TQuendal first(folder);
    ASSERT_TRUE(MainWindowListening()) << first.Errors().toStdString();

    // This test listens for broadcasts as any other program's window does.
    platform::TMessageWindow listener(QStringLiteral("QuendalProcessTest"), QStringLiteral("listener"));
    ASSERT_TRUE(listener.Listen());
    QList<quint32> received;
    QObject::connect(&listener, &platform::TMessageWindow::MessageReceived, [&](quint32 msg, quintptr w, qintptr l) {
        if (w == 0 && l == 0)
            received << msg;
    });

    TQuendal second(folder);
    ASSERT_TRUE(second.Ended());
    EXPECT_EQ(second.ExitCode(), 0) << second.Errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return received.contains(Registered("Quendal Restore Message")); }));
    EXPECT_TRUE(first.Running());
    CloseRunning(first);
}

TEST(QuendalProcess, ReleaseEndsOnlyACopyUnderAnotherNameHighBitsDoNotCount)
{
    TProgramFolder folder;
    const quint32 release = Registered("Olvane Quendal Release Resource");
    {
        TQuendal quendal(folder);
        ASSERT_TRUE(MainWindowListening());
        ASSERT_TRUE(Post(release));
        EXPECT_FALSE(waitUntil([&] { return !quendal.Running(); }, 1500)) << "a program file named quendal stays";
        // Messages of one sender arrive in order: this one comes after the release.
        ASSERT_TRUE(Post(Registered("Olvane Quendal System Close") + 0x10000));
        ASSERT_TRUE(quendal.Ended());
        EXPECT_EQ(quendal.ExitCode(), 0);
    }
    TProgramFolder other(QStringLiteral("quendal2"));
    TQuendal copy(other);
    ASSERT_TRUE(MainWindowListening());
    ASSERT_TRUE(Post(release + 0x10000));
    ASSERT_TRUE(copy.Ended());
    EXPECT_EQ(copy.ExitCode(), 0);
}

TEST(QuendalProcess, AChainedStartRunsOnTheHandedOverFoldersDraftsIncluded)
{
    TProgramFolder folder;
    // Without its own main INI, a start from the INI files would stop.
    QFile::remove(folder.Path(QStringLiteral("Quendal.ini")));
    tProjectVar pv; // holds the block while the client reads it
    HandOver(pv, folder, QStringLiteral(" QUENDAL "), QStringLiteral("user7"));

    TQuendal quendal(folder, { QStringLiteral(" /chained ") });
    ASSERT_TRUE(MainWindowListening()) << quendal.Errors().toStdString();
    CloseRunning(quendal);

    // The drafts folder is looked for in the handed-over post office.
    QDir(folder.Path(QStringLiteral("po/Drafts"))).removeRecursively();
    TQuendal again(folder, { QStringLiteral("/CHAINED") });
    ASSERT_TRUE(again.Ended());
    EXPECT_EQ(again.ExitCode(), 1);
    EXPECT_EQ(again.Errors(), QStringLiteral("Cannot Find Drafts Files :%1\r.. Create ?\n").arg(folder.Path(QStringLiteral("po/Drafts/"))));
}

TEST(QuendalProcess, AChainedStartForAnotherProgramOrWithoutAUserStops)
{
    const struct {
        const char* PgmName;
        const char* UserId;
        const char* Message;
    } cases[] = {
        { "pelvor", "user7", "Program Name Error: Unable to Pass Data Between Modules\r...Restart Application and/or Windows.\n" },
        { "quendal.exe", "user7", "Program Name Error: Unable to Pass Data Between Modules\r...Restart Application and/or Windows.\n" },
        { "quendal", "  ", "Unable to Pass Data Between Modules\r...Restart Application and/or Windows.\n" },
        { "quendal", "", "Unable to Pass Data Between Modules\r...Restart Application and/or Windows.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.PgmName) + " / '" + c.UserId + "'");
        TProgramFolder folder;
        tProjectVar pv;
        HandOver(pv, folder, QLatin1String(c.PgmName), QLatin1String(c.UserId));
        TQuendal quendal(folder, { QStringLiteral("/chained") });
        ASSERT_TRUE(quendal.Ended());
        EXPECT_EQ(quendal.ExitCode(), 1);
        EXPECT_EQ(quendal.Errors(), QLatin1String(c.Message));
        EXPECT_FALSE(platform::FindWindow(FormClass, Caption));
    }
}

// Each start-up that cannot go on says so once and ends with status 1: no further question or
// message, no window.
TEST(QuendalProcess, AStartUpThatCannotGoOnEndsAfterItsOneMessage)
{
    const struct {
        const char* Name;
        std::function<void(const TProgramFolder&)> Break;
        QString Message; // %P: the program folder
    } cases[] = {
        { "missing main INI", [](const TProgramFolder& f) { QFile::remove(f.Path(QStringLiteral("Quendal.ini"))); },
            QStringLiteral("Unable to locate Main\rini file:%PQuendal.ini\rRun setup to reinstall the program correctly.\n") },
        { "a question answers No without a screen", [](const TProgramFolder& f) { QDir(f.Path(QStringLiteral("Temp"))).removeRecursively(); },
            QStringLiteral("Cannot Find Temporary Files :%PTemp/\r.. Create ?\n") },
        { "the post office missing", [](const TProgramFolder& f) { QDir(f.Path(QStringLiteral("po"))).removeRecursively(); },
            QStringLiteral("Cannot Find Post Office Files :%Ppo/\r.. Create ?\n") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgramFolder folder;
        c.Break(folder);
        TQuendal quendal(folder);
        ASSERT_TRUE(quendal.Ended());
        EXPECT_EQ(quendal.ExitCode(), 1);
        EXPECT_EQ(quendal.Errors(), QString(c.Message).replace(QStringLiteral("%P"), folder.Path(QString())));
        EXPECT_FALSE(platform::FindWindow(FormClass, Caption));
    }
}

// A failure that is no start-up message (the post-office folder cannot be written back into an
// INI file that cannot be replaced) is shown and ends the program with status 1.
TEST(QuendalProcess, AnErrorOfTheStartUpIsShownAndEndsWithStatusOne)
{
    TProgramFolder folder;
    const QString ini = folder.Path(QStringLiteral("Quendal.ini"));
    writeFile(ini, "[DATA]\r\npath=data\r\n");
    QFile::setPermissions(ini, QFileDevice::ReadOwner);
    const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
    const bool immutable = !chattr.isEmpty() && QProcess::execute(chattr, { QStringLiteral("+i"), ini }) == 0;
    const auto cleanup = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(chattr, { QStringLiteral("-i"), ini });
    });
    if (QFile(ini).open(QIODevice::ReadWrite))
        GTEST_SKIP() << "no file here that this user cannot replace";
    TQuendal quendal(folder);
    ASSERT_TRUE(quendal.Ended());
    EXPECT_EQ(quendal.ExitCode(), 1);
    EXPECT_TRUE(quendal.Errors().contains(QStringLiteral("Unable to write to ") + ini)) << quendal.Errors().toStdString();
    EXPECT_FALSE(platform::FindWindow(FormClass, Caption));
}
