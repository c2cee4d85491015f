#include "uSaveFile.h"
#include "uSysUtils.h"
#include <QSaveFile>
#include <cerrno>

void SaveFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill)
{
    // QSaveFile writes into a hidden temporary file beside the target (or an unnamed one) that
    // no "*.xml" mask matches, and renames it over the target only in commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()), err);
    }
    try {
        fill(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit()) {
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()), err);
    }
}
