#include "Base64.h"
#include <array>

namespace {

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char PadChar = '=';
const quint8 NotInAlphabet = 255;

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

inline bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

QByteArray EncodeBase64Text(const QByteArray& bytes)
{
    QByteArray text(static_cast<qsizetype>(EncodedLength(static_cast<quint32>(bytes.size()))), Qt::Uninitialized);
    EncodeBase64Buffer(bytes.constData(), static_cast<quint32>(bytes.size()), text.data());
    return text;
}

QByteArray DecodeBase64Text(const QByteArray& text)
{
    const quint32 n = static_cast<quint32>(text.size());
    QByteArray bytes(static_cast<qsizetype>(DecodedLength(text.constData(), n)), '.');
    if (!DecodeBase64Buffer(text.constData(), n, bytes.data()))
        bytes.clear();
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

void RemoveBase64WhiteSpace(QByteArray& text)
{
    qsizetype first = 0;
    while (first < text.size() && !IsWhiteSpace(text.at(first)))
        ++first;
    if (first == text.size())
        return; // nothing to remove: leave a shared array unshared
    char* d = text.data();
    qsizetype w = first;
    for (qsizetype r = first; r < text.size(); ++r)
        if (!IsWhiteSpace(d[r]))
            d[w++] = d[r];
    text.truncate(w);
}

bool TryDecodeBase64(const QByteArray& text, QByteArray& bytes)
{
    QByteArray compact = text;
    RemoveBase64WhiteSpace(compact);
    const quint32 n = static_cast<quint32>(compact.size());
    QByteArray result(static_cast<qsizetype>(DecodedLength(compact.constData(), n)), Qt::Uninitialized);
    if (!DecodeBase64Buffer(compact.constData(), n, result.data()))
        return false;
    bytes = std::move(result);
    return true;
}
