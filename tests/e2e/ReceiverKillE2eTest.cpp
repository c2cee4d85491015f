// A receiver pass killed with SIGKILL in the middle loses no message and stores none twice: what
// was not QUIT stays on the server, every inbox file on disk is complete, the next pass deletes
// the messages stored before without storing them again, removes what the killed pass left half
// written, and takes the rest.
#include "Pop3TestMail.h"
#include "ReceiverTestContext.h"
#include "core/uEMXmlParser.h"
#include "processor/uReceiveJournal.h"
#include "processor/uReceiver.h"
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const char* const kAddressVar = "TARNWICK_KILL_TEST_ADDRESS";
const char* const kFolderVar = "TARNWICK_KILL_TEST_FOLDER";

// Run by the test below in a child process of this program, which it then kills: one pass that
// reports every event on stdout and takes its time over each message.
TEST(ReceiverKillChild, DISABLED_RunsOnePassSlowly)
{
    const testsupport::MailServers servers = testsupport::mailServers();
    ASSERT_TRUE(servers.available);
    TPelvorOpt options;
    FillReceiverOptions(options, servers, qEnvironmentVariable(kAddressVar), qEnvironmentVariable(kFolderVar));
    options.SetIdleSecs(0);
    TRecordingContext ctx(options);
    ctx.OnEvent = [](const QString& event) {
        std::printf("%s\n", event.toUtf8().constData());
        std::fflush(stdout);
        if (event == QLatin1String("refresh"))
            QThread::msleep(150);
    };
    TMailReceiver receiver;
    receiver.ReceiveMails(ctx);
}

TEST(ReceiverKillTest, KilledPassLosesNothingStoresNothingTwiceLeavesNothing)
{
    const testsupport::MailServers servers = testsupport::mailServers();
    if (!servers.available)
        GTEST_SKIP() << "the local test mail servers are not running";
    const TCertFileOverride trustTestCA(servers.caFile);  // the child inherits it
    const QString address = servers.uniqueAddress(QStringLiteral("killed"));
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    const int count = 8;
    const int perMessage = 20;  // attachments of one name, so that names are searched too
    for (int i = 0; i < count; ++i) {
        QByteArray message = "From: sender@tarnwick.test\r\nTo: " + address.toUtf8() + "\r\nSubject: message " + QByteArray::number(i)
            + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
              "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
        for (int k = 0; k < perMessage; ++k)
            message += "--b\r\nContent-Type: application/octet-stream; name=data.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                + pop3test::Base64Lines(QByteArray(20000, char('a' + k))) ;
        pop3test::Deliver(servers, address, message + "--b--\r\n");
    }

    const QString inbox = folder.path() + QStringLiteral("/Inbox/");
    const QString attachments = folder.path() + QStringLiteral("/AttFiles/");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAddressVar), address);
    env.insert(QString::fromLatin1(kFolderVar), folder.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReceiverKillChild.DISABLED_RunsOnePassSlowly"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // Killed once three messages are through and a later one lies in the inbox folder as its copy
    // of the message, best while its attachment files are half written (several messages are
    // fetched and written ahead of their turn, so that moment is short).
    QByteArray output;
    const auto copies = [&] {
        return QDir(inbox).entryList({TMailReceiver::MessageCopyPrefix() + "*"}, QDir::Files | QDir::Hidden);
    };
    const bool midway = testsupport::waitUntil(
        [&] {
            output += child.readAllStandardOutput();
            if (output.count("log One mail received successfully") < 3)
                return false;
            if (copies().isEmpty())
                return false;
            // A short look for the half-written state; the copy alone will do (each message's
            // turn lasts a while, so it is still there when the child is killed).
            for (int spin = 0; spin < 50; ++spin) {
                if (QDir(attachments).entryList(QDir::Files).size() % perMessage != 0)
                    return true;
            }
            return !copies().isEmpty();
        },
        30000);
    child.kill();  // SIGKILL: no QUIT, no clean-up of any kind
    child.waitForFinished();
    ASSERT_TRUE(midway) << output.constData();
    output += child.readAllStandardOutput();
    ASSERT_LT(output.count("log One mail received successfully"), count) << "the pass ended before it was killed";

    EXPECT_EQ(pop3test::MaildirCount(servers, address), count) << "deletions without QUIT were carried out";
    const QStringList before = QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_GE(before.size(), 3);
    for (const QString& name : before) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        EXPECT_TRUE(doc.Subject().startsWith(QStringLiteral("message "))) << "incomplete inbox file " << name.toStdString();
        EXPECT_EQ(doc.AttachmentCount(), perMessage);
    }
    EXPECT_FALSE(copies().isEmpty()) << "the killed pass left its copy of the message";

    // The next pass: the messages stored before are deleted without being stored again, what the
    // killed pass left half written is removed, the others are stored.
    TPelvorOpt options;
    FillReceiverOptions(options, servers, address, folder.path());
    options.SetIdleSecs(0);
    TRecordingContext ctx(options);
    TMailReceiver().ReceiveMails(ctx);
    const int storedBefore = int(ctx.Logs.filter(QStringLiteral("Deleting mail stored before")).size());
    EXPECT_GE(storedBefore, 3);
    EXPECT_EQ(ctx.Succeeded + storedBefore, count);
    EXPECT_EQ(ctx.Failed, 0);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 0);
    const QStringList after = QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_EQ(after.size(), count) << "nothing stored twice";
    QSet<QString> subjects;
    QSet<QString> referenced;
    for (const QString& name : after) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        subjects.insert(doc.Subject());
        for (int k = 0; k < doc.AttachmentCount(); ++k)
            referenced.insert(doc.GetAttachment(k)->Filename());
    }
    EXPECT_EQ(subjects.size(), count);
    // Every attachment file belongs to an inbox file, and nothing else is left.
    QSet<QString> present;
    for (const QString& name : QDir(attachments).entryList(QDir::Files | QDir::Hidden))
        present.insert(attachments + name);
    EXPECT_EQ(present, referenced);
    EXPECT_EQ(present.size(), count * perMessage);
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden).size(), count) << "no copy, no journal left";
}

} // namespace
