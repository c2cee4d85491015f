#include "uMailCompose.h"
#include "core/uMailFileNames.h"
#include "platform/uRegularFile.h"
#include "platform/uSysUtils.h"
#include "util/Base64.h"
#include "util/uSaveFile.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

// The longest address a mail server takes (RFC 5321's path limit less its brackets).
constexpr qsizetype MaxAddressLength = 254;

// Read in whole groups of three bytes, so that every chunk encodes without padding but the last.
constexpr qint64 EncodeChunkBytes = 3 * 256 * 1024;

// The largest file whose Base64 text a byte array holds.
constexpr qint64 MaxEncodedFileBytes = qint64(1) << 30;

} // namespace

QStringList SplitAddresses(const QString& Text)
{
    QStringList list;
    const QString text = Trim(Text);
    if (text.isEmpty())
        return list;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString part = Trim(piece);
        if (!part.isEmpty())
            list.append(part);
    }
    return list;
}

bool IsValidAddress(const QString& A)
{
    if (A.isEmpty() || A.size() > MaxAddressLength)
        return false;
    for (const QChar c : A)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control || c.isSpace())
            return false;
    const qsizetype at = A.indexOf(QLatin1Char('@'));
    if (at <= 0 || A.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    if (A.indexOf(QLatin1Char('.'), at + 1) < 0)
        return false;
    return !A.endsWith(QLatin1Char('.')) && !A.endsWith(QLatin1Char('@'));
}

QString BareName(const QString& Filename)
{
    const qsizetype cut = std::max(Filename.lastIndexOf(QLatin1Char('/')), Filename.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? Filename : Filename.mid(cut + 1);
}

QByteArray EncodeFileBase64(const QString& Path)
{
    QFile file;
    QString why;
    if (!platform::OpenRegularFileForReading(file, Path, &why))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(Path, why), errno);
    // The text is made at its final size and filled chunk by chunk: the file's bytes are never
    // held whole beside their Base64 form.
    const qint64 size = file.size();
    // The Base64 text of a larger file would not fit into one byte array.
    if (size > MaxEncodedFileBytes)
        throw EInOutError(QStringLiteral("The file \"%1\" is too large to attach (%2 bytes).").arg(Path).arg(size), EFBIG);
    QByteArray text(EncodedLength(quint32(size)), Qt::Uninitialized);
    QByteArray chunk(std::min<qint64>(EncodeChunkBytes, size), Qt::Uninitialized);
    qint64 done = 0;
    char* out = text.data();
    while (done < size) {
        const qint64 want = std::min<qint64>(EncodeChunkBytes, size - done);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = file.read(chunk.data() + got, want - got);
            if (n <= 0)
                throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(Path, file.errorString()), errno);
            got += n;
        }
        EncodeBase64Buffer(chunk.constData(), quint32(got), out);
        out += EncodedLength(quint32(got));
        done += got;
    }
    return text;
}

bool FileHoldsBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile file;
    if (!platform::OpenRegularFileForReading(file, Path) || file.size() != Bytes.size())
        return false;
    return file.readAll() == Bytes;
}

QString ExtractedName(const QString& Name)
{
    return SafeAttachmentName(Name, QString());
}

QString ExtractAttachmentFile(const QString& Folder, const QString& Name, const QByteArray& Bytes)
{
    const QString safe = ExtractedName(Name);
    for (int n = 0;; ++n) {
        const QString path = Folder + NumberedName(safe, n);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (FileHoldsBytes(path, Bytes))
                return path;
            continue;
        }
        SaveFileAtomically(path, [&Bytes, &path](QIODevice& file) {
            if (file.write(Bytes) != Bytes.size())
                throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()), errno);
        });
        return path;
    }
}
