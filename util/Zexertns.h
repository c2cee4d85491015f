// Starting other programs, waiting until a started program is ready, turning start failures into
// a readable exception, finding the application window of a started program and bringing it to
// the front, and a list of programs started in a chain (TzChainedList) so that asking for a
// program that still runs brings that one up instead of starting a second copy.
//
// A program and its arguments always go apart, never as one line that a shell or the system
// would parse: the forms that take one command-line string split it as QProcess::splitCommand
// does (blanks separate, double quotes group; no shell). Texts that show a command line to a
// person join the program and its arguments with shell-style quoting.
#pragma once
#include "platform/uSysUtils.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class EChainError : public Exception {
public:
    using Exception::Exception;
};

class EChainedListError : public Exception {
public:
    using Exception::Exception;
};

// The ids of a started process and of its first thread (on Linux the same number).
class TProcessRec {
public:
    quint32 ProcessID = 0;
    quint32 ThreadID = 0;
};

// A window as the suite's programs reach one another's: its class and caption. A program's
// application window has the class "TApplication" and its process id as caption. Empty = none.
struct TWindowHandle {
    QString ClassName;
    QString Caption;
    bool IsNull() const { return ClassName.isEmpty() && Caption.isEmpty(); }
    bool operator==(const TWindowHandle&) const = default;
};

// Show mode "normal", the one the library passes.
constexpr qint16 SW_SHOWNORMAL = 1;

// RunProgram with show mode 1 and a record of its own. True on success; a failure raises
// EChainError.
bool StartProgram(const QString& Program, const QStringList& Args);
bool StartProgram(const QString& CommandLine);
// RunProgramWait with time-out 0 and no waiting.
bool RunProgram(const QString& Program, const QStringList& Args, qint16 ShowMode, TProcessRec& Process);
bool RunProgram(const QString& CommandLine, qint16 ShowMode, TProcessRec& Process);
// Starts the program (the show mode is the started program's own business on this desktop) and
// puts its ids into Process. With Wait, waits until its application window listens, at most
// TimeOut ms (0 = 600000) and not after it ended; when it does not come up, shows the message
// "Time out waiting for <command line> to load", and the program still counts as started.
// Pending events run meanwhile. A failed start raises EChainError (ChainingErrorText).
bool RunProgramWait(const QString& Program, const QStringList& Args, qint16 ShowMode, TProcessRec& Process, qint32 TimeOut, bool Wait);
bool RunProgramWait(const QString& CommandLine, qint16 ShowMode, TProcessRec& Process, qint32 TimeOut, bool Wait);

// Raises EChainError "Program Chaining Error :" CR Context CR <text> CR "Error no: " ErrorNumber,
// the text by the system error number: ENOENT "File not found" ("Path not found" when the
// folder of Program is missing too), ENOTDIR "Path not found", ENOEXEC "Corrupt or invalid exe
// file", ENOMEM "Out of memory or system resources", any other "Unknown error".
[[noreturn]] void ChainingErrorText(quint32 ErrorNumber, const QString& Context, const QString& Program = {});

// The program and its arguments as a person reads them, quoted as a shell would need them.
QString CommandLineText(const QString& Program, const QStringList& Args);

// True while the process runs (a process that has ended but is not yet reaped does not).
bool IsProcessRunning(quint32 ProcessID);
// The window of class WindowClassName (blanks and control characters around it do not count)
// that the recorded process made in its first thread.
bool FindProcessWindow(const TProcessRec& Process, TWindowHandle& WinHandle, const QString& WindowClassName);
// FindProcessWindow when the process runs; otherwise none.
TWindowHandle GetRunningProcessWindow(const TProcessRec& Process, const QString& WindowClassName);
// BringWindowToFront on the running process's window; false when there is none.
bool BringProcessWindowUp(const TProcessRec& Process, const QString& WindowClassName);
// Asks the window's program to restore its window when minimised or hidden, raise it and make it
// the active window (the program does so when it handles the message), then lets pending events
// run.
void BringWindowToFront(const TWindowHandle& Window);

// The message BringWindowToFront posts; 0 before InitExertnsUnit.
extern const quint16& BringToFrontMsg;
// The module's start-up: registers BringToFrontMsg and answers it in the application's message
// hook by bringing this program's windows to the front. Called by the library's start-up.
void InitExertnsUnit();

// What shows the plain messages of these routines: tests put in one that answers without a
// person. Gives back the one it replaces; an empty one puts the real box back.
using TShowMessageBox = std::function<void(const QString& Msg)>;
TShowMessageBox SetShowMessageBox(TShowMessageBox Box);

// One started program of the chain: the upper-cased, trimmed path and name, and its ids.
struct TChainedProgram {
    QString Name;
    std::unique_ptr<TProcessRec> Process;
};

class TzChainedList {
public:
    TzChainedList();
    ~TzChainedList();
    TzChainedList(const TzChainedList&) = delete;
    TzChainedList& operator=(const TzChainedList&) = delete;

    // Forgets every entry; the started programs keep running.
    void Clear();
    // Path + PgmName started with the arguments in PgmParms (split as a command line), or, when
    // that program was started before and still runs, its application window brought up instead.
    bool Execute1(const QString& Path, const QString& PgmName, const QString& PgmParms);
    // Execute1 with the folder (with its closing "/") and the name of FullFileName.
    bool Execute2(const QString& FullFileName, const QString& PgmParms);
    // Execute1 that waits until the started program is ready, at most SecToWait milliseconds
    // (the name is historical; 0 = 600000 ms).
    bool ExecuteWait1(const QString& Path, const QString& PgmName, const QString& PgmParms, qint32 SecToWait);
    // The window of class AFormClassName of the listed program when it runs; WinHandle is written
    // only then.
    bool GetPgmWinHandle(const QString& PgmFullExeName, TWindowHandle& WinHandle, const QString& AFormClassName);
    int Count();
    // Deletes the entries whose programs no longer run.
    void Refresh();
    // Refresh, then brings up every listed program from the last to the first.
    void BringChainedToTop();

    // The entries in the order started; none after the list is given up, when every use raises
    // EChainedListError.
    std::unique_ptr<std::vector<TChainedProgram>> FChainedPrograms;

private:
    bool ExecuteRtn(const QString& Path, const QString& PgmName, const QString& PgmParms, bool Wait, qint32 TimeOut);
    bool GetExecutingProcess(const QString& Name, TProcessRec& Process);
    bool GetProcessWinHandle(const TProcessRec& Process, TWindowHandle& WinHandle, const QString& AFormClassName);
    bool Delete(qsizetype Index);
    void CheckAllocated(const QString& RoutineName) const;
};
