// The files of a received mail: safe and unique names, and the inbox mail file as the mail client
// reads it.
#include "TestSupport.h"
#include "core/uEMXmlParser.h"
#include "platform/uSysUtils.h"
#include "processor/uInboxWriter.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Path parts before '/' or '\' are dropped, control characters become '_' and outer spaces are
// trimmed; an empty name, ".", ".." or a name ending in '/' becomes "attachment" plus a suffix
// taken from the MIME type, with no suffix for an unknown type.
TEST(SafeAttachmentNameTest, ReducesToBareSafeName)
{
    const struct {
        const char* name;
        const char* mimeType;
        const char* expected;
    } cases[] = {
        {"report.pdf", "application/pdf", "report.pdf"},
        {"../../evil.sh", "text/plain", "evil.sh"},
        {"/etc/passwd", "text/plain", "passwd"},
        {"C:\\Windows\\win.ini", "text/plain", "win.ini"},
        {"a\x01" "b\tc.txt", "text/plain", "a_b_c.txt"},
        {"", "image/png", "attachment.png"},
        {".", "application/x-no-such-type", "attachment"},
        {"..", "application/x-no-such-type", "attachment"},
        {"folder/", "image/png", "attachment.png"},
        {"  spaced.txt  ", "text/plain", "spaced.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeAttachmentName(QString::fromUtf8(c.name), QString::fromUtf8(c.mimeType)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(SafeAttachmentNameTest, LongNameShortenedKeepingSuffix)
{
    // 300 "é" take 600 bytes in UTF-8; the result has to fit in 255 - 12 bytes and still end in
    // ".pdf".
    const QString name = SafeAttachmentName(QString(300, QChar(0x00E9)) + QStringLiteral(".pdf"), QString());
    EXPECT_LE(name.toUtf8().size(), 255 - 12);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
}

TEST(FreeNameTest, AttachmentNameTakenGetsNumber)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A free name comes back as it is; a taken one gets " (n)" before its suffix, counting up past
    // the numbers already taken, and a name without a suffix gets the number at its end.
    EXPECT_EQ(FreeAttachmentPath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a.txt"));
    testsupport::writeFile(folder + QStringLiteral("a.txt"), "1");
    EXPECT_EQ(FreeAttachmentPath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (1).txt"));
    testsupport::writeFile(folder + QStringLiteral("a (1).txt"), "2");
    EXPECT_EQ(FreeAttachmentPath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (2).txt"));
    testsupport::writeFile(folder + QStringLiteral("README"), "3");
    EXPECT_EQ(FreeAttachmentPath(folder, QStringLiteral("README")), folder + QStringLiteral("README (1)"));
}

TEST(FreeNameTest, InboxNameTakenGetsNextSecond)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // The inbox name is yyyyMMddhhmmss + ".xml"; when 23:59:59 on 31 December is taken, the next
    // second rolls over into the next year, giving 20270101000000.
    const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(FreeInboxPath(folder, when), folder + QStringLiteral("20261231235959.xml"));
    testsupport::writeFile(folder + QStringLiteral("20261231235959.xml"), "x");
    EXPECT_EQ(FreeInboxPath(folder, when), folder + QStringLiteral("20270101000000.xml"));
}

TEST(SaveFileAtomicallyTest, FailedFillLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    // The filler writes part of the data and then throws; SaveFileAtomically passes the exception
    // on and leaves no file at all, and listing hidden files too would also catch a leftover
    // temporary one.
    EXPECT_THROW(SaveFileAtomically(path,
                                    [](QIODevice& out) {
                                        out.write("partial");
                                        throw Exception(QStringLiteral("broken"));
                                    }),
                 Exception);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A filler that succeeds leaves exactly the target file with its whole content.
    SaveFileAtomically(path, [](QIODevice& out) { out.write("whole"); });
    EXPECT_EQ(testsupport::readFile(path), QByteArray("whole"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.bin")});
}

TEST(SaveFileAtomicallyTest, MissingFolderRaises)
{
    // A folder that does not exist makes the save raise EInOutError.
    EXPECT_THROW(SaveFileAtomically(QStringLiteral("/nonexistent-folder/x.xml"), [](QIODevice&) {}), EInOutError);
}

TEST(WriteInboxFileTest, ReducedMailFileReadByMailDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20260101120000.xml"));
    TInboxMail mail;
    mail.From = QStringLiteral("sender@example.org");
    // An address list with a comma and non-ASCII text has to read back as one To item.
    mail.To = QString::fromUtf8("Jöhn <john@example.org>, b@example.org");
    mail.Cc = QStringLiteral("c@example.org");
    // The markup characters come back as they were, while \x01, which XML does not allow, reads
    // back as U+FFFD (EF BF BD).
    mail.Subject = QString::fromUtf8("Café & <more>\x01");
    mail.Body = QStringLiteral("<p>Hello</p>");
    mail.AttachmentPaths = {QStringLiteral("/att/a.pdf"), QStringLiteral("/att/b (1).pdf")};
    WriteInboxFile(mail, path);

    const QByteArray bytes = testsupport::readFile(path);
    // The file starts directly at <mail>, with no XML declaration, version 1.0 and an empty
    // mailtype.
    EXPECT_TRUE(bytes.startsWith("<mail><version>1.0</version><mailtype></mailtype><message><from>sender@example.org</from>"))
        << bytes.constData();
    EXPECT_FALSE(bytes.contains("<?xml"));
    // Neither a bcc element nor attachment data is written: attachments are given by their paths
    // only.
    EXPECT_FALSE(bytes.contains("<bcc"));
    EXPECT_FALSE(bytes.contains("filedata"));

    TEMXmlParser doc;
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.Version(), QStringLiteral("1.0"));
    EXPECT_EQ(doc.Mailtype(), QString());
    EXPECT_EQ(doc.From(), mail.From);
    ASSERT_EQ(doc.ToItemsCount(), 1);
    EXPECT_EQ(doc.GetToItem(0), mail.To);
    ASSERT_EQ(doc.CcItemsCount(), 1);
    EXPECT_EQ(doc.GetCcItem(0), mail.Cc);
    EXPECT_EQ(doc.Subject(), QString::fromUtf8("Café & <more>\xEF\xBF\xBD"));
    EXPECT_EQ(doc.Body().join(QString()), mail.Body);
    ASSERT_EQ(doc.AttachmentCount(), 2);
    EXPECT_EQ(doc.GetAttachment(0)->Filename(), mail.AttachmentPaths[0]);
    EXPECT_EQ(doc.GetAttachment(1)->Filename(), mail.AttachmentPaths[1]);
}

TEST(WriteInboxFileTest, Utf8BodyEscapedWhileWrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20260101120001.xml"));
    TInboxMail mail;
    // When BodyUtf8 is set, Body is not written at all.
    mail.Body = QStringLiteral("not written: the UTF-8 body comes first");
    // Markup to escape, a CR that must read back as one, characters XML does not allow (a control
    // character, U+FFFF), and text of several bytes per character.
    mail.BodyUtf8 = QByteArray("&lt;p&gt; a < b && c > d\r\nnext\x01 end ") + QString::fromUtf8("é€").toUtf8() + QString(QChar(0xFFFF)).toUtf8();
    mail.AttachmentPaths = {QStringLiteral("/att/a&b.pdf")};
    WriteInboxFile(mail, path);

    const QByteArray bytes = testsupport::readFile(path);
    // '&' becomes &amp;, so the "&lt;" already in the body is written as "&amp;lt;" and reads back
    // as "&lt;". The CR is written as &#13;, because an XML reader turns a literal CR LF into LF.
    EXPECT_TRUE(bytes.contains("<body>&amp;lt;p&amp;gt; a &lt; b &amp;&amp; c &gt; d&#13;\nnext")) << bytes.constData();
    // The attachment path is escaped as well, and its element closes the file.
    EXPECT_TRUE(bytes.endsWith("<attachment><filename>/att/a&amp;b.pdf</filename></attachment></message></mail>")) << bytes.constData();
    // Empty fields are still written, as empty elements.
    EXPECT_TRUE(bytes.contains("<from></from><to></to><cc></cc><subject></subject>"));

    TEMXmlParser doc;
    doc.LoadFromFile(path);
    // The entities read back as the characters they stand for, CR LF stays, and both \x01 and
    // U+FFFF become U+FFFD.
    const QString expected = QString::fromUtf8("&lt;p&gt; a < b && c > d\r\nnext\xEF\xBF\xBD end é€\xEF\xBF\xBD");
    // Body returns the text as lines, so joining them with CR LF rebuilds it.
    EXPECT_EQ(doc.Body().join(QStringLiteral("\r\n")), expected);
    ASSERT_EQ(doc.AttachmentCount(), 1);
    EXPECT_EQ(doc.GetAttachment(0)->Filename(), mail.AttachmentPaths[0]);
}

} // namespace

// TAttachmentNames remembers how far it has counted for each name, so the next search starts there
// instead of at "(1)".
TEST(FreeNameTest, ManyAttachmentsOfOneNameCostOneProbeEach)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    testsupport::writeFile(folder + QStringLiteral("data.bin"), "older");
    testsupport::writeFile(folder + QStringLiteral("data (1).bin"), "older");
    TAttachmentNames names;
    // With "data.bin" and "data (1).bin" already there, the 5000 names given are "data (2).bin"
    // through "data (5001).bin".
    const int count = 5000;
    for (int i = 0; i < count; ++i) {
        const QString path = names.FreePath(folder, QStringLiteral("data.bin"));
        ASSERT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        testsupport::writeFile(path, "x");
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("data (5001).bin")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("data (5002).bin")));
    // The two files there before are tried once; after that every name is free at the first try
    // (a search from "(1)" each time would try about count * count / 2 names).
    EXPECT_EQ(names.Probes(), count + 2);
}

// Names are given before their files are written (several messages' at once): a name given out is
// taken, its file there or not, until the names are forgotten.
TEST(FreeNameTest, NameGivenOutTakenBeforeItsFileIsWritten)
{
    // A name is taken from the moment it is given out, even though its file is not written yet.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TAttachmentNames names;
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a.txt"));
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (1).txt"));
    // A file whose own name is that of a numbered one given out.
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a (1).txt")), folder + QStringLiteral("a (1) (1).txt"));
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a (1).txt")), folder + QStringLiteral("a (1) (2).txt"));

    // Forgotten once their files are written or removed: only the folder counts again.
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("d.txt")), folder + QStringLiteral("d.txt"));
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("d.txt")), folder + QStringLiteral("d (1).txt"));
    // Only "d.txt" is written; after ForgetGiven, "d (1).txt" is free again because nothing of
    // that name lies in the folder.
    testsupport::writeFile(folder + QStringLiteral("d.txt"), "written");  // "d (1).txt" was removed
    names.ForgetGiven();
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("d (1).txt")), folder + QStringLiteral("d (1).txt"));
}

TEST(FreeNameTest, NameGivenBackGivenAgain)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TAttachmentNames names;
    // These come out as "a.txt", "a (1).txt" and "a (2).txt".
    const QString first = names.FreePath(folder, QStringLiteral("a.txt"));
    const QString second = names.FreePath(folder, QStringLiteral("a.txt"));
    const QString third = names.FreePath(folder, QStringLiteral("a.txt"));
    EXPECT_EQ(third, folder + QStringLiteral("a (2).txt"));
    // The second's file was removed again: its name comes next, then the ones after the third.
    names.GiveBack(second);
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), second);
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (3).txt"));
    // All of them: the name itself first.
    for (const QString& path : {first, second, third, folder + QStringLiteral("a (3).txt")})
        names.GiveBack(path);
    // With every name given back, the search starts from the bare name again.
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), first);
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), second);
}

TEST(FreeNameTest, RememberedNumberStillChecked)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    TAttachmentNames names;
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a.txt"));
    testsupport::writeFile(folder + QStringLiteral("a.txt"), "1");
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (1).txt"));
    testsupport::writeFile(folder + QStringLiteral("a (1).txt"), "2");
    // Taken meanwhile by someone else: the search goes on from there.
    testsupport::writeFile(folder + QStringLiteral("a (2).txt"), "other");
    // The remembered count is still checked against the folder: "a (2).txt", written there by
    // another hand, is skipped.
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("a.txt")), folder + QStringLiteral("a (3).txt"));
    // Another folder and another name are searched on their own.
    const QString other = folder + QStringLiteral("sub/");
    QDir().mkpath(other);
    EXPECT_EQ(names.FreePath(other, QStringLiteral("a.txt")), other + QStringLiteral("a.txt"));
    EXPECT_EQ(names.FreePath(folder, QStringLiteral("b.txt")), folder + QStringLiteral("b.txt"));
}
