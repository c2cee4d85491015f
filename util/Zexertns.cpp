/*
 * Starts programs detached and can poll until the started program's application window (class
 * "TApplication", caption equal to its process id) appears. A failed start becomes an EChainError
 * that names the command line. Window lookup and the bring-to-front request go through the
 * platform layer. BringWindowToFront posts a registered app message, and InitExertnsUnit installs
 * a hook that answers that message in this program and passes every other message to the hook set
 * before it. TzChainedList keeps each started program under its trimmed, upper-cased path, so a
 * later request for one that still runs brings its window up instead of starting another copy.
 * Entries whose process has ended are dropped on lookup or by Refresh.
 */
#include "Zexertns.h"
#include "Zstrrtns.h"
#include "uAppWindow.h"
#include "uBringToFront.h"
#include "uPlainText.h"
#include "platform/uMessageBus.h"
#include "platform/uProcess.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <cstdio>

namespace {

const QString AppWindowClass = QStringLiteral("TApplication");
// The wait used when a caller passes a time-out of 0.
constexpr qint32 DefaultWaitMs = 600000;
// Poll step of WaitUntilListening: each sleep lasts this long or the time left, whichever is
// shorter, and never less than 1 ms.
constexpr int PollIntervalMs = 10;
const QChar CR = QChar(13);

quint16 TheBringToFrontMsg = 0;

quint16 RegisterBringToFront()
{
    // Registers at most once and later calls reuse the stored id, so BringWindowToFront has a
    // message to post even before InitExertnsUnit has run.
    if (TheBringToFrontMsg == 0)
        TheBringToFrontMsg = RegisterAppMessage(QStringLiteral("Tarnwick Bring Window To Front"));
    return TheBringToFrontMsg;
}

TShowMessageBox& TheShowMessageBox()
{
    // A function-local static exists on first use, whatever order static objects are initialised
    // in; an empty one means the real message box.
    static TShowMessageBox box;
    return box;
}

void ShowMessage(const QString& msg)
{
    // A copy is called, so a handler that calls SetShowMessageBox while it runs does not destroy
    // itself in the middle of the call.
    if (const TShowMessageBox box = TheShowMessageBox()) {
        box(msg);
        return;
    }
    // Without a QApplication no widget can be shown, so the text goes to stderr instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", qPrintable(msg));
        return;
    }
    ShowPlainMessageBox(nullptr, QMessageBox::NoIcon, QCoreApplication::applicationName(), msg);
}

void ProcessPendingEvents()
{
    // Skipped when no application object exists, because processEvents needs one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Ready for input = its application window listens. Gives up when the program has ended.
bool WaitUntilListening(qint64 pid, qint32 timeOutMs)
{
    // The deadline is tested only after each window lookup, so a window that appears at the last
    // moment still counts.
    const QDeadlineTimer deadline(timeOutMs);
    const QString caption = QString::number(pid);
    for (;;) {
        if (platform::FindWindow(AppWindowClass, caption))
            return true;
        // The liveness test ends the wait at once when the started program exits early, instead of
        // sleeping out the whole time-out.
        if (deadline.hasExpired() || !platform::IsProcessAlive(pid))
            return false;
        ProcessPendingEvents();
        // For example, 25 ms left gives a 10 ms sleep and 4 ms left gives 4 ms. A remainder below
        // 1, including the -1 of a deadline that never expires, gives 1 ms.
        QThread::msleep(quint64(qBound(qint64(1), deadline.remainingTime(), qint64(PollIntervalMs))));
    }
}

QString ShellQuoted(QString word)
{
    // Words made only of these characters need no quoting in a POSIX shell; any other word,
    // including the empty one, is quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // Inside single quotes only the quote itself is special, so each quote is written as close,
    // escaped quote, reopen: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + word.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

// Read-only view of the registered id for other modules; it reads 0 until registration.
const quint16& BringToFrontMsg = TheBringToFrontMsg;

TShowMessageBox SetShowMessageBox(TShowMessageBox Box)
{
    // The current handler is moved out before the new one is moved in, so the caller gets back
    // exactly what was installed, or an empty handler if none was.
    TShowMessageBox previous = std::move(TheShowMessageBox());
    TheShowMessageBox() = std::move(Box);
    return previous;
}

void InitExertnsUnit()
{
    // Registration runs on every call, but the hook is installed only once, so repeated start-up
    // calls do not wrap it again.
    RegisterBringToFront();
    static bool hooked = false;
    if (hooked)
        return;
    hooked = true;
    // The earlier hook is captured and called for every other message, so hooks installed before
    // this one keep working.
    const TAppMessageHook previous = AppMessageHook();
    SetAppMessageHook([previous](const TAppMessage& Message, bool& Handled) {
        if (quint16(Message.Msg) == TheBringToFrontMsg) {
            BringApplicationToFront();
            Handled = true;
            return;
        }
        if (previous)
            previous(Message, Handled);
    });
}

QString CommandLineText(const QString& Program, const QStringList& Args)
{
    // Each word is quoted on its own and the words are joined with blanks: /bin/ls with "-l" and
    // "my dir" gives /bin/ls -l 'my dir'.
    QStringList words { ShellQuoted(Program) };
    for (const QString& arg : Args)
        words.append(ShellQuoted(arg));
    return words.join(QLatin1Char(' '));
}

void ChainingErrorText(quint32 ErrorNumber, const QString& Context, const QString& Program)
{
    QString text;
    switch (ErrorNumber) {
    case ENOENT: {
        // ENOENT covers a missing file and a missing folder alike. Only a Program with a slash has
        // a folder to check, so /no/such/app gives "Path not found" when /no/such does not exist.
        const bool inMissingFolder = Program.contains(QLatin1Char('/')) && !QFileInfo(QFileInfo(Program).absolutePath()).isDir();
        text = inMissingFolder ? QStringLiteral("Path not found") : QStringLiteral("File not found");
        break;
    }
    case ENOTDIR: text = QStringLiteral("Path not found"); break;
    case ENOEXEC: text = QStringLiteral("Corrupt or invalid exe file"); break;
    case ENOMEM: text = QStringLiteral("Out of memory or system resources"); break;
    default: text = QStringLiteral("Unknown error"); break;
    }
    // Always throws, with the parts separated by CR, so callers go on only when there was no
    // error.
    throw EChainError(QStringLiteral("Program Chaining Error :") + CR + Context + CR + text + CR + QStringLiteral("Error no: ")
        + QString::number(ErrorNumber));
}

bool RunProgramWait(const QString& Program, const QStringList& Args, qint16 ShowMode, TProcessRec& Process, qint32 TimeOut, bool Wait)
{
    Q_UNUSED(ShowMode); // a started program shows its windows as it sees fit
    Process.ProcessID = 0;
    Process.ThreadID = 0;
    qint64 pid = 0;
    // A nonzero result is the system error number, and ChainingErrorText throws, so the code below
    // runs only after a successful start.
    if (const int error = platform::StartDetachedProcess(Program, Args, pid))
        ChainingErrorText(quint32(error), QStringLiteral("Command Line: ") + CommandLineText(Program, Args), Program);
    ProcessPendingEvents();
    // A time-out only shows a message: the ids are still recorded and the call still returns true.
    if (Wait && !WaitUntilListening(pid, TimeOut == 0 ? DefaultWaitMs : TimeOut))
        ShowMessage(QStringLiteral("Time out waiting for ") + CommandLineText(Program, Args) + QStringLiteral(" to load"));
    // A process's first thread has the process's id.
    Process.ProcessID = quint32(pid);
    // ThreadID is set equal to ProcessID, and FindProcessWindow accepts a record only when the two
    // match.
    Process.ThreadID = quint32(pid);
    return true;
}

bool RunProgramWait(const QString& CommandLine, qint16 ShowMode, TProcessRec& Process, qint32 TimeOut, bool Wait)
{
    // Blanks separate words and double quotes group them, with no shell involved; an empty line
    // gives an empty program name and no arguments.
    QStringList words = QProcess::splitCommand(CommandLine);
    const QString program = words.isEmpty() ? QString() : words.takeFirst();
    return RunProgramWait(program, words, ShowMode, Process, TimeOut, Wait);
}

bool RunProgram(const QString& Program, const QStringList& Args, qint16 ShowMode, TProcessRec& Process)
{
    return RunProgramWait(Program, Args, ShowMode, Process, 0, false);
}

bool RunProgram(const QString& CommandLine, qint16 ShowMode, TProcessRec& Process)
{
    return RunProgramWait(CommandLine, ShowMode, Process, 0, false);
}

bool StartProgram(const QString& Program, const QStringList& Args)
{
    TProcessRec process;
    return RunProgram(Program, Args, SW_SHOWNORMAL, process);
}

bool StartProgram(const QString& CommandLine)
{
    TProcessRec process;
    return RunProgram(CommandLine, SW_SHOWNORMAL, process);
}

bool IsProcessRunning(quint32 ProcessID) { return platform::IsProcessAlive(ProcessID); }

bool FindProcessWindow(const TProcessRec& Process, TWindowHandle& WinHandle, const QString& WindowClassName)
{
    // Cleared first, so on every false return the caller holds a null handle.
    WinHandle = {};
    // Only the window of the recorded first thread counts; the application window is made there.
    if (Process.ProcessID == 0 || Process.ThreadID != Process.ProcessID)
        return false;
    // The caption searched for is the process id in decimal, the caption under which an
    // application window is found.
    const TWindowHandle window { Trim(WindowClassName), QString::number(Process.ProcessID) };
    if (!platform::FindWindow(window.ClassName, window.Caption))
        return false;
    WinHandle = window;
    return true;
}

TWindowHandle GetRunningProcessWindow(const TProcessRec& Process, const QString& WindowClassName)
{
    TWindowHandle window;
    // A record whose process has ended yields a null handle without any window search.
    if (IsProcessRunning(Process.ProcessID))
        FindProcessWindow(Process, window, WindowClassName);
    return window;
}

bool BringProcessWindowUp(const TProcessRec& Process, const QString& WindowClassName)
{
    const TWindowHandle window = GetRunningProcessWindow(Process, WindowClassName);
    if (window.IsNull())
        return false;
    BringWindowToFront(window);
    return true;
}

void BringWindowToFront(const TWindowHandle& Window)
{
    // The message is posted, so the target acts on it in its own event loop and this call does not
    // wait for it.
    platform::PostMessage(Window.ClassName, Window.Caption, RegisterBringToFront());
    ProcessPendingEvents();
}

TzChainedList::TzChainedList()
    : FChainedPrograms(std::make_unique<std::vector<TChainedProgram>>())
{
}

TzChainedList::~TzChainedList()
{
    if (FChainedPrograms) {
        Clear();
        FChainedPrograms.reset();
    }
}

void TzChainedList::Clear()
{
    if (FChainedPrograms)
        FChainedPrograms->clear();
}

bool TzChainedList::Execute1(const QString& Path, const QString& PgmName, const QString& PgmParms)
{
    return ExecuteRtn(Path, PgmName, PgmParms, false, 0);
}

bool TzChainedList::Execute2(const QString& FullFileName, const QString& PgmParms)
{
    const qsizetype slash = FullFileName.lastIndexOf(QLatin1Char('/'));
    // lastIndexOf gives -1 when there is no slash, so "app" splits into "" and "app", while
    // "/opt/x/app" splits into "/opt/x/" and "app".
    return Execute1(FullFileName.left(slash + 1), FullFileName.mid(slash + 1), PgmParms);
}

bool TzChainedList::ExecuteWait1(const QString& Path, const QString& PgmName, const QString& PgmParms, qint32 SecToWait)
{
    return ExecuteRtn(Path, PgmName, PgmParms, true, SecToWait);
}

bool TzChainedList::ExecuteRtn(const QString& Path, const QString& PgmName, const QString& PgmParms, bool Wait, qint32 TimeOut)
{
    CheckAllocated(QStringLiteral("ExecuteRtn"));
    // The record is owned by its list entry through unique_ptr, so its address does not change
    // when the vector grows.
    auto process = std::make_unique<TProcessRec>();
    // A listed program that still runs and whose window is found is brought up. If its window is
    // not found, a new copy is started and listed as well.
    if (GetExecutingProcess(Path + PgmName, *process) && BringProcessWindowUp(*process, AppWindowClass))
        return true;
    // A failed start throws before the push below, so no entry is added for it.
    RunProgramWait(Path + PgmName, QProcess::splitCommand(PgmParms), SW_SHOWNORMAL, *process, TimeOut, Wait);
    // The key is built the same way as the one GetExecutingProcess compares against.
    FChainedPrograms->push_back({ TrimUpper(Path + PgmName), std::move(process) });
    return true;
}

bool TzChainedList::GetExecutingProcess(const QString& Name, TProcessRec& Process)
{
    CheckAllocated(QStringLiteral("GetExecutingProcess"));
    Process.ProcessID = 0;
    Process.ThreadID = 0;
    const QString key = TrimUpper(Name);
    for (qsizetype i = 0; i < qsizetype(FChainedPrograms->size()); ++i) {
        const TChainedProgram& entry = (*FChainedPrograms)[i];
        // Comparison is case-insensitive, and the first matching entry is the one used.
        if (entry.Name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        Process = *entry.Process;
        if (IsProcessRunning(Process.ProcessID))
            return true;
        // Only the first matching entry is examined. If its process has ended, it is removed and
        // false is returned without looking further.
        Delete(i);
        Process.ProcessID = 0;
        return false;
    }
    return false;
}

bool TzChainedList::GetProcessWinHandle(const TProcessRec& Process, TWindowHandle& WinHandle, const QString& AFormClassName)
{
    CheckAllocated(QStringLiteral("GetProcessWinHandle"));
    WinHandle = GetRunningProcessWindow(Process, AFormClassName);
    return !WinHandle.IsNull();
}

bool TzChainedList::GetPgmWinHandle(const QString& PgmFullExeName, TWindowHandle& WinHandle, const QString& AFormClassName)
{
    TProcessRec process;
    TWindowHandle found;
    // found is filled first and copied out only on success, so WinHandle stays untouched on
    // failure.
    if (!GetExecutingProcess(PgmFullExeName, process) || !GetProcessWinHandle(process, found, AFormClassName))
        return false;
    WinHandle = found;
    return true;
}

bool TzChainedList::Delete(qsizetype Index)
{
    CheckAllocated(QStringLiteral("Delete"));
    // Index must lie in 0..Count()-1; erase does not check it.
    FChainedPrograms->erase(FChainedPrograms->begin() + Index);
    return true;
}

int TzChainedList::Count()
{
    CheckAllocated(QStringLiteral("Count"));
    return int(FChainedPrograms->size());
}

void TzChainedList::Refresh()
{
    CheckAllocated(QStringLiteral("Refresh"));
    // i advances only when the entry stays, because after a Delete the next entry has moved into
    // slot i.
    for (qsizetype i = 0; i < qsizetype(FChainedPrograms->size());) {
        if (IsProcessRunning((*FChainedPrograms)[i].Process->ProcessID))
            ++i;
        else
            Delete(i);
    }
}

void TzChainedList::BringChainedToTop()
{
    CheckAllocated(QStringLiteral("BringChainedToTop"));
    Refresh();
    // Going from last to first means the request for the first-started program is posted last.
    for (qsizetype i = qsizetype(FChainedPrograms->size()) - 1; i >= 0; --i)
        BringProcessWindowUp(*(*FChainedPrograms)[i].Process, AppWindowClass);
}

void TzChainedList::CheckAllocated(const QString& RoutineName) const
{
    // FChainedPrograms is public, so it can be null whenever any method is called; every method
    // checks it first.
    if (!FChainedPrograms)
        throw EChainedListError(QStringLiteral("(ChainedList) Error  :") + CR + QStringLiteral("Attempt to use a Chained List when not allocated")
            + CR + QStringLiteral("in rtn: ") + RoutineName);
}
