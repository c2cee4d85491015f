// An SMTP client: one connection to a server, kept open for several mails, with the login, STARTTLS
// and an abort from another thread. Raises ESmtpError on every failure.
#pragma once
#include "platform/uSysUtils.h"
#include <QString>
#include <functional>
#include <memory>

class TMimeMessage;

struct TSmtpSettings {
    QString Host;
    int Port = 25;
    QString HeloName;  // the name the client greets the server with (EHLO / HELO)
    QString UserName;  // empty: no login
    QString Password;
    // The connection starts in plain text and must switch to TLS with STARTTLS; TLS 1.2 or newer,
    // the server's certificate and host name verified.
    bool RequireTls = false;
    // The certificates to trust; empty: the file named by SSL_CERT_FILE, else the system's store.
    QString CaFile;
    int ConnectTimeoutMs = 10000;
};

// Where a failure happened: before the login (no connection, no TLS), at the login, or while a mail
// was sent. Dropped: the server had closed the kept connection before the mail, which it did not
// answer at all, so nothing of it was taken; connect again and send it once more.
enum class TSmtpStage { Connect, Login, Send, Dropped };

class ESmtpError : public Exception {
public:
    ESmtpError(TSmtpStage stage, const QString& message)
        : Exception(message)
        , FStage(stage)
    {
    }
    TSmtpStage Stage() const { return FStage; }

private:
    TSmtpStage FStage;
};

class TSmtpClient {
public:
    TSmtpClient();
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // Settings for the next Connect; an open connection is closed first.
    void Setup(const TSmtpSettings& settings);
    const TSmtpSettings& Settings() const;
    // Asked about once a second while the client waits for the server; true aborts the running
    // connect or transfer (ESmtpError). May be empty.
    void SetAbortCheck(std::function<bool()> abortCheck);

    // Connects, greets, switches to TLS when required and logs in, all in one exchange with the
    // server. A failure before the login raises ESmtpError with TSmtpStage::Connect, a refused or
    // impossible login one with TSmtpStage::Login; the connection is then closed.
    void Connect();
    // True while the connection is open and the server has not closed it since the last exchange.
    bool Connected() const;
    // Sends one mail over the open connection (ESmtpError with TSmtpStage::Send or ::Dropped, or
    // EMessageBuildError when an attachment cannot be read meanwhile). The connection stays open
    // after a success.
    void Send(const TMimeMessage& message);
    // Says goodbye to the server (QUIT) and closes the connection; nothing when none is open.
    void Disconnect();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
