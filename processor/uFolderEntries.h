// The entries of one folder that match a file mask, as the desktop's directory listing gives
// them: folders and hidden entries too, in the order the file system returns them. The mask
// matches without regard to the case of the letters a to z, as it does on Windows (the logger
// writes ".Log", the browser asks for "*.log").
#pragma once
#include <QString>
#include <vector>

struct TFolderEntry {
    QString Name;
    qint64 Modified = 0;  // last-write time, milliseconds since the epoch (UTC)
    qint64 Size = 0;
    bool IsFolder = false;
};

// The folder path ends with "/" or is empty; an empty folder lists nothing (not the current
// folder). A folder that cannot be read lists nothing.
std::vector<TFolderEntry> ListFolderEntries(const QString& folder, const QString& mask);
