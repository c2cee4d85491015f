// Dates in formats of the class library's syntax: every expected text here is worked out by hand
// from the syntax (Tuesday 5 March 2024, 09:07:05.042 in the morning unless a case says another).
#include "platform/uDateFormat.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

const QDateTime Morning(QDate(2024, 3, 5), QTime(9, 7, 5, 42));
const QDateTime Evening(QDate(2024, 11, 25), QTime(21, 49, 58, 500));
const QDateTime AfterMidnight(QDate(2024, 3, 5), QTime(0, 30));
const QDateTime Noon(QDate(2024, 3, 5), QTime(12, 0));

// The short date format set while it lives, the earlier one back afterwards.
class TShortDateFormatInUse {
public:
    explicit TShortDateFormatInUse(const QString& format)
        : FBefore(ShortDateFormat())
    {
        SetShortDateFormat(format);
    }
    ~TShortDateFormatInUse() { SetShortDateFormat(FBefore); }

private:
    QString FBefore;
};

struct TFormatCase {
    const char* ShortDate;
    const char* Format;
    QDateTime Moment;
    const char* Expected;
};

TEST(DateFormat, EveryFormatShowsAsItsSyntaxSays)
{
    const std::vector<TFormatCase> cases = {
        // Western dates.
        {"dd/mm/yyyy", "yyyy.mm.dd", Morning, "2024.03.05"},
        {"dd/mm/yyyy", "dd/mm/yyyy", Morning, "05/03/2024"},
        {"dd/mm/yyyy", "d/m/yy", Morning, "5/3/24"},
        {"dd/mm/yyyy", "d/m/y", Morning, "5/3/24"},
        {"dd/mm/yyyy", "mm-dd-yyyyy", Morning, "03-05-2024"},
        {"dd/mm/yyyy", "ddd, d mmm yyyy", Morning, "Tue, 5 Mar 2024"},
        {"dd/mm/yyyy", "dddd d mmmm yyyy", Evening, "Monday 25 November 2024"},
        // Literals at the end, at the start, on both sides; CJK text between the parts.
        {"dd/mm/yyyy", "yyyy.mm.dd.", Morning, "2024.03.05."},
        {"dd/mm/yyyy", "yyyy年mm月dd日", Morning, "2024年03月05日"},
        {"dd/mm/yyyy", "yyyy년 m월 d일", Morning, "2024년 3월 5일"},
        {"dd/mm/yyyy", "-yyyy-mm-dd", Morning, "-2024-03-05"},
        {"dd/mm/yyyy", "[dd.mm.yyyy]", Morning, "[05.03.2024]"},
        // Quoted text, either quote, empty quotes, a quote of the other kind inside, unclosed.
        {"dd/mm/yyyy", "dd.mm.yyyy' г.'", Morning, "05.03.2024 г."},
        {"dd/mm/yyyy", "'Date: 'yyyy-mm-dd", Morning, "Date: 2024-03-05"},
        {"dd/mm/yyyy", "\"at\" t 'today'", Evening, "at 21:49 today"},
        {"dd/mm/yyyy", "'d' d \"m\" m", Morning, "d 5 m 3"},
        {"dd/mm/yyyy", "dd''mm", Morning, "0503"},
        {"dd/mm/yyyy", "d\"'\"m", Morning, "5'3"},
        {"dd/mm/yyyy", "yyyy 'rest of it", Morning, "2024 rest of it"},
        // Tokens with nothing between them.
        {"dd/mm/yyyy", "d\"\"d", Morning, "55"},
        {"dd/mm/yyyy", "d''d", Morning, "55"},
        {"dd/mm/yyyy", "dD", Morning, "55"},
        {"yyyy.mm.dd", "dc", Morning, "52024.03.05 09:07:05"},
        {"yyyy.mm.dd", "ht", Morning, "909:07"},
        {"yyyy.mm.dd", "yyyymmdd", Morning, "20240305"},
        {"yyyy.mm.dd", "hhnnss", Morning, "090705"},
        // Times: minutes after an hour, 12-hour clock, milliseconds.
        {"dd/mm/yyyy", "hh:mm:ss", Morning, "09:07:05"},
        {"dd/mm/yyyy", "h:n:s", Morning, "9:7:5"},
        {"dd/mm/yyyy", "hh:mm mm", Morning, "09:07 03"},
        {"dd/mm/yyyy", "hh mmm", Morning, "09 Mar"},
        {"dd/mm/yyyy", "h:nn am/pm", Morning, "9:07 am"},
        {"dd/mm/yyyy", "h:nn am/pm", Evening, "9:49 pm"},
        {"dd/mm/yyyy", "h:nn AM/PM", Evening, "9:49 PM"},
        {"dd/mm/yyyy", "h:nn a/p", Evening, "9:49 p"},
        {"dd/mm/yyyy", "hh:nn ampm", Evening, "09:49 PM"},
        {"dd/mm/yyyy", "h:nn am/pm", AfterMidnight, "12:30 am"},
        {"dd/mm/yyyy", "h:nn am/pm", Noon, "12:00 pm"},
        {"dd/mm/yyyy", "hh 'am/pm' hh", Evening, "21 am/pm 21"},
        {"dd/mm/yyyy", "hh hh am/pm", Evening, "21 09 pm"},
        {"dd/mm/yyyy", "s.zzz s.z", Morning, "5.042 5.42"},
        {"dd/mm/yyyy", "a la", Morning, "a la"},
        // The short date, the times and both together, the short date with literals at its end.
        {"dd/mm/yyyy", "ddddd", Morning, "05/03/2024"},
        {"dd/mm/yyyy", "t", Evening, "21:49"},
        {"dd/mm/yyyy", "tt", Evening, "21:49:58"},
        {"yyyy.mm.dd.", "c", Morning, "2024.03.05. 09:07:05"},
        {"yyyy年mm月dd日", "c", Morning, "2024年03月05日 09:07:05"},
        {"'Le 'dd/mm/yyyy", "c", Morning, "Le 05/03/2024 09:07:05"},
        {"yyyy.mm.dd.", "ddddd!", Morning, "2024.03.05.!"},
        {"yyyy.mm.dd.", "'on' ddddd", Morning, "on 2024.03.05."},
        // Inside the short date format, the formats that name formats show nothing.
        {"dd c t ddddd", "ddddd", Morning, "05   "},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.ShortDate) + " | " + c.Format);
        const TShortDateFormatInUse shortDate(QString::fromUtf8(c.ShortDate));
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Format), c.Moment).toStdString(), c.Expected);
    }
}

TEST(DateFormat, DateToStrWritesTheDateInTheShortFormat)
{
    const struct {
        const char* ShortDate;
        const char* Expected;
    } cases[] = {
        {"yyyy.mm.dd", "2024.03.05"},
        {"yyyy.mm.dd.", "2024.03.05."},
        {"yyyy年mm月dd日", "2024年03月05日"},
        {"\"Day \"d", "Day 5"},
        {"dd hh:nn", "05 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ShortDate);
        const TShortDateFormatInUse shortDate(QString::fromUtf8(c.ShortDate));
        EXPECT_EQ(DateToStr(QDate(2024, 3, 5)).toStdString(), c.Expected);
    }
}

} // namespace
