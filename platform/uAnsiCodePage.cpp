#include "uAnsiCodePage.h"
#include "uSysUtils.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Bytes of the UTF-8 sequence that starts with lead.
int SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from))
    {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw Exception(QStringLiteral("No conversion from %1 to %2: %3")
                                .arg(QLatin1String(from), QLatin1String(to), QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// Windows-1252's characters for the bytes 0x80 to 0x9F (above them it is Latin-1).
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool IsValidUtf8(const char* p, qsizetype n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned int cp;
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
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

QString Windows1252ToUnicode(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        *out++ = QChar(c >= 0x80 && c <= 0x9F ? kHigh1252[c - 0x80] : char16_t(c));
    }
    return text;
}

QString Utf8OrWindows1252ToUnicode(const QByteArray& bytes)
{
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : Windows1252ToUnicode(bytes);
}

QByteArray UnicodeToAnsi(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();

    QByteArray utf8 = text.toUtf8();
    // Every character takes at least as many bytes in UTF-8 as in the code page.
    QByteArray ansi(utf8.size(), '\0');
    TIconv conv("WINDOWS-1252", "UTF-8");
    char* in = utf8.data();
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* out = ansi.data();
    size_t outLeft = static_cast<size_t>(ansi.size());
    while (inLeft > 0) {
        if (iconv(conv.Handle(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ)
            throw Exception(QStringLiteral("Windows-1252 conversion failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // A character the code page lacks: one "?" for it, and on after it.
        const size_t skip = std::min<size_t>(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        *out++ = '?';
        --outLeft;
        in += skip;
        inLeft -= skip;
    }
    ansi.truncate(out - ansi.data());
    return ansi;
}
