// A program folder of its own for the translation tests: "Language.INI" and the language files
// lie in a temporary folder, and the translation module is started on that "Language.INI".
#pragma once
#include "TestSupport.h"
#include "util/zInter.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Texts in test failures as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace langtest {

class TLanguageFolder {
public:
    TLanguageFolder() { EXPECT_TRUE(FTemp.isValid()); }
    ~TLanguageFolder() { MakeWritable(IniPath()); }

    QString Path(const QString& name = QString()) const { return FTemp.path() + QLatin1Char('/') + name; }
    QString IniPath() const { return Path(QStringLiteral("Language.INI")); }

    // Writes a language file of these bytes and gives its full path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const
    {
        testsupport::writeFile(Path(name), bytes);
        return Path(name);
    }
    void WriteIni(const QString& recStrFileName) const
    {
        testsupport::writeFile(IniPath(), "[Setup]\nRecStrFileName=" + recStrFileName.toUtf8() + "\n");
    }
    QByteArray ReadIni() const { return testsupport::readFile(IniPath()); }

    // Makes a file that this user cannot replace: read-only where permissions bind, immutable for
    // root (which permissions do not stop). False when neither can be had here.
    static bool MakeUnwritable(const QString& path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        if (!CanReplace(path))
            return true;
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        return !chattr.isEmpty() && QProcess::execute(chattr, { QStringLiteral("+i"), path }) == 0 && !CanReplace(path);
    }
    static void MakeWritable(const QString& path)
    {
        if (!QFile::exists(path))
            return;
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        if (!chattr.isEmpty())
            QProcess::execute(chattr, { QStringLiteral("-i"), path });
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

private:
    static bool CanReplace(const QString& path) { return QFile(path).open(QIODevice::ReadWrite); }

    QTemporaryDir FTemp;
};

} // namespace langtest
