// Starting programs and asking after them, in place of the desktop's process calls.
#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// Starts the program with its arguments, passed apart (no shell, nothing parsed), detached from
// this process, in the current folder and environment. Returns 0 and sets pid, or returns the
// errno of the failed start (ENOENT when no program is named).
int StartDetachedProcess(const QString& program, const QStringList& args, qint64& pid);

// True when the process exists and has not ended: a zombie that no one has reaped yet counts as
// ended.
bool IsProcessAlive(qint64 pid);

// True when this process runs with the super-user's rights (effective user 0).
bool RunsAsSuperUser();

} // namespace platform
