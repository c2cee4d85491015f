#include "uMailFileMove.h"
#include "platform/uRegularFile.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString TimeStampFormat = QStringLiteral("yyyyMMddHHmmss");

bool Exists(const QString& path)
{
    // Also a dangling link or a folder of that name takes the name.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Copies source into a temporary file of the target folder (a name no reader of mail files picks
// up) and renames it to target without replacing anything; the path it got, or empty.
QString CopyIntoPlace(const QString& source, const QString& targetFolder, const QString& name, QString& error)
{
    QFile in;
    if (!platform::OpenRegularFileForReading(in, source, &error))
        return {};
    QTemporaryFile out(targetFolder + QStringLiteral(".pelvor-move-XXXXXX.tmp"));
    if (!out.open()) {
        error = out.errorString();
        return {};
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            error = in.errorString();
            return {};
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            error = out.errorString();
            return {};
        }
    }
    if (!out.flush()) {
        error = out.errorString();
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = targetFolder + NextFreeFileName(targetFolder, name);
        // QDir::rename never replaces an existing entry.
        if (QDir().rename(out.fileName(), target)) {
            out.setAutoRemove(false);
            return target;
        }
        if (!Exists(target)) {
            error = QStringLiteral("Cannot rename the copy into place: %1").arg(target);
            return {};
        }
    }
    error = QStringLiteral("No free file name for %1").arg(name);
    return {};
}

} // namespace

QString NextFreeFileName(const QString& folder, const QString& name)
{
    if (!Exists(folder + name))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QDateTime stamp = base.size() == 14 ? QDateTime::fromString(base, TimeStampFormat) : QDateTime();
    for (int n = 1;; ++n) {
        const QString candidate = stamp.isValid()
            ? stamp.addSecs(n).toString(TimeStampFormat) + extension
            : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(extension);
        if (!Exists(folder + candidate))
            return candidate;
    }
}

TMoveOutcome MoveMailFile(const QString& source, const QString& targetFolder, const QString& name)
{
    TMoveOutcome outcome;
    if (!QFileInfo(targetFolder).isDir()) {
        outcome.Target = targetFolder + name;
        outcome.Error = QStringLiteral("The folder %1 does not exist").arg(targetFolder);
        return outcome;
    }
    // A folder that is the file's own one (by whatever spelling) would only rename it where it
    // lies, where whoever watches that folder takes it up again as a new file.
    const QString sourceFolder = QFileInfo(source).canonicalPath();
    if (!sourceFolder.isEmpty() && sourceFolder == QFileInfo(targetFolder).canonicalFilePath()) {
        outcome.Target = targetFolder + name;
        outcome.Error = QStringLiteral("The folder %1 is the folder the file is in").arg(targetFolder);
        return outcome;
    }
    // A rename on one file system: the file is in exactly one of the two folders at any time.
    for (int attempt = 0; attempt < 100; ++attempt) {
        outcome.Target = targetFolder + NextFreeFileName(targetFolder, name);
        if (QDir().rename(source, outcome.Target)) {
            outcome.Result = TMoveResult::Moved;
            return outcome;
        }
        if (!Exists(outcome.Target))
            break;  // not a name taken meanwhile: another file system, or no rights
    }
    if (!QFileInfo(source).isFile()) {
        outcome.Error = QStringLiteral("The file %1 does not exist").arg(source);
        return outcome;
    }
    const QString copy = CopyIntoPlace(source, targetFolder, name, outcome.Error);
    if (copy.isEmpty())
        return outcome;
    outcome.Target = copy;
    QFile original(source);
    if (original.remove()) {
        outcome.Result = TMoveResult::Moved;
    } else {
        outcome.Result = TMoveResult::CopiedSourceKept;
        outcome.Error = original.errorString();
    }
    return outcome;
}

QString FolderWriteError(const QString& folder)
{
    QTemporaryFile probe(folder + QStringLiteral(".pelvor-probe-XXXXXX.tmp"));
    return probe.open() ? QString() : probe.errorString();
}
