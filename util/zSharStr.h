// A block of memory that several programs of the desktop share under a name. The first program
// that asks for a name makes the block, every later one opens the same block; it lasts while any
// of them holds it. A named mutex ("<name>Mutex") serves for exclusive access, and every write is
// announced to all programs by the broadcast message ShareRefreshMsg.
//
// The block is 2 x Length + 1 bytes: a data area of 2 x Length bytes (MemLength), filled with
// Length UTF-16 "#" characters when made, and one byte after it. The interface speaks of texts
// but carries bytes: a set copies as many bytes as the text has UTF-16 code units, from the start
// of its character data, so a caller that stores b bytes puts them at the start of a text of b
// code units. The QByteArray forms carry the same bytes without that detour.
#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace platform {
class TNamedMutex;
class TSharedMemory;
}

// The id of "Brisel Share Memory Data Refreshing.", broadcast with wParam 0 and lParam the
// writer's process id after every set.
extern quint16 ShareRefreshMsg;

// The module's start-up: registers ShareRefreshMsg. Called by the library's start-up.
void InitShareStrUnit();

class TShareStr {
public:
    // Makes or opens the block of xName with xLength UTF-16 units of data. Raises Exception
    // "Unable to create shared memory. Error #<errno>." or "Cannot create mutex. Error #<errno>.".
    TShareStr(const QString& xName, qint32 xLength);
    virtual ~TShareStr();
    TShareStr(const TShareStr&) = delete;
    TShareStr& operator=(const TShareStr&) = delete;

    // Without the mutex. Copies xStr.size() bytes of xStr's UTF-16 data (or bytes.size() bytes)
    // to the start of the data area, then a zero UTF-16 unit at unit index xStr.size().
    void SetValue(const QString& xStr);
    void SetValue(const QByteArray& bytes);
    // Without the mutex. A text of MemLength code units whose first MemLength bytes are the data
    // area (the rest zero); the byte form gives the MemLength bytes of the data area.
    void GetValue(QString& xStr);
    void GetValue(QByteArray& bytes);

    // Under the mutex (waited for at most 2000 ms, then without it). Copies at most MemLength
    // bytes, then a zero UTF-16 unit at unit index count + 1; afterwards lets pending events run.
    void ExclusiveSetValue(const QString& xStr);
    void ExclusiveSetValue(const QByteArray& bytes);
    // Under the mutex, as GetValue.
    void ExclusiveGetValue(QString& xStr);
    void ExclusiveGetValue(QByteArray& bytes);

private:
    void Lock();
    void Unlock();
    // The bytes of the data area this program can reach: MemLength, or less when the block
    // that others made is smaller.
    qsizetype DataSize() const;
    // Copies n bytes of data, cut to the data area; then the zero unit at zeroUnit, as far as it
    // lies inside the block.
    void WriteBytes(const char* data, qsizetype n, qsizetype zeroUnit);
    void ReadBytes(char* target) const;
    void SetBytes(const char* data, qsizetype n);
    void ExclusiveSetBytes(const char* data, qsizetype n);
    static void BroadcastRefresh();

    std::unique_ptr<platform::TSharedMemory> hMapFile;
    QString MemName;
    uchar* FSharedBuffer = nullptr;
    qint32 MemLength = 0;
    std::unique_ptr<platform::TNamedMutex> hMutex;
};
