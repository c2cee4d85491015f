// Moving a mail file between the post-office folders without ever replacing a file already there.
#pragma once
#include <QString>

// The name under which a file called name can go into folder: name itself when no entry of that
// name exists, otherwise the next free one. A name of the time-stamp form "yyyymmddhhnnss.ext" keeps
// that form and moves on by one second at a time; any other name gets "_1", "_2", ... before its
// extension.
QString NextFreeFileName(const QString& folder, const QString& name);

enum class TMoveResult {
    Moved,             // the file is in the target folder and gone from where it was
    NotMoved,          // nothing changed: the file is still where it was, nothing was added
    CopiedSourceKept,  // the copy is in the target folder, but the original could not be deleted
};

struct TMoveOutcome {
    TMoveResult Result = TMoveResult::NotMoved;
    QString Target;  // the path the file has (or would have had) in the target folder
    QString Error;   // why it was not moved, or why the original stayed
};

// Moves the file source into the folder targetFolder (ending with "/") under name, or under the
// next free name when that is taken. A rename when both lie on one file system; otherwise a copy
// written under a temporary name in the target folder and renamed into place once complete, then
// the original deleted. A target folder that is the source's own folder moves nothing.
TMoveOutcome MoveMailFile(const QString& source, const QString& targetFolder, const QString& name);

// Why no file can be made in folder (ending with "/"), and so none removed or renamed there either;
// empty when one can. A temporary file of a name no reader of mail files picks up is made there
// and removed at once.
QString FolderWriteError(const QString& folder);
