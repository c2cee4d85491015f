// The setup program as the user starts it: a copy of the executable in its own program folder, so
// that the settings it reads and the default folders it creates lie beside that copy.
#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FFolder = FTemp.path() + "/";
        const QString built = testsupport::buildDir() + "/setup/pelvorsetup";
        ASSERT_TRUE(QFileInfo::exists(built)) << qPrintable(built);
        ASSERT_TRUE(QFile::copy(built, FFolder + "pelvorsetup"));
    }
    void TearDown() override
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    // withoutRuntimeDir: as from a login without a session manager, XDG_RUNTIME_DIR not set.
    void Start(bool withoutRuntimeDir = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (withoutRuntimeDir)
            env.remove("XDG_RUNTIME_DIR");
        FProcess.setProcessEnvironment(env);
        FProcess.setWorkingDirectory(FFolder);
        FProcess.start(FFolder + "pelvorsetup", {});
        ASSERT_TRUE(FProcess.waitForStarted(10000));
    }

    QTemporaryDir FTemp;
    QString FFolder;
    QProcess FProcess;
};

TEST_F(SetupProgram, StartsWithTheDefaultsAndCreatesTheDefaultFoldersButNoSettingsFile)
{
    ASSERT_TRUE(QDir().mkpath(FFolder + "Pelvor/PostOfc"));
    Start(true);
    const QStringList folders { "Pelvor/PostOfc/Inbox", "Pelvor/PostOfc/Outbox", "Pelvor/PostOfc/SentFiles", "Logs" };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const QString& f : folders)
            if (!QFileInfo(FFolder + f).isDir())
                return false;
        return true;
    }, 20000));
    // The window stays open until the user closes it.
    EXPECT_FALSE(FProcess.waitForFinished(500));
    EXPECT_EQ(FProcess.state(), QProcess::Running);
    // Quiet without a display and without a runtime folder: no warning about either.
    EXPECT_EQ(FProcess.readAllStandardError(), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(FFolder + "Pelvor.ini"));
}

TEST_F(SetupProgram, AStartThatCannotCreateTheFormEndsWithAFailureAndItsMessage)
{
    struct Case {
        const char* name;
        bool folderBlocked;
        QByteArray settings;
        QString message;
    };
    const Case cases[] = {
        { "bad dispatch mode", false, "[DispatchMode]\nDispatchMode=3\n", "Wrong dispatch mode, default mode loaded" },
        { "negative dispatch mode", false, "[DispatchMode]\nDispatchMode=-1\n", "Wrong dispatch mode, default mode loaded" },
        // A file where the post-office folder must be: the default folders cannot be created.
        { "folder cannot be created", true, "", "Pelvor/PostOfc/Inbox" },
    };
    for (const Case& c : cases) {
        QDir(FFolder + "Pelvor").removeRecursively();
        QFile::remove(FFolder + "Pelvor");
        QFile::remove(FFolder + "Pelvor.ini");
        if (c.folderBlocked)
            testsupport::writeFile(FFolder + "Pelvor", "not a folder");
        else
            ASSERT_TRUE(QDir().mkpath(FFolder + "Pelvor/PostOfc"));
        if (!c.settings.isEmpty())
            testsupport::writeFile(FFolder + "Pelvor.ini", c.settings);

        Start();
        ASSERT_TRUE(FProcess.waitForFinished(20000)) << c.name;
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_NE(FProcess.exitCode(), 0) << c.name;
        const QString err = QString::fromLocal8Bit(FProcess.readAllStandardError());
        EXPECT_TRUE(err.contains(c.message)) << c.name << ": " << qPrintable(err);
    }
}

} // namespace
