// The POP3 session against the local dovecot: one connection per session, deletions carried out by
// QUIT only, TLS through STLS with the certificate verified, the server's error texts.
#include "FullDevice.h"
#include "Pop3TestMail.h"
#include "mail/uPop3Pipeline.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The message count of an answer to STAT ("+OK <count> <octets>"); -1 for any other answer.
int CountOf(const TPop3Answer& stat)
{
    // Splits the status line on spaces. For "+OK 2 320", words[1] is "2" and the result is 2.
    const QList<QByteArray> words = stat.Status.split(' ');
    bool ok = false;
    // Gives -1 for a failed answer or a status with fewer than two words. If toInt fails, as for
    // "+OK x", ok stays false and the result is -1 as well.
    const int count = stat.Ok && words.size() >= 2 ? words[1].toInt(&ok) : -1;
    return ok ? count : -1;
}

// Same setup as the client tests, but sessions are TPop3Pipeline objects, and the address prefix
// differs so the two files never share a mailbox.
class Pop3PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        servers = testsupport::mailServers();
        if (!servers.available)
            GTEST_SKIP() << "the local test mail servers are not running";
        address = servers.uniqueAddress(QStringLiteral("pop3pipeline"));
    }

    TPop3Settings Settings(bool tls = true) const
    {
        TPop3Settings s;
        s.Host = servers.host;
        s.Port = servers.pop3Port;
        s.UserName = address;
        s.Password = servers.password;
        s.UseTLS = tls;
        s.CAFile = servers.caFile;
        return s;
    }

    // STAT on a new session, so the number comes from the server and not from the session under
    // test.
    int CountOnServer()
    {
        TPop3Pipeline session;
        session.Connect(Settings());
        return CountOf(session.Request("STAT"));
    }

    testsupport::MailServers servers;
    QString address;
};

TEST_F(Pop3PipelineTest, FetchesAndDeletesOnOneConnectionQuitCommits)
{
    // The body holds a dot-led line and a two-dot line. Both must reach the sink unchanged, so the
    // dot stuffing is undone exactly once.
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "one", "first line\r\n.leading dot\r\n..two dots\r\nlast"));
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "two", "second body"));

    TPop3Pipeline session;
    session.Connect(Settings());
    EXPECT_TRUE(session.Connected());
    ASSERT_EQ(CountOf(session.Request("STAT")), 2);

    // The header of one and the whole of the other, asked for in one batch.
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    // Queue only records a command. The true flag asks for a multi-line answer, and the device
    // passed with RETR takes its lines instead of Data.
    session.Queue("TOP 2 0", true);
    session.Queue("RETR 1", true, &whole);
    // Send writes both queued commands in one batch. Pending then counts the two answers not yet
    // read.
    session.Send();
    ASSERT_EQ(session.Pending(), 2);
    // Read returns the answers in the order they were queued: the TOP answer first, then RETR.
    const TPop3Answer header = session.Read();
    EXPECT_TRUE(header.Ok) << header.Status.constData();
    EXPECT_TRUE(header.Data.contains("Subject: two")) << header.Data.constData();
    EXPECT_FALSE(header.Data.contains("second body"));
    const TPop3Answer retrieved = session.Read();
    EXPECT_TRUE(retrieved.Ok);
    // With a sink given, the lines go only to the device and Data stays empty.
    EXPECT_TRUE(retrieved.Data.isEmpty()) << "the lines went to the sink";
    EXPECT_TRUE(whole.data().contains("Subject: one"));
    EXPECT_TRUE(whole.data().contains("first line\r\n.leading dot\r\n..two dots\r\nlast")) << whole.data().constData();
    EXPECT_TRUE(whole.data().endsWith("last\r\n")) << "the terminating line is not part of the message";

    // Request queues, sends and reads one command in a single call.
    EXPECT_TRUE(session.Request("DELE 2").Ok);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 2) << "nothing is removed before QUIT";
    // Quit returns true here. The Maildir drops to one message only after it, not after the DELE
    // answer.
    EXPECT_TRUE(session.Quit());
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1);

    TPop3Pipeline again;
    // A plain second session shows the deletion is on the server, and that the message left is now
    // number 1.
    again.Connect(Settings(false));
    ASSERT_EQ(CountOf(again.Request("STAT")), 1);
    // Passing true makes TOP a multi-line request, so its lines come back in Data.
    EXPECT_TRUE(again.Request("TOP 1 0", true).Data.contains("Subject: one"));
}

TEST_F(Pop3PipelineTest, ConnectionClosedWithoutQuitDeletesNothing)
{
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "kept", "body"));
    TPop3Pipeline session;
    session.Connect(Settings());
    EXPECT_TRUE(session.Request("DELE 1").Ok);
    // Abandon drops the connection without QUIT, so the DELE marked above is never carried out.
    session.Abandon();
    EXPECT_FALSE(session.Connected());
    EXPECT_THROW(session.Request("DELE 1"), EPop3Error) << "no silent new connection";
    // Quit returns false when no session is left to end.
    EXPECT_FALSE(session.Quit()) << "no session left to end";
    EXPECT_EQ(CountOnServer(), 1);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1);
}

// Pause while the session waits for the server: the connection closes without QUIT.
TEST_F(Pop3PipelineTest, AbortedSessionDeletesNothing)
{
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "kept", "body"));
    bool abort = false;
    TPop3Pipeline session;
    session.SetAbortCheck([&abort] { return abort; });
    session.Connect(Settings());
    EXPECT_TRUE(session.Request("DELE 1").Ok);
    // Set only after the DELE answer was read, so the deletion is marked on the server before the
    // abort is seen.
    abort = true;
    // The answers may already be there when asked for; the session ends at the first wait.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i)
                session.Request("NOOP");
        },
        EPop3Error);
    // The abort closed the connection. Quit has nothing to end, and the marked deletion is lost,
    // as both counts show.
    EXPECT_FALSE(session.Connected());
    EXPECT_FALSE(session.Quit());
    EXPECT_EQ(CountOnServer(), 1);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1);
}

TEST_F(Pop3PipelineTest, MessageThatCannotBeStoredKeepsTheSessionAndItsDeletions)
{
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "kept", "body"));
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "taken", "body"));
    TPop3Pipeline session;
    session.Connect(Settings());
    EXPECT_TRUE(session.Request("DELE 2").Ok);
    // A sink whose writes fail. Its error text is expected inside the EPop3Error message, while
    // the session stays connected.
    testsupport::TFullDevice full;
    try {
        session.Request("RETR 1", true, &full);
        FAIL() << "the message was stored";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No space left on device"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(session.Connected());
    // STAT counts 1 because message 2 is marked deleted in this session; it goes only when Quit
    // confirms.
    EXPECT_EQ(CountOf(session.Request("STAT")), 1) << "the session goes on";
    EXPECT_TRUE(session.Quit());
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1) << "QUIT carried out the deletion";
}

TEST_F(Pop3PipelineTest, RefusedLoginGivesServerText)
{
    TPop3Settings settings = Settings();
    // A wrong password must bring back the server's own refusal text and leave the session
    // unconnected.
    settings.Password = QStringLiteral("wrong");
    TPop3Pipeline session;
    try {
        session.Connect(settings);
        FAIL() << "the login was accepted";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Authentication failed"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(session.Connected());
}

TEST_F(Pop3PipelineTest, TlsCertificateMustBeTrusted)
{
    TPop3Settings settings = Settings();
    // A CA file with no certificate leaves nothing to verify the server with, so the STLS connect
    // must fail.
    settings.CAFile = testsupport::sourceDir() + QStringLiteral("/CMakeLists.txt");  // holds no certificate
    TPop3Pipeline session;
    EXPECT_THROW(session.Connect(settings), EPop3Error);
    EXPECT_FALSE(session.Connected());
}

TEST_F(Pop3PipelineTest, NothingServedOnClosedPort)
{
    TPop3Settings settings = Settings(false);
    // Nothing serves on port 1. Connect throws, and Request afterwards throws too instead of
    // opening a connection.
    settings.Port = 1;
    TPop3Pipeline session;
    EXPECT_THROW(session.Connect(settings), EPop3Error);
    EXPECT_FALSE(session.Connected());
    EXPECT_THROW(session.Request("STAT"), EPop3Error);
}

} // namespace
