// A POP3 session whose commands go out in batches: libcurl connects, switches to TLS (STLS) and logs
// in; then the commands of a batch are sent together and their answers read back one by one in the
// order sent (RFC 2449 PIPELINING), so a batch waits for the server once, not once per command.
// Everything goes over the one connection libcurl made: a lost connection ends the session and no
// new one is opened on its own. A refused command ("-ERR") keeps the session.
#pragma once
#include "platform/uSysUtils.h"
#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <functional>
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

// The answer to one command.
struct TPop3Answer {
    bool Ok = false;          // "+OK"
    QByteArray Status;        // the status line without its line break
    QByteArray Data;          // the lines of a multi-line answer kept in memory (none with a sink)
    // The server's error text of a refused command ("-ERR"), or the reason no answer came.
    QString ErrorText() const;
    // The answer itself when the command was carried out; raises EPop3Error with ErrorText() when
    // it was refused.
    const TPop3Answer& Accepted() const;
};

class TPop3Pipeline {
public:
    TPop3Pipeline();
    ~TPop3Pipeline();  // Disconnect()
    TPop3Pipeline(const TPop3Pipeline&) = delete;
    TPop3Pipeline& operator=(const TPop3Pipeline&) = delete;

    // Called while the connection is made and at every read from the server (and while waiting
    // for it); true aborts, which closes the connection without QUIT.
    void SetAbortCheck(std::function<bool()> check);

    // Connects and logs in. Raises EPop3Error with the server's error text when it sent one.
    void Connect(const TPop3Settings& settings);
    // True from a successful Connect until the connection is closed or lost.
    bool Connected() const;

    // Queues a command for the next Send. A multi-line answer (multiLine) has its lines, dot-
    // unstuffed, written to sink as they arrive, or kept in the answer's Data without one.
    void Queue(const QByteArray& command, bool multiLine = false, QIODevice* sink = nullptr);
    // Sends the queued commands in one write. Raises EPop3Error when the connection is lost (which
    // closes it).
    void Send();
    // The commands sent whose answers are not read yet.
    int Pending() const;
    // Reads the answer to the oldest command sent and not yet answered. A refusal ("-ERR") is an
    // answer, not an error. Raises EPop3Error when the connection is lost (which closes it) or
    // when the sink of the answer could not take the data (the session stays: the whole answer
    // was read).
    TPop3Answer Read();
    // A command sent and its answer read: Queue, Send, Read (after the answers pending before it).
    TPop3Answer Request(const QByteArray& command, bool multiLine = false, QIODevice* sink = nullptr);

    // Ends the session with QUIT, after reading what is pending; true when the server confirmed
    // it, and so carried out the deletions of the session.
    bool Quit();
    // Ends the session with QUIT when it is open.
    void Disconnect();
    // Closes the connection without QUIT: the server deletes nothing of this session.
    void Abandon();

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
