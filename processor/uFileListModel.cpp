/*
 * Holds the rows of a three-column table (name, date, size). SetRows replaces all rows under a
 * model reset. Sort permutes them under a layout change and carries persistent indexes along.
 * Display texts are made only when data asks, with the date texts cached per quarter hour in
 * FDates, which SetRows empties.
 */
#include "uFileListModel.h"
#include "uDispatcher.h"
#include <QDateTime>
#include <algorithm>

namespace {

// Upper-casing for comparisons changes only the letters a to z.
char16_t UpperAZ(char16_t c)
{
    // Only ASCII lower case moves: 'a' (0x61) minus 32 gives 'A' (0x41); accented letters compare
    // by their code units unchanged.
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

int CompareTextAZ(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperAZ(a[i].unicode());
        const char16_t y = UpperAZ(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With an equal common part, the shorter text sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class T> int Compare3(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

int lvDwlFilesCompare(const TFileRow& a, const TFileRow& b, int tag, bool reversed)
{
    int compare = 0;
    if (tag == 0)
        compare = CompareTextAZ(a.Name, b.Name);
    else if (tag == 1)
        compare = -Compare3(a.Modified, b.Modified);
    else
        compare = -Compare3(a.Size, b.Size);
    return reversed ? -compare : compare;
}

void TFileListModel::SetRows(std::vector<TFileRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    // A day's text can change with the locale or the zone between listings.
    FDates.clear();
    endResetModel();
}

void TFileListModel::Sort(int tag, bool reversed)
{
    Q_EMIT layoutAboutToBeChanged();
    // Row numbers are sorted, not rows, so each row's old position is still known when the
    // persistent indexes are mapped below.
    std::vector<int> order(FRows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return lvDwlFilesCompare(FRows[size_t(a)], FRows[size_t(b)], tag, reversed) < 0;
    });
    std::vector<TFileRow> sorted;
    sorted.reserve(FRows.size());
    std::vector<int> newRow(FRows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // newRow is indexed by the old row: a row that was at 5 and now sorts first gets newRow[5]
        // = 0.
        newRow[size_t(order[i])] = int(i);
        sorted.push_back(std::move(FRows[size_t(order[i])]));
    }
    FRows = std::move(sorted);
    // The selected and current rows move with their files.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& index : from)
        to << this->index(newRow[size_t(index.row())], index.column());
    // Without this, the views would keep old row numbers that now hold other files.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged();
}

int TFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const TFileRow& row = FRows[size_t(index.row())];
    switch (index.column()) {
    case 0: return row.Name;
    case 1: return DateText(row.Modified);
    default: return QString::number(row.Size);
    }
}

QString TFileListModel::DateText(qint64 modified) const
{
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    // Floor division, so that times before the epoch fall into the right quarter. For example,
    // modified = -1 gives -1 / 900000 = 0 with a non-zero remainder, so the quarter is -1, not
    // quarter 0 (which covers 0 to 899999).
    const qint64 quarter = modified / kQuarterMs - (modified < 0 && modified % kQuarterMs ? 1 : 0);
    auto date = FDates.constFind(quarter);
    if (date == FDates.constEnd())
        date = FDates.insert(quarter, ShortDateText(QDateTime::fromMSecsSinceEpoch(modified).date()));
    return *date;
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char* const titles[] = {"Name", "Date", "Size (Byte)"};
    return section >= 0 && section < 3 ? QVariant(QLatin1String(titles[section])) : QVariant();
}
