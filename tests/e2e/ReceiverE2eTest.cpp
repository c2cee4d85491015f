// One receiver pass against the local dovecot (STLS): the reports in order, the inbox files and
// attachments written, the deletions, and the failures that keep a message on the server.
#include "Pop3TestMail.h"
#include "ReceiverTestContext.h"
#include "core/uEMXmlParser.h"
#include "processor/uReceiver.h"
#include "processor/uReceiveJournal.h"
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One body part for MultipartMessage, which puts the blank line between headers and body itself.
struct TPart {
    QByteArray headers;  // Content-Type and friends, CRLF-separated, no trailing line break
    QByteArray body;     // already transfer-encoded
};

// Writes each part after a boundary line, in list order, then closes with the final boundary. The
// boundary is fixed, so no part's text may contain the line "--=-=b=-=".
QByteArray MultipartMessage(const QString& to, const QByteArray& subject, const QList<TPart>& parts)
{
    QByteArray m = "From: Sender <sender@tarnwick.test>\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject
        + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=-=b=-=\"\r\n\r\n";
    for (const TPart& part : parts)
        m += "--=-=b=-=\r\n" + part.headers + "\r\n\r\n" + part.body + "\r\n";
    return m + "--=-=b=-=--\r\n";
}

// A fixed seed and a linear congruential step, so each call with the same size gives the same
// bytes. Taking the high byte of each state gives binary data rather than text, and it must come
// back byte for byte after base64.
QByteArray BinaryBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The dovecot pop3 process serving address now (it works in the account's home, its Maildir), or 0.
pid_t Pop3ProcessOf(const testsupport::MailServers& servers, const QString& address)
{
    // Made canonical so that it can be compared with the symlink target of /proc/<pid>/cwd, which
    // the kernel gives as a resolved path.
    const QString home = QFileInfo(servers.maildirOf(address)).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        // Only numeric entries in /proc are processes. Their comm file names the program and ends
        // in a newline, hence trimmed.
        if (!numeric || testsupport::readFile("/proc/" + entry + "/comm").trimmed() != "pop3")
            continue;
        // The first matching process found is returned. 0 means none was found, and the killer
        // thread then does nothing.
        if (QFileInfo("/proc/" + entry + "/cwd").symLinkTarget() == home)
            return pid;
    }
    return 0;
}

// The hidden files of a folder (the receiver's journal and message copies).
QStringList HiddenFiles(const QString& folder)
{
    // The ".*" filter with QDir::Hidden lists the dot files only. QDir::Files keeps "." and ".."
    // out.
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

class ReceiverTest : public ::testing::Test {
protected:
    // Trusts the test CA for the whole test, held in a member so it lasts until teardown. Creates
    // the receiver's folders in a temporary directory and fills the options for this test's own
    // address.
    void SetUp() override
    {
        servers = testsupport::mailServers();
        if (!servers.available)
            GTEST_SKIP() << "the local test mail servers are not running";
        trustTestCA = std::make_unique<TCertFileOverride>(servers.caFile);
        address = servers.uniqueAddress(QStringLiteral("receiver"));
        PrepareReceiverFolders(folders.path());
        FillReceiverOptions(options, servers, address, folders.path());
        inbox = options.InboxDir();
        attachments = options.AttFilesDir();
        // Three seconds of idling after a failure, which is what IdleLines expects: one line for
        // the wait, then 2 and 1 second(s) left.
        options.SetIdleSecs(3);
    }

    void Deliver(const QByteArray& message) { pop3test::Deliver(servers, address, message); }
    int OnServer() { return pop3test::MaildirCount(servers, address); }

    void RunPass()
    {
        // A new recording context for each pass, so a second pass's counts and logs do not add to
        // the first.
        ctx = std::make_unique<TRecordingContext>(options);
        receiver.ReceiveMails(*ctx);
    }

    // A pass in which Pause is pressed once the first message is stored.
    void RunPassPausedAtTheFirstMessageStored()
    {
        ctx = std::make_unique<TRecordingContext>(options);
        TRecordingContext* watched = ctx.get();
        // The "refresh" event comes once per stored message, as the three-message test counts it.
        // Setting Paused on the first one pauses the pass while the first message is in work.
        ctx->OnEvent = [watched](const QString& event) {
            if (event == QLatin1String("refresh"))
                watched->Paused = true;
        };
        receiver.ReceiveMails(*ctx);
    }

    QStringList InboxFiles() const
    {
        // Names are sorted, and since inbox files are named by time of writing, this order is the
        // order they were written. Hidden files are listed too, so leftovers would be counted.
        return QDir(inbox).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The inbox files, by subject.
    std::map<QString, std::unique_ptr<TEMXmlParser>> InboxBySubject() const
    {
        // Keyed by subject, so a later file with an equal subject replaces an earlier one. Each
        // test gives its messages distinct subjects, and a message with no header maps to the
        // empty string.
        std::map<QString, std::unique_ptr<TEMXmlParser>> out;
        for (const QString& name : InboxFiles()) {
            auto doc = std::make_unique<TEMXmlParser>();
            doc->LoadFromFile(inbox + name);
            const QString subject = doc->Subject();
            out[subject] = std::move(doc);
        }
        return out;
    }

    // The reports of a successful connect and login, in order, each status line followed by its
    // log line.
    QStringList ConnectLines() const
    {
        return {QStringLiteral("status Connecting... | Connect to server: 127.0.0.1 | 0"),
                QStringLiteral("log Connect to server: 127.0.0.1"),
                QStringLiteral("status Connecting... | POP3 server connected successfully | 0"),
                QStringLiteral("log POP3 server connected successfully"),
                QStringLiteral("status POP3 Authenticating... |  | 0"),
                QStringLiteral("log POP3 Authenticating..."),
                QStringLiteral("status POP3 Authenticating... | POP3 Authenticated successfully | 1"),
                QStringLiteral("log POP3 Authenticated successfully")};
    }

    // The idle wait of three seconds after a failure.
    static QStringList IdleLines()
    {
        return {QStringLiteral("status Idling... | Idling for 3 second(s) | 0"),
                QStringLiteral("log Idling for 3 second(s)"),
                QStringLiteral("status Idling... | Idling for 3 second(s), 2 second(s) left | 0"),
                QStringLiteral("status Idling... | Idling for 3 second(s), 1 second(s) left | 0")};
    }

    // The reports after a failure with the given text: status and log, the idle wait, then the
    // cancel of the connection. The refused-login test drops the first two lines, because it has
    // its own.
    QStringList FailureLines(const QString& text) const
    {
        return QStringList{QStringLiteral("status Deleting... | %1 | 2").arg(text), QStringLiteral("log %1").arg(text)}
            + IdleLines()
            + QStringList{QStringLiteral("status Cancelling... | Cancel connect to POP3 server | 0"),
                          QStringLiteral("log Cancel connect to POP3 server")};
    }

    testsupport::MailServers servers;
    std::unique_ptr<TCertFileOverride> trustTestCA;
    QString address;
    QTemporaryDir folders;
    QString inbox;
    QString attachments;
    TPelvorOpt options;
    TMailReceiver receiver;
    std::unique_ptr<TRecordingContext> ctx;
};

TEST_F(ReceiverTest, EmptyMailboxConnectsLogsInAndQuits)
{
    // A plain connection this time, instead of STLS.
    options.SetPOP3SSL(false);
    RunPass();
    EXPECT_EQ(ctx->Reports(), ConnectLines());
    // The pass is bracketed by pop3Idle 0 and pop3Idle 1, with canPause 1 coming just before the
    // final pop3Idle.
    EXPECT_EQ(ctx->Events.first(), QStringLiteral("pop3Idle 0"));
    EXPECT_EQ(ctx->Events.last(), QStringLiteral("pop3Idle 1"));
    EXPECT_TRUE(ctx->Events.contains(QStringLiteral("canPause 0")));
    EXPECT_EQ(ctx->Events[ctx->Events.size() - 2], QStringLiteral("canPause 1"));
    EXPECT_EQ(ctx->Succeeded + ctx->Failed, 0);
    EXPECT_TRUE(InboxFiles().isEmpty());
}

TEST_F(ReceiverTest, ThreeMessagesTakenFromTheHighestNumberDown)
{
    for (const char* subject : {"one", "two", "three"})
        Deliver(pop3test::SimpleMessage(address, subject, QByteArray("<p>") + subject + "</p>", "html"));
    RunPass();

    QStringList expected = ConnectLines();
    for (int counter = 1; counter <= 3; ++counter) {
        // Messages are taken from the highest number down: counter 1 handles message 3, and
        // counter 3 handles message 1.
        const int number = 4 - counter;
        expected << QStringLiteral("status Receiving... | Analyzing mail to see if it is new, %1 of 3 | 0").arg(counter)
                 << QStringLiteral("log Analyzing mail to see if it is new, %1 of 3").arg(counter)
                 << QStringLiteral("status Receiving... | Receiving mail, mail No.: %1 | 0").arg(number)
                 << QStringLiteral("log Receiving mail, mail No.: %1").arg(number)
                 << QStringLiteral("status Deleting... |  | 0") << QStringLiteral("log Deleting..., ")
                 << QStringLiteral("status One mail received successfully |  | 1")
                 << QStringLiteral("log One mail received successfully, ");
    }
    EXPECT_EQ(ctx->Reports(), expected);
    EXPECT_EQ(ctx->Succeeded, 3);
    EXPECT_EQ(ctx->Failed, 0);
    EXPECT_EQ(ctx->Events.count(QStringLiteral("refresh")), 3);
    EXPECT_EQ(ctx->Events.count(QStringLiteral("lastSuccess")), 3);
    // All three deletions were carried out by the pass's QUIT.
    EXPECT_EQ(OnServer(), 0);

    // Named by the time of writing; names taken in the same second get the next free one, so the
    // order of the names is the order of writing.
    const QStringList files = InboxFiles();
    ASSERT_EQ(files.size(), 3);
    QStringList subjects;
    for (const QString& name : files) {
        // Fourteen digits and ".xml": the name is the time of writing.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}\\.xml$")).match(name).hasMatch()) << name.toStdString();
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        subjects << doc.Subject();
    }
    EXPECT_EQ(subjects, (QStringList{"three", "two", "one"}));

    TEMXmlParser doc;
    // files[0] is the first file written, which is message three, taken first.
    doc.LoadFromFile(inbox + files[0]);
    EXPECT_EQ(doc.Version(), QStringLiteral("1.0"));
    EXPECT_EQ(doc.From(), QStringLiteral("sender@tarnwick.test"));
    ASSERT_EQ(doc.ToItemsCount(), 1);
    EXPECT_EQ(doc.GetToItem(0), address);
    EXPECT_EQ(doc.Body().join(QString()), QStringLiteral("<p>three</p>"));
}

TEST_F(ReceiverTest, BodyChosenByContentType)
{
    // A multipart/alternative inside the mixed message: the HTML part is expected to be chosen
    // over the plain one.
    Deliver(MultipartMessage(address, "alternative",
                             {{"Content-Type: multipart/alternative; boundary=alt",
                               "--alt\r\nContent-Type: text/plain\r\n\r\nplain version\r\n"
                               "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html version</p>\r\n--alt--"}}));
    Deliver(pop3test::SimpleMessage(address, "plain", "a < b\r\nnext line"));
    Deliver(pop3test::SimpleMessage(address, "html", "<b>bold</b>", "html"));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, 3);
    const auto mails = InboxBySubject();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails.at("alternative")->Body().join(QString()), QStringLiteral("<p>html version</p>"));
    // A plain body is HTML-escaped, and each of its lines ends with <br>.
    EXPECT_EQ(mails.at("plain")->Body(), (QStringList{"a &lt; b<br>", "next line<br>"}));
    EXPECT_EQ(mails.at("html")->Body().join(QString()), QStringLiteral("<b>bold</b>"));
}

TEST_F(ReceiverTest, AttachmentsWrittenByteForByte)
{
    // 5 MiB, so the transfer and the base64 decoding run over many reads.
    const QByteArray big = BinaryBytes(5 * 1024 * 1024);
    const QByteArray small = BinaryBytes(1000);
    Deliver(MultipartMessage(address, "files",
                             {{"Content-Type: text/html", "<p>see files</p>"},
                              {"Content-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64",
                               pop3test::Base64Lines(big)},
                              {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=small.dat\r\n"
                               "Content-Transfer-Encoding: base64",
                               pop3test::Base64Lines(small)}}));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, 1) << ctx->Logs.join('\n').toStdString();
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both 5 MiB arrays.
    EXPECT_TRUE(testsupport::readFile(attachments + "big.bin") == big);
    EXPECT_EQ(testsupport::readFile(attachments + "small.dat"), small);
    // Exactly the two attachments, hidden files included, so no temporary files are left behind.
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // The attachment names follow the log text, each one ended by CRLF.
    EXPECT_TRUE(ctx->Logs.contains(QStringLiteral("Deleting..., big.bin\r\nsmall.dat\r\n")));
    EXPECT_TRUE(ctx->Logs.contains(QStringLiteral("One mail received successfully, big.bin\r\nsmall.dat\r\n")));
    // After a pass that completes, no attachment name is left over.
    EXPECT_TRUE(receiver.LastAttachmentName().isEmpty());

    const auto mails = InboxBySubject();
    const TEMXmlParser& doc = *mails.at("files");
    ASSERT_EQ(const_cast<TEMXmlParser&>(doc).AttachmentCount(), 2);
    EXPECT_EQ(const_cast<TEMXmlParser&>(doc).GetAttachment(0)->Filename(), attachments + "big.bin");
    EXPECT_EQ(const_cast<TEMXmlParser&>(doc).GetAttachment(1)->Filename(), attachments + "small.dat");
    EXPECT_EQ(OnServer(), 0);
}

// An attachment folder typed as a relative one counts from the processor's current folder; the
// inbox file names the file written there by its full path, which every reader finds.
TEST_F(ReceiverTest, RelativeAttachmentFolderNamedByItsFullPath)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folders.path()));
    // The guard restores the current folder even when an ASSERT returns early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    options.SetAttFilesDir(QStringLiteral("AttFiles/"));
    Deliver(MultipartMessage(address, "relative", {{"Content-Type: text/plain", "x"}, {"Content-Type: image/png; name=a.png", "png"}}));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, 1) << ctx->Logs.join('\n').toStdString();
    auto mails = InboxBySubject();
    TEMXmlParser& doc = *mails.at("relative");
    ASSERT_EQ(doc.AttachmentCount(), 1);
    const QString named = doc.GetAttachment(0)->Filename();
    EXPECT_TRUE(QFileInfo(named).isAbsolute()) << named.toStdString();
    EXPECT_EQ(QFileInfo(named).canonicalFilePath(), QFileInfo(attachments + "a.png").canonicalFilePath());
    // Restored before reading, so the stored path is used from another current folder and still
    // finds the file.
    QDir::setCurrent(previous);
    EXPECT_EQ(testsupport::readFile(named), QByteArray("png"));
}

TEST_F(ReceiverTest, AttachmentNamesMadeSafeAndUnique)
{
    // An older same.txt is already there. It must not be overwritten, so the two new same.txt
    // attachments become "same (1).txt" and "same (2).txt".
    testsupport::writeFile(attachments + "same.txt", "older file");
    Deliver(MultipartMessage(address, "names",
                             {{"Content-Type: text/plain", "body"},
                              {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../../evil.sh\"", "echo evil"},
                              {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename*=UTF-8''%E2%82%ACuro%20plan.txt",
                               "euro"},
                              {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=same.txt", "first"},
                              {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=same.txt", "second"}}));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, 1) << ctx->Logs.join('\n').toStdString();
    EXPECT_EQ(testsupport::readFile(attachments + "evil.sh"), QByteArray("echo evil"));
    // The "../../" in the name was dropped: the file went into the attachment folder and not up to
    // the place checked here.
    EXPECT_FALSE(QFileInfo::exists(folders.path() + "/evil.sh"));
    // The RFC 2231 filename* parameter was decoded from percent-encoded UTF-8.
    EXPECT_EQ(testsupport::readFile(attachments + QString::fromUtf8("€uro plan.txt")), QByteArray("euro"));
    EXPECT_EQ(testsupport::readFile(attachments + "same.txt"), QByteArray("older file"));
    EXPECT_EQ(testsupport::readFile(attachments + "same (1).txt"), QByteArray("first"));
    EXPECT_EQ(testsupport::readFile(attachments + "same (2).txt"), QByteArray("second"));

    auto mails = InboxBySubject();
    TEMXmlParser& doc = *mails.at("names");
    ASSERT_EQ(doc.AttachmentCount(), 4);
    EXPECT_EQ(doc.GetAttachment(0)->Filename(), attachments + "evil.sh");
    EXPECT_EQ(doc.GetAttachment(1)->Filename(), attachments + QString::fromUtf8("€uro plan.txt"));
    EXPECT_EQ(doc.GetAttachment(2)->Filename(), attachments + "same (1).txt");
    EXPECT_EQ(doc.GetAttachment(3)->Filename(), attachments + "same (2).txt");
}

// The names of a message's attachments, and of the next messages' ones, are given before any of
// their files is written: a name given already is taken though its file is not there yet. Every
// attachment keeps a file of its own, named in its inbox file.
TEST_F(ReceiverTest, AttachmentNamedLikeOneNumberedBeforeKeepsItsOwnFile)
{
    const auto part = [](const QByteArray& name, const QByteArray& text) {
        return TPart{"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"" + name + "\"", text};
    };
    // Number 2, taken first: its third attachment's name is the one its second is given.
    Deliver(MultipartMessage(address, "taken last", {{"Content-Type: text/plain", "body"}, part("same (1).txt", "four")}));
    // Delivered second, so this is number 2 and taken first. Its two same.txt parts and its
    // explicit "same (1).txt" must all get different names, and so must message 1's "same (1).txt"
    // taken after them.
    Deliver(MultipartMessage(address, "taken first",
                             {{"Content-Type: text/plain", "body"}, part("same.txt", "one"), part("same.txt", "two"), part("same (1).txt", "three")}));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, 2) << ctx->Logs.join('\n').toStdString();

    const auto contents = [](TEMXmlParser& doc) {
        QList<QByteArray> out;
        for (int k = 0; k < doc.AttachmentCount(); ++k)
            out << testsupport::readFile(doc.GetAttachment(k)->Filename());
        return out;
    };
    auto mails = InboxBySubject();
    EXPECT_EQ(contents(*mails.at("taken first")), (QList<QByteArray>{"one", "two", "three"}));
    EXPECT_EQ(contents(*mails.at("taken last")), QList<QByteArray>{"four"});
    // Four distinct files for four attachments, so no attachment overwrote another.
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files | QDir::Hidden).size(), 4)
        << QDir(attachments).entryList(QDir::Files).join(", ").toStdString();
}

TEST_F(ReceiverTest, EncodedSubjectsDecodedByCharset)
{
    const std::map<QByteArray, QString> subjects = {
        {"=?ISO-8859-1?Q?Caf=E9_au_lait?=", QString::fromUtf8("Café au lait")},
        {"=?iso-8859-1?q?Th=e9?=", QString::fromUtf8("Thé")},
        {"=?UTF-8?B?w6l0w6k=?=", QString::fromUtf8("été")},
        {"=?utf-8?b?0L/RgNC40LLQtdGC?=", QString::fromUtf8("привет")},
        {"=?KOI8-R?B?8NLJ18XU?=", QString::fromUtf8("Привет")},
        {"=?windows-1251?B?z/Do4uXy?= =?windows-1251?B?z/Do4uXy?=", QString::fromUtf8("ПриветПривет")},
        {"=?GBK?B?1tDOxA==?=", QString::fromUtf8("中文")},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", QString::fromUtf8("日本語")},
        {"Re: =?ISO-8859-1?Q?Caf=E9?=\r\n =?ISO-8859-1?Q?_noir?=", QString::fromUtf8("Re: Café noir")},
        {"=?ISO-8859-1?Q?***SPAM***_-_Offer?=", QStringLiteral(" Offer")},
    };
    // A std::map iterates in key order, so the delivery order is the sorted order of the encoded
    // subjects.
    for (const auto& [encoded, decoded] : subjects)
        Deliver(pop3test::SimpleMessage(address, encoded, "body"));
    RunPass();
    ASSERT_EQ(ctx->Succeeded, int(subjects.size()));
    QStringList expected, actual;
    for (const auto& [encoded, decoded] : subjects)
        expected << decoded;
    for (const auto& [subject, doc] : InboxBySubject())
        actual << subject;
    // Both lists are sorted before comparing, so only the set of decoded subjects matters, not the
    // order the inbox files were written in.
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

TEST_F(ReceiverTest, MoreMessagesThanSecondsAllKept)
{
    // Fifteen messages are taken in fewer seconds than that, so several want the same time-based
    // name. All fifteen files and subjects must still be kept.
    const int count = 15;
    for (int i = 0; i < count; ++i)
        Deliver(pop3test::SimpleMessage(address, "message " + QByteArray::number(i), "body"));
    RunPass();
    EXPECT_EQ(ctx->Succeeded, count);
    EXPECT_EQ(InboxFiles().size(), count);
    EXPECT_EQ(InboxBySubject().size(), size_t(count));
    EXPECT_EQ(OnServer(), 0);
}

TEST_F(ReceiverTest, MissingInboxFolderKeepsEveryMessageAndGoesOn)
{
    Deliver(MultipartMessage(address, "first", {{"Content-Type: text/plain", "x"}, {"Content-Type: image/png; name=a.png", "png"}}));
    Deliver(pop3test::SimpleMessage(address, "second", "body"));
    // The path of a folder that does not exist.
    const QString missing = folders.path() + "/NoSuchFolder/";
    options.SetInboxDir(missing);
    RunPass();

    // Each message fails for the same local reason, stays on the server, and the pass goes on
    // over the open connection: no cancel.
    const QString failed = QStringLiteral("Failed to receive mail");
    const QString reason = QStringLiteral("The inbox folder \"%1\" does not exist").arg(missing);
    QStringList expected = ConnectLines();
    for (int counter = 1; counter <= 2; ++counter) {
        expected << QStringLiteral("status Receiving... | Analyzing mail to see if it is new, %1 of 2 | 0").arg(counter)
                 << QStringLiteral("log Analyzing mail to see if it is new, %1 of 2").arg(counter)
                 << QStringLiteral("status Receiving... | Receiving mail, mail No.: %1 | 0").arg(3 - counter)
                 << QStringLiteral("log Receiving mail, mail No.: %1").arg(3 - counter)
                 << QStringLiteral("status Deleting... | %1 | 2").arg(failed) << QStringLiteral("log %1; %2").arg(failed, reason)
                 << IdleLines();
    }
    EXPECT_EQ(ctx->Reports(), expected);
    EXPECT_EQ(ctx->Failed, 2);
    EXPECT_EQ(ctx->Succeeded, 0);
    // Both failed messages stay on the server, and neither was deleted.
    EXPECT_EQ(OnServer(), 2);
    // The first message's attachment was written before the inbox file failed, and it is expected
    // to be removed.
    EXPECT_TRUE(QDir(attachments).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no attachment left behind";
    // Pause is offered in each failure's idle wait only, and taken back before the next message.
    EXPECT_EQ(ctx->Events.filter(QRegularExpression(QStringLiteral("^canPause"))),
              (QStringList{"canPause 0", "canPause 1", "canPause 0", "canPause 1", "canPause 0", "canPause 1"}));
}

TEST_F(ReceiverTest, LocalFailureKeepsTheMessageAndThePassGoesOn)
{
    Deliver(pop3test::SimpleMessage(address, "no file", "body"));
    Deliver(MultipartMessage(address, "with file", {{"Content-Type: text/plain", "x"}, {"Content-Type: image/png; name=a.png", "png"}}));
    Deliver(pop3test::SimpleMessage(address, "also no file", "body"));
    const QString missing = folders.path() + "/NoSuchFolder/";
    // Only the message with an attachment needs this folder, so it alone fails.
    options.SetAttFilesDir(missing);
    RunPass();
    EXPECT_EQ(ctx->Succeeded, 2);
    EXPECT_EQ(ctx->Failed, 1);
    EXPECT_EQ(ctx->Logs.filter(QStringLiteral("Failed to receive mail")),
              QStringList{QStringLiteral("Failed to receive mail; Cannot create file \"%1a.png\". No such file or directory").arg(missing)});
    EXPECT_EQ(ctx->Logs.filter(QStringLiteral("Cancel connect")), QStringList()) << "the connection was not cut";
    // Message 1 ("no file"), taken last, succeeds, so the final log is its success line.
    EXPECT_EQ(ctx->Logs.last(), QStringLiteral("One mail received successfully, "));
    EXPECT_TRUE(receiver.LastAttachmentName().isEmpty());
    // Only "with file" is left on the server; the deletions of the other two were carried out by
    // QUIT.
    EXPECT_EQ(OnServer(), 1) << "the deletions of the messages taken were carried out";
    const auto mails = InboxBySubject();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails.count("no file"), 1u);
    EXPECT_EQ(mails.count("also no file"), 1u);

    // With the folder there, the next pass takes the one left.
    options.SetAttFilesDir(attachments);
    RunPass();
    EXPECT_EQ(ctx->Succeeded, 1);
    EXPECT_EQ(OnServer(), 0);
    EXPECT_EQ(InboxBySubject().count("with file"), 1u);
}

TEST_F(ReceiverTest, EmptyFolderSettingsReportedMessageStays)
{
    Deliver(MultipartMessage(address, "with file", {{"Content-Type: text/plain", "x"}, {"Content-Type: image/png; name=a.png", "png"}}));
    // An empty attachment folder setting is reported as not set. The message stays on the server,
    // and no inbox file is written for it.
    options.SetAttFilesDir(QString());
    RunPass();
    EXPECT_TRUE(ctx->Logs.contains(QStringLiteral("Failed to receive mail; The attachment folder is not set")));
    EXPECT_EQ(ctx->Failed, 1);
    EXPECT_EQ(OnServer(), 1);
    EXPECT_TRUE(InboxFiles().isEmpty());

    options.SetAttFilesDir(attachments);
    // Now the inbox setting is empty. The attachment must not be left in the attachment folder
    // either.
    options.SetInboxDir(QString());
    RunPass();
    EXPECT_TRUE(ctx->Logs.contains(QStringLiteral("Failed to receive mail; The inbox folder is not set")));
    EXPECT_EQ(ctx->Failed, 1);
    EXPECT_EQ(OnServer(), 1);
    EXPECT_TRUE(QDir(attachments).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ReceiverTest, MessageWithoutHeaderStoredBetweenGoodOnes)
{
    Deliver(pop3test::SimpleMessage(address, "first", "body"));
    // No header block at all: the parser cannot read it.
    Deliver("just a line of text <not a header>\r\nand a second & last line\r\n");
    Deliver(pop3test::SimpleMessage(address, "third", "body"));
    RunPass();
    EXPECT_EQ(ctx->Succeeded, 3) << ctx->Logs.join('\n').toStdString();
    EXPECT_EQ(ctx->Failed, 0);
    EXPECT_EQ(OnServer(), 0);
    auto mails = InboxBySubject();
    ASSERT_EQ(mails.size(), 3u);
    // The message without a header has no subject, so it is found under the empty string.
    TEMXmlParser& raw = *mails.at(QString());
    EXPECT_EQ(raw.From(), QString());
    EXPECT_EQ(raw.GetToItem(0), QString());
    EXPECT_EQ(raw.AttachmentCount(), 0);
    // The raw lines become the body: escaped, and each ending with <br>.
    EXPECT_EQ(raw.Body(), (QStringList{"just a line of text &lt;not a header&gt;<br>", "and a second &amp; last line<br>"}));
    // Hidden files count as well, so no copy or journal remains in the inbox folder.
    EXPECT_EQ(InboxFiles().size(), 3) << "nothing but the inbox files left in the inbox folder";
}

TEST_F(ReceiverTest, SessionEndedByTheServerStoresEachMessageOnce)
{
    // 16 MiB makes the transfer of message 1 long enough for the kill to land while it is being
    // stored.
    const QByteArray big = BinaryBytes(16 * 1024 * 1024);
    Deliver(MultipartMessage(address, "big", {{"Content-Type: text/plain", "x"},
                                              {"Content-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64",
                                               pop3test::Base64Lines(big)}}));
    Deliver(pop3test::SimpleMessage(address, "two", "body"));
    Deliver(pop3test::SimpleMessage(address, "three", "body"));

    // While the big message (number 1, taken last) is being stored, its pop3 process is killed:
    // the session ends without QUIT, so the deletions of the messages stored before are lost.
    ctx = std::make_unique<TRecordingContext>(options);
    std::thread killer;
    std::atomic<bool> killed{false};
    // Fires on every event. Only the log for message 1 starts the killer, with the pid of the
    // account's pop3 process at that moment.
    ctx->OnEvent = [&](const QString& event) {
        if (event != QLatin1String("log Receiving mail, mail No.: 1"))
            return;
        const pid_t pid = Pop3ProcessOf(servers, address);
        // pid is captured by value. killed and inbox are read through references that outlive the
        // thread, because it is joined below.
        killer = std::thread([&, pid] {
            const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 10000;
            // Waits up to ten seconds for a non-empty hidden message copy in the inbox, meaning
            // the storing has begun, then sends SIGKILL. killed records whether the signal was
            // sent.
            while (pid > 0 && QDateTime::currentMSecsSinceEpoch() < deadline) {
                const QFileInfoList copies = QDir(inbox).entryInfoList({TMailReceiver::MessageCopyPrefix() + "*"}, QDir::Files | QDir::Hidden);
                if (!copies.isEmpty() && copies.first().size() > 0) {
                    killed = ::kill(pid, SIGKILL) == 0;
                    return;
                }
            }
        });
    };
    receiver.ReceiveMails(*ctx);
    // Joined before the thread object goes out of scope: destroying a joinable std::thread calls
    // std::terminate.
    if (killer.joinable())
        killer.join();
    ASSERT_TRUE(killed) << ctx->Logs.join('\n').toStdString();
    EXPECT_EQ(ctx->Failed, 1);
    EXPECT_EQ(ctx->Logs.last(), QStringLiteral("Cancel connect to POP3 server"));
    EXPECT_EQ(OnServer(), 3) << "no QUIT, no deletion";
    // Only the journal is left as a hidden file in the inbox.
    EXPECT_EQ(HiddenFiles(inbox), QStringList{TReceiveJournal::FileName()}) << "the copy of the big message is gone";
    // The kill nearly always cuts the transfer; the server may also have sent the message whole
    // before it died, and then the big message was stored and only its deletion failed.
    const bool cutShort = ctx->Logs.filter(QStringLiteral("Failed to receive mail; ")).size() == 1;
    EXPECT_EQ(ctx->Succeeded, 2);
    // Messages 3 and 2 were stored, but their deletions were lost with the session, so the next
    // pass is expected to log deleting them.
    QStringList storedBefore{"Deleting mail stored before, mail No.: 3", "Deleting mail stored before, mail No.: 2"};
    if (cutShort) {
        EXPECT_TRUE(QDir(attachments).entryList(QDir::Files | QDir::Hidden).isEmpty());
    } else {
        EXPECT_EQ(ctx->Logs.filter(QStringLiteral("Failed to delete the reveived mail from server; ")).size(), 1)
            << ctx->Logs.join('\n').toStdString();
        storedBefore << "Deleting mail stored before, mail No.: 1";
    }

    // The next pass deletes the messages stored before without storing them again.
    RunPass();
    EXPECT_EQ(ctx->Logs.filter(QStringLiteral("Deleting mail stored before")), storedBefore);
    EXPECT_TRUE(ctx->Events.contains(QStringLiteral("status Deleting... | Deleting mail stored before, mail No.: 3 | 0")));
    // If the big message was cut short, this pass stores it, which is one success. Otherwise it
    // only deletes it.
    EXPECT_EQ(ctx->Succeeded, cutShort ? 1 : 0);
    EXPECT_EQ(ctx->Failed, 0);
    EXPECT_EQ(OnServer(), 0);
    EXPECT_EQ(InboxFiles().size(), 3);
    const auto mails = InboxBySubject();
    EXPECT_EQ(mails.size(), 3u);
    EXPECT_TRUE(testsupport::readFile(attachments + "big.bin") == big);
    // One attachment file: big.bin was not written a second time under another name.
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_TRUE(HiddenFiles(inbox).isEmpty()) << "the records went with the confirmed QUIT";
}

TEST_F(ReceiverTest, RecordOfAMessageNoLongerOnTheServerGoes)
{
    // A record left by a session whose QUIT went unconfirmed, for a message the server removed anyway.
    {
        // Scoped so the journal is closed before the pass reads it. The key is
        // "<address>@<host>:<port>".
        TReceiveJournal journal;
        journal.Open(inbox);
        // A stored record under a UIDL that no message on the server has.
        journal.AddStored(QStringLiteral("%1@%2:%3").arg(address, servers.host).arg(servers.pop3Port), "no-such-uidl");
    }
    ASSERT_EQ(HiddenFiles(inbox), QStringList{TReceiveJournal::FileName()});
    Deliver(pop3test::SimpleMessage(address, "one", "body"));
    RunPass();
    EXPECT_EQ(ctx->Succeeded, 1);
    // The record was dropped, so no journal is left after the confirmed QUIT.
    EXPECT_TRUE(HiddenFiles(inbox).isEmpty());
}

TEST_F(ReceiverTest, RefusedLoginReportedAsConnectFailure)
{
    options.SetPassword(QStringLiteral("wrong password"));
    RunPass();
    QStringList expected{QStringLiteral("status Connecting... | Connect to server: 127.0.0.1 | 0"),
                         QStringLiteral("log Connect to server: 127.0.0.1"),
                         QStringLiteral("status Connecting... | Failed to connect to server: 127.0.0.1 | 2"),
                         QStringLiteral("log Failed to connect to server: 127.0.0.1; [AUTH] Authentication failed.")};
    // mid(2) drops the status and log pair with the empty text, since a refused login reports its
    // own pair above.
    expected << FailureLines(QString()).mid(2);
    EXPECT_EQ(ctx->Reports(), expected);
    EXPECT_EQ(ctx->Succeeded + ctx->Failed, 0);
}

TEST_F(ReceiverTest, UntrustedServerCertificateFailsTheConnect)
{
    // Points the CA file at one with no certificate for the rest of this test. The connect is
    // expected to fail and the message to stay on the server.
    const TCertFileOverride trustNothing(testsupport::sourceDir() + "/CMakeLists.txt");
    Deliver(pop3test::SimpleMessage(address, "kept", "body"));
    RunPass();
    // Logs[0] is the connect line, so the failure is expected at index 1. value() gives an empty
    // string if the log is shorter.
    EXPECT_TRUE(ctx->Logs.value(1).startsWith(QStringLiteral("Failed to connect to server: 127.0.0.1; "))) << ctx->Logs.value(1).toStdString();
    EXPECT_EQ(OnServer(), 1);
}

TEST_F(ReceiverTest, PauseWhileTakingMessagesEndsPassAfterTheMessageInWork)
{
    Deliver(pop3test::SimpleMessage(address, "first", "body"));
    Deliver(pop3test::SimpleMessage(address, "second", "body"));
    RunPassPausedAtTheFirstMessageStored();
    // Only the first message was taken before the pause ended the pass.
    EXPECT_EQ(ctx->Succeeded, 1);
    EXPECT_EQ(ctx->Failed, 0);
    EXPECT_EQ(InboxFiles().size(), 1);
    // The first message's deletion was carried out, and the second stays for the next pass.
    EXPECT_EQ(OnServer(), 1) << "the message written was deleted and the deletion carried out";
}

// The messages fetched ahead of their turn have their files written already when Pause ends the
// pass: their attachments, inbox files and copies go, and they stay on the server.
TEST_F(ReceiverTest, PauseRemovesTheFilesOfTheMessagesFetchedAhead)
{
    // Four messages, each with an attachment of its own name, fileN.bin.
    for (int i = 1; i <= 4; ++i)
        Deliver(MultipartMessage(address, "message " + QByteArray::number(i),
                                 {{"Content-Type: text/plain", "body"},
                                  {"Content-Type: application/octet-stream; name=file" + QByteArray::number(i) + ".bin", "data"}}));
    RunPassPausedAtTheFirstMessageStored();
    EXPECT_EQ(ctx->Succeeded, 1);
    // Only message 4, taken first, was deleted.
    EXPECT_EQ(OnServer(), 3);
    ASSERT_EQ(InboxFiles().size(), 1) << InboxFiles().join(", ").toStdString();
    EXPECT_EQ(InboxBySubject().count("message 4"), 1u);
    // Only message 4's attachment remains. The files of messages fetched ahead were removed, and
    // the original names are free again.
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files | QDir::Hidden), QStringList{"file4.bin"});

    // The next pass takes them, under their own names.
    RunPass();
    // The three messages left are taken, and each attachment gets its original name, not a
    // numbered one.
    EXPECT_EQ(ctx->Succeeded, 3);
    EXPECT_EQ(QDir(attachments).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"file1.bin", "file2.bin", "file3.bin", "file4.bin"}));
    EXPECT_EQ(InboxFiles().size(), 4);
}

TEST_F(ReceiverTest, PausedBeforeConnectTakesNothing)
{
    Deliver(pop3test::SimpleMessage(address, "kept", "body"));
    ctx = std::make_unique<TRecordingContext>(options);
    // Paused before the pass starts.
    ctx->Paused = true;
    receiver.ReceiveMails(*ctx);
    // Only the connect line is logged, and the message stays on the server.
    EXPECT_EQ(ctx->Logs, QStringList{QStringLiteral("Connect to server: 127.0.0.1")});
    EXPECT_EQ(ctx->Events.last(), QStringLiteral("pop3Idle 1"));
    EXPECT_EQ(OnServer(), 1);
}

} // namespace
