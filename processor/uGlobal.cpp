/*
 * Carries out the start-up checks. CheckSingleInstance tries a named lock held for the process's
 * life; when another process holds the lock, it broadcasts the registered show message instead.
 * Initialize only checks that the settings file exists as a regular file, and shows a start-up
 * error box when it does not.
 */
#include "uGlobal.h"
#include "core/uAppContext.h"
#include "core/uStartupMessages.h"
#include "platform/uMessageBus.h"
#include "util/uPlainText.h"
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

quint32 ShowInstanceMsg()
{
    // The function-local static is initialised at the first call only; later calls return the
    // stored id without registering again.
    static const quint32 id = platform::RegisterWindowMessage(QLatin1String(ShowInstanceMsgName));
    return id;
}

bool CheckSingleInstance()
{
    // Held until the process ends; the kernel releases it then, also after a crash.
    static platform::TNamedMutex guard{QLatin1String(SingleInstanceMutexName)};
    if (guard.TryAcquire())
        return true;
    BroadcastShowMessage();
    return false;
}

void BroadcastShowMessage()
{
    platform::BroadcastSystemMessage(ShowInstanceMsg(), 0, 0, true);
}

bool TPelvorApp::Initialize()
{
    return CheckIniFile();
}

QMessageBox* TPelvorApp::MakeIniFileMissingBox(const QString& path)
{
    return NewPlainMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                              QStringLiteral("Unable to locate Main ini file: %1\r\nRun setup to reinstall the program correctly.").arg(path));
}

bool TPelvorApp::CheckIniFile()
{
    const QString path = TPelvorOpt::SettingsFileName();
    // A folder, or any other path that is not a regular file, fails the check like a missing file.
    if (QFileInfo(path).isFile())
        return true;
    ShowStartupError(MakeIniFileMissingBox(path));
    return false;
}

TPelvorApp& PelvorApp()
{
    static TPelvorApp app;
    return app;
}
