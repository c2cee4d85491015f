// The receiver of the dispatch cycle: one pass empties the POP3 mailbox of the configured account
// into the inbox folder (one mail file per message) and the attachment folder, deleting each
// message on the server once its files are safely written. The server carries out deletions only
// at QUIT, so a journal in the inbox folder remembers every message stored and not yet confirmed
// deleted: when the session drops or the pass is killed, the next pass deletes those messages
// without storing them twice, and removes the files of a message left half written.
// While one message's files are written (on a thread of their own), the next message is already
// transferred; it is reported, and deleted, only after the one before it.
#pragma once
#include "mail/uPop3Client.h"
#include "uDispatchContext.h"
#include "uInboxWriter.h"
#include "uReceiveJournal.h"
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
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

private:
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
    };

    void SetupPOP3(int Port, const QString& Host, const QString& Password, const QString& AccountName, bool SSL);
    void CreatePOP3SSLHandler();
    // Fetches the header of message MsgNum and, unless it was stored before, the message itself
    // into a file of its own in the inbox folder, or takes the one fetched ahead. Raises nothing:
    // failures are kept for the reports.
    TFetchedMessage FetchMessage(TPop3Client& client, const TPelvorOpt& options, int MsgNum, std::optional<TFetchedMessage> ahead);
    // The message itself (unless it is known to be stored before), fetched while the one before
    // it is written; its header is asked for at its turn.
    TFetchedMessage FetchAhead(TPop3Client& client, const TPelvorOpt& options, int MsgNum);
    // The message into its copy in the inbox folder; a failure is kept in ReceiveError.
    void RetrieveCopy(TPop3Client& client, const TPelvorOpt& options, TFetchedMessage& message);
    // Writes the attachments and the inbox file of a fetched message; false when the message
    // proved to be one stored before (known by its digest, key empty on entry: the server gave
    // no unique id). key comes back as the message's key in the journal. Runs on a thread of its
    // own while the next message is fetched: it touches only the journal and the members that
    // name the files it writes.
    bool SaveMailToInbox(const TPelvorOpt& options, TFetchedMessage& message);
    // Removes the copy of a fetched message that will not be written.
    void DiscardFetched(TFetchedMessage& message);
    // Takes one message; false when the pass ends (the failure closed the connection). The next
    // message (msgNum - 1) is fetched into FNext while this one is written.
    bool ReceiveMessage(IDispatchContext& ctx, TPop3Client& client, TFetchedMessage& message, int counter, int count);
    // A message stored by an earlier session whose deletion was lost: deleted, not stored again.
    void DeleteStoredBefore(IDispatchContext& ctx, TPop3Client& client, int msgNum, const QByteArray& key);
    // Closes the connection (QUIT), waits the idle time, then reports the cancel.
    void IdleAndCancelPOP3(IDispatchContext& ctx, TPop3Client& client);
    // Ends the session with QUIT and lets the journal forget the messages known to be gone.
    void EndSession(TPop3Client& client);

    TPop3Settings FPOP3;  // the client's settings of this pass
    QString FLastAttachmentName;
    // The time stamp of the last inbox file written in this pass.
    QDateTime FLastInboxStamp;
    TAttachmentNames FAttachmentNames;
    TReceiveJournal FJournal;

    // The session of this pass.
    QString FAccount;                         // the mailbox, as the journal names it
    std::optional<QMap<int, QByteArray>> FIds;  // unique ids by message number (UIDL)
    QSet<QByteArray> FKeysOnServer;           // keys of the messages known to be on the server
    int FKeysKnown = 0;                       // messages whose key this session learned
    int FMessageCount = -1;                   // -1 until the server told it
    QSet<QByteArray> FMarkedDeleted;          // keys of the messages marked deleted (DELE)
    std::optional<TFetchedMessage> FNext;     // the next message, fetched while the last was written
};

// Decodes the encoded word in W (the text around it is kept): B or Q form, in its named charset.
QString DecodeEncodedWord(const QString& W);
