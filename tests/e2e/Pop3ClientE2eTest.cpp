// The POP3 client against the local dovecot: one connection per session, deletions carried out by
// QUIT only, TLS through STLS with the certificate verified, the server's error texts.
#include "Pop3TestMail.h"
#include "mail/uPop3Client.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Fixture for every test in this file. SetUp skips the test when the local servers are not
// running, and otherwise takes a fresh address, so each test starts on an empty mailbox of its
// own.
class Pop3ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        servers = testsupport::mailServers();
        if (!servers.available)
            GTEST_SKIP() << "the local test mail servers are not running";
        // A unique address per test keeps the messages one test delivers out of another test's
        // counts.
        address = servers.uniqueAddress(QStringLiteral("pop3client"));
    }

    // Settings for the fixture's address. With the default tls = true, the session goes through
    // STLS and is checked against the servers' CA file. Passing false gives a plain connection,
    // which the tests use for their second session.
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

    // Opens a separate session, so the count is what the server holds and not what the session
    // under test believes.
    int CountOnServer()
    {
        TPop3Client client;
        client.Connect(Settings());
        return client.MessageCount();
    }

    testsupport::MailServers servers;
    QString address;
};

TEST_F(Pop3ClientTest, FetchesAndDeletesOnOneConnectionQuitCommits)
{
    // The body has a line that starts with a dot, which POP3 byte-stuffs on the wire. The Retrieve
    // check below expects that line back unchanged.
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "one", "first line\r\n.leading dot\r\nlast"));
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "two", "second body"));

    TPop3Client client;
    client.Connect(Settings());
    EXPECT_TRUE(client.Connected());
    ASSERT_EQ(client.MessageCount(), 2);

    // Taken from message 2: the header must hold the subject but none of the body.
    const QByteArray header = client.RetrieveHeader(2);
    EXPECT_TRUE(header.contains("Subject: two")) << header.constData();
    EXPECT_FALSE(header.contains("second body"));

    // A QBuffer as the sink, so the bytes Retrieve writes can be read back from memory.
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    client.Retrieve(1, whole);
    EXPECT_TRUE(whole.data().contains("Subject: one"));
    EXPECT_TRUE(whole.data().contains("first line\r\n.leading dot\r\nlast")) << whole.data().constData();

    // Delete only marks message 2. The Maildir check below expects both files still there until
    // Disconnect.
    client.Delete(2);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 2) << "nothing is removed before QUIT";
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1);

    // A fresh plain session confirms the server removed message 2, and that the message left is
    // renumbered as 1.
    TPop3Client again;
    again.Connect(Settings(false));
    ASSERT_EQ(again.MessageCount(), 1);
    EXPECT_TRUE(again.RetrieveHeader(1).contains("Subject: one"));
}

TEST_F(Pop3ClientTest, ConnectionClosedWithoutQuitDeletesNothing)
{
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "kept", "body"));
    // The client reads this flag through the check set below. Setting it to true after Delete ends
    // the session at its next wait, without QUIT.
    bool abort = false;
    TPop3Client client;
    client.SetAbortCheck([&abort] { return abort; });
    client.Connect(Settings());
    client.Delete(1);
    abort = true;
    EXPECT_THROW(client.MessageCount(), EPop3Error);
    EXPECT_FALSE(client.Connected());
    // After an abort the client does not reconnect by itself; the next command throws instead.
    EXPECT_THROW(client.Delete(1), EPop3Error) << "no silent new connection";
    client.Disconnect();
    // The server's count and the Maildir both still show the message, so the marked deletion was
    // dropped.
    EXPECT_EQ(CountOnServer(), 1);
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1);
}

// A device that takes nothing, as a file on a full disk.
class TFullDevice : public QIODevice {
public:
    // Opened write-only at construction so that writes reach writeData. Its -1 reports a failed
    // write, and the error string is the text the test looks for in the EPop3Error message.
    TFullDevice()
    {
        open(QIODevice::WriteOnly);
        setErrorString(QStringLiteral("No space left on device"));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST_F(Pop3ClientTest, MessageThatCannotBeStoredKeepsTheSessionAndItsDeletions)
{
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "kept", "body"));
    pop3test::Deliver(servers, address, pop3test::SimpleMessage(address, "taken", "body"));
    TPop3Client client;
    client.Connect(Settings());
    // Marked before the failed retrieval, to show that the deletion survives the storage error.
    client.Delete(2);
    TFullDevice full;
    try {
        client.Retrieve(1, full);
        FAIL() << "the message was stored";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No space left on device"))) << e.Message().toStdString();
    }
    // A failed write to the sink is local: the connection stays up and later commands still
    // answer.
    EXPECT_TRUE(client.Connected());
    // The count is 1 because message 2 is marked deleted in this session.
    EXPECT_EQ(client.MessageCount(), 1) << "the session goes on";
    client.Disconnect();
    EXPECT_EQ(pop3test::MaildirCount(servers, address), 1) << "QUIT carried out the deletion";
}

TEST_F(Pop3ClientTest, RefusedLoginGivesServerText)
{
    TPop3Settings settings = Settings();
    // With a wrong password, the server's refusal text is expected inside the thrown error.
    settings.Password = QStringLiteral("wrong");
    TPop3Client client;
    try {
        client.Connect(settings);
        FAIL() << "the login was accepted";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Authentication failed"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(client.Connected());
}

TEST_F(Pop3ClientTest, TlsCertificateMustBeTrusted)
{
    TPop3Settings settings = Settings();
    // The CA file holds nothing to trust the server's certificate with, so Connect must throw and
    // leave the client unconnected.
    settings.CAFile = testsupport::sourceDir() + QStringLiteral("/CMakeLists.txt");  // holds no certificate
    TPop3Client client;
    EXPECT_THROW(client.Connect(settings), EPop3Error);
    EXPECT_FALSE(client.Connected());
}

TEST_F(Pop3ClientTest, NothingServedOnClosedPort)
{
    TPop3Settings settings = Settings(false);
    // Nothing serves POP3 on port 1, so Connect throws. MessageCount on the unconnected client
    // then throws as well, rather than connecting.
    settings.Port = 1;
    TPop3Client client;
    EXPECT_THROW(client.Connect(settings), EPop3Error);
    EXPECT_THROW(client.MessageCount(), EPop3Error);
}

} // namespace
