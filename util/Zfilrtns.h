// Small file routines: copying a file, a folder path with its closing separator, the folder test.
#pragma once
#include <QString>

class QFile;
class QIODevice;

// Copies the whole source file to the destination (times and attributes are not copied). The
// copy is written under a hidden temporary name beside the destination and renamed over it only
// when complete, so a failed copy leaves the destination as it was. Where the folder takes no new
// file but the destination is there and writable, the destination is emptied and written in
// place (a failure then leaves it partly written). Raises EInOutError when the source cannot be
// opened or read, when the destination cannot be written, and, before anything is written, when
// both name the same file.
void CopyFileByStream(const QString& SourceFileName, const QString& DestFileName);

// Writes the whole of Source, open for reading at its start, to Dest a block at a time. Raises
// EInOutError naming SourceFileName when a block cannot be read (also when the file ends before
// its size), DestFileName when one cannot be written.
void CopyOpenFile(QFile& Source, const QString& SourceFileName, QIODevice& Dest, const QString& DestFileName);

// The path without the characters up to U+0020 at both ends, ending with one "/" (the path
// unchanged when it already ends with one); "" gives "/".
QString IncludeBackslash(const QString& Path);

// True when the path names an existing folder, following links.
bool DirExists(const QString& Path);

// The "Select Directory" window for Dir (RunSelDirDialog): true when the user confirmed a folder,
// which then stands in Dir ending with one "/"; false otherwise, with Dir unchanged.
bool BrowseForFolder(QString& Dir);
