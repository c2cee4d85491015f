// The read of From and Subject that stops before the body gives what the mail document gives
// when it reads the whole file, for files of every shape the document reads.
#include "TestSupport.h"
#include "core/uEMXmlParser.h"
#include "core/uMailHeaderReader.h"
#include "util/Base64.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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

} // namespace
