// Base64 of RFC 4648, section 4: the standard alphabet with "=" padding, no line breaks.
// Works on bytes only: converting text to bytes before encoding, and back after decoding, is
// the caller's business.
#pragma once
#include <QByteArray>
#include <QtGlobal>

// Characters that n input bytes encode to: whole groups of four, the last one padded.
quint32 EncodedLength(quint32 n);
// Bytes that n characters of Base64 text decode to: 0 unless n is a positive multiple of 4;
// only the last two characters are looked at (for "=").
quint32 DecodedLength(const char* text, quint32 n);

// Writes exactly EncodedLength(n) characters to out.
void EncodeBase64Buffer(const char* in, quint32 n, char* out);
// Strict decoder: false on a count that is not a multiple of 4, on any character outside the
// alphabet (white space included) and on "=" anywhere but the last two places. Bytes written
// before a failure stay in out. Zero characters decode to nothing with true.
bool DecodeBase64Buffer(const char* in, quint32 n, char* out);

// The encoded text of a byte string.
QByteArray EncodeBase64Str(const QByteArray& bytes);
// The bytes of a Base64 text, or the empty byte string when the text is not strict Base64;
// a failure cannot be told apart from an empty text here (see TryDecodeBase64).
QByteArray DecodeBase64Str(const QByteArray& text);

// For callers that must tell bad data from no data: decodes text into bytes and returns false
// when it is not Base64. White space anywhere in the text (line breaks of wrapped data, the
// indentation of a reformatted file) is skipped first; everything else is strict.
bool TryDecodeBase64(const QByteArray& text, QByteArray& bytes);
// The white space that Base64 text may hold (space, tab, CR, LF, FF, VT); it gives it no meaning.
inline bool IsBase64WhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
// True when the text holds more than white space: data, Base64 or not.
bool HasBase64Data(const QByteArray& text);
// Removes every white space byte (IsBase64WhiteSpace) in place.
void RemoveBase64WhiteSpace(QByteArray& text);
