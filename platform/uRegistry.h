// The registry, in place of the desktop's: one QSettings file in the native format under the
// user's configuration folder per root key ($XDG_CONFIG_HOME/Tarnwick/<root>.conf). Key paths
// are given as on the desktop, "\"-separated ("Software\Olvane\Quendal"), and kept as given:
// each part is one settings group, and letter case counts. A key exists while it holds a value
// somewhere below it.
#pragma once
#include <QString>

namespace platform {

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
    bool ValueExists(const QString& Key, const QString& Name) const;
    // def when the value is missing or not a number.
    qint32 ReadInteger(const QString& Key, const QString& Name, qint32 Def) const;

private:
    QString FRootKey;
};

} // namespace platform
