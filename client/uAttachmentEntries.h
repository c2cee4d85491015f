// The mail window's attachment list as a list model: one row per entry, each tied to the
// attachment it stands for from the moment it is added until it is removed. An entry is either a
// file of this machine (its TzFileInfo) or an attachment of a mail, whose name and Base64 data the
// entry keeps itself: what an entry opens, saves and sends never depends on the names of the
// other entries, nor on their order.
#pragma once
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>
#include <vector>

class TEMXmlParser;

// A local file an attachment entry stands for.
struct TzFileInfo {
    QString FileFullName;
};
using pzFileInfo = TzFileInfo*;

class TAttachmentEntries : public QAbstractListModel {
    Q_OBJECT
public:
    // An entry's image: -1 none, 0 the list's built-in image (a PDF of the mail), 1 the icon of
    // its file's type.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit TAttachmentEntries(QObject* parent = nullptr);
    ~TAttachmentEntries() override;

    // Appends the entry of the file at Path, captioned with its name; gives its row.
    int AddLocalFile(const QString& Path);
    // Appends the entry of an attachment of a mail (its name trimmed first). An attachment that
    // carries data is always an entry of its data, whatever its name; one without data is a
    // local-file entry only when its name is the full path of a regular file, as the processor's
    // inbox files name the attachments it saved. Any other is an entry of a mail without data,
    // which opens, saves and sends nothing. Entries of a mail are captioned with their bare names.
    // Gives the row.
    int AddAttachment(const QString& Filename, const QByteArray& Filedata);
    // Removes every entry.
    void Clear();

    // The file of a local-file entry; null for an entry of a mail.
    pzFileInfo FileInfo(int Row) const;
    QString Caption(int Row) const;
    // An entry of a mail whose caption the user changed: it stands for no attachment any more.
    bool IsRenamed(int Row) const;
    // The bytes of an entry of a mail; false for a local-file entry, a renamed entry, and one whose
    // attachment has no data or data that is not Base64.
    bool AttachmentBytes(int Row, QByteArray& Bytes) const;
    // The file in Folder that holds the bytes of an entry of a mail: written there the first time
    // (ExtractAttachmentFile; Folder is made when missing, one level), the same file again while
    // it is there. Empty when AttachmentBytes gives none or Folder cannot be made; raises
    // EInOutError when the file cannot be written.
    QString Extract(int Row, const QString& Folder);
    // Appends every entry, in order, to Mail's attachments: a local file under its full path with
    // the Base64 text of its bytes as they are now, an attachment of a mail under Folder + its
    // name with its data. Raises Exception "Can not find the attachment: " + the caption for an
    // entry that stands for no data (renamed, or its attachment has none), EInOutError when a
    // local file cannot be read.
    void AttachTo(TEMXmlParser& Mail, const QString& Folder) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The caption only (Qt::EditRole).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    struct TEntry {
        QString Caption;
        int ImageIndex = -1;
        QIcon Image;
        pzFileInfo FileInfo = nullptr;  // a local-file entry's file
        QString Name;                   // an entry of a mail: its attachment's bare name
        QByteArray Filedata;            // and its Base64 data (HasBase64Data), if any
        QString Extracted;              // the file its bytes were extracted to
    };
    int Append(TEntry Entry);
    // The images entries share: one icon for every file type, one blank, one for a PDF of a mail.
    const QIcon& TypeIcon(const QString& Path);
    const QIcon& BlankImage();
    const QIcon& PdfImage();
    const TEntry* EntryAt(int Row) const;

    std::vector<TEntry> FEntries;
    // Every record made for a local-file entry; kept until the list goes, also when its entry is
    // removed.
    std::vector<std::unique_ptr<TzFileInfo>> FileInfoArr;
    QHash<QString, QIcon> FTypeIcons;
    QIcon FBlankImage;
    QIcon FPdfImage;
};
