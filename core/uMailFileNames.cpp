/*
 * Turns an attachment's name into a bare, safe file name, then finds a free path for it by trying
 * NumberedName with a rising n until the path is neither on disk nor already given out.
 * TAttachmentNames shares two hashes: FNext holds where each folder-and-name search resumes, and
 * FGiven holds each path handed out, with the key and number GiveBack needs to rewind FNext.
 */
#include "uMailFileNames.h"
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

namespace {

// Longest file name most Linux file systems take, in bytes of its UTF-8 form.
constexpr qsizetype kMaxNameBytes = 255;

// Keeps the suffix when it takes at most half the room and cuts the base from its end; a longer
// suffix is dropped and the whole name is cut.
QString ShortenName(const QString& name, qsizetype maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const QFileInfo info(name);
    QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    if (suffix.toUtf8().size() > maxBytes / 2)
        suffix.clear();
    QString base = suffix.isEmpty() ? name : info.completeBaseName();
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > maxBytes)
        base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
    return base + suffix;
}

} // namespace

QString SafeAttachmentName(const QString& name, const QString& mimeType)
{
    QString bare = name;
    // Keeps what follows the last separator of either kind.
    const qsizetype cut = std::max(bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        bare = bare.mid(cut + 1);
    for (QChar& c : bare) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    bare = bare.trimmed();
    // These name the folder itself or its parent, so they count as empty.
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        bare.clear();
    if (bare.isEmpty()) {
        const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
        bare = suffix.isEmpty() ? QStringLiteral("attachment") : QStringLiteral("attachment.") + suffix;
    }
    // Room for " (n)" when the name is taken.
    return ShortenName(bare, kMaxNameBytes - 12);
}

QString NumberedName(const QString& name, int n)
{
    if (n == 0)
        return name;
    const QFileInfo info(name);
    // ".bashrc" has an empty complete base, so it is numbered whole as ".bashrc (1)"; "a.tar.gz"
    // with 2 gives "a.tar (2).gz".
    const bool hasSuffix = !info.suffix().isEmpty() && !info.completeBaseName().isEmpty();
    const QString base = hasSuffix ? info.completeBaseName() : name;
    const QString suffix = hasSuffix ? QLatin1Char('.') + info.suffix() : QString();
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
}

QString FreeAttachmentPath(const QString& folder, const QString& name)
{
    // A fresh name store on each call remembers nothing, so the search always starts at the bare
    // name.
    return TAttachmentNames().FreePath(folder, name);
}

bool TAttachmentNames::Exists(const QString& path)
{
    ++FProbes;
    return FGiven.contains(path) || QFileInfo::exists(path);
}

QString TAttachmentNames::FreePath(const QString& folder, const QString& name)
{
    const QString key = folder + QLatin1Char('/') + name;
    auto next = FNext.find(key);
    if (next == FNext.end())
        next = FNext.insert(key, 0);  // the bare name first
    // Starts at the remembered number, so the names given before it are not probed again.
    for (int n = next.value();; ++n) {
        const QString path = folder + NumberedName(name, n);
        if (!Exists(path)) {
            next.value() = n + 1;
            FGiven.insert(path, {key, n});
            return path;
        }
    }
}

void TAttachmentNames::GiveBack(const QString& path)
{
    const auto given = FGiven.constFind(path);
    if (given == FGiven.cend())
        return;
    // The search for its name starts at it again; the names given after it are still taken.
    if (given->Number == 0) {
        // Giving back the bare name drops the entry, so the next search starts at 0 again.
        FNext.remove(given->Key);
    } else {
        const auto next = FNext.find(given->Key);
        // Only rewinds: a lower start that is already remembered stays.
        if (next != FNext.end() && next.value() > given->Number)
            next.value() = given->Number;
    }
    FGiven.erase(given);
}

QString FreeInboxPath(const QString& folder, const QDateTime& when)
{
    // Steps one second at a time until no file of that name exists.
    for (QDateTime stamp = when;; stamp = stamp.addSecs(1)) {
        const QString path = folder + stamp.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xml");
        if (!QFileInfo::exists(path))
            return path;
    }
}

