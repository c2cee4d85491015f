#include "uFolderEntries.h"
#include "util/ZMatch.h"
#include <QDirIterator>
#include <QFileInfo>

std::vector<TFolderEntry> ListFolderEntries(const QString& folder, const QString& mask)
{
    std::vector<TFolderEntry> entries;
    if (folder.isEmpty())
        return entries;
    const TzWildMatch match(mask);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!match.WildMatch(name))
            continue;
        const QFileInfo info = it.fileInfo();
        TFolderEntry entry;
        entry.Name = name;
        entry.Modified = info.lastModified().toMSecsSinceEpoch();
        entry.IsFolder = info.isDir();
        entry.Size = entry.IsFolder ? 0 : info.size();
        entries.push_back(std::move(entry));
    }
    return entries;
}
