// The library's free string functions: fixed-width number text, left part, delimiter-separated
// fields, repeated characters, trimmed upper-case comparison, prefix and suffix tests, space
// trimming and the registration of named window messages. They hold no state.
//
// Positions and field numbers count from 1. Counts, positions and field numbers are 32-bit:
// the routines were written for texts of at most 65,535 characters and fields, and a longer text
// must not make a count wrap round and name the wrong field.
#pragma once
#include <QChar>
#include <QString>
#include <QtGlobal>

// Value in fixed-point notation, "." whatever the locale, no digit grouping, "-" before a
// negative value (not before one that rounds to zero), exactly Decimals digits after the point
// (none and no point for 0), left-padded with spaces to Width characters; a longer text is not
// cut. Width counts up to 255, Decimals up to 216. At most 18 significant digits are produced,
// further places are zeros; the first dropped digit of the exact value raises the last kept one
// when it is 5 or more (0.125 with 2 decimals gives "0.13"). Magnitudes of 1E36 and above come
// out in exponent notation: those digits without trailing zeros, "E" and the exponent (2^200 gives
// "1.60693804425899028E60"); not-a-number and infinities as "NAN", "INF", "-INF".
QString FloatToFixedStr(double Value, quint16 Width, quint16 Decimals);

// The first N characters of S; S whole when N reaches its length.
QString LeftChars(const QString& S, quint32 N);
// The last N characters of S; S whole when it is not longer than N, "" for N = 0.
QString RightChars(const QString& S, quint16 N);

// Non-overlapping, case-sensitive occurrences of Delim searched from the left, plus 1. An empty
// S or an empty Delim gives 1.
quint32 DelimFieldCount(const QString& S, const QString& Delim);

// Field N of S split at Delim, untrimmed; N = 0 gives field 1, N beyond the last field gives "".
QString DelimField(const QString& S, const QString& Delim, quint32 N);

// N copies of Ch; "" when N is 0 or negative.
QString RepeatChar(qint32 N, QChar Ch);

// S with a to z upper-cased and nothing else, whatever the locale.
QString UpperCaseAscii(const QString& S);
// S without the characters up to U+0020 at both ends, then a to z upper-cased (nothing else).
QString TrimUpper(const QString& S);
// TrimUpper(A) equals TrimUpper(B) exactly.
bool SameTrimUpper(const QString& A, const QString& B);

// The id the desktop registers for the message name (every program registering the same name
// gets the same id), as the 16-bit value the library compares messages by.
quint16 RegisterAppMessage(const QString& Name);

// Case-sensitive; an empty P gives true, a P longer than S false.
bool HasPrefix(const QString& S, const QString& P);
bool HasSuffix(const QString& S, const QString& P);

// S without leading and trailing spaces (U+0020 only; tabs and line breaks stay).
QString TrimBlanks(const QString& S);
