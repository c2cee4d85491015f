// The receiver of the dispatch cycle: one pass empties the POP3 mailbox of the configured account
// into the inbox folder (one mail file per message) and the attachment folder, deleting each
// message on the server once its files are safely written. The server carries out deletions only
// at QUIT, so a journal in the inbox folder remembers every message stored and not yet confirmed
// deleted: when the session drops or the pass is killed, the next pass deletes those messages
// without storing them twice, and removes the files of a message left half written.
#pragma once
#include "mail/uPop3Client.h"
#include "uDispatchContext.h"
#include "uInboxWriter.h"
#include "uReceiveJournal.h"
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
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
    void SetupPOP3(int Port, const QString& Host, const QString& Password, const QString& AccountName, bool SSL);
    void CreatePOP3SSLHandler();
    // Fetches message MsgNum and writes its attachments and inbox file; false when the message
    // proved to be one stored before (known by its digest, key empty on entry: the server gave
    // no unique id). key comes back as the message's key in the journal.
    bool SaveMailToInbox(TPop3Client& client, const TPelvorOpt& options, int MsgNum, QByteArray& key);
    // Takes one message; false when the pass ends (the failure closed the connection).
    bool ReceiveMessage(IDispatchContext& ctx, TPop3Client& client, int msgNum, int counter, int count);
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
};

// Decodes the encoded word in W (the text around it is kept): B or Q form, in its named charset.
QString DecodeEncodedWord(const QString& W);
