/*
 * Builds the processor's main window and connects it to a dispatch engine that runs off the GUI
 * thread. The constructor first assembles the tool bar, menu and three tab pages, then makes the
 * engine from the injected parts, loads the settings once and keeps a copy, and finally listens
 * for control messages from other programs. Afterwards the engine reports through the
 * IDispatchReport overrides; each one queues a lambda onto the GUI thread, so widgets are touched
 * only there and reports keep their order. FIsPaused and FCanPause mirror the last reports and
 * decide which actions are enabled. The Files Browser reads its folders from the settings copy,
 * and a single-shot timer renames the shown log file after each midnight.
 */
#include "fMain.h"
#include "uDispatchClock.h"
#include "uElidedLabel.h"
#include "uFileListModel.h"
#include "uFolderEntries.h"
#include "uGlobal.h"
#include "uLogger.h"
#include "uTextFileView.h"
#include "ZFilBrw1.h"
#include "ZViewFil.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"
#include "util/uPlainText.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QHash>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The log memo keeps at most this many lines after an append, dropping the oldest ones in a batch.
constexpr int kMemoMaxLines = 300;
// Lines dropped at once from the top of the memo. Trimming in a batch means it happens about once
// per 50 entries instead of on every append: 301 blocks become 201.
constexpr int kMemoTrimLines = 100;

// Makes a named label of type TLabel, which must offer the QLabel calls used here. With
// whiteBackground set, the label gets a sunken white panel like a read-only field.
template <class TLabel = QLabel>
TLabel* ValueLabel(const char* name, bool whiteBackground)
{
    auto* label = new TLabel;
    label->setObjectName(QLatin1String(name));
    if (whiteBackground) {
        // Without auto-fill, the palette's Window colour is never painted and the label stays
        // transparent.
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::white);
        label->setPalette(p);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
    }
    return label;
}

// Right-aligned so that each form row's caption sits flush against its value.
QLabel* CaptionLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TfrmMain::TfrmMain(TMainWindowParts parts, QWidget* parent)
    : QMainWindow(parent)
    , FParts(std::move(parts))
{
    setObjectName(ProcessorWindowClass);
    setWindowTitle(ProcessorWindowCaption);
    move(257, 148);
    resize(607, 401);

    // Order matters: the tool bar and menu add the actions, so the actions must exist first.
    // ClearDisplay writes to the page labels and to tiMain, so both are built before it runs.
    BuildActions();
    BuildToolBarAndMenu();
    pgcMain = new QTabWidget;
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcMain->addTab(BuildProcessPage(), QStringLiteral("Pr&ocess"));
    pgcMain->addTab(BuildBrowserPage(), QStringLiteral("Files &Browser"));
    pgcMain->addTab(BuildLogPage(), QStringLiteral("Operation &Log"));
    setCentralWidget(pgcMain);
    tiMain = new QSystemTrayIcon(this);  // carries the status as its hint; never shown

    // The clock is created before the engine because the engine keeps a reference to it. FClock is
    // declared before FEngine, so it also outlives the engine.
    FClock = FParts.Clock ? std::move(FParts.Clock) : std::make_unique<TSteadyClock>();
    FEngine = std::make_unique<TDispatcher>(*this, *FClock, FParts.ReadSettings);
    // After these two moves, FParts no longer holds a sender or a receiver.
    FEngine->SetSender(std::move(FParts.Sender));
    FEngine->SetReceiver(std::move(FParts.Receiver));

    ClearDisplay();
    pgcMain->setCurrentWidget(tsProcess);
    FEngine->LoadSettings();
    // No cycle runs yet: the settings may be read here; later readings are handed over.
    FBrowseOptions = FEngine->Options();
    // Must follow the copy into FBrowseOptions, because the file name is built from its log path;
    // the call also arms the day timer.
    ShowLogFileName();
    FDayTimer.setSingleShot(true);
    // Each timeout shows the new day's name and arms the timer again for the next midnight.
    connect(&FDayTimer, &QTimer::timeout, this, &TfrmMain::ShowLogFileName);
    connect(pgcMain, &QTabWidget::currentChanged, this, &TfrmMain::pgcMainChange);
    // Optional part; the writer is made from the settings loaded just above.
    if (FParts.MakeLogWriter)
        FEngine->SetLogWriter(FParts.MakeLogWriter(FEngine->Options()));
    // A stored password that could not be read is dropped; the log and its memo say so.
    FEngine->LogSettingsWarnings();
    cbDwlFiles->setCurrentIndex(0);
    // With the initial state (paused, cannot pause), Start, Settings and Exit are enabled and
    // Pause is disabled.
    UpdateActionStates();

    // Messages that arrive under this class and caption are delivered to WndProc.
    FMessageWindow = new platform::TMessageWindow(ProcessorWindowClass, ProcessorWindowCaption, this);
    connect(FMessageWindow, &platform::TMessageWindow::MessageReceived, this, &TfrmMain::WndProc);
    FMessageWindow->Listen();

    // The layout settles the window's minimum size now, before the window exists on the screen:
    // settled later, every change is handed to the platform, and the offscreen platform (no
    // display) answers each with a warning.
    ensurePolished();
    layout()->activate();
}

TfrmMain::~TfrmMain()
{
    // The engine's thread reports into this window: it ends before anything else goes.
    FEngine.reset();
}

// ---- building the window ------------------------------------------------------------------------

void TfrmMain::BuildActions()
{
    // Each action takes its icon from the current style, gets an object name, and is owned by the
    // window; triggering it calls the given slot.
    auto make = [this](const char* name, const QString& text, QStyle::StandardPixmap icon, void (TfrmMain::*slot)()) {
        auto* action = new QAction(style()->standardIcon(icon), text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    actStart = make("actStart", QStringLiteral("S&tart"), QStyle::SP_MediaPlay, &TfrmMain::actStartExecute);
    actPause = make("actPause", QStringLiteral("&Pause"), QStyle::SP_MediaPause, &TfrmMain::actPauseExecute);
    actSettings = make("actSettings", QStringLiteral("Settin&gs"), QStyle::SP_FileDialogDetailedView, &TfrmMain::actSettingsExecute);
    actExit = make("actExit", QStringLiteral("&Exit"), QStyle::SP_DialogCloseButton, &TfrmMain::actExitExecute);
}

void TfrmMain::BuildToolBarAndMenu()
{
    tlbMain = addToolBar(QStringLiteral("tlbMain"));
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    tlbMain->setMovable(false);
    tlbMain->setFloatable(false);
    tlbMain->setFixedHeight(49);
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const char* buttons[] = {"sbStart", "sbPause", "sbSettings", "sbExit"};
    QAction* actions[] = {actStart, actPause, actSettings, actExit};
    // The two arrays are paired by index, so the count 4 must match the length of both.
    for (int i = 0; i < 4; ++i) {
        tlbMain->addAction(actions[i]);
        QWidget* button = tlbMain->widgetForAction(actions[i]);
        button->setObjectName(QLatin1String(buttons[i]));
        button->setFixedSize(68, 43);
    }
    // The expanding spacer pushes the busy indicator to the right end of the tool bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tlbMain->addWidget(spacer);
    // The busy indicator in place of the desktop's find-folder animation; hidden while paused.
    aniMain = new QProgressBar;
    aniMain->setObjectName(QStringLiteral("aniMain"));
    // A range of 0 to 0 makes QProgressBar show an endless busy animation instead of a percentage.
    aniMain->setRange(0, 0);
    aniMain->setTextVisible(false);
    aniMain->setFixedSize(92, 43);
    // A widget inside a tool bar is shown and hidden through the action that addWidget returns,
    // not through the widget itself.
    FAnimationAction = tlbMain->addWidget(aniMain);
    FAnimationAction->setVisible(false);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(actStart);
    file->addAction(actPause);
    file->addSeparator();
    file->addAction(actExit);
    menuBar()->addMenu(QStringLiteral("&Setup"))->addAction(actSettings);
    QAction* about = menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mmiHelpAbout"));
    connect(about, &QAction::triggered, this, &TfrmMain::mmiHelpAboutClick);
}

QWidget* TfrmMain::BuildProcessPage()
{
    tsProcess = new QWidget;
    tsProcess->setObjectName(QStringLiteral("tsProcess"));
    auto* page = new QVBoxLayout(tsProcess);

    auto* statistics = new QGroupBox(QStringLiteral(" Statistics "));
    statistics->setFixedHeight(89);
    auto* stats = new QFormLayout(statistics);
    lblSucceedTimes = ValueLabel("lblSucceedTimes", true);
    lblFailedTimes = ValueLabel("lblFailedTimes", true);
    lblTotalTimes = ValueLabel("lblTotalTimes", true);
    for (QLabel* value : {lblSucceedTimes, lblFailedTimes, lblTotalTimes})
        value->setFixedWidth(120);
    stats->addRow(CaptionLabel(QStringLiteral("Succeed: ")), lblSucceedTimes);
    stats->addRow(CaptionLabel(QStringLiteral("Failed: ")), lblFailedTimes);
    stats->addRow(CaptionLabel(QStringLiteral("Total: ")), lblTotalTimes);
    stats->setVerticalSpacing(2);
    page->addWidget(statistics);

    auto* status = new QGroupBox(QStringLiteral(" Status "));
    status->setFixedHeight(56);
    auto* statusRows = new QFormLayout(status);
    // The status texts name recipients and subjects of any length: cut to the window's width.
    lblStatAction = ValueLabel<TElidedLabel>("lblStatAction", false);
    lblStatDesc = ValueLabel<TElidedLabel>("lblStatDesc", false);
    statusRows->addRow(CaptionLabel(QStringLiteral("Action: ")), lblStatAction);
    statusRows->addRow(CaptionLabel(QStringLiteral("Description: ")), lblStatDesc);
    statusRows->setVerticalSpacing(0);
    statusRows->setContentsMargins(6, 0, 6, 2);
    page->addWidget(status);
    // The stretch pushes the last-success box and the bottom panel to the foot of the page.
    page->addStretch();

    auto* lastSuccess = new QGroupBox(QStringLiteral(" Time of last success "));
    lastSuccess->setFixedHeight(49);
    auto* lastRow = new QHBoxLayout(lastSuccess);
    lastRow->setContentsMargins(6, 0, 6, 4);
    lblProcTime = ValueLabel<TElidedLabel>("lblProcTime", true);
    lastRow->addWidget(lblProcTime);
    page->addWidget(lastSuccess);

    auto* bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setFrameShape(QFrame::Panel);
    bottom->setFrameShadow(QFrame::Sunken);
    bottom->setFixedHeight(35);
    page->addWidget(bottom);
    return tsProcess;
}

QWidget* TfrmMain::BuildBrowserPage()
{
    tsBrowser = new QWidget;
    tsBrowser->setObjectName(QStringLiteral("tsBrowser"));
    auto* splitter = new QSplitter;

    auto* left = new QWidget;
    // Matches the splitter's initial left size set below, so the left pane never starts narrower
    // than that.
    left->setMinimumWidth(269);
    auto* leftRows = new QVBoxLayout(left);
    leftRows->setContentsMargins(3, 3, 3, 3);
    auto* top = new QHBoxLayout;
    cbDwlFiles = new QComboBox;
    cbDwlFiles->setObjectName(QStringLiteral("cbDwlFiles"));
    cbDwlFiles->addItems({QStringLiteral("Inbox"), QStringLiteral("Outbox"), QStringLiteral("Sent Files"),
                          QStringLiteral("Inbox Error"), QStringLiteral("Drafts")});
    cbDwlFiles->setFixedWidth(121);
    lblCount = ValueLabel("lblCount", false);
    lblCount->setText(QStringLiteral("0"));
    top->addWidget(cbDwlFiles);
    top->addWidget(CaptionLabel(QStringLiteral("File Count: ")), 1);
    top->addWidget(lblCount);
    leftRows->addLayout(top);
    FFileList = new TFileListModel(this);
    lvDwlFiles = new QTreeView;
    lvDwlFiles->setObjectName(QStringLiteral("lvDwlFiles"));
    lvDwlFiles->setModel(FFileList);
    lvDwlFiles->setRootIsDecorated(false);
    lvDwlFiles->setItemsExpandable(false);
    lvDwlFiles->setUniformRowHeights(true);
    // One whole row is selected at a time, and the rows are read-only; ShowSelectedFile reads only
    // the first selected row.
    lvDwlFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDwlFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDwlFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDwlFiles->header()->setSectionsClickable(true);
    // Header clicks sort through lvDwlFilesColumnClick, which flips the direction on every click
    // whatever the column, so no indicator is shown.
    lvDwlFiles->header()->setSortIndicatorShown(false);
    lvDwlFiles->header()->setStretchLastSection(false);
    lvDwlFiles->setColumnWidth(0, 100);
    lvDwlFiles->setColumnWidth(1, 80);
    lvDwlFiles->setColumnWidth(2, 75);
    leftRows->addWidget(lvDwlFiles, 1);
    // A deep folder's path is cut at the panel's edge (and shown whole in its tool tip).
    pnlDwlPath = ValueLabel<TElidedLabel>("pnlDwlPath", false);
    pnlDwlPath->setFrameShape(QFrame::Panel);
    pnlDwlPath->setFrameShadow(QFrame::Sunken);
    pnlDwlPath->setFixedHeight(21);
    leftRows->addWidget(pnlDwlPath);
    splitter->addWidget(left);

    auto* right = new QWidget;
    auto* rightRows = new QVBoxLayout(right);
    rightRows->setContentsMargins(0, 3, 3, 3);
    rightRows->addWidget(new QLabel(QStringLiteral("Content")));
    tfvContent = new TTextFileView;
    tfvContent->setObjectName(QStringLiteral("tfvContent"));
    tfvContent->setFrameShape(QFrame::NoFrame);
    tfvContent->SetTextColor(Qt::black);  // the font: Courier New 8 point, the view's own
    rightRows->addWidget(tfvContent, 1);
    splitter->addWidget(right);
    // On resize, the extra width goes to the content view and the file list keeps its size.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({269, 338});

    connect(cbDwlFiles, &QComboBox::currentIndexChanged, this, &TfrmMain::cbDwlFilesChange);
    // A click anywhere in the list, on a row or beside the rows, shows what is selected then.
    lvDwlFiles->viewport()->installEventFilter(this);
    connect(lvDwlFiles->header(), &QHeaderView::sectionClicked, this, &TfrmMain::lvDwlFilesColumnClick);

    auto* rows = new QVBoxLayout(tsBrowser);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(splitter);
    return tsBrowser;
}

QWidget* TfrmMain::BuildLogPage()
{
    tsLog = new QWidget;
    tsLog->setObjectName(QStringLiteral("tsLog"));
    auto* rows = new QVBoxLayout(tsLog);

    auto* top = new QWidget;
    top->setFixedHeight(45);
    auto* topRows = new QGridLayout(top);
    topRows->setContentsMargins(0, 0, 0, 0);
    // The caption and two lines of a long, word-wrapped path share the 45 pixels.
    topRows->setVerticalSpacing(0);
    topRows->addWidget(new QLabel(QStringLiteral(" Log File Name:")), 0, 0);
    // One line under the caption: a long path is shortened in its middle, so that the file name
    // shows, and is whole in the tool tip; a click opens the whole name.
    lblLogFileName = ValueLabel<TElidedLabel>("lblLogFileName", false);
    lblLogFileName->SetElideMode(Qt::ElideMiddle);
    QPalette blue = lblLogFileName->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblLogFileName->setPalette(blue);
    QFont arial(QStringLiteral("Arial"), 9);
    arial.setUnderline(true);
    lblLogFileName->setFont(arial);
    lblLogFileName->setCursor(Qt::PointingHandCursor);
    // The label is not a button; eventFilter turns a left-button release on it into
    // lblLogFileNameClick.
    lblLogFileName->installEventFilter(this);
    topRows->addWidget(lblLogFileName, 1, 0, 1, 2);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("History Log"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(73, 22);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButton1Click);
    // The button shares row 0 with the caption, and the label spans both columns of row 1.
    topRows->addWidget(SpeedButton1, 0, 1, Qt::AlignRight);
    rows->addWidget(top);

    memLogContent = new QPlainTextEdit;
    memLogContent->setObjectName(QStringLiteral("memLogContent"));
    memLogContent->setReadOnly(true);
    // Log lines are never wrapped, so each entry keeps one visual line and long lines scroll
    // sideways.
    memLogContent->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLogContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLogContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rows->addWidget(memLogContent, 1);
    return tsLog;
}

// Counters go back to "0", the status, time and log name go empty, and the tray hint reads idle.
void TfrmMain::ClearDisplay()
{
    for (QLabel* label : {lblSucceedTimes, lblFailedTimes, lblTotalTimes})
        label->setText(QStringLiteral("0"));
    for (TElidedLabel* label : {lblStatAction, lblStatDesc, lblProcTime})
        label->SetText(QString());
    lblLogFileName->SetText(QString());
    memLogContent->clear();
    tiMain->setToolTip(QStringLiteral("Idling..."));
}

// ---- actions and their states ---------------------------------------------------------------------

void TfrmMain::actStartExecute()
{
    // The engine answers through PausedChanged, and that report updates the actions and the
    // animation.
    FEngine->Start();
}

void TfrmMain::actPauseExecute()
{
    FEngine->Pause();
}

void TfrmMain::actSettingsExecute()
{
    ShowSettings();
}

void TfrmMain::actExitExecute()
{
    // Goes through closeEvent, which may refuse the close while the cycle runs.
    close();
}

void TfrmMain::ShowSettings()
{
    // Without a form, a warning box appears and the settings are not read again.
    if (!FParts.ShowSettingsForm) {
        ShowPlainMessageBox(this, QMessageBox::Warning, QCoreApplication::applicationName(),
                            QStringLiteral("The settings form is not available in this build."));
        return;
    }
    // The form reads the settings itself when it is made; its errors end the action with a box.
    try {
        FParts.ShowSettingsForm(this);
    } catch (...) {
        ShowPlainMessageBox(this, QMessageBox::Critical, QCoreApplication::applicationName(), ExceptionMessage(std::current_exception()));
        return;
    }
    // Reached only when the form returned without throwing. The engine's new reading comes back
    // through SettingsRead.
    FEngine->ReadSettingsAgain();
}

void TfrmMain::mmiHelpAboutClick()
{
    ShowPlainMessageBox(this, QMessageBox::Information, QStringLiteral("About"), QStringLiteral("Pelvor Processor\r\nOlvane"));
}

// While paused, Start, Exit and Settings are on and Pause is off. While running, only Pause can be
// on, and only if the engine last reported that it can pause.
void TfrmMain::UpdateActionStates()
{
    if (FIsPaused) {
        lblStatAction->SetText(QString());
        lblStatDesc->SetText(QString());
    }
    actStart->setEnabled(FIsPaused);
    actExit->setEnabled(FIsPaused);
    actSettings->setEnabled(FIsPaused);
    actPause->setEnabled(!FIsPaused && FCanPause);
}

void TfrmMain::SetAnimation(bool value)
{
    // Visible only while running, since PausedChanged passes !paused.
    FAnimationAction->setVisible(value);
}

// ---- the engine's reports -------------------------------------------------------------------------
// Each is carried over to the GUI thread; queued calls keep their order.

void TfrmMain::ShowStatus(const QString& action, const QString& description, int kind)
{
    // The strings are captured by value, because the caller's references may be gone when the
    // queued lambda runs.
    QMetaObject::invokeMethod(this, [=, this] { ShowStatusNow(action, description, kind); }, Qt::QueuedConnection);
}

void TfrmMain::ShowStatusNow(const QString& action, const QString& description, int kind)
{
    tiMain->setToolTip(action);
    lblStatAction->SetText(action);
    lblStatDesc->SetText(description);
    // A kind outside skNormal..skFailure still updates the texts, but keeps the colour and weight
    // set by the previous report.
    if (kind < skNormal || kind > skFailure)
        return;
    for (TElidedLabel* label : {lblStatAction, lblStatDesc}) {
        QPalette p = label->palette();
        // Normal goes back to the window's own text colour and plain weight, undoing an earlier
        // success or failure look. Success is navy and bold; any other kind in range is red and
        // bold.
        p.setColor(QPalette::WindowText, kind == skNormal   ? palette().color(QPalette::WindowText)
                                         : kind == skSuccess ? QColor(0, 0, 128)
                                                             : QColor(255, 0, 0));
        label->setPalette(p);
        QFont f = label->font();
        f.setBold(kind != skNormal);
        label->setFont(f);
    }
}

void TfrmMain::AddLog(const QString& line)
{
    QMetaObject::invokeMethod(this, [=, this] { AppendLogLine(line); }, Qt::QueuedConnection);
}

void TfrmMain::AppendLogLine(const QString& line)
{
    // The line ends with CR LF and the memo adds a line break of its own: each entry shows as its
    // text and an empty line, and both count as memo lines.
    QString text = line;
    // Example: "Sent\r\n" becomes "Sent\n", which appendPlainText splits into the blocks "Sent"
    // and "", so each entry counts as two blocks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memLogContent->appendPlainText(text);
    QTextDocument* doc = memLogContent->document();
    // With two blocks per entry, the 151st entry makes 302 blocks, which exceeds 300. The first
    // 100 blocks are removed, leaving 202.
    if (doc->blockCount() > kMemoMaxLines) {
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::Start);
        // Moving 100 blocks forward from the start, with the anchor kept, selects up to the start
        // of block 101. Removing the selection leaves that block first.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, kMemoTrimLines);
        cursor.removeSelectedText();
    }
}

void TfrmMain::ShowCounters(int succeedCount, int failedCount)
{
    QMetaObject::invokeMethod(this, [=, this] {
        lblSucceedTimes->setText(QString::number(succeedCount));
        lblFailedTimes->setText(QString::number(failedCount));
        // The total is computed here from the two reported counts, not reported separately.
        lblTotalTimes->setText(QString::number(succeedCount + failedCount));
    }, Qt::QueuedConnection);
}

void TfrmMain::ShowLastSuccessTime(const QDateTime& when)
{
    QMetaObject::invokeMethod(this, [=, this] {
        // Shown as the short date followed by the long time.
        lblProcTime->SetText(QStringLiteral("%1, %2").arg(ShortDateText(when.date()), LongTimeText(when.time())));
    }, Qt::QueuedConnection);
}

void TfrmMain::RefreshFileList()
{
    // One pending at most: a full outbox sent mail by mail is not listed once per mail.
    if (FRefreshPending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before listing, so a report that arrives during the listing queues one more.
        FRefreshPending = false;
        // On other pages nothing is listed; switching to the browser page lists anyway through
        // pgcMainChange.
        if (pgcMain->currentWidget() == tsBrowser)
            RefreshFileListNow();
    }, Qt::QueuedConnection);
}

void TfrmMain::SettingsRead(const TPelvorOpt& options)
{
    // The options are captured by value, so a copy travels to the GUI thread.
    QMetaObject::invokeMethod(this, [this, options] {
        FBrowseOptions = options;
        ShowLogFileName();
        if (pgcMain->currentWidget() == tsBrowser)
            RefreshFileListNow();
    }, Qt::QueuedConnection);
}

void TfrmMain::CanPauseChanged(bool canPause)
{
    QMetaObject::invokeMethod(this, [=, this] {
        FCanPause = canPause;
        UpdateActionStates();
    }, Qt::QueuedConnection);
}

void TfrmMain::PausedChanged(bool paused)
{
    QMetaObject::invokeMethod(this, [=, this] {
        FIsPaused = paused;
        SetAnimation(!paused);
        UpdateActionStates();
    }, Qt::QueuedConnection);
}

void TfrmMain::ShowError(const QString& message)
{
    QMetaObject::invokeMethod(this, [=, this] {
        ShowPlainMessageBox(this, QMessageBox::Critical, QCoreApplication::applicationName(), message);
    }, Qt::QueuedConnection);
}

void TfrmMain::CloseWindow()
{
    // Queued like the other reports, and still subject to closeEvent's checks.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TfrmMain::WhenShown(std::function<void()> done)
{
    // Queued behind every earlier report, so it runs once they are all shown.
    QMetaObject::invokeMethod(this, [done = std::move(done)] { done(); }, Qt::QueuedConnection);
}

// ---- events and messages --------------------------------------------------------------------------

bool TfrmMain::event(QEvent* e)
{
    // Arrives each time the window becomes active, so FormActivate can fire more than once.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

void TfrmMain::FormActivate()
{
    // Started with "1", the processor starts its cycle whenever the window becomes active while paused.
    if (FParts.Arguments.value(0) == QLatin1String("1") && actStart->isEnabled())
        actStart->trigger();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // A close while the cycle runs pauses it first; the window closes once the cycle has returned.
    if (!FEngine->IsPaused() || FEngine->CycleActive()) {
        e->ignore();
        FEngine->Stop();
        return;
    }
    // The counts go to the log only when the close is accepted.
    FEngine->LogCounts();
    e->accept();
}

void TfrmMain::WndProc(quint32 msg, quintptr, qintptr)
{
    // Checked before the switch because ShowInstanceMsg() is obtained at run time, and a case
    // label needs a constant.
    if (msg == ShowInstanceMsg()) {
        // Clears only the minimized bit, so other state bits such as maximized are kept.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        showNormal();
        raise();
        activateWindow();
        return;
    }
    switch (msg) {
    case WM_STARTSERVER:
        StartServer();
        break;
    case WM_STOPSERVER:
        StopServer();
        break;
    case WM_REFRESHSETTING:
        ReFreshSetting();
        break;
    default:
        break;
    }
}

void TfrmMain::StartServer()
{
    // The window minimizes even when a cycle already runs; the engine starts only if Start is
    // enabled, that is, while paused.
    showMinimized();
    if (actStart->isEnabled())
        FEngine->Start();
}

void TfrmMain::StopServer()
{
    FEngine->Stop();
}

void TfrmMain::ReFreshSetting()
{
    FEngine->Refresh();
}

// ---- the Files Browser and Operation Log pages ----------------------------------------------------

void TfrmMain::pgcMainChange(int index)
{
    // Index 1 is the Files Browser, following the order of addTab in the constructor.
    if (index == 1)
        RefreshFileListNow();
}

void TfrmMain::cbDwlFilesChange(int)
{
    RefreshFileListNow();
}

bool TfrmMain::SelectedFolder(QString& folder) const
{
    // Case numbers follow the order of the combo items in BuildBrowserPage. The value -1, meaning
    // no item, returns false.
    switch (cbDwlFiles->currentIndex()) {
    case 0: folder = FBrowseOptions.InboxDir(); return true;
    case 1: folder = FBrowseOptions.OutboxDir(); return true;
    case 2: folder = FBrowseOptions.SentFilesDir(); return true;
    case 3: folder = FBrowseOptions.InboxErrorDir(); return true;
    case 4: folder = FBrowseOptions.DraftsDir(); return true;
    default: return false;
    }
}

void TfrmMain::RefreshFileListNow()
{
    QString folder;
    if (!SelectedFolder(folder))
        return;
    std::vector<TFileRow> rows;
    // Only files matching "*.Xml" are listed. Each name is moved out of its entry rather than
    // copied.
    for (TFolderEntry& entry : ListFolderEntries(folder, QStringLiteral("*.Xml")))
        rows.push_back({std::move(entry.Name), entry.Modified, entry.Size});
    FFileList->SetRows(std::move(rows));
    // The count is taken from the model after SetRows, so it matches the rows shown.
    lblCount->setText(QString::number(FFileList->rowCount()));
    pnlDwlPath->SetText(QStringLiteral(" File Path: %1").arg(folder));
}

void TfrmMain::lvDwlFilesClick()
{
    ShowSelectedFile();
}

void TfrmMain::ShowSelectedFile()
{
    const QModelIndexList selected = lvDwlFiles->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        // With nothing selected, for example after a click beside the rows, the view is closed.
        tfvContent->Close();
        return;
    }
    QString folder;
    if (!SelectedFolder(folder))
        return;
    // A file gone meanwhile shows nothing; the view says nothing either.
    tfvContent->Open(folder + FFileList->Row(selected.first().row()).Name);
}

void TfrmMain::lvDwlFilesColumnClick(int column)
{
    // The direction alternates per click, not per column. Example: clicking column 1 calls Sort(1,
    // false), then clicking column 2 calls Sort(2, true).
    FSortTag = column;
    FFileList->Sort(FSortTag, FListItemSorted);
    FListItemSorted = !FListItemSorted;
}

void TfrmMain::SpeedButton1Click()
{
    // Browses the "*.log" files in the log folder taken from the settings copy.
    BrowseFiles(QStringLiteral("Operation Log Files History"), QStringLiteral("*.log"), FBrowseOptions.LogFilePath(),
                QStringLiteral(".log"), QStringLiteral("Operation Log File"));
}

void TfrmMain::lblLogFileNameClick()
{
    // Opens the name that ShowLogFileName set on the label.
    ViewTextFile(lblLogFileName->text(), QStringLiteral("View File"));
}

void TfrmMain::ShowLogFileName()
{
    // The logger's name of the day's file, worked out here: asking the logger could create the
    // file, and the logger belongs to the engine's thread.
    const QDateTime now = FParts.LocalNow ? FParts.LocalNow() : QDateTime::currentDateTime();
    lblLogFileName->SetText(DateLogFileName(FBrowseOptions.LogFilePath(), PelvorLogPrefix, now.date()));
    // Arms one second past the next midnight, limited to between 1 s and 24 h. Example: at
    // 23:59:59.500, msecsTo gives 500, plus 1000 makes 1500 ms. The cap keeps the value within
    // int.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    FDayTimer.start(int(std::clamp<qint64>(now.msecsTo(midnight) + 1000, 1000, 24 * 3600 * 1000)));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    // A left release on the log label is consumed, returning true, so nothing else handles it.
    if (watched == lblLogFileName && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        lblLogFileNameClick();
        return true;
    }
    // Returns false so the view still handles the release. The press has already updated the
    // selection that ShowSelectedFile reads.
    if (watched == lvDwlFiles->viewport() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        lvDwlFilesClick();
        return false;
    }
    return QMainWindow::eventFilter(watched, e);
}
