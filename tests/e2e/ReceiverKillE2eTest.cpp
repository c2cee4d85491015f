// A receiver pass killed with SIGKILL in the middle loses no message: what was not QUIT stays on
// the server, every inbox file on disk is complete, and the next pass takes everything.
#include "Pop3TestMail.h"
#include "ReceiverTestContext.h"
#include "core/uEMXmlParser.h"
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

TEST(ReceiverKillTest, KilledPassLosesNoMessage)
{
    const testsupport::MailServers servers = testsupport::mailServers();
    if (!servers.available)
        GTEST_SKIP() << "the local test mail servers are not running";
    const TCertFileOverride trustTestCA(servers.caFile);  // the child inherits it
    const QString address = servers.uniqueAddress(QStringLiteral("killed"));
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    const int count = 8;
    for (int i = 0; i < count; ++i) {
        pop3test::Deliver(servers, address,
                          "From: sender@tarnwick.test\r\nTo: " + address.toUtf8() + "\r\nSubject: message " + QByteArray::number(i)
                              + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                "--b\r\nContent-Type: application/octet-stream; name=data.bin\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n"
                              + pop3test::Base64Lines(QByteArray(20000, 'x')) + "--b--\r\n");
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAddressVar), address);
    env.insert(QString::fromLatin1(kFolderVar), folder.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReceiverKillChild.DISABLED_RunsOnePassSlowly"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    const bool midway = testsupport::waitUntil(
        [&] {
            output += child.readAllStandardOutput();
            return output.count("log One mail received successfully") >= 3;
        },
        30000);
    child.kill();  // SIGKILL: no QUIT, no clean-up of any kind
    child.waitForFinished();
    ASSERT_TRUE(midway) << output.constData();
    ASSERT_LT(output.count("log One mail received successfully"), count) << "the pass ended before it was killed";

    EXPECT_EQ(pop3test::MaildirCount(servers, address), count) << "deletions without QUIT were carried out";
    const QString inbox = folder.path() + QStringLiteral("/Inbox/");
    const QStringList before = QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files);
    EXPECT_GE(before.size(), 3);
    for (const QString& name : before) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        EXPECT_TRUE(doc.Subject().startsWith(QStringLiteral("message "))) << "incomplete inbox file " << name.toStdString();
        EXPECT_EQ(doc.AttachmentCount(), 1);
    }

    // The next pass takes every message; those written before the kill come twice, none is lost.
    TPelvorOpt options;
    FillReceiverOptions(options, servers, address, folder.path());
    options.SetIdleSecs(0);
    TRecordingContext ctx(options);
    TMailReceiver().ReceiveMails(ctx);
    EXPECT_EQ(ctx.Succeeded, count);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 0);
    QSet<QString> subjects;
    for (const QString& name : QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        subjects.insert(doc.Subject());
    }
    EXPECT_EQ(subjects.size(), count);
}

} // namespace
