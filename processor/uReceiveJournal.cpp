#include "uReceiveJournal.h"
#include "util/uSaveFile.h"
#include "platform/uFileSync.h"
#include "platform/uSysUtils.h"
#include <QStringList>
#include <QUrl>
#include <cerrno>

namespace {

// One line per event, its fields percent-encoded (a path may hold any character):
//   F <path>             a file of the message in work is about to be created
//   S <account> <key>    the message in work is stored; the files before it stay
//   X                    the files of the message in work were removed after a failure
const char kFileTag = 'F';
const char kStoredTag = 'S';
const char kDroppedTag = 'X';

QByteArray Encode(const QByteArray& bytes)
{
    return bytes.toPercentEncoding();
}

QByteArray StoredLine(const QString& account, const QByteArray& key)
{
    return QByteArray(1, kStoredTag) + ' ' + Encode(account.toUtf8()) + ' ' + Encode(key) + '\n';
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
        QStringList unfinished;
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields[0].size() != 1)
                continue;
            switch (fields[0][0]) {
            case kFileTag:
                if (fields.size() == 2)
                    unfinished.append(QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])));
                break;
            case kStoredTag:
                if (fields.size() == 3)
                    FStored[QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1]))].insert(QByteArray::fromPercentEncoding(fields[2]));
                unfinished.clear();
                break;
            case kDroppedTag:
                unfinished.clear();
                break;
            default:
                break;
            }
        }
        for (const QString& path : unfinished)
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
                out.write(StoredLine(it.key(), key));
        }
    });
}

bool TReceiveJournal::IsStored(const QString& account, const QByteArray& key) const
{
    const auto it = FStored.constFind(account);
    return it != FStored.cend() && it.value().contains(key);
}

QSet<QByteArray> TReceiveJournal::StoredKeys(const QString& account) const
{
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

void TReceiveJournal::AddFile(const QString& path)
{
    Append(QByteArray(1, kFileTag) + ' ' + Encode(path.toUtf8()) + '\n', false);
}

void TReceiveJournal::AddStored(const QString& account, const QByteArray& key)
{
    Append(StoredLine(account, key), true);
    FStored[account].insert(key);
}

void TReceiveJournal::DropFiles()
{
    try {
        Append(QByteArray(1, kDroppedTag) + '\n', false);
    } catch (...) {
        // The files are gone already; a next Open that tries again finds nothing to remove.
    }
}

void TReceiveJournal::Forget(const QString& account, const QSet<QByteArray>& keys)
{
    const auto it = FStored.find(account);
    if (it == FStored.end())
        return;
    it.value().subtract(keys);
    if (it.value().isEmpty())
        FStored.erase(it);
}
