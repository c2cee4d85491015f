/*
 * ReloadFiles scans the folder into FFiles and builds FPassing, the list indexes of the files
 * whose creation-date age passes the filter. LoadDirXmlList and RefreshDirXmlList fill the
 * From/Subject cache, keyed by full file name. CellText and Search then read the file list, the
 * cache and the file headers. ReloadFiles never touches the cache, so after a reload one of the
 * two cache passes must run before the cached headers match the listing.
 */
#include "uMailFolderView.h"
#include "platform/uDateFormat.h"
#include "util/uScreenCursor.h"
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace {

// Day 0 of TDateTime values; DayDiff and LocalDateTimeOfTDateTime count whole days from this date.
const QDate TDateTimeEpoch(1899, 12, 30);
constexpr int CellTextLimit = 100;
// What the cache keeps of From and Subject: more than a cell shows, never a whole long text.
constexpr int CachedTextLimit = 255;

// The first n characters of text; never half a character: a surrogate pair stays whole or goes
// whole.
QString LeftCharacters(const QString& Text, qsizetype n)
{
    if (Text.size() <= n)
        return Text;
    // When the cut would split a pair, it moves one earlier. For example, with n 100 and a high
    // surrogate at index 99, only 99 characters are kept.
    if (Text.at(n - 1).isHighSurrogate())
        --n;
    return Text.left(n);
}

qint64 DayNumber(TDateTime Value)
{
    // The run-time's day count: before the epoch the time of day counts away from the day.
    return static_cast<qint64>(Value >= 0 ? std::floor(Value) : std::ceil(Value));
}

} // namespace

int DayDiff(const QDate& Today, TDateTime FileDate)
{
    // Example: Today 1900-01-01 is 2 days after the epoch, and a file date of 1.75 has day 1, so
    // its age is 1.
    return static_cast<int>(TDateTimeEpoch.daysTo(Today) - DayNumber(FileDate));
}

bool PassesAgeFilter(int Filter, int Age)
{
    switch (Filter) {
    case EmailTimeType::Today:
        return Age == 0;
    case EmailTimeType::Yesterday:
        return Age == 1;
    case EmailTimeType::WithinOneWeek:
        return Age <= 6;
    case EmailTimeType::OverOneWeek:
        return Age >= 7;
    default:
        // Any, and every unlisted number, passes files of every age.
        return true;
    }
}

QDateTime LocalDateTimeOfTDateTime(TDateTime Value)
{
    const qint64 day = DayNumber(Value);
    // The fraction is taken as an absolute value, so -1.25 gives day -1 and a quarter day: 06:00
    // on 1899-12-29.
    const double fraction = std::fabs(Value - static_cast<double>(day));
    // Capped at 86399 so a fraction that rounds up to a full day stays on the same date, at
    // 23:59:59.
    const int seconds = std::min(86399, static_cast<int>(std::llround(fraction * 86400.0)));
    return QDateTime(TDateTimeEpoch.addDays(day), QTime(0, 0).addSecs(seconds));
}

QString FileDateText(TDateTime Value)
{
    const QDateTime moment = LocalDateTimeOfTDateTime(Value);
    if (moment.time() == QTime(0, 0))
        return DateToStr(moment.date());
    return FormatDateTime(QStringLiteral("c"), moment);
}

QString GridCellText(const QString& Text)
{
    return LeftCharacters(Text, CellTextLimit);
}

void TMailFolderView::SetFolder(const QString& Folder, int Filter)
{
    FFolder = Folder;
    FEmailTimeType = Filter;
}

bool TMailFolderView::ReloadFiles()
{
    // The list being filled is the running scan's.
    if (FFiles.IsExecuting())
        return false;
    // The old list and mapping are cleared first, so a missing or non-folder path leaves n at 0
    // and nothing passes.
    FFiles.ClearRecs();
    FPassing.clear();
    if (!FFolder.isEmpty() && QFileInfo(FFolder).isDir()) {
        TScreenCursor hourglass(Qt::WaitCursor);
        FFiles.SetSearchPath(FFolder);
        FFiles.SetIncludeMask(QStringLiteral("*.xml"));
        if (!FFiles.Execute()) {
            // Stopped: what it found is a part of the folder, which no one is to take for the whole.
            FFiles.ClearRecs();
            return false;
        }
    }
    // Today is read once, so every file is aged against the same date even if the loop crosses
    // midnight.
    const QDate today = FToday();
    const int n = FFiles.FileCount();
    FPassing.reserve(n);
    for (int i = 0; i < n; ++i)
        if (PassesAgeFilter(FEmailTimeType, DayDiff(today, FFiles.GetCreationDateTime(i))))
            FPassing.push_back(i);
    return true;
}

void TMailFolderView::CacheFile(TMailHeaderReader& Reader, int ListIndex, const QString& Name)
{
    TCacheEntry entry;
    const TMailFromSubject header = Reader.Read(Name);
    entry.Header = { LeftCharacters(header.From, CachedTextLimit), LeftCharacters(header.Subject, CachedTextLimit) };
    entry.Size = FFiles.GetFileSize(ListIndex);
    entry.Date = FFiles.GetCreationDateTime(ListIndex);
    FCache.emplace(Name, std::move(entry));
}

void TMailFolderView::LoadDirXmlList()
{
    TScreenCursor hourglass(Qt::WaitCursor);
    FCache.clear();
    FCache.reserve(FFiles.FileCount());
    // One reader serves every file of the pass.
    TMailHeaderReader reader;
    for (int i = 0; i < FFiles.FileCount(); ++i)
        CacheFile(reader, i, FullFileName(i));
}

void TMailFolderView::RefreshDirXmlList()
{
    TScreenCursor hourglass(Qt::WaitCursor);
    QSet<QString> listed;
    listed.reserve(FFiles.FileCount());
    TMailHeaderReader reader;
    for (int i = 0; i < FFiles.FileCount(); ++i) {
        const QString name = FullFileName(i);
        listed.insert(name);
        const auto found = FCache.constFind(name);
        // A file is reread only when the cache lacks it or its size or creation date differs; an
        // unchanged file keeps its entry without being opened.
        if (found == FCache.constEnd() || found->Size != FFiles.GetFileSize(i) ||
            found->Date != FFiles.GetCreationDateTime(i))
            CacheFile(reader, i, name);
    }
    // The second pass drops entries whose names the scan no longer lists. erase returns the
    // following iterator, so the loop steps on by itself only for kept entries.
    for (auto it = FCache.begin(); it != FCache.end();)
        it = listed.contains(it.key()) ? std::next(it) : FCache.erase(it);
}

int TMailFolderView::RowToListIndex(int Row) const
{
    // A row past the passing files, such as the single empty row the model shows when none passes,
    // maps to -1.
    return Row >= 0 && Row < FPassing.size() ? FPassing.at(Row) : -1;
}

QString TMailFolderView::FullFileName(int ListIndex) const
{
    return FFiles.GetFilePath(ListIndex) + FFiles.GetFileName(ListIndex);
}

TMailFromSubject TMailFolderView::CachedHeader(int ListIndex) const
{
    // value() gives a default entry with empty texts for a name the cache lacks.
    return FCache.value(FullFileName(ListIndex)).Header;
}

QString TMailFolderView::CellText(int ListIndex, int Column) const
{
    switch (Column) {
    case ColFileName:
        return GridCellText(FFiles.GetFileName(ListIndex));
    case ColFrom:
        return GridCellText(CachedHeader(ListIndex).From);
    case ColSubject:
        return GridCellText(CachedHeader(ListIndex).Subject);
    case ColFileDate:
        return GridCellText(FileDateText(FFiles.GetCreationDateTime(ListIndex)));
    case ColSize:
        // The size is a double rounded to the nearest whole number (1023.6 shows as 1024) and is
        // not cut by GridCellText.
        return QString::number(static_cast<qint64>(std::llround(FFiles.GetFileSize(ListIndex))));
    default:
        return QString();
    }
}

bool TMailFolderView::Search(const QString& Text, int& Row, int& Column) const
{
    if (Text.isEmpty())
        return false;
    TMailHeaderReader reader;
    for (int row = 0; row < FPassing.size(); ++row) {
        const int i = FPassing.at(row);
        const QString name = FFiles.GetFileName(i);
        // An exact file-name match returns at once, before the file's header is read.
        if (name == Text) {
            Row = row;
            Column = ColFileName;
            return true;
        }
        // Headers are read from the file itself, not from the cache, so a search opens every
        // passing file until it finds a hit.
        const TMailFromSubject header = reader.Read(FullFileName(i));
        const QString date = DateToStr(LocalDateTimeOfTDateTime(FFiles.GetCreationDateTime(i)).date());
        const QString texts[] = {name, header.From, header.Subject, date};
        // Exact matches on From, Subject and date (k 1 to 3) are tried before any containment on
        // the same row; column ColFileName + k puts the date in ColFileDate.
        for (int k = 1; k < 4; ++k)
            if (texts[k] == Text) {
                Row = row;
                Column = ColFileName + k;
                return true;
            }
        // Containment is tried in column order, so an earlier row's containment hit wins over a
        // later row's exact match.
        for (int k = 0; k < 4; ++k)
            if (texts[k].contains(Text, Qt::CaseSensitive)) {
                Row = row;
                Column = ColFileName + k;
                return true;
            }
    }
    return false;
}
