// The sender where a mail file or a folder is at fault: every outbox file is read afresh, a file
// that cannot be sent goes aside without blocking the outbox, nothing is sent twice, nothing is
// overwritten, and a connection the server dropped is made again.
#include "SenderFixture.h"
#include "util/Base64.h"
#include "processor/uMailFileMove.h"
#include "processor/uSentOutboxRecord.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace {

// The names the durable record of sent files holds for a folder.
QStringList RecordedNames(const QString& logFolder)
{
    QStringList names;
    for (const TSentOutboxEntry& entry : TSentOutboxRecord(logFolder).Entries())
        names.append(entry.File.Name);
    return names;
}

} // namespace

TEST_F(SenderFixture, EachFileIsReadIntoAFreshDocument)
{
    const QString cc = Servers.uniqueAddress(QStringLiteral("cc"));
    TMailSpec full = SimpleMail(QStringLiteral("Full"));
    full.Cc = { cc };
    full.Body = { QStringLiteral("full body") };
    WriteMail(QStringLiteral("full.xml"), full);
    // Only a recipient: no from, subject, body or cc elements.
    testsupport::writeFile(Outbox + QStringLiteral("bare.xml"),
        QStringLiteral("<mail><message><to>%1</to></message></mail>").arg(Recipient).toUtf8());
    Opt.SetAccountName(Servers.user);  // an empty from is then accepted
    Pass();

    ASSERT_EQ(Ctx.Succeeded, 2) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 2);
    const TReadBackMessage& bare = arrived[0].Subject.isEmpty() ? arrived[0] : arrived[1];
    EXPECT_TRUE(bare.Subject.isEmpty());
    EXPECT_TRUE(bare.Cc.isEmpty());
    EXPECT_FALSE(bare.Body.Content.contains("full body"));
    EXPECT_EQ(Arrived(cc).size(), 1);
}

TEST_F(SenderFixture, FileThatCannotBeSentGoesAsideAndTheOutboxGoesOn)
{
    // A file that a relative name would reach from the processor's working folder: never sent.
    const QString relative = QStringLiteral("../outside-secret-%1.txt").arg(QCoreApplication::applicationPid());
    testsupport::writeFile(QDir::current().filePath(relative), "secret");
    const auto removeSecret = qScopeGuard([&] { QFile::remove(QDir::current().filePath(relative)); });
    const QByteArray forbiddenInData = QStringLiteral("<mail><message><from>%1</from><to>%2</to><subject>Cut</subject><attachment>"
                                               "<filename>a.txt</filename><filedata>QUJD&#0;REVG</filedata></attachment></message></mail>")
                                    .arg(Servers.user, Recipient).toUtf8();
    const struct {
        const char* what;
        QByteArray file;  // empty: made from mail below
        std::function<void(TMailSpec&)> change;
        QString reason;
    } cases[] = {
        { "not XML", "this is <not a mail file", {}, "The file is not a readable mail file" },
        { "no recipients", {}, [](TMailSpec& m) { m.To.clear(); }, "The mail has no recipients" },
        { "undecodable attachment", {}, [](TMailSpec& m) { m.Attachments = { { QStringLiteral("a.bin"), "@@not base64@@" } }; },
            "The data of the attachment a.bin is not valid Base64" },
        // "=" may close only the very end of the data: here it ends the first piece that the
        // sender decodes, and more data follows.
        { "padding inside the data", {},
            [](TMailSpec& m) { m.Attachments = { { QStringLiteral("a.bin"), EncodeBase64Str(QByteArray(36862, 'x')) + "QUJD" } }; },
            "The data of the attachment a.bin is not valid Base64" },
        { "attachment without data or file", {},
            [](TMailSpec& m) { m.Attachments = { { QStringLiteral("/nonexistent-folder/x.pdf"), QByteArray() } }; },
            "The attachment /nonexistent-folder/x.pdf has no data and there is no such file" },
        { "line break in an address", {}, [this](TMailSpec& m) { m.To = { Recipient + QStringLiteral("\nRCPT TO:<x@tarnwick.test>") }; },
            "holds a line break or a control character" },
        { "a reference to a character XML forbids in the data", forbiddenInData, {}, "The data of the attachment a.txt is not valid Base64" },
        { "a relative path without data", {}, [&](TMailSpec& m) { m.Attachments = { { relative, QByteArray() } }; },
            QStringLiteral("The attachment %1 has no data and its path is not a full path").arg(relative) },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseFolders(QStringLiteral("poison%1").arg(++n));
        ForgetReports();
        QByteArray poison = c.file;
        if (poison.isEmpty()) {
            TMailSpec mail = SimpleMail(QStringLiteral("Poison"));
            c.change(mail);
            WriteMail(QStringLiteral("poison.xml"), mail);
            poison = testsupport::readFile(Outbox + QStringLiteral("poison.xml"));
        } else {
            testsupport::writeFile(Outbox + QStringLiteral("poison.xml"), poison);
        }
        WriteMail(QStringLiteral("good.xml"), SimpleMail(QStringLiteral("Good %1").arg(n)));
        Pass();
        Pass();

        EXPECT_EQ(Ctx.Failed, 1);
        EXPECT_EQ(Ctx.Succeeded, 1);
        EXPECT_EQ(FilesIn(InboxError), QStringList{ "poison.xml" });
        EXPECT_EQ(testsupport::readFile(InboxError + QStringLiteral("poison.xml")), poison);
        EXPECT_EQ(FilesIn(SentFiles), QStringList{ "good.xml" });
        EXPECT_TRUE(FilesIn(Outbox).isEmpty());
        EXPECT_EQ(CountLogs(QStringLiteral("[File Name: poison.xml] to ")), 1);
        EXPECT_EQ(CountLogs(c.reason), 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
        // Like any failed send: red status, the line, then the idle wait and the cancel report.
        EXPECT_TRUE(Ctx.Events.contains(QStringLiteral("status Sending... | Failed to send mail: | 2")));
        const QStringList logs = Ctx.Logs;
        const auto line = std::find_if(logs.begin(), logs.end(), [](const QString& l) {
            return l.startsWith(QLatin1String("Failed to send mail:")) && l.contains(QLatin1String("[File Name: poison.xml] to "));
        });
        ASSERT_NE(line, logs.end());
        ASSERT_NE(line + 1, logs.end());
        EXPECT_EQ(*(line + 1), QStringLiteral("Cancel connect to SMTP server"));
    }
    EXPECT_EQ(Arrived(Recipient).size(), qsizetype(std::size(cases))) << "one good mail per case";
    for (const QByteArray& message : Arrived(Recipient))
        EXPECT_FALSE(message.contains("Cut") || message.contains("c2VjcmV0")) << "a refused mail reached the server";
    EXPECT_TRUE(Arrived(QStringLiteral("x@tarnwick.test")).isEmpty());
}

TEST_F(SenderFixture, NameThatVanishedIsSkipped)
{
    for (int i = 0; i < 3; ++i)
        WriteMail(QStringLiteral("v%1.xml").arg(i), SimpleMail(QStringLiteral("V%1").arg(i)));
    QString removed;
    Ctx.OnEvent = [&](const QString& event) {
        if (event != QLatin1String("succeeded") || !removed.isEmpty())
            return;
        // Some other file of the batch disappears before its turn.
        for (const QString& name : FilesIn(Outbox)) {
            if (!Ctx.Events.join(QLatin1Char('\n')).contains(name)) {
                removed = name;
                QFile::remove(Outbox + name);
                return;
            }
        }
    };
    Pass();
    ASSERT_FALSE(removed.isEmpty());
    EXPECT_EQ(Ctx.Succeeded, 2);
    EXPECT_EQ(Ctx.Failed, 0);
    EXPECT_TRUE(FilesIn(InboxError).isEmpty());
    EXPECT_EQ(FilesIn(SentFiles).size(), 2);
    EXPECT_EQ(CountLogs(removed), 0);
}

TEST_F(SenderFixture, SentFileThatCannotBeMovedIsNeverSentAgainAndMovesOnceItCan)
{
    QDir(SentFiles).removeRecursively();
    WriteMail(QStringLiteral("once.xml"), SimpleMail(QStringLiteral("Once")));
    WriteMail(QStringLiteral("gone.xml"), SimpleMail(QStringLiteral("Gone")));
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 2);
    EXPECT_EQ(CountLogs(QStringLiteral("The sent mail file once.xml could not be moved to the sent-files folder")), 1);
    EXPECT_EQ(CountLogs(QStringLiteral("; it stays in the outbox and is not sent again")), 2);
    EXPECT_EQ(FilesIn(Outbox), (QStringList{ "gone.xml", "once.xml" }));
    EXPECT_EQ(RecordedNames(Logs).size(), 2);

    // A new sender has nothing in memory, as after a restart: the record alone keeps both back.
    Sender = std::make_unique<TOutboxSender>();
    Pass();
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 2);
    EXPECT_EQ(Arrived(Recipient).size(), 2);
    EXPECT_EQ(CountLogs(QStringLiteral("No Eamil to send")), 2);

    // A file taken away by hand loses its record; once the folder is back, the other one moves
    // there and its record goes.
    QFile::remove(Outbox + QStringLiteral("gone.xml"));
    Pass();
    EXPECT_EQ(RecordedNames(Logs), QStringList{ "once.xml" });
    QDir().mkpath(SentFiles);
    Pass();
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
    EXPECT_EQ(FilesIn(SentFiles), QStringList{ "once.xml" });
    EXPECT_TRUE(testsupport::readFile(SentFiles + QStringLiteral("once.xml")).contains("Once"));
    EXPECT_EQ(CountLogs(QStringLiteral("The sent mail file once.xml has been moved to ") + SentFiles + QStringLiteral("once.xml")), 1);
    EXPECT_TRUE(RecordedNames(Logs).isEmpty());
    EXPECT_EQ(Ctx.Succeeded, 2);
    EXPECT_EQ(Arrived(Recipient).size(), 2);
}

TEST_F(SenderFixture, RecordedFileReplacedByAnotherOfTheSameNameIsSent)
{
    QDir(SentFiles).removeRecursively();
    WriteMail(QStringLiteral("same.xml"), SimpleMail(QStringLiteral("First")));
    Pass();
    ASSERT_EQ(RecordedNames(Logs), QStringList{ "same.xml" });
    // Another mail under the name: not the file that was sent.
    WriteMail(QStringLiteral("same.xml"), SimpleMail(QStringLiteral("Second")));
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 2);
    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 2);
    EXPECT_NE(arrived[0].Subject, arrived[1].Subject);
    EXPECT_EQ(RecordedNames(Logs), QStringList{ "same.xml" });
}

// Where no record can be kept (its folder cannot be made), the name of a sent file that cannot be
// moved changes so that no later pass takes it.
TEST_F(SenderFixture, WithoutARecordASentFileThatCannotBeMovedIsRenamed)
{
    testsupport::writeFile(Root.filePath(QStringLiteral("plain")), "a file, not a folder");
    Opt.SetLogFilePath(Root.filePath(QStringLiteral("plain/Logs/")));
    QDir(SentFiles).removeRecursively();
    WriteMail(QStringLiteral("once.xml"), SimpleMail(QStringLiteral("Once")));
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_EQ(CountLogs(QStringLiteral("The sent mail file once.xml could not be recorded as sent: ")), 1);
    EXPECT_EQ(CountLogs(QStringLiteral("The sent mail file once.xml could not be moved to the sent-files folder")), 1);
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "once.xml.sent" });

    Pass();
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_EQ(Arrived(Recipient).size(), 1);
    EXPECT_EQ(CountLogs(QStringLiteral("No Eamil to send")), 2);
}

// The outbox and the log folder (where the record of sent files lies) read-only, one of them or
// neither: a mail that could neither leave the outbox nor be recorded as sent would go again at
// every start, so it is not sent while that holds, and the status says why; otherwise it is sent
// once, over any number of starts. A folder's mode keeps no write of root's out, so the sender's
// check of a folder answers as the mode says too; the rest of what happens is real.
TEST_F(SenderFixture, AMailThatCouldNeitherLeaveNorBeRecordedWaitsUntilOneCanBeDone)
{
    const auto checkByMode = [](const QString& folder) {
        return QFileInfo(folder).permission(QFile::WriteOwner) ? FolderWriteError(folder) : QStringLiteral("read-only");
    };
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    const QFile::Permissions writable = readOnly | QFile::WriteOwner;
    struct Case {
        const char* name;
        bool outboxWritable;
        bool logsWritable;
    };
    for (const Case& c : { Case { "both read-only", false, false }, Case { "the outbox read-only", false, true },
                           Case { "the log folder read-only", true, false } }) {
        SCOPED_TRACE(c.name);
        UseFolders(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        ForgetReports();
        Recipient = Servers.uniqueAddress(QStringLiteral("rcpt"));
        WriteMail(QStringLiteral("once.xml"), SimpleMail(QStringLiteral("Once")));
        QFile::setPermissions(Outbox, c.outboxWritable ? writable : readOnly);
        QFile::setPermissions(Logs, c.logsWritable ? writable : readOnly);
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(Outbox, writable);
            QFile::setPermissions(Logs, writable);
        });
        const bool sends = c.outboxWritable || c.logsWritable;
        // Three starts.
        for (int start = 0; start < 3; ++start) {
            Sender = std::make_unique<TOutboxSender>();
            Sender->SetFolderCheck(checkByMode);
            Pass();
        }
        EXPECT_EQ(Ctx.Succeeded, sends ? 1 : 0);
        EXPECT_EQ(Arrived(Recipient).size(), sends ? 1 : 0);
        EXPECT_EQ(CountLogs(QStringLiteral("The mail file once.xml is not sent: the outbox cannot be changed (read-only) and the record of "
                                           "sent files cannot be written (read-only), so it could be sent again; it stays in the outbox")),
                  sends ? 0 : 3);
        EXPECT_EQ(Ctx.Events.filter(QStringLiteral("status Sending... | The mail file once.xml is not sent: ")).size(), sends ? 0 : 3);
        if (sends)
            continue;
        EXPECT_EQ(FilesIn(Outbox), QStringList { "once.xml" });
        // Once the outbox can be changed again, the next start sends it, once.
        QFile::setPermissions(Outbox, writable);
        for (int start = 0; start < 2; ++start) {
            Sender = std::make_unique<TOutboxSender>();
            Sender->SetFolderCheck(checkByMode);
            Pass();
        }
        EXPECT_EQ(Ctx.Succeeded, 1);
        EXPECT_EQ(Arrived(Recipient).size(), 1);
        EXPECT_TRUE(FilesIn(Outbox).isEmpty());
        EXPECT_EQ(FilesIn(SentFiles), QStringList { "once.xml" });
    }
}

TEST_F(SenderFixture, MissingInboxErrorFolderKeepsTheFileWithoutLoopingOnIt)
{
    QDir(InboxError).removeRecursively();
    TMailSpec mail = SimpleMail(QStringLiteral("Refused from"));
    mail.From = QStringLiteral("someone.else@tarnwick.test");
    WriteMail(QStringLiteral("held.xml"), mail);
    const QByteArray bytes = testsupport::readFile(Outbox + QStringLiteral("held.xml"));
    Pass();
    EXPECT_EQ(CountLogs(QStringLiteral("The mail file held.xml could not be moved to the inbox-error folder")), 1);
    EXPECT_EQ(FilesIn(Outbox), QStringList{ "held.xml" });

    Pass();
    EXPECT_EQ(CountLogs(QStringLiteral("read from xml file is different")), 1) << "not tried again";
    EXPECT_EQ(Ctx.Logs.last(), QStringLiteral("No Eamil to send"));

    // Once the folder is back, the file goes there.
    QDir().mkpath(InboxError);
    Pass();
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
    EXPECT_EQ(testsupport::readFile(InboxError + QStringLiteral("held.xml")), bytes);
    EXPECT_EQ(CountLogs(QStringLiteral("read from xml file is different")), 1);
}

TEST_F(SenderFixture, FileOfTheSameNameInTheTargetFolderIsNeverOverwritten)
{
    testsupport::writeFile(SentFiles + QStringLiteral("20261212101010.xml"), "earlier sent mail");
    testsupport::writeFile(InboxError + QStringLiteral("refused.xml"), "earlier refused mail");
    WriteMail(QStringLiteral("20261212101010.xml"), SimpleMail(QStringLiteral("Same name")));
    TMailSpec refused = SimpleMail(QStringLiteral("Refused"));
    refused.From = QStringLiteral("someone.else@tarnwick.test");
    WriteMail(QStringLiteral("refused.xml"), refused);
    Pass();
    Pass();

    EXPECT_EQ(FilesIn(SentFiles), (QStringList{ "20261212101010.xml", "20261212101011.xml" }));
    EXPECT_EQ(testsupport::readFile(SentFiles + QStringLiteral("20261212101010.xml")), QByteArray("earlier sent mail"));
    EXPECT_TRUE(testsupport::readFile(SentFiles + QStringLiteral("20261212101011.xml")).contains("Same name"));
    EXPECT_EQ(FilesIn(InboxError), (QStringList{ "refused.xml", "refused_1.xml" }));
    EXPECT_EQ(testsupport::readFile(InboxError + QStringLiteral("refused.xml")), QByteArray("earlier refused mail"));
    EXPECT_TRUE(FilesIn(Outbox).isEmpty());
}

TEST_F(SenderFixture, ConnectionDroppedBetweenMailsIsMadeAgain)
{
    WriteMailsFromDroppingSender(3);
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 3) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ctx.Failed, 0);
    EXPECT_EQ(CountLogs(QStringLiteral("Connect to server: 127.0.0.1")), 3);
    EXPECT_EQ(Arrived(Recipient).size(), 3);
    EXPECT_EQ(FilesIn(SentFiles).size(), 3);
}

TEST_F(SenderFixture, FailedReconnectLeavesTheMailInTheOutbox)
{
    WriteMailsFromDroppingSender(2);
    // Pause while the connection is made again: the connect is aborted.
    Ctx.OnEvent = [this](const QString& event) {
        if (event == QLatin1String("log Connect to server: 127.0.0.1") && Ctx.Succeeded == 1)
            Ctx.Paused = true;
    };
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_EQ(Ctx.Failed, 0);
    EXPECT_EQ(FilesIn(SentFiles).size(), 1);
    EXPECT_EQ(FilesIn(Outbox).size(), 1);
    EXPECT_TRUE(FilesIn(InboxError).isEmpty());
    const QString left = FilesIn(Outbox).value(0);
    const QStringList logs = Ctx.Logs;
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const QString& l) {
        return l.startsWith(QLatin1String("Failed to send mail:")) && l.contains(left) && !l.contains(QLatin1String(" - "));
    })) << logs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Arrived(Recipient).size(), 1);
}

TEST_F(SenderFixture, DecodedAttachmentsLeaveNothingInTheTemporaryFolder)
{
    // The sender's own temporary folder for this test only.
    const QString temp = Root.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString payload = QStringLiteral("cGF5bG9hZA==");  // "payload"

    TMailSpec sent = SimpleMail(QStringLiteral("Decoded"));
    sent.Attachments = { { QStringLiteral("a.txt"), payload.toLatin1() } };
    WriteMail(QStringLiteral("sent.xml"), sent);
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_TRUE(QDir(temp).isEmpty()) << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();

    // The first attachment is written, the second cannot be decoded: the mail fails, and the
    // written one goes too.
    TMailSpec failing = SimpleMail(QStringLiteral("Half decoded"));
    failing.Attachments = { { QStringLiteral("a.txt"), payload.toLatin1() }, { QStringLiteral("b.bin"), "@@not base64@@" } };
    WriteMail(QStringLiteral("failing.xml"), failing);
    Pass();
    EXPECT_EQ(Ctx.Failed, 1);
    EXPECT_EQ(FilesIn(InboxError), QStringList{ "failing.xml" });
    EXPECT_TRUE(QDir(temp).isEmpty()) << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

TEST_F(SenderFixture, TargetFolderThatIsTheOutboxItselfNeverMakesAMailGoAgain)
{
    // A setting that points the sent-files folder (by another spelling) at the outbox: moving a
    // sent file "there" would only rename it inside the outbox, and the next pass would send it again.
    Opt.SetSentFilesDir(Outbox + QStringLiteral("../Outbox/"));
    WriteMail(QStringLiteral("once.xml"), SimpleMail(QStringLiteral("Once")));
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(Ctx.Succeeded, 1);
    EXPECT_EQ(Arrived(Recipient).size(), 1);
    EXPECT_EQ(CountLogs(QStringLiteral("The sent mail file once.xml could not be moved to the sent-files folder")), 1);
}

// Large data is decoded from where it lies in the mail file, yet the whole file is checked first:
// a fault anywhere in it, past the first pieces of the data too, sends nothing of that mail.
TEST_F(SenderFixture, LargeDataIsDecodedFromTheFileAfterTheWholeFileIsChecked)
{
    const QByteArray data = testsupport::allByteValues(600000);
    const QByteArray text = EncodeBase64Str(data);
    QByteArray wrapped;
    for (qsizetype i = 0; i < text.size(); i += 76)
        wrapped += "\n  " + text.mid(i, 76);
    const qsizetype half = text.size() / 2;
    const struct {
        const char* what;
        QByteArray filedata;  // as the file holds it
        QString reason;       // empty: sent
    } cases[] = {
        { "wrapped in LF lines", wrapped + "\n", {} },
        { "a NUL past the first pieces", text.left(half) + QByteArray("\0", 1) + text.mid(half), "The data of the attachment a.bin is not valid Base64" },
        { "a forbidden reference past the first pieces", text.left(half) + "&#0;" + text.mid(half), "The data of the attachment a.bin is not valid Base64" },
        { "not well-formed after the data", text + "</attachment></filedata>", "The file is not a readable mail file" },
        { "a character Base64 has not past the first pieces", text.left(half) + "-" + text.mid(half + 1), "The data of the attachment a.bin is not valid Base64" },
        { "padding inside the data", text.left(half) + "====" + text.mid(half), "The data of the attachment a.bin is not valid Base64" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseFolders(QStringLiteral("large%1").arg(++n));
        ForgetReports();
        TMailSpec mail = SimpleMail(QStringLiteral("Large %1").arg(n));
        mail.Attachments = { { QStringLiteral("a.bin"), "SLOT" } };
        WriteMail(QStringLiteral("large.xml"), mail);
        QByteArray file = testsupport::readFile(Outbox + QStringLiteral("large.xml"));
        file.replace("<filedata>SLOT</filedata>", "<filedata>" + c.filedata + "</filedata>");
        testsupport::writeFile(Outbox + QStringLiteral("large.xml"), file);
        Pass();

        if (c.reason.isEmpty()) {
            ASSERT_EQ(Ctx.Succeeded, 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(FilesIn(SentFiles), QStringList{ "large.xml" });
            continue;
        }
        EXPECT_EQ(Ctx.Failed, 1);
        EXPECT_EQ(Ctx.Succeeded, 0);
        EXPECT_EQ(FilesIn(InboxError), QStringList{ "large.xml" });
        EXPECT_EQ(CountLogs(c.reason), 1) << Ctx.Logs.join(QLatin1Char('\n')).toStdString();
    }
    const QList<TReadBackMessage> arrived = ArrivedMessages(Recipient);
    ASSERT_EQ(arrived.size(), 1) << "only the good mail reaches the server";
    const TReadBackPart& related = arrived[0].Body.Children.value(1);
    ASSERT_EQ(related.Children.size(), 2);
    EXPECT_TRUE(related.Children[1].Content == data);
}
