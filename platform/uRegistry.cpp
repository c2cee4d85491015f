#include "uRegistry.h"
#include "uSysUtils.h"
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform {

namespace {

// "Software\Olvane\\Quendal\" -> "Software/Olvane/Quendal": empty parts are dropped, as the
// desktop's registry does with doubled and trailing separators.
QString GroupOf(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

std::unique_ptr<QSettings> Open(const QString& rootKey)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwick"), rootKey);
}

bool HasKey(QSettings& settings, const QString& group)
{
    if (group.isEmpty())
        return true; // the root itself
    settings.beginGroup(group);
    const bool found = !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
    settings.endGroup();
    return found;
}

} // namespace

TRegistry::TRegistry(const QString& RootKey)
    : FRootKey(RootKey)
{
}

QString TRegistry::FileName() const
{
    return Open(FRootKey)->fileName();
}

bool TRegistry::KeyExists(const QString& Key) const
{
    auto settings = Open(FRootKey);
    return HasKey(*settings, GroupOf(Key));
}

bool TRegistry::DeleteKey(const QString& Key)
{
    const QString group = GroupOf(Key);
    if (group.isEmpty())
        return false; // the root cannot be deleted
    auto settings = Open(FRootKey);
    if (!HasKey(*settings, group))
        return true;
    // Kept to be put back: QSettings holds a change it could not write for the whole process
    // and writes it with a later change, so a refused deletion would seem done and happen later.
    QList<QPair<QString, QVariant>> values;
    settings->beginGroup(group);
    for (const QString& name : settings->allKeys())
        values.append({ group + QLatin1Char('/') + name, settings->value(name) });
    settings->endGroup();

    settings->remove(group);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    for (const auto& [name, value] : values)
        settings->setValue(name, value);
    return false;
}

void TRegistry::WriteInteger(const QString& Key, const QString& Name, qint32 Value)
{
    auto settings = Open(FRootKey);
    settings->beginGroup(GroupOf(Key));
    settings->setValue(Name, Value);
    settings->endGroup();
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw Exception(QStringLiteral("Failed to set data for '%1'").arg(Name));
}

bool TRegistry::ValueExists(const QString& Key, const QString& Name) const
{
    auto settings = Open(FRootKey);
    settings->beginGroup(GroupOf(Key));
    return settings->contains(Name);
}

qint32 TRegistry::ReadInteger(const QString& Key, const QString& Name, qint32 Def) const
{
    auto settings = Open(FRootKey);
    settings->beginGroup(GroupOf(Key));
    bool ok = false;
    const qint32 value = settings->value(Name).toInt(&ok);
    return ok ? value : Def;
}

} // namespace platform
