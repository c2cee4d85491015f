#include "TestSupport.h"
#include "uSysUtils.h"
#include "util/Zfilrtns.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

QStringList Entries(const QString& dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name); }

// A file no one can read: without rights, or for root, who reads anything, a folder.
void MakeUnreadable(const QString& path)
{
    if (::geteuid() == 0) {
        QDir().mkpath(path);
    } else {
        writeFile(path, "secret");
        QFile::setPermissions(path, {});
    }
}

} // namespace

TEST(CopyFileByStream, CopiesEveryByteAndReplacesALargerFile)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.xml"));
    const QString dest = dir.filePath(QStringLiteral("dest.xml"));
    const QByteArray data = testsupport::allByteValues(5 * 1024 * 1024);
    writeFile(source, data);
    writeFile(dest, QByteArray(6 * 1024 * 1024, 'x'));
    CopyFileByStream(source, dest);
    EXPECT_TRUE(readFile(dest) == data);
    EXPECT_TRUE(readFile(source) == data);

    writeFile(source, {});
    CopyFileByStream(source, dest);
    EXPECT_TRUE(QFile::exists(dest));
    EXPECT_EQ(QFileInfo(dest).size(), 0);
    EXPECT_EQ(Entries(dir.path()), QStringList({ QStringLiteral("dest.xml"), QStringLiteral("source.xml") }));
}

TEST(CopyFileByStream, OneFileAsSourceAndDestinationRaisesBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("mail.xml"));
    const QByteArray data = testsupport::allByteValues(300000);
    writeFile(source, data);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(QFile::link(source, dir.filePath(QStringLiteral("symlink.xml"))));
    ASSERT_EQ(::link(source.toLocal8Bit().constData(), dir.filePath(QStringLiteral("hardlink.xml")).toLocal8Bit().constData()), 0);

    for (const QString& same : { source, dir.filePath(QStringLiteral("sub/../mail.xml")), dir.filePath(QStringLiteral("symlink.xml")),
             dir.filePath(QStringLiteral("hardlink.xml")) }) {
        SCOPED_TRACE(same.toStdString());
        EXPECT_THROW(CopyFileByStream(source, same), EInOutError);
        EXPECT_THROW(CopyFileByStream(same, source), EInOutError);
        EXPECT_TRUE(readFile(source) == data);
    }
    try {
        CopyFileByStream(source, source);
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\".").arg(source))) << qPrintable(e.Message());
    }
    EXPECT_EQ(Entries(dir.path()).size(), 4);
}

TEST(CopyFileByStream, AFailedCopyLeavesTheDestinationAsItWas)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.xml"));
    const QString dest = dir.filePath(QStringLiteral("dest.xml"));
    writeFile(source, testsupport::allByteValues(5 * 1024 * 1024));
    writeFile(dest, "the old destination");

    // Writing stops with EFBIG after 1 MB, in the middle of the copy.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        CopyFileByStream(source, dest);
    } catch (const EInOutError&) {
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(readFile(dest), QByteArray("the old destination"));
    EXPECT_EQ(Entries(dir.path()), QStringList({ QStringLiteral("dest.xml"), QStringLiteral("source.xml") }));
}

TEST(CopyFileByStream, ASourceThatCannotBeOpenedLeavesTheDestinationUntouched)
{
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("dest.xml"));
    writeFile(dest, "the old destination");
    const QString unreadable = dir.filePath(QStringLiteral("unreadable.xml"));
    MakeUnreadable(unreadable);
    for (const QString& source : { dir.filePath(QStringLiteral("missing.xml")), unreadable }) {
        try {
            CopyFileByStream(source, dest);
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\".").arg(source))) << qPrintable(e.Message());
        }
        EXPECT_EQ(readFile(dest), QByteArray("the old destination"));
        EXPECT_THROW(CopyFileByStream(source, dir.filePath(QStringLiteral("new.xml"))), EInOutError);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.xml"))));
    }
    // A destination in a folder that is not there.
    writeFile(dir.filePath(QStringLiteral("source.xml")), "data");
    EXPECT_THROW(CopyFileByStream(dir.filePath(QStringLiteral("source.xml")), dir.filePath(QStringLiteral("nowhere/dest.xml"))), EInOutError);
}

TEST(Filrtns, IncludeBackslash)
{
    const QList<QPair<QString, QString>> cases {
        { QString(), QStringLiteral("/") },
        { QStringLiteral("   "), QStringLiteral("/") },
        { QStringLiteral("/home/mail "), QStringLiteral("/home/mail/") },
        { QStringLiteral("\t /home/mail/\r\n"), QStringLiteral("/home/mail/") },
        { QStringLiteral("/home/mail/"), QStringLiteral("/home/mail/") },
        { QStringLiteral("a b"), QStringLiteral("a b/") },
        { QStringLiteral("/"), QStringLiteral("/") },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(IncludeBackslash(path), expected) << qPrintable(path);
}

TEST(Filrtns, DirExistsFollowsLinks)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    QDir().mkpath(dir.filePath(QStringLiteral("folder")));
    QFile::link(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("folderlink")));
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("danglinglink")));
    EXPECT_TRUE(DirExists(dir.path()));
    EXPECT_TRUE(DirExists(dir.filePath(QStringLiteral("folder/"))));
    EXPECT_TRUE(DirExists(dir.filePath(QStringLiteral("folderlink"))));
    EXPECT_FALSE(DirExists(dir.filePath(QStringLiteral("file"))));
    EXPECT_FALSE(DirExists(dir.filePath(QStringLiteral("danglinglink"))));
    EXPECT_FALSE(DirExists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(DirExists(QString()));
}
