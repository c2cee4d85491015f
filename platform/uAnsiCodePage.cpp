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

} // namespace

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
