// Whether two paths name one file.
#pragma once
#include <QString>

// True when both paths lead to the same file (same device and inode), through links too.
// False when either is missing.
bool IsSameFile(const QString& a, const QString& b);
