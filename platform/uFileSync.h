// Making what was written durable: on the disk, not only handed to the system.
#pragma once
#include <QFileDevice>
#include <QString>

// Hands the file's buffered data to the system and waits until the system has it on the disk.
// False when either step failed.
bool FlushToDisk(QFileDevice& file);

// Waits until the entries of a folder (the names of the files created or renamed in it) are on the
// disk: a file's data on the disk is lost all the same when the machine dies before its name is.
// False when the folder cannot be opened or synced.
bool SyncFolder(const QString& folder);
