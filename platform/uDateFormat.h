// The run-time's process-wide date formats, written in the class library's syntax: "d", "dd",
// "ddd", "dddd" day, "m", "mm", "mmm", "mmmm" month, "yy", "yyyy" year, "h", "hh" hour, "n", "nn"
// minutes ("m" and "mm" right after an hour part are minutes too), "s", "ss" seconds, "z", "zzz"
// milliseconds, "am/pm", "a/p", "ampm", "t" and "tt" the short and long time, "c" the short date
// and long time, "ddddd" the short date, quoted text taken as it stands. Every other character is
// shown as it is. Dates are shown in local time with no time zone.
// A token is a run of one letter written the same way ("dD" is two tokens); a longer run counts
// as the longest form above ("yyyyy" is "yyyy"). An hour counts on the 12-hour clock when
// "am/pm", "a/p" or "ampm" follows it before the next hour. Inside the short date format, "c",
// "t" and "ddddd" show nothing.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// The short date format in the class library's syntax; "dd/mm/yyyy" until a program sets one.
QString ShortDateFormat();
void SetShortDateFormat(const QString& Format);

// The date, or date and time, in a format of the class library's syntax.
QString FormatDateTime(const QString& Format, const QDateTime& DateTime);
// The date in the short date format.
QString DateToStr(const QDate& Date);
