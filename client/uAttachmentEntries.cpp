/*
 * Builds the attachment list model. Rows are added only through Append, which wraps each push in
 * row-insert notices so attached views stay in step. Every row lookup goes through EntryAt, which
 * gives null for a row out of range. Local-file entries point into records owned by FileInfoArr;
 * neither Clear nor removeRows frees those records. Mail entries keep their own name and Base64
 * text, which Extract decodes to a file and AttachTo copies into a mail. Icons are built on first
 * request and kept in members that all entries share.
 */
#include "uAttachmentEntries.h"
#include "core/uEMXmlParser.h"
#include "platform/uSysUtils.h"
#include "uMailCompose.h"
#include "util/Base64.h"
#include "util/zInter.h"
#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>
#include <QStyle>

namespace {

// An entry without an image keeps the image's place, as in a small-icon list.
QIcon MakeBlankImage()
{
    // A new QPixmap's contents are uninitialised, so the transparent fill is what keeps the blank
    // image from showing stray pixels.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

const QIcon& TAttachmentEntries::TypeIcon(const QString& Path)
{
    // A file's type is its name's extension; the icon of each is made for the first file of it.
    const QString type = QFileInfo(Path).suffix().toLower();
    // The key is the lower-cased suffix, so "a.PDF" and "b.pdf" share one cached icon.
    auto found = FTypeIcons.constFind(type);
    if (found == FTypeIcons.constEnd())
        found = FTypeIcons.insert(type, QFileIconProvider().icon(QFileInfo(Path)));
    return *found;
}

const QIcon& TAttachmentEntries::BlankImage()
{
    // A default QIcon is null, so the blank icon is built on the first call and reused after that.
    if (FBlankImage.isNull())
        FBlankImage = MakeBlankImage();
    return FBlankImage;
}

const QIcon& TAttachmentEntries::PdfImage()
{
    if (FPdfImage.isNull())
        FPdfImage = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return FPdfImage;
}

TAttachmentEntries::TAttachmentEntries(QObject* parent)
    : QAbstractListModel(parent)
{
}

TAttachmentEntries::~TAttachmentEntries() = default;

int TAttachmentEntries::Append(TEntry Entry)
{
    // The new row's index is the size before the push, and that index is what the caller gets
    // back.
    const int row = int(FEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.push_back(std::move(Entry));
    endInsertRows();
    return row;
}

int TAttachmentEntries::AddLocalFile(const QString& Path)
{
    // FileInfoArr owns the record, and the entry keeps only a raw pointer to it; ImageIndex 1
    // marks a type icon.
    FileInfoArr.push_back(std::make_unique<TzFileInfo>(TzFileInfo { Path }));
    TEntry entry;
    entry.Caption = BareName(Path);
    entry.ImageIndex = 1;
    entry.Image = TypeIcon(Path);
    entry.FileInfo = FileInfoArr.back().get();
    return Append(std::move(entry));
}

int TAttachmentEntries::AddAttachment(const QString& Filename, const QByteArray& Filedata)
{
    const QString name = Trim(Filename);
    // A name from a mail file never stands in for the data the mail carries, and a relative one
    // would name a file of whatever folder the program runs in.
    const QFileInfo file(name);
    // For example, " /tmp/in/a.txt " with empty data becomes a local-file entry if that regular
    // file exists, while "a.txt" becomes a mail entry without data.
    if (!HasBase64Data(Filedata) && file.isAbsolute() && file.isFile() && !file.isSymLink())
        return AddLocalFile(name);
    TEntry entry;
    entry.Name = BareName(name);
    entry.Caption = entry.Name;
    entry.Filedata = Filedata;
    // The test ignores case, so "Report.PDF" gets ImageIndex 0 and the PDF icon.
    const bool pdf = entry.Caption.toLower().endsWith(QLatin1String(".pdf"));
    entry.ImageIndex = pdf ? 0 : -1;
    entry.Image = pdf ? PdfImage() : BlankImage();
    return Append(std::move(entry));
}

void TAttachmentEntries::Clear()
{
    beginResetModel();
    FEntries.clear();
    endResetModel();
}

const TAttachmentEntries::TEntry* TAttachmentEntries::EntryAt(int Row) const
{
    return Row >= 0 && size_t(Row) < FEntries.size() ? &FEntries[size_t(Row)] : nullptr;
}

pzFileInfo TAttachmentEntries::FileInfo(int Row) const
{
    const TEntry* entry = EntryAt(Row);
    return entry ? entry->FileInfo : nullptr;
}

QString TAttachmentEntries::Caption(int Row) const
{
    const TEntry* entry = EntryAt(Row);
    return entry ? entry->Caption : QString();
}

bool TAttachmentEntries::IsRenamed(int Row) const
{
    const TEntry* entry = EntryAt(Row);
    // A local-file entry is never counted as renamed, because only mail entries are compared
    // against their stored Name.
    return entry && !entry->FileInfo && entry->Caption != entry->Name;
}

bool TAttachmentEntries::AttachmentBytes(int Row, QByteArray& Bytes) const
{
    const TEntry* entry = EntryAt(Row);
    // A caption edited through setData makes the entry renamed, so its bytes are refused from then
    // on.
    if (!entry || entry->FileInfo || IsRenamed(Row) || !HasBase64Data(entry->Filedata))
        return false;
    return TryDecodeBase64(entry->Filedata, Bytes);
}

QString TAttachmentEntries::Extract(int Row, const QString& Folder)
{
    if (!EntryAt(Row))
        return QString();
    TEntry& entry = FEntries[size_t(Row)];
    // The remembered path is reused only while that file still exists; if the file was deleted,
    // the bytes are extracted again.
    if (!entry.Extracted.isEmpty() && QFileInfo(entry.Extracted).isFile())
        return entry.Extracted;
    QByteArray bytes;
    if (!AttachmentBytes(Row, bytes))
        return QString();
    // QDir::mkdir creates only the last level, so a missing parent folder makes the call return
    // empty.
    if (!QFileInfo(Folder).isDir() && !QDir().mkdir(Folder))
        return QString();
    entry.Extracted = ExtractAttachmentFile(Folder + QLatin1Char('/'), entry.Name, bytes);
    return entry.Extracted;
}

void TAttachmentEntries::AttachTo(TEMXmlParser& Mail, const QString& Folder) const
{
    // Numbering starts at the mail's current attachment count, so these entries come after any
    // attachments the mail already has.
    int k = Mail.AttachmentCount();
    for (const TEntry& entry : FEntries) {
        if (entry.FileInfo) {
            TAttachment* attachment = Mail.GetAttachment(k++);
            attachment->SetFilename(entry.FileInfo->FileFullName);
            attachment->SetFiledata(EncodeFileBase64(entry.FileInfo->FileFullName));
            continue;
        }
        // When this throws, the entries before it have already been written to Mail.
        if (entry.Caption != entry.Name || !HasBase64Data(entry.Filedata))
            throw Exception(TranslateText(QStringLiteral("Can not find the attachment: ")) + entry.Caption);
        TAttachment* attachment = Mail.GetAttachment(k++);
        // Folder is joined to the name with no separator added, unlike Extract, so it must already
        // end in one.
        attachment->SetFilename(Folder + entry.Name);
        attachment->SetFiledata(entry.Filedata);
    }
}

int TAttachmentEntries::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(FEntries.size());
}

QVariant TAttachmentEntries::data(const QModelIndex& index, int role) const
{
    const TEntry* entry = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry->Caption;
    case Qt::DecorationRole:
        return entry->Image;
    case ImageIndexRole:
        return entry->ImageIndex;
    default:
        return QVariant();
    }
}

bool TAttachmentEntries::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the caption can be changed; on a mail entry that change makes AttachTo throw for it.
    if (role != Qt::EditRole || !index.isValid() || !EntryAt(index.row()))
        return false;
    FEntries[size_t(index.row())].Caption = value.toString();
    Q_EMIT dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags TAttachmentEntries::flags(const QModelIndex& index) const
{
    // The view's edit triggers decide when a caption may be edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool TAttachmentEntries::removeRows(int row, int count, const QModelIndex& parent)
{
    // The sum is taken in size_t to avoid int overflow; for example, row 2 with count 3 on four
    // entries gives 5 > 4 and is refused, and FileInfoArr is left as it is.
    if (parent.isValid() || row < 0 || count <= 0 || size_t(row) + size_t(count) > FEntries.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    FEntries.erase(FEntries.begin() + row, FEntries.begin() + row + count);
    endRemoveRows();
    return true;
}
