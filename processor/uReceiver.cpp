#include "uReceiver.h"
#include "core/uAppContext.h"
#include "mail/uMessageParser.h"
#include "platform/uSysUtils.h"
#include "uInboxWriter.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

} // namespace

void TMailReceiver::CreatePOP3SSLHandler()
{
    // TLS 1.2 or newer through STLS, with the server's certificate and host name verified.
    FPOP3.UseTLS = true;
}

void TMailReceiver::SetupPOP3(int Port, const QString& Host, const QString& Password, const QString& AccountName, bool SSL)
{
    FPOP3 = TPop3Settings();
    if (SSL)
        CreatePOP3SSLHandler();
    FPOP3.Host = Host;
    FPOP3.Port = static_cast<quint16>(Port);
    FPOP3.Password = Password;
    FPOP3.UserName = AccountName;
    FPOP3.ConnectTimeoutMs = 10000;
}

void TMailReceiver::ReceiveMails(IDispatchContext& ctx)
{
    ctx.SetPOP3Idle(false);
    // The engine's flags are restored when the pass ends, however it ends.
    const auto idleAgain = qScopeGuard([&ctx] { ctx.SetPOP3Idle(true); });
    FLastInboxStamp = QDateTime();
    const TPelvorOpt& options = ctx.Options();
    TPop3Client client;
    client.SetAbortCheck([&ctx] { return ctx.IsPaused(); });
    SetupPOP3(options.POP3Port(), options.POP3Host(), options.Password(), options.AccountName(), options.POP3SSL());

    const QString connecting = QStringLiteral("Connect to server: %1").arg(FPOP3.Host);
    ctx.ShowStatus(QStringLiteral("Connecting..."), connecting, 0);
    ctx.AddLog(connecting);
    if (ctx.IsPaused())
        return;
    try {
        client.Connect(FPOP3);
        ctx.ShowStatus(QStringLiteral("Connecting..."), QStringLiteral("POP3 server connected successfully"), 0);
        ctx.AddLog(QStringLiteral("POP3 server connected successfully"));
    } catch (...) {
        const QString failed = QStringLiteral("Failed to connect to server: %1").arg(FPOP3.Host);
        ctx.ShowStatus(QStringLiteral("Connecting..."), failed, 2);
        ctx.AddLog(failed + QStringLiteral("; ") + ExceptionMessage(std::current_exception()));
        if (!ctx.IsPaused())
            IdleAndCancelPOP3(ctx, client);
        return;
    }

    ctx.ShowStatus(QStringLiteral("POP3 Authenticating..."), QString(), 0);
    ctx.AddLog(QStringLiteral("POP3 Authenticating..."));
    if (ctx.IsPaused())
        return;
    ctx.ShowStatus(QStringLiteral("POP3 Authenticating..."), QStringLiteral("POP3 Authenticated successfully"), 1);
    ctx.AddLog(QStringLiteral("POP3 Authenticated successfully"));

    ctx.SetCanPause(false);
    // From here on Pause is not offered: nothing may cut a transfer or the final QUIT short.
    client.SetAbortCheck({});
    const auto quit = qScopeGuard([&ctx, &client] {
        if (client.Connected())
            client.Disconnect();  // QUIT: the server now removes the messages marked deleted
        ctx.SetCanPause(true);
    });
    if (ctx.IsPaused())
        return;
    const int count = client.MessageCount();
    int counter = 0;
    for (int i = count; i >= 1; --i) {
        if (ctx.IsPaused())
            return;
        if (!ReceiveMessage(ctx, client, i, ++counter, count))
            return;  // the failure closed the connection
    }
}

bool TMailReceiver::ReceiveMessage(IDispatchContext& ctx, TPop3Client& client, int msgNum, int counter, int count)
{
    enum { stDelete = 0, stSummary = 1, stReceive = 2 } stage = stDelete;
    FLastAttachmentName.clear();
    try {
        const QString analyzing = QStringLiteral("Analyzing mail to see if it is new, %1 of %2").arg(counter).arg(count);
        ctx.ShowStatus(QStringLiteral("Receiving..."), analyzing, 0);
        ctx.AddLog(analyzing);
        try {
            client.RetrieveHeader(msgNum);
        } catch (...) {
            stage = stSummary;
            throw;
        }
        const QString receiving = QStringLiteral("Receiving mail, mail No.: %1").arg(msgNum);
        ctx.ShowStatus(QStringLiteral("Receiving..."), receiving, 0);
        ctx.AddLog(receiving);
        try {
            SaveMailToInbox(client, ctx.Options(), msgNum);
            ctx.RefreshFileList();
        } catch (...) {
            stage = stReceive;
            throw;
        }
        ctx.ShowStatus(QStringLiteral("Deleting..."), FLastAttachmentName, 0);
        ctx.AddLog(QStringLiteral("Deleting..., ") + FLastAttachmentName);
        client.Delete(msgNum);
        ctx.CountSucceeded();
        ctx.ShowStatus(QStringLiteral("One mail received successfully"), FLastAttachmentName, 1);
        ctx.AddLog(QStringLiteral("One mail received successfully, ") + FLastAttachmentName);
        FLastAttachmentName.clear();
        ctx.ShowLastSuccessTime();
        return true;
    } catch (...) {
        ctx.CountFailed();
        const QString text = stage == stSummary ? QStringLiteral("Failed to get the summary of the mail")
            : stage == stReceive                ? QStringLiteral("Failed to receive mail")
                                                : QStringLiteral("Failed to delete the reveived mail from server");
        ctx.ShowStatus(QStringLiteral("Deleting..."), text, 2);
        ctx.AddLog(text);
        IdleAndCancelPOP3(ctx, client);
        return false;
    }
}

void TMailReceiver::SaveMailToInbox(TPop3Client& client, const TPelvorOpt& options, int MsgNum)
{
    if (client.MessageCount() == 0)
        return;
    // The message goes to a temporary file first, so that a large one is held in memory only in
    // the pieces being decoded.
    QTemporaryFile raw(QDir::tempPath() + QStringLiteral("/pelvor-pop3-XXXXXX"));
    if (!raw.open())
        throw EInOutError(QStringLiteral("Cannot create a temporary file. %1").arg(raw.errorString()), 0);
    client.Retrieve(MsgNum, raw);
    if (!raw.flush())
        throw EInOutError(QStringLiteral("Cannot write a temporary file. %1").arg(raw.errorString()), 0);

    TMessageParser message;
    message.LoadFromFile(raw.fileName());
    TInboxMail mail;
    mail.From = DecodeHeader(message.FromAddress());
    mail.To = DecodeHeader(message.ToText());
    mail.Cc = DecodeHeader(message.CcText());
    // The receiver's own decoder reads the header as written (the parser's decoded subject would
    // leave it nothing to do).
    mail.Subject = DecodeHeader(message.RawSubject());
    mail.Body = message.HtmlBody();

    if (options.InboxDir().isEmpty())
        throw Exception(QStringLiteral("The inbox folder is not set"));
    if (message.AttachmentCount() > 0 && options.AttFilesDir().isEmpty())
        throw Exception(QStringLiteral("The attachment folder is not set"));

    // Attachments first, the inbox file last: a reader that sees the mail file finds its
    // attachments. When anything fails, the files of this message are removed again; the message
    // stays on the server and comes again in the next pass.
    try {
        for (int k = 0; k < message.AttachmentCount(); ++k) {
            const QString name = SafeAttachmentName(DecodeHeader(message.AttachmentName(k)), message.AttachmentContentType(k));
            const QString path = FreeAttachmentPath(options.AttFilesDir(), name);
            SaveFileAtomically(path, [&message, k](QIODevice& out) { message.WriteAttachment(k, out); });
            mail.AttachmentPaths.append(path);
            FLastAttachmentName += QFileInfo(path).fileName() + kCRLF;
        }
        // The names taken earlier in this pass need not be tried again: the search starts after
        // the last one (a pass writes many mails within one second, and trying every taken name
        // again for each mail grows with the square of their number).
        QDateTime when = QDateTime::currentDateTime();
        if (FLastInboxStamp.isValid() && when <= FLastInboxStamp)
            when = FLastInboxStamp.addSecs(1);
        const QString inboxPath = FreeInboxPath(options.InboxDir(), when);
        WriteInboxFile(mail, inboxPath);
        FLastInboxStamp = QDateTime::fromString(QFileInfo(inboxPath).completeBaseName(), QStringLiteral("yyyyMMddHHmmss"));
    } catch (...) {
        for (const QString& path : mail.AttachmentPaths)
            QFile::remove(path);
        FLastAttachmentName.clear();
        throw;
    }
}

void TMailReceiver::IdleAndCancelPOP3(IDispatchContext& ctx, TPop3Client& client)
{
    // The pass ends here, so the connection is closed before the idle wait: a long wait could
    // outlast the server's patience, and a connection it drops loses the deletions of this
    // session, which only QUIT carries out. The texts come in their usual order.
    if (client.Connected())
        client.Disconnect();
    ctx.IdleAndCancelPOP3();
}
