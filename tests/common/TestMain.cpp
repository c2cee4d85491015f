// Test main shared by every test program: runs without a display and keeps the per-user
// folders (runtime folder, configuration) inside a private temporary folder.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

// What a test program must do before its application object exists (the mail view's engine
// start-up, in the programs that show one); none where a program defines nothing.
void BeforeTestApplication() __attribute__((weak));

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    const QByteArray runtime = (home.path() + "/runtime").toLocal8Bit();
    const QByteArray config = (home.path() + "/config").toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    QDir().mkpath(QString::fromLocal8Bit(config));
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);

    if (BeforeTestApplication)
        BeforeTestApplication();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
