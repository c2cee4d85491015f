// The entries of a folder as the system returns them, with what a listing shows of each.
#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace platform {

struct TDirEntry {
    QString Name;
    qint64 ModifiedMs = 0;  // last-write time, milliseconds since the epoch (UTC)
    qint64 Size = 0;
    bool IsDir = false;
};

// Every entry but "." and "..", hidden ones too, in the order the file system returns them; only
// the names that want accepts are looked at further. A link shows what it points to (itself when
// that is gone). An entry that goes away while it is listed is left out; a folder that cannot be
// read gives no entries.
std::vector<TDirEntry> ListDirEntries(const QString& folder, const std::function<bool(const QString& name)>& want);

} // namespace platform
