// The main window's file grid as a table model over the folder listing: a heading row and one
// row per file that passes the age filter (one empty row when none does), read-only; only the
// rows the view paints are asked for.
#pragma once
#include <QAbstractTableModel>

class TMailFolderView;

class TMailFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMailFilesModel(const TMailFolderView& View, QObject* parent = nullptr);

    // The headings as the grid shows them (translated when the model is made).
    void SetHeadings(const QStringList& Headings);
    // Heading row only (ClearGrid), or the rows of the listing (ReloadFiles).
    void ShowHeadingsOnly();
    void ShowListing();
    bool ShowsHeadingsOnly() const { return FHeadingsOnly; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TMailFolderView& FView;
    QStringList FHeadings;
    bool FHeadingsOnly = true;
};
