// The POP3 session's reading of answers against a scripted server on 127.0.0.1 that cuts its
// answers into writes at awkward points: dot-unstuffing and the terminating line across writes,
// answers of a batch in order, a sink that fails, a server that breaks off or never ends a line.
#include "FakeLineServer.h"
#include "FullDevice.h"
#include "mail/uPop3Pipeline.h"
#include <QBuffer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Writes the pieces one by one, each on its way before the next, so that the client most likely
// gets them in reads of their own (nothing depends on it).
void SendPieces(QTcpSocket& socket, const QList<QByteArray>& pieces)
{
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Closes the connection from the server's side, as a server that breaks off does.
void HangUp(QTcpSocket& socket)
{
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

// The wire text cut at every "|" into pieces.
QList<QByteArray> PiecesAtMarks(const QByteArray& wire)
{
    return wire.split('|');
}

// The wire text (without its marks) byte by byte.
QList<QByteArray> PiecesOfOneByte(const QByteArray& wire)
{
    const QByteArray bytes = QByteArray(wire).replace("|", "");
    QList<QByteArray> pieces;
    for (const char c : bytes)
        pieces.append(QByteArray(1, c));
    return pieces;
}

// A POP3 server that lets libcurl log in (USER/PASS) and hands every later command to the test's
// function, which answers it on the socket; the commands are recorded.
class TScriptedServer {
public:
    using TAnswer = std::function<void(QTcpSocket& socket, const QByteArray& command)>;

    explicit TScriptedServer(TAnswer answer)
        : FAnswer(std::move(answer))
    {
    }

    int Port() const { return FServer.Port(); }
    QStringList Commands()
    {
        std::lock_guard lock(FMutex);
        return FCommands;
    }

private:
    void Serve(testsupport::TFakeLineServer& server, QTcpSocket& socket)
    {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        testsupport::TFakeLineServer::Send(socket, "+OK ready\r\n");
        while (const std::optional<QByteArray> line = server.ReadLine(socket)) {
            const QByteArray verb = line->split(' ').value(0).toUpper();
            if (verb == "CAPA") {
                testsupport::TFakeLineServer::Send(socket, "+OK\r\nUSER\r\n.\r\n");
            } else if (verb == "USER" || verb == "PASS") {
                testsupport::TFakeLineServer::Send(socket, "+OK\r\n");
            } else {
                {
                    std::lock_guard lock(FMutex);
                    FCommands.append(QString::fromLatin1(*line));
                }
                FAnswer(socket, *line);
                if (socket.state() != QAbstractSocket::ConnectedState)
                    return;
            }
        }
    }

    TAnswer FAnswer;
    std::mutex FMutex;
    QStringList FCommands;
    // Last, so that it stops before the members its thread uses go.
    testsupport::TFakeLineServer FServer{[this](testsupport::TFakeLineServer& server, QTcpSocket& socket) { Serve(server, socket); }};
};

// The message of the session's error that call raises; "no error" when it raises none.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EPop3Error& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

TPop3Settings Settings(int port)
{
    TPop3Settings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.UserName = QStringLiteral("user@example.org");
    s.Password = QStringLiteral("secret");
    return s;
}

struct TSplitCase {
    const char* Name;
    QByteArray Wire;      // the answer to RETR as sent, "|" where one write ends and the next begins
    QByteArray Expected;  // what the message's lines give, dot-unstuffed
};

const TSplitCase kSplitCases[] = {
    {"dot-stuffed lines, the stuffing dot a write of its own",
     "+OK\r\n.|.leading\r\nmid\r|\n.|..two\r\n.|\r|\n", ".leading\r\nmid\r\n..two\r\n"},
    {"terminator cut after each byte", "+OK 9 octets\r\nline\r\n|.|\r|\n", "line\r\n"},
    {"terminator at the start of a write", "+OK\r\nabc\r\n|.\r\n", "abc\r\n"},
    {"status line cut, data in the same write as its end", "+O|K\r|\nfirst\r\n.\r\n", "first\r\n"},
    {"a stuffed dot at the very start of the first write of data", "+OK\r\n|.|.x\r\n.\r\n", ".x\r\n"},
    {"a line of one dot, stuffed", "+OK\r\n|..|\r\n|.\r\n", ".\r\n"},
    {"a line of dots", "+OK\r\n...\r|\n.\r\n", "..\r\n"},
    {"lines ended by LF only, the terminator too", "+OK\n|first\n|.|.second\n|third\r\n|.|\n", "first\n.second\nthird\r\n"},
    {"empty lines and a CR inside a line", "+OK\r\n|\r|\n|\r\na\r|b\r\n.|\r\n", "\r\n\r\na\rb\r\n"},
    {"no lines at all", "+OK\r\n|.\r\n", ""},
    {"a line cut just before its line break, the next line stuffed", "+OK\r\nabc|\r\n..def|\r\n.\r\n", "abc\r\n.def\r\n"},
};

// The answer to RETR comes in the case's pieces; the answer to NOOP after it shows that exactly the
// answer was taken from the stream.
void RunSplitCase(const TSplitCase& c, const QList<QByteArray>& pieces, bool toSink)
{
    SCOPED_TRACE(c.Name);
    TScriptedServer server([&pieces](QTcpSocket& socket, const QByteArray& command) {
        if (command.startsWith("RETR"))
            SendPieces(socket, pieces);
        else
            SendPieces(socket, {command == "QUIT" ? "+OK bye\r\n" : "+OK after\r\n"});
    });
    TPop3Pipeline session;
    session.Connect(Settings(server.Port()));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const TPop3Answer answer = session.Request("RETR 1", true, toSink ? &sink : nullptr);
    EXPECT_TRUE(answer.Ok) << answer.Status.constData();
    EXPECT_EQ(toSink ? sink.data() : answer.Data, c.Expected);
    EXPECT_TRUE(toSink ? answer.Data.isEmpty() : sink.data().isEmpty());
    const TPop3Answer after = session.Request("NOOP");
    EXPECT_EQ(after.Status, QByteArray("+OK after"));
    EXPECT_TRUE(session.Quit());
}

TEST(Pop3PipelineFakeServerTest, MultiLineAnswerCutAtTheBoundariesThatMatter)
{
    for (const TSplitCase& c : kSplitCases)
        RunSplitCase(c, PiecesAtMarks(c.Wire), true);
}

TEST(Pop3PipelineFakeServerTest, MultiLineAnswerCutByteByByte)
{
    for (const TSplitCase& c : kSplitCases)
        RunSplitCase(c, PiecesOfOneByte(c.Wire), false);
}

// Lines longer than one read of the session, cut anywhere, with stuffed lines between them.
TEST(Pop3PipelineFakeServerTest, LongLinesAcrossReads)
{
    const QByteArray longLine(700 * 1024, 'a');
    QByteArray wire = "+OK\r\n" + longLine + "\r\n..b\r\n" + longLine + "\r\n.\r\n";
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < wire.size(); at += 100 * 1000 + 7)
        pieces.append(wire.mid(at, 100 * 1000 + 7));
    const TSplitCase c{"long lines", wire, longLine + "\r\n.b\r\n" + longLine + "\r\n"};
    RunSplitCase(c, pieces, true);
}

// Commands sent in one write are answered in order; a refused one is an answer like the others and
// the session goes on.
TEST(Pop3PipelineFakeServerTest, BatchWithRefusalInTheMiddle)
{
    TScriptedServer server([](QTcpSocket& socket, const QByteArray& command) {
        // The batch is answered in one write once its last command is in: the client sent them all
        // before reading any answer.
        if (command == "NOOP")
            SendPieces(socket, {"+OK 2 40\r\n-ERR no such message\r\n+OK\r\nSubject: x\r\n\r\n.\r\n+OK done\r\n"});
        else if (command == "STAT" && socket.property("batchDone").toBool())
            SendPieces(socket, {"+OK 2 40\r\n"});
        else if (command == "QUIT")
            SendPieces(socket, {"+OK bye\r\n"});
        socket.setProperty("batchDone", command == "NOOP" || socket.property("batchDone").toBool());
    });
    TPop3Pipeline session;
    session.Connect(Settings(server.Port()));
    session.Queue("STAT");
    session.Queue("RETR 9", true);
    session.Queue("TOP 1 0", true);
    session.Queue("NOOP");
    EXPECT_EQ(session.Pending(), 0) << "nothing is sent before Send";
    session.Send();
    EXPECT_EQ(session.Pending(), 4);

    const TPop3Answer stat = session.Read();
    EXPECT_TRUE(stat.Ok);
    EXPECT_EQ(stat.Status, QByteArray("+OK 2 40"));
    const TPop3Answer refused = session.Read();
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.ErrorText(), QStringLiteral("no such message"));
    EXPECT_TRUE(refused.Data.isEmpty()) << "a refusal has no lines";
    const TPop3Answer header = session.Read();
    EXPECT_TRUE(header.Ok);
    EXPECT_EQ(header.Data, QByteArray("Subject: x\r\n\r\n"));
    const TPop3Answer noop = session.Read();
    EXPECT_EQ(noop.Status, QByteArray("+OK done"));
    EXPECT_EQ(session.Pending(), 0);
    EXPECT_THROW(session.Read(), EPop3Error) << "no answer is due";

    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(session.Request("STAT").Status, QByteArray("+OK 2 40")) << "the session goes on";
    EXPECT_TRUE(session.Quit());
    EXPECT_EQ(server.Commands(), (QStringList{"STAT", "RETR 9", "TOP 1 0", "NOOP", "STAT", "QUIT"}));
}

// A sink that cannot write fails its command only after the whole answer is read, so the answer
// after it is still in step and the session stays.
TEST(Pop3PipelineFakeServerTest, SinkThatCannotWriteFailsAfterTheWholeAnswer)
{
    TScriptedServer server([](QTcpSocket& socket, const QByteArray& command) {
        if (command == "RETR 1")
            SendPieces(socket, {"+OK\r\nfirst\r\n..second\r\n", "third\r\n.", "\r\n+OK next\r\n"});
        else if (command == "QUIT")
            SendPieces(socket, {"+OK bye\r\n"});
        else if (command != "NOOP")
            SendPieces(socket, {"+OK\r\n"});
    });
    TPop3Pipeline session;
    session.Connect(Settings(server.Port()));
    testsupport::TFullDevice full;
    session.Queue("RETR 1", true, &full);
    session.Queue("NOOP");
    session.Send();
    const QString error = ErrorOf([&] { session.Read(); });
    EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
    EXPECT_TRUE(session.Connected());
    ASSERT_EQ(session.Pending(), 1);
    EXPECT_EQ(session.Read().Status, QByteArray("+OK next"));
    EXPECT_TRUE(session.Request("DELE 1").Ok) << "the session goes on";
    EXPECT_TRUE(session.Quit());
}

// A status line that never ends: the session gives up at its cap instead of holding all of it.
TEST(Pop3PipelineFakeServerTest, StatusLineWithoutLineBreakIsCutOff)
{
    TScriptedServer server([](QTcpSocket& socket, const QByteArray& command) {
        if (command == "STAT") {
            // More than the cap, then nothing: the connection stays open until the client leaves.
            SendPieces(socket, {"+OK " + QByteArray(40 * 1024, '1'), QByteArray(40 * 1024, '2'), QByteArray(200 * 1024, '3')});
        }
    });
    TPop3Pipeline session;
    session.Connect(Settings(server.Port()));
    const QString error = ErrorOf([&] { session.Request("STAT"); });
    EXPECT_TRUE(error.contains(QStringLiteral("line too long"))) << error.toStdString();
    EXPECT_FALSE(session.Connected());
    EXPECT_FALSE(session.Quit());
}

// The server breaks off in the middle of a message: what came is no message, and the session is over.
TEST(Pop3PipelineFakeServerTest, ServerClosingMidAnswerEndsTheSession)
{
    TScriptedServer server([](QTcpSocket& socket, const QByteArray& command) {
        if (command == "RETR 1") {
            SendPieces(socket, {"+OK\r\nSubject: cut\r\n", "\r\npart of the bo"});
            HangUp(socket);
        }
    });
    TPop3Pipeline session;
    session.Connect(Settings(server.Port()));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    EXPECT_THROW(session.Request("RETR 1", true, &sink), EPop3Error);
    EXPECT_FALSE(session.Connected());
    EXPECT_THROW(session.Request("NOOP"), EPop3Error) << "no new connection on its own";
    EXPECT_FALSE(session.Quit());
    EXPECT_EQ(server.Commands(), QStringList{"RETR 1"});
}

// Pause while the server is waited for closes the connection (without QUIT).
TEST(Pop3PipelineFakeServerTest, AbortWhileWaitingClosesWithoutQuit)
{
    bool abort = false;
    TScriptedServer server([](QTcpSocket&, const QByteArray&) {});  // answers nothing after the login
    TPop3Pipeline session;
    session.SetAbortCheck([&abort] { return abort; });
    session.Connect(Settings(server.Port()));
    abort = true;
    const QString error = ErrorOf([&] { session.Request("STAT"); });
    EXPECT_TRUE(error.contains(QStringLiteral("cancelled"))) << error.toStdString();
    EXPECT_FALSE(session.Connected());
    EXPECT_FALSE(session.Quit()) << "no session left to end";
}

struct TQuitCase {
    const char* Name;
    QByteArray Answer;  // the server's answer to QUIT; empty: it closes without one
    bool Confirmed;
};

// QUIT counts as done (its deletions carried out) only when the server says so; the answers still
// pending before it do not decide.
TEST(Pop3PipelineFakeServerTest, QuitTrueOnlyWhenTheServerConfirms)
{
    const TQuitCase cases[] = {
        {"confirmed", "+OK bye\r\n", true},
        {"refused", "-ERR some deleted messages not removed\r\n", false},
        {"closed without an answer", "", false},
    };
    for (const TQuitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedServer server([&c](QTcpSocket& socket, const QByteArray& command) {
            if (command == "NOOP") {
                SendPieces(socket, {"-ERR not now\r\n"});
            } else if (command == "QUIT") {
                if (!c.Answer.isEmpty())
                    SendPieces(socket, {c.Answer});
                HangUp(socket);
            }
        });
        TPop3Pipeline session;
        session.Connect(Settings(server.Port()));
        session.Queue("NOOP");
        session.Send();
        EXPECT_EQ(session.Quit(), c.Confirmed);
        EXPECT_FALSE(session.Connected());
        EXPECT_EQ(server.Commands(), (QStringList{"NOOP", "QUIT"}));
    }
}

} // namespace
