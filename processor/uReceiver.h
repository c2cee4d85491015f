// The receiver of the dispatch cycle: one pass empties the POP3 mailbox of the configured account
// into the inbox folder (one mail file per message) and the attachment folder, deleting each
// message on the server once its files are safely written. The server carries out deletions only
// at QUIT, so a journal in the inbox folder remembers every message stored and not yet confirmed
// deleted: when the session drops or the pass is killed, the next pass deletes those messages
// without storing them twice, and removes the files of a message left half written.
// The messages are fetched ahead of their turn, and their files are written on a thread of their
// own while the next ones come from the server; each is put in place, reported and deleted at its
// turn, after its header is fetched then (a session that ended meanwhile shows there).
#pragma once
#include "mail/uPop3Pipeline.h"
#include "uDispatchContext.h"
#include "uInboxWriter.h"
#include "uReceiveJournal.h"
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QList>
#include <QMap>
#include <exception>
#include <future>
#include <memory>
#include <optional>

class TMailReceiver : public IMailReceiver {
public:
    // One pass: connect, log in, take every message from the highest number down, QUIT.
    void ReceiveMails(IDispatchContext& ctx) override;

    // Decodes the MIME encoded words of a header value; text without them comes back unchanged.
    static QString DecodeHeader(const QString& S);
    // Splits S at every Delimiter into List (emptied first); a trailing empty piece is left out.
    static void SplitString(const QString& Delimiter, const QString& S, QStringList& List);

    // The names of the attachment files written for the message in work, each followed by CR LF.
    const QString& LastAttachmentName() const { return FLastAttachmentName; }

    // The name of the message's temporary copy inside the inbox folder starts with this.
    static QString MessageCopyPrefix();
    // The inbox file of a message written ahead of its turn lies under a name starting with this.
    static QString InboxTempPrefix();

private:
    // The files of a fetched message, written ahead of its turn: the attachments in place, the
    // inbox file on the disk under a hidden name, renamed into place at the message's turn.
    struct TPreparedMail {
        QByteArray Key;            // the message's key; made from its digest when it had none
        bool StoredBefore = false; // known by its digest: stored before, nothing was written
        QStringList AttachmentPaths;
        QString AttachmentNames;   // the names of the attachment files, each followed by CR LF
        QString InboxTemp;         // the inbox file as written
        QString InboxPath;         // its name once in place
    };
    // What the transfer of one message left for its writing and its reports.
    struct TFetchedMessage {
        int MsgNum = 0;
        QByteArray Key;               // the unique id; empty: known by its digest once fetched
        std::exception_ptr HeaderError;  // the header could not be fetched
        bool StoredBefore = false;    // stored by an earlier session: only to be deleted
        bool Empty = false;           // the mailbox reported no messages: nothing to write
        std::exception_ptr ReceiveError;  // the message could not be fetched
        int JournalId = 0;            // the message in the journal
        QString CopyPath;             // the message as it came from the server
        std::shared_ptr<QFile> Copy;  // open while its transfer is asked for and not yet read
        std::shared_future<TPreparedMail> Prepared;  // its files, being written
    };

    void SetupPOP3(int Port, const QString& Host, const QString& Password, const QString& AccountName, bool SSL);
    void CreatePOP3SSLHandler();
    // The message at its turn: its header is fetched, then, unless it was stored before and the
    // mailbox still holds messages, the one fetched ahead is taken. Raises nothing: failures are
    // kept for the reports.
    // The answers to its header and count requests (sent in its turn's batch) are read here.
    TFetchedMessage FetchMessage(TPop3Pipeline& client, int MsgNum, bool storedBefore,
                                 std::optional<TFetchedMessage> ahead);
    // The message itself (unless it is known to be stored before), asked for before its turn into
    // its copy in the inbox folder: the request is queued for the next batch; a failure is kept
    // in ReceiveError.
    TFetchedMessage QueueFetchAhead(TPop3Pipeline& client, const TPelvorOpt& options, int MsgNum);
    // Reads the answer to a message asked for ahead into its copy and starts its files.
    void FinishFetchAhead(TPop3Pipeline& client, const TPelvorOpt& options, TFetchedMessage& message);
    // Marks a message deleted (DELE); raises EPop3Error when the server refuses.
    static void Delete(TPop3Pipeline& client, int msgNum);
    // Starts writing the files of a fetched message on a thread of its own.
    void StartPreparing(const TPelvorOpt& options, TFetchedMessage& message);
    // Writes the attachments of the message in its copy and its inbox file under a hidden name,
    // all on the disk; on a failure the files written are removed again. Runs on a thread of its
    // own, beside those of the messages before: it touches only the journal and, once the
    // message before has named its files (namedBefore), the members that name the files; then it lets
    // the next message name its own (named).
    TPreparedMail PrepareMail(const TPelvorOpt& options, const QString& copyPath, QByteArray key, int journalId,
                              const std::shared_future<void>& namedBefore, std::promise<void>& named);
    // At the message's turn: puts the inbox file in place and records the message as stored;
    // false when it proved to be one stored before (known by its digest).
    bool SaveMailToInbox(TFetchedMessage& message);
    // Removes the files of a fetched message that will not be stored (after its writing ended).
    void DiscardFetched(TFetchedMessage& message);
    // Takes one message; false when the pass ends (the failure closed the connection).
    bool ReceiveMessage(IDispatchContext& ctx, TPop3Pipeline& client, TFetchedMessage& message, int counter, int count);
    // A message stored by an earlier session whose deletion was lost: deleted, not stored again.
    void DeleteStoredBefore(IDispatchContext& ctx, TPop3Pipeline& client, int msgNum, const QByteArray& key);
    // Ends the session with QUIT and lets the journal forget the messages known to be gone.
    void EndSession(TPop3Pipeline& client);

    TPop3Settings FPOP3;  // the client's settings of this pass
    QString FLastAttachmentName;
    // The time stamp of the last inbox file named in this pass (by the preparing thread).
    QDateTime FLastInboxStamp;
    TAttachmentNames FAttachmentNames;  // used by the preparing thread
    QStringList FNamesToGiveBack;       // attachments removed again, their names given back at the end
    TReceiveJournal FJournal;

    // The session of this pass.
    QString FAccount;                         // the mailbox, as the journal names it
    std::optional<QMap<int, QByteArray>> FIds;  // unique ids by message number (UIDL)
    QSet<QByteArray> FKeysOnServer;           // keys of the messages known to be on the server
    int FKeysKnown = 0;                       // messages whose key this session learned
    int FMessageCount = -1;                   // -1 until the server told it
    QSet<QByteArray> FMarkedDeleted;          // keys of the messages marked deleted (DELE)
    QSet<QString> FFoldersRenamedInto;        // folders that got a file renamed into place for a stored message
    bool FNoTop = false;                      // the server refused TOP: headers come through RETR
    QList<int> FAnswersDue;                   // messages asked for ahead in the batch being built, in order
    QMap<int, TFetchedMessage> FAhead;        // messages fetched before their turn, by number
    std::shared_future<void> FLastNamed;      // set once the message fetched last has named its files
    QList<std::shared_future<TPreparedMail>> FPreparing;  // the writings that may still run
};

// Decodes the encoded word in W (the text around it is kept): B or Q form, in its named charset.
QString DecodeEncodedWord(const QString& W);
