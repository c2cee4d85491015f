// Converting bytes in place a piece at a time gives, for every size of piece, what converting
// the whole bytes into a string and back gives; the bytes before the start stay.
#include "core/uRecodeInPlace.h"
#include "platform/uAnsiCodePage.h"
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The text with each character that XML forbids as U+FFFD.
QString XmlSafe(QString text)
{
    for (QChar& c : text)
        if (IsXmlForbidden(c.unicode()))
            c = QChar::ReplacementCharacter;
    return text;
}

QByteArray Decoded(const char* name, const QByteArray& bytes)
{
    QStringDecoder decoder(name);
    return QString(decoder.decode(bytes)).toUtf8();
}

QByteArray Utf16Le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The first place where two byte arrays differ, for a message that does not print both.
std::string FirstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " + std::to_string(i);
}

} // namespace

TEST(RecodeInPlace, EveryPieceSizeGivesWhatTheWholeConversionGives)
{
    // Pieces end inside characters of every length, inside sequences that are no UTF-8, between
    // the halves of a surrogate pair and inside a shift sequence.
    const QByteArray utf8 = QByteArray("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x01\t\xEF\xBF\xBE\xEF\xBF\xBF\r\n"
                                       "\xE2\x82\xC3\xFF\x80\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80\xF0\x9F\x98x\xEF\xBB\xBF")
                                .repeated(7);
    const QByteArray wellFormed = QByteArray("a\xC3\xA9\x01\xE2\x82\xAC\x1F\xF0\x9F\x98\x80\x7F\x00\x0E", 15).repeated(9);
    QByteArray singleBytes;
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 256; ++b)
            singleBytes.append(char(b));
    const QByteArray utf16 = Utf16Le(QStringLiteral("a\u00E9\u20AC\U0001F600\u0001") + QChar(0xD800) + QStringLiteral("x")).repeated(9);
    const QByteArray shiftJis = QByteArray("a\x82\xA0\x88\x9F\xFF\x82").repeated(9);
    const QByteArray iso2022jp = QByteArray("a\x1B$B$\"\x1B(Bb\x1B$B0!").repeated(9);
    // Stateful codecs whose last bytes are a sequence broken off by a byte that cannot go on with
    // it: a piece that ends inside it leaves the decoder holding bytes that only a later call
    // would give back.
    const QByteArray gb18030 = QByteArray("a\xC4\xE3\x81\x30\x81\x30").repeated(3) + "A\xDD\x30" "A";
    const QByteArray iso2022jpEnd = QByteArray("a\x1B$B$\"\x1B(Bb").repeated(3) + "\x1B(*";
    const QByteArray iso2022kr = QByteArray("\x1B$)Ca\x0E!!\x0F" "b").repeated(3) + "\x1B$\xA1";
    const QByteArray iso2022cn = QByteArray("\x1B$)Aa\x0E" "0!\x0F" "b").repeated(3) + "\x1B(*";

    const struct {
        const char* name;
        TConversion conversion;
        QByteArray bytes;
        QByteArray whole; // the bytes converted whole
    } cases[] = {
        { "UTF-8, a first byte-order mark dropped", Utf8Conversion(true), "\xEF\xBB\xBF" + utf8,
          XmlSafe(QString::fromUtf8("\xEF\xBB\xBF" + utf8)).toUtf8() },
        { "UTF-8, a first byte-order mark kept", Utf8Conversion(false), "\xEF\xBB\xBF" + utf8,
          "\xEF\xBB\xBF" + XmlSafe(QString::fromUtf8("\xEF\xBB\xBF" + utf8)).toUtf8() },
        { "well-formed UTF-8, its control characters replaced", ForbiddenControlsReplaced(), wellFormed,
          XmlSafe(QString::fromUtf8(wellFormed)).toUtf8() },
        { "Windows-1252", Windows1252Conversion(), singleBytes, XmlSafe(Windows1252ToUnicode(singleBytes)).toUtf8() },
        { "Latin-1", Latin1Conversion(), singleBytes, XmlSafe(QString::fromLatin1(singleBytes)).toUtf8() },
        { "UTF-16, a lone surrogate as ?", CodecConversion([] { return QStringDecoder(QStringConverter::Utf16LE); }), utf16,
          QString(QStringDecoder(QStringConverter::Utf16LE).decode(utf16)).toUtf8() },
        { "Shift_JIS", CodecConversion([] { return QStringDecoder("Shift_JIS"); }), shiftJis, Decoded("Shift_JIS", shiftJis) },
        { "ISO-2022-JP", CodecConversion([] { return QStringDecoder("ISO-2022-JP"); }), iso2022jp, Decoded("ISO-2022-JP", iso2022jp) },
        { "GB18030, broken off at the end", CodecConversion([] { return QStringDecoder("GB18030"); }), gb18030,
          Decoded("GB18030", gb18030) },
        { "ISO-2022-JP, broken off at the end", CodecConversion([] { return QStringDecoder("ISO-2022-JP"); }), iso2022jpEnd,
          Decoded("ISO-2022-JP", iso2022jpEnd) },
        { "ISO-2022-KR, broken off at the end", CodecConversion([] { return QStringDecoder("ISO-2022-KR"); }), iso2022kr,
          Decoded("ISO-2022-KR", iso2022kr) },
        { "ISO-2022-CN, broken off at the end", CodecConversion([] { return QStringDecoder("ISO-2022-CN"); }), iso2022cn,
          Decoded("ISO-2022-CN", iso2022cn) },
    };
    for (const auto& c : cases) {
        std::vector<qsizetype> pieces { 64 * 1024 };
        for (qsizetype piece = 4; piece <= 24; ++piece)
            pieces.push_back(piece);
        for (const qsizetype piece : pieces) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            QByteArray bytes = "kept" + c.bytes;
            RecodeInPlace(bytes, 4, c.conversion, piece);
            EXPECT_TRUE(bytes == "kept" + c.whole) << FirstDifference(bytes, "kept" + c.whole);
        }
    }
}

TEST(RecodeInPlace, BytesThatShrinkAndGrowAreWrittenOverOnlyOnceRead)
{
    // Two bytes a character that become one (ASCII) before characters that become three, and the
    // other way about: the result of the bytes read runs ahead of them, or falls behind.
    const QString grow = QString(300, QChar(0x20AC));
    const QString shrink = QString(300, QLatin1Char('a'));
    for (const QString& text : { shrink + grow, grow + shrink, shrink + grow + shrink + grow }) {
        QByteArray bytes = Utf16Le(text);
        RecodeInPlace(bytes, 0, CodecConversion([] { return QStringDecoder(QStringConverter::Utf16LE); }), 64);
        EXPECT_TRUE(bytes == text.toUtf8()) << FirstDifference(bytes, text.toUtf8());
    }
}
