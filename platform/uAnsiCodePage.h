// The desktop's ANSI code page. On Linux the system's charset, UTF-8, is what the programs write;
// files that may come from Windows (mail files, language files without a byte-order mark) are read
// as UTF-8 when their bytes are valid UTF-8, else as Windows-1252.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// True when the n bytes at p are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut off at the end).
bool IsValidUtf8(const char* p, qsizetype n);
// The length (1 to 4) of the well-formed UTF-8 character that the n bytes at p begin with, as
// IsValidUtf8 judges it; 0 when they begin with none.
int Utf8SequenceLength(const char* p, qsizetype n);
inline bool IsValidUtf8(const QByteArray& bytes) { return IsValidUtf8(bytes.constData(), bytes.size()); }

// How many of the n bytes at p, at their end, begin a UTF-8 character whose further bytes are
// missing (bytes cut off in the middle of a character); 0 when the last character is whole or the
// bytes end in no such beginning.
qsizetype IncompleteUtf8Tail(const char* p, qsizetype n);
inline qsizetype IncompleteUtf8Tail(const QByteArray& bytes) { return IncompleteUtf8Tail(bytes.constData(), bytes.size()); }

// Windows-1252 bytes as text. The five bytes the code page leaves unused (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the control characters of the same value, as Windows converts them.
QString Windows1252ToUnicode(QByteArrayView bytes);

// The bytes as UTF-8 when they are valid UTF-8, else as Windows-1252.
QString Utf8OrWindows1252ToUnicode(const QByteArray& bytes);
