// The sender against the local test mail servers: post-office folders in a temporary folder, the
// settings pointing at the SMTP server (STARTTLS, the test CA), a recipient of its own per test, and
// helpers to write outbox files and to read what arrived in a Maildir.
#pragma once
#include "MimeReadBack.h"
#include "ReceiverTestContext.h"
#include "TestSupport.h"
#include "processor/uSender.h"
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

struct TMailSpec {
    QString From;
    QStringList To, Cc, Bcc;
    QString Subject;
    QStringList Body;
    QList<QPair<QString, QByteArray>> Attachments;  // file name, Base64 data
};

class SenderFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Points the post-office folders at Root/<sub>/ (each made empty) and gives a new sender.
    void UseFolders(const QString& sub);
    // Writes a mail file into the outbox.
    void WriteMail(const QString& name, const TMailSpec& mail);
    // A mail from the configured address to Recipient.
    TMailSpec SimpleMail(const QString& subject) const;
    void Pass() { Sender->SendOutboxFiles(Ctx); }
    // Empties the recorded reports and the counters.
    void ForgetReports();
    // Makes the configured address one from which the server takes a single mail per connection,
    // closing it at the next, and writes n mails from it.
    void WriteMailsFromDroppingSender(int n);

    // The names of the regular files in a folder, sorted.
    static QStringList FilesIn(const QString& folder);
    // The log lines that contain text.
    int CountLogs(const QString& text) const;
    // The messages delivered to an address, as written into its Maildir.
    QList<QByteArray> Arrived(const QString& address) const;
    QList<TReadBackMessage> ArrivedMessages(const QString& address) const;
    // What the server recorded of each message it accepted for an address.
    QList<QJsonObject> EnvelopesTo(const QString& address) const;

    testsupport::MailServers Servers;
    QTemporaryDir Root;
    QString Outbox, SentFiles, InboxError, Logs;  // Logs: where the record of sent files lies
    QString Recipient;
    TPelvorOpt Opt;
    // Records every report in order; its clock counts the pauses after each mail.
    TRecordingContext Ctx{ Opt };
    std::unique_ptr<TCertFileOverride> TrustTestCa;
    std::unique_ptr<TOutboxSender> Sender;
};
