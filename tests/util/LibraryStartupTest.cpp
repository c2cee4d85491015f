// The library start-up in the suite's programs, started as processes from a copy in a folder of
// their own: "Language.INI" written back beside the program, the language broadcast reaching
// this program's window, the application window, the data messages, and a start that goes on
// with a read-only "Language.INI".
#include "LanguageTestSupport.h"
#include "platform/uMessageBus.h"
#include "processor/uGlobal.h"
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <QWidget>

using langtest::TLanguageFolder;
using testsupport::waitUntil;

namespace {

// A copy of one of the built programs in a folder of its own, started from another folder.
class TProgramCopy {
public:
    explicit TProgramCopy(const QString& builtPath)
    {
        FProgram = FFolder.Path(QFileInfo(builtPath).fileName());
        EXPECT_TRUE(QFile::copy(builtPath, FProgram)) << qPrintable(builtPath);
        QFile::setPermissions(FProgram, QFile::permissions(builtPath));
    }
    ~TProgramCopy()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    void Start()
    {
        FProcess.setWorkingDirectory(QDir::tempPath());
        FProcess.start(FProgram, {});
        ASSERT_TRUE(FProcess.waitForStarted(10000));
    }
    bool AppWindowListening()
    {
        const QString pid = QString::number(FProcess.processId());
        return waitUntil([&] { return platform::FindWindow("TApplication", pid); }, 10000);
    }

    TLanguageFolder FFolder; // the program folder, with its "Language.INI"
    QString FProgram;
    QProcess FProcess;
};

// A window of this program that is translated again whenever the language broadcast arrives.
class TTranslatedWindow {
public:
    TTranslatedWindow()
        : FListener("LibraryStartupTest", QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        FWindow.setWindowTitle("Mail settings");
        EXPECT_TRUE(FListener.Listen());
        QObject::connect(&FListener, &platform::TMessageWindow::MessageReceived, [this](quint32 msg, quintptr, qintptr) {
            if (quint16(msg) == LanguageChangingMsg()) {
                ++FReceived;
                TranslateComponent(qApp);
            }
        });
    }
    QWidget FWindow;
    platform::TMessageWindow FListener;
    int FReceived = 0;
};

// The names registered in the user's message table.
QStringList RegisteredNames()
{
    QStringList names;
    for (const QByteArray& line : testsupport::readFile(platform::RuntimeDir() + "/window-messages").split('\n'))
        if (line.contains('\t'))
            names << QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(line.indexOf('\t') + 1)));
    return names;
}

TEST(LibraryStartup, PelvorSetupWritesLanguageIniBackAndItsBroadcastReachesThisProgram)
{
    // This program has German texts loaded but has not translated its window yet.
    TLanguageFolder ours;
    ours.WriteIni(ours.WriteFile("german.lng", "Mail settings~|~Einstellungen\n"));
    InitInterUnit(ours.IniPath());
    TTranslatedWindow window;

    TProgramCopy setup(testsupport::buildDir() + "/setup/pelvorsetup");
    setup.Start();
    ASSERT_TRUE(waitUntil([&] { return window.FReceived > 0; }, 10000));
    EXPECT_EQ(window.FWindow.windowTitle(), "Einstellungen");
    EXPECT_EQ(setup.FFolder.ReadIni(), "[Setup]\nRecStrFileName=\n");
    EXPECT_TRUE(setup.AppWindowListening());
    EXPECT_EQ(setup.FProcess.state(), QProcess::Running);
}

TEST(LibraryStartup, PelvorRunsTheStartUpBeforeItsSingleInstanceTest)
{
    TTranslatedWindow window;
    // This process holds the single-instance guard: the started Pelvor ends at its test.
    platform::TNamedMutex guard { QLatin1String(SingleInstanceMutexName) };
    ASSERT_TRUE(guard.TryAcquire());

    TProgramCopy pelvor(testsupport::buildDir() + "/processor/pelvor");
    pelvor.FFolder.WriteIni("lang/french.lng");
    pelvor.Start();
    ASSERT_TRUE(pelvor.FProcess.waitForFinished(10000));
    EXPECT_EQ(pelvor.FProcess.exitCode(), 0);
    EXPECT_EQ(pelvor.FFolder.ReadIni(), "[Setup]\nRecStrFileName=lang/french.lng\n");
    EXPECT_TRUE(waitUntil([&] { return window.FReceived > 0; }));
    const QStringList names = RegisteredNames();
    for (const char* word : { "OpenData", "CloseData", "RefreshData" })
        EXPECT_TRUE(names.contains(pelvor.FProgram + QLatin1String(word))) << word;
    // The shared string's and the program chaining's messages: this test registers neither.
    EXPECT_TRUE(names.contains("Brisel Share Memory Data Refreshing."));
    EXPECT_TRUE(names.contains("Tarnwick Bring Window To Front"));
}

TEST(LibraryStartup, AReadOnlyLanguageIniDoesNotKeepPelvorSetupFromStarting)
{
    TProgramCopy setup(testsupport::buildDir() + "/setup/pelvorsetup");
    setup.FFolder.WriteIni("german.lng");
    setup.FFolder.WriteFile("german.lng", "Save~|~Speichern\n");
    if (!TLanguageFolder::MakeUnwritable(setup.FFolder.IniPath()))
        GTEST_SKIP() << "no way to make a file unwritable here";
    TTranslatedWindow window;
    setup.Start();
    ASSERT_TRUE(setup.AppWindowListening());
    EXPECT_TRUE(waitUntil([&] { return window.FReceived > 0; })) << "the broadcast still goes out";
    EXPECT_FALSE(setup.FProcess.waitForFinished(500));
    EXPECT_EQ(setup.FProcess.state(), QProcess::Running);
    EXPECT_TRUE(setup.FProcess.readAllStandardError().contains("Unable to write to"));
    EXPECT_EQ(setup.FFolder.ReadIni(), "[Setup]\nRecStrFileName=german.lng\n");
}

} // namespace
