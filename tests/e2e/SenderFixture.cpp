/*
 * Sets up each sender test. SetUp skips the test when the local mail servers are down, trusts the
 * test CA, and points the settings at the SMTP server. It also gives the test its own recipient,
 * then calls UseFolders to lay out empty post-office folders and make a new sender. Tests write
 * outbox files with WriteMail, run a pass, and inspect the result through the Maildir and envelope
 * readers. Between passes the recording context collects log lines and counters, and ForgetReports
 * clears them.
 */
#include "SenderFixture.h"
#include "core/uEMXmlParser.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>

void SenderFixture::SetUp()
{
    Servers = testsupport::mailServers();
    // Without the servers every later step would fail on the connection, so the test is skipped
    // rather than failed.
    if (!Servers.available)
        GTEST_SKIP() << "the local test mail servers are not running (scripts/test starts them)";
    // UseFolders builds every folder path under Root, so Root must exist first.
    ASSERT_TRUE(Root.isValid());
    // The client trusts the test CA the way a user's system would trust a public one.
    TrustTestCa = std::make_unique<TCertFileOverride>(Servers.caFile);
    Opt.SetSMTPHost(Servers.host);
    Opt.SetSMTPPort(Servers.smtpPort);
    Opt.SetSMTPSSL(true);
    Opt.SetEMailAddr(Servers.user);
    Opt.SetAccountName(QStringLiteral("Pelvor Processor"));
    Opt.SetPassword(Servers.password);
    Opt.SetIdleSecs(0);
    Opt.SetEMailType(TEmailType::Standard);
    // A unique address per test keeps this test's Maildir and envelope records apart from those of
    // other tests.
    Recipient = Servers.uniqueAddress(QStringLiteral("rcpt"));
    UseFolders(QStringLiteral("po"));
}

void SenderFixture::UseFolders(const QString& sub)
{
    const QString base = Root.path() + QLatin1Char('/') + sub + QLatin1Char('/');
    Outbox = base + QStringLiteral("Outbox/");
    SentFiles = base + QStringLiteral("SentFiles/");
    InboxError = base + QStringLiteral("InboxError/");
    Logs = base + QStringLiteral("Logs/");
    // Removing before recreating empties any folder left by an earlier call with the same sub, so
    // file counts start at zero.
    for (const QString& dir : { Outbox, SentFiles, InboxError, Logs }) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    Opt.SetOutboxDir(Outbox);
    Opt.SetSentFilesDir(SentFiles);
    Opt.SetInboxErrorDir(InboxError);
    Opt.SetLogFilePath(Logs);
    Sender = std::make_unique<TOutboxSender>();
}

void SenderFixture::WriteMail(const QString& name, const TMailSpec& mail)
{
    TEMXmlParser document;
    document.SetVersion(QStringLiteral("1.0"));
    document.SetMailtype(QStringLiteral("mail"));
    document.SetFrom(mail.From);
    // Addresses are set by index in list order; an empty list sets no item of that kind.
    for (int i = 0; i < mail.To.size(); ++i)
        document.SetToItem(i, mail.To[i]);
    for (int i = 0; i < mail.Cc.size(); ++i)
        document.SetCcItem(i, mail.Cc[i]);
    for (int i = 0; i < mail.Bcc.size(); ++i)
        document.SetBccItem(i, mail.Bcc[i]);
    document.SetSubject(mail.Subject);
    document.Body() = mail.Body;
    // Attachment data is passed on as given, already Base64 as TMailSpec holds it.
    for (int k = 0; k < mail.Attachments.size(); ++k) {
        document.GetAttachment(k)->SetFilename(mail.Attachments[k].first);
        document.GetAttachment(k)->SetFiledata(mail.Attachments[k].second);
    }
    // Outbox already ends with a slash from UseFolders, so the name is simply appended.
    document.SaveToFile(Outbox + name);
}

TMailSpec SenderFixture::SimpleMail(const QString& subject) const
{
    TMailSpec mail;
    mail.From = Servers.user;
    mail.To = { Recipient };
    mail.Subject = subject;
    mail.Body = { QStringLiteral("<p>%1</p>").arg(subject) };
    return mail;
}

QStringList SenderFixture::FilesIn(const QString& folder)
{
    // Hidden files are included so every file in the folder is counted; QDir::Name gives a
    // name-sorted list.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

void SenderFixture::ForgetReports()
{
    Ctx.Events.clear();
    Ctx.Logs.clear();
    Ctx.Succeeded = Ctx.Failed = 0;
}

int SenderFixture::CountLogs(const QString& text) const
{
    // Counts lines, not occurrences: a line holding the text twice counts once.
    return int(std::count_if(Ctx.Logs.begin(), Ctx.Logs.end(), [&](const QString& line) { return line.contains(text); }));
}

QList<QByteArray> SenderFixture::Arrived(const QString& address) const
{
    // Only the Maildir new/ folder is read, and the messages come back in file-name order from
    // FilesIn.
    const QString newDir = Servers.maildirOf(address) + QStringLiteral("/new/");
    QList<QByteArray> messages;
    for (const QString& name : FilesIn(newDir))
        messages.append(testsupport::readFile(newDir + name));
    return messages;
}

QList<TReadBackMessage> SenderFixture::ArrivedMessages(const QString& address) const
{
    QList<TReadBackMessage> messages;
    for (const QByteArray& raw : Arrived(address))
        messages.append(ReadBack(raw));
    return messages;
}

QList<QJsonObject> SenderFixture::EnvelopesTo(const QString& address) const
{
    QList<QJsonObject> result;
    QFile envelopes(Servers.envelopes);
    // A missing or unreadable envelope record gives an empty list rather than a failure.
    if (!envelopes.open(QIODevice::ReadOnly))
        return result;
    while (!envelopes.atEnd()) {
        // The record holds one JSON object per line; a line that does not parse gives an empty
        // object, which has no rcpt_tos and so never matches.
        const QJsonObject entry = QJsonDocument::fromJson(envelopes.readLine()).object();
        if (entry.value(QStringLiteral("rcpt_tos")).toVariant().toStringList().contains(address))
            result.append(entry);
    }
    return result;
}

void SenderFixture::WriteMailsFromDroppingSender(int n)
{
    const QString sender = testsupport::MailServers::dropAfterSender(1);
    Opt.SetEMailAddr(sender);
    for (int i = 0; i < n; ++i) {
        TMailSpec mail = SimpleMail(QStringLiteral("Dropping %1").arg(i));
        // The sending address itself selects the server's behaviour, so it is set both in the
        // settings and as each mail's From.
        mail.From = sender;
        WriteMail(QStringLiteral("d%1.xml").arg(i), mail);
    }
}
