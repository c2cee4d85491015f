// A minimal POP3 server on 127.0.0.1 for the receiver's tests with servers that behave unlike
// dovecot: a mailbox that outlives its sessions, deletions carried out at QUIT only, the commands
// named in Refuse answered "-ERR", and every command recorded (each new session as "CONNECT", the
// password as "PASS"). The first session that gets DropAfter is closed without a word at its next
// command, as a server that ends a session does.
#pragma once
#include "FakeLineServer.h"
#include <QList>
#include <QSet>
#include <QStringList>
#include <mutex>

class TFakePop3Mailbox {
public:
    // refuse: the verbs answered "-ERR Unknown command" ("UIDL", "TOP").
    TFakePop3Mailbox(QList<QByteArray> messages, QSet<QByteArray> refuse)
        : FMessages(std::move(messages))
        , FRefuse(std::move(refuse))
    {
    }

    // A plain message from a@example.org to b@example.org with the subject and a body naming it.
    static QByteArray Message(const QByteArray& subject)
    {
        return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + subject + "\r\n\r\nbody of " + subject + "\r\n";
    }

    int Port() const { return FServer.Port(); }
    // The command after which the session is dropped (the server's thread reads it).
    void SetDropAfter(const QByteArray& command)
    {
        std::lock_guard lock(FMutex);
        FDropAfter = command;
    }
    int MessageCount()
    {
        std::lock_guard lock(FMutex);
        return int(FMessages.size());
    }
    QStringList Commands()
    {
        std::lock_guard lock(FMutex);
        return FCommands;
    }

private:
    void Serve(testsupport::TFakeLineServer& server, QTcpSocket& socket)
    {
        const auto send = [&socket](const QByteArray& text) { testsupport::TFakeLineServer::Send(socket, text); };
        QSet<int> marked;
        bool dropNext = false;
        {
            std::lock_guard lock(FMutex);
            FCommands.append(QStringLiteral("CONNECT"));
        }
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
            FCommands.append(QString::fromLatin1(verb == "PASS" ? verb : *line));
            const bool valid = number >= 1 && number <= FMessages.size() && !marked.contains(number);
            if (FRefuse.contains(verb)) {
                send("-ERR Unknown command: " + verb + "\r\n");
            } else if (verb == "CAPA") {
                QByteArray capabilities = "+OK\r\nUSER\r\n";
                for (const QByteArray& offered : {QByteArray("TOP"), QByteArray("UIDL")})
                    if (!FRefuse.contains(offered))
                        capabilities += offered + "\r\n";
                send(capabilities + ".\r\n");
            } else if (verb == "STAT") {
                send("+OK " + QByteArray::number(FMessages.size() - marked.size()) + " 100\r\n");
            } else if (verb == "UIDL") {
                QByteArray listing = "+OK\r\n";
                for (int i = 1; i <= FMessages.size(); ++i)
                    if (!marked.contains(i))
                        listing += QByteArray::number(i) + " uid-" + QByteArray::number(qHash(FMessages[i - 1])) + "\r\n";
                send(listing + ".\r\n");
            } else if ((verb == "RETR" || verb == "TOP") && valid) {
                QByteArray text = FMessages[number - 1];
                if (verb == "TOP")
                    text.truncate(text.indexOf("\r\n\r\n") + 4);
                send("+OK\r\n" + text + ".\r\n");
            } else if (verb == "DELE" && valid) {
                marked.insert(number);
                send("+OK\r\n");
                dropNext = !FDropAfter.isEmpty() && *line == FDropAfter;
                if (dropNext)
                    FDropAfter.clear();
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
    QByteArray FDropAfter;
    QList<QByteArray> FMessages;
    const QSet<QByteArray> FRefuse;
    QStringList FCommands;
    // Last, so that it stops before the members its thread uses go.
    testsupport::TFakeLineServer FServer{[this](testsupport::TFakeLineServer& server, QTcpSocket& socket) { Serve(server, socket); }};
};
