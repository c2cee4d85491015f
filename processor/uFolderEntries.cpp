/*
 * Runs the platform listing of the folder with the mask's wildcard test as its filter, and copies
 * each matching entry into a TFolderEntry in the listing's order.
 */
#include "uFolderEntries.h"
#include "platform/uDirEntries.h"
#include "util/ZMatch.h"

std::vector<TFolderEntry> ListFolderEntries(const QString& folder, const QString& mask)
{
    std::vector<TFolderEntry> entries;
    if (folder.isEmpty())
        return entries;
    const TzWildMatch match(mask);
    for (platform::TDirEntry& e : platform::ListDirEntries(folder, [&](const QString& name) { return match.WildMatch(name); }))
        entries.push_back({std::move(e.Name), e.ModifiedMs, e.Size, e.IsDir});
    return entries;
}
