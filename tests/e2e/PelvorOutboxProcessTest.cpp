// The program Pelvor itself, started with "1", sending to the local test SMTP server: a mail is sent
// once across kills and restarts (an outbox on a read-only mount, a kill while the server holds its
// reply), and files that must not be sent never reach the server.
#include "TestSupport.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "processor/uSentOutboxRecord.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

// One running copy of the program, killed (SIGKILL) when it goes.
class RunningPelvor {
public:
    RunningPelvor(const QString& program, const QString& workingFolder)
    {
        FProcess.setProgram(program);
        FProcess.setArguments({ QStringLiteral("1") });
        FProcess.setWorkingDirectory(workingFolder);
        FProcess.start();
        FProcess.waitForStarted();
    }
    ~RunningPelvor() { Kill(); }
    void Kill()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

class PelvorOutboxProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        Servers = testsupport::mailServers();
        if (!Servers.available)
            GTEST_SKIP() << "the local test mail servers are not running (scripts/test starts them)";
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(testsupport::copyBuiltProgram(QStringLiteral("processor/pelvor"), Program()));
        for (const QString& folder : { Outbox, SentFiles, InboxError, Work })
            ASSERT_TRUE(QDir().mkpath(folder));
        Recipient = Servers.uniqueAddress(QStringLiteral("rcpt"));
    }
    void TearDown() override
    {
        Pelvor.reset();
        if (Mounted)
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), Outbox });
    }

    QString Path(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
    QString Program() const { return Path(QStringLiteral("pelvor")); }
    QString LogFolder() const { return Path(QStringLiteral("Logs/")); }
    QString Log() const
    {
        return QString::fromLatin1(readFile(LogFolder() + QStringLiteral("Pelvor_%1.Log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    }
    // Send only, a one-second idle time, plain SMTP, the account sending from address.
    void WriteSettings(const QString& address)
    {
        writeFile(Path(QStringLiteral("Pelvor.ini")),
                  QStringLiteral("[DispatchMode]\r\nDispatchMode=0\r\n[Connection]\r\nIdleSecs=1\r\nSMTPHost=%1\r\nSMTPPort=%2\r\n"
                                 "[Inbox]\r\nAccountName=Pelvor Processor\r\nPassword=%3\r\nEMailAddr=%4\r\nSMTPSSL=0\r\n"
                                 "[Outbox]\r\nOutBoxDir=%5\r\n[SentFiles]\r\nSentFilesDir=%6\r\n[InboxError]\r\nInboxErrorDir=%7\r\n")
                      .arg(Servers.host)
                      .arg(Servers.smtpPort)
                      .arg(TPelvorOpt::Encrypt(Servers.password), address, Outbox, SentFiles, InboxError)
                      .toUtf8());
    }
    void WriteMail(const QString& folder, const QString& name, const QString& from, const QString& subject)
    {
        TEMXmlParser document;
        document.SetFrom(from);
        document.SetToItem(0, Recipient);
        document.SetSubject(subject);
        document.Body() << QStringLiteral("<p>%1</p>").arg(subject);
        document.SaveToFile(folder + name);
    }
    void Start() { Pelvor = std::make_unique<RunningPelvor>(Program(), Work); }
    // Makes the outbox a read-only view of source.
    bool MountReadOnlyOutbox(const QString& source)
    {
        if (QProcess::execute(QStringLiteral("mount"), { QStringLiteral("--bind"), source, Outbox }) != 0)
            return false;
        Mounted = true;
        return QProcess::execute(QStringLiteral("mount"), { QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), Outbox }) == 0;
    }
    static QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    int Arrived() const { return int(FilesIn(Servers.maildirOf(Recipient) + QStringLiteral("/new/")).size()); }
    QStringList Recorded() const
    {
        QStringList names;
        for (const TSentOutboxEntry& entry : TSentOutboxRecord(LogFolder()).Entries())
            names.append(entry.File.Name);
        return names;
    }

    testsupport::MailServers Servers;
    QTemporaryDir Dir;
    const QString Outbox = Path(QStringLiteral("Outbox/"));
    const QString SentFiles = Path(QStringLiteral("SentFiles/"));
    const QString InboxError = Path(QStringLiteral("InboxError/"));
    const QString Work = Path(QStringLiteral("work/"));  // the program's working folder
    QString Recipient;
    bool Mounted = false;
    std::unique_ptr<RunningPelvor> Pelvor;
};

TEST_F(PelvorOutboxProcess, ReadOnlyOutboxSendsOnceAcrossAKillAndMovesTheFileWhenWritable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    const QString source = Path(QStringLiteral("OutboxSource/"));
    ASSERT_TRUE(QDir().mkpath(source));
    WriteMail(source, QStringLiteral("once.xml"), Servers.user, QStringLiteral("Once"));
    const QByteArray original = readFile(source + QStringLiteral("once.xml"));
    ASSERT_TRUE(MountReadOnlyOutbox(source));
    WriteSettings(Servers.user);

    // Sent, copied to the sent-files folder, but it cannot leave the outbox: killed right there.
    Start();
    ASSERT_TRUE(waitUntil([&] { return Log().contains(QLatin1String("; it stays in the outbox and is not sent again")); }, 20000))
        << Log().toStdString();
    Pelvor->Kill();
    EXPECT_EQ(Arrived(), 1);
    EXPECT_EQ(Recorded(), QStringList{ "once.xml" });
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "once.xml" });
    EXPECT_EQ(FilesIn(SentFiles), QStringList{ "once.xml" });

    // Started again: the record keeps the mail from going a second time.
    const qsizetype before = Log().size();
    Start();
    ASSERT_TRUE(waitUntil([&] { return Log().mid(before).count(QLatin1String(", No Eamil to send\r\n")) >= 2; }, 20000))
        << Log().mid(before).toStdString();
    EXPECT_EQ(Arrived(), 1);

    // Writable again: the file leaves the outbox, without a second copy in the sent-files folder.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), { QStringLiteral("-o"), QStringLiteral("remount,rw,bind"), Outbox }), 0);
    EXPECT_TRUE(waitUntil([&] { return FilesIn(Outbox).isEmpty() && Recorded().isEmpty(); }, 20000)) << Log().mid(before).toStdString();
    Pelvor->Kill();
    EXPECT_EQ(FilesIn(SentFiles), QStringList{ "once.xml" });
    EXPECT_EQ(readFile(SentFiles + QStringLiteral("once.xml")), original);
    EXPECT_TRUE(Log().contains(QStringLiteral("The sent mail file once.xml has been removed from the outbox; its copy is %1once.xml").arg(SentFiles)));
    EXPECT_EQ(Arrived(), 1);
}

// The last moment a kill can be placed from outside: the server has the whole mail but has not
// answered. Pelvor cannot know whether the mail was taken, so nothing is recorded; the server,
// never having answered, does not deliver it; the next start sends it once.
TEST_F(PelvorOutboxProcess, KilledWhileTheServerHoldsItsReplyTheMailIsSentOnceAfterTheRestart)
{
    const QString sender = Servers.uniqueAddress(QStringLiteral("hold"));
    const QString token = sender.section(QLatin1Char('@'), 0, 0).mid(5);
    const QString held = QFileInfo(Servers.envelopes).path() + QStringLiteral("/held/") + token;
    WriteSettings(sender);
    WriteMail(Outbox, QStringLiteral("held.xml"), sender, QStringLiteral("Held"));

    Start();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(held); }, 20000)) << Log().toStdString();
    EXPECT_TRUE(Recorded().isEmpty());
    Pelvor->Kill();
    writeFile(held + QStringLiteral(".release"), "reject");
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "held.xml" });
    EXPECT_TRUE(FilesIn(SentFiles).isEmpty());

    Start();
    // The record goes just after the move.
    ASSERT_TRUE(waitUntil([&] { return FilesIn(SentFiles) == QStringList{ "held.xml" } && Recorded().isEmpty(); }, 20000))
        << Log().toStdString();
    Pelvor->Kill();
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
    EXPECT_EQ(Arrived(), 1);
}

TEST_F(PelvorOutboxProcess, CutShortAndRelativePathFilesGoToInboxErrorAndNothingReachesTheServer)
{
    WriteSettings(Servers.user);
    // What "../outside-secret.txt" would reach from the program's working folder.
    writeFile(Path(QStringLiteral("outside-secret.txt")), "secret");
    writeFile(Outbox + QStringLiteral("cut.xml"),
              QStringLiteral("<mail><message><from>%1</from><to>%2</to><subject>Cut</subject><attachment><filename>a.txt</filename>"
                             "<filedata>QUJD&#0;REVG</filedata></attachment></message></mail>")
                  .arg(Servers.user, Recipient)
                  .toUtf8());
    TEMXmlParser relative;
    relative.SetFrom(Servers.user);
    relative.SetToItem(0, Recipient);
    relative.SetSubject(QStringLiteral("Relative"));
    relative.GetAttachment(0)->SetFilename(QStringLiteral("../outside-secret.txt"));
    relative.SaveToFile(Outbox + QStringLiteral("relative.xml"));

    Start();
    ASSERT_TRUE(waitUntil([&] { return FilesIn(InboxError).size() == 2; }, 20000)) << Log().toStdString();
    Pelvor->Kill();
    EXPECT_EQ(FilesIn(InboxError), (QStringList{ "cut.xml", "relative.xml" }));
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
    EXPECT_TRUE(FilesIn(SentFiles).isEmpty());
    EXPECT_EQ(Arrived(), 0);
    EXPECT_FALSE(readFile(Servers.envelopes).contains(Recipient.toUtf8()));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QLatin1String("[File Name: cut.xml] to ")));
    EXPECT_TRUE(log.contains(QLatin1String("The data of the attachment a.txt is not valid Base64")));
    EXPECT_TRUE(log.contains(QLatin1String("The attachment ../outside-secret.txt has no data and its path is not a full path")));
}

} // namespace
