// A POP3 server that does not know TOP: the header comes through RETR, on a new session as long as
// the old one had marked nothing deleted.
#include "FakeLineServer.h"
#include "mail/uPop3Client.h"
#include <QStringList>
#include <mutex>
#include <gtest/gtest.h>

namespace {

// A minimal POP3 server on 127.0.0.1 (a free port) holding one message; it refuses TOP and records
// every command it gets, and every new session as "CONNECT".
class TNoTopServer {
public:
    int Port() const { return FServer.Port(); }
    QStringList Commands()
    {
        std::lock_guard lock(FMutex);
        return FCommands;
    }

    static QByteArray Message() { return "From: a@example.org\r\nSubject: no top\r\n\r\nthe body\r\n"; }

private:
    void Record(const QByteArray& command)
    {
        std::lock_guard lock(FMutex);
        FCommands.append(QString::fromLatin1(command));
    }

    void Serve(testsupport::TFakeLineServer& server, QTcpSocket& socket)
    {
        Record("CONNECT");
        const auto send = [&socket](const QByteArray& text) { testsupport::TFakeLineServer::Send(socket, text); };
        send("+OK ready\r\n");
        while (const std::optional<QByteArray> line = server.ReadLine(socket)) {
            const QByteArray verb = line->split(' ').value(0).toUpper();
            Record(verb == "PASS" ? "PASS" : *line);
            if (verb == "CAPA")
                send("+OK\r\nUSER\r\nUIDL\r\n.\r\n");
            else if (verb == "STAT")
                send("+OK 1 " + QByteArray::number(Message().size()) + "\r\n");
            else if (verb == "RETR")
                send("+OK\r\n" + Message() + ".\r\n");
            else if (verb == "QUIT") {
                send("+OK bye\r\n");
                socket.disconnectFromHost();
                return;
            } else if (verb == "TOP")
                send("-ERR Unknown command: TOP\r\n");
            else
                send("+OK\r\n");
        }
    }

    std::mutex FMutex;
    QStringList FCommands;
    // Last, so that it stops before the members its thread uses go.
    testsupport::TFakeLineServer FServer{[this](testsupport::TFakeLineServer& server, QTcpSocket& socket) { Serve(server, socket); }};
};

TPop3Settings Settings(int port)
{
    TPop3Settings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.UserName = QStringLiteral("user@example.org");
    s.Password = QStringLiteral("secret");
    return s;
}

TEST(Pop3NoTopTest, HeaderFetchFallsBackToRetr)
{
    TNoTopServer server;
    TPop3Client client;
    client.Connect(Settings(server.Port()));
    ASSERT_EQ(client.MessageCount(), 1);
    EXPECT_EQ(client.RetrieveHeader(1), QByteArray("From: a@example.org\r\nSubject: no top\r\n"));
    EXPECT_EQ(client.RetrieveHeader(1), QByteArray("From: a@example.org\r\nSubject: no top\r\n"));
    client.Delete(1);
    client.Disconnect();

    const QStringList commands = server.Commands();
    EXPECT_EQ(commands.count(QStringLiteral("TOP 1 0")), 1) << "TOP is not tried again";
    EXPECT_EQ(commands.count(QStringLiteral("RETR 1")), 2);
    EXPECT_EQ(commands.count(QStringLiteral("CONNECT")), 2);
    // The deletion belongs to the second session, which ends with QUIT.
    const qsizetype dele = commands.indexOf(QStringLiteral("DELE 1"));
    ASSERT_GE(dele, commands.lastIndexOf(QStringLiteral("CONNECT")));
    EXPECT_EQ(commands.last(), QStringLiteral("QUIT"));
}

TEST(Pop3NoTopTest, NoNewSessionOnceSomethingIsMarkedDeleted)
{
    TNoTopServer server;
    TPop3Client client;
    client.Connect(Settings(server.Port()));
    client.Delete(1);
    EXPECT_THROW(client.RetrieveHeader(1), EPop3Error);
    EXPECT_FALSE(client.Connected());
    client.Disconnect();
    // The refusal ended the session with QUIT, which carried out the deletion; a new session could
    // see other message numbers, so none is opened.
    EXPECT_EQ(server.Commands(), (QStringList{"CONNECT", "CAPA", "USER user@example.org", "PASS", "NOOP", "DELE 1",
                                              "TOP 1 0", "QUIT"}));
}

} // namespace
