// The listing of one post-office folder as the main window's grid shows it: the "*.xml" files of
// the folder in scan order, the age filter of the chosen tree node, the rows that pass it (mapped
// through an index list made once per reload), the From / Subject cache and the grid's search.
// Nothing here knows a widget.
#pragma once
#include "platform/uSysUtils.h"
#include "core/uMailHeaderReader.h"
#include "util/zFilList.h"
#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>

// Age filters of the tree's nodes: the number each age node carries.
namespace EmailTimeType {
inline constexpr int Any = 0;
inline constexpr int Today = 1;
inline constexpr int Yesterday = 2;
inline constexpr int WithinOneWeek = 7; // "Before One Week": age 6 or less, the future too
inline constexpr int OverOneWeek = 8;   // "After One Week": age 7 or more
} // namespace EmailTimeType

// The age of a mail file in calendar days: local date of today minus the local date of the file
// date (negative for a date in the future).
int DayDiff(const QDate& Today, TDateTime FileDate);
// Whether a file of that age passes the filter.
bool PassesAgeFilter(int EmailTimeType, int Age);

// The run-time date-time as a local date and time.
QDateTime LocalDateTimeOfTDateTime(TDateTime Value);
// The file date as the grid shows it: the short date, a blank and the long time; the date alone
// at midnight.
QString FileDateText(TDateTime Value);

// A grid cell's text: at most its first 100 characters.
QString GridCellText(const QString& Text);

class TMailFolderView {
public:
    // Grid columns.
    enum TColumn { ColRowHead = 0, ColFileName = 1, ColFrom = 2, ColSubject = 3, ColFileDate = 4, ColSize = 5 };

    // The day the ages count from; today's local date unless a test puts in another.
    using TTodaySource = std::function<QDate()>;
    void SetTodaySource(TTodaySource Source) { FToday = std::move(Source); }

    // The folder (with its closing "/", empty for none) and the age filter of the chosen node.
    void SetFolder(const QString& Folder, int EmailTimeType);
    const QString& Folder() const { return FFolder; }

    // Scans the folder anew (a missing one lists nothing) and maps the files that pass the filter,
    // today read once for all of them. The cache is left as it is. False, with no file listed,
    // when the scan was stopped through its Abort; false, and the running scan left alone, when
    // asked for from one of its pumps.
    bool ReloadFiles();
    // Reads From and Subject of every listed file into a new cache (see CachedHeader).
    void LoadDirXmlList();
    // Reads the files that are new or changed since the cache took them, drops gone ones.
    void RefreshDirXmlList();

    const TzFileList& Files() const { return FFiles; }
    TzFileList& Files() { return FFiles; }
    // Number of files that pass the filter.
    int PassingCount() const { return FPassing.size(); }
    // Zero-based row to file-list index; -1 when the row shows no file.
    int RowToListIndex(int Row) const;
    // Full name of the file of list index i.
    QString FullFileName(int ListIndex) const;
    // The text of a cell of the file of list index i (column 5 as a whole number).
    QString CellText(int ListIndex, int Column) const;
    // The cached From / Subject of a file, each at most its first 255 characters; empty texts
    // when the cache holds none.
    TMailFromSubject CachedHeader(int ListIndex) const;

    // The grid's search: the files that pass the filter in list order, each first tested for a
    // text equal to the file name, From, Subject or short file date, then for one containing it
    // (case-sensitive); the first hit as zero-based row and column. False when none holds or the
    // text is empty.
    bool Search(const QString& Text, int& Row, int& Column) const;

private:
    struct TCacheEntry {
        TMailFromSubject Header;
        double Size = 0;
        TDateTime Date = 0;
    };
    void CacheFile(TMailHeaderReader& Reader, int ListIndex, const QString& Name);

    TzFileList FFiles;
    QString FFolder;
    int FEmailTimeType = EmailTimeType::Any;
    QVector<int> FPassing; // list indexes of the files that pass, in list order
    QHash<QString, TCacheEntry> FCache; // by exact full name
    TTodaySource FToday = &QDate::currentDate;
};
