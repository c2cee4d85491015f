// The processor's window listens under a fixed class and caption, a name shared by every test
// program of the user. Tests that show that window or start Pelvor hold this lock so that, run in
// parallel, they never post to each other's window.
#pragma once
#include <QDir>
#include <QLockFile>

class TWindowNameLock {
public:
    TWindowNameLock() : FLock(QDir::tempPath() + QStringLiteral("/tarnwick-test-pelvor-window.lock"))
    {
        FLock.setStaleLockTime(0);  // only a dead holder's lock is stale
        FLock.lock();
    }

private:
    QLockFile FLock;
};
