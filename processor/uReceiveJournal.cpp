#include "uReceiveJournal.h"
#include "util/uSaveFile.h"
#include "platform/uFileSync.h"
#include "platform/uSysUtils.h"
#include <QStringList>
#include <QUrl>
#include <cerrno>

namespace {

// One line per event, its fields percent-encoded (a path may hold any character); the last field
// <n> names the message (a line without it belongs to message 0, as every line of a journal of an
// earlier version does):
//   F <path> [n]             a file of message n is about to be created
//   S <account> <key> [n]    message n is stored; its files stay
//   X [n]                    the files of message n were removed after a failure
const char kFileTag = 'F';
const char kStoredTag = 'S';
const char kDroppedTag = 'X';

QByteArray Encode(const QByteArray& bytes)
{
    return bytes.toPercentEncoding();
}

QByteArray StoredLine(const QString& account, const QByteArray& key)
{
    return QByteArray(1, kStoredTag) + ' ' + Encode(account.toUtf8()) + ' ' + Encode(key);
}

// The message number field of a line, when it has one.
QByteArray MessageField(int message)
{
    return message == 0 ? QByteArray() : ' ' + QByteArray::number(message);
}

} // namespace

TReceiveJournal::TReceiveJournal() = default;

TReceiveJournal::~TReceiveJournal()
{
    Close();
}

QString TReceiveJournal::FileName()
{
    return QStringLiteral(".pelvor-receiving");
}

void TReceiveJournal::Open(const QString& folder)
{
    Close();
    const QMutexLocker lock(&FLock);
    FLastMessage = 0;
    FStored.clear();
    FOpenError.clear();
    if (folder.isEmpty()) {
        FOpenError = QStringLiteral("The inbox folder is not set");
        return;
    }
    FPath = folder + FileName();

    QFile old(FPath);
    if (old.open(QIODevice::ReadOnly)) {
        QByteArray text = old.readAll();
        old.close();
        // A line cut short by a kill was never acted on: what it announced was not begun.
        text.truncate(text.lastIndexOf('\n') + 1);
        QHash<QByteArray, QStringList> unfinished;  // message -> its files
        for (const QByteArray& line : text.split('\n')) {
            QList<QByteArray> fields = line.split(' ');
            if (fields[0].size() != 1)
                continue;
            // The fields each tag has without the message number.
            const qsizetype plain = fields[0][0] == kFileTag ? 2 : fields[0][0] == kStoredTag ? 3 : 1;
            QByteArray message("0");
            if (fields.size() == plain + 1)
                message = fields.takeLast();
            if (fields.size() != plain)
                continue;
            switch (fields[0][0]) {
            case kFileTag:
                unfinished[message].append(QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])));
                break;
            case kStoredTag:
                FStored[QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1]))].insert(QByteArray::fromPercentEncoding(fields[2]));
                unfinished.remove(message);
                break;
            case kDroppedTag:
                unfinished.remove(message);
                break;
            default:
                break;
            }
        }
        for (const QStringList& paths : std::as_const(unfinished))
            for (const QString& path : paths)
                QFile::remove(path);
    }

    try {
        WriteRecords();
        FFile = std::make_unique<QFile>(FPath);
        if (!FFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
            FOpenError = QStringLiteral("Cannot open file \"%1\". %2").arg(FPath, FFile->errorString());
            FFile.reset();
        }
    } catch (...) {
        FOpenError = ExceptionMessage(std::current_exception());
        FFile.reset();
    }
}

void TReceiveJournal::Close()
{
    const QMutexLocker lock(&FLock);
    if (FPath.isEmpty())
        return;
    FFile.reset();
    try {
        WriteRecords();
    } catch (...) {
        // The appended lines stay; the next Open reads them.
    }
    FPath.clear();
}

void TReceiveJournal::WriteRecords()
{
    bool any = false;
    for (auto it = FStored.cbegin(); it != FStored.cend() && !any; ++it)
        any = !it.value().isEmpty();
    if (!any) {
        if (QFile::exists(FPath) && !QFile::remove(FPath))
            throw EInOutError(QStringLiteral("Cannot delete file \"%1\".").arg(FPath), errno);
        return;
    }
    SaveFileAtomically(FPath, [this](QIODevice& out) {
        for (auto it = FStored.cbegin(); it != FStored.cend(); ++it) {
            for (const QByteArray& key : it.value())
                out.write(StoredLine(it.key(), key) + '\n');
        }
    });
}

bool TReceiveJournal::IsStored(const QString& account, const QByteArray& key) const
{
    const QMutexLocker lock(&FLock);
    const auto it = FStored.constFind(account);
    return it != FStored.cend() && it.value().contains(key);
}

QSet<QByteArray> TReceiveJournal::StoredKeys(const QString& account) const
{
    const QMutexLocker lock(&FLock);
    return FStored.value(account);
}

void TReceiveJournal::Append(const QByteArray& line, bool durable)
{
    if (!FFile)
        throw EInOutError(FOpenError.isEmpty() ? QStringLiteral("The receive journal is not open") : FOpenError, 0);
    // Handed to the system at once: a killed process loses nothing written before it died.
    const bool written = FFile->write(line) == line.size() && (durable ? FlushToDisk(*FFile) : FFile->flush());
    if (!written)
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FPath, FFile->errorString()), 0);
}

int TReceiveJournal::NewMessage()
{
    const QMutexLocker lock(&FLock);
    return ++FLastMessage;
}

void TReceiveJournal::AddFile(const QString& path, int message)
{
    const QMutexLocker lock(&FLock);
    Append(QByteArray(1, kFileTag) + ' ' + Encode(path.toUtf8()) + MessageField(message) + '\n', false);
}

void TReceiveJournal::AddStored(const QString& account, const QByteArray& key, int message)
{
    const QMutexLocker lock(&FLock);
    Append(StoredLine(account, key) + MessageField(message) + '\n', false);
    FStored[account].insert(key);
}

void TReceiveJournal::MakeDurable()
{
    const QMutexLocker lock(&FLock);
    Append(QByteArray(), true);
}

void TReceiveJournal::DropFiles(int message)
{
    const QMutexLocker lock(&FLock);
    try {
        Append(QByteArray(1, kDroppedTag) + MessageField(message) + '\n', false);
    } catch (...) {
        // The files are gone already; a next Open that tries again finds nothing to remove.
    }
}

void TReceiveJournal::Forget(const QString& account, const QSet<QByteArray>& keys)
{
    const QMutexLocker lock(&FLock);
    const auto it = FStored.find(account);
    if (it == FStored.end())
        return;
    it.value().subtract(keys);
    if (it.value().isEmpty())
        FStored.erase(it);
}
