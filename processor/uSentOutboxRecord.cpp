/*
 * Reads and writes the durable record of sent outbox files: a header line, then one tab-separated
 * line per file. Put and Remove each read the whole file through Entries, change the list in
 * memory and write it all back through Save, so every change rewrites the record. Entries keeps
 * only lines with six fields, numeric size and time, and a non-empty name and hash. A missing file
 * or a wrong header gives no entries.
 */
#include "uSentOutboxRecord.h"
#include "uFileDigest.h"
#include "util/uSaveFile.h"
#include "uSysUtils.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <cerrno>

namespace {

const QString RecordFileName = QStringLiteral("PelvorSentOutbox.dat");
// The first line must equal this exactly, else Entries returns nothing and the next Save
// overwrites the old lines.
const QByteArray Header = "Pelvor sent outbox files 1";

// Percent-encoding keeps tabs and line feeds in folders and names from splitting a line into wrong
// fields.
QByteArray Encode(const QString& text) { return QUrl::toPercentEncoding(text); }
QString Decode(const QByteArray& text) { return QUrl::fromPercentEncoding(text); }

// Only folder and name are compared, so an entry is found even for a changed file; Matches checks
// size, time and content.
bool SameFile(const TOutboxFileIdentity& a, const QString& folder, const QString& name)
{
    return a.Folder == folder && a.Name == name;
}

} // namespace

QString RecordedOutboxFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the cleaned absolute path then
    // gives a key for it all the same.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

TOutboxFileIdentity IdentifyOutboxFile(const QString& folder, const QString& name)
{
    TOutboxFileIdentity identity;
    identity.Folder = RecordedOutboxFolder(folder);
    identity.Name = name;
    // Folder and name are joined directly, so folder must end with a separator, while
    // identity.Folder keeps the form without one.
    const QFileInfo info(folder + name);
    identity.Size = info.size();
    identity.Modified = info.lastModified().toMSecsSinceEpoch();
    // An unreadable file gives an empty hash, so the identity is invalid and Entries would drop
    // its line.
    identity.Hash = FileSha256Hex(info.filePath());
    return identity;
}

TSentOutboxRecord::TSentOutboxRecord(const QString& logFolder)
    : FPath(logFolder.isEmpty() ? QString() : logFolder + RecordFileName)
{
}

QList<TSentOutboxEntry> TSentOutboxRecord::Entries() const
{
    QList<TSentOutboxEntry> entries;
    if (!Enabled())
        return entries;
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // The final line feed leaves an empty last element; it has one field and is skipped below.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() != 6)
            continue;
        TSentOutboxEntry entry;
        bool sizeOk = false, timeOk = false;
        entry.File.Folder = Decode(fields[0]);
        entry.File.Name = Decode(fields[1]);
        entry.File.Size = fields[2].toLongLong(&sizeOk);
        entry.File.Modified = fields[3].toLongLong(&timeOk);
        // The hash is hex and is stored without encoding.
        entry.File.Hash = fields[4];
        entry.SentCopy = Decode(fields[5]);
        if (sizeOk && timeOk && !entry.File.Name.isEmpty() && entry.File.IsValid())
            entries.append(entry);
    }
    return entries;
}

const TSentOutboxEntry* TSentOutboxRecord::Find(const QList<TSentOutboxEntry>& entries, const QString& folder, const QString& name)
{
    for (const TSentOutboxEntry& entry : entries)
        if (SameFile(entry.File, folder, name))
            return &entry;
    return nullptr;
}

bool TSentOutboxRecord::Matches(const TSentOutboxEntry& entry, const QFileInfo& file)
{
    // Because of &&, the content is hashed only when size and time already agree.
    return file.size() == entry.File.Size && file.lastModified().toMSecsSinceEpoch() == entry.File.Modified
        && FileSha256Hex(file.filePath()) == entry.File.Hash;
}

QString TSentOutboxRecord::Put(const TSentOutboxEntry& entry)
{
    if (!Enabled())
        return QStringLiteral("No log folder for the record of sent files");
    QList<TSentOutboxEntry> entries = Entries();
    // Dropping any entry of the same folder and name keeps at most one entry per file.
    entries.removeIf([&entry](const TSentOutboxEntry& e) { return SameFile(e.File, entry.File.Folder, entry.File.Name); });
    entries.append(entry);
    return Save(entries);
}

QString TSentOutboxRecord::Remove(const QString& folder, const QStringList& names)
{
    if (!Enabled() || names.isEmpty())
        return {};
    QList<TSentOutboxEntry> entries = Entries();
    const qsizetype removed = entries.removeIf([&](const TSentOutboxEntry& e) { return e.File.Folder == folder && names.contains(e.File.Name); });
    // When nothing matched, the file is not rewritten and no reason is returned.
    return removed == 0 ? QString() : Save(entries);
}

QString TSentOutboxRecord::Save(const QList<TSentOutboxEntry>& entries)
{
    QByteArray text = Header + '\n';
    for (const TSentOutboxEntry& entry : entries) {
        text += Encode(entry.File.Folder) + '\t' + Encode(entry.File.Name) + '\t' + QByteArray::number(entry.File.Size) + '\t'
            + QByteArray::number(entry.File.Modified) + '\t' + entry.File.Hash + '\t' + Encode(entry.SentCopy) + '\n';
    }
    try {
        // Written beside the record and renamed into place once flushed to the disk: a kill at any
        // moment leaves the old record or the new one, never half of one.
        QDir().mkpath(QFileInfo(FPath).path());
        SaveFileAtomically(FPath, [&text, this](QIODevice& file) {
            // A short write throws; the catch below returns its message as the reason.
            if (file.write(text) != text.size())
                throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FPath, file.errorString()), EIO);
        });
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}
