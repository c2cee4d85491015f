// The processor's main window "Pelvor Processor": tool bar and menu with Start, Pause, Settings
// and Exit, the Process, Files Browser and Operation Log pages, and the control messages 1227,
// 1228 and 1229 that other programs post to it. The cycle itself runs in the dispatch engine
// (uDispatcher) off the GUI thread; the window shows what the engine reports and forwards the
// user's and the messages' requests to it, so the window never freezes.
#pragma once
#include "uDispatcher.h"
#include "core/uPelvorRtns.h"
#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSystemTrayIcon;
class QTabWidget;
class TElidedLabel;
class QToolBar;
class QToolButton;
class QTreeView;
class TFileListModel;
class TTextFileView;
namespace platform {
class TMessageWindow;
}

// Control messages of the processor's window (WM_USER + 203, + 204; + 205 is WM_REFRESHSETTING).
constexpr quint32 WM_STARTSERVER = platform::WM_USER + 203;
constexpr quint32 WM_STOPSERVER = platform::WM_USER + 204;

// What the window is built from; the program passes the real parts (uPelvorParts), tests their
// doubles.
struct TMainWindowParts {
    QStringList Arguments;                              // the command line after the program's name
    std::unique_ptr<IDispatchClock> Clock;              // none: the steady clock
    std::unique_ptr<IOutboxSender> Sender;              // none: the cycle says that it cannot send
    std::unique_ptr<IMailReceiver> Receiver;            // none: the cycle says that it cannot receive
    TDispatcher::TReadSettings ReadSettings;            // fills the settings from "Pelvor.ini"
    std::function<void(QWidget* owner)> ShowSettingsForm;  // the settings form, modal; none: not available
    // The writer of the day's log file, made from the settings read at construction.
    std::function<TDispatcher::TLogWriter(const TPelvorOpt&)> MakeLogWriter;
    // The local date and time that name the day's log file; none: the system's.
    std::function<QDateTime()> LocalNow;
};

class TfrmMain : public QMainWindow, public IDispatchReport {
    Q_OBJECT
public:
    // Reads the settings (raises what reading raises), prepares the log and listens for the
    // control messages under the class "TfrmMain" and the caption "Pelvor Processor"
    // (ProcessorWindowClass, ProcessorWindowCaption).
    explicit TfrmMain(TMainWindowParts parts, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TDispatcher& Engine() { return *FEngine; }

    // The engine's reports; from any thread, shown on the GUI thread in the order they came.
    void ShowStatus(const QString& action, const QString& description, int kind) override;
    void AddLog(const QString& line) override;
    void ShowCounters(int succeedCount, int failedCount) override;
    void ShowLastSuccessTime(const QDateTime& when) override;
    // From the engine's thread after every mail: carried to the GUI thread, at most one pending,
    // and listed only while the Files Browser page shows (showing it lists anyway).
    void RefreshFileList() override;
    // The settings just read: the window keeps a copy for its folders and log file name.
    void SettingsRead(const TPelvorOpt& options) override;
    void CanPauseChanged(bool canPause) override;
    void PausedChanged(bool paused) override;
    void ShowError(const QString& message) override;
    void CloseWindow() override;
    void WhenShown(std::function<void()> done) override;

    // The window procedure for the messages of the message bus: the show message of a second
    // instance, 1227, 1228 and 1229.
    void WndProc(quint32 msg, quintptr wParam, qintptr lParam);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildActions();
    void BuildToolBarAndMenu();
    QWidget* BuildProcessPage();
    QWidget* BuildBrowserPage();
    QWidget* BuildLogPage();
    void ClearDisplay();

    void actStartExecute();
    void actPauseExecute();
    void actSettingsExecute();
    void actExitExecute();
    void mmiHelpAboutClick();
    void FormActivate();
    void StartServer();
    void StopServer();
    void ReFreshSetting();
    void ShowSettings();
    void UpdateActionStates();
    void SetAnimation(bool value);
    void AppendLogLine(const QString& line);
    void ShowStatusNow(const QString& action, const QString& description, int kind);

    // The Files Browser and Operation Log pages.
    void pgcMainChange(int index);
    void cbDwlFilesChange(int index);
    void RefreshFileListNow();
    // The folder of the chosen drop-down item (from the settings' copy); false when none is chosen.
    bool SelectedFolder(QString& folder) const;
    void lvDwlFilesClick();
    void ShowSelectedFile();
    void lvDwlFilesColumnClick(int column);
    void SpeedButton1Click();
    void lblLogFileNameClick();
    // The log file of today, worked out from the settings as the logger names it; again at midnight.
    void ShowLogFileName();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:

    TMainWindowParts FParts;
    std::unique_ptr<IDispatchClock> FClock;
    std::unique_ptr<TDispatcher> FEngine;

    // The engine's state as last reported, for the actions.
    bool FIsPaused = true;
    bool FCanPause = false;
    // The next column sort of the file list is reversed.
    bool FListItemSorted = false;
    // The settings as last read, handed over by the engine: the window reads its folders here.
    TPelvorOpt FBrowseOptions;
    std::atomic<bool> FRefreshPending{false};
    QTimer FDayTimer;

    QAction* actStart = nullptr;
    QAction* actPause = nullptr;
    QAction* actSettings = nullptr;
    QAction* actExit = nullptr;
    QToolBar* tlbMain = nullptr;
    QProgressBar* aniMain = nullptr;
    QAction* FAnimationAction = nullptr;  // shows and hides aniMain in the tool bar
    QTabWidget* pgcMain = nullptr;
    QWidget* tsProcess = nullptr;
    QWidget* tsBrowser = nullptr;
    QWidget* tsLog = nullptr;
    QLabel* lblSucceedTimes = nullptr;
    QLabel* lblFailedTimes = nullptr;
    QLabel* lblTotalTimes = nullptr;
    TElidedLabel* lblStatAction = nullptr;
    TElidedLabel* lblStatDesc = nullptr;
    TElidedLabel* lblProcTime = nullptr;
    QComboBox* cbDwlFiles = nullptr;
    QLabel* lblCount = nullptr;
    QTreeView* lvDwlFiles = nullptr;
    TFileListModel* FFileList = nullptr;
    int FSortTag = 0;  // the list's Tag: the column last clicked for sorting
    TElidedLabel* pnlDwlPath = nullptr;
    TTextFileView* tfvContent = nullptr;
    TElidedLabel* lblLogFileName = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPlainTextEdit* memLogContent = nullptr;
    QSystemTrayIcon* tiMain = nullptr;
    platform::TMessageWindow* FMessageWindow = nullptr;
};
