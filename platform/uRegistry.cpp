#include "uRegistry.h"
#include "uSysUtils.h"
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform {

namespace {

// A desktop name as one settings name: QSettings reads "/" and "\" as group separators, so they
// are percent-encoded, and "%" as well, so that no two names meet.
QString StoredName(const QString& name)
{
    QString stored = name;
    stored.replace(QLatin1Char('%'), QLatin1String("%25"));
    stored.replace(QLatin1Char('/'), QLatin1String("%2F"));
    stored.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return stored;
}

// "Software\Olvane\\Quendal\" -> "Software/Olvane/Quendal": empty parts are dropped, as the
// desktop's registry does with doubled and trailing separators.
QString GroupOf(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = StoredName(part);
    return parts.join(QLatin1Char('/'));
}

// The settings name of a value below the root.
QString PathOf(const QString& key, const QString& name)
{
    const QString group = GroupOf(key);
    return group.isEmpty() ? StoredName(name) : group + QLatin1Char('/') + StoredName(name);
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
    if (!WriteIntegers({ { Key, Name, Value } }))
        throw Exception(QStringLiteral("Failed to set data for '%1'").arg(Name));
}

bool TRegistry::WriteIntegers(const QList<TRegistryValue>& Values)
{
    auto settings = Open(FRootKey);
    // What each name held before, to be put back: QSettings keeps a change it could not write
    // for the whole process and writes it with a later change.
    QList<QPair<QString, QVariant>> before;
    for (const TRegistryValue& value : Values) {
        const QString path = PathOf(value.Key, value.Name);
        before.append({ path, settings->value(path) });
        settings->setValue(path, value.Value);
    }
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return true;
    for (auto it = before.crbegin(); it != before.crend(); ++it) {
        if (it->second.isValid())
            settings->setValue(it->first, it->second);
        else
            settings->remove(it->first);
    }
    return false;
}

bool TRegistry::ValueExists(const QString& Key, const QString& Name) const
{
    return Open(FRootKey)->contains(PathOf(Key, Name));
}

std::optional<qint32> TRegistry::IntegerValue(const QString& Key, const QString& Name) const
{
    // Read as text, which QString checks for the range of 32 bits (a QVariant conversion wraps).
    bool ok = false;
    const qint32 value = Open(FRootKey)->value(PathOf(Key, Name)).toString().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint32 TRegistry::ReadInteger(const QString& Key, const QString& Name, qint32 Def) const
{
    return IntegerValue(Key, Name).value_or(Def);
}

} // namespace platform
