// A POP3 session on one connection: log in, count, fetch, mark deleted, and QUIT, which makes the
// server carry out the deletions. A request the server refuses ends the session (libcurl closes it
// with QUIT); a connection that breaks (an aborted or failed transfer, the process dying) deletes
// nothing; a message that cannot be stored locally fails its request but keeps the session.
#pragma once
#include "platform/uSysUtils.h"
#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <memory>

// A failed connect, login or request. The message is the server's error text when it sent one.
class EPop3Error : public Exception {
public:
    using Exception::Exception;
};

// The unique ids by message number in the lines of an answer to UIDL ("<number> <id>" per line).
QMap<int, QByteArray> ParseUniqueIds(const QByteArray& listing);

struct TPop3Settings {
    QString Host;
    int Port = 110;
    QString UserName;
    QString Password;
    // Requires STLS: TLS 1.2 or newer, the server's certificate and host name verified.
    bool UseTLS = false;
    // The trusted certificates; empty: the file named by SSL_CERT_FILE, else the system store.
    QString CAFile;
    int ConnectTimeoutMs = 10000;
};

class TPop3Client {
public:
    TPop3Client();
    ~TPop3Client();  // Disconnect()
    TPop3Client(const TPop3Client&) = delete;
    TPop3Client& operator=(const TPop3Client&) = delete;

    // Called while the connection waits or transfers; returning true aborts the running request,
    // which closes the connection without QUIT.
    void SetAbortCheck(std::function<bool()> check);

    // Connects and logs in (a running session is ended first).
    void Connect(const TPop3Settings& settings);
    // True from a successful Connect until Disconnect or a failed request (which ends the session;
    // no later request opens a new one).
    bool Connected() const;
    // The number of messages in the mailbox (STAT).
    int MessageCount();
    // The header lines of a message (TOP n 0); a server without TOP sends the whole message
    // (RETR) and the header part is kept.
    QByteArray RetrieveHeader(int msgNum);
    // The whole message (RETR), written to out as it arrives.
    void Retrieve(int msgNum, QIODevice& out);
    // The unique ids of the messages by number (UIDL); none when the server does not offer UIDL
    // (asked before any message is marked deleted, since finding that out ends the session and a
    // new one is opened).
    std::optional<QMap<int, QByteArray>> UniqueIds();
    // Marks a message deleted (DELE); the server removes it at the end of the session.
    void Delete(int msgNum);
    // Ends the session with QUIT; true when the server confirmed it, and so carried out the
    // deletions of the session. False when no session was open or the connection broke.
    bool Quit();
    // Ends the session with QUIT when it is open.
    void Disconnect();

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
