#include "uSaveFile.h"
#include "uFileSync.h"
#include "uSysUtils.h"
#include <QFile>
#include <QSaveFile>
#include <cerrno>

namespace {

TOpenTemporaryHook& OpenTemporaryHook()
{
    static TOpenTemporaryHook hook;
    return hook;
}

int OpenTemporary(QSaveFile& file)
{
    if (const TOpenTemporaryHook& hook = OpenTemporaryHook())
        return hook(file);
    errno = 0;
    if (file.open(QIODevice::WriteOnly))
        return 0;
    return errno != 0 ? errno : EIO;
}

// The folder does not let the user create the temporary file.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM; }

void RewriteInPlace(const QString& path, const std::function<void(QIODevice&)>& fill)
{
    // Only a file that is there: the folder would not take a new one either.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) {
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()), err);
    }
    fill(file);
    if (!FlushToDisk(file)) {
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()), err);
    }
}

void Save(const QString& path, const std::function<void(QIODevice&)>& fill, bool inPlaceWhereRefused)
{
    // QSaveFile writes into a hidden temporary file beside the target (or an unnamed one) that
    // no "*.xml" mask matches, and renames it over the target only in commit().
    QSaveFile file(path);
    if (const int err = OpenTemporary(file)) {
        if (inPlaceWhereRefused && FolderRefuses(err)) {
            RewriteInPlace(path, fill);
            return;
        }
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

} // namespace

void SaveFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill)
{
    Save(path, fill, false);
}

void SaveFileOrRewriteInPlace(const QString& path, const std::function<void(QIODevice&)>& fill)
{
    Save(path, fill, true);
}

TOpenTemporaryHook SetOpenTemporaryHook(TOpenTemporaryHook hook)
{
    TOpenTemporaryHook previous = std::move(OpenTemporaryHook());
    OpenTemporaryHook() = std::move(hook);
    return previous;
}
