// Taking received MIME messages apart: header values, the HTML body, the attachments.
#include "mail/uMessageParser.h"
#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns every LF into CR LF, so messages can be written with plain "\n" in the source. The text
// must not already hold CR LF, since "\r\n" would become "\r\r\n".
QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Captures what WriteAttachment puts out for the attachment at index by writing it into an
// in-memory buffer. buffer.data() is then everything written.
QByteArray AttachmentBytes(const TMessageParser& parser, int index)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    parser.WriteAttachment(index, buffer);
    return buffer.data();
}

// Charset names and encoding letters appear in both cases ("UTF-8"/"utf-8", "Q"/"q"). The Subject
// joins two encoded words in different charsets and encodings (Q and B) into one decoded text.
TEST(MessageParserTest, HeadersDecodedAndAddressesRendered)
{
    TMessageParser parser;
    parser.LoadFromBytes(Crlf("From: =?UTF-8?Q?J=C3=B6rg_Sender?= <joerg@example.org>\n"
                              "To: =?utf-8?q?J=C3=B6hn?= <john@example.org>, bare@example.org\n"
                              "Cc: Team: one@example.org, \"Two, Second\" <two@example.org>;\n"
                              "Subject: =?iso-8859-1?q?Caf=e9?= =?UTF-8?B?IG5vaXI=?=\n"
                              "\n"
                              "body\n"));
    EXPECT_EQ(parser.FromAddress(), QStringLiteral("joerg@example.org"));
    // A decoded display name is followed by its address in angle brackets, while a bare address
    // stays bare. Entries are joined by ", ".
    EXPECT_EQ(parser.ToText(), QString::fromUtf8("Jöhn <john@example.org>, bare@example.org"));
    // The group's name "Team:" and its closing ";" are dropped and its members are listed flat. A
    // display name holding a comma keeps its quotes.
    EXPECT_EQ(parser.CcText(), QStringLiteral("one@example.org, \"Two, Second\" <two@example.org>"));
    EXPECT_EQ(parser.Subject(), QString::fromUtf8("Café noir"));
}

// Headers that are absent give empty texts instead of an error, for the decoded and the raw
// subject alike.
TEST(MessageParserTest, MissingHeadersGiveEmptyTexts)
{
    TMessageParser parser;
    parser.LoadFromBytes(Crlf("X-Other: 1\n\nbody\n"));
    EXPECT_EQ(parser.FromAddress(), QString());
    EXPECT_EQ(parser.ToText(), QString());
    EXPECT_EQ(parser.Subject(), QString());
    EXPECT_EQ(parser.RawSubject(), QString());
}

TEST(MessageParserTest, RawSubjectAsWrittenWithFoldedLinesJoined)
{
    TMessageParser parser;
    parser.LoadFromBytes(Crlf("Subject: =?ISO-8859-1?Q?Caf=E9?=\n"
                              "\t=?UTF-8?Q?_noir?=\n"
                              "   \xC3\xA9t\xC3\xA9 \n"
                              "\n"
                              "body\n"));
    // Encoded words stay undecoded, but each fold (CR LF plus the tab or spaces that follow)
    // becomes one space, and the trailing blank is trimmed. The 8-bit bytes in the header read as
    // UTF-8.
    EXPECT_EQ(parser.RawSubject(), QString::fromUtf8("=?ISO-8859-1?Q?Caf=E9?= =?UTF-8?Q?_noir?= été"));
}

// One case of the parameterized body tests: its name, the message after the common header lines,
// and the expected body as UTF-8 text.
struct TBodyCase {
    const char* name;
    const char* message;
    const char* expectedBody;
};

// The plain-text case expects "<br>\r\n" because Crlf turns its "\n" into CR LF, which is kept
// after the "<br>". In the mixed case, two inline HTML parts are joined with the later one first.
const TBodyCase kBodyCases[] = {
    {"HTML alternative wins over plain text",
     "Content-Type: multipart/alternative; boundary=b\n\n"
     "--b\nContent-Type: text/plain; charset=utf-8\n\nplain text\n"
     "--b\nContent-Type: text/html; charset=utf-8\n\n<p>html text</p>\n"
     "--b--\n",
     "<p>html text</p>"},
    {"plain text only is HTML-escaped with its line breaks kept",
     "Content-Type: text/plain; charset=utf-8\n\na < b & c\nsecond line",
     "a &lt; b &amp; c<br>\r\nsecond line"},
    {"single-part HTML in its charset and transfer encoding",
     "Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n<b>Caf=E9</b>",
     "<b>Café</b>"},
    {"a later HTML part comes in front of an earlier one",
     "Content-Type: multipart/mixed; boundary=b\n\n"
     "--b\nContent-Type: text/html\n\n<p>first</p>\n"
     "--b\nContent-Type: text/html\n\n<p>second</p>\n"
     "--b--\n",
     "<p>second</p><p>first</p>"},
    {"an HTML attachment is no body; the plain text is",
     "Content-Type: multipart/mixed; boundary=b\n\n"
     "--b\nContent-Type: text/plain\n\nsee attachment\n"
     "--b\nContent-Type: text/html\nContent-Disposition: attachment; filename=page.html\n\n<p>page</p>\n"
     "--b--\n",
     "see attachment"},
    {"blank HTML alternative gives way to the plain text",
     "Content-Type: multipart/alternative; boundary=b\n\n"
     "--b\nContent-Type: text/plain\n\nthe words\n"
     "--b\nContent-Type: text/html\n\n \n"
     "--b--\n",
     "the words"},
    {"text without charset that is not UTF-8 reads as Latin-1",
     "Content-Type: text/plain\nContent-Transfer-Encoding: 8bit\n\ncaf\xe9",
     "café"},
};

// The case's name in the test's name.
void PrintTo(const TBodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageBodyTest : public ::testing::TestWithParam<TBodyCase> {};

TEST_P(MessageBodyTest, ChoosesBodyByContentType)
{
    const TBodyCase& c = GetParam();
    TMessageParser parser;
    // Every case gets From and MIME-Version in front, and only then is the whole message converted
    // to CR LF.
    parser.LoadFromBytes(Crlf(QByteArray("From: a@example.org\nMIME-Version: 1.0\n") + c.message));
    EXPECT_EQ(parser.HtmlBody(), QString::fromUtf8(c.expectedBody)) << c.name;
}

// The receiver takes the body as UTF-8, made without the wide text in between: the same bytes.
TEST_P(MessageBodyTest, Utf8BodyIsTheSameText)
{
    const TBodyCase& c = GetParam();
    const QByteArray message = Crlf(QByteArray("From: a@example.org\nMIME-Version: 1.0\n") + c.message);
    TMessageParser parser;
    parser.LoadFromBytes(message);
    // Compared with the literal's raw bytes, so the ISO-8859-1 and Latin-1 cases pass only if é
    // comes out in its two-byte UTF-8 form.
    EXPECT_EQ(parser.TakeHtmlBodyUtf8(), QByteArray(c.expectedBody)) << c.name;
}

// ValuesIn runs both parameterized tests once for each entry of kBodyCases.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBodyTest, ::testing::ValuesIn(kBodyCases));

TEST(MessageParserTest, PlainTextEscapedToUtf8LikeTheWideText)
{
    // Markup, quotes, CR LF, a lone CR, a lone LF, 2-, 3- and 4-byte characters, a lone surrogate.
    const QString text = QStringLiteral("a<b>&\"c\r\nd\re\nf ") + QString::fromUtf8("é€😀") + QChar(0xD800) + QStringLiteral("z");
    const QByteArray raw = text.toUtf8();
    // Ties the byte path to the wide path followed by toUtf8 for each piece of the mix, including
    // the lone surrogate.
    EXPECT_EQ(TMessageParser::RawTextAsHtmlUtf8(raw), TMessageParser::RawTextAsHtml(raw).toUtf8());
    // Example: CR LF becomes "<br>" with the CR LF kept after it. Empty input gives empty output.
    EXPECT_EQ(TMessageParser::RawTextAsHtmlUtf8("x\r\ny"), QByteArray("x<br>\r\ny"));
    EXPECT_TRUE(TMessageParser::RawTextAsHtmlUtf8(QByteArray()).isEmpty());

    TMessageParser parser;
    parser.LoadFromBytes(Crlf("From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: text/plain; charset=utf-8\n\n1 < 2 & caf\xc3\xa9\n"
                              "--b\nContent-Type: text/plain; charset=utf-8\n\n\"second\"\n--b--\n"));
    const QString wide = parser.HtmlBody();
    // Whatever HtmlBody makes of the two escaped plain-text parts, TakeHtmlBodyUtf8 must give the
    // same bytes.
    EXPECT_EQ(parser.TakeHtmlBodyUtf8(), wide.toUtf8());
}

TEST(MessageParserTest, AttachmentsNamedDecodedAndWrittenByteForByte)
{
    QByteArray binary;
    // 7 shares no factor with 256, so every byte value from 0 to 255 occurs (e.g. i = 37 gives 259
    // % 256 = 3). The data covers the full byte range.
    for (int i = 0; i < 3000; ++i)
        binary.append(static_cast<char>(i * 7 % 256));
    // The base64 text is appended outside Crlf as one unwrapped line. Names come from an RFC 2231
    // filename* (percent-encoded UTF-8, with %20 as a space) and from an encoded word in the
    // Content-Type name parameter.
    const QByteArray message = Crlf("From: a@example.org\nMIME-Version: 1.0\n"
                                    "Content-Type: multipart/mixed; boundary=b\n\n"
                                    "--b\nContent-Type: text/plain\n\nbody\n"
                                    "--b\nContent-Type: application/octet-stream\n"
                                    "Content-Disposition: attachment; filename*=UTF-8''%E2%82%ACuro%20plan.bin\n"
                                    "Content-Transfer-Encoding: base64\n\n")
        + binary.toBase64() + Crlf("\n"
                                   "--b\nContent-Type: text/plain; name=\"=?UTF-8?B?w6kudHh0?=\"\n"
                                   "Content-Disposition: attachment\n\nhello\n"
                                   "--b\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw==\n"
                                   "--b--\n");
    TMessageParser parser;
    parser.LoadFromBytes(message);
    // The first text/plain part has no disposition and counts as the body, not an attachment. The
    // image/png part, with neither disposition nor name, still counts as one.
    ASSERT_EQ(parser.AttachmentCount(), 3);
    EXPECT_EQ(parser.AttachmentName(0), QString::fromUtf8("€uro plan.bin"));
    EXPECT_EQ(AttachmentBytes(parser, 0), binary);
    EXPECT_EQ(parser.AttachmentName(1), QString::fromUtf8("é.txt"));
    EXPECT_EQ(AttachmentBytes(parser, 1), QByteArray("hello"));
    // No name anywhere gives an empty name, but the part's content type is still reported.
    EXPECT_EQ(parser.AttachmentName(2), QString());
    EXPECT_EQ(parser.AttachmentContentType(2), QStringLiteral("image/png"));
    EXPECT_EQ(AttachmentBytes(parser, 2), QByteArray::fromBase64("iVBORw=="));
    // No "<br>" is expected, since the line break before a boundary belongs to the boundary.
    EXPECT_EQ(parser.HtmlBody(), QStringLiteral("body"));
    // An index past the last attachment throws EMessageParseError instead of giving an empty name.
    EXPECT_THROW(parser.AttachmentName(3), EMessageParseError);
}

TEST(MessageParserTest, AttachedMessageIsAnAttachment)
{
    TMessageParser parser;
    parser.LoadFromBytes(Crlf("From: a@example.org\nMIME-Version: 1.0\n"
                              "Content-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: text/plain\n\nforwarded\n"
                              "--b\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=old.eml\n\n"
                              "From: old@example.org\nSubject: old\n\nold body\n"
                              "--b--\n"));
    // A message/rfc822 part with an attachment disposition is the single attachment, and the text
    // part is the body.
    ASSERT_EQ(parser.AttachmentCount(), 1);
    EXPECT_EQ(parser.AttachmentName(0), QStringLiteral("old.eml"));
    const QByteArray inner = AttachmentBytes(parser, 0);
    // Checked with contains, not equality, so the exact bytes framing the inner message are left
    // open.
    EXPECT_TRUE(inner.contains("Subject: old")) << inner.constData();
    EXPECT_TRUE(inner.contains("old body")) << inner.constData();
}

TEST(MessageParserTest, ReadsFromFileAndStreamsLargeAttachment)
{
    // QTemporaryDir removes the directory and the message file when it goes out of scope.
    QTemporaryDir dir;
    QByteArray big(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131 + i / 977) % 256);
    QByteArray encoded = big.toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.mid(i, 76) + "\r\n";
    const QString path = dir.filePath(QStringLiteral("message.eml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Crlf("From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                    "--b\nContent-Type: text/plain\n\nbig one\n"
                    "--b\nContent-Type: application/octet-stream; name=big.bin\nContent-Transfer-Encoding: base64\n\n"));
    file.write(wrapped);
    file.write("--b--\r\n");
    file.close();

    TMessageParser parser;
    parser.LoadFromFile(path);
    ASSERT_EQ(parser.AttachmentCount(), 1);
    EXPECT_EQ(parser.AttachmentName(0), QStringLiteral("big.bin"));
    // EXPECT_TRUE on == keeps gtest from printing both 5 MiB arrays if they differ.
    EXPECT_TRUE(AttachmentBytes(parser, 0) == big);
}

TEST(MessageParserTest, MissingFileRaises)
{
    TMessageParser parser;
    // A path that cannot be opened makes LoadFromFile throw EMessageParseError.
    EXPECT_THROW(parser.LoadFromFile(QStringLiteral("/nonexistent/message.eml")), EMessageParseError);
}

} // namespace
