#include "Zstrrtns.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MaxSignificantDigits = 18;
constexpr int MaxWidth = 255;
constexpr int MaxDecimals = 216;

// The decimal digits of a finite, positive double, exactly: value = 0.d0d1d2... x 10^(exponent+1),
// that is d0 stands at the place 10^exponent. A double has at most 767 significant digits, so
// printing 780 after the first one leaves nothing for printf to round.
struct TDecimalDigits {
    QByteArray digits;
    int exponent = 0;
};

TDecimalDigits ExactDigits(double positive)
{
    static constexpr int Exact = 780;
    char buf[Exact + 32];
    std::snprintf(buf, sizeof buf, "%.*e", Exact, positive);
    const char* e = std::strchr(buf, 'e');
    TDecimalDigits result;
    result.digits.reserve(Exact + 1);
    for (const char* p = buf; p != e; ++p)
        if (*p >= '0' && *p <= '9') // whatever decimal point the C locale has
            result.digits.append(*p);
    result.exponent = std::atoi(e + 1);
    return result;
}

// Keeps the first keep digits, raising the last kept one when the first dropped digit is 5 or
// more; a carry out of the first digit moves the exponent up. keep may be 0 or negative (the
// value lies below the last kept place): only keep = 0 can round up, to one unit of that place.
TDecimalDigits RoundHalfUp(const TDecimalDigits& exact, int keep)
{
    TDecimalDigits r;
    r.exponent = exact.exponent;
    if (keep < 0)
        return r;
    r.digits = exact.digits.left(keep);
    if (exact.digits.size() <= keep || exact.digits[keep] < '5')
        return r;
    int i = keep - 1;
    for (; i >= 0 && r.digits[i] == '9'; --i)
        r.digits[i] = '0';
    if (i >= 0) {
        ++r.digits[i];
    } else {
        r.digits.prepend('1');
        ++r.exponent;
    }
    return r;
}

bool AllZero(const QByteArray& digits)
{
    for (char c : digits)
        if (c != '0')
            return false;
    return true;
}

// Exponent notation for the magnitudes that fixed notation does not show: the significant digits
// without trailing zeros, "E" and the exponent.
QString ExponentText(const TDecimalDigits& exact)
{
    const TDecimalDigits r = RoundHalfUp(exact, MaxSignificantDigits);
    QByteArray mantissa = r.digits;
    while (mantissa.size() > 1 && mantissa.endsWith('0'))
        mantissa.chop(1);
    QByteArray text = mantissa.left(1);
    if (mantissa.size() > 1)
        text += '.' + mantissa.mid(1);
    return QString::fromLatin1(text + 'E' + QByteArray::number(r.exponent));
}

QString FixedText(const TDecimalDigits& exact, int decimals, bool& isZero)
{
    // Digits from the first significant one down to the place 10^-decimals, at most 18.
    const int keep = qMin(exact.exponent + decimals + 1, MaxSignificantDigits);
    const TDecimalDigits r = RoundHalfUp(exact, keep);
    isZero = AllZero(r.digits);
    auto digitAt = [&r](int place) -> char {
        const int i = r.exponent - place;
        return i >= 0 && i < r.digits.size() ? r.digits[i] : '0';
    };
    QByteArray text;
    for (int place = qMax(r.exponent, 0); place >= 0; --place)
        text.append(digitAt(place));
    if (decimals > 0) {
        text.append('.');
        for (int place = -1; place >= -decimals; --place)
            text.append(digitAt(place));
    }
    return QString::fromLatin1(text);
}

// Position (0-based) of Delim in S from `from` on, -1 when absent; an empty Delim is never found.
qsizetype FindDelim(const QString& S, const QString& Delim, qsizetype from)
{
    return Delim.isEmpty() ? -1 : S.indexOf(Delim, from, Qt::CaseSensitive);
}

} // namespace

QString FloatToFixedStr(double Value, quint16 Width, quint16 Decimals)
{
    const int width = qMin<int>(Width, MaxWidth);
    const int decimals = qMin<int>(Decimals, MaxDecimals);
    QString text;
    if (std::isnan(Value)) {
        text = QStringLiteral("NAN");
    } else if (std::isinf(Value)) {
        text = Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    } else {
        const double magnitude = std::fabs(Value);
        bool isZero = magnitude == 0;
        if (isZero) {
            text = FixedText(TDecimalDigits { QByteArray("0"), 0 }, decimals, isZero);
        } else {
            const TDecimalDigits exact = ExactDigits(magnitude);
            text = magnitude >= 1e36 ? ExponentText(exact) : FixedText(exact, decimals, isZero);
        }
        if (Value < 0 && !isZero)
            text.prepend(QLatin1Char('-'));
    }
    return text.rightJustified(width, QLatin1Char(' '), false);
}

QString LeftChars(const QString& S, quint32 N)
{
    return N >= quint32(S.size()) ? S : S.left(N);
}

QString RightChars(const QString& S, quint16 N)
{
    return N >= S.size() ? S : S.right(N);
}

quint32 DelimFieldCount(const QString& S, const QString& Delim)
{
    quint32 count = 1;
    for (qsizetype p = FindDelim(S, Delim, 0); p >= 0; p = FindDelim(S, Delim, p + Delim.size()))
        ++count;
    return count;
}

QString DelimField(const QString& S, const QString& Delim, quint32 N)
{
    if (DelimFieldCount(S, Delim) < N)
        return QString();
    // Skip N - 1 delimiters; there are at least that many.
    qsizetype start = 0;
    for (quint32 i = 1; i < N; ++i)
        start = FindDelim(S, Delim, start) + Delim.size();
    const qsizetype end = FindDelim(S, Delim, start);
    return end < 0 ? S.mid(start) : S.mid(start, end - start);
}

QString RepeatChar(qint32 N, QChar Ch)
{
    return N > 0 ? QString(N, Ch) : QString();
}

QString UpperCaseAscii(const QString& S)
{
    QString result = S;
    for (QChar& c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

QString TrimUpper(const QString& S)
{
    return UpperCaseAscii(Trim(S));
}

bool SameTrimUpper(const QString& A, const QString& B)
{
    return TrimUpper(A) == TrimUpper(B);
}

quint16 RegisterAppMessage(const QString& Name)
{
    return static_cast<quint16>(platform::RegisterWindowMessage(Name) & 0xFFFF);
}

// Qt's startsWith and endsWith tell a null text from an empty one (a null S does not start with
// an empty P); here both are the empty text, which every text starts and ends with.
bool HasPrefix(const QString& S, const QString& P)
{
    return P.isEmpty() || S.startsWith(P, Qt::CaseSensitive);
}

bool HasSuffix(const QString& S, const QString& P)
{
    return P.isEmpty() || S.endsWith(P, Qt::CaseSensitive);
}

QString TrimBlanks(const QString& S)
{
    return TrimWhere(S, [](QChar c) { return c == QLatin1Char(' '); });
}
