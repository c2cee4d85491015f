/*
 * Turns bytes of text into Unicode. The UTF-8 check goes character by character, skipping eight
 * ASCII bytes at a time; the Windows-1252 mapping turns each byte into one character.
 * Utf8OrWindows1252ToUnicode decodes valid UTF-8 as UTF-8 and anything else as Windows-1252.
 */
#include "uAnsiCodePage.h"
#include <cstring>

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F (above them it is Latin-1).
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes the characters of the bytes to out, one a byte.
void Map1252(QByteArrayView bytes, QChar* out)
{
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        *out++ = QChar(c >= 0x80 && c <= 0x9F ? kHigh1252[c - 0x80] : char16_t(c));
    }
}

} // namespace

int Utf8SequenceLength(const char* p, qsizetype n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    if (n <= 0)
        return 0;
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    int extra;
    unsigned int cp;
    // 0xC0 and 0xC1 can only begin overlong two-byte forms, and lead bytes above 0xF4 would pass
    // U+10FFFF, so neither is accepted.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    for (int k = 1; k <= extra; ++k) {
        // A character cut off by the end of the bytes counts as malformed: for "E2 82" with n = 2,
        // the test fails at k = 2.
        if (k >= n || (s[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    // This rejects overlong three- and four-byte forms and surrogates: E0 80 80 gives cp 0, below
    // 0x800, and returns 0.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return extra + 1;
}

bool IsValidUtf8(const char* p, qsizetype n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            // When any of the eight bytes has its high bit set, the word loop stops and that
            // position gets the per-character check.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const int length = Utf8SequenceLength(p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

qsizetype IncompleteUtf8Tail(const char* p, qsizetype n)
{
    const auto continuation = [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; };
    // Back up to the lead byte of the last character.
    qsizetype lead = n - 1;
    // The scan backs up over at most four bytes. If all of them are continuation bytes, b is a
    // continuation byte, need is 1 and the result is 0.
    while (lead >= 0 && n - lead <= 4 && continuation(p[lead]))
        --lead;
    if (lead < 0)
        return 0;
    const auto b = static_cast<unsigned char>(p[lead]);
    // For bytes ending "E2 82", lead is at E2 and need is 3, so n - lead = 2 is returned.
    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return n - lead < need ? n - lead : 0;
}

QString Windows1252ToUnicode(QByteArrayView bytes)
{
    // Each byte becomes exactly one UTF-16 unit, so bytes.size() units are enough.
    QString text(bytes.size(), Qt::Uninitialized);
    Map1252(bytes, text.data());
    return text;
}

QString Utf8OrWindows1252ToUnicode(const QByteArray& bytes)
{
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : Windows1252ToUnicode(bytes);
}
