// The receiver of the dispatch cycle: one pass empties the POP3 mailbox of the configured account
// into the inbox folder (one mail file per message) and the attachment folder, deleting each
// message on the server once its files are safely written.
#pragma once
#include "mail/uPop3Client.h"
#include "uDispatchContext.h"
#include <QString>
#include <QStringList>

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

private:
    void SetupPOP3(int Port, const QString& Host, const QString& Password, const QString& AccountName, bool SSL);
    void CreatePOP3SSLHandler();
    // Fetches message MsgNum and writes its attachments and inbox file.
    void SaveMailToInbox(TPop3Client& client, const TPelvorOpt& options, int MsgNum);
    // Takes one message; false when it failed (the connection is then closed).
    bool ReceiveMessage(IDispatchContext& ctx, TPop3Client& client, int msgNum, int counter, int count);
    // Closes the connection (QUIT), waits the idle time, then reports the cancel.
    void IdleAndCancelPOP3(IDispatchContext& ctx, TPop3Client& client);

    TPop3Settings FPOP3;  // the client's settings of this pass
    QString FLastAttachmentName;
};

// Decodes the encoded word in W (the text around it is kept): B or Q form, in its named charset.
QString DecodeEncodedWord(const QString& W);
