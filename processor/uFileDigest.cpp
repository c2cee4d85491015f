/*
 * Opens the path as a regular file and streams its content into a SHA-256 hash; on failure it
 * reports the opened file's own error, else the opener's reason.
 */
#include "uFileDigest.h"
#include "platform/uRegularFile.h"
#include <QCryptographicHash>
#include <QFile>

QByteArray FileSha256Hex(const QString& path, QString* error)
{
    QFile file;
    QString why;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!platform::OpenRegularFileForReading(file, path, &why) || !hash.addData(&file)) {
        if (error)
            *error = file.isOpen() ? file.errorString() : why;
        return {};
    }
    return hash.result().toHex();
}
