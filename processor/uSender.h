// The processor's sender: empties the outbox folder over one SMTP connection per pass, moving each
// sent mail file into the sent-files folder and each one that cannot be sent into the inbox-error
// folder, and reporting every step through the dispatch context. A sent file that cannot leave the
// outbox at once is held back by a durable record (uSentOutboxRecord), so it is never sent twice.
#pragma once
#include "processor/uDispatchContext.h"
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

class TSmtpClient;
struct TSmtpSettings;
class TEMXmlParser;
class TSentOutboxRecord;
struct TOutboxFileIdentity;
struct TSentOutboxEntry;

class TOutboxSender : public IOutboxSender {
public:
    TOutboxSender();
    ~TOutboxSender() override;

    // One pass: connects once, sends the outbox files one after the other, ends at the first
    // failure or when the outbox is empty.
    void SendOutboxFiles(IDispatchContext& ctx) override;

    // Why no file can be made in a folder, empty when one can (FolderWriteError unless a test puts
    // in another).
    using TFolderCheck = std::function<QString(const QString& folder)>;
    void SetFolderCheck(TFolderCheck check) { FFolderCheck = std::move(check); }

private:
    enum class TSendResult {
        Sent,     // the mail has left: move the file to the sent-files folder
        Failed,   // it cannot be sent: move the file to the inbox-error folder
        NotSent,  // it was not tried (paused, no connection): the file stays where it is
    };
    struct TOutboxMail;

    bool GetNextXmlFile(IDispatchContext& ctx, QString& name);
    void FillXmlFileList(IDispatchContext& ctx);
    void SetupSMTP(const TPelvorOpt& options);
    bool ConnectSMTP(IDispatchContext& ctx);
    TOutboxMail ReadOutboxFile(const QString& path, const TPelvorOpt& options, TEMXmlParser& document) const;
    // Lets go of each attachment's data once it is decoded into its file.
    TSendResult SendMail(IDispatchContext& ctx, TOutboxMail& mail, TEMXmlParser& document, const QString& name,
                         const TOutboxFileIdentity& identity, bool& recorded);
    TSendResult ReportFailure(IDispatchContext& ctx, TEMXmlParser& document, const QString& text, const QString& reason);
    // Records a file whose mail the server has just accepted; recorded tells whether the record is
    // on disk. The reason when it could not be written, else empty (also when there is no record).
    QString RecordSent(const TPelvorOpt& options, const TOutboxFileIdentity& identity, bool& recorded);
    // Why a file could be sent again if it were sent now: it could neither be taken out of the
    // outbox (moved or renamed) nor recorded as sent. Empty when one of them can be done.
    QString WouldBeSentAgain(const TPelvorOpt& options, const TOutboxFileIdentity& identity) const;
    void MoveToSentFiles(IDispatchContext& ctx, const QString& name, const TOutboxFileIdentity& identity, bool recorded);
    // Takes a recorded (sent) file out of the outbox when that works now; true when it is out and
    // its record gone.
    bool FinishSentFile(IDispatchContext& ctx, TSentOutboxRecord& record, const TSentOutboxEntry& entry);
    void MoveToInboxError(IDispatchContext& ctx, const QString& name);
    // Tries again to move a held file to the inbox-error folder; true when it left the outbox's list.
    bool RetryHeldFile(const TPelvorOpt& options, const QString& name);

    // The batch: names (without folder) of up to 10 outbox files; entry 0 is the file in work.
    QStringList FXmlFileList;
    std::unique_ptr<TSmtpClient> MailSMTP;
    // Outbox files that failed but could not be moved to the inbox-error folder, by name, with the
    // size and time they had: they are not tried again while the process runs, only moved once the
    // folder takes them. A file changed since then counts as a new one.
    QHash<QString, QString> FHeldFiles;
    // Outbox files that are done with (sent, or copied to the inbox-error folder) but could not be
    // taken out of the outbox and are in no durable record (no log folder to keep it in): never
    // sent again while the process runs.
    QHash<QString, QString> FDoneFiles;
    TFolderCheck FFolderCheck;
};

// The SMTP client's settings for a pass: the server, the greeting name "Send", the login with the
// setting EMailAddr, STARTTLS with the setting SMTPSSL, a connect time-out of 10 seconds.
TSmtpSettings SenderSmtpSettings(const TPelvorOpt& options);
