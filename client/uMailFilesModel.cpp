/*
 * A read-only Qt table model over a TMailFolderView it holds by reference. Each row maps through
 * the view's RowToListIndex to a file, and each cell's text comes from the view's CellText. The
 * headings-only flag switches between no rows and the listing, and each switch is wrapped in a
 * model reset so attached views drop their rows.
 */
#include "uMailFilesModel.h"
#include "uMailFolderView.h"

TMailFilesModel::TMailFilesModel(const TMailFolderView& View, QObject* parent)
    : QAbstractTableModel(parent)
    , FView(View)
{
}

void TMailFilesModel::SetHeadings(const QStringList& Headings)
{
    FHeadings = Headings;
    // Signals the whole header range for the current column count, sections 0 to 5.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TMailFilesModel::ShowHeadingsOnly()
{
    beginResetModel();
    FHeadingsOnly = true;
    endResetModel();
}

void TMailFilesModel::ShowListing()
{
    beginResetModel();
    FHeadingsOnly = false;
    endResetModel();
}

int TMailFilesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || FHeadingsOnly)
        return 0;
    // There is at least one row even when no file passes; RowToListIndex gives -1 for that row, so
    // data leaves every cell of it blank.
    return std::max(FView.PassingCount(), 1);
}

int TMailFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant TMailFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole && index.column() == TMailFolderView::ColSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const int i = FView.RowToListIndex(index.row());
    if (i < 0)
        return QVariant();
    const QString text = FView.CellText(i, index.column());
    // An empty text gives no value rather than an empty string.
    if (text.isEmpty())
        return QVariant();
    return text;
}

QVariant TMailFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FHeadings.size())
        return FHeadings.at(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMailFilesModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
