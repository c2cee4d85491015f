/*
 * Implements the suite's exception types and its strict integer parsing. TryStrToInt does the
 * parsing and never throws; StrToInt turns its failure into EConvertError and StrToIntDef into the
 * default, while Trim is TrimWhere with a fixed test.
 */
#include "uSysUtils.h"
#include <cstring>

Exception::Exception(const QString& message)
    : std::runtime_error(message.toStdString())
    , FMessage(message)
{
}

QString ExceptionMessage(const std::exception_ptr& error)
{
    // Exception is caught before std::exception, from which it derives, so the suite's own
    // exceptions keep their QString message.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

EInOutError::EInOutError(const QString& message, int errorCode)
    : Exception(message)
    , FErrorCode(errorCode)
{
}

EInOutError EInOutError::fromErrno(int errorCode, const QString& path)
{
    const QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    // With a path, ENOENT for "/x" gives "No such file or directory: /x".
    return EInOutError(path.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, path), errorCode);
}

bool TryStrToInt(const QString& text, int& value)
{
    int i = 0;
    const int n = text.size();
    // Only ASCII spaces are skipped; a tab, or a space after the digits, makes the text invalid.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text, a bare sign or a bare prefix has no digits and fails.
    if (i >= n)
        return false;
    // acc is 64-bit and checked after every digit, so it cannot overflow before the range test.
    qint64 acc = 0;
    for (; i < n; ++i) {
        // isDigit also accepts digits of other scripts, so the check below 128 keeps to ASCII 0-9.
        const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
            : (base == 16 && text[i].unicode() >= 'a' && text[i].unicode() <= 'f') ? text[i].unicode() - 'a' + 10
            : (base == 16 && text[i].unicode() >= 'A' && text[i].unicode() <= 'F') ? text[i].unicode() - 'A' + 10
            : -1;
        if (d < 0 || d >= base)
            return false;
        acc = acc * base + d;
        // Hexadecimal may spell a negative 32-bit value (0xFFFFFFFF = -1), decimal may not leave the range.
        if (acc > (base == 16 ? qint64(0xFFFFFFFF) : qint64(2147483648LL)))
            return false;
    }
    if (base == 16) {
        // Negated in unsigned arithmetic: "-0x80000000" is the lowest value, not an overflow.
        const quint32 bits = static_cast<quint32>(acc);
        value = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    if (negative)
        acc = -acc;
    // Decimal 2147483648 passes the loop bound only so that "-2147483648" is accepted; without the
    // sign it fails here.
    if (acc > 2147483647LL || acc < -2147483648LL)
        return false;
    value = static_cast<int>(acc);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

int StrToIntDef(const QString& text, int def)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

QString TrimWhere(const QString& text, bool (*drop)(QChar))
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && drop(text[first]))
        ++first;
    // The test last > first stops this loop where the first one ended, so text that is dropped
    // entirely gives an empty string.
    while (last > first && drop(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QString Trim(const QString& text)
{
    return TrimWhere(text, [](QChar c) { return c.unicode() <= 0x20; });
}
