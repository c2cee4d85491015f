// Making what was written to an open file durable: on the disk, not only handed to the system.
#pragma once
#include <QFileDevice>

// Hands the file's buffered data to the system and waits until the system has it on the disk.
// False when either step failed.
bool FlushToDisk(QFileDevice& file);
