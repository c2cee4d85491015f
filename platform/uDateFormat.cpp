#include "uDateFormat.h"
#include <QTime>

namespace {

const QString LongTimeFormat = QStringLiteral("hh:nn:ss");
const QString ShortTimeFormat = QStringLiteral("hh:nn");

QString& TheShortDateFormat()
{
    static QString format = QStringLiteral("dd/mm/yyyy");
    return format;
}

// Length of the run of the letter at pos (case-insensitive).
qsizetype RunLength(const QString& f, qsizetype pos)
{
    const QChar c = f[pos].toLower();
    qsizetype n = 1;
    while (pos + n < f.size() && f[pos + n].toLower() == c)
        ++n;
    return n;
}

bool StartsWithAt(const QString& f, qsizetype pos, const char* word)
{
    return f.mid(pos, qsizetype(qstrlen(word))).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString Quoted(const QString& literal)
{
    if (literal.isEmpty())
        return {};
    QString inner = literal;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

class TFormatConverter {
public:
    QString Convert(const QString& f, int depth = 0)
    {
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar c = f[i];
            const QChar lc = c.toLower();
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype end = f.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? f.size() : end;
                Literal(f.mid(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            if (StartsWithAt(f, i, "am/pm")) {
                Token(c.isUpper() ? QStringLiteral("AP") : QStringLiteral("ap"));
                i += 5;
                continue;
            }
            if (StartsWithAt(f, i, "a/p")) {
                Token(c.isUpper() ? QStringLiteral("AP") : QStringLiteral("ap"));
                i += 3;
                continue;
            }
            if (StartsWithAt(f, i, "ampm")) {
                Token(QStringLiteral("AP"));
                i += 4;
                continue;
            }
            const qsizetype n = RunLength(f, i);
            if (lc == QLatin1Char('d')) {
                if (n >= 5 && depth == 0)
                    Convert(TheShortDateFormat(), depth + 1);
                else
                    Token(QString(qMin<qsizetype>(n, 4), QLatin1Char('d')));
                FAfterHour = false;
            } else if (lc == QLatin1Char('y')) {
                Token(n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
                FAfterHour = false;
            } else if (lc == QLatin1Char('m')) {
                if (FAfterHour && n <= 2)
                    Token(QString(n, QLatin1Char('m')));
                else
                    Token(QString(qMin<qsizetype>(n, 4), QLatin1Char('M')));
                FAfterHour = false;
            } else if (lc == QLatin1Char('n')) {
                Token(n == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
                FAfterHour = false;
            } else if (lc == QLatin1Char('h')) {
                Token(n == 1 ? QStringLiteral("h") : QStringLiteral("hh"));
                FAfterHour = true;
            } else if (lc == QLatin1Char('s')) {
                Token(n == 1 ? QStringLiteral("s") : QStringLiteral("ss"));
                FAfterHour = false;
            } else if (lc == QLatin1Char('z')) {
                Token(n < 3 ? QStringLiteral("z") : QStringLiteral("zzz"));
                FAfterHour = false;
            } else if (lc == QLatin1Char('t') && depth == 0) {
                for (qsizetype k = 0; k < n; k += 2)
                    Convert(n - k >= 2 ? LongTimeFormat : ShortTimeFormat, depth + 1);
            } else if (lc == QLatin1Char('c') && depth == 0) {
                for (qsizetype k = 0; k < n; ++k) {
                    Convert(TheShortDateFormat(), depth + 1);
                    Literal(QStringLiteral(" "));
                    Convert(LongTimeFormat, depth + 1);
                }
            } else {
                Literal(f.mid(i, n));
            }
            i += n;
        }
        FlushLiteral();
        return FOut;
    }

private:
    void Token(const QString& t)
    {
        FlushLiteral();
        FOut += t;
    }
    // Separators stay with the hour for the minutes that follow it ("hh:mm").
    void Literal(const QString& t) { FLiteral += t; }
    void FlushLiteral()
    {
        FOut += Quoted(FLiteral);
        FLiteral.clear();
    }

    QString FOut;
    QString FLiteral;
    bool FAfterHour = false;
};

} // namespace

QString ShortDateFormat() { return TheShortDateFormat(); }

void SetShortDateFormat(const QString& Format) { TheShortDateFormat() = Format; }

QString QtDateTimeFormat(const QString& Format) { return TFormatConverter().Convert(Format); }

QString FormatDateTime(const QString& Format, const QDateTime& DateTime)
{
    return DateTime.toLocalTime().toString(QtDateTimeFormat(Format));
}

QString DateToStr(const QDate& Date) { return Date.toString(QtDateTimeFormat(ShortDateFormat())); }
