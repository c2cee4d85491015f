#include "TestSupport.h"
#include "uSysUtils.h"
#include "util/Zfilrtns.h"
#include "util/uSaveFile.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Which file a path leads to: its inode, 0 when there is none.
quint64 Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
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

// How the copy goes by what making the temporary file beside the destination gives: where the
// folder refuses it, a destination that is there is emptied and written in place (the same file,
// not a new one renamed over it); with no destination to write, or any other failure, it raises
// and the folder stays as it was; where the folder takes it, a new file replaces the destination.
// The refusal is put in by the save's hook, so the cases run as root too.
TEST(CopyFileByStream, WhereTheFolderRefusesATemporaryFileTheDestinationIsRewrittenInPlace)
{
    const struct {
        const char* what;
        int refusal;  // the error of making the temporary file; 0: made the real way
        bool destThere;
        bool raises;
        bool inPlace;
    } cases[] = {
        { "the folder refuses by its permissions", EACCES, true, false, true },
        { "the folder refuses, being immutable", EPERM, true, false, true },
        { "nothing to rewrite", EACCES, false, true, false },
        { "the disk is full", ENOSPC, true, true, false },
        { "the folder takes it", 0, true, false, false },
    };
    const QByteArray data = testsupport::allByteValues(300000);
    const QByteArray old(400000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.xml"));
        const QString dest = dir.filePath(QStringLiteral("dest.xml"));
        writeFile(source, data);
        if (c.destThere)
            writeFile(dest, old);
        const quint64 before = Inode(dest);
        const int refusal = c.refusal;
        TOpenTemporaryHook previous = SetOpenTemporaryHook(refusal ? TOpenTemporaryHook([refusal](QSaveFile&) { return refusal; })
                                                                   : TOpenTemporaryHook());
        bool raised = false;
        try {
            CopyFileByStream(source, dest);
        } catch (const EInOutError&) {
            raised = true;
        }
        SetOpenTemporaryHook(std::move(previous));
        EXPECT_EQ(raised, c.raises);
        if (!c.raises) {
            EXPECT_TRUE(readFile(dest) == data);
            EXPECT_EQ(Inode(dest) == before, c.inPlace) << "rewritten in place, else replaced";
        } else if (c.destThere) {
            EXPECT_TRUE(readFile(dest) == old);
        }
        EXPECT_EQ(QFile::exists(dest), c.destThere);
        EXPECT_EQ(Entries(dir.path()).size(), c.destThere ? 2 : 1);
    }
}

// The same for real: a writable destination in a folder the user cannot write to. Folder
// permissions do not stop root; for root the folder is made immutable, which file systems
// without that attribute (tmpfs) cannot do: only there the test skips.
TEST(CopyFileByStream, ADestinationInAFolderTheUserCannotWriteToIsRewrittenInPlace)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.xml"));
    const QString folder = dir.filePath(QStringLiteral("locked"));
    const QString dest = folder + QStringLiteral("/dest.xml");
    const QByteArray data = testsupport::allByteValues(300000);
    writeFile(source, data);
    writeFile(dest, QByteArray(400000, 'x'));
    testsupport::UnwritableFolder locked(folder);
    if (!locked.Ok())
        GTEST_SKIP() << "the folder cannot be made unwritable here";
    EXPECT_NO_THROW(CopyFileByStream(source, dest));
    EXPECT_TRUE(readFile(dest) == data);
    EXPECT_EQ(Entries(folder), QStringList { QStringLiteral("dest.xml") });
    // With no destination to rewrite the folder takes nothing.
    EXPECT_THROW(CopyFileByStream(source, folder + QStringLiteral("/new.xml")), EInOutError);
    EXPECT_EQ(Entries(folder), QStringList { QStringLiteral("dest.xml") });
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
