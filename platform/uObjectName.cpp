/*
 * Maps a name to one that the file system and the shared-memory namespace accept, and returns
 * plain names as given.
 */
#include "uObjectName.h"
#include <QCryptographicHash>

namespace platform {

QString PlainObjectName(const QString& name)
{
    QString plain;
    for (const QChar ch : name) {
        const bool ok = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-') || ch == QLatin1Char('_') || ch == QLatin1Char('.');
        plain += ok ? ch : QLatin1Char('_');
    }
    if (plain == name && !name.isEmpty() && name.size() <= 100 && !name.startsWith(QLatin1Char('.')))
        return name;
    // Only the first 16 hex digits are kept: "a b" becomes "a_b-" followed by them, so it does not
    // collide with the plain name "a_b".
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return plain.left(80) + QLatin1Char('-') + QString::fromLatin1(hash);
}

} // namespace platform
