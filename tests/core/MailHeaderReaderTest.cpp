// The read of From and Subject that stops before the body gives what the mail document gives
// when it reads the whole file, for files of every shape the document reads.
#include "TestSupport.h"
#include "core/uEMXmlParser.h"
#include "core/uMailHeaderReader.h"
#include "core/uXmlFile.h"
#include "platform/uAnsiCodePage.h"
#include "util/Base64.h"
#include <QFile>
#include <functional>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The UTF-16 (little-endian, no byte-order mark) of UTF-8 text.
QByteArray Utf16(const QByteArray& text)
{
    const QString wide = QString::fromUtf8(text);
    return QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
}

QByteArray Written(const QString& from, const QString& subject, int attachmentBytes = 0, int bodyChars = 100)
{
    QTemporaryDir dir;
    TEMXmlParser mail;
    mail.SetFrom(from);
    mail.SetSubject(subject);
    mail.SetToItem(0, QStringLiteral("to@x"));
    mail.Body() << QString(bodyChars, QLatin1Char('b'));
    if (attachmentBytes > 0) {
        mail.GetAttachment(0)->SetFilename(QStringLiteral("a.bin"));
        mail.GetAttachment(0)->SetFiledata(EncodeBase64Str(testsupport::allByteValues(attachmentBytes)));
    }
    mail.SaveToFile(dir.path() + QStringLiteral("/m.xml"));
    return testsupport::readFile(dir.path() + QStringLiteral("/m.xml"));
}

TEST(MailHeaderReader, GivesWhatTheWholeReadGives)
{
    const QByteArray longText(5000, 'L');
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* from; // what both give; nullptr: not checked beyond equality
    };
    const std::vector<Case> cases = {
        {"written by the document", Written("Anna <a@x>", "Привет"), "Anna <a@x>"},
        {"a 200 KB attachment", Written("a@x", "s", 150000), "a@x"},
        {"texts longer than the first piece", Written(QString::fromLatin1(longText), "s", 0, 20000), longText.constData()},
        {"declaration, indentation, byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mail>\n  <message>\n    <from>f@x</from>\n"
         "    <subject>S</subject>\n    <body>b</body>\n  </message>\n</mail>\n", "f@x"},
        {"declared Windows-1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><mail><message><from>\x80@x</from><subject>\xE9</subject>"
         "<body>b</body></message></mail>", "\xE2\x82\xAC@x"},
        {"undeclared Windows-1252 in the texts",
         "<mail><message><from>\x80@x</from><subject>\xE9</subject><body>b</body></message></mail>", "\xE2\x82\xAC@x"},
        {"undeclared UTF-8 in the texts, Windows-1252 in the body (the whole file decides)",
         "<mail><message><from>M\xC3\xBCller@x</from><subject>s</subject><body>\xE9</body></message></mail>",
         "M\xC3\x83\xC2\xBCller@x"},
        {"declared UTF-8 in the texts, a stray byte in the body",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><mail><message><from>M\xC3\xBCller@x</from><subject>s</subject>"
         "<body>\xE9</body></message></mail>", "M\xC3\xBCller@x"},
        {"a comment and a processing instruction before the root",
         "<!-- <x> --><?pi <y>?>\n<mail><message><from>f@x</from><subject>s</subject><body>b</body></message></mail>", "f@x"},
        {"a document type", "<!DOCTYPE mail><mail><message><from>f@x</from><subject>s</subject><body>b</body></message></mail>",
         "f@x"},
        {"the body first", "<mail><message><body>b</body><from>late@x</from><subject>s</subject></message></mail>", "late@x"},
        {"no body", "<mail><message><from>f@x</from><subject>s</subject></message></mail>", "f@x"},
        {"a body in a comment before",
         "<mail><!-- <body> --><message><from>f@x</from><subject>s</subject><body>b</body></message></mail>", "f@x"},
        {"CDATA and entities",
         "<mail><message><from><![CDATA[a<b>@x]]></from><subject>x &amp; y</subject><body>b</body></message></mail>",
         "a<b>@x"},
        {"another root, a version first",
         "<email><version>1</version><message><from>f@x</from><subject>s</subject><attachment><filename>a"
         "</filename></attachment></message></email>", "f@x"},
        {"broken before the body", "<mail><message><from>f@x<subject>s</subject><body>b</body></message></mail>", ""},
        {"a forbidden character", "<mail><message><from>f&#0;@x</from><subject>s</subject><body>b</body></message></mail>",
         "f\xEF\xBF\xBD@x"},
        {"from outside the message",
         "<mail><from>outer@x</from><message><subject>s</subject><from>f@x</from><body>b</body></message></mail>", "f@x"},
        {"a body nested deeper",
         "<mail><message><from>f@x</from><subject>s</subject><part><body>b</body></part></message></mail>", "f@x"},
        {"empty", "", ""},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QStringLiteral("/m.xml");
        testsupport::writeFile(path, c.bytes);
        TEMXmlParser whole;
        whole.LoadFromFile(path);
        const TMailFromSubject part = ReadMailFromSubject(path);
        EXPECT_EQ(part.From.toStdString(), whole.From().toStdString());
        EXPECT_EQ(part.Subject.toStdString(), whole.Subject().toStdString());
        EXPECT_EQ(part.From.toStdString(), std::string(c.from));
    }
    const TMailFromSubject none = ReadMailFromSubject(dir.path() + QStringLiteral("/none.xml"));
    EXPECT_TRUE(none.From.isEmpty() && none.Subject.isEmpty());
}

TEST(MailHeaderReader, StopsBeforeTheBody)
{
    // A file cut off inside its attachment: the whole read gives nothing, the part read its texts.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/m.xml");
    testsupport::writeFile(path, Written("f@x", "s", 150000).left(100000));
    TEMXmlParser whole;
    whole.LoadFromFile(path);
    EXPECT_TRUE(whole.From().isEmpty());
    const TMailFromSubject part = ReadMailFromSubject(path);
    EXPECT_EQ(part.From, QStringLiteral("f@x"));
    EXPECT_EQ(part.Subject, QStringLiteral("s"));
}

// The bytes this process has read from files so far, as the kernel counts them.
qint64 BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Reads the file's From and Subject, with the bytes that took from files into read.
TMailFromSubject ReadCountingBytes(TMailHeaderReader& reader, const QString& path, qint64& read)
{
    const qint64 before = BytesReadSoFar();
    EXPECT_GE(before, 0);
    const TMailFromSubject header = reader.Read(path);
    read = BytesReadSoFar() - before;
    return header;
}

// Writes the bytes of each case into one file in turn and runs check on it, traced by the name.
template <class Case, class Check>
void ForEachFile(const std::vector<Case>& cases, Check check)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/m.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(path, c.bytes);
        check(c, path);
    }
}

const QByteArray MailStart = "<mail><version>1.0</version><message><from>f@x</from><to>t@x</to><subject>";
const QByteArray MailEnd = "</subject><body>b</body></message></mail>";

// A file without a byte-order mark or a declaration whose texts are UTF-8 is UTF-8 only when all
// of it is: a byte that is no UTF-8 anywhere in a file that ends within the bound makes it
// Windows-1252, as the mail document reads it, wherever the byte lies. Past the bound only the
// bytes read count, and the rest of the file is not read for it.
TEST(MailHeaderReader, AByteThatIsNoUtf8AfterTheTextsDecidesAsInTheWholeRead)
{
    const QByteArray start = "<mail><message><from>J\xC3\xB6rg</from><subject>\xC3\xBC</subject><body>";
    const QByteArray end = "</body></message></mail>";
    // A body of size bytes in all, of fill and with last as its last bytes.
    const auto mail = [&](qsizetype size, const QByteArray& fill, const QByteArray& last) {
        QByteArray body = fill.repeated(size / fill.size() + 1).left(size - last.size());
        body.chop(IncompleteUtf8Tail(body));
        return start + body.leftJustified(size - last.size(), 'b') + last + end;
    };
    const QByteArray windows1252 = "J\xC3\x83\xC2\xB6rg";
    const QByteArray utf8 = "J\xC3\xB6rg";
    const qsizetype bound = MailHeaderPrefixBytes - start.size() - end.size(); // a body that fills the bound
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray from;
        bool wholeRead; // the file ends within the bound: what the whole read gives
    };
    const std::vector<Case> cases = {
        { "5 KB, the byte in the middle", mail(5000, "b", "\xE9" + QByteArray(2500, 'b')), windows1252, true },
        { "600 KB, the byte last in the body", mail(600000, "b", "\xE9"), windows1252, true },
        { "the bound's size, the byte last in the body", mail(bound, "b", "\xE9"), windows1252, true },
        { "a character cut off by the end of the body", mail(300000, "\xC3\xBC", "\xC3"), windows1252, true },
        { "characters of two and three bytes throughout", mail(700001, "\xC3\xBC\xE2\x82\xAC", ""), utf8, true },
        { "past the bound, the byte past the first pieces", mail(bound + 1, "b", "\xE9"), utf8, false },
    };
    TMailHeaderReader reader;
    ForEachFile(cases, [&reader](const Case& c, const QString& path) {
        qint64 read = 0;
        const TMailFromSubject header = ReadCountingBytes(reader, path, read);
        EXPECT_EQ(header.From.toStdString(), c.from.toStdString());
        if (c.wholeRead) {
            TEMXmlParser whole;
            whole.LoadFromFile(path);
            EXPECT_EQ(header.From.toStdString(), whole.From().toStdString());
            EXPECT_EQ(header.Subject.toStdString(), whole.Subject().toStdString());
        } else {
            EXPECT_LT(read, 64 * 1024);
        }
    });
}

// Files far larger than what the listing reads, each shaped so that nothing before the bound
// tells where the texts end: the reader reads no more than the bound of any of them.
TEST(MailHeaderReader, ReadsNoMoreThanTheBoundOfAnyFile)
{
    const qsizetype size = 20 * 1024 * 1024;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* from;
        char subjectChar; // what the subject is made of; 0: no subject
    };
    const std::vector<Case> cases = {
        {"a long subject", MailStart + QByteArray(size, 'S') + MailEnd, "f@x", 'S'},
        {"no XML at all", testsupport::allByteValues(size), "", 0},
        {"a long To list", "<mail><message><from>f@x</from>" + QByteArray("<to>t@x</to>").repeated(size / 12)
                                   + "<subject>s</subject><body>b</body></message></mail>",
         "f@x", 0},
        {"the body first", "<mail><message><body>" + QByteArray(size, 'b') + "</body><from>f@x</from><subject>s</subject></message></mail>",
         "", 0},
    };
    TMailHeaderReader reader;
    ForEachFile(cases, [&reader](const Case& c, const QString& path) {
        qint64 read = 0;
        const TMailFromSubject header = ReadCountingBytes(reader, path, read);
        // The bound and the one byte that tells whether the file ends there; the count file's own
        // text is the rest.
        EXPECT_LE(read, MailHeaderPrefixBytes + 4096);
        EXPECT_EQ(header.From, QString::fromLatin1(c.from));
        if (c.subjectChar) {
            EXPECT_GE(header.Subject.size(), 255);
            EXPECT_LE(header.Subject.size(), MailHeaderPrefixBytes);
            EXPECT_EQ(header.Subject, QString(header.Subject.size(), QLatin1Char(c.subjectChar)));
        } else {
            EXPECT_TRUE(header.Subject.isEmpty());
        }
    });
}

// Files whose subject runs past the bound, cut there in the middle of a reference, of a character
// of several bytes, of a wide character or of a tag, in every encoding the reader takes: the
// subject read is the start of the subject the whole read gives, as long as the bound allows.
TEST(MailHeaderReader, ASubjectCutByTheBoundIsTheStartOfTheWholeOne)
{
    const qsizetype bound = MailHeaderPrefixBytes;
    // A mail whose subject follows head, made of units placed so that the bound falls offset
    // bytes into one (with fillers before them), then 2,000 more characters and the end, all
    // given to encode (the bytes of a text), after mark.
    const auto mail = [bound](const QByteArray& head, const QByteArray& unit, qsizetype offset, const QByteArray& end,
                              const std::function<QByteArray(const QByteArray&)>& encode, const QByteArray& mark = {}) {
        const qsizetype filler = encode("y").size();
        const qsizetype unitSize = encode(unit).size();
        const qsizetype room = bound - offset - mark.size() - encode(head).size();
        const QByteArray text = head + QByteArray(room % unitSize / filler, 'y') + unit.repeated(room / unitSize + 2)
            + QByteArray(2000, 'z') + end;
        return mark + encode(text);
    };
    const auto utf8 = [](const QByteArray& text) { return text; };
    const QByteArray declared1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + MailStart;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    std::vector<Case> cases;
    for (qsizetype offset = 0; offset < 5; ++offset) {
        cases.push_back({"a reference", mail(MailStart, "x&amp;", offset, MailEnd, utf8)});
        cases.push_back({"a character reference", mail(MailStart, "&#x20AC;", offset, MailEnd, utf8)});
        cases.push_back({"UTF-8 of three bytes", mail(MailStart, "\xE2\x82\xAC", offset, MailEnd, utf8)});
        cases.push_back({"UTF-8 of four bytes", mail(MailStart, "\xF0\x9F\x98\x80", offset, MailEnd, utf8)});
        cases.push_back({"a byte-order mark", mail("\xEF\xBB\xBF" + MailStart, "\xC3\xA9", offset, MailEnd, utf8)});
        cases.push_back({"undeclared Windows-1252", mail(MailStart, "\xE9t\xE9", offset, MailEnd, utf8)});
        cases.push_back({"declared Windows-1252", mail(declared1252, "\x80", offset, MailEnd, utf8)});
        cases.push_back({"CDATA", mail(MailStart + "<![CDATA[", "a]", offset, "]]>" + MailEnd, utf8)});
    }
    // A wide file: the bound falls between two characters, or between the two units of one.
    for (qsizetype offset : {0, 2})
        cases.push_back({"UTF-16", mail(MailStart, "\xF0\x9F\x98\x80", offset, MailEnd, Utf16, "\xFF\xFE")});
    TMailHeaderReader reader;
    ForEachFile(cases, [&reader](const Case&, const QString& path) {
        TEMXmlParser whole;
        whole.LoadFromFile(path);
        ASSERT_EQ(whole.From(), QStringLiteral("f@x"));
        const TMailFromSubject part = reader.Read(path);
        EXPECT_EQ(part.From, whole.From());
        EXPECT_GE(part.Subject.size(), 255);
        EXPECT_LT(part.Subject.size(), whole.Subject().size());
        EXPECT_TRUE(whole.Subject().startsWith(part.Subject)) << part.Subject.right(10).toStdString();
    });
}

// A document cut short is read as far as it goes: markup still open at the cut goes, a CDATA
// section still open is closed, and what lies inside a comment, a CDATA section or a processing
// instruction is never taken for markup.
TEST(MailHeaderReader, APrefixIsReadAsFarAsItGoes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* text; // the text of <s>, its pieces joined
    };
    const Case cases[] = {
        {"an open tag", "<m><s a='x>y'>ab<t", "ab"},
        {"an open reference", "<m><s>ab &amp; c &am", "ab & c "},
        {"an open comment", "<m><s>ab<!-- c", "ab"},
        {"a quote in a closed comment", "<m><s>ab<!-- don't -->cd", "abcd"},
        {"a quote in a closed processing instruction", "<m><s>ab<?pi ' ?>cd", "abcd"},
        {"a CDATA opening in an open comment", "<m><s>ab<!-- <![CDATA[ c", "ab"},
        {"a comment opening in an open CDATA section", "<m><s>ab<![CDATA[ <!-- c", "ab <!-- c"},
        {"a \"<\" in a closed CDATA section", "<m><s>ab<![CDATA[<]]>cd", "ab<cd"},
        // UTF-16 without a byte-order mark, white space first, cut between the two units of a pair.
        {"UTF-16 with white space first", Utf16(" <m><s>ab\xF0\x9F\x98\x80").chopped(2), "ab"},
    };
    for (const Case& c : cases) {
        QByteArray buffer = c.bytes;
        pugi::xml_document doc;
        ASSERT_TRUE(ParseXmlPrefix(buffer, doc)) << c.name;
        QString text;
        for (const pugi::xml_node& piece : doc.child("m").child("s").children())
            if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata)
                text += QString::fromUtf8(piece.value());
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
}

} // namespace
