// Rewriting the bytes of a file as UTF-8 in the memory they lie in, a piece at a time. A converted
// copy made beside the bytes would hold a large file several times over (a string of two bytes a
// character, then its UTF-8, then a copy with the characters XML forbids replaced). Here the
// bytes are converted once to measure the result, moved to the end of the room it needs, and
// converted again from there while the result is written from the start: what is written only
// ever covers bytes that have been read. At no time is more held than that room and one piece:
// the result, or the bytes where they are larger, or (where some characters shrink and others
// grow) the most that the result of the bytes read and the bytes not yet read ever come to.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <functional>

// Converts the next piece of the bytes, appending its UTF-8 to utf8, and returns how many of the
// piece's bytes it took; the rest (the start of a character cut by the piece's end) comes again
// at the start of the next piece. first: the piece is the first; last: no bytes follow it (it
// then takes them all).
using TConvertPiece = std::function<qsizetype(QByteArrayView piece, bool first, bool last, QByteArray& utf8)>;
// Makes a conversion in its first state: the bytes are converted twice, to measure and to write.
using TConversion = std::function<TConvertPiece()>;

// Whether XML 1.0 forbids the character: a control character other than tab, LF and CR (a NUL
// among them), U+FFFE or U+FFFF.
inline bool IsXmlForbidden(char16_t c)
{
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

// The conversions below each give what a conversion of the whole bytes into a string and back
// gives, as named.

// UTF-8 as QString::fromUtf8 decodes it (a byte that begins no well-formed character is U+FFFD;
// a byte-order mark's character at the very start is dropped when dropInitialBom, else kept),
// each character that XML forbids as U+FFFD.
TConversion Utf8Conversion(bool dropInitialBom);
// Windows-1252 as Windows1252ToUnicode decodes it, and Latin-1 as QString::fromLatin1 does, each
// character that XML forbids as U+FFFD.
TConversion Windows1252Conversion();
TConversion Latin1Conversion();
// Well-formed UTF-8 as it is, each control character that XML forbids as U+FFFD (what
// Utf8Conversion makes of UTF-8 without U+FFFE or U+FFFF, a byte at a time through a table).
TConversion ForbiddenControlsReplaced();
// What a QStringDecoder made by make (its own default flags) decodes of the whole bytes in one
// call, as QString::toUtf8 writes it (a surrogate that is not half of a pair as "?").
TConversion CodecConversion(std::function<QStringDecoder()> make);

// Rewrites bytes from start on as conversion makes them; the bytes before start stay as they are.
// pieceBytes (at least 4) is the size of the pieces converted at a time; the last piece takes the
// few bytes more that would otherwise be left after it.
void RecodeInPlace(QByteArray& bytes, qsizetype start, const TConversion& conversion, qsizetype pieceBytes = 64 * 1024);
