/*
 * Copies a file by opening the source as a regular file, refusing a destination that is the same
 * file, and streaming it in 64 KiB blocks into the device that SaveFileOrRewriteInPlace provides.
 * Open, read and write failures become EInOutError carrying an errno value.
 */
#include "Zfilrtns.h"
#include "uFileIdentity.h"
#include "platform/uRegularFile.h"
#include "uSaveFile.h"
#include "uSysUtils.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

constexpr qint64 CopyBlockSize = 64 * 1024;

} // namespace

void CopyFileByStream(const QString& SourceFileName, const QString& DestFileName)
{
    QFile source;
    QString why;
    if (!platform::OpenRegularFileForReading(source, SourceFileName, &why)) {
        // errno is read straight away, before building the message can change it.
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(SourceFileName, why), err);
    }
    // Writing the copy would empty the source before it is read.
    if (IsSameFile(SourceFileName, DestFileName))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". It is the file being copied").arg(DestFileName), EINVAL);

    SaveFileOrRewriteInPlace(DestFileName, [&](QIODevice& dest) { CopyOpenFile(source, SourceFileName, dest, DestFileName); });
}

void CopyOpenFile(QFile& Source, const QString& SourceFileName, QIODevice& Dest, const QString& DestFileName)
{
    QByteArray block;
    // Copies exactly the size known at the start, so a file that grows meanwhile is copied only up
    // to that size.
    qint64 left = Source.size();
    while (left > 0) {
        block = Source.read(qMin(left, CopyBlockSize));
        if (block.isEmpty()) {
            // An empty read before the expected end with no device error means the file is shorter
            // than its size, which is reported as EIO.
            const int err = Source.error() == QFileDevice::NoError ? EIO : errno;
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(SourceFileName, Source.errorString()), err);
        }
        if (Dest.write(block) != block.size()) {
            const int err = errno;
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(DestFileName, Dest.errorString()), err);
        }
        left -= block.size();
    }
}

QString IncludeBackslash(const QString& Path)
{
    const QString path = Trim(Path);
    // For example, " /tmp " gives "/tmp/", and "/tmp/" stays as it is.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool DirExists(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isDir(); }
