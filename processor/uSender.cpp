#include "uSender.h"
#include "core/uEMXmlParser.h"
#include "core/uMailFileNames.h"
#include "core/uXmlFile.h"
#include "mail/uMessageBuilder.h"
#include "mail/uSmtpClient.h"
#include "processor/uMailFileMove.h"
#include "processor/uSentOutboxRecord.h"
#include "util/Base64.h"
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>

namespace {

const int BatchSize = 10;

// Appended to the body of a NoReply mail: ten carriage returns (each ends a line), then one line.
QString NoReplyFooter()
{
    const QString hyphens(100, QLatin1Char('-'));
    return QString(10, QLatin1Char('\r')) + hyphens + QStringLiteral(" Please do not reply to the email") + hyphens;
}

// What tells a file apart from another one of the same name: its size and modification time.
QString FileIdentity(const QFileInfo& info)
{
    return QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

bool IsRegularFile(const QFileInfo& info) { return info.isFile() && !info.isSymLink(); }

// An attachment's Base64 data: held, or left where it lies in the mail file.
struct TAttachmentData {
    QByteArray Text;
    TFiledataInFile InFile;
};

} // namespace

// The mail of one outbox file, as it is sent.
struct TOutboxSender::TOutboxMail {
    bool Readable = false;
    QString ReadError;  // why it is not readable, when it is not
    QString FromAddr;
    QString Subject;
    QStringList To, Cc, Bcc;
    QStringList Body;
    QStringList AttachList;  // file names or paths, as the file gives them
    QList<TAttachmentData> AttachData;  // their Base64 data, entry i belonging to name i
};

TOutboxSender::TOutboxSender()
    : MailSMTP(std::make_unique<TSmtpClient>())
    , FFolderCheck(&FolderWriteError)
{
}

TOutboxSender::~TOutboxSender() = default;

void TOutboxSender::SendOutboxFiles(IDispatchContext& ctx)
{
    ctx.SetSMTPIdle(false);
    const auto endOfPass = qScopeGuard([this, &ctx] {
        MailSMTP->Disconnect();
        MailSMTP->SetAbortCheck({});
        ctx.SetSMTPIdle(true);
    });
    const TPelvorOpt& options = ctx.Options();
    QString name;
    if (!GetNextXmlFile(ctx, name)) {
        ctx.ShowStatus(QStringLiteral("Outbox Checking..."), QStringLiteral("No Eamil to send"), skNormal);
        ctx.AddLog(QStringLiteral("No Eamil to send"));
        return;
    }
    SetupSMTP(options);
    MailSMTP->SetAbortCheck([&ctx] { return ctx.IsPaused(); });
    if (!ConnectSMTP(ctx))
        return;
    while (GetNextXmlFile(ctx, name)) {
        const QString path = options.OutboxDir() + name;
        if (!IsRegularFile(QFileInfo(path))) {
            // Gone (or replaced by something that is no file) since the batch was made.
            FXmlFileList.removeFirst();
            continue;
        }
        // Taken before the file is read, so that the record names the content that was sent;
        // without a record (no log folder) nothing asks for it, and its digest of the whole file
        // is not made.
        const TOutboxFileIdentity identity = TSentOutboxRecord(options.LogFilePath()).Enabled()
            ? IdentifyOutboxFile(options.OutboxDir(), name)
            : TOutboxFileIdentity();
        // A mail whose file could neither leave the outbox nor be recorded as sent would go
        // again at the next start: it waits in the outbox until one of them can be done.
        if (const QString why = WouldBeSentAgain(options, identity); !why.isEmpty()) {
            const QString text = QStringLiteral("The mail file %1 is not sent: %2; it stays in the outbox").arg(name, why);
            ctx.ShowStatus(QStringLiteral("Sending..."), text, skFailure);
            ctx.AddLog(text);
            return;
        }
        // A fresh document for every file: nothing of an earlier mail can reach this one.
        TEMXmlParser document;
        TOutboxMail mail = ReadOutboxFile(path, options, document);
        if (ctx.IsPaused())
            return;
        bool recorded = false;
        switch (SendMail(ctx, mail, document, name, identity, recorded)) {
        case TSendResult::Sent:
            MoveToSentFiles(ctx, name, identity, recorded);
            FXmlFileList.removeFirst();
            ctx.RefreshFileList();
            ctx.Sleep(500);
            break;
        case TSendResult::Failed:
            MoveToInboxError(ctx, name);
            FXmlFileList.removeFirst();
            ctx.RefreshFileList();
            ctx.Sleep(1000);
            return;
        case TSendResult::NotSent:
            return;
        }
    }
}

bool TOutboxSender::GetNextXmlFile(IDispatchContext& ctx, QString& name)
{
    name.clear();
    if (FXmlFileList.isEmpty())
        FillXmlFileList(ctx);
    if (FXmlFileList.isEmpty())
        return false;
    name = FXmlFileList.first();
    return true;
}

void TOutboxSender::FillXmlFileList(IDispatchContext& ctx)
{
    const TPelvorOpt& options = ctx.Options();
    FXmlFileList.clear();
    TSentOutboxRecord record(options.LogFilePath());
    const QList<TSentOutboxEntry> entries = record.Entries();
    const QString folder = RecordedOutboxFolder(options.OutboxDir());
    // Records of files that have left this outbox by other hands go; so does the record of a name
    // that now holds another file.
    QStringList stale;
    for (const TSentOutboxEntry& entry : entries)
        if (entry.File.Folder == folder && !IsRegularFile(QFileInfo(options.OutboxDir() + entry.File.Name)))
            stale.append(entry.File.Name);
    // In the order the file system lists them; the mask matches "*.xml" in any letter case.
    QDirIterator it(options.OutboxDir(), { QStringLiteral("*.xml") }, QDir::Files | QDir::Hidden);
    while (FXmlFileList.size() < BatchSize && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!IsRegularFile(info))
            continue;
        const QString name = info.fileName();
        if (const TSentOutboxEntry* entry = TSentOutboxRecord::Find(entries, folder, name)) {
            if (TSentOutboxRecord::Matches(*entry, info)) {
                // Sent already: never again; out of the outbox as soon as that works.
                FinishSentFile(ctx, record, *entry);
                continue;
            }
            stale.append(name);
        }
        const QString identity = FileIdentity(info);
        if (FDoneFiles.value(name) == identity)
            continue;
        FDoneFiles.remove(name);
        if (FHeldFiles.contains(name)) {
            if (FHeldFiles.value(name) == identity) {
                RetryHeldFile(options, name);
                continue;
            }
            FHeldFiles.remove(name);
        }
        FXmlFileList.append(name);
    }
    record.Remove(folder, stale);
}

bool TOutboxSender::FinishSentFile(IDispatchContext& ctx, TSentOutboxRecord& record, const TSentOutboxEntry& entry)
{
    const TPelvorOpt& options = ctx.Options();
    const QString source = options.OutboxDir() + entry.File.Name;
    QString text;
    const QFileInfo copy(entry.SentCopy);
    if (!entry.SentCopy.isEmpty() && copy.isFile() && copy.size() == entry.File.Size) {
        // Its copy is in the sent-files folder already: a second one would only be a duplicate.
        if (!QFile::remove(source))
            return false;
        text = QStringLiteral("The sent mail file %1 has been removed from the outbox; its copy is %2").arg(entry.File.Name, entry.SentCopy);
    } else {
        const TMoveOutcome outcome = MoveMailFile(source, options.SentFilesDir(), entry.File.Name);
        if (outcome.Result == TMoveResult::CopiedSourceKept) {
            TSentOutboxEntry copied = entry;
            copied.SentCopy = outcome.Target;
            record.Put(copied);
        }
        if (outcome.Result != TMoveResult::Moved)
            return false;
        text = QStringLiteral("The sent mail file %1 has been moved to %2").arg(entry.File.Name, outcome.Target);
    }
    ctx.AddLog(text);
    record.Remove(entry.File.Folder, { entry.File.Name });
    return true;
}

TSmtpSettings SenderSmtpSettings(const TPelvorOpt& options)
{
    TSmtpSettings settings;
    settings.Host = options.SMTPHost();
    settings.Port = options.SMTPPort();
    settings.HeloName = QStringLiteral("Send");
    settings.UserName = options.EMailAddr();
    settings.Password = options.Password();
    settings.RequireTls = options.SMTPSSL();
    settings.ConnectTimeoutMs = 10000;
    return settings;
}

void TOutboxSender::SetupSMTP(const TPelvorOpt& options)
{
    MailSMTP->Setup(SenderSmtpSettings(options));
}

bool TOutboxSender::ConnectSMTP(IDispatchContext& ctx)
{
    const QString host = MailSMTP->Settings().Host;
    const QString connecting = QStringLiteral("Connecting...");
    const QString authenticating = QStringLiteral("SMTP Authenticating...");
    QString text = QStringLiteral("Connect to server: %1").arg(host);
    ctx.ShowStatus(connecting, text, skNormal);
    ctx.AddLog(text);
    // The client connects and logs in in one exchange; its error says which of the two failed.
    QString loginError;
    try {
        MailSMTP->Connect();
    } catch (const ESmtpError& e) {
        if (e.Stage() != TSmtpStage::Login) {
            text = QStringLiteral("Failed to connect to server: %1").arg(host);
            ctx.ShowStatus(connecting, text, skFailure);
            ctx.AddLog(text + QStringLiteral("; ") + e.Message());
            if (!ctx.IsPaused())
                ctx.IdleAndCancelSMTP();
            MailSMTP->Disconnect();
            return false;
        }
        loginError = e.Message();
    }
    text = QStringLiteral("SMTP server connected successfully");
    ctx.ShowStatus(connecting, text, skNormal);
    ctx.AddLog(text);
    ctx.ShowStatus(authenticating, QString(), skNormal);
    ctx.AddLog(authenticating);
    if (!loginError.isNull()) {
        text = QStringLiteral("SMTP failed to authenticate UserID: %1").arg(MailSMTP->Settings().UserName);
        ctx.ShowStatus(authenticating, text, skFailure);
        ctx.AddLog(text);
        if (!ctx.IsPaused())
            ctx.IdleAndCancelSMTP();
        MailSMTP->Disconnect();
        return false;
    }
    text = QStringLiteral("SMTP Authenticated successfully");
    ctx.ShowStatus(authenticating, text, skSuccess);
    ctx.AddLog(text);
    return true;
}

TOutboxSender::TOutboxMail TOutboxSender::ReadOutboxFile(const QString& path, const TPelvorOpt& options, TEMXmlParser& document) const
{
    TOutboxMail mail;
    // Large attachment data stays in the file until it is decoded from there, a piece at a time.
    mail.Readable = document.LoadFromFileLeavingData(path, &mail.ReadError);
    document.SetStatus(TStatus::Sent);
    document.SetDeliverykind(TDeliveryKind::Outbound);
    mail.FromAddr = document.From().trimmed().isEmpty() ? options.AccountName() : document.From();
    mail.Subject = document.Subject();
    document.SetEMailType(options.EMailType());
    for (int i = 0; i < document.ToItemsCount(); ++i)
        mail.To.append(document.GetToItem(i));
    for (int i = 0; i < document.CcItemsCount(); ++i)
        mail.Cc.append(document.GetCcItem(i));
    for (int i = 0; i < document.BccItemsCount(); ++i)
        mail.Bcc.append(document.GetBccItem(i));
    if (options.EMailType() == TEmailType::NoReply)
        mail.Body = SplitLines(JoinLines(document.Body()) + NoReplyFooter());
    else
        mail.Body = document.Body();
    for (int i = 0; i < document.AttachmentCount(); ++i) {
        const TAttachment* attachment = document.GetAttachment(i);
        if (attachment->Filename().isEmpty())
            continue;
        mail.AttachList.append(attachment->Filename());
        // Taken out of the document, so that the mail holds the only copy and can let it go once
        // it is decoded into its file.
        mail.AttachData.append({ attachment->Filedata(), attachment->FiledataInFile() });
        document.GetAttachment(i)->SetFiledata(QByteArray());
    }
    return mail;
}

namespace {

enum class TDecodeResult { Written, NotBase64, ReadFailed, WriteFailed };

// Gives the next piece of an attachment's Base64 text into a buffer: its size, 0 at the end, -1
// when it cannot be read.
using TBase64Reader = std::function<qint64(char* out, qint64 max)>;

TBase64Reader ReaderOf(const QByteArray& text)
{
    return [&text, at = qsizetype(0)](char* out, qint64 max) mutable {
        const qint64 n = std::min<qint64>(max, text.size() - at);
        std::memcpy(out, text.constData() + at, size_t(n));
        at += n;
        return n;
    };
}

// Reads the text where it lies in the mail file; the file cut short since it was read fails.
TBase64Reader ReaderOf(const TFiledataInFile& inFile)
{
    return [&inFile, at = qint64(0)](char* out, qint64 max) mutable -> qint64 {
        const qint64 n = std::min(max, inFile.Length - at);
        if (n == 0)
            return 0;
        if (!inFile.Read(at, out, n))
            return -1;
        at += n;
        return n;
    };
}

// Decodes Base64 text into out piece by piece, straight from the text as the mail file holds it:
// white space is skipped, everything else is strict, and neither the text without its white
// space nor the decoded bytes are ever held whole.
TDecodeResult DecodeBase64Pieces(const TBase64Reader& read, QIODevice& out)
{
    constexpr qsizetype kPiece = 48 * 1024;  // characters, a multiple of 4
    // One group more than a piece: the last group read is decoded only once more text follows
    // it, since only the text's very last group may hold "=".
    QByteArray chars(kPiece + 4, Qt::Uninitialized);
    QByteArray bytes(kPiece / 4 * 3, Qt::Uninitialized);
    QByteArray text(kPiece, Qt::Uninitialized);
    qsizetype filled = 0;
    const auto decode = [&chars, &bytes, &out](qsizetype n, bool last) {
        if (!last && (chars[n - 1] == '=' || chars[n - 2] == '='))
            return TDecodeResult::NotBase64;
        const quint32 size = DecodedLength(chars.constData(), quint32(n));
        if (!DecodeBase64Buffer(chars.constData(), quint32(n), bytes.data()))
            return TDecodeResult::NotBase64;
        return out.write(bytes.constData(), size) == qint64(size) ? TDecodeResult::Written : TDecodeResult::WriteFailed;
    };
    for (;;) {
        const qint64 got = read(text.data(), text.size());
        if (got < 0)
            return TDecodeResult::ReadFailed;
        if (got == 0)
            break;
        for (const char c : QByteArrayView(text.constData(), got)) {
            if (IsBase64WhiteSpace(c))
                continue;
            chars[filled++] = c;
            if (filled == chars.size()) {
                const TDecodeResult result = decode(kPiece, false);
                if (result != TDecodeResult::Written)
                    return result;
                std::memcpy(chars.data(), chars.constData() + kPiece, 4);
                filled = 4;
            }
        }
    }
    return decode(filled, true);
}

// The file to send for attachment k: its data decoded into a file of its bare name in the private
// folder, or, when it has no data, the file its name points to, which is left in place. Empty,
// with the reason in error, when neither works.
QString AttachmentFile(const QString& fileName, const TAttachmentData& data, const QString& folder, int k, QString& error)
{
    // Data left in the mail file always holds more than white space.
    if (!data.InFile.IsSet() && !HasBase64Data(data.Text)) {
        // Only a full path names a file of the user's; a relative one would be taken from
        // wherever the processor happens to run.
        if (QFileInfo(fileName).isRelative()) {
            error = QStringLiteral("The attachment %1 has no data and its path is not a full path").arg(fileName);
            return {};
        }
        if (IsRegularFile(QFileInfo(fileName)))
            return fileName;
        error = QStringLiteral("The attachment %1 has no data and there is no such file").arg(fileName);
        return {};
    }
    // One sub-folder per attachment, so that two of the same name both keep it.
    const QString dir = folder + QStringLiteral("/%1").arg(k);
    const QString path = dir + QLatin1Char('/') + SafeAttachmentName(fileName, QString());
    QFile file(path);
    const auto writeError = [&] {
        error = QStringLiteral("The attachment %1 could not be written to %2: %3").arg(fileName, path, file.errorString());
        return QString();
    };
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly))
        return writeError();
    // Base64 that is not empty always gives at least one byte.
    switch (DecodeBase64Pieces(data.InFile.IsSet() ? ReaderOf(data.InFile) : ReaderOf(data.Text), file)) {
    case TDecodeResult::NotBase64:
        file.remove();
        error = QStringLiteral("The data of the attachment %1 is not valid Base64").arg(fileName);
        return {};
    case TDecodeResult::ReadFailed:
        file.remove();
        error = QStringLiteral("The data of the attachment %1 could not be read from the mail file: %2").arg(fileName, data.InFile.File->errorString());
        return {};
    case TDecodeResult::WriteFailed:
        return writeError();
    case TDecodeResult::Written:
        break;
    }
    if (!file.flush())
        return writeError();
    return path;
}

} // namespace

TOutboxSender::TSendResult TOutboxSender::SendMail(IDispatchContext& ctx, TOutboxMail& mail, TEMXmlParser& document, const QString& name,
                                                   const TOutboxFileIdentity& identity, bool& recorded)
{
    const TPelvorOpt& options = ctx.Options();
    const QString sending = QStringLiteral("Sending...");
    const QString failed = QStringLiteral("Failed to send mail:");
    const QString s = QStringLiteral("%1[File Name: %2]").arg(mail.Subject, name);
    const QString failedText = failed + s + QStringLiteral(" to ") + JoinLines(mail.To);

    if (!mail.Readable) {
        QString reason = QStringLiteral("The file is not a readable mail file");
        if (!mail.ReadError.isEmpty())
            reason += QStringLiteral(": ") + mail.ReadError;
        return ReportFailure(ctx, document, failedText, reason);
    }
    if (options.EMailAddr() != mail.FromAddr) {
        const QString text = QStringLiteral("The from address %1 read from xml file is different with the user setup EMail address %2")
                                 .arg(mail.FromAddr, options.EMailAddr());
        ctx.ShowStatus(sending, text, skFailure);
        ctx.AddLog(text);
        return TSendResult::Failed;
    }

    // Decoded attachments live in a private folder that goes, with everything in it, when the
    // send ends.
    QTemporaryDir attachFolder(QDir::tempPath() + QStringLiteral("/pelvor-attach-XXXXXX"));
    if (!attachFolder.isValid() && !mail.AttachList.isEmpty())
        return ReportFailure(ctx, document, failedText, QStringLiteral("No temporary folder for the attachments: %1").arg(attachFolder.errorString()));
    TOutgoingMail outgoing;
    outgoing.FromName = options.AccountName();
    outgoing.FromAddress = options.EMailAddr();
    outgoing.To = mail.To;
    outgoing.Cc = mail.Cc;
    outgoing.Bcc = mail.Bcc;
    outgoing.Subject = mail.Subject;
    outgoing.Html = JoinLines(mail.Body);
    for (int k = 0; k < mail.AttachList.size(); ++k) {
        QString error;
        const QString file = AttachmentFile(mail.AttachList[k], mail.AttachData[k], attachFolder.path(), k, error);
        mail.AttachData[k] = {};  // the file holds it now: not kept through the send
        if (file.isEmpty())
            return ReportFailure(ctx, document, failedText, error);
        outgoing.AttachmentFiles.append(file);
    }
    std::unique_ptr<TMimeMessage> message;
    try {
        message = std::make_unique<TMimeMessage>(outgoing);
    } catch (const EMessageBuildError& e) {
        return ReportFailure(ctx, document, failedText, e.Message());
    }
    if (message->EnvelopeRecipients().isEmpty())
        return ReportFailure(ctx, document, failedText, QStringLiteral("The mail has no recipients"));

    ctx.SetCanPause(false);
    const auto canPauseAgain = qScopeGuard([&ctx] { ctx.SetCanPause(true); });
    if (ctx.IsPaused())
        return TSendResult::NotSent;
    ctx.ShowStatus(sending, s, skNormal);
    // A connection the server has closed since the last mail is made again first; when that
    // fails, the mail has not been tried and stays in the outbox.
    const auto reconnect = [&] {
        if (ConnectSMTP(ctx))
            return true;
        ctx.ShowStatus(sending, failed, skFailure);
        ctx.AddLog(failedText);
        return false;
    };
    if (!MailSMTP->Connected() && !reconnect())
        return TSendResult::NotSent;
    try {
        try {
            MailSMTP->Send(*message);
        } catch (const ESmtpError& e) {
            // Closed by the server before it took anything of this mail: connect, send once more.
            if (e.Stage() != TSmtpStage::Dropped)
                throw;
            if (!reconnect())
                return TSendResult::NotSent;
            MailSMTP->Send(*message);
        }
    } catch (const Exception& e) {
        return ReportFailure(ctx, document, failedText, e.Message());
    }
    // The server has taken the mail: the record comes first, before anything else can go wrong
    // or take time, so that a kill from here on never sends it twice.
    const QString recordError = RecordSent(options, identity, recorded);
    const QString text = QStringLiteral("%1 has been sent successfully to %2").arg(s, mail.To.join(QLatin1Char(';')));
    ctx.ShowStatus(sending, text, skSuccess);
    ctx.AddLog(text);
    if (!recordError.isEmpty())
        ctx.AddLog(QStringLiteral("The sent mail file %1 could not be recorded as sent: %2").arg(name, recordError));
    document.SetSenton(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
    ctx.CountSucceeded();
    ctx.ShowLastSuccessTime();
    return TSendResult::Sent;
}

// A failed send, also one that failed for a reason of the mail itself (no recipients, a bad
// attachment): counted and reported, then the idle wait and the end of the connection, so that
// every failed mail ends its pass alike.
TOutboxSender::TSendResult TOutboxSender::ReportFailure(IDispatchContext& ctx, TEMXmlParser& document, const QString& text, const QString& reason)
{
    document.SetStatus(TStatus::Error);
    ctx.CountFailed();
    ctx.ShowStatus(QStringLiteral("Sending..."), QStringLiteral("Failed to send mail:"), skFailure);
    ctx.AddLog(text + QStringLiteral(" - ") + reason);
    ctx.IdleAndCancelSMTP();
    MailSMTP->Disconnect();
    return TSendResult::Failed;
}

QString TOutboxSender::RecordSent(const TPelvorOpt& options, const TOutboxFileIdentity& identity, bool& recorded)
{
    recorded = false;
    TSentOutboxRecord record(options.LogFilePath());
    if (!record.Enabled())
        return {};
    if (!identity.IsValid())
        return QStringLiteral("The file could not be read");
    const QString error = record.Put(TSentOutboxEntry { identity, QString() });
    recorded = error.isEmpty();
    return error;
}

QString TOutboxSender::WouldBeSentAgain(const TPelvorOpt& options, const TOutboxFileIdentity& identity) const
{
    // A file that can leave the outbox is moved to the sent-files folder or, failing that,
    // renamed where it lies.
    const QString outboxError = FFolderCheck(options.OutboxDir());
    if (outboxError.isEmpty())
        return {};
    const TSentOutboxRecord record(options.LogFilePath());
    QString recordError;
    if (!record.Enabled())
        recordError = QStringLiteral("no log folder is set");
    else if (!identity.IsValid())
        recordError = QStringLiteral("the file cannot be read");
    else if (const QString folder = QFileInfo(record.Path()).path() + QLatin1Char('/'); !QDir().mkpath(folder))
        recordError = QStringLiteral("the folder %1 cannot be made").arg(folder);
    else
        recordError = FFolderCheck(folder);
    if (recordError.isEmpty())
        return {};
    return QStringLiteral("the outbox cannot be changed (%1) and the record of sent files cannot be written (%2), so it could be sent again")
        .arg(outboxError, recordError);
}

void TOutboxSender::MoveToSentFiles(IDispatchContext& ctx, const QString& name, const TOutboxFileIdentity& identity, bool recorded)
{
    const TPelvorOpt& options = ctx.Options();
    const QString source = options.OutboxDir() + name;
    TSentOutboxRecord record(options.LogFilePath());
    const TMoveOutcome outcome = MoveMailFile(source, options.SentFilesDir(), name);
    if (outcome.Result == TMoveResult::Moved) {
        if (recorded)
            record.Remove(identity.Folder, { name });
        return;
    }
    QString text = outcome.Result == TMoveResult::CopiedSourceKept
        ? QStringLiteral("The sent mail file %1 was copied to %2 but could not be deleted from the outbox: %3").arg(name, outcome.Target, outcome.Error)
        : QStringLiteral("The sent mail file %1 could not be moved to the sent-files folder: %2").arg(name, outcome.Error);
    if (recorded) {
        // The record keeps it from being sent again; it leaves the outbox once that works, and
        // a copy already made is not made twice.
        if (outcome.Result == TMoveResult::CopiedSourceKept)
            record.Put(TSentOutboxEntry { identity, outcome.Target });
        text += QStringLiteral("; it stays in the outbox and is not sent again");
    } else {
        // No record holds it: a name that no longer ends in ".xml" keeps it out of every later
        // batch, also after a restart; failing that, it is remembered while the process runs.
        const QString sentName = NextFreeFileName(options.OutboxDir(), name + QStringLiteral(".sent"));
        const QString fileIdentity = FileIdentity(QFileInfo(source));
        if (QDir().rename(source, options.OutboxDir() + sentName)) {
            text += QStringLiteral("; it was renamed to %1 in the outbox").arg(sentName);
        } else {
            FDoneFiles.insert(name, fileIdentity);
            text += QStringLiteral("; it stays in the outbox and is not sent again");
        }
    }
    ctx.ShowStatus(QStringLiteral("Sending..."), text, skFailure);
    ctx.AddLog(text);
}

void TOutboxSender::MoveToInboxError(IDispatchContext& ctx, const QString& name)
{
    const TPelvorOpt& options = ctx.Options();
    const QString source = options.OutboxDir() + name;
    const QString identity = FileIdentity(QFileInfo(source));
    const TMoveOutcome outcome = MoveMailFile(source, options.InboxErrorDir(), name);
    QString text;
    switch (outcome.Result) {
    case TMoveResult::Moved:
        return;
    case TMoveResult::CopiedSourceKept:
        FDoneFiles.insert(name, identity);
        text = QStringLiteral("The mail file %1 was copied to %2 but could not be deleted from the outbox: %3; it is not tried again")
                   .arg(name, outcome.Target, outcome.Error);
        break;
    case TMoveResult::NotMoved:
        FHeldFiles.insert(name, identity);
        text = QStringLiteral("The mail file %1 could not be moved to the inbox-error folder: %2; it stays in the outbox and is not tried again")
                   .arg(name, outcome.Error);
        break;
    }
    ctx.ShowStatus(QStringLiteral("Sending..."), text, skFailure);
    ctx.AddLog(text);
}

bool TOutboxSender::RetryHeldFile(const TPelvorOpt& options, const QString& name)
{
    const QString source = options.OutboxDir() + name;
    const QString identity = FHeldFiles.value(name);
    const TMoveOutcome outcome = MoveMailFile(source, options.InboxErrorDir(), name);
    if (outcome.Result == TMoveResult::NotMoved)
        return false;
    FHeldFiles.remove(name);
    if (outcome.Result == TMoveResult::CopiedSourceKept)
        FDoneFiles.insert(name, identity);
    return true;
}
