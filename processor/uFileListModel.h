// The rows of the Files Browser page's file list: name, date and size of each mail file, and the
// column sort of the list (the clicked column's index and the direction flag of the window).
#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <vector>

// The texts of the date (the locale's short date of the last write) and of the size (in bytes) are
// made when a row is shown, so that a listing costs nothing per row beyond its name.
struct TFileRow {
    QString Name;
    qint64 Modified = 0;  // milliseconds since the epoch (UTC)
    qint64 Size = 0;
};

// Negative, zero or positive as a sorts before, with or after b. Tag 0 compares the names without
// regard to the case of a to z; tag 1 and 2 compare the time stamps and the sizes, negated (so a
// first sort shows the newest and the largest first); reversed negates the result.
int lvDwlFilesCompare(const TFileRow& a, const TFileRow& b, int tag, bool reversed);

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<TFileRow> rows);
    // Sorts the rows by the comparison above; rows that compare equal keep their order.
    void Sort(int tag, bool reversed);
    const TFileRow& Row(int row) const { return FRows[size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString DateText(qint64 modified) const;

    std::vector<TFileRow> FRows;
    // The date texts of the quarters of an hour shown so far: the files of one quarter share their
    // date (every time zone's offset is a whole number of quarters), so the zone and the locale
    // are asked once a quarter, not once a row.
    mutable QHash<qint64, QString> FDates;
};
