/*
 * Checks where RuntimeDir puts the program's runtime folder and which rights it gives that folder.
 * With a usable XDG_RUNTIME_DIR the folder is its tarnwick subfolder, created or tightened to
 * owner-only rights. A value that is unset, relative, missing or names a file falls back to
 * /tmp/tarnwick-<effective uid>. SetRuntimeDirVariable exports that fallback so a child program
 * finds the same folder, and it leaves a usable value alone. Each test first builds a TRuntimeEnv,
 * so the variable it changes is put back when the test ends.
 */
#include "uMessageBus.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

namespace {

// Sets XDG_RUNTIME_DIR for one test and puts the test main's value back afterwards.
class TRuntimeEnv {
public:
    // The value is read here, before the test body changes the variable, so the destructor can
    // write back what the test main had.
    TRuntimeEnv()
        : FSaved(qgetenv("XDG_RUNTIME_DIR"))
    {
    }
    ~TRuntimeEnv() { qputenv("XDG_RUNTIME_DIR", FSaved); }

private:
    QByteArray FSaved;
};

// The User flags are the calling user's own rights, which Qt reports next to the Owner flags when
// the test's user owns the folder, so both sets make up what an owner-only folder reads back as.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

} // namespace

TEST(RuntimeDir, IsAPrivateFolderInsideXdgRuntimeDir)
{
    TRuntimeEnv env;
    // The temporary folder and the tarnwick subfolder made inside it are removed when the test
    // ends.
    QTemporaryDir xdg;
    qputenv("XDG_RUNTIME_DIR", xdg.path().toLocal8Bit());
    const QString dir = RuntimeDir();
    EXPECT_EQ(dir, xdg.path() + QStringLiteral("/tarnwick"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(QFileInfo(dir).permissions(), OwnerOnly);
}

TEST(RuntimeDir, TightensAFolderOthersCouldRead)
{
    TRuntimeEnv env;
    QTemporaryDir xdg;
    qputenv("XDG_RUNTIME_DIR", xdg.path().toLocal8Bit());
    const QString dir = xdg.path() + QStringLiteral("/tarnwick");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Read and search rights for others are added on purpose; RuntimeDir must return the existing
    // folder and strip them again.
    QFile::setPermissions(dir, OwnerOnly | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(RuntimeDir(), dir);
    EXPECT_EQ(QFileInfo(dir).permissions(), OwnerOnly);
}

TEST(RuntimeDir, FallsBackToAFolderOfTheUserInTmp)
{
    TRuntimeEnv env;
    QTemporaryDir scratch;
    // Not set, not absolute, missing (left over from another session), or a file.
    const QByteArray unusable[] = { QByteArray(), "relative/run", (scratch.path() + "/gone").toLocal8Bit(),
        (scratch.path() + "/file").toLocal8Bit() };
    // Creating the file makes the fourth value point to a file, not a folder, while the "gone"
    // path is never created.
    QFile file(scratch.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QByteArray& value : unusable) {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", value);
        const QString dir = RuntimeDir();
        EXPECT_EQ(dir, QStringLiteral("/tmp/tarnwick-%1").arg(::geteuid())) << value.constData();
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_EQ(QFileInfo(dir).permissions(), OwnerOnly);
    }
    // Falling back must not create the missing folder the variable named.
    EXPECT_FALSE(QFileInfo::exists(scratch.path() + "/gone"));
}

TEST(RuntimeDir, AProgramHandsTheFallbackFolderToQtAndStillFindsTheSameFolder)
{
    TRuntimeEnv env;
    const QString fallback = QStringLiteral("/tmp/tarnwick-%1").arg(::geteuid());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString found = RuntimeDir();
    SetRuntimeDirVariable();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), fallback);
    // The exported variable now names the fallback folder itself, yet RuntimeDir returns that
    // folder rather than a tarnwick subfolder inside it.
    EXPECT_EQ(RuntimeDir(), found) << "a program that inherits the variable uses the folder of one that found none";
    EXPECT_EQ(QFileInfo(fallback).permissions(), OwnerOnly) << "as Qt wants its runtime folder";

    // A usable folder of the session stays as it is.
    QTemporaryDir xdg;
    qputenv("XDG_RUNTIME_DIR", xdg.path().toLocal8Bit());
    SetRuntimeDirVariable();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), xdg.path());
    EXPECT_EQ(RuntimeDir(), xdg.path() + QStringLiteral("/tarnwick"));
}
