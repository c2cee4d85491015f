// The sender's main roads against the local SMTP server: batches, attachments, texts of the
// mail, the from check and the connection failures, with every status, log line and counter.
#include "SenderFixture.h"
#include "util/Base64.h"
#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace {

// The HTML part of an arrived message: the message itself, or the first child of the related part.
const TReadBackPart& HtmlPart(const TReadBackMessage& m)
{
    // With attachments the body is multipart/alternative: its second child is the related part,
    // whose first child is the HTML. A mail without attachments is the HTML part itself.
    if (m.Body.ContentType == QLatin1String("multipart/alternative"))
        return m.Body.Children.at(1).Children.at(0);
    return m.Body;
}

} // namespace

TEST_F(SenderFixture, EmptyOutboxMakesNoConnection)
{
    Pass();
    // No connect line and no counters: an empty outbox is reported between the two idle flags and
    // nothing else happens.
    EXPECT_EQ(Ctx.Events, (QStringList{ "smtpIdle 0", "status Outbox Checking... | No Eamil to send | 0",
                              "log No Eamil to send", "smtpIdle 1" }));
}

TEST_F(SenderFixture, TwelveFilesAreSentInOnePassOverOneConnection)
{
    for (int i = 0; i < 12; ++i)
        WriteMail(QStringLiteral("202612121000%1.xml").arg(i, 2, 10, QLatin1Char('0')), SimpleMail(QStringLiteral("Mail %1").arg(i)));
    Pass();

    // All twelve mails share one connection: only one connect line is logged.
    EXPECT_EQ(CountLogs(QStringLiteral("Connect to server: 127.0.0.1")), 1);
    EXPECT_EQ(Ctx.Succeeded, 12);
    EXPECT_EQ(Ctx.Failed, 0);
    // The counting clock moves only when something waits, so 12 × 500 = 6000 ms proves the
    // per-mail pause is the only wait in the pass.
    EXPECT_EQ(Ctx.Clock().NowMs(), 12 * 500) << "half a second's pause after each sent mail";
    EXPECT_EQ(Ctx.Events.count(QStringLiteral("refresh")), 12);
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
    EXPECT_EQ(FilesIn(SentFiles).size(), 12);
    EXPECT_EQ(Arrived(Recipient).size(), 12);
    EXPECT_EQ(Ctx.Events.first(), QStringLiteral("smtpIdle 0"));
    EXPECT_EQ(Ctx.Events.last(), QStringLiteral("smtpIdle 1"));

    // The report of one mail, in order.
    const QString s = QStringLiteral("Mail 0[File Name: 20261212100000.xml]");
    // The Sending status of the first mail is located, and at ≥ 1 is asserted so that mid(at - 1)
    // can include the "canPause 0" before it.
    const qsizetype at = Ctx.Events.indexOf(QStringLiteral("status Sending... | %1 | 0").arg(s));
    ASSERT_GE(at, 1);
    // Eight events per mail: pausing is withheld while it is sent, the success is counted and
    // shown, and then pausing and the file list come back.
    EXPECT_EQ(Ctx.Events.mid(at - 1, 8),
        (QStringList{ "canPause 0", QStringLiteral("status Sending... | %1 | 0").arg(s),
            QStringLiteral("status Sending... | %1 has been sent successfully to %2 | 1").arg(s, Recipient),
            QStringLiteral("log %1 has been sent successfully to %2").arg(s, Recipient), "succeeded", "lastSuccess",
            "canPause 1", "refresh" }));
    // The connection's report before the first mail.
    EXPECT_EQ(Ctx.Logs.mid(0, 4),
        (QStringList{ "Connect to server: 127.0.0.1", "SMTP server connected successfully", "SMTP Authenticating...",
            "SMTP Authenticated successfully" }));
}

TEST_F(SenderFixture, OnlyRegularXmlFilesInAnyLetterCaseAreSent)
{
    WriteMail(QStringLiteral("UPPER.XML"), SimpleMail(QStringLiteral("upper")));
    WriteMail(QStringLiteral("mixed.Xml"), SimpleMail(QStringLiteral("mixed")));
    // Neither a non-.xml file nor a directory whose name ends in .xml counts as a mail; both are
    // left where they are.
    testsupport::writeFile(Outbox + QStringLiteral("notes.txt"), "not a mail");
    QDir().mkpath(Outbox + QStringLiteral("folder.xml"));
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 2);
    EXPECT_EQ(FilesIn(SentFiles), (QStringList{ "UPPER.XML", "mixed.Xml" }));
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "notes.txt" });
    EXPECT_TRUE(QFileInfo(Outbox + QStringLiteral("folder.xml")).isDir());
}

TEST_F(SenderFixture, AttachmentsArriveByteForByteUnderTheirBareNames)
{
    // Five MiB covering every byte value, so any damage in decoding or transfer would show in the
    // content comparison.
    const QByteArray big = testsupport::allByteValues(5 * 1024 * 1024);
    const QString onDisk = Root.filePath(QStringLiteral("on disk.txt"));
    testsupport::writeFile(onDisk, "a file that lies on this computer\r\n");
    TMailSpec mail = SimpleMail(QStringLiteral("Attachments"));
    mail.Attachments = {
        { QStringLiteral("C:\\Documents\\all bytes.bin"), EncodeBase64Str(big) },
        { onDisk, QByteArray() },
        { QString(), QByteArray("QUJD") },  // no file name: not sent
    };
    WriteMail(QStringLiteral("att.xml"), mail);
    Pass();

    ASSERT_EQ(Ctx.Succeeded, 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 1);
    const TReadBackPart& top = arrived[0].Body;
    ASSERT_EQ(top.ContentType, QStringLiteral("multipart/alternative"));
    ASSERT_EQ(top.Children.size(), 2);
    EXPECT_EQ(top.Children[0].Content.trimmed(), QByteArray("An HTML viewer is required to see this message"));
    const TReadBackPart& related = top.Children[1];
    // HTML plus the two named attachments; the entry without a file name is not among them.
    ASSERT_EQ(related.Children.size(), 3);
    EXPECT_EQ(related.Children[1].FileName, QStringLiteral("all bytes.bin"));
    EXPECT_EQ(related.Children[1].TypeName, QStringLiteral("all bytes.bin"));
    EXPECT_EQ(related.Children[1].Content, big);
    EXPECT_EQ(related.Children[2].FileName, QStringLiteral("on disk.txt"));
    EXPECT_EQ(related.Children[2].Content, QByteArray("a file that lies on this computer\r\n"));
    EXPECT_TRUE(QFileInfo::exists(onDisk)) << "a file sent from where it lies stays there";
    // Inline data is not written out to the path named in the mail.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("C:\\Documents\\all bytes.bin")));
}

TEST_F(SenderFixture, WrappedBase64DecodedPieceByPiece)
{
    // Data over several of the pieces the sender decodes at a time, wrapped and indented as a
    // reformatted file has it, with each kind of ending: no padding, one "=", two.
    TMailSpec mail = SimpleMail(QStringLiteral("Wrapped"));
    QList<QByteArray> contents;
    // Because Base64 encodes 3 bytes at a time, 150000 % 3 = 0 gives no padding, 150001 % 3 = 1
    // ends in "==", and 150002 % 3 = 2 ends in "=".
    for (const qsizetype size : {qsizetype(150000), qsizetype(150001), qsizetype(150002)}) {
        const QByteArray data = testsupport::allByteValues(size);
        QByteArray text;
        const QByteArray plain = EncodeBase64Str(data);
        // Each 76-character line is preceded by CR LF, a tab and two spaces, and the data ends
        // with "\n ". All of this whitespace must be skipped while decoding.
        for (qsizetype i = 0; i < plain.size(); i += 76)
            text += "\r\n\t  " + plain.mid(i, 76);
        contents.append(data);
        mail.Attachments.append({ QStringLiteral("wrapped-%1.bin").arg(size), text + "\n " });
    }
    WriteMail(QStringLiteral("wrapped.xml"), mail);
    Pass();

    ASSERT_EQ(Ctx.Succeeded, 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 1);
    // value(1) yields an empty part if the child is missing, so the size check below fails instead
    // of the test crashing.
    const TReadBackPart& related = arrived[0].Body.Children.value(1);
    // The HTML part plus the three wrapped attachments.
    ASSERT_EQ(related.Children.size(), 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(related.Children[k + 1].Content == contents[k]) << "attachment " << k;
}

TEST_F(SenderFixture, Utf8SubjectAndNamesAndTheNoReplyFooter)
{
    // The NoReply type adds the footer checked below; the non-ASCII account name must arrive as
    // the From display name.
    Opt.SetEMailType(TEmailType::NoReply);
    Opt.SetAccountName(QString::fromUtf8("Pelvör Büro"));
    TMailSpec mail = SimpleMail(QString::fromUtf8("Grüße aus Zürich – 東京"));
    const QString to = QString::fromUtf8("Jörg Müller <%1>").arg(Recipient);
    mail.To = { to };
    mail.Body = { QStringLiteral("a"), QStringLiteral("b") };
    WriteMail(QStringLiteral("utf8.xml"), mail);
    Pass();

    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    const TReadBackMessage& m = arrived[0];
    EXPECT_EQ(m.Subject, QString::fromUtf8("Grüße aus Zürich – 東京"));
    EXPECT_EQ(m.ToNames, QStringList{ QString::fromUtf8("Jörg Müller") });
    EXPECT_EQ(m.ToAddresses, QStringList{ Recipient });
    EXPECT_EQ(m.FromName, QString::fromUtf8("Pelvör Büro"));
    EXPECT_EQ(m.FromAddress, Servers.user);
    const QString hyphens(100, QLatin1Char('-'));
    // The body lines joined by "\n", then ten empty lines, then the footer text framed by 100
    // hyphens on each side.
    const QString expected = QStringLiteral("a\nb\n") + QString(10, QLatin1Char('\n')) + hyphens
        + QStringLiteral(" Please do not reply to the email") + hyphens + QStringLiteral("\n");
    // CR LF is folded to LF before comparing, so only the text itself is compared.
    EXPECT_EQ(QString::fromUtf8(HtmlPart(m).Content).replace(QLatin1String("\r\n"), QLatin1String("\n")), expected);
    // The success line names the To entry as it was written, display name included.
    EXPECT_EQ(CountLogs(QStringLiteral("has been sent successfully to ") + to), 1);
}

TEST_F(SenderFixture, CcAndBccReachTheirRecipientsAndBccNoHeader)
{
    const QString cc = Servers.uniqueAddress(QStringLiteral("cc"));
    const QString bcc = Servers.uniqueAddress(QStringLiteral("bcc"));
    TMailSpec mail = SimpleMail(QStringLiteral("Copies"));
    mail.Cc = { cc };
    mail.Bcc = { bcc };
    WriteMail(QStringLiteral("copies.xml"), mail);
    Pass();
    for (const QString& address : { Recipient, cc, bcc }) {
        SCOPED_TRACE(address.toStdString());
        const QList<QByteArray> raw = Arrived(address);
        ASSERT_EQ(raw.size(), 1);
        // No recipient's copy, including the Bcc one, contains the Bcc address anywhere in the raw
        // message.
        EXPECT_FALSE(raw[0].contains(bcc.toUtf8()));
        EXPECT_EQ(ReadBack(raw[0]).Cc, cc);
    }
    // The success line names the To addresses only.
    EXPECT_EQ(CountLogs(QStringLiteral("has been sent successfully to %1").arg(Recipient)), 1);
    EXPECT_EQ(CountLogs(cc), 0);
}

TEST_F(SenderFixture, FromAddressMustEqualTheConfiguredOneExactly)
{
    const struct {
        const char* what;
        QString from;
        QString accountName;
        bool sent;
    } cases[] = {
        { "same address", Servers.user, QStringLiteral("Pelvor Processor"), true },
        { "differs in letter case", Servers.user.toUpper(), QStringLiteral("Pelvor Processor"), false },
        { "empty: the account name stands in", QString(), QStringLiteral("Pelvor Processor"), false },
        { "blank, account name equals the address", QStringLiteral("  "), Servers.user, true },
    };
    // Each case gets its own folders and cleared reports, so the counts and files below belong to
    // that case alone.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseFolders(QStringLiteral("case%1").arg(++n));
        ForgetReports();
        // The clock reading before the pass, so the waits can be measured per case: 500 ms after a
        // sent mail, 1000 ms after a refused one.
        const qint64 start = Ctx.Clock().NowMs();
        Opt.SetAccountName(c.accountName);
        TMailSpec mail = SimpleMail(QStringLiteral("from case %1").arg(n));
        mail.From = c.from;
        WriteMail(QStringLiteral("first.xml"), mail);
        Pass();
        if (c.sent) {
            EXPECT_EQ(Ctx.Succeeded, 1);
            EXPECT_EQ(FilesIn(SentFiles), QStringList{ "first.xml" });
            // Only the pause after the sent mail elapsed.
            EXPECT_EQ(Ctx.Clock().NowMs() - start, 500);
            continue;
        }
        // A blank From is replaced by the account name for the comparison. Example: the empty From
        // with "Pelvor Processor" is refused, while "  " with the account name equal to the
        // address is sent.
        const QString used = c.from.trimmed().isEmpty() ? c.accountName : c.from;
        const QString text = QStringLiteral("The from address %1 read from xml file is different with the user setup EMail address %2")
                                 .arg(used, Servers.user);
        EXPECT_TRUE(Ctx.Events.contains(QStringLiteral("status Sending... | %1 | 2").arg(text)));
        EXPECT_EQ(CountLogs(text), 1);
        // A refused From address counts as neither success nor failure, yet the file still goes to
        // the inbox-error folder.
        EXPECT_EQ(Ctx.Succeeded + Ctx.Failed, 0) << "a refused from address counts nowhere";
        EXPECT_EQ(FilesIn(InboxError), QStringList{ "first.xml" });
        EXPECT_EQ(Ctx.Clock().NowMs() - start, 1000) << "a second's pause after a mail that was not sent";
    }
    // Only the two cases marked sent reach the recipient.
    EXPECT_EQ(Arrived(Recipient).size(), 2);
}

TEST_F(SenderFixture, WrongPasswordEndsThePassAndLeavesTheOutbox)
{
    Opt.SetPassword(QStringLiteral("not the password"));
    WriteMail(QStringLiteral("stay.xml"), SimpleMail(QStringLiteral("Stay")));
    Pass();
    const QString failed = QStringLiteral("SMTP failed to authenticate UserID: %1").arg(Servers.user);
    // The pass ends right after the failed login, without reaching any mail, and reports the
    // cancel.
    EXPECT_EQ(Ctx.Logs,
        (QStringList{ "Connect to server: 127.0.0.1", "SMTP server connected successfully", "SMTP Authenticating...", failed,
            "Cancel connect to SMTP server" }));
    EXPECT_TRUE(Ctx.Events.contains(QStringLiteral("status SMTP Authenticating... | %1 | 2").arg(failed)));
    // The wrong password must not appear in any log line.
    EXPECT_FALSE(Ctx.Logs.join(QLatin1Char('\n')).contains(QLatin1String("not the password")));
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "stay.xml" });
    EXPECT_EQ(Ctx.Succeeded + Ctx.Failed, 0);
}

TEST_F(SenderFixture, RefusedConnectionEndsThePassAndLeavesTheOutbox)
{
    // The port is bound and then closed at once, so nothing listens on it and the connect is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    Opt.SetSMTPPort(port);
    WriteMail(QStringLiteral("stay.xml"), SimpleMail(QStringLiteral("Stay")));
    Pass();
    const QStringList logs = Ctx.Logs;
    ASSERT_EQ(logs.size(), 3);
    EXPECT_EQ(logs[0], QStringLiteral("Connect to server: 127.0.0.1"));
    EXPECT_TRUE(logs[1].startsWith(QLatin1String("Failed to connect to server: 127.0.0.1; "))) << logs[1].toStdString();
    // After "; " the line carries the reason for the failure.
    EXPECT_GT(logs[1].size(), QStringLiteral("Failed to connect to server: 127.0.0.1; ").size());
    EXPECT_EQ(logs[2], QStringLiteral("Cancel connect to SMTP server"));
    EXPECT_TRUE(Ctx.Events.contains(QStringLiteral("status Connecting... | Failed to connect to server: 127.0.0.1 | 2")));
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "stay.xml" });
}

TEST_F(SenderFixture, RecipientRefusedByTheServerIsAFailedSend)
{
    // An address the test SMTP server refuses with a 550 reply.
    const QString reject = QStringLiteral("reject@tarnwick.test");
    TMailSpec mail = SimpleMail(QStringLiteral("Refused"));
    mail.To = { reject };
    WriteMail(QStringLiteral("refused.xml"), mail);
    WriteMail(QStringLiteral("later.xml"), SimpleMail(QStringLiteral("Later")));
    // The refused recipient ends the first pass; the second pass sends later.xml.
    Pass();
    Pass();

    EXPECT_EQ(Ctx.Failed, 1);
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_EQ(FilesIn(InboxError), QStringList{ "refused.xml" });
    EXPECT_EQ(FilesIn(SentFiles), QStringList{ "later.xml" });
    // The failure line gives the file and the refused address, then CR LF and " - " before the
    // server's reply.
    const QString prefix = QStringLiteral("Failed to send mail:Refused[File Name: refused.xml] to %1\r\n - ").arg(reject);
    const QStringList logs = Ctx.Logs;
    const auto line = std::find_if(logs.begin(), logs.end(), [&](const QString& l) { return l.startsWith(prefix); });
    ASSERT_NE(line, logs.end()) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(line->contains(QLatin1String("550")));
    // The failure is followed directly by the cancel report, confirming the connection closes
    // after a refused recipient.
    EXPECT_EQ(*(line + 1), QStringLiteral("Cancel connect to SMTP server"));
    EXPECT_TRUE(Ctx.Events.contains(QStringLiteral("status Sending... | Failed to send mail: | 2")));
}

TEST_F(SenderFixture, StartTlsWithTheTrustedCaAndRefusedWithoutIt)
{
    WriteMail(QStringLiteral("tls.xml"), SimpleMail(QStringLiteral("Over TLS")));
    Pass();
    ASSERT_EQ(Ctx.Succeeded, 1);
    // The server's record of each delivery: whether TLS was used, who logged in, and the envelope
    // sender.
    const QList<QJsonObject> envelopes = EnvelopesTo(Recipient);
    ASSERT_EQ(envelopes.size(), 1);
    EXPECT_TRUE(envelopes[0].value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(envelopes[0].value(QStringLiteral("auth_user")).toString(), Servers.user);
    EXPECT_EQ(envelopes[0].value(QStringLiteral("mail_from")).toString(), Servers.user);

    // The system's store does not know the test CA: the certificate is not trusted.
    qunsetenv("SSL_CERT_FILE");
    UseFolders(QStringLiteral("untrusted"));
    ForgetReports();
    WriteMail(QStringLiteral("tls.xml"), SimpleMail(QStringLiteral("Untrusted")));
    Pass();
    EXPECT_EQ(CountLogs(QStringLiteral("Failed to connect to server: 127.0.0.1; ")), 1);
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "tls.xml" });
    // Still only the mail from the trusted run has arrived.
    EXPECT_EQ(Arrived(Recipient).size(), 1);
}

TEST_F(SenderFixture, WithoutSslTheMailGoesInPlainText)
{
    Opt.SetSMTPSSL(false);
    WriteMail(QStringLiteral("plain.xml"), SimpleMail(QStringLiteral("Plain")));
    Pass();
    ASSERT_EQ(Ctx.Succeeded, 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    const QList<QJsonObject> envelopes = EnvelopesTo(Recipient);
    ASSERT_EQ(envelopes.size(), 1);
    // The envelope shows the mail was delivered without TLS.
    EXPECT_FALSE(envelopes[0].value(QStringLiteral("tls")).toBool());
}

TEST_F(SenderFixture, PauseAfterTheLoginEndsThePassBeforeTheMail)
{
    // OnEvent runs synchronously inside Record, so Paused is already set when the sender checks it
    // after login and before the first mail.
    Ctx.OnEvent = [this](const QString& event) {
        if (event == QLatin1String("log SMTP Authenticated successfully"))
            Ctx.Paused = true;
    };
    WriteMail(QStringLiteral("stay.xml"), SimpleMail(QStringLiteral("Stay")));
    Pass();
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "stay.xml" });
    EXPECT_TRUE(Arrived(Recipient).isEmpty());
    // Even a pass ended by Pause reports SMTP idle as its last event.
    EXPECT_EQ(Ctx.Events.last(), QStringLiteral("smtpIdle 1"));
}
