// Reading the entries of one folder from the file system: names, kinds, sizes and last-write
// times, the folder read whole and closed before the caller goes on, so a scan of a deep tree
// holds one open folder at a time.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

enum class TFolderEntryKind {
    File,   // a regular file, or a link to one
    Folder, // a folder, or a link to one; "." and ".." included
    Other   // anything else: a device, fifo or socket, a dangling link, an entry that vanished
};

struct TFolderEntry {
    QString Name;
    TFolderEntryKind Kind = TFolderEntryKind::Other;
    // The name begins with a dot (not "." and ".."): the desktop's convention for hidden.
    bool Hidden = false;
    // Size in bytes and last-write time in seconds since 1970-01-01 UTC; files only.
    qint64 Size = 0;
    qint64 ModifiedSeconds = 0;
};

// Which folder an open folder is, whatever path led to it.
struct TFolderIdentity {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TFolderIdentity&) const = default;
};

class TFolderReader {
public:
    TFolderReader() = default;
    ~TFolderReader();
    TFolderReader(const TFolderReader&) = delete;
    TFolderReader& operator=(const TFolderReader&) = delete;

    // Opens the folder (links followed); false when it does not exist or cannot be read.
    bool Open(const QString& folder);
    const TFolderIdentity& Identity() const { return FIdentity; }
    // Appends every entry of the open folder in the order the file system hands them out,
    // then closes it. Names that are not valid UTF-8 are passed over: as text they would name
    // another file. meanwhile, when given, runs on the calling thread once the entries are all
    // there with their names, while the kinds, sizes and times are still being looked up: it may
    // read the names only (and must not add entries).
    void ReadAll(std::vector<TFolderEntry>& entries, const std::function<void()>& meanwhile = {});
    void Close();

private:
    void* FDir = nullptr; // DIR*
    TFolderIdentity FIdentity;
};

// A moment given in seconds since 1970-01-01 UTC, in the local time of the system's time zone.
struct TLocalDateTime {
    int Year = 1970;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};
TLocalDateTime LocalDateTimeOf(qint64 unixSeconds);
