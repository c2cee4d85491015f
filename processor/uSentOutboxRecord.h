// The durable record of outbox files that have been sent but are not yet out of the outbox.
//
// A mail is recorded as soon as the server has accepted it, before its file is moved; the record
// goes once the file has left the outbox. A recorded file is never sent again, also after a
// restart: it is only moved to the sent-files folder once that works (an outbox on a read-only
// mount, a missing sent-files folder). The file lives in the log folder, is written through a
// temporary file that is flushed and renamed into place, and holds one line per file:
//   folder TAB name TAB size TAB modification time (ms) TAB SHA-256 (hex) TAB copy in the sent-files folder
// with folder, name and copy percent-encoded. Lines that do not read are left out.
#pragma once
#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

// What tells one outbox file from another: where it lies, its size, time and content.
struct TOutboxFileIdentity {
    QString Folder;     // the outbox folder, absolute, without a final "/"
    QString Name;
    qint64 Size = -1;
    qint64 Modified = 0;  // modification time, ms since the epoch
    QByteArray Hash;      // SHA-256 of the content, hex; empty when the file could not be read

    bool IsValid() const { return !Hash.isEmpty(); }
};

// The identity of the file folder + name as it is now, content hash included (invalid when the
// file cannot be read).
TOutboxFileIdentity IdentifyOutboxFile(const QString& folder, const QString& name);
// The outbox folder as the record keeps it.
QString RecordedOutboxFolder(const QString& folder);

struct TSentOutboxEntry {
    TOutboxFileIdentity File;
    // Where a copy of it already lies in the sent-files folder (the outbox file could not be
    // deleted), or empty.
    QString SentCopy;
};

class TSentOutboxRecord {
public:
    // The record in the folder logFolder (ending with "/"); no record when it is empty.
    explicit TSentOutboxRecord(const QString& logFolder);

    bool Enabled() const { return !FPath.isEmpty(); }
    const QString& Path() const { return FPath; }

    // The entries as the file holds them now (none when it is missing or cannot be read).
    QList<TSentOutboxEntry> Entries() const;
    // The entry of the file folder + name, or null.
    static const TSentOutboxEntry* Find(const QList<TSentOutboxEntry>& entries, const QString& folder, const QString& name);
    // True when the file as it is now is the one the entry recorded: size and time first, then the
    // content.
    static bool Matches(const TSentOutboxEntry& entry, const QFileInfo& file);

    // Adds the entry, replacing one of the same folder and name; the file is on disk when this
    // returns. Empty when it worked, else the reason.
    QString Put(const TSentOutboxEntry& entry);
    // Removes the entries of folder whose names are given. Empty when it worked, else the reason.
    QString Remove(const QString& folder, const QStringList& names);

private:
    QString Save(const QList<TSentOutboxEntry>& entries);

    QString FPath;
};
