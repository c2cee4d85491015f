// A POP3 server without UIDL whose session drops after a deletion: the receiver knows the messages
// stored before by their digest and stores none of them twice.
#include "FakeLineServer.h"
#include "ReceiverTestContext.h"
#include "core/uEMXmlParser.h"
#include "processor/uReceiver.h"
#include <QTemporaryDir>
#include <mutex>
#include <gtest/gtest.h>

namespace {

// A minimal POP3 server on 127.0.0.1: a mailbox that outlives its sessions, deletions carried out
// at QUIT only, UIDL refused; the first session that gets DropAfter is closed without a word at
// its next command, as a server that ends a session does.
class TNoUidlServer {
public:
    explicit TNoUidlServer(QList<QByteArray> messages)
        : FMessages(std::move(messages))
    {
    }

    int Port() const { return FServer.Port(); }
    // The command after which the session is dropped (the server's thread reads it).
    void SetDropAfter(const QByteArray& command)
    {
        std::lock_guard lock(FMutex);
        DropAfter = command;
    }
    int MessageCount()
    {
        std::lock_guard lock(FMutex);
        return int(FMessages.size());
    }

private:
    void Serve(testsupport::TFakeLineServer& server, QTcpSocket& socket)
    {
        const auto send = [&socket](const QByteArray& text) { testsupport::TFakeLineServer::Send(socket, text); };
        QSet<int> marked;
        bool dropNext = false;
        send("+OK ready\r\n");
        while (const std::optional<QByteArray> line = server.ReadLine(socket)) {
            if (dropNext) {
                socket.abort();
                return;
            }
            const QList<QByteArray> words = line->split(' ');
            const QByteArray verb = words.value(0).toUpper();
            const int number = words.value(1).toInt();
            std::lock_guard lock(FMutex);
            const bool valid = number >= 1 && number <= FMessages.size() && !marked.contains(number);
            if (verb == "CAPA") {
                send("+OK\r\nUSER\r\nTOP\r\n.\r\n");
            } else if (verb == "STAT") {
                send("+OK " + QByteArray::number(FMessages.size() - marked.size()) + " 100\r\n");
            } else if (verb == "UIDL") {
                send("-ERR Unknown command: UIDL\r\n");
            } else if ((verb == "RETR" || verb == "TOP") && valid) {
                QByteArray text = FMessages[number - 1];
                if (verb == "TOP")
                    text.truncate(text.indexOf("\r\n\r\n") + 4);
                send("+OK\r\n" + text + ".\r\n");
            } else if (verb == "DELE" && valid) {
                marked.insert(number);
                send("+OK\r\n");
                dropNext = !DropAfter.isEmpty() && *line == DropAfter;
                if (dropNext)
                    DropAfter.clear();
            } else if (verb == "QUIT") {
                QList<QByteArray> left;
                for (int i = 0; i < FMessages.size(); ++i)
                    if (!marked.contains(i + 1))
                        left.append(FMessages[i]);
                FMessages = left;
                send("+OK bye\r\n");
                socket.disconnectFromHost();
                return;
            } else if (verb == "RETR" || verb == "TOP" || verb == "DELE") {
                send("-ERR no such message\r\n");
            } else {
                send("+OK\r\n");
            }
        }
    }

    std::mutex FMutex;
    QByteArray DropAfter;
    QList<QByteArray> FMessages;
    // Last, so that it stops before the members its thread uses go.
    testsupport::TFakeLineServer FServer{[this](testsupport::TFakeLineServer& server, QTcpSocket& socket) { Serve(server, socket); }};
};

QByteArray Message(const QByteArray& subject)
{
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + subject + "\r\n\r\nbody of " + subject + "\r\n";
}

// Settings for a pass over the server's mailbox into the folders of PrepareReceiverFolders.
TPelvorOpt OptionsFor(const TNoUidlServer& server, const QString& folder)
{
    TPelvorOpt options;
    options.SetPOP3Host(QStringLiteral("127.0.0.1"));
    options.SetPOP3Port(server.Port());
    options.SetAccountName(QStringLiteral("b@example.org"));
    options.SetPassword(QStringLiteral("secret"));
    options.SetPOP3SSL(false);
    options.SetInboxDir(folder + QStringLiteral("/Inbox/"));
    options.SetAttFilesDir(folder + QStringLiteral("/AttFiles/"));
    options.SetIdleSecs(0);
    return options;
}

TEST(ReceiverNoUidlTest, DroppedSessionStoresNothingTwice)
{
    TNoUidlServer server({Message("one"), Message("two"), Message("three")});
    server.SetDropAfter("DELE 2");
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    TPelvorOpt options = OptionsFor(server, folder.path());
    TMailReceiver receiver;

    // Messages 3 and 2 are stored; the session drops before its QUIT, so both stay.
    TRecordingContext first(options);
    receiver.ReceiveMails(first);
    EXPECT_EQ(first.Succeeded, 2) << first.Logs.join('\n').toStdString();
    EXPECT_EQ(first.Failed, 1);
    EXPECT_EQ(server.MessageCount(), 3);

    TRecordingContext second(options);
    receiver.ReceiveMails(second);
    EXPECT_EQ(second.Logs.filter(QStringLiteral("Deleting mail stored before")),
              (QStringList{"Deleting mail stored before, mail No.: 3", "Deleting mail stored before, mail No.: 2"}))
        << second.Logs.join('\n').toStdString();
    EXPECT_EQ(second.Succeeded, 1);
    EXPECT_EQ(second.Failed, 0);
    EXPECT_EQ(server.MessageCount(), 0);

    const QString inbox = options.InboxDir();
    QStringList subjects;
    for (const QString& name : QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        subjects << doc.Subject();
    }
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{"one", "three", "two"}));
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no journal left once QUIT was confirmed";
}

// Known by its digest, a message equal to one stored earlier in the same pass was stored before,
// though its files were written ahead, before that one was recorded; as after a dropped session.
TEST(ReceiverNoUidlTest, MessageEqualToOneStoredInThePassStoredBefore)
{
    TNoUidlServer server({Message("same"), Message("same"), Message("other")});
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    TPelvorOpt options = OptionsFor(server, folder.path());
    TRecordingContext ctx(options);
    TMailReceiver().ReceiveMails(ctx);
    EXPECT_EQ(ctx.Logs.filter(QStringLiteral("Deleting mail stored before")), QStringList{"Deleting mail stored before, mail No.: 1"})
        << ctx.Logs.join('\n').toStdString();
    EXPECT_EQ(ctx.Succeeded, 2);
    EXPECT_EQ(ctx.Failed, 0);
    EXPECT_EQ(server.MessageCount(), 0);
    EXPECT_EQ(QDir(options.InboxDir()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing left but the two inbox files";
}

} // namespace
