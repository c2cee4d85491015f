/*
 * Tests TMimeMessage built from a TOutgoingMail. Each case builds a message, renders it with
 * ToByteArray or the chunked WriteTo, and parses it back with ReadBack. It then checks headers,
 * MIME structure, encodings and envelope addresses. BasicMail gives a valid starting mail that
 * each test changes only where it matters, and OnlyCrLf checks the raw line endings. Other cases
 * cover refusal of unsendable input by EMessageBuildError, streaming in bounded chunks that the
 * callback can stop, rewriting after a stopped write, and an attachment whose reads fail.
 */
#include "MimeReadBack.h"
#include "TestSupport.h"
#include "mail/uMessageBuilder.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The starting mail has one recipient, an HTML body with CR LF endings and no attachments, so a
// test that changes one field can expect the rest to be sendable.
TOutgoingMail BasicMail()
{
    TOutgoingMail mail;
    mail.FromName = QStringLiteral("Pelvor Account");
    mail.FromAddress = QStringLiteral("pelvor@tarnwick.test");
    mail.To = { QStringLiteral("first@tarnwick.test") };
    mail.Subject = QStringLiteral("Hello");
    mail.Html = QStringLiteral("<p>Hello</p>\r\n");
    return mail;
}

// Every line break of the raw message is CR LF.
bool OnlyCrLf(const QByteArray& raw)
{
    // A LF is valid only right after a CR, and a CR only right before a LF. For example, "a\r\nb"
    // passes, "a\nb" fails at the LF, and "a\r" fails at the last byte.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
            return false;
        if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n'))
            return false;
    }
    return true;
}

} // namespace

TEST(MessageBuilder, MailWithoutAttachmentsIsOneHtmlPartWithEncodedHeaders)
{
    TOutgoingMail mail = BasicMail();
    mail.FromName = QString::fromUtf8("Pelvör Büro");
    // The blank third entry must be dropped: the read-back lists two addresses, with an empty name
    // for the bare one.
    mail.To = { QString::fromUtf8("Jörg Müller <joerg@tarnwick.test>"), QStringLiteral("plain@tarnwick.test"), QStringLiteral("  ") };
    mail.Cc = { QStringLiteral("copy@tarnwick.test") };
    mail.Bcc = { QStringLiteral("hidden@tarnwick.test") };
    mail.Subject = QString::fromUtf8("Grüße aus Zürich – 東京");
    // The '=' and the line starting with a dot must come back unchanged after quoted-printable
    // decoding; the body is compared in full below.
    mail.Html = QString::fromUtf8("<p>Grüße</p>\r\n<p>a = b</p>\r\n.a line with a leading dot\r\n");

    TMimeMessage message(mail);
    const QByteArray raw = message.ToByteArray();
    const TReadBackMessage back = ReadBack(raw);

    ASSERT_TRUE(back.Parsed);
    EXPECT_EQ(back.FromName, QString::fromUtf8("Pelvör Büro"));
    EXPECT_EQ(back.FromAddress, QStringLiteral("pelvor@tarnwick.test"));
    EXPECT_EQ(back.ToNames, (QStringList{ QString::fromUtf8("Jörg Müller"), QString() }));
    EXPECT_EQ(back.ToAddresses, (QStringList{ QStringLiteral("joerg@tarnwick.test"), QStringLiteral("plain@tarnwick.test") }));
    EXPECT_EQ(back.Cc, QStringLiteral("copy@tarnwick.test"));
    EXPECT_EQ(back.Subject, QString::fromUtf8("Grüße aus Zürich – 東京"));
    // The raw header must hold an encoded word, not the decoded text, so the equality above alone
    // would not prove the subject was encoded.
    EXPECT_TRUE(back.RawSubject.contains(QLatin1String("=?UTF-8?"), Qt::CaseInsensitive)) << back.RawSubject.toStdString();
    // Bcc addresses belong to the envelope only: neither a Bcc header nor the address text may
    // appear anywhere in the raw message.
    EXPECT_FALSE(back.HeaderNames.contains(QLatin1String("Bcc"), Qt::CaseInsensitive));
    EXPECT_FALSE(raw.contains("hidden@"));
    EXPECT_TRUE(back.HeaderNames.contains(QLatin1String("Date"), Qt::CaseInsensitive));
    EXPECT_TRUE(back.HeaderNames.contains(QLatin1String("Message-Id"), Qt::CaseInsensitive));

    // Headers are plain ASCII: every non-ASCII text went into encoded words.
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    // The head ends at the first empty line; the unsigned cast makes bytes 0x80 and above compare
    // as large instead of negative.
    for (const char c : head)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);

    EXPECT_EQ(back.Body.ContentType, QStringLiteral("text/html"));
    EXPECT_EQ(back.Body.Charset.toLower(), QStringLiteral("utf-8"));
    EXPECT_EQ(back.Body.Encoding.toLower(), QStringLiteral("quoted-printable"));
    EXPECT_EQ(QString::fromUtf8(back.Body.Content), mail.Html);
    EXPECT_TRUE(OnlyCrLf(raw));

    EXPECT_EQ(message.EnvelopeSender(), QStringLiteral("pelvor@tarnwick.test"));
    // Envelope recipients are To, then Cc, then Bcc, as bare addresses, with display names and the
    // blank entry removed.
    EXPECT_EQ(message.EnvelopeRecipients(),
        (QStringList{ QStringLiteral("joerg@tarnwick.test"), QStringLiteral("plain@tarnwick.test"),
            QStringLiteral("copy@tarnwick.test"), QStringLiteral("hidden@tarnwick.test") }));
}

TEST(MessageBuilder, AttachmentsGoIntoRelatedPartUnderTheirBareNamesByteForByte)
{
    QTemporaryDir dir;
    const QByteArray binary = testsupport::allByteValues(40 * 256);
    const QByteArray report = QByteArray("%PDF-1.4 a small report\r\n");
    const QString binaryPath = dir.filePath(QStringLiteral("all bytes.bin"));
    // A space and a non-ASCII letter in the names check that file names survive encoding in the
    // part headers.
    const QString reportPath = dir.filePath(QString::fromUtf8("Bericht März.pdf"));
    testsupport::writeFile(binaryPath, binary);
    testsupport::writeFile(reportPath, report);

    TOutgoingMail mail = BasicMail();
    mail.AttachmentFiles = { binaryPath, reportPath };
    const QByteArray raw = TMimeMessage(mail).ToByteArray();
    const TReadBackMessage back = ReadBack(raw);

    ASSERT_TRUE(back.Parsed);
    EXPECT_TRUE(OnlyCrLf(raw));
    const TReadBackPart& top = back.Body;
    // The expected layout is a plain-text fallback beside a related part holding the HTML first
    // and then the attachments in the given order.
    EXPECT_EQ(top.ContentType, QStringLiteral("multipart/alternative"));
    ASSERT_EQ(top.Children.size(), 2);
    const TReadBackPart& plain = top.Children[0];
    EXPECT_EQ(plain.ContentType, QStringLiteral("text/plain"));
    EXPECT_EQ(plain.Charset.toLower(), QStringLiteral("utf-8"));
    EXPECT_EQ(plain.Content.trimmed(), QByteArray("An HTML viewer is required to see this message"));

    const TReadBackPart& related = top.Children[1];
    EXPECT_EQ(related.ContentType, QStringLiteral("multipart/related"));
    // TypeParam is the type parameter of multipart/related, naming the HTML root part.
    EXPECT_EQ(related.TypeParam, QStringLiteral("text/html"));
    ASSERT_EQ(related.Children.size(), 3);
    EXPECT_EQ(related.Children[0].ContentType, QStringLiteral("text/html"));
    EXPECT_EQ(QString::fromUtf8(related.Children[0].Content), mail.Html);

    const struct {
        const TReadBackPart& part;
        QString name;
        QByteArray bytes;
        QString type;
    } files[] = {
        { related.Children[1], QStringLiteral("all bytes.bin"), binary, QStringLiteral("application/octet-stream") },
        { related.Children[2], QString::fromUtf8("Bericht März.pdf"), report, QStringLiteral("application/pdf") },
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(f.part.ContentType, f.type);
        EXPECT_EQ(f.part.Disposition, QStringLiteral("attachment"));
        // The name must appear both as the disposition's file name and as the content type's name
        // parameter.
        EXPECT_EQ(f.part.FileName, f.name);
        EXPECT_EQ(f.part.TypeName, f.name);
        EXPECT_EQ(f.part.Encoding.toLower(), QStringLiteral("base64"));
        EXPECT_EQ(f.part.Content, f.bytes);
    }
    // The temporary folder path must not appear anywhere, proving that only the final path
    // component is used.
    EXPECT_FALSE(raw.contains(dir.path().toUtf8())) << "only bare file names reach the message";
}

TEST(MessageBuilder, LineBreaksInSubjectAndNamesCannotAddHeaders)
{
    TOutgoingMail mail = BasicMail();
    // Both CR LF and a lone LF are tried; the text after each break must stay inside the value,
    // not start a new header.
    mail.Subject = QStringLiteral("Offer\r\nBcc: intruder@elsewhere.test");
    mail.FromName = QStringLiteral("Name\nX-Injected: yes");
    const TReadBackMessage back = ReadBack(TMimeMessage(mail).ToByteArray());
    ASSERT_TRUE(back.Parsed);
    EXPECT_FALSE(back.HeaderNames.contains(QLatin1String("Bcc"), Qt::CaseInsensitive));
    EXPECT_FALSE(back.HeaderNames.contains(QLatin1String("X-Injected"), Qt::CaseInsensitive));
    EXPECT_TRUE(back.Subject.startsWith(QLatin1String("Offer")));
    EXPECT_TRUE(back.Subject.contains(QLatin1String("intruder")));
}

TEST(MessageBuilder, RefusesWhatCannotBeSent)
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        std::function<void(TOutgoingMail&)> change;
    } cases[] = {
        { "line feed in a To address", [](TOutgoingMail& m) { m.To = { QStringLiteral("a@x.test\nRCPT TO:<b@x.test>") }; } },
        { "carriage return in a Cc address", [](TOutgoingMail& m) { m.Cc = { QStringLiteral("a@x.test\rb") }; } },
        { "line break in a Bcc address", [](TOutgoingMail& m) { m.Bcc = { QStringLiteral("a@x.test\r\n") + QStringLiteral("x") }; } },
        { "two addresses in one entry", [](TOutgoingMail& m) { m.To = { QStringLiteral("a@x.test, b@x.test") }; } },
        { "no sender address", [](TOutgoingMail& m) { m.FromAddress.clear(); } },
        { "missing attachment file", [&dir](TOutgoingMail& m) { m.AttachmentFiles = { dir.filePath(QStringLiteral("absent.pdf")) }; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh BasicMail, so exactly one fault is present when the
        // constructor is expected to throw.
        TOutgoingMail mail = BasicMail();
        c.change(mail);
        // Refusal happens at construction, before anything is sent.
        EXPECT_THROW(TMimeMessage message(mail), EMessageBuildError);
    }
}

TEST(MessageBuilder, LargeAttachmentIsStreamedInSmallChunksAndCanBeStopped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    const QByteArray bytes = testsupport::allByteValues(5 * 1024 * 1024);
    testsupport::writeFile(path, bytes);
    TOutgoingMail mail = BasicMail();
    mail.AttachmentFiles = { path };
    TMimeMessage message(mail);

    qsizetype largestChunk = 0;
    qsizetype total = 0;
    QByteArray raw;
    EXPECT_TRUE(message.WriteTo([&](const char* data, qsizetype size) {
        largestChunk = std::max(largestChunk, size);
        total += size;
        raw.append(data, size);
        return true;
    }));
    // Base64 grows the attachment by about a third, and headers add more, so the total must exceed
    // the 5 MiB of raw data.
    EXPECT_GT(total, bytes.size());
    // With a 5 MiB attachment, a largest chunk under 1 MiB shows that the message was not built
    // whole before being handed on.
    EXPECT_LT(largestChunk, 1024 * 1024) << "the message is handed on while it is written, not collected first";
    const TReadBackMessage back = ReadBack(raw);
    // Children[1] is the related part, and its Children[1] is the attachment after the HTML.
    ASSERT_EQ(back.Body.Children.size(), 2);
    ASSERT_EQ(back.Body.Children[1].Children.size(), 2);
    EXPECT_EQ(back.Body.Children[1].Children[1].Content, bytes);

    qsizetype handed = 0;
    // Returning false stops the write and makes WriteTo return false. The chunk that crosses 10000
    // bytes is still counted, so handed < total shows the rest was never produced.
    EXPECT_FALSE(message.WriteTo([&](const char*, qsizetype size) {
        handed += size;
        return handed < 10000;
    }));
    EXPECT_LT(handed, total);
}

TEST(MessageBuilder, WritingAgainAfterAStoppedWriteGivesTheWholeMessage)
{
    // A mail whose first transfer broke off is written once more for the next try: the attachment
    // must be read again from its start.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.bin"));
    const QByteArray bytes = testsupport::allByteValues(1024 * 1024);
    testsupport::writeFile(path, bytes);
    TOutgoingMail mail = BasicMail();
    mail.AttachmentFiles = { path };
    TMimeMessage message(mail);

    qsizetype handed = 0;
    // The write stops after about 200000 bytes, partway into the encoded 1 MiB attachment, leaving
    // the file partly read.
    EXPECT_FALSE(message.WriteTo([&](const char*, qsizetype size) {
        handed += size;
        return handed < 200000;
    }));
    // A full rewrite after the stop must start the attachment from its first byte, or the decoded
    // content would differ.
    const TReadBackMessage back = ReadBack(message.ToByteArray());
    ASSERT_EQ(back.Body.Children.size(), 2);
    ASSERT_EQ(back.Body.Children[1].Children.size(), 2);
    EXPECT_EQ(back.Body.Children[1].Children[1].Content, bytes);
}

TEST(MessageBuilder, AttachmentThatCannotBeReadFailsTheWrite)
{
    // A folder opens like a file but every read of it fails.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TOutgoingMail mail = BasicMail();
    mail.AttachmentFiles = { folder };
    // Construction succeeds because the path exists; the failure shows up only when the attachment
    // is read during the write.
    const TMimeMessage message(mail);
    EXPECT_THROW(message.ToByteArray(), EMessageBuildError);
}
