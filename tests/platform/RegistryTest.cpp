/*
 * Tests TRegistry, which keeps registry-style integer values in one settings file per root key,
 * named after the root, under XDG_CONFIG_HOME. Keys are backslash-separated paths and value names
 * are taken whole. A value counts as present only when its stored text is a 32-bit integer. Writes
 * that cannot reach the file are refused and leave nothing behind for later writes to carry in.
 */
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "../common/TestSupport.h"
#include <QFileInfo>
#include <QDir>
#include <QSettings>
#include <limits>
#include <gtest/gtest.h>

using namespace platform;

TEST(Registry, ValuesLiveInOneFilePerRootUnderTheUsersConfigFolder)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // The path is the config folder, a fixed subfolder and the root's name with .conf.
    EXPECT_EQ(reg.FileName(), QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Tarnwick/HKEY_LOCAL_MACHINE.conf")));

    const QString key = QStringLiteral("Software\\Olvane\\RegistryTest\\FormInfo");
    EXPECT_FALSE(reg.KeyExists(key));
    EXPECT_FALSE(reg.ValueExists(key, QStringLiteral("Top")));
    // A missing value yields the given default.
    EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Top"), -7), -7);

    reg.WriteInteger(key, QStringLiteral("Top"), -40);
    // The largest qint32 and a value name with a colon and a space must both round-trip.
    reg.WriteInteger(key, QStringLiteral("From: Width"), 2147483647);
    EXPECT_TRUE(QFile::exists(reg.FileName()));
    // Another registry object (a later call) sees them, and the keys above exist.
    const TRegistry again(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(again.ReadInteger(key, QStringLiteral("Top"), 0), -40);
    EXPECT_EQ(again.ReadInteger(key, QStringLiteral("From: Width"), 0), 2147483647);
    EXPECT_TRUE(again.ValueExists(key, QStringLiteral("Top")));
    EXPECT_TRUE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest")));
    EXPECT_TRUE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest\\")));
    // Form is a prefix of FormInfo but not a key: keys match whole parts.
    EXPECT_FALSE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest\\Form")));
    EXPECT_FALSE(again.KeyExists(QStringLiteral("software\\olvane\\registrytest"))); // kept as given
    // Another root is another file.
    EXPECT_FALSE(TRegistry(QStringLiteral("HKEY_CURRENT_USER")).KeyExists(key));

    // Deleting a parent key removes everything beneath it.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software\\Olvane\\RegistryTest")));
    EXPECT_FALSE(again.KeyExists(key));
}

TEST(Registry, ValueNamesAndKeyPartsAreNamesNotPaths)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString key = QStringLiteral("Software\\Olvane\\RegistryNames\\a/b");
    // A slash, a backslash, a literal %2F and a bare % must each name one value, not a path and
    // not one another.
    const QString names[] = { QStringLiteral("From/To: Width"), QStringLiteral("Size\\Bytes"), QStringLiteral("From%2FTo: Width"), QStringLiteral("100%") };
    qint32 number = 0;
    for (const QString& name : names)
        reg.WriteInteger(key, name, ++number);
    number = 0;
    for (const QString& name : names)
        EXPECT_EQ(reg.IntegerValue(key, name), ++number) << qPrintable(name);
    // The slash in a/b belongs to one key name, so there is no key a.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Olvane\\RegistryNames\\a")));
    EXPECT_FALSE(reg.KeyExists(key + QStringLiteral("\\From")));
    EXPECT_FALSE(reg.KeyExists(key + QStringLiteral("\\Size")));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software\\Olvane\\RegistryNames")));
}

// A file that cannot be written: a batch is refused whole, and none of it stays pending for a
// later write to carry into the file (QSettings keeps what it could not write of a file it has
// read, for the whole process).
TEST(Registry, ARefusedWriteLeavesNothingBehind)
{
    // A root of its own gives a file that can be made unwritable without touching the other roots.
    TRegistry reg(QStringLiteral("HKEY_REGISTRY_TEST_BLOCKED"));
    const QString key = QStringLiteral("Software\\Olvane\\Blocked");
    reg.WriteInteger(key, QStringLiteral("Kept"), 9);
    {
        // The file is unwritable only inside this block.
        testsupport::UnwritableFile unwritable(reg.FileName());
        if (!unwritable.Ok())
            GTEST_SKIP() << "no way to make a file unwritable here";
        // The whole batch is refused; Kept, part of it, stays 9, as checked below.
        EXPECT_FALSE(reg.WriteIntegers({ { key, QStringLiteral("Top"), 1 }, { key, QStringLiteral("Kept"), 2 } }));
        try {
            // A single write reports failure by throwing Exception instead of returning false.
            reg.WriteInteger(key, QStringLiteral("Width"), 3);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Failed to set data for 'Width'"));
        }
        EXPECT_FALSE(reg.IntegerValue(key, QStringLiteral("Top")));
        EXPECT_FALSE(reg.IntegerValue(key, QStringLiteral("Width")));
        EXPECT_EQ(reg.IntegerValue(key, QStringLiteral("Kept")), 9);
    }
    // Once the file is writable again, this write must not also bring in the refused Top and
    // Width.
    reg.WriteInteger(key, QStringLiteral("Height"), 4);
    EXPECT_EQ(reg.IntegerValue(key, QStringLiteral("Height")), 4);
    const QByteArray file = testsupport::readFile(reg.FileName());
    EXPECT_FALSE(file.contains("Top")) << file.constData();
    EXPECT_FALSE(file.contains("Width")) << file.constData();
    EXPECT_TRUE(file.contains("Kept=9")) << file.constData();
    // Removes the whole tree this test created in its file.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software")));
}

TEST(Registry, AValueIsPresentOnlyAsA32BitInteger)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString key = QStringLiteral("Software\\Olvane\\RegistryTypes");
    const struct {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        { "12", 12 },
        { "-2147483648", std::numeric_limits<qint32>::min() },
        { "2147483648", std::nullopt },
        { "12px", std::nullopt },
        { "1.5", std::nullopt },
        { "", std::nullopt },
        { "true", std::nullopt },
    };
    for (const auto& c : cases) {
        {
            // Writes raw text straight into the file under slash-separated groups; the inner scope
            // destroys the QSettings, which writes the file out before reg reads it.
            QSettings file(reg.FileName(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Software/Olvane/RegistryTypes/Value"), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(reg.IntegerValue(key, QStringLiteral("Value")), c.value) << c.text;
        // ReadInteger falls back to the default whenever IntegerValue is empty.
        EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Value"), -7), c.value.value_or(-7)) << c.text;
    }
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software\\Olvane\\RegistryTypes")));
}
