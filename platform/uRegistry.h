// The registry, in place of the desktop's: one QSettings file in the native format under the
// user's configuration folder per root key ($XDG_CONFIG_HOME/Tarnwick/<root>.conf). Key paths
// are given as on the desktop, "\"-separated ("Software\Olvane\Quendal"), and kept as given:
// each part is one settings group, and letter case counts. A key exists while it holds a value
// somewhere below it. Key parts and value names are names as on the desktop: a "/" in a key part,
// or a "/" or "\" in a value name, is part of the name (kept percent-encoded in the file), never a
// separator.
#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace platform {

// One 32-bit value to write: its key, its name and the number.
struct TRegistryValue {
    QString Key;
    QString Name;
    qint32 Value = 0;
};

inline const QString HKEY_LOCAL_MACHINE = QStringLiteral("HKEY_LOCAL_MACHINE");

class TRegistry {
public:
    explicit TRegistry(const QString& RootKey);

    const QString& RootKey() const { return FRootKey; }
    // The settings file of the root.
    QString FileName() const;

    bool KeyExists(const QString& Key) const;
    // Deletes the key with everything below it. True when it is gone afterwards (also when it was
    // never there); false when it is still there, as when the file cannot be written.
    bool DeleteKey(const QString& Key);

    // 32-bit values (the desktop's DWORD). WriteInteger makes the key when missing and raises
    // Exception "Failed to set data for '<name>'" when the file cannot be written.
    void WriteInteger(const QString& Key, const QString& Name, qint32 Value);
    // Writes all the values with one flush of the file, later ones over earlier ones of the same
    // name. False when the file cannot be written; none of them is kept then, not even in memory
    // for a later write to carry along.
    bool WriteIntegers(const QList<TRegistryValue>& Values);
    bool ValueExists(const QString& Key, const QString& Name) const;
    // The value when it is there and reads as a 32-bit integer; any other value counts as absent.
    std::optional<qint32> IntegerValue(const QString& Key, const QString& Name) const;
    // Def when the value is absent by the rule of IntegerValue.
    qint32 ReadInteger(const QString& Key, const QString& Name, qint32 Def) const;

private:
    QString FRootKey;
};

} // namespace platform
