#include "uDateFormat.h"
#include <QLocale>
#include <QTime>

namespace {

const QString LongTimeFormat = QStringLiteral("hh:nn:ss");
const QString ShortTimeFormat = QStringLiteral("hh:nn");

QString& TheShortDateFormat()
{
    static QString format = QStringLiteral("dd/mm/yyyy");
    return format;
}

bool StartsWithAt(const QString& f, qsizetype pos, QLatin1String word)
{
    return QStringView(f).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Where the quoted text opened at pos ends: its closing quote, or the end of the format.
qsizetype QuoteEnd(const QString& f, qsizetype pos)
{
    const qsizetype end = f.indexOf(f[pos], pos + 1);
    return end < 0 ? f.size() : end;
}

// The length of the am/pm marker at pos ("am/pm", "a/p" or "ampm"); 0 when none starts there.
qsizetype AmPmMarkerLength(const QString& f, qsizetype pos)
{
    for (const QLatin1String marker : { QLatin1String("am/pm"), QLatin1String("a/p"), QLatin1String("ampm") })
        if (StartsWithAt(f, pos, marker))
            return marker.size();
    return 0;
}

// Whether the hour token that ends before pos counts on the 12-hour clock: an am/pm marker
// follows before the next hour (quoted text does not count).
bool TwelveHourAfter(const QString& f, qsizetype pos)
{
    for (qsizetype i = pos; i < f.size(); ++i) {
        const QChar c = f[i].toLower();
        if (IsQuote(f[i]))
            i = QuoteEnd(f, i);
        else if (c == QLatin1Char('h'))
            return false;
        else if (c == QLatin1Char('a'))
            return AmPmMarkerLength(f, i) > 0;
    }
    return false;
}

// Writes a moment in a format of the class library's syntax, token by token, each token's text
// made on its own: neighbouring tokens never run together and literals never need quoting.
class TDateTimeWriter {
public:
    TDateTimeWriter(const QDate& Date, const QTime& Time)
        : FDate(Date)
        , FTime(Time)
    {
    }

    QString Write(const QString& Format)
    {
        Append(Format, 0);
        return FOut;
    }

private:
    // Level 0 is the format asked for, level 1 a format it names (short date, the times).
    void Append(const QString& f, int level)
    {
        QChar lastToken; // the last letter, lower case: "m" after an "h" is minutes
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar c = f[i];
            if (IsQuote(c)) {
                const qsizetype end = QuoteEnd(f, i);
                FOut += QStringView(f).mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (!IsAsciiLetter(c)) {
                FOut += c;
                ++i;
                continue;
            }
            const QChar lc = c.toLower();
            if (lc == QLatin1Char('a')) {
                i += AmPm(f, i);
                lastToken = lc;
                continue;
            }
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n] == c)
                ++n;
            switch (lc.unicode()) {
            case 'y':
                FOut += n <= 2 ? Number(FDate.year() % 100, 2) : Number(FDate.year(), 4);
                break;
            case 'm':
                if (lastToken == QLatin1Char('h') && n <= 2)
                    FOut += Number(FTime.minute(), n);
                else if (n <= 2)
                    FOut += Number(FDate.month(), n);
                else
                    FOut += QLocale::c().monthName(FDate.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case 'd':
                if (n <= 2)
                    FOut += Number(FDate.day(), n);
                else if (n <= 4)
                    FOut += QLocale::c().dayName(FDate.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                else if (level == 0)
                    Append(TheShortDateFormat(), 1);
                break;
            case 'h': {
                int hour = FTime.hour();
                if (TwelveHourAfter(f, i + n))
                    hour = hour % 12 == 0 ? 12 : hour % 12;
                FOut += Number(hour, qMin<qsizetype>(n, 2));
                break;
            }
            case 'n':
                FOut += Number(FTime.minute(), qMin<qsizetype>(n, 2));
                break;
            case 's':
                FOut += Number(FTime.second(), qMin<qsizetype>(n, 2));
                break;
            case 'z':
                FOut += Number(FTime.msec(), n <= 2 ? 1 : 3);
                break;
            case 't':
                if (level == 0)
                    Append(n == 1 ? ShortTimeFormat : LongTimeFormat, 1);
                break;
            case 'c':
                if (level == 0) {
                    Append(TheShortDateFormat(), 1);
                    FOut += QLatin1Char(' ');
                    Append(LongTimeFormat, 1);
                }
                break;
            default:
                FOut += QStringView(f).mid(i, n);
                break;
            }
            lastToken = lc;
            i += n;
        }
    }

    // "am/pm" and "a/p" as written, the half of the day's part; "ampm" the locale's marker; any
    // other "a" as it stands. Answers the characters taken.
    qsizetype AmPm(const QString& f, qsizetype i)
    {
        const bool pm = FTime.hour() >= 12;
        const qsizetype length = AmPmMarkerLength(f, i);
        switch (length) {
        case 5: // am/pm
            FOut += QStringView(f).mid(pm ? i + 3 : i, 2);
            break;
        case 3: // a/p
            FOut += f[pm ? i + 2 : i];
            break;
        case 4: // ampm
            FOut += pm ? QLocale::c().pmText() : QLocale::c().amText();
            break;
        default:
            FOut += f[i];
            return 1;
        }
        return length;
    }

    static bool IsAsciiLetter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    }

    static QString Number(int value, qsizetype digits)
    {
        return QStringLiteral("%1").arg(value, int(digits), 10, QLatin1Char('0'));
    }

    QDate FDate;
    QTime FTime;
    QString FOut;
};

} // namespace

QString ShortDateFormat() { return TheShortDateFormat(); }

void SetShortDateFormat(const QString& Format) { TheShortDateFormat() = Format; }

QString FormatDateTime(const QString& Format, const QDateTime& DateTime)
{
    const QDateTime local = DateTime.toLocalTime();
    return TDateTimeWriter(local.date(), local.time()).Write(Format);
}

QString DateToStr(const QDate& Date) { return TDateTimeWriter(Date, QTime(0, 0)).Write(ShortDateFormat()); }
