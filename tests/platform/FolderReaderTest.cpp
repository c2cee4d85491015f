/*
 * Checks TFolderReader, which lists a folder's entries with a kind, a hidden flag, a size and
 * modification seconds, and LocalDateTimeOf, which splits seconds into local calendar fields. Each
 * test builds its folder in a QTemporaryDir and calls Open before ReadAll. The cases cover links
 * judged by their target, a FIFO and a dangling link, a name that is not UTF-8, thousands of files
 * with a callback passed to ReadAll, a failed Open, and the TZ variable.
 */
#include "platform/uFolderReader.h"
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The result is keyed by Name, so callers look entries up without depending on the order ReadAll
// gives them in. A failed Open is recorded as a test failure, but the read still runs.
std::map<QString, TFolderEntry> ReadByName(const QString& folder)
{
    TFolderReader reader;
    EXPECT_TRUE(reader.Open(folder));
    std::vector<TFolderEntry> entries;
    reader.ReadAll(entries);
    std::map<QString, TFolderEntry> byName;
    for (const TFolderEntry& e : entries)
        byName[e.Name] = e;
    return byName;
}

} // namespace

TEST(FolderReader, EntriesCarryKindsByTargetSizesAndHiddenNames)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    testsupport::writeFile(root + "plain.xml", QByteArray(5, 'x'));
    testsupport::writeFile(root + ".hidden.xml", QByteArray(3, 'x'));
    QDir().mkpath(root + "sub");
    QDir().mkpath(root + ".dotdir");
    // Relative link targets resolve against the link's own folder. The table below expects links
    // to take the kind and size of their target: tofile.xml is a File of 5 bytes.
    ASSERT_EQ(symlink("plain.xml", QFile::encodeName(root + "tofile.xml").constData()), 0);
    ASSERT_EQ(symlink("sub", QFile::encodeName(root + "tofolder").constData()), 0);
    // A link to nothing and a FIFO are both expected as Other with size 0, whatever their
    // extension says.
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(root + "dangling.xml").constData()), 0);
    ASSERT_TRUE(testsupport::makeFifo(root + "pipe.xml"));
    // Bytes that are not UTF-8: as text they would name another file.
    const QByteArray notUtf8 = QFile::encodeName(root) + "bad\xff.xml";
    {
        // The name is passed as raw bytes to fopen, so no QString conversion can change it before
        // the file is made.
        FILE* f = std::fopen(notUtf8.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    // The folder holds eleven entries here, the non-UTF-8 file among them, while the table below
    // has ten. The size check therefore requires that entry to be left out of the result.
    const auto byName = ReadByName(root);
    // The folder's own clean-up cannot name it either.
    EXPECT_EQ(unlink(notUtf8.constData()), 0);
    struct Expected {
        QString name;
        TFolderEntryKind kind;
        bool hidden;
        qint64 size;
    };
    // Folders are expected with size 0. A leading dot makes a name hidden, except for . and ..
    const Expected expected[] = {
        { ".", TFolderEntryKind::Folder, false, 0 },
        { "..", TFolderEntryKind::Folder, false, 0 },
        { "plain.xml", TFolderEntryKind::File, false, 5 },
        { ".hidden.xml", TFolderEntryKind::File, true, 3 },
        { "sub", TFolderEntryKind::Folder, false, 0 },
        { ".dotdir", TFolderEntryKind::Folder, true, 0 },
        { "tofile.xml", TFolderEntryKind::File, false, 5 },
        { "tofolder", TFolderEntryKind::Folder, false, 0 },
        { "dangling.xml", TFolderEntryKind::Other, false, 0 },
        { "pipe.xml", TFolderEntryKind::Other, false, 0 },
    };
    EXPECT_EQ(byName.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        const auto it = byName.find(e.name);
        ASSERT_NE(it, byName.end());
        EXPECT_EQ(it->second.Kind, e.kind);
        EXPECT_EQ(it->second.Hidden, e.hidden);
        EXPECT_EQ(it->second.Size, e.size);
    }
}

TEST(FolderReader, ManyFilesAreLookedUpWhileTheCallerWorks)
{
    // Enough files for the lookups to be shared out; every one must come back with its size and
    // time, and the caller's work runs once, with every name there.
    QTemporaryDir dir;
    // Sizes cycle through 0 to 6 bytes by k % 7, so each size can be checked against the number in
    // its name: f10 holds 10 % 7 = 3 bytes.
    const int count = 3000;
    for (int k = 0; k < count; ++k)
        testsupport::writeFile(dir.path() + QStringLiteral("/f%1").arg(k), QByteArray(k % 7, 'x'));
    const QString first = dir.path() + "/f0";
    // utimensat takes the access time first, left unchanged by UTIME_OMIT, and then the
    // modification time. Only f0 gets this fixed value; every other file must report a larger one.
    timespec times[2] = { { 0, UTIME_OMIT }, { 1000000001, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(first).constData(), times, 0), 0);

    TFolderReader reader;
    ASSERT_TRUE(reader.Open(dir.path()));
    std::vector<TFolderEntry> entries;
    int calls = 0;
    size_t namesSeen = 0;
    // The callback records entries.size() at the moment it runs. Expecting count + 2, the files
    // plus . and .., means every name is already in the vector by then.
    reader.ReadAll(entries, [&] {
        ++calls;
        namesSeen = entries.size();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(namesSeen, static_cast<size_t>(count + 2));
    int files = 0;
    for (const TFolderEntry& e : entries) {
        // Skips the . and .. folders, which have no number in their name.
        if (e.Kind != TFolderEntryKind::File)
            continue;
        ++files;
        EXPECT_EQ(e.Size, e.Name.mid(1).toInt() % 7) << e.Name.toStdString();
        if (e.Name == "f0")
            EXPECT_EQ(e.ModifiedSeconds, 1000000001);
        else
            EXPECT_GT(e.ModifiedSeconds, 1000000001);
    }
    EXPECT_EQ(files, count);
}

TEST(FolderReader, MissingFolderOrAFileDoesNotOpen)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.path() + "/file", "x");
    TFolderReader reader;
    // Open fails both on a missing path and on a regular file. ReadAll after a failed Open leaves
    // the vector empty.
    EXPECT_FALSE(reader.Open(dir.path() + "/missing"));
    EXPECT_FALSE(reader.Open(dir.path() + "/file"));
    std::vector<TFolderEntry> entries;
    reader.ReadAll(entries);
    EXPECT_TRUE(entries.empty());
}

TEST(FolderReader, LocalTimeFollowsTheTimeZone)
{
    // Saves whether TZ was set as well as its value, so an unset TZ is unset again rather than
    // left empty. It is restored before any check runs, and tzset is called after each change so
    // local time uses the new zone.
    const QByteArray old = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-07-01 10:20:31 UTC is summer time in Berlin, 2026-01-01 23:59:59 UTC already the next day.
    const TLocalDateTime summer = LocalDateTimeOf(1782901231);
    const TLocalDateTime winter = LocalDateTimeOf(1767311999);
    if (hadTz)
        setenv("TZ", old.constData(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(summer.Year, 2026);
    EXPECT_EQ(summer.Month, 7);
    EXPECT_EQ(summer.Day, 1);
    EXPECT_EQ(summer.Hour, 12);
    EXPECT_EQ(summer.Minute, 20);
    EXPECT_EQ(summer.Second, 31);
    EXPECT_EQ(winter.Year, 2026);
    EXPECT_EQ(winter.Month, 1);
    EXPECT_EQ(winter.Day, 2);
    EXPECT_EQ(winter.Hour, 0);
    EXPECT_EQ(winter.Second, 59);
}
