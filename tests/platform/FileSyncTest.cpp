// Syncing a folder's entries: done for a folder that is there, refused for one that is not.
#include "platform/uFileSync.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FileSyncTest, SyncFolderSyncsAnExistingFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(SyncFolder(dir.path()));
    EXPECT_TRUE(SyncFolder(dir.path() + QStringLiteral("/")));
    EXPECT_FALSE(SyncFolder(dir.path() + QStringLiteral("/missing/")));
    // A file is not a folder.
    QFile file(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(SyncFolder(file.fileName()));
}
