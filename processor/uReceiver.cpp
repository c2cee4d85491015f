#include "uReceiver.h"
#include "core/uAppContext.h"
#include "mail/uMessageParser.h"
#include "platform/uFileSync.h"
#include "platform/uSysUtils.h"
#include "uFileDigest.h"
#include "uInboxWriter.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Messages fetched before their turn (the one in turn included); their files are written
// meanwhile, each message's on a thread of its own. Their copies lie in the inbox folder. Writing
// a message (parsing, decoding its attachments, syncing) takes longer than its transfer: with three
// in work the pass waited for the writing, with six it keeps up with the server (ten gain nothing
// more), at the cost of a few more temporary copies on disk.
constexpr int kFetchedAhead = 6;

// The message count of an answer to STAT ("+OK <count> <octets>").
int MessageCountOf(const TPop3Answer& answer)
{
    const QList<QByteArray> words = answer.Accepted().Status.split(' ');
    bool ok = false;
    const int count = words.size() >= 2 ? words[1].toInt(&ok) : 0;
    if (!ok || count < 0)
        throw EPop3Error(QStringLiteral("Unexpected answer to STAT: %1").arg(QString::fromUtf8(answer.Status)));
    return count;
}

// The unique ids by message number of an answer to UIDL ("<number> <id>" per line); none when the
// server does not offer UIDL.
std::optional<QMap<int, QByteArray>> UniqueIdsOf(const TPop3Answer& answer)
{
    if (!answer.Ok)
        return std::nullopt;
    return ParseUniqueIds(answer.Data);
}

// A folder setting as a full path ending in "/": a relative one counts from the current folder,
// where the files are written, so that the inbox file names them for every reader.
QString FullFolder(const QString& folder)
{
    const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    return full.endsWith(QLatin1Char('/')) ? full : full + QLatin1Char('/');
}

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
    // The attachment names given in the last pass belong to files written or removed since.
    FAttachmentNames.ForgetGiven();
    const TPelvorOpt& options = ctx.Options();
    TPop3Pipeline client;
    client.SetAbortCheck([&ctx] { return ctx.IsPaused(); });
    SetupPOP3(options.POP3Port(), options.POP3Host(), options.Password(), options.AccountName(), options.POP3SSL());
    FAccount = QStringLiteral("%1@%2:%3").arg(FPOP3.UserName, FPOP3.Host).arg(FPOP3.Port);
    FIds.reset();
    FKeysOnServer.clear();
    FKeysKnown = 0;
    FMessageCount = -1;
    FMarkedDeleted.clear();
    FFoldersRenamedInto.clear();
    FNoTop = false;
    FAnswersDue.clear();
    // What a pass that died left half written goes first.
    FJournal.Open(options.InboxDir());
    const auto closeJournal = qScopeGuard([this] { FJournal.Close(); });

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
            ctx.IdleAndCancelPOP3();  // the connection is closed already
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
    const auto quit = qScopeGuard([this, &ctx, &client] {
        EndSession(client);  // QUIT: the server now removes the messages marked deleted
        // The connection is over before Pause is offered again: a Pause that waited for it then
        // finds no connection to cancel.
        ctx.SetPOP3Idle(true);
        ctx.SetCanPause(true);
    });
    if (ctx.IsPaused())
        return;
    const int count = MessageCountOf(client.Request("STAT"));
    FMessageCount = count;
    if (count > 0) {
        try {
            FIds = UniqueIdsOf(client.Request("UIDL", true));
        } catch (...) {
            // Without the ids each message is known by its digest; a lost connection shows at
            // the first message.
            FIds.reset();
        }
        if (FIds) {
            for (const QByteArray& id : *FIds)
                FKeysOnServer.insert(id);
            FKeysKnown = int(FIds->size());
        }
    }
    // The messages fetched ahead and not taken (the pass ended first) come again.
    const auto discardAhead = qScopeGuard([this] {
        for (TFetchedMessage& message : FAhead)
            DiscardFetched(message);
        FAhead.clear();
        for (const std::shared_future<TPreparedMail>& preparing : std::as_const(FPreparing))
            preparing.wait();
        FPreparing.clear();
        FLastNamed = {};
        // No writing names files any more: the names of the attachments removed again are free
        // for the next pass, which takes their messages.
        for (const QString& path : std::as_const(FNamesToGiveBack))
            FAttachmentNames.GiveBack(path);
        FNamesToGiveBack.clear();
    });
    int counter = 0;
    for (int i = count; i >= 1; --i) {
        if (ctx.IsPaused())
            return;
        // This message and the next ones are asked for before this one's turn, so that their
        // transfers run while the files of those before them are written. Their requests go out
        // together with this message's header and count requests, in one batch: the server is
        // waited for once, and the answers are read in the order asked.
        for (int k = i; k > i - kFetchedAhead; --k) {
            if (k >= 1 && !FAhead.contains(k) && client.Connected())
                FAhead.insert(k, QueueFetchAhead(client, options, k));
        }
        const QByteArray key = FIds ? FIds->value(i) : QByteArray();
        const bool storedBefore = !key.isEmpty() && FJournal.IsStored(FAccount, key);
        if (client.Connected()) {
            client.Queue(FNoTop ? "RETR " + QByteArray::number(i) : "TOP " + QByteArray::number(i) + " 0", true);
            if (!storedBefore)
                client.Queue("STAT");
            try {
                client.Send();
            } catch (...) {
                // The connection is gone: the answers below fail and say so.
            }
        }
        for (const int k : std::exchange(FAnswersDue, {}))
            FinishFetchAhead(client, options, FAhead[k]);
        std::optional<TFetchedMessage> ahead;
        if (FAhead.contains(i))
            ahead = FAhead.take(i);
        TFetchedMessage message = FetchMessage(client, i, storedBefore, std::move(ahead));
        if (!ReceiveMessage(ctx, client, message, ++counter, count))
            return;  // the failure closed the connection
    }
}

TMailReceiver::TFetchedMessage TMailReceiver::FetchMessage(TPop3Pipeline& client, int MsgNum,
                                                           bool storedBefore, std::optional<TFetchedMessage> ahead)
{
    TFetchedMessage message;
    message.MsgNum = MsgNum;
    // The header is asked for at the message's turn, after the message before it is deleted: a
    // session that ended meanwhile shows here, and a message fetched ahead over it is not taken.
    const auto dropAhead = [this, &ahead] {
        if (ahead)
            DiscardFetched(*ahead);
        ahead.reset();
    };
    TPop3Answer header;
    std::optional<TPop3Answer> stat;
    try {
        header = client.Read();
        if (!storedBefore)
            stat = client.Read();
        if (!header.Ok && !FNoTop) {
            // A server that does not know TOP: the header comes with the whole message.
            header = client.Request("RETR " + QByteArray::number(MsgNum), true);
            FNoTop = header.Ok;
        }
        header.Accepted();
    } catch (...) {
        message.HeaderError = std::current_exception();
        dropAhead();
        return message;
    }
    message.Key = FIds ? FIds->value(MsgNum) : QByteArray();
    if (storedBefore) {
        message.StoredBefore = true;
        dropAhead();
        return message;
    }
    try {
        if (MessageCountOf(*stat) == 0) {
            message.Empty = true;
            dropAhead();
            return message;
        }
    } catch (...) {
        message.ReceiveError = std::current_exception();
        dropAhead();
        return message;
    }
    // A message whose header came was asked for ahead in the same batch, while the session was up.
    if (ahead) {
        message.ReceiveError = ahead->ReceiveError;
        message.JournalId = ahead->JournalId;
        message.CopyPath = ahead->CopyPath;
        message.Prepared = ahead->Prepared;
    } else {
        message.ReceiveError = std::make_exception_ptr(EPop3Error(QStringLiteral("Not connected to the POP3 server")));
    }
    return message;
}

TMailReceiver::TFetchedMessage TMailReceiver::QueueFetchAhead(TPop3Pipeline& client, const TPelvorOpt& options, int MsgNum)
{
    TFetchedMessage message;
    message.MsgNum = MsgNum;
    message.Key = FIds ? FIds->value(MsgNum) : QByteArray();
    if (!message.Key.isEmpty() && FJournal.IsStored(FAccount, message.Key))
        return message;
    try {
        if (options.InboxDir().isEmpty())
            throw Exception(QStringLiteral("The inbox folder is not set"));
        if (!QFileInfo(options.InboxDir()).isDir())
            throw Exception(QStringLiteral("The inbox folder \"%1\" does not exist").arg(options.InboxDir()));
        // The message goes to a file first, so that a large one is held in memory only in the
        // pieces being decoded, and so that the next one can come while this one is written. The
        // file lies in the inbox folder and the journal names it before it is made, so that the
        // next pass removes it when this one dies.
        message.JournalId = FJournal.NewMessage();
        message.CopyPath = options.InboxDir() + MessageCopyPrefix() + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
        FJournal.AddFile(message.CopyPath, message.JournalId);
        message.Copy = std::make_shared<QFile>(message.CopyPath);
        if (!message.Copy->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(message.CopyPath, message.Copy->errorString()), 0);
        client.Queue("RETR " + QByteArray::number(MsgNum), true, message.Copy.get());
        FAnswersDue.append(MsgNum);
    } catch (...) {
        message.Copy.reset();
        message.ReceiveError = std::current_exception();
        DiscardFetched(message);
    }
    return message;
}

void TMailReceiver::FinishFetchAhead(TPop3Pipeline& client, const TPelvorOpt& options, TFetchedMessage& message)
{
    if (!message.Copy)
        return;
    try {
        client.Read().Accepted();
        if (!message.Copy->flush())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(message.CopyPath, message.Copy->errorString()), 0);
        message.Copy.reset();
        StartPreparing(options, message);
    } catch (...) {
        message.Copy.reset();
        message.ReceiveError = std::current_exception();
        DiscardFetched(message);
    }
}

void TMailReceiver::StartPreparing(const TPelvorOpt& options, TFetchedMessage& message)
{
    // The files of several messages are written at once, but their names are given one message
    // after the other, in the order of the messages.
    const std::shared_future<void> namedBefore = FLastNamed;
    auto named = std::make_shared<std::promise<void>>();
    FLastNamed = named->get_future().share();
    message.Prepared = std::async(std::launch::async,
                                  [this, &options, namedBefore, named, copy = message.CopyPath, key = message.Key, id = message.JournalId] {
                                      return PrepareMail(options, copy, key, id, namedBefore, *named);
                                  })
                           .share();
    FPreparing.append(message.Prepared);
    // Only the writings still running are kept: the pass ends after them.
    FPreparing.removeIf([](const std::shared_future<TPreparedMail>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

void TMailReceiver::DiscardFetched(TFetchedMessage& message)
{
    message.Copy.reset();
    if (message.Prepared.valid()) {
        try {
            const TPreparedMail prepared = message.Prepared.get();
            for (const QString& path : prepared.AttachmentPaths)
                QFile::remove(path);
            FNamesToGiveBack += prepared.AttachmentPaths;
            if (!prepared.InboxTemp.isEmpty())
                QFile::remove(prepared.InboxTemp);
        } catch (...) {
            // A failed writing removed its files itself.
        }
        message.Prepared = {};
    }
    if (!message.CopyPath.isEmpty())
        QFile::remove(message.CopyPath);
    message.CopyPath.clear();
    if (message.JournalId != 0)
        FJournal.DropFiles(message.JournalId);
    message.JournalId = 0;
}

bool TMailReceiver::ReceiveMessage(IDispatchContext& ctx, TPop3Pipeline& client, TFetchedMessage& message, int counter, int count)
{
    enum { stDelete = 0, stSummary = 1, stReceive = 2 } stage = stDelete;
    const int msgNum = message.MsgNum;
    FLastAttachmentName.clear();
    try {
        const QString analyzing = QStringLiteral("Analyzing mail to see if it is new, %1 of %2").arg(counter).arg(count);
        ctx.ShowStatus(QStringLiteral("Receiving..."), analyzing, 0);
        ctx.AddLog(analyzing);
        if (message.HeaderError) {
            stage = stSummary;
            std::rethrow_exception(message.HeaderError);
        }
        if (message.StoredBefore) {
            DeleteStoredBefore(ctx, client, msgNum, message.Key);
            return true;
        }
        const QString receiving = QStringLiteral("Receiving mail, mail No.: %1").arg(msgNum);
        ctx.ShowStatus(QStringLiteral("Receiving..."), receiving, 0);
        ctx.AddLog(receiving);
        bool stored = true;
        try {
            if (message.ReceiveError)
                std::rethrow_exception(message.ReceiveError);
            if (!message.Empty) {
                const bool digestKey = message.Key.isEmpty();
                stored = SaveMailToInbox(message);
                if (digestKey && !message.Key.isEmpty()) {
                    FKeysOnServer.insert(message.Key);
                    ++FKeysKnown;
                }
            }
            if (stored)
                ctx.RefreshFileList();
        } catch (...) {
            stage = stReceive;
            DiscardFetched(message);  // the message stays on the server and comes again
            throw;
        }
        if (!stored) {
            DeleteStoredBefore(ctx, client, msgNum, message.Key);
            return true;
        }
        ctx.ShowStatus(QStringLiteral("Deleting..."), FLastAttachmentName, 0);
        ctx.AddLog(QStringLiteral("Deleting..., ") + FLastAttachmentName);
        Delete(client, msgNum);
        FMarkedDeleted.insert(message.Key);
        ctx.CountSucceeded();
        ctx.ShowStatus(QStringLiteral("One mail received successfully"), FLastAttachmentName, 1);
        ctx.AddLog(QStringLiteral("One mail received successfully, ") + FLastAttachmentName);
        FLastAttachmentName.clear();
        ctx.ShowLastSuccessTime();
        return true;
    } catch (...) {
        const QString reason = ExceptionMessage(std::current_exception());
        ctx.CountFailed();
        const QString text = stage == stSummary ? QStringLiteral("Failed to get the summary of the mail")
            : stage == stReceive                ? QStringLiteral("Failed to receive mail")
                                                : QStringLiteral("Failed to delete the reveived mail from server");
        ctx.ShowStatus(QStringLiteral("Deleting..."), text, 2);
        ctx.AddLog(text + QStringLiteral("; ") + reason);
        if (client.Connected()) {
            // A failure of this side (a folder missing, a full disk): the message stays on the
            // server, and the messages below it need not wait for it. Pause is offered during
            // the idle wait as after every failure, and not again once messages are taken.
            ctx.WaitIdle(quint32(ctx.Options().IdleSecs()));
            ctx.SetCanPause(false);
            return true;
        }
        ctx.IdleAndCancelPOP3();  // the connection is gone already
        return false;
    }
}

void TMailReceiver::Delete(TPop3Pipeline& client, int msgNum)
{
    client.Request("DELE " + QByteArray::number(msgNum)).Accepted();
}

void TMailReceiver::DeleteStoredBefore(IDispatchContext& ctx, TPop3Pipeline& client, int msgNum, const QByteArray& key)
{
    const QString text = QStringLiteral("Deleting mail stored before, mail No.: %1").arg(msgNum);
    ctx.ShowStatus(QStringLiteral("Deleting..."), text, 0);
    ctx.AddLog(text);
    Delete(client, msgNum);
    FMarkedDeleted.insert(key);
    // Its files were put in place by an earlier pass: their names go to the disk before the QUIT
    // all the same.
    FFoldersRenamedInto.insert(QFileInfo(ctx.Options().InboxDir()).absolutePath());
    if (!ctx.Options().AttFilesDir().isEmpty())
        FFoldersRenamedInto.insert(QFileInfo(ctx.Options().AttFilesDir()).absolutePath());
}

QString TMailReceiver::MessageCopyPrefix()
{
    return QStringLiteral(".pelvor-message-");
}

QString TMailReceiver::InboxTempPrefix()
{
    return QStringLiteral(".pelvor-inbox-");
}

TMailReceiver::TPreparedMail TMailReceiver::PrepareMail(const TPelvorOpt& options, const QString& copyPath, QByteArray key, int journalId,
                                                        const std::shared_future<void>& namedBefore, std::promise<void>& named)
{
    TPreparedMail prepared;
    TInboxMail mail;
    // The next message names its files once this one has (or has failed before it could).
    bool namesGiven = false;
    const auto nameDone = qScopeGuard([&] {
        if (!namesGiven)
            named.set_value();
    });
    const auto giveNames = [&](const std::function<void()>& naming) {
        if (namedBefore.valid())
            namedBefore.wait();
        naming();
        namesGiven = true;
        named.set_value();
    };
    // When anything fails, the files written so far are removed again; the message stays on the
    // server and comes again.
    const auto removeFiles = [&] {
        for (const QString& path : mail.AttachmentPaths)
            QFile::remove(path);
        if (!prepared.InboxTemp.isEmpty())
            QFile::remove(prepared.InboxTemp);
    };
    try {
        if (key.isEmpty()) {
            // No unique id from the server: the message is known by its digest.
            QString error;
            const QByteArray digest = FileSha256Hex(copyPath, &error);
            if (digest.isEmpty())
                throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(copyPath, error), 0);
            key = "sha256:" + digest;
            prepared.Key = key;
            if (FJournal.IsStored(FAccount, key)) {
                prepared.StoredBefore = true;
                return prepared;
            }
        }
        prepared.Key = key;

        TMessageParser message;
        bool parsed = true;
        try {
            message.LoadFromFile(copyPath);
        } catch (const EMessageParseError&) {
            parsed = false;
        }
        if (parsed) {
            mail.From = DecodeHeader(message.FromAddress());
            mail.To = DecodeHeader(message.ToText());
            mail.Cc = DecodeHeader(message.CcText());
            // The receiver's own decoder reads the header as written (the parser's decoded
            // subject would leave it nothing to do).
            mail.Subject = DecodeHeader(message.RawSubject());
            mail.BodyUtf8 = message.TakeHtmlBodyUtf8();
        } else {
            // A message the parser cannot take apart (no header block, say) is stored all the
            // same, its raw text as the body: left on the server it would fail at every pass.
            QFile raw(copyPath);
            if (!raw.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(copyPath, raw.errorString()), 0);
            mail.BodyUtf8 = TMessageParser::RawTextAsHtmlUtf8(raw.readAll());
        }
        const int attachmentCount = parsed ? message.AttachmentCount() : 0;
        if (attachmentCount > 0 && options.AttFilesDir().isEmpty())
            throw Exception(QStringLiteral("The attachment folder is not set"));

        // The names: the attachments' and the inbox file's, in the order of the messages.
        const QString attachmentFolder = attachmentCount > 0 ? FullFolder(options.AttFilesDir()) : QString();
        QStringList paths;
        giveNames([&] {
            for (int k = 0; k < attachmentCount; ++k) {
                const QString name = SafeAttachmentName(DecodeHeader(message.AttachmentName(k)), message.AttachmentContentType(k));
                paths.append(FAttachmentNames.FreePath(attachmentFolder, name));
            }
            // The names taken earlier in this pass need not be tried again: the search starts
            // after the last one (a pass writes many mails within one second, and trying every
            // taken name again for each mail grows with the square of their number). The name
            // given last may not be in place yet, so the next one is always a later second.
            QDateTime when = QDateTime::currentDateTime();
            if (FLastInboxStamp.isValid() && when < FLastInboxStamp.addSecs(1))
                when = FLastInboxStamp.addSecs(1);
            prepared.InboxPath = FreeInboxPath(options.InboxDir(), when);
            FLastInboxStamp = QDateTime::fromString(QFileInfo(prepared.InboxPath).completeBaseName(), QStringLiteral("yyyyMMddHHmmss"));
        });
        // Attachments first, the inbox file last: a reader that sees the mail file finds its
        // attachments.
        for (int k = 0; k < attachmentCount; ++k) {
            const QString& path = paths[k];
            FJournal.AddFile(path, journalId);
            SaveFileAtomically(path, [&message, k](QIODevice& out) { message.WriteAttachment(k, out); });
            mail.AttachmentPaths.append(path);
            prepared.AttachmentNames += QFileInfo(path).fileName() + kCRLF;
        }
        // Written under a hidden name now, put in place at the message's turn.
        const QString temp = options.InboxDir() + InboxTempPrefix() + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
        FJournal.AddFile(temp, journalId);
        FJournal.AddFile(prepared.InboxPath, journalId);
        prepared.InboxTemp = temp;
        WriteInboxFileToDisk(mail, temp);
        prepared.AttachmentPaths = mail.AttachmentPaths;
        return prepared;
    } catch (...) {
        removeFiles();
        throw;
    }
}

bool TMailReceiver::SaveMailToInbox(TFetchedMessage& message)
{
    const TPreparedMail prepared = message.Prepared.get();  // raises what the writing raised
    message.Key = prepared.Key;
    // A message known by its digest may equal one stored in this pass after its files were written
    // ahead: it was stored before all the same.
    if (prepared.StoredBefore || FJournal.IsStored(FAccount, message.Key)) {
        DiscardFetched(message);
        return false;
    }
    bool inPlace = false;
    try {
        if (!QFile::rename(prepared.InboxTemp, prepared.InboxPath))
            throw EInOutError(QStringLiteral("Cannot create file \"%1\".").arg(prepared.InboxPath), 0);
        inPlace = true;
        // The copy goes before the message counts as stored, so that the journal never keeps a
        // file that nothing refers to.
        if (!QFile::remove(message.CopyPath) && QFileInfo::exists(message.CopyPath))
            throw EInOutError(QStringLiteral("Cannot delete file \"%1\".").arg(message.CopyPath), 0);
        message.CopyPath.clear();
        // The names of the files put in place reach the disk with their folders, before the QUIT.
        FFoldersRenamedInto.insert(QFileInfo(prepared.InboxPath).absolutePath());
        for (const QString& path : prepared.AttachmentPaths)
            FFoldersRenamedInto.insert(QFileInfo(path).absolutePath());
        FJournal.AddStored(FAccount, message.Key, message.JournalId);
    } catch (...) {
        if (inPlace)
            QFile::remove(prepared.InboxPath);
        DiscardFetched(message);
        throw;
    }
    message.Prepared = {};
    message.JournalId = 0;
    FLastAttachmentName = prepared.AttachmentNames;
    return true;
}

void TMailReceiver::EndSession(TPop3Pipeline& client)
{
    // The names of the files put in place in this pass go to the disk with their folders, then the
    // records of the messages stored, then the QUIT that deletes them: a machine that dies before
    // the QUIT loses nothing (the messages stay on the server), and one that dies after it finds
    // every deleted message's files under their names.
    bool namesOnDisk = true;
    for (const QString& folder : std::as_const(FFoldersRenamedInto))
        namesOnDisk = SyncFolder(folder) && namesOnDisk;
    FFoldersRenamedInto.clear();
    if (!namesOnDisk && !FMarkedDeleted.isEmpty()) {
        // Without the names on the disk nothing is deleted now; the records stay, so the next
        // pass deletes those messages (after syncing the folders again) without storing them twice.
        client.Abandon();
        FMarkedDeleted.clear();
        return;
    }
    // The records of the messages stored in this session go to the disk once, before the QUIT
    // that deletes them; their files went there before each was recorded.
    try {
        FJournal.MakeDurable();
    } catch (...) {
        // Without the records a lost QUIT confirmation makes those messages come again; their
        // files are on the disk all the same.
    }
    const bool confirmed = client.Quit();
    QSet<QByteArray> gone;
    // A record whose message the server no longer lists is done with; that is known only when
    // this session learned the key of every message on the server.
    if (FMessageCount >= 0 && FKeysKnown >= FMessageCount) {
        gone = FJournal.StoredKeys(FAccount);
        gone.subtract(FKeysOnServer);
    }
    if (confirmed)
        gone.unite(FMarkedDeleted);
    FJournal.Forget(FAccount, gone);
    FMarkedDeleted.clear();
}

