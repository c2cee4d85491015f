#include "uFileDigest.h"
#include <QCryptographicHash>
#include <QFile>

QByteArray FileSha256Hex(const QString& path, QString* error)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return hash.result().toHex();
}
