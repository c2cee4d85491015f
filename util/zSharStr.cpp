/*
 * Backs a named shared-memory block with a companion named mutex. The constructor attaches or
 * creates the block, opens the mutex and fills a newly made block with UTF-16 "#". Gets and sets
 * copy raw bytes between the caller's buffer and the data area, limited by DataSize to what this
 * process can reach. The Exclusive forms put Lock and Unlock around the copy, and every set ends
 * by broadcasting ShareRefreshMsg with this process's id.
 */
#include "zSharStr.h"
#include "Zstrrtns.h"
#include "uShareBytes.h"
#include "uMessageBus.h"
#include "uSharedMemory.h"
#include "uSysUtils.h"
#include <QCoreApplication>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <limits>

// Zero means not yet registered; BroadcastRefresh registers on first use.
quint16 ShareRefreshMsg = 0;

void InitShareStrUnit() { ShareRefreshMsg = RegisterAppMessage(QStringLiteral("Brisel Share Memory Data Refreshing.")); }

namespace {

constexpr int LockTimeoutMs = 2000;
// MemLength, twice the length, is a 32-bit count of bytes.
constexpr qint32 MaxLength = (std::numeric_limits<qint32>::max() - 1) / 2;

// A text's UTF-16 data read as bytes: n code units carry n bytes, the first half of their data.
const char* TextBytes(const QString& text) { return reinterpret_cast<const char*>(text.utf16()); }

} // namespace

TShareStr::TShareStr(const QString& xName, qint32 xLength)
    : hMapFile(std::make_unique<platform::TSharedMemory>())
    , MemName(xName)
    , MemLength(2 * qBound<qint32>(0, xLength, MaxLength))
{
    // A negative length is clamped to zero, which leaves a one-byte block; a length above
    // MaxLength fails with EINVAL before anything is attached.
    const int error = xLength > MaxLength ? EINVAL : hMapFile->Attach(MemName, qsizetype(MemLength) + 1);
    if (error != 0)
        throw Exception(QStringLiteral("Unable to create shared memory. Error #%1.").arg(error));
    FSharedBuffer = hMapFile->Data();

    hMutex = std::make_unique<platform::TNamedMutex>(MemName + QStringLiteral("Mutex"));
    try {
        hMutex->Open();
    } catch (const EInOutError& e) {
        throw Exception(QStringLiteral("Cannot create mutex. Error #%1.").arg(e.ErrorCode()));
    }

    // A program that opened a block others hold leaves its content as it is.
    if (hMapFile->Created()) {
        // Each UTF-16 unit gets the byte pair '#', 0; the i + 1 test leaves an odd trailing byte
        // unwritten.
        for (qsizetype i = 0; i + 1 < DataSize(); i += 2) {
            FSharedBuffer[i] = '#';
            FSharedBuffer[i + 1] = 0;
        }
    }
}

TShareStr::~TShareStr() = default;

// Size() - 1 leaves out the byte after the data area; the clamp keeps the result between 0 and
// MemLength.
qsizetype TShareStr::DataSize() const { return qBound(qsizetype(0), hMapFile->Size() - 1, qsizetype(MemLength)); }

void TShareStr::WriteBytes(const char* data, qsizetype n, qsizetype zeroUnit)
{
    WriteShareBytes(FSharedBuffer, hMapFile->Size(), DataSize(), data, n, zeroUnit);
}

void TShareStr::ReadBytes(char* target) const
{
    if (DataSize() > 0)
        std::memcpy(target, FSharedBuffer, size_t(DataSize()));
}

void TShareStr::BroadcastRefresh()
{
    if (ShareRefreshMsg == 0)
        InitShareStrUnit();
    // A post that reaches nobody is no error of the writer's.
    try {
        platform::BroadcastSystemMessage(ShareRefreshMsg, 0, qintptr(QCoreApplication::applicationPid()), false);
    } catch (const Exception&) {
    }
}

void TShareStr::SetBytes(const char* data, qsizetype n)
{
    // The guard broadcasts even when WriteBytes throws.
    const auto announce = qScopeGuard([] { BroadcastRefresh(); });
    WriteBytes(data, n, n);
}

void TShareStr::ExclusiveSetBytes(const char* data, qsizetype n)
{
    Lock();
    // Unlocking comes first, so the mutex is already free when the broadcast goes out; events run
    // only when an application object exists.
    const auto after = qScopeGuard([this] {
        Unlock();
        BroadcastRefresh();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    });
    // At most MemLength bytes are copied; the zero unit goes at unit index count + 1.
    const qsizetype count = qMin<qsizetype>(n, MemLength);
    WriteBytes(data, count, count + 1);
}

void TShareStr::SetValue(const QString& xStr) { SetBytes(TextBytes(xStr), xStr.size()); }
void TShareStr::SetValue(const QByteArray& bytes) { SetBytes(bytes.constData(), bytes.size()); }
void TShareStr::ExclusiveSetValue(const QString& xStr) { ExclusiveSetBytes(TextBytes(xStr), xStr.size()); }
void TShareStr::ExclusiveSetValue(const QByteArray& bytes) { ExclusiveSetBytes(bytes.constData(), bytes.size()); }

void TShareStr::GetValue(QString& xStr)
{
    // MemLength units hold 2 x MemLength bytes; ReadBytes fills the first DataSize of them, and
    // the rest stay zero.
    xStr = QString(MemLength, QChar(0));
    ReadBytes(reinterpret_cast<char*>(xStr.data()));
}

void TShareStr::GetValue(QByteArray& bytes)
{
    bytes = QByteArray(MemLength, '\0');
    ReadBytes(bytes.data());
}

void TShareStr::ExclusiveGetValue(QString& xStr)
{
    Lock();
    // The guard unlocks also when the read throws.
    const auto unlock = qScopeGuard([this] { Unlock(); });
    GetValue(xStr);
}

void TShareStr::ExclusiveGetValue(QByteArray& bytes)
{
    Lock();
    const auto unlock = qScopeGuard([this] { Unlock(); });
    GetValue(bytes);
}

void TShareStr::Lock()
{
    // The outcome is not looked at: after the time-out the access runs without the mutex.
    try {
        // A failed or timed-out Acquire is ignored, and the access goes ahead anyway.
        hMutex->Acquire(LockTimeoutMs);
    } catch (const Exception&) {
    }
}

void TShareStr::Unlock() { hMutex->Release(); }
