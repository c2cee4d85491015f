// The SMTP client against the local test server where the message cannot be written while it is
// being sent: the transfer fails, nothing of the mail is delivered, and the client connects again.
#include "TestSupport.h"
#include "mail/uMessageBuilder.h"
#include "mail/uSmtpClient.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TSmtpSettings PlainSettings(const testsupport::MailServers& servers)
{
    TSmtpSettings settings;
    settings.Host = servers.host;
    settings.Port = servers.smtpPort;
    settings.HeloName = QStringLiteral("Send");
    settings.UserName = servers.user;
    settings.Password = servers.password;
    return settings;
}

TOutgoingMail MailTo(const testsupport::MailServers& servers, const QString& to, const QString& subject)
{
    TOutgoingMail mail;
    mail.FromAddress = servers.user;
    mail.To = { to };
    mail.Subject = subject;
    mail.Html = QStringLiteral("<p>%1</p>\r\n").arg(subject);
    return mail;
}

int DeliveredTo(const testsupport::MailServers& servers, const QString& address)
{
    return int(QDir(servers.maildirOf(address) + QStringLiteral("/new")).entryList(QDir::Files).size());
}

} // namespace

TEST(SmtpClientE2e, MessageThatCannotBeWrittenFailsTheSendAndDeliversNothing)
{
    const testsupport::MailServers servers = testsupport::mailServers();
    if (!servers.available)
        GTEST_SKIP() << "the local test mail servers are not running (scripts/test starts them)";
    const QString to = servers.uniqueAddress(QStringLiteral("unwritable"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder opens like a file but cannot be read: the attachment fails while the message is
    // already being sent.
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TOutgoingMail broken = MailTo(servers, to, QStringLiteral("Broken"));
    broken.AttachmentFiles = { folder };
    const TMimeMessage brokenMessage(broken);

    TSmtpClient client;
    client.Setup(PlainSettings(servers));
    client.Connect();
    EXPECT_THROW(client.Send(brokenMessage), EMessageBuildError);

    client.Connect();
    client.Send(TMimeMessage(MailTo(servers, to, QStringLiteral("Whole"))));
    client.Disconnect();
    EXPECT_EQ(DeliveredTo(servers, to), 1) << "only the whole mail arrives";
}
