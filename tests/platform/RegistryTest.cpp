#include "platform/uRegistry.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(Registry, ValuesLiveInOneFilePerRootUnderTheUsersConfigFolder)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.FileName(), QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Tarnwick/HKEY_LOCAL_MACHINE.conf")));

    const QString key = QStringLiteral("Software\\Olvane\\RegistryTest\\FormInfo");
    EXPECT_FALSE(reg.KeyExists(key));
    EXPECT_FALSE(reg.ValueExists(key, QStringLiteral("Top")));
    EXPECT_EQ(reg.ReadInteger(key, QStringLiteral("Top"), -7), -7);

    reg.WriteInteger(key, QStringLiteral("Top"), -40);
    reg.WriteInteger(key, QStringLiteral("From: Width"), 2147483647);
    EXPECT_TRUE(QFile::exists(reg.FileName()));
    // Another registry object (a later call) sees them, and the keys above exist.
    const TRegistry again(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(again.ReadInteger(key, QStringLiteral("Top"), 0), -40);
    EXPECT_EQ(again.ReadInteger(key, QStringLiteral("From: Width"), 0), 2147483647);
    EXPECT_TRUE(again.ValueExists(key, QStringLiteral("Top")));
    EXPECT_TRUE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest")));
    EXPECT_TRUE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest\\")));
    EXPECT_FALSE(again.KeyExists(QStringLiteral("Software\\Olvane\\RegistryTest\\Form")));
    EXPECT_FALSE(again.KeyExists(QStringLiteral("software\\olvane\\registrytest"))); // kept as given
    // Another root is another file.
    EXPECT_FALSE(TRegistry(QStringLiteral("HKEY_CURRENT_USER")).KeyExists(key));

    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software\\Olvane\\RegistryTest")));
    EXPECT_FALSE(again.KeyExists(key));
}
