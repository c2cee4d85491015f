/*
 * Tests TEMXmlParser, a mail document that is saved to and loaded from an XML file. The tests pin
 * the writer's exact bytes, index errors and Reset, and round trips of every field. They also
 * cover the reader's tolerance of encodings with and without a declaration, forbidden characters,
 * malformed and very large files, and the mode that leaves attachment data in the file. Every test
 * writes its files into the temporary folder of MailFileTest and checks fields through the
 * document's getters; some also call LoadXmlFile directly to compare with the verdict of a plain
 * whole-file parse. Texts of hundreds of kilobytes make the reader take its paths for long texts.
 */
#include "TestSupport.h"
#include "core/uEMXmlParser.h"
#include "core/uXmlFile.h"
#include "util/Base64.h"
#include "uSysUtils.h"
#include "platform/uAnsiCodePage.h"
#include <QStringDecoder>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test gets a fresh temporary folder that is removed, with everything written into it, when
// the fixture goes.
class MailFileTest : public ::testing::Test {
protected:
    // Builds a path inside the test's folder; the file need not exist yet.
    QString path(const QString& name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

// Collects the to-addresses through the indexed getter, in index order; a document without any
// gives an empty list.
QStringList ToList(const TEMXmlParser& doc)
{
    QStringList list;
    for (int i = 0; i < doc.ToItemsCount(); ++i)
        list << doc.GetToItem(i);
    return list;
}

} // namespace

// The output is compared byte for byte, so any change in element order, escaping or spacing of the
// writer fails here.
TEST_F(MailFileTest, WritesTheExactTreeWithoutDeclarationOrWhiteSpace)
{
    TEMXmlParser doc;
    doc.SetVersion("1.0");
    doc.SetMailtype("Standard");
    doc.SetFrom("a@x.org");
    doc.SetToItem(0, "b@y.org");
    doc.SetToItem(1, "c@y.org");
    doc.SetBccItem(0, "d@z.org");
    doc.SetSubject("Hi & <bye>");
    doc.Body() << "a" << "b";
    // GetAttachment creates the attachment on demand, as a later test shows, so no separate add is
    // needed.
    doc.GetAttachment(0)->SetFilename("f.txt");
    doc.GetAttachment(0)->SetFiledata("QUJD");
    doc.SaveToFile(path("m.xml"));

    // Each body line is written followed by a CR reference and a raw LF, so the body a, b becomes
    // a&#13;\nb&#13;\n; the mailtype element always carries an email attribute, empty here.
    EXPECT_EQ(readFile(path("m.xml")),
              QByteArray("<mail><version>1.0</version><mailtype email=\"\">Standard</mailtype><message>"
                         "<from>a@x.org</from><to>b@y.org</to><to>c@y.org</to><bcc>d@z.org</bcc>"
                         "<subject>Hi &amp; &lt;bye&gt;</subject><body>a&#13;\nb&#13;\n</body>"
                         "<attachment><filename>f.txt</filename><filedata>QUJD</filedata></attachment>"
                         "</message></mail>"));
}

TEST_F(MailFileTest, EmptyDocumentWritesStartAndEndTagsForEveryElement)
{
    TEMXmlParser doc;
    doc.SaveToFile(path("e.xml"));
    // Scalar elements are written even when empty, while to, cc, bcc and attachment appear once
    // per item, so an empty document has none of them.
    EXPECT_EQ(readFile(path("e.xml")),
              QByteArray("<mail><version></version><mailtype email=\"\"></mailtype><message><from></from>"
                         "<subject></subject><body></body></message></mail>"));
}

TEST_F(MailFileTest, GapEntriesCountButAreNeverWritten)
{
    TEMXmlParser doc;
    // Setting index 3 of an empty list fills indices 0 to 2 with a single space each, and the
    // count becomes 4.
    doc.SetToItem(3, "a");
    ASSERT_EQ(doc.ToItemsCount(), 4);
    EXPECT_EQ(doc.GetToItem(0), " ");
    EXPECT_EQ(doc.GetToItem(2), " ");
    EXPECT_EQ(doc.GetToItem(3), "a");
    doc.SaveToFile(path("g.xml"));
    // Entries of a single space are skipped when writing, so only one to element is written and
    // reading back gives a list of one.
    EXPECT_EQ(readFile(path("g.xml")).count("<to>"), 1);

    TEMXmlParser back;
    back.LoadFromFile(path("g.xml"));
    ASSERT_EQ(back.ToItemsCount(), 1);
    EXPECT_EQ(back.GetToItem(0), "a");
}

TEST_F(MailFileTest, GetAttachmentBeyondTheEndGrowsTheList)
{
    TEMXmlParser doc;
    // Asking for index 2 of an empty list creates three attachments; asking again returns the same
    // object, not a new one.
    TAttachment* third = doc.GetAttachment(2);
    EXPECT_EQ(doc.AttachmentCount(), 3);
    EXPECT_EQ(third, doc.GetAttachment(2));
    doc.SaveToFile(path("a.xml"));
    // All three are written, the two never touched included, with empty filename and filedata.
    EXPECT_EQ(readFile(path("a.xml")).count("<attachment><filename></filename><filedata></filedata></attachment>"), 3);
}

TEST_F(MailFileTest, IndexErrors)
{
    TEMXmlParser doc;
    doc.SetCcItem(0, "x");
    // Runs f and returns the text of any Exception it raises, or a marker when nothing was raised,
    // so each call below compares as a string.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(nothing raised)");
    };
    // Getters check the index against the current count: to is empty so 0 fails, cc has one item
    // so 1 fails, and a negative index always fails.
    EXPECT_EQ(message([&] { doc.GetToItem(0); }), "index out of range!");
    EXPECT_EQ(message([&] { doc.GetCcItem(1); }), "index out of range!");
    EXPECT_EQ(message([&] { doc.GetCcItem(-1); }), "index out of range!");
    EXPECT_EQ(message([&] { doc.GetBccItem(0); }), "index out of range!");
    EXPECT_EQ(message([&] { doc.GetAttachment(-1); }), "index out of range!");
    // A setter raises on a negative index too, its text not pinned, and adds no item, as the count
    // check after it shows.
    EXPECT_NE(message([&] { doc.SetToItem(-1, "y"); }), "(nothing raised)");
    EXPECT_EQ(doc.ToItemsCount(), 0);
}

TEST_F(MailFileTest, ConstructionAndResetState)
{
    TEMXmlParser doc;
    // A fresh document starts with status Error, delivery kind Inbound and type Standard.
    EXPECT_EQ(doc.Status(), TStatus::Error);
    EXPECT_EQ(doc.Deliverykind(), TDeliveryKind::Inbound);
    EXPECT_EQ(doc.EMailType(), TEmailType::Standard);

    doc.SetVersion("v");
    doc.SetMailtype("m");
    doc.SetMailtypeAttribute("e");
    doc.SetFrom("f");
    doc.SetSubject("s");
    doc.Body() << "b";
    doc.SetStatus(TStatus::Sent);
    doc.SetToItem(0, "t");
    doc.SetCcItem(0, "c");
    doc.SetBccItem(0, "b");
    doc.GetAttachment(0);
    // Reset empties only the four lists; version, mailtype and its attribute, from, subject, body
    // and status keep their values, as the checks below show.
    doc.Reset();
    EXPECT_EQ(doc.ToItemsCount() + doc.CcItemsCount() + doc.BccItemsCount() + doc.AttachmentCount(), 0);
    EXPECT_EQ(doc.Version(), "v");
    EXPECT_EQ(doc.Mailtype(), "m");
    EXPECT_EQ(doc.MailtypeAttribute(), "e");
    EXPECT_EQ(doc.From(), "f");
    EXPECT_EQ(doc.Subject(), "s");
    EXPECT_EQ(doc.Body(), QStringList { "b" });
    EXPECT_EQ(doc.Status(), TStatus::Sent);
}

TEST_F(MailFileTest, RoundTripKeepsEveryFieldAndBodyLinesExactly)
{
    TEMXmlParser doc;
    doc.SetVersion("1.0");
    doc.SetMailtype("NoReply");
    // Both kinds of quote and markup characters in the attribute test the escaping of attribute
    // values.
    doc.SetMailtypeAttribute("x@y.org & <z>\"'");
    doc.SetFrom("Zoë <zoe@x.org>");
    for (int i = 0; i < 3; ++i) {
        doc.SetToItem(i, QStringLiteral("to%1@x.org").arg(i));
        doc.SetCcItem(i, QStringLiteral("cc%1@x.org").arg(i));
        doc.SetBccItem(i, QStringLiteral("bcc%1@x.org").arg(i));
    }
    // The subject carries a character outside the Basic Multilingual Plane and a "]]>" that must
    // not end anything when read back.
    doc.SetSubject(QStringLiteral("Größe 漢字 😀 ]]> <b>&amp;</b>"));
    // Empty lines, leading and trailing blanks and tabs must come back unchanged, so the reader
    // may not trim body lines.
    const QStringList body { "<html>", "", "  indented\tand tabs  ", "", "trailing   ", "&lt; ]]> \"'" };
    doc.Body() = body;
    doc.GetAttachment(0)->SetFilename("Straße.pdf");
    doc.GetAttachment(0)->SetFiledata("QUJDRA==");
    doc.GetAttachment(1)->SetFilename("b.bin");
    doc.SetStatus(TStatus::Sent);
    doc.SaveToFile(path("r.xml"));

    TEMXmlParser back;
    back.LoadFromFile(path("r.xml"));
    EXPECT_EQ(back.Version(), "1.0");
    EXPECT_EQ(back.Mailtype(), "NoReply");
    EXPECT_EQ(back.MailtypeAttribute(), doc.MailtypeAttribute());
    EXPECT_EQ(back.From(), doc.From());
    EXPECT_EQ(back.Subject(), doc.Subject());
    EXPECT_EQ(back.Body(), body);
    ASSERT_EQ(back.ToItemsCount(), 3);
    ASSERT_EQ(back.CcItemsCount(), 3);
    ASSERT_EQ(back.BccItemsCount(), 3);
    EXPECT_EQ(back.GetCcItem(2), "cc2@x.org");
    EXPECT_EQ(back.GetBccItem(1), "bcc1@x.org");
    ASSERT_EQ(back.AttachmentCount(), 2);
    EXPECT_EQ(back.GetAttachment(0)->Filename(), "Straße.pdf");
    EXPECT_EQ(back.GetAttachment(0)->Filedata(), "QUJDRA==");
    EXPECT_EQ(back.GetAttachment(1)->Filename(), "b.bin");
    // An attachment whose data was never set reads back with empty data.
    EXPECT_EQ(back.GetAttachment(1)->Filedata(), "");
    // Never stored in the file.
    EXPECT_EQ(back.Status(), TStatus::Error);

    // Saving twice writes the same file.
    const QByteArray first = readFile(path("r.xml"));
    doc.SaveToFile(path("r.xml"));
    EXPECT_EQ(readFile(path("r.xml")), first);
}

TEST_F(MailFileTest, BodyLineStructureSurvivesEmptyAndBlankBodies)
{
    // No lines, one empty line and two empty lines must come back as they were; each line ends
    // with its own CR reference and LF, which keeps the counts apart.
    const QList<QStringList> bodies { {}, { "" }, { "", "" }, { " " }, { "a", "" }, { "\t" } };
    for (const QStringList& body : bodies) {
        TEMXmlParser doc;
        doc.Body() = body;
        doc.SaveToFile(path("b.xml"));
        TEMXmlParser back;
        // A stale line is put in before loading to show that loading replaces the body and does
        // not append to it.
        back.Body() << "stale";
        back.LoadFromFile(path("b.xml"));
        EXPECT_EQ(back.Body(), body) << body.join('|').toStdString();
    }
}

TEST_F(MailFileTest, CharactersXmlForbidsAreReplacedAndTheFileIsUtf8)
{
    TEMXmlParser doc;
    // 0x01 and 0x1B are control characters XML forbids and 0xFFFF is a noncharacter; each must
    // become one U+FFFD, while é passes unchanged.
    doc.SetSubject(QString("a") + QChar(0x01) + "b" + QChar(0x1B) + QChar(0xFFFF) + "é");
    doc.SetFrom(QString("x") + QChar(0xD800) + "y"); // an unpaired surrogate
    doc.Body() << QString("bell") + QChar(0x07);
    // A control byte in attachment data must not reach the file either, which the byte scan below
    // checks.
    doc.GetAttachment(0)->SetFiledata(QByteArray("QU\x02JD", 5));
    doc.SaveToFile(path("c.xml"));

    const QByteArray bytes = readFile(path("c.xml"));
    // The file starts neither with an XML declaration nor with a UTF-8 byte-order mark.
    EXPECT_FALSE(bytes.startsWith("<?xml"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The only reference is the one for CR, which the reader would otherwise turn into LF.
    EXPECT_FALSE(QByteArray(bytes).replace("&#13;", "").contains("&#"));
    // No raw byte below 0x20 is left except CR, LF and tab.
    for (char c : bytes)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t');

    TEMXmlParser back;
    back.LoadFromFile(path("c.xml"));
    const QChar r(QChar::ReplacementCharacter);
    // Each forbidden character became exactly one U+FFFD: 0x1B followed by 0xFFFF gives two in a
    // row.
    EXPECT_EQ(back.Subject(), QString("a") + r + "b" + r + r + "é");
    EXPECT_EQ(back.From(), QString("x") + r + "y");
    EXPECT_EQ(back.Body(), QStringList { QString("bell") + r });
}

TEST_F(MailFileTest, SaveReplacesAtomicallyAndLeavesNoOtherFile)
{
    // An old file is put in place first to show that the save replaces it.
    writeFile(path("m.xml"), "old content");
    TEMXmlParser doc;
    doc.SetFrom("new");
    doc.SaveToFile(path("m.xml"));
    EXPECT_TRUE(readFile(path("m.xml")).contains("<from>new</from>"));
    // Only the target is left, hidden files included, so no temporary file stays beside it.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "m.xml" });
}

TEST_F(MailFileTest, SaveIntoAFolderThatCannotExistRaisesAndWritesNothing)
{
    writeFile(path("plain"), "a file, not a folder");
    TEMXmlParser doc;
    // A missing parent folder and a parent that is a plain file both raise EInOutError; the folder
    // is never created.
    EXPECT_THROW(doc.SaveToFile(path("missing/m.xml")), EInOutError);
    EXPECT_THROW(doc.SaveToFile(path("plain/m.xml")), EInOutError);
    // Only the plain file is in the folder afterwards: no folder was made and no partial file
    // left.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { "plain" });
}

// ---- the reader -------------------------------------------------------------------------------

namespace {

// One file of the reader table and the fields expected from it; attachments are pairs of filename
// and data.
struct ReadCase {
    const char* name;
    QByteArray file;
    QString version, mailtype, attr, from, subject;
    QStringList to, body;
    QList<QPair<QString, QByteArray>> attachments;
};

} // namespace

TEST_F(MailFileTest, ReaderToleranceTable)
{
    // Rules the table pins: an undeclared file that is no valid UTF-8 reads as Windows-1252, so
    // 0x80 gives the euro sign; nothing after the first message is read, while repeated scalars
    // before it take the last value and repeated to items append; a text split by a comment or
    // CDATA joins its pieces with one space; Base64 data loses its white space; DTD entities stay
    // as literal text.
    const QList<ReadCase> cases {
        { "declaration, indentation and empty-element tags",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<mail>\r\n  <version>1.0</version>\r\n"
          "  <mailtype email=\"e\"/>\r\n  <message>\r\n    <from>f@x</from>\r\n    <to>t@x</to>\r\n"
          "    <cc/>\r\n    <subject/>\r\n    <body>line</body>\r\n    <attachment>\r\n"
          "      <filename>n</filename>\r\n      <filedata/>\r\n    </attachment>\r\n  </message>\r\n</mail>\r\n",
          "1.0", "", "e", "f@x", "", { "t@x" }, { "line" }, { { "n", "" } } },
        { "the processor's inbox variant",
          "<mail><version>1.0</version><mailtype/><message><from>f@x</from>"
          "<to>a@x, Bob &lt;b@x&gt;</to><cc/><subject>s</subject><body>&lt;p&gt;hi&lt;/p&gt;</body>"
          "<attachment><filename>/srv/att/r.pdf</filename></attachment></message></mail>",
          "1.0", "", "", "f@x", "s", { "a@x, Bob <b@x>" }, { "<p>hi</p>" }, { { "/srv/att/r.pdf", "" } } },
        { "UTF-8 with a byte-order mark",
          "\xEF\xBB\xBF<mail><message><from>Zo\xC3\xAB</from><subject>\xE6\xBC\xA2</subject></message></mail>",
          "", "", "", "Zoë", "漢", {}, {}, {} },
        { "ISO-8859-1 without a declaration",
          "<mail><message><from>Caf\xE9</from><subject>\xBD</subject></message></mail>",
          "", "", "", "Café", "½", {}, {}, {} },
        { "Windows-1252 without a declaration (a file written on Windows)",
          "<mail><message><from>\x80 5</from><subject>\x93quoted\x94 \x85 \x96 caf\xE9</subject></message></mail>",
          "", "", "", "€ 5", "“quoted” … – café", {}, {}, {} },
        { "declared ISO-8859-1",
          "<?xml version='1.0' encoding='ISO-8859-1'?><mail><message><from>\xE9</from></message></mail>",
          "", "", "", "é", "", {}, {}, {} },
        { "declared windows-1252",
          "<?xml version=\"1.0\" encoding=\"windows-1252\"?><mail><message><from>\x80</from></message></mail>",
          "", "", "", "€", "", {}, {}, {} },
        { "any root name; first message only; later version ignored",
          "<email><version>2</version><message><from>a</from></message><version>3</version>"
          "<message><from>b</from><to>x</to></message></email>",
          "2", "", "", "a", "", {}, {}, {} },
        { "names are case-sensitive",
          "<mail><message><From>x</From><To>y</To><BODY>z</BODY><from>a</from><body>b</body></message></mail>",
          "", "", "", "a", "", {}, { "b" }, {} },
        { "repeats overwrite scalars and append addresses",
          "<mail><version>1</version><version>2</version><message><from>a</from><to>t1</to>"
          "<from>b</from><to>t2</to><subject>s1</subject><subject>s2</subject></message></mail>",
          "2", "", "", "b", "s2", { "t1", "t2" }, {}, {} },
        { "attachment counter advances on every attachment element",
          "<mail><message><attachment/><attachment><filename>x</filename></attachment>"
          "<attachment><filedata>QQ==</filedata><filename>y</filename><deep><filename>no</filename></deep>"
          "</attachment></message></mail>",
          "", "", "", "", "", {}, {}, { { "", "" }, { "x", "" }, { "y", "QQ==" } } },
        { "text and CDATA children join with one space; comments are skipped",
          "<mail><message><subject>a<!--c--><![CDATA[<b>]]></subject><from>x<!--c-->y</from></message></mail>",
          "", "", "", "x y", "a <b>", {}, {}, {} },
        { "wrapped and indented Base64",
          "<mail><message><attachment><filename>f</filename><filedata>\r\n  QUJD\r\n  REVG\r\n  Rw==\r\n"
          "</filedata></attachment></message></mail>",
          "", "", "", "", "", {}, {}, { { "f", "QUJDREVGRw==" } } },
        { "a DTD and its entities are not expanded",
          "<?xml version=\"1.0\"?><!DOCTYPE mail [<!ENTITY x \"boom\"><!ENTITY y SYSTEM \"file:///etc/hostname\">]>"
          "<mail><message><from>&x;</from><subject>&y;</subject></message></mail>",
          "", "", "", "&x;", "&y;", {}, {}, {} },
        { "line breaks of the body in every form",
          "<mail><message><body>a\r\nb\nc\rd&#13;&#10;e</body></message></mail>",
          "", "", "", "", "", {}, { "a", "b", "c", "d", "e" }, {} },
    };
    // Every case overwrites the same in.xml, and SCOPED_TRACE labels any failure with the case's
    // name.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("in.xml"), c.file);
        TEMXmlParser doc;
        doc.LoadFromFile(path("in.xml"));
        EXPECT_EQ(doc.Version(), c.version);
        EXPECT_EQ(doc.Mailtype(), c.mailtype);
        EXPECT_EQ(doc.MailtypeAttribute(), c.attr);
        EXPECT_EQ(doc.From(), c.from);
        EXPECT_EQ(doc.Subject(), c.subject);
        EXPECT_EQ(ToList(doc), c.to);
        EXPECT_EQ(doc.Body(), c.body);
        // ASSERT ends the test on a count mismatch, since the loop below would otherwise index
        // past the end of c.attachments.
        ASSERT_EQ(doc.AttachmentCount(), c.attachments.size());
        for (int i = 0; i < doc.AttachmentCount(); ++i) {
            EXPECT_EQ(doc.GetAttachment(i)->Filename(), c.attachments[i].first);
            EXPECT_EQ(doc.GetAttachment(i)->Filedata(), c.attachments[i].second);
        }
    }
}

TEST_F(MailFileTest, ReaderNeverRaisesAndKeepsEarlierScalarsOnBadFiles)
{
    writeFile(path("full.xml"), "<mail><version>1.0</version><mailtype email=\"m\">t</mailtype><message>"
                                "<from>first@x</from><to>a</to><subject>s</subject><body>b</body>"
                                "<attachment><filename>f</filename></attachment></message></mail>");
    // Has a to but no from, to show what a load keeps from the load before it.
    writeFile(path("nofrom.xml"), "<mail><message><to>c</to></message></mail>");
    writeFile(path("broken.xml"), "<mail><message><from>second@x</from><to>d</to></message>");
    writeFile(path("nomessage.xml"), "<mail><version>2.0</version><from>third@x</from></mail>");
    writeFile(path("empty.xml"), "");
    // Bytes that are no XML at all, a NUL among them.
    writeFile(path("binary.xml"), QByteArray("\x00\x01\xFF\xFE<", 5));

    TEMXmlParser doc;
    doc.LoadFromFile(path("full.xml"));
    ASSERT_EQ(doc.From(), "first@x");

    // A file without from keeps the earlier from, but the lists are cleared and refilled: the to
    // list is only c and full.xml's attachment is gone.
    doc.LoadFromFile(path("nofrom.xml"));
    EXPECT_EQ(doc.From(), "first@x");
    EXPECT_EQ(ToList(doc), QStringList { "c" });
    EXPECT_EQ(doc.AttachmentCount(), 0);

    // A broken, missing, empty or binary file and an empty path all clear the four lists and leave
    // every scalar of the previous load; an empty name stands for the empty path.
    for (const char* name : { "broken.xml", "missing.xml", "empty.xml", "binary.xml", "" }) {
        SCOPED_TRACE(name);
        // full.xml is loaded again first, so each case starts from the same filled document.
        doc.LoadFromFile(path("full.xml"));
        doc.LoadFromFile(name[0] ? path(name) : QString());
        EXPECT_EQ(doc.ToItemsCount() + doc.CcItemsCount() + doc.BccItemsCount() + doc.AttachmentCount(), 0);
        EXPECT_EQ(doc.From(), "first@x");
        EXPECT_EQ(doc.Subject(), "s");
        EXPECT_EQ(doc.Body(), QStringList { "b" });
        EXPECT_EQ(doc.MailtypeAttribute(), "m");
    }

    // A file without message still sets the version, while from stays.
    doc.LoadFromFile(path("nomessage.xml"));
    EXPECT_EQ(doc.Version(), "2.0");
    EXPECT_EQ(doc.From(), "first@x");
    EXPECT_EQ(doc.ToItemsCount(), 0);

    // A folder in place of a file.
    doc.LoadFromFile(FDir.path());
    EXPECT_EQ(doc.AttachmentCount(), 0);
}

TEST_F(MailFileTest, LargeAttachmentRoundTripsByteForByte)
{
    // One byte past a multiple of the eight-character pattern, so the data does not end on a whole
    // pattern.
    QByteArray data(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>("ABCDEFGH+/=="[i % 8]);
    TEMXmlParser doc;
    doc.GetAttachment(0)->SetFiledata(data);
    doc.SaveToFile(path("big.xml"));
    TEMXmlParser back;
    back.LoadFromFile(path("big.xml"));
    ASSERT_EQ(back.AttachmentCount(), 1);
    // EXPECT_TRUE with == keeps gtest from printing megabytes of data when the check fails.
    EXPECT_TRUE(back.GetAttachment(0)->Filedata() == data);
}

// Attachment data that is most of the file is taken over from the read buffer rather than copied;
// whatever stands around it, before or after, must still read exactly as when it is copied.
TEST_F(MailFileTest, DataThatFillsMostOfTheFileReadsLikeAnyOther)
{
    // 16,384 Base64 characters, most of each file below, so the reader takes over its buffer for
    // it.
    const QByteArray big = QByteArray("QUJD").repeated(4096);  // "ABC" × 4096, Base64
    // 200 lines of 76 characters with CR LF; read back without the line breaks it is "QUJD" 3,800
    // times.
    const QByteArray wrapped = QByteArray("QUJD").repeated(19).append("\r\n").repeated(200);
    struct Case {
        const char* name;
        QByteArray message;                  // the inside of <message>
        QString subject;
        QList<QPair<QString, QByteArray>> attachments;
    };
    // Besides position, the cases check that of two filedata elements in one attachment the later
    // always wins, whether it is the large one or the small one.
    const QList<Case> cases {
        { "a large and a small attachment, fields after them",
          "<attachment><filename>s</filename><filedata>QQ==</filedata></attachment>"
          "<attachment><filename>b</filename><filedata>" + big + "</filedata></attachment><subject>after</subject>",
          "after", { { "s", "QQ==" }, { "b", big } } },
        { "the large one first",
          "<attachment><filedata>" + big + "</filedata><filename>b</filename></attachment>"
          "<subject>s</subject><attachment><filedata>QkI=</filedata></attachment>",
          "s", { { "b", big }, { "", "QkI=" } } },
        { "a later filedata of the same attachment wins over a large one",
          "<attachment><filedata>" + big + "</filedata><filedata>QQ==</filedata></attachment>",
          "", { { "", "QQ==" } } },
        { "a large filedata wins over an earlier one of the same attachment",
          "<attachment><filedata><![CDATA[QQ==]]> QQ==</filedata><filedata>" + big + "</filedata></attachment>",
          "", { { "", big } } },
        { "wrapped data loses its line breaks",
          "<attachment><filedata>" + wrapped + "</filedata></attachment>",
          "", { { "", QByteArray("QUJD").repeated(19 * 200) } } },
        { "CDATA",
          "<attachment><filedata><![CDATA[" + big + "]]></filedata></attachment>",
          "", { { "", big } } },
    };
    for (const Case& c : cases) {
        // Each case runs without a head and with a Latin-1 declaration, which makes the reader
        // convert the file before it parses it.
        for (const QByteArray& head : { QByteArray(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") }) {
            SCOPED_TRACE(std::string(c.name) + (head.isEmpty() ? "" : ", Latin-1"));
            writeFile(path("m.xml"), head + "<mail><message>" + c.message + "</message></mail>");
            TEMXmlParser doc;
            doc.LoadFromFile(path("m.xml"));
            EXPECT_EQ(doc.Subject(), c.subject);
            ASSERT_EQ(doc.AttachmentCount(), c.attachments.size());
            for (int i = 0; i < doc.AttachmentCount(); ++i) {
                EXPECT_EQ(doc.GetAttachment(i)->Filename(), c.attachments[i].first) << i;
                EXPECT_TRUE(doc.GetAttachment(i)->Filedata() == c.attachments[i].second) << i;
            }
        }
    }
}

// Texts of some hundred kilobytes that the parser would take as they are are kept out of its way;
// every such text, and everything around it, must read exactly as when the parser walks it, also
// where the text only looks like one (inside a comment or an attribute) or needs the parser's
// work (a reference, a carriage return).
TEST_F(MailFileTest, LongTextsReadLikeAnyOther)
{
    // 320,000 characters; other is 280,000, so both are long texts.
    const QByteArray big = QByteArray("QUJD").repeated(80000);
    const QByteArray other = QByteArray("REVG").repeated(70000);
    // 4,000 lines of 76 characters; wrapped in LF or CR LF, both must read as unwrapped.
    const QByteArray lfWrapped = QByteArray("QUJD").repeated(19).append('\n').repeated(4000);
    const QByteArray crlfWrapped = QByteArray("QUJD").repeated(19).append("\r\n").repeated(4000);
    const QByteArray unwrapped = QByteArray("QUJD").repeated(19 * 4000);
    const QByteArray lines = QByteArray("line\n").repeated(60000);
    // 300,000 spaces between elements: white space only, which must be skipped like a short run of
    // it.
    const QByteArray spaces(300000, ' ');
    struct Case {
        const char* name;
        QByteArray mail;  // the file after any head
        QString version;
        QString from;
        QString attr;
        int bodyLines;
        QList<QPair<QString, QByteArray>> attachments;
    };
    // Besides real data, the cases hold long texts that only look like data (inside a comment, an
    // attribute, after the root) and one that needs the parser's work: the reference &#81; is 'Q',
    // so the data ends in "Q==".
    const QList<Case> cases {
        { "one large attachment, fields around it",
          "<mail><version>1</version><message><from>a</from><attachment><filename>b</filename><filedata>" + big
              + "</filedata></attachment><subject>s</subject></message></mail>",
          "1", "a", "", 0, { { "b", big } } },
        { "two large attachments and a small one",
          "<mail><message><attachment><filedata>" + other + "</filedata></attachment><attachment><filedata>QQ==</filedata>"
              "</attachment><attachment><filename>c</filename><filedata>" + big + "</filedata></attachment></message></mail>",
          "", "", "", 0, { { "", other }, { "", "QQ==" }, { "c", big } } },
        { "wrapped in LF lines", "<mail><message><attachment><filedata>" + lfWrapped + "</filedata></attachment></message></mail>",
          "", "", "", 0, { { "", unwrapped } } },
        { "wrapped in CR LF lines", "<mail><message><attachment><filedata>" + crlfWrapped + "</filedata></attachment></message></mail>",
          "", "", "", 0, { { "", unwrapped } } },
        { "followed by CDATA in the same element",
          "<mail><message><attachment><filedata>" + big + "<![CDATA[QQ==]]></filedata></attachment></message></mail>",
          "", "", "", 0, { { "", big + "QQ==" } } },
        { "a long version and body", "<mail><version>" + big + "</version><message><body>" + lines + "</body></message></mail>",
          QString::fromLatin1(big), "", "", 60000, {} },
        { "with a reference at its end",
          "<mail><message><attachment><filedata>" + big + "&#81;==</filedata></attachment></message></mail>",
          "", "", "", 0, { { "", big + "Q==" } } },
        { "inside a comment", "<mail><!-- <a>" + big + "</a> --><message><from>a</from></message></mail>",
          "", "a", "", 0, {} },
        { "inside an attribute",
          "<mail><mailtype email=\"<a>" + big + "<b>\">m</mailtype><message><from>a</from></message></mail>",
          "", "a", QString::fromLatin1("<a>" + big + "<b>"), 0, {} },
        { "white space only", "<mail><message>" + spaces + "<from>a</from></message></mail>", "", "a", "", 0, {} },
        { "after the root", "<mail><message><from>a</from></message></mail>" + big + "<!---->", "", "a", "", 0, {} },
    };
    for (const Case& c : cases) {
        // Each case runs with no head, with a UTF-8 byte-order mark and with a Latin-1
        // declaration.
        for (const QByteArray& head : { QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") }) {
            SCOPED_TRACE(std::string(c.name) + ", head " + head.toStdString());
            writeFile(path("m.xml"), head + c.mail);
            TEMXmlParser doc;
            // From is set first; where a case expects no from, the check below wants "earlier"
            // kept.
            doc.SetFrom("earlier");
            doc.LoadFromFile(path("m.xml"));
            EXPECT_EQ(doc.Version(), c.version);
            EXPECT_EQ(doc.From(), c.from.isEmpty() ? QStringLiteral("earlier") : c.from);
            EXPECT_EQ(doc.MailtypeAttribute(), c.attr);
            // Only the number of body lines is compared: 60,000 for the long body, each ending in
            // LF.
            EXPECT_EQ(doc.Body().size(), c.bodyLines);
            ASSERT_EQ(doc.AttachmentCount(), c.attachments.size());
            for (int i = 0; i < doc.AttachmentCount(); ++i) {
                EXPECT_EQ(doc.GetAttachment(i)->Filename(), c.attachments[i].first) << i;
                EXPECT_TRUE(doc.GetAttachment(i)->Filedata() == c.attachments[i].second) << i;
            }
        }
    }

    // Past a long text (and past the first piece read), a byte that is no UTF-8 still makes an
    // undeclared file Windows-1252, and UTF-8 still reads as UTF-8.
    for (const QByteArray& e : { QByteArray("\xE9"), QByteArray("\xC3\xA9") }) {
        writeFile(path("late.xml"), "<mail><message><attachment><filedata>" + big + "</filedata></attachment><subject>caf" + e
                                        + "</subject></message></mail>");
        TEMXmlParser doc;
        doc.LoadFromFile(path("late.xml"));
        EXPECT_EQ(doc.Subject(), QString::fromUtf8("caf\xC3\xA9"));
        ASSERT_EQ(doc.AttachmentCount(), 1);
        EXPECT_TRUE(doc.GetAttachment(0)->Filedata() == big);
    }

    // A forbidden reference or a NUL in a long text reads as U+FFFD there, as in any other text.
    for (const QByteArray& bad : { QByteArray("&#0;"), QByteArray("\0", 1) }) {
        writeFile(path("bad.xml"), "<mail><message><from>x</from><attachment><filedata>" + big + bad + big + "</filedata></attachment></message></mail>");
        TEMXmlParser doc;
        doc.LoadFromFile(path("bad.xml"));
        EXPECT_EQ(doc.From(), "x");
        ASSERT_EQ(doc.AttachmentCount(), 1);
        EXPECT_TRUE(doc.GetAttachment(0)->Filedata() == big + "\xEF\xBF\xBD" + big);
    }
}

// Long texts that become strings (read from the file a piece at a time once the file's bytes
// are given back) keep every character: characters of several bytes across the pieces, a
// byte-order mark's character at the start, bytes that are no UTF-8 in a file that says it is,
// text and CDATA joined; the attachment data beside them is read whole.
TEST_F(MailFileTest, LongStringTextsKeepEveryCharacter)
{
    // 280,000 bytes of data beside the long string fields.
    const QByteArray data = QByteArray("QUJD").repeated(70000);
    struct Case {
        const char* name;
        QByteArray head; // before the root
        QByteArray subject; // the subject element's content as the file holds it
        QString expected;
    };
    // 390,000 ASCII characters; each unit below is repeated far past any single piece.
    const QByteArray ascii = QByteArray("Subject text ").repeated(30000);
    // Characters of three and of four bytes; the smile with an 'x' gives units of five bytes, so
    // pieces end inside a character at varying places.
    const QByteArray euro = QByteArray("\xE2\x82\xAC").repeated(100000);
    const QByteArray smile = QByteArray("\xF0\x9F\x98\x80x").repeated(70000);
    // 'a' followed by the first two bytes of the euro sign: an incomplete sequence every time; the
    // expected text is whatever QString::fromUtf8 makes of the same bytes.
    const QByteArray broken = QByteArray("a\xE2\x82").repeated(100000);
    const std::vector<Case> cases = {
        { "ASCII", "", ascii, QString::fromLatin1(ascii) },
        { "three bytes a character", "", euro, QString::fromUtf8(euro) },
        { "four bytes a character", "\xEF\xBB\xBF", smile, QString::fromUtf8(smile) },
        { "a byte-order mark's character first", "", "\xEF\xBB\xBF" + ascii, QString::fromUtf8("\xEF\xBB\xBF" + ascii) },
        { "declared UTF-8, bytes that are no UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", broken, QString::fromUtf8(broken) },
        { "text and CDATA", "", ascii + "<![CDATA[<b>]]>" + euro, QString::fromLatin1(ascii) + QStringLiteral(" <b> ") + QString::fromUtf8(euro) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes into from, subject, body and filename, so each kind of string field
        // is checked, while the data goes its own way.
        writeFile(path("m.xml"), c.head + "<mail><version>1</version><message><from>" + c.subject + "</from><subject>" + c.subject
                                     + "</subject><body>" + c.subject + "</body><attachment><filename>" + c.subject
                                     + "</filename><filedata>" + data + "</filedata></attachment></message></mail>");
        TEMXmlParser doc;
        doc.LoadFromFile(path("m.xml"));
        // EXPECT_TRUE with == avoids printing hundreds of kilobytes of text on failure.
        EXPECT_TRUE(doc.Subject() == c.expected);
        EXPECT_TRUE(doc.From() == c.expected);
        EXPECT_TRUE(doc.Body().join(QString()) == c.expected);
        ASSERT_EQ(doc.AttachmentCount(), 1);
        EXPECT_TRUE(doc.GetAttachment(0)->Filename() == c.expected);
        EXPECT_TRUE(doc.GetAttachment(0)->Filedata() == data);
        EXPECT_EQ(doc.Version(), QStringLiteral("1"));
    }
}

// A character that XML does not allow, raw or by reference (which the parser would cut the text
// at, or let through as bytes that are no character), reads as U+FFFD wherever it stands, and the
// rest of the mail reads as it is.
TEST_F(MailFileTest, ACharacterXmlForbidsReadsAsTheReplacementCharacter)
{
    // Builds a UTF-16 file: the FF FE mark, then the string's 16-bit units as they lie in memory.
    const auto utf16 = [](const QString& text) {
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    };
    const QString r = QString(QChar::ReplacementCharacter);
    // Each forbidden character, raw or referenced, in text or in an attribute, becomes one U+FFFD,
    // which in attachment data is the bytes EF BF BD; a surrogate, U+FFFE and a code past U+10FFFF
    // count as forbidden too.
    const struct {
        const char* name;
        QByteArray file;
        QString from;  // the From read
        QString attr;  // the mailtype's attribute read
        QByteArray data; // the first attachment's data read
    } cases[] = {
        { "NUL in Base64", "<mail><message><attachment><filename>a</filename><filedata>QUJD&#0;REVG</filedata></attachment></message></mail>",
          "", "", "QUJD\xEF\xBF\xBDREVG" },
        { "hexadecimal NUL", "<mail><message><from>a&#x0;b</from></message></mail>", "a" + r + "b", "", "" },
        { "a control character", "<mail><message><from>a&#1;b</from></message></mail>", "a" + r + "b", "", "" },
        { "a surrogate", "<mail><message><from>&#xD800;</from></message></mail>", r, "", "" },
        { "U+FFFE", "<mail><message><from>&#65534;</from></message></mail>", r, "", "" },
        { "beyond Unicode", "<mail><message><from>&#x110000;</from></message></mail>", r, "", "" },
        { "in an attribute", "<mail><mailtype email=\"&#0;x\">m</mailtype><message><from>f</from></message></mail>", "f", r + "x", "" },
        { "a NUL byte", QByteArray("<mail><message><from>a\0b</from></message></mail>", 48), "a" + r + "b", "", "" },
        { "raw control characters", "<mail><message><from>\x01" "a\x0E\x1F</from></message></mail>", r + "a" + r + r, "", "" },
        { "raw U+FFFE and U+FFFF", "<mail><message><from>a\xEF\xBF\xBE\xEF\xBF\xBF</from></message></mail>", "a" + r + r, "", "" },
        { "in UTF-16", utf16(QStringLiteral("<mail><message><from>a&#0;b\x01</from></message></mail>")), "a" + r + "b" + r, "", "" },
        { "declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><mail><message><from>\xE9&#1;\x02</from></message></mail>",
          QString::fromUtf8("\xC3\xA9") + r + r, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("bad.xml"), c.file);
        // LoadXmlFile must accept every case as XML: such a file stays readable and only the
        // characters are replaced.
        pugi::xml_document probe;
        QByteArray buffer;
        EXPECT_TRUE(LoadXmlFile(path("bad.xml"), probe, buffer));
        TEMXmlParser doc;
        doc.LoadFromFile(path("bad.xml"));
        EXPECT_EQ(doc.From(), c.from);
        EXPECT_EQ(doc.MailtypeAttribute(), c.attr);
        // Attachment data is only checked where a case expects some.
        if (!c.data.isEmpty()) {
            ASSERT_EQ(doc.AttachmentCount(), 1);
            EXPECT_TRUE(doc.GetAttachment(0)->Filedata() == c.data);
        }
    }

    // Allowed characters by reference, and references where none is expanded, read as always.
    writeFile(path("fine.xml"), "<mail><message><from>&#9;a&#x20AC;&#128512;</from><subject><![CDATA[&#0;]]><!-- &#0; --></subject>"
                                "<to>&#;&#x;&amp;#0;</to></message></mail>");
    TEMXmlParser doc;
    doc.LoadFromFile(path("fine.xml"));
    EXPECT_EQ(doc.From(), QString::fromUtf8("\ta€😀"));
    EXPECT_EQ(doc.Subject(), "&#0;");
    EXPECT_EQ(ToList(doc), QStringList { "&#;&#x;&#0;" });
}

// Files whose characters are converted before they are parsed, large enough to be converted a
// piece at a time: a text reads as converting the whole file gives it, also where a piece ends
// inside a character, and the mail goes on after it. A subject long enough to be read from the
// file again reads as its converted characters, not as the bytes that lie there.
TEST_F(MailFileTest, ConvertedFilesReadAsTheWholeFileConverted)
{
    // What the reader gives for a converted text: control characters other than tab, LF and CR,
    // and U+FFFE and U+FFFF, become U+FFFD; surrogate pairs stay, as their units lie below 0xFFFE.
    const auto safe = [](QString text) {
        for (QChar& c : text)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) || c.unicode() >= 0xFFFE)
                c = QChar::ReplacementCharacter;
        return text;
    };
    // The expected text of a declared file is what QStringDecoder makes of the same bytes in that
    // encoding.
    const auto decoded = [](const char* name, const QByteArray& bytes) { return QString(QStringDecoder(name).decode(bytes)); };
    const auto declared = [](const char* name) { return QByteArray("<?xml version=\"1.0\" encoding=\"") + name + "\"?>"; };
    // No markup and no carriage return (the parser reads one as a line feed) in the texts; units
    // of odd lengths, so that the pieces end at every place in them.
    QByteArray controls;
    // The 31 bytes from 0x00 to 0x1F other than CR, an odd unit length.
    for (char b = 0; b < 0x20; ++b)
        if (b != '\r')
            controls.append(b);
    controls = controls.repeated(10000);
    QByteArray high;
    // Bytes 0x80 to 0x9F alone, which an undeclared file reads as Windows-1252.
    for (int b = 0x80; b < 0xA0; ++b)
        high.append(char(b));
    high = high.repeated(10000);
    const QByteArray windows1252 = QByteArray("caf\xE9 \x80\x01\x9D\x81 ").repeated(30000);
    // A truncated euro sign, 0xFF, a control byte and U+FFFE in UTF-8, in a file declared UTF-8.
    const QByteArray broken = QByteArray("J\xC3\xB6rg \xE2\x82\xAC\xE2\x82 \xFF\x01 \xEF\xBF\xBE").repeated(20000);
    const QByteArray shiftJis = QByteArray("\x82\xA0\x88\x9F ab").repeated(50000);
    // é, a reference to U+0001 and a raw 0x02: both controls become U+FFFD, as the expected text
    // spells out.
    const QByteArray latin1 = QByteArray("\xE9&#1;\x02 ").repeated(40000);
    const QByteArray nonCharacters = QByteArray("xy\xEF\xBF\xBE\xEF\xBF\xBF").repeated(40000);
    const QString r(QChar::ReplacementCharacter);
    // A surrogate pair, the euro sign and U+0001, 40,000 times.
    const QString utf16Text = QStringLiteral("a\U0001F600\u20AC\u0001").repeated(40000);
    const struct {
        const char* name;
        QByteArray file;
        QString subject;
    } cases[] = {
        { "undeclared, only control characters", controls, safe(QString::fromLatin1(controls)) },
        { "undeclared, only the bytes 0x80-0x9F", high, Windows1252ToUnicode(high) },
        { "undeclared Windows-1252 with control characters", windows1252, safe(Windows1252ToUnicode(windows1252)) },
        { "declared UTF-8 with bytes that are no UTF-8", declared("UTF-8") + broken, safe(QString::fromUtf8(broken)) },
        { "declared windows-1252", declared("windows-1252") + windows1252, safe(decoded("windows-1252", windows1252)) },
        { "declared Shift_JIS", declared("Shift_JIS") + shiftJis, safe(decoded("Shift_JIS", shiftJis)) },
        { "declared Latin-1 with references", declared("ISO-8859-1") + latin1, (QString(QChar(0xE9)) + r + r + " ").repeated(40000) },
        { "UTF-16 with pairs of surrogates", "UTF-16", safe(utf16Text) },
        { "U+FFFE and U+FFFF in UTF-8", nonCharacters, QString(QStringLiteral("xy") + r + r).repeated(40000) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray file;
        // "UTF-16" marks the case whose file is built here from utf16Text, with the FF FE mark.
        if (c.file == "UTF-16") {
            const QString text = QStringLiteral("<mail><message><subject>") + utf16Text + QStringLiteral("</subject><from>after</from></message></mail>");
            file = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            // The declaration, where there is one, goes first.
            const qsizetype head = c.file.startsWith("<?xml") ? c.file.indexOf("?>") + 2 : 0;
            file = c.file.left(head) + "<mail><message><subject>" + c.file.mid(head) + "</subject><from>after</from></message></mail>";
        }
        writeFile(path("converted.xml"), file);
        TEMXmlParser doc;
        doc.LoadFromFile(path("converted.xml"));
        // The sizes are compared first so that a mismatch is reported as numbers, not as the whole
        // text.
        EXPECT_EQ(doc.Subject().size(), c.subject.size());
        EXPECT_TRUE(doc.Subject() == c.subject);
        // From after the subject shows that the reader goes on correctly after the long converted
        // text.
        EXPECT_EQ(doc.From(), QStringLiteral("after"));
    }
}

namespace {

// Every value of a mail document that a file gives, as one text.
QString FieldsOf(TEMXmlParser& doc)
{
    // Fields in a fixed order, to-addresses and body lines joined by '|', each attachment's name
    // and data appended.
    QStringList fields { doc.Version(), doc.Mailtype(), doc.MailtypeAttribute(), doc.From(), doc.Subject(), ToList(doc).join('|'),
                         doc.Body().join('|') };
    for (int i = 0; i < doc.AttachmentCount(); ++i)
        fields << doc.GetAttachment(i)->Filename() << QString::fromLatin1(doc.GetAttachment(i)->Filedata());
    return fields.join('#');
}

} // namespace

// Whatever a mail file holds that reads, the document writes back in a form that reads the same;
// no character that XML does not allow is ever read.
TEST_F(MailFileTest, WhatIsReadIsWrittenBackAndReadsTheSame)
{
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        { "raw control characters", "<mail><version>\x01</version><message><from>a\x0E" "b</from><subject>\x1F</subject>"
                                    "<attachment><filename>n\x02</filename></attachment></message></mail>" },
        { "references to them", "<mail><mailtype email=\"&#1;\">&#2;</mailtype><message><to>&#x1F;</to><body>a&#0;</body></message></mail>" },
        { "U+FFFE", "<mail><message><from>\xEF\xBF\xBE</from></message></mail>" },
        { "declared UTF-8 with a byte that is no UTF-8",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><mail><message><from>J\xC3\xB6rg</from><subject>Ren\xE9</subject></message></mail>" },
        { "a byte-order mark and a byte that is no UTF-8", "\xEF\xBB\xBF<mail><message><from>\xC3\xB6\xFF</from></message></mail>" },
        { "declared Latin-1 with a control character",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><mail><message><from>J\xF6rg\x03</from></message></mail>" },
        { "texts split by a comment and by CDATA", "<mail><message><from>a<!---->b</from><subject>a<![CDATA[b]]>c</subject></message></mail>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("in.xml"), c.file);
        TEMXmlParser doc;
        doc.LoadFromFile(path("in.xml"));
        const QString read = FieldsOf(doc);
        // What was read comes through XmlSafeUtf8 unchanged, so the reader gave no character XML
        // forbids.
        EXPECT_EQ(QString::fromUtf8(XmlSafeUtf8(read)), read);
        doc.SaveToFile(path("out.xml"));
        TEMXmlParser back;
        back.LoadFromFile(path("out.xml"));
        // Saving what was read and reading it again gives the same fields.
        EXPECT_EQ(FieldsOf(back), read);
    }
}

// The reader turns a raw CR (and CR LF) into LF, as XML wants; a CR written as a reference stays.
TEST_F(MailFileTest, CarriageReturnInAFieldSurvivesASaveAndAReload)
{
    TEMXmlParser doc;
    doc.SetSubject("a\rb");
    doc.SetFrom("x\r\ny");
    doc.SetMailtypeAttribute("m\r");
    doc.SetToItem(0, "\rt");
    doc.GetAttachment(0)->SetFilename("name\r.txt");
    doc.Body() << "one" << "two";
    doc.SaveToFile(path("cr.xml"));
    // No raw CR at all in the file: every CR in a field is written as a reference, since a raw one
    // would read back as LF.
    EXPECT_FALSE(readFile(path("cr.xml")).contains('\r'));

    TEMXmlParser back;
    back.LoadFromFile(path("cr.xml"));
    EXPECT_EQ(back.Subject(), "a\rb");
    EXPECT_EQ(back.From(), "x\r\ny");
    EXPECT_EQ(back.MailtypeAttribute(), "m\r");
    EXPECT_EQ(ToList(back), QStringList { "\rt" });
    ASSERT_EQ(back.AttachmentCount(), 1);
    EXPECT_EQ(back.GetAttachment(0)->Filename(), "name\r.txt");
    // Body lines come back without the CR the writer puts after each.
    EXPECT_EQ(back.Body(), (QStringList { "one", "two" }));
}

namespace {

// An attachment's Base64 text as a reader of the data gets it: held, or read from where it was
// left in the mail file, white space removed either way.
QByteArray DataOf(const TAttachment& item)
{
    QByteArray text = item.Filedata();
    // When data was left in the file, the held data must be empty, and the text is read from the
    // open file at the recorded offset and length.
    if (item.FiledataInFile().IsSet()) {
        const TFiledataInFile& inFile = item.FiledataInFile();
        EXPECT_TRUE(item.Filedata().isEmpty());
        EXPECT_TRUE(inFile.File->seek(inFile.Offset));
        text = inFile.File->read(inFile.Length);
    }
    // White space is removed so the text compares with what a full read holds.
    RemoveBase64WhiteSpace(text);
    return text;
}

// Whether the file reads as XML when it is read whole; why not in error.
bool ReadsWhole(const QString& file, QString& error)
{
    pugi::xml_document doc;
    QByteArray buffer;
    // The error text is filled only when the read fails.
    return LoadXmlFile(file, doc, buffer, &error);
}

} // namespace

// Reading with the data left in the file gives the mail that a full read gives, and the same
// verdict on the file, whatever the file holds around or in its long texts.
TEST_F(MailFileTest, DataLeftInTheFileReadsTheSameMail)
{
    const QByteArray big = QByteArray("QUJD").repeated(80000);
    // Each group comes after an LF, a tab and a space, and padding ends the data.
    const QByteArray lfWrapped = QByteArray("\n\t QUJD").repeated(70000) + "QQ==\n";
    const QByteArray crlfWrapped = QByteArray("QUJD").repeated(19).append("\r\n").repeated(4000);
    // good and end frame one attachment with fields before and after it; end.left(11) is
    // "</filedata>".
    const QByteArray good = "<mail><message><from>a</from><to>t</to><attachment><filename>b</filename><filedata>";
    const QByteArray end = "</filedata></attachment><subject>s</subject></message></mail>";
    const struct {
        const char* name;
        QByteArray file;
        // Data stays in the file only where the file needs no conversion and the text is taken as
        // it lies: LF wrapping may stay, CR LF wrapping, a reference, a NUL or a character outside
        // Base64 may not.
        int leftInFile;  // attachments whose data stays in the file
    } cases[] = {
        { "one large attachment", good + big + end, 1 },
        { "two large attachments and a small one",
          "<mail><message><attachment><filedata>" + big + "</filedata></attachment><attachment><filedata>QQ==</filedata>"
              "</attachment><attachment><filename>c</filename><filedata>" + lfWrapped + "</filedata></attachment></message></mail>", 2 },
        { "with a byte-order mark", "\xEF\xBB\xBF" + good + big + end, 1 },
        { "declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + good + big + end, 1 },
        { "declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + good + big + "</filedata></attachment><subject>caf\xE9</subject></message></mail>", 0 },
        { "undeclared UTF-8 after the data", good + big + "</filedata></attachment><subject>caf\xC3\xA9</subject></message></mail>", 1 },
        { "undeclared Windows-1252 after the data", good + big + "</filedata></attachment><subject>caf\xE9</subject></message></mail>", 0 },
        { "wrapped in CR LF lines", good + crlfWrapped + end, 0 },
        { "a reference at the end of the data", good + big + "&#81;==" + end, 0 },
        { "a character Base64 has not after the first piece", good + big + "-_" + big + end, 0 },
        { "a long body and a long version", "<mail><version>" + big + "</version><message><body>" + big + " " + big + "</body></message></mail>", 0 },
        { "inside a comment", "<mail><!-- <a>" + big + "</a> --><message><from>a</from></message></mail>", 0 },
        { "inside CDATA", "<mail><message><subject><![CDATA[<a>" + big + "]]></subject></message></mail>", 0 },
        { "in a tag with quotes", "<mail><message><attachment a=\">\"><filedata>" + big + end, 1 },
        { "after the root", "<mail><message><from>a</from></message></mail><x>" + big + "</x>", 0 },
        { "unfinished", good + big, 0 },
        { "a NUL in the data", good + big + QByteArray("\0", 1) + big + end, 0 },
        { "a forbidden reference after the data", good + big + end.left(11) + "<x>&#0;</x>" + end.mid(11), 0 },
        { "a forbidden reference before the data", "<mail><message><from>&#1;</from><attachment><filedata>" + big + end, 0 },
        { "not well-formed after the data", good + big + "</filedata></attachment></mail>", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("m.xml"), c.file);
        QString fullError;
        // The whole-file verdict is what the read that leaves data must match.
        const bool fullReadable = ReadsWhole(path("m.xml"), fullError);
        TEMXmlParser full;
        full.SetFrom("earlier");
        full.LoadFromFile(path("m.xml"));

        TEMXmlParser left;
        left.SetFrom("earlier");
        QString error = "untouched";
        // The return value must match the whole-file verdict, and a failing file must give the
        // same error text; on success the error is not checked.
        EXPECT_EQ(left.LoadFromFileLeavingData(path("m.xml"), &error), fullReadable);
        if (!fullReadable) {
            EXPECT_EQ(error, fullError);
        }
        EXPECT_EQ(left.Version(), full.Version());
        EXPECT_EQ(left.From(), full.From());
        EXPECT_EQ(left.Subject(), full.Subject());
        EXPECT_EQ(left.Body(), full.Body());
        EXPECT_EQ(ToList(left), ToList(full));
        ASSERT_EQ(left.AttachmentCount(), full.AttachmentCount());
        int leftInFile = 0;
        for (int i = 0; i < left.AttachmentCount(); ++i) {
            EXPECT_EQ(left.GetAttachment(i)->Filename(), full.GetAttachment(i)->Filename()) << i;
            EXPECT_TRUE(DataOf(*left.GetAttachment(i)) == full.GetAttachment(i)->Filedata()) << i;
            // The bool adds 0 or 1.
            leftInFile += left.GetAttachment(i)->FiledataInFile().IsSet();
        }
        EXPECT_EQ(leftInFile, c.leftInFile);
    }

    // A document whose data lies in its file writes that data when it is saved, also over the
    // file it was read from.
    writeFile(path("m.xml"), good + lfWrapped + end);
    TEMXmlParser doc;
    ASSERT_TRUE(doc.LoadFromFileLeavingData(path("m.xml")));
    ASSERT_TRUE(doc.GetAttachment(0)->FiledataInFile().IsSet());
    // The save replaces the very file the data still lies in, and must still write that data.
    doc.SaveToFile(path("m.xml"));
    TEMXmlParser back;
    back.LoadFromFile(path("m.xml"));
    QByteArray expected = lfWrapped;
    RemoveBase64WhiteSpace(expected);
    // The saved data is the original with its white space removed.
    EXPECT_TRUE(back.GetAttachment(0)->Filedata() == expected);
}

// Every attachment gets its own data, in order, however many there are and wherever long texts
// lie among them; a repeated filedata of an attachment replaces the earlier one, short or long.
TEST_F(MailFileTest, ManyAttachmentsEachReadTheirOwnData)
{
    const QByteArray longA = QByteArray("QUJD").repeated(80000);
    const QByteArray longB = QByteArray("REVG").repeated(70000);
    // Builds one attachment element with a filename and any number of filedata children, none
    // included.
    const auto attachment = [](const QByteArray& name, const QList<QByteArray>& data) {
        QByteArray out = "<attachment><filename>" + name + "</filename>";
        for (const QByteArray& d : data)
            out += "<filedata>" + d + "</filedata>";
        return out + "</attachment>";
    };
    struct Case {
        const char* name;
        QByteArray attachments;
        QList<QByteArray> expected;
    };
    QByteArray many;
    QList<QByteArray> manyExpected;
    for (int i = 0; i < 60; ++i) {
        // Every twentieth attachment from index 7 gets long data: 7 and 47 get longA, 27 gets
        // longB; the rest get the Base64 of their index, so 5 gives "NQ==".
        const QByteArray data = i % 20 == 7 ? (i % 40 == 7 ? longA : longB) : QByteArray::number(i).toBase64();
        many += attachment("f" + QByteArray::number(i), { data });
        manyExpected << data;
    }
    const QList<Case> cases = {
        { "a repeated filedata among other attachments",
          attachment("a", { "QQ==", "Qg==" }) + attachment("b", { "Qw==" }), { "Qg==", "Qw==" } },
        { "a short filedata after a long one", attachment("a", { longA, "Qg==" }) + attachment("b", { longB }), { "Qg==", longB } },
        { "a long filedata after a short one", attachment("a", { "Qg==", longA }) + attachment("b", { "Qw==" }), { longA, "Qw==" } },
        { "an attachment without data between two with data", attachment("a", { "QQ==" }) + attachment("b", {}) + attachment("c", { "Qw==" }),
          { "QQ==", "", "Qw==" } },
        { "sixty attachments, long texts among them", many, manyExpected },
    };
    for (const Case& c : cases) {
        // The same file is rewritten for every case.
        const QString file = path(QStringLiteral("many.xml"));
        writeFile(file, "<mail><message><from>a@b.c</from>" + c.attachments + "</message></mail>");
        TEMXmlParser doc;
        doc.LoadFromFile(file);
        // Without SCOPED_TRACE, the case name is added to each message by hand.
        ASSERT_EQ(doc.AttachmentCount(), c.expected.size()) << c.name;
        for (int i = 0; i < doc.AttachmentCount(); ++i)
            EXPECT_TRUE(doc.GetAttachment(i)->Filedata() == c.expected.at(i)) << c.name << ", attachment " << i;
    }
}

// A mail of thousands of attachments is written with each one's data in its own element.
TEST_F(MailFileTest, ThousandsOfAttachmentsRoundTripInOrder)
{
    const int count = 3000;
    TEMXmlParser doc;
    // Index i always equals the current count, so each call grows the list by one.
    for (int i = 0; i < count; ++i) {
        doc.GetAttachment(i)->SetFilename(QStringLiteral("file%1.bin").arg(i));
        doc.GetAttachment(i)->SetFiledata(QByteArray::number(i).toBase64());
    }
    const QString file = path(QStringLiteral("thousands.xml"));
    doc.SaveToFile(file);
    TEMXmlParser read;
    read.LoadFromFile(file);
    ASSERT_EQ(read.AttachmentCount(), count);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(read.GetAttachment(i)->Filename(), QStringLiteral("file%1.bin").arg(i));
        // ASSERT stops at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(read.GetAttachment(i)->Filedata(), QByteArray::number(i).toBase64());
    }
}
