/*
 * Tests ReadIniStr and WriteIniStr on files inside a temporary folder. Reads trim and case-fold
 * section and key names, give an empty string for a missing file, section or key, and never create
 * a file. Writes create the file and section, store the value exactly as given, keep long values
 * whole, and throw EIniFileException when the file cannot be written.
 */
#include "platform/uIniFile.h"
#include "util/Zothrtns.h"
#include "TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class IniStrTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Defaults to Language.INI; the temporary folder and its files are removed along with the
    // fixture.
    QString path(const QString& name = QStringLiteral("Language.INI")) const { return dir.filePath(name); }
};

} // namespace

TEST_F(IniStrTest, ReadTrimsSectionAndKeyAndGivesEmptyWhenMissing)
{
    writeFile(path(), "[Setup]\r\nRecStrFileName=english.lng\r\nOther=x\r\n");
    EXPECT_EQ(ReadIniStr(path(), QStringLiteral("  Setup "), QStringLiteral(" RecStrFileName ")), QStringLiteral("english.lng"));
    // Lower-case names with tabs, line breaks or control characters around them still match the
    // same entry.
    EXPECT_EQ(ReadIniStr(path(), QStringLiteral("\tsetup\r\n"), QStringLiteral("recstrfilename\x01")), QStringLiteral("english.lng"));
    EXPECT_EQ(ReadIniStr(path(), QStringLiteral("Setup"), QStringLiteral("Missing")), QString());
    EXPECT_EQ(ReadIniStr(path(), QStringLiteral("Missing"), QStringLiteral("RecStrFileName")), QString());
    EXPECT_EQ(ReadIniStr(path(QStringLiteral("absent.ini")), QStringLiteral("Setup"), QStringLiteral("RecStrFileName")), QString());
    // Reading a missing file must not create it.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.ini")))); // reading creates nothing
}

TEST_F(IniStrTest, WriteCreatesFileAndSectionUnderTrimmedNamesAndKeepsTheValueWhole)
{
    const QString file = path(QStringLiteral("new.ini"));
    WriteIniStr(file, QStringLiteral(" Setup "), QStringLiteral("  RecStrFileName\t"), QStringLiteral("  arabic.lng  "));
    // The value goes to the file as given; the INI rules trim it again on reading.
    EXPECT_EQ(readFile(path(QStringLiteral("new.ini"))), QByteArray("[Setup]\nRecStrFileName=  arabic.lng  \n"));
    EXPECT_EQ(ReadIniStr(file, QStringLiteral("Setup"), QStringLiteral("RecStrFileName")), QStringLiteral("arabic.lng"));

    // An empty value keeps the key in the file with nothing after the equals sign; it does not
    // remove the key.
    WriteIniStr(file, QStringLiteral("Setup"), QStringLiteral("RecStrFileName"), QString());
    WriteIniStr(file, QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("\"quoted\""));
    EXPECT_EQ(readFile(path(QStringLiteral("new.ini"))), QByteArray("[Setup]\nRecStrFileName=\n[Other]\nKey=\"quoted\"\n"));
    // Surrounding double quotes are stored in the file but removed on reading.
    EXPECT_EQ(ReadIniStr(file, QStringLiteral("Other"), QStringLiteral("Key")), QStringLiteral("quoted"));

    // Long values are not cut (the desktop's reader stopped at 2,047 characters).
    const QString longValue(5000, QLatin1Char('v'));
    WriteIniStr(file, QStringLiteral("Other"), QStringLiteral("Long"), longValue);
    EXPECT_EQ(ReadIniStr(file, QStringLiteral("Other"), QStringLiteral("Long")), longValue);
}

TEST_F(IniStrTest, FailedWriteRaisesTheIniError)
{
    // A plain file named "plain" means the target's parent folder cannot exist, so the write must
    // fail.
    writeFile(path(QStringLiteral("plain")), "not a folder");
    const QString file = path(QStringLiteral("plain/Language.INI"));
    try {
        WriteIniStr(file, QStringLiteral("Setup"), QStringLiteral("RecStrFileName"), QStringLiteral("x"));
        // Reached only if WriteIniStr returned without throwing.
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        // The message carries the full path as given, folder included.
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to %1").arg(file));
    }
}
