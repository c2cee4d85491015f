// The processor's start-up: the single-instance guard, the show message of a second start and the
// check for the settings file beside the program.
#pragma once
#include <QString>

class QMessageBox;

// The name of the lock that only one running processor holds, and of the message by which a
// second start asks the running one to show its window.
inline constexpr const char* SingleInstanceMutexName = "478DFE22-AED8-4A54-B5B5-CA2A6F96F4E0";
inline constexpr const char* ShowInstanceMsgName = "9943ABFA-93BB-4668-9157-385798DACD1E";

// The registered id of the show message, the same in every process; registered at the first call.
quint32 ShowInstanceMsg();

// True when this process is the first instance and now holds the guard for the rest of its life;
// false when another instance runs, after posting it the show message.
bool CheckSingleInstance();
// Posts the show message to the windows of every other program of the user; does not wait.
void BroadcastShowMessage();

class TPelvorApp {
public:
    // The result of CheckIniFile.
    bool Initialize();
    // The box that names a missing settings file (error icon, one OK button).
    static QMessageBox* MakeIniFileMissingBox(const QString& path);

private:
    // True when "Pelvor.ini" lies beside the program; otherwise shows the error and gives false.
    bool CheckIniFile();
};

// The process's one TPelvorApp, made at the first call.
TPelvorApp& PelvorApp();
