#include "Base64.h"
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// constexpr: the decode table below is built from it at compile time, and a constant expression
// may read an array only when the array itself is constexpr.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PadChar = '=';
constexpr quint8 NotInAlphabet = 255;

constexpr std::array<quint8, 256> MakeDecodeTable()
{
    std::array<quint8, 256> table {};
    for (auto& v : table)
        v = NotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<quint8>(Alphabet[i])] = static_cast<quint8>(i);
    return table;
}

constexpr std::array<quint8, 256> DecodeTable = MakeDecodeTable();

inline quint8 SixBits(char c)
{
    return DecodeTable[static_cast<quint8>(c)];
}

// The buffer routines count in 32 bits. A string beyond that range (an attachment of some
// gigabytes) goes through them in pieces of whole groups, so that no count wraps around: a
// wrapped count would size the result too small for what is written into it.
constexpr qsizetype EncodePiece = qsizetype(3) << 28; // bytes, whole groups of 3
constexpr qsizetype DecodePiece = qsizetype(4) << 28; // characters, whole groups of 4

// The first white space byte in [p, end), or end. Eight bytes at a time while none of them can
// be white space (every white space byte is below 0x21).
const char* FindWhiteSpace(const char* p, const char* end)
{
    for (;;) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // Sets a byte's high bit for every byte below 0x21 (and maybe for bytes above 0x7F).
            if (((word - 0x2121212121212121ULL) & ~word & 0x8080808080808080ULL) != 0)
                break;
            p += 8;
        }
        const char* stop = end - p >= 8 ? p + 8 : end;
        for (; p < stop; ++p)
            if (IsBase64WhiteSpace(*p))
                return p;
        if (p == end)
            return end;
    }
}

QByteArray EncodeBase64Text(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    QByteArray text(size / 3 * 4 + (size % 3 != 0 ? 4 : 0), Qt::Uninitialized);
    for (qsizetype done = 0; done < size; done += EncodePiece) {
        const qsizetype n = qMin(EncodePiece, size - done);
        EncodeBase64Buffer(bytes.constData() + done, static_cast<quint32>(n), text.data() + done / 3 * 4);
    }
    return text;
}

QByteArray DecodeBase64Text(const QByteArray& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n % 4 != 0)
        return {};
    // DecodedLength's rule, over the whole text.
    const qsizetype size = n / 4 * 3 - (text[n - 2] == PadChar ? 2 : text[n - 1] == PadChar ? 1 : 0);
    QByteArray bytes(size, '.');
    for (qsizetype done = 0; done < n; done += DecodePiece) {
        const qsizetype piece = qMin(DecodePiece, n - done);
        const char* in = text.constData() + done;
        // "=" belongs to the last group of the text only: an earlier piece must decode whole.
        const bool padded = in[piece - 1] == PadChar || in[piece - 2] == PadChar;
        if ((padded && done + piece < n) || !DecodeBase64Buffer(in, static_cast<quint32>(piece), bytes.data() + done / 4 * 3))
            return {};
    }
    return bytes;
}

} // namespace

quint32 EncodedLength(quint32 n)
{
    return (n / 3) * 4 + (n % 3 != 0 ? 4 : 0);
}

quint32 DecodedLength(const char* text, quint32 n)
{
    if (n == 0 || n % 4 != 0)
        return 0;
    quint32 size = (n / 4) * 3;
    if (text[n - 2] == PadChar)
        size -= 2;
    else if (text[n - 1] == PadChar)
        size -= 1;
    return size;
}

void EncodeBase64Buffer(const char* in, quint32 n, char* out)
{
    const auto* b = reinterpret_cast<const quint8*>(in);
    quint32 i = 0;
    for (; i + 3 <= n; i += 3) {
        *out++ = Alphabet[b[i] >> 2];
        *out++ = Alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        *out++ = Alphabet[((b[i + 1] & 15) << 2) | (b[i + 2] >> 6)];
        *out++ = Alphabet[b[i + 2] & 63];
    }
    if (n - i == 1) {
        *out++ = Alphabet[b[i] >> 2];
        *out++ = Alphabet[(b[i] & 3) << 4];
        *out++ = PadChar;
        *out++ = PadChar;
    } else if (n - i == 2) {
        *out++ = Alphabet[b[i] >> 2];
        *out++ = Alphabet[((b[i] & 3) << 4) | (b[i + 1] >> 4)];
        *out++ = Alphabet[(b[i + 1] & 15) << 2];
        *out++ = PadChar;
    }
}

bool DecodeBase64Buffer(const char* in, quint32 n, char* out)
{
    if (n % 4 != 0)
        return false;
    if (n == 0)
        return true;
    const quint32 lastGroup = n - 4;
    for (quint32 i = 0; i < lastGroup; i += 4) {
        const quint8 s1 = SixBits(in[i]);
        if (s1 == NotInAlphabet)
            return false;
        const quint8 s2 = SixBits(in[i + 1]);
        if (s2 == NotInAlphabet)
            return false;
        const quint8 s3 = SixBits(in[i + 2]);
        if (s3 == NotInAlphabet)
            return false;
        const quint8 s4 = SixBits(in[i + 3]);
        if (s4 == NotInAlphabet)
            return false;
        *out++ = static_cast<char>((s1 << 2) | (s2 >> 4));
        *out++ = static_cast<char>(((s2 & 15) << 4) | (s3 >> 2));
        *out++ = static_cast<char>(((s3 & 3) << 6) | s4);
    }
    const char* g = in + lastGroup;
    const quint8 s1 = SixBits(g[0]);
    const quint8 s2 = SixBits(g[1]);
    if (s1 == NotInAlphabet || s2 == NotInAlphabet)
        return false;
    *out++ = static_cast<char>((s1 << 2) | (s2 >> 4));
    if (g[2] == PadChar)
        return true; // the fourth character is not looked at
    const quint8 s3 = SixBits(g[2]);
    if (s3 == NotInAlphabet)
        return false;
    *out++ = static_cast<char>(((s2 & 15) << 4) | (s3 >> 2));
    if (g[3] == PadChar)
        return true;
    const quint8 s4 = SixBits(g[3]);
    if (s4 == NotInAlphabet)
        return false;
    *out++ = static_cast<char>(((s3 & 3) << 6) | s4);
    return true;
}

QByteArray EncodeBase64Str(const QByteArray& bytes)
{
    return EncodeBase64Text(bytes);
}

QByteArray DecodeBase64Str(const QByteArray& text)
{
    return DecodeBase64Text(text);
}

bool HasBase64Data(const QByteArray& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return !IsBase64WhiteSpace(c); });
}

void RemoveBase64WhiteSpace(QByteArray& text)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* p = FindWhiteSpace(begin, end);
    if (p == end)
        return; // nothing to remove: leave a shared array unshared
    const qsizetype first = p - begin;
    char* d = text.data();
    const qsizetype n = text.size();
    qsizetype w = first;
    for (qsizetype r = first; r < n; ++r) {
        const char c = d[r];
        if (static_cast<quint8>(c) > ' ' || !IsBase64WhiteSpace(c))
            d[w++] = c;
    }
    text.truncate(w);
}

bool TryDecodeBase64(const QByteArray& text, QByteArray& bytes)
{
    QByteArray compact = text;
    RemoveBase64WhiteSpace(compact);
    QByteArray result = DecodeBase64Text(compact);
    // Text that is Base64 and not empty always gives at least one byte.
    if (result.isEmpty() && !compact.isEmpty())
        return false;
    bytes = std::move(result);
    return true;
}
