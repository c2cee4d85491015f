// A named block of memory shared by the user's programs, in place of a named file mapping.
//
// The block is a POSIX shared-memory object named "/tarnwick-<uid>-<name>" (the name hashed when
// it is long or holds characters a name cannot), made with owner-only rights; an object of that
// name that belongs to someone else is refused. Every holder keeps a shared flock on it, so the
// block lasts while any holder has it open and is made afresh after the last one has gone, also
// when that one was killed.
#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform {

class TSharedMemory {
public:
    TSharedMemory() = default;
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    // Opens the block of this name, or makes it with size bytes (zeroes) when no one holds it.
    // Returns 0, or the errno of the failed step; the object then holds nothing.
    int Attach(const QString& name, qsizetype size);
    // Gives the block up; the last holder removes it.
    void Detach();

    bool IsAttached() const { return FFd >= 0; }
    // True when Attach made the block rather than opening one that others hold.
    bool Created() const { return FCreated; }
    // This holder's view: the asked size, or less when the block that others hold is smaller.
    uchar* Data() const { return FData; }
    qsizetype Size() const { return FSize; }

    // The system name of the block for a name.
    static QByteArray ObjectName(const QString& name);

private:
    int Open(qsizetype size);

    QString FName;
    int FFd = -1;
    uchar* FData = nullptr;
    qsizetype FSize = 0;
    bool FCreated = false;
};

} // namespace platform
