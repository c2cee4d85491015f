/*
 * Builds and runs a fixed-size settings dialog whose seven tab pages edit one TPelvorOpt, read in
 * the constructor and copied into the controls by FillControls. Every edit, toggle and page change
 * calls UpdateButtons, which asks HasChanges whether the active page differs from the settings
 * object and enables Save and Cancel, or Exit. Leaving a changed page asks whether to save it,
 * while Save stores the active page without asking and then posts WM_REFRESHSETTING to the
 * processor window. Each page's Save method checks its numbers, copies the controls into the
 * settings object and calls SaveSettings. Every message box and the folder chooser go through
 * function objects that SetMessageBox and SetFolderDialog can replace.
 */
#include "fPelvorSetup.h"
#include "uAppContext.h"
#include "uPelvorRtns.h"
#include "uRadioGroup.h"
#include "platform/uSysUtils.h"
#include "util/uPlainText.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Page indexes of pgcSettings.
enum TSettingsPage { pgDispatch, pgConnection, pgInbox, pgOutbox, pgSentFiles, pgInboxError, pgOperationLog };

// The title follows the icon alone: Critical gives "Error", Warning gives "Warning", and any other
// icon, Question included, gives "Information".
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons)
{
    const QString title = icon == QMessageBox::Critical ? QStringLiteral("Error")
        : icon == QMessageBox::Warning                  ? QStringLiteral("Warning")
                                                        : QStringLiteral("Information");
    return ShowPlainMessageBox(parent, icon, title, text, buttons);
}

// An empty result means the user cancelled the dialog, and BrowseDir then leaves the edit as it
// was.
QString ChooseFolder(QWidget* parent, const QString& startDir)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Directory"), startDir);
}

// The grid is handed back through the reference so the caller can place rows; it is the group's
// own layout, which AlignLabelColumns later finds through group->layout().
QGroupBox* NewGroup(const QString& caption, QGridLayout*& grid)
{
    auto* group = new QGroupBox(caption);
    grid = new QGridLayout(group);
    grid->setVerticalSpacing(4);
    return group;
}

QLineEdit* NewEdit(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

QCheckBox* NewCheckBox(const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

// The first column (the labels) of every grid on one page gets one width, so that the edits of
// all its groups line up.
void AlignLabelColumns(std::initializer_list<QGroupBox*> groups)
{
    QList<QGridLayout*> grids;
    int width = 0;
    for (QGroupBox* group : groups) {
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        // Radio groups are left out, so their first column neither widens the shared width nor is
        // given it.
        if (!grid || qobject_cast<TRadioGroup*>(group))
            continue;
        grids << grid;
        // The shared width is the widest size hint among the column-0 widgets: labels of 80 and
        // 110 pixels make column 0 of every grid on the page 110 wide.
        for (int row = 0; row < grid->rowCount(); ++row)
            if (QLayoutItem* item = grid->itemAtPosition(row, 0); item && item->widget())
                width = qMax(width, item->widget()->sizeHint().width());
    }
    for (QGridLayout* grid : grids)
        grid->setColumnMinimumWidth(0, width);
}

// A page whose group boxes stand one below the other from the top.
QWidget* NewPage(const QString& name, std::initializer_list<QGroupBox*> groups)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    for (QGroupBox* group : groups)
        layout->addWidget(group);
    // The stretch after the last group keeps the groups at the top of the page at their own
    // heights.
    layout->addStretch(1);
    // Aligned only once every group is in the page and each grid holds all its labels.
    AlignLabelColumns(groups);
    return page;
}

} // namespace

// The order of steps matters: the controls must exist before ConnectChangeSignals finds them with
// findChildren, and the first page is chosen before the connections so no page change is seen; the
// controls are filled only after the connections, so each setText that changes a text runs
// UpdateButtons against the settings just read.
TfrmPelvorSetup::TfrmPelvorSetup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FOption(std::make_unique<TPelvorOpt>())
    , FMessageBox(ShowMessageBox)
    , FFolderDialog(ChooseFolder)
{
    setObjectName(QStringLiteral("frmPelvorSetup"));
    BuildWindow();
    FChangesMade = false;
    pgcSettings->setCurrentIndex(pgDispatch);
    // FActivePage mirrors the current page by hand here, because setCurrentIndex ran before the
    // currentChanged connection existed.
    FActivePage = pgDispatch;
    ConnectChangeSignals();

    // When the stored dispatch mode lies outside 0 to 2, FillControls throws and the exception
    // leaves the constructor.
    FOption->ReadSettings();
    FillControls();
    // A last explicit update also covers the case where no setText changed any text and so no
    // signal came.
    UpdateButtons();
    ShowReadWarnings();
}

TfrmPelvorSetup::~TfrmPelvorSetup() = default;

// Every warning, question and error box of the form goes through this function, and ConfirmSave
// reads its answer from it.
void TfrmPelvorSetup::SetMessageBox(TMessageBoxFn fn) { FMessageBox = std::move(fn); }

// BrowseDir takes its folder from this function; an empty result leaves the edit unchanged.
void TfrmPelvorSetup::SetFolderDialog(TFolderDialogFn fn) { FFolderDialog = std::move(fn); }

// ---- the window ---------------------------------------------------------------------------------

void TfrmPelvorSetup::BuildWindow()
{
    setWindowTitle(QStringLiteral("Email Processor Setup"));
    // The small dialog font of the design, in the desktop's own family.
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    auto newAction = [this](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(name);
        // Keep the ampersand in the button caption, so the button shows and answers its Alt key.
        action->setIconText(caption);
        return action;
    };
    // Save, Cancel and Exit are actions so that UpdateButtons enables them and the toolbar buttons
    // follow.
    actSave = newAction(QStringLiteral("actSave"), QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    actCancel = newAction(QStringLiteral("actCancel"), QStringLiteral("&Cancel"), QStyle::SP_DialogCancelButton);
    actExit = newAction(QStringLiteral("actExit"), QStringLiteral("&Exit"), QStyle::SP_DialogCloseButton);
    connect(actSave, &QAction::triggered, this, &TfrmPelvorSetup::actSaveExecute);
    connect(actCancel, &QAction::triggered, this, &TfrmPelvorSetup::actCancelExecute);
    connect(actExit, &QAction::triggered, this, &TfrmPelvorSetup::actExitExecute);

    tlbSettings = new QToolBar(this);
    tlbSettings->setObjectName(QStringLiteral("tlbSettings"));
    tlbSettings->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlbSettings->setIconSize(QSize(20, 20));
    // The toolbar buttons take their own font, Arial at 10 points, instead of the form's 8-point
    // font.
    QFont buttonFont(QStringLiteral("Arial"), 10);
    const struct { QAction* action; const char* name; } buttons[] = {
        { actSave, "sbSave" }, { actCancel, "sbCancel" }, { actExit, "sbExit" } };
    // Each button gets the object name of its design and one fixed size, 68 by 43 pixels, whatever
    // its caption.
    for (const auto& b : buttons) {
        tlbSettings->addAction(b.action);
        QWidget* button = tlbSettings->widgetForAction(b.action);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFont(buttonFont);
        button->setFixedSize(68, 43);
    }

    pgcSettings = new QTabWidget(this);
    pgcSettings->setObjectName(QStringLiteral("pgcSettings"));
    // Every page's tab stays in sight; the window widens for them when the font needs it.
    pgcSettings->setUsesScrollButtons(false);
    // The tabs are added in the order of TSettingsPage, whose values HasChanges and SavePage use
    // as tab indexes; a page put in here needs its enumerator at the same place.
    pgcSettings->addTab(BuildDispatchPage(), QStringLiteral("Dispatch"));
    pgcSettings->addTab(BuildConnectionPage(), QStringLiteral("Connection"));
    pgcSettings->addTab(BuildInboxPage(), QStringLiteral("Inbox"));
    pgcSettings->addTab(BuildOutboxPage(), QStringLiteral("Outbox"));
    pgcSettings->addTab(BuildSentFilesPage(), QStringLiteral("Sent Files"));
    pgcSettings->addTab(BuildInboxErrorPage(), QStringLiteral("Inbox Error"));
    pgcSettings->addTab(BuildOperationLogPage(), QStringLiteral("Operation Log"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbSettings);
    // The tab widget takes all the height the toolbar leaves.
    layout->addWidget(pgcSettings, 1);

    // A fixed dialog of the designed size, larger only when the fonts need the room.
    const QSize hint = sizeHint();
    // setFixedSize keeps the user from resizing; a size hint of 400 by 300 gives 419 by 300.
    setFixedSize(qMax(419, hint.width()), qMax(270, hint.height()));
}

// The dispatch group's item index is the stored mode, 0 to 2, as FillControls and SaveDispatch use
// it; the reply group's index is the TEmailType value as an int.
QWidget* TfrmPelvorSetup::BuildDispatchPage()
{
    rgDispMode = new TRadioGroup(QStringLiteral(" Options "),
        { QStringLiteral("Only send data files"), QStringLiteral("Only receive data files"),
          QStringLiteral("Send and Receive data files") }, 1);
    rgDispMode->setObjectName(QStringLiteral("rgDispMode"));
    rgReplyOption = new TRadioGroup(QStringLiteral("Reply Option"),
        { QStringLiteral("Standard"), QStringLiteral("No Reply") }, 2);
    rgReplyOption->setObjectName(QStringLiteral("rgReplyOption"));
    return NewPage(QStringLiteral("tsDispatch"), { rgDispMode, rgReplyOption });
}

QWidget* TfrmPelvorSetup::BuildConnectionPage()
{
    QGridLayout* smtp = nullptr;
    QGroupBox* smtpGroup = NewGroup(QStringLiteral(" SMTP Settings "), smtp);
    edtIdleSecs = NewIntegerEdit(QStringLiteral("edtIdleSecs"), 5);
    edtSMTPPort = NewIntegerEdit(QStringLiteral("edtSMTPPort"), 5);
    edtSMTPHost = NewEdit(QStringLiteral("edtSMTPHost"));
    CkSMTPSSL = NewCheckBox(QStringLiteral("CkSMTPSSL"), QStringLiteral("SSL/TLS"));
    smtp->addWidget(new QLabel(QStringLiteral("Idling Second(s): ")), 0, 0);
    smtp->addWidget(edtIdleSecs, 0, 1);
    smtp->addWidget(new QLabel(QStringLiteral("SMTP Port: ")), 1, 0);
    smtp->addWidget(edtSMTPPort, 1, 1);
    smtp->addWidget(new QLabel(QStringLiteral("SMTP Host: ")), 2, 0);
    // The host spans columns 1 and 2, and the stretch on column 2 lets it widen, while the port
    // edits keep their fixed width in column 1.
    smtp->addWidget(edtSMTPHost, 2, 1, 1, 2);
    smtp->addWidget(CkSMTPSSL, 3, 1, 1, 2);
    smtp->setColumnStretch(2, 1);

    QGridLayout* pop3 = nullptr;
    QGroupBox* pop3Group = NewGroup(QStringLiteral(" POP3 Settings "), pop3);
    edtPOP3Port = NewIntegerEdit(QStringLiteral("edtPOP3Port"), 5);
    ckPopSSL = NewCheckBox(QStringLiteral("ckPopSSL"), QStringLiteral("SSL/TLS"));
    edtPOP3Host = NewEdit(QStringLiteral("edtPOP3Host"));
    pop3->addWidget(new QLabel(QStringLiteral("POP3 Port: ")), 0, 0);
    pop3->addWidget(edtPOP3Port, 0, 1);
    // The POP3 check box sits beside the port, where the SMTP one has a row of its own.
    pop3->addWidget(ckPopSSL, 0, 2);
    pop3->addWidget(new QLabel(QStringLiteral("POP3 Host: ")), 1, 0);
    pop3->addWidget(edtPOP3Host, 1, 1, 1, 2);
    pop3->setColumnStretch(2, 1);
    return NewPage(QStringLiteral("tsConnection"), { smtpGroup, pop3Group });
}

QWidget* TfrmPelvorSetup::BuildInboxPage()
{
    QGridLayout* options = nullptr;
    QGroupBox* optionsGroup = NewGroup(QStringLiteral(" Options "), options);
    // Both folders are read-only, so only their "..." button or FillControls sets them.
    edtInboxDir = NewFolderEdit(QStringLiteral("edtInboxDir"), true);
    edtAttachDir = NewFolderEdit(QStringLiteral("edtAttachDir"), true);
    AddFolderRow(options, 0, QStringLiteral("Inbox Directory: "), edtInboxDir, QStringLiteral("sbInboxDir"));
    AddFolderRow(options, 1, QStringLiteral("AttachMent:"), edtAttachDir, QStringLiteral("sbAttachDir"));

    QGridLayout* account = nullptr;
    QGroupBox* accountGroup = NewGroup(QStringLiteral(" Account "), account);
    edtAccountName = NewEdit(QStringLiteral("edtAccountName"));
    edtPassword = NewEdit(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    // One "*" for every character, whatever the style's own mask character (often a dot).
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edtEMailAddr = NewEdit(QStringLiteral("edtEMailAddr"));
    account->addWidget(new QLabel(QStringLiteral("Account Name: ")), 0, 0);
    account->addWidget(edtAccountName, 0, 1);
    account->addWidget(new QLabel(QStringLiteral("Account Password: ")), 1, 0);
    account->addWidget(edtPassword, 1, 1);
    account->addWidget(new QLabel(QStringLiteral("E-Mail Address: ")), 2, 0);
    account->addWidget(edtEMailAddr, 2, 1);
    return NewPage(QStringLiteral("tsInBox"), { optionsGroup, accountGroup });
}

QWidget* TfrmPelvorSetup::BuildOutboxPage()
{
    QGridLayout* options = nullptr;
    QGroupBox* optionsGroup = NewGroup(QStringLiteral(" Options "), options);
    // The outbox folder is the one folder edit that can also be typed into.
    edtOutboxDir = NewFolderEdit(QStringLiteral("edtOutboxDir"), false);
    AddFolderRow(options, 0, QStringLiteral("Outbox Directory:"), edtOutboxDir, QStringLiteral("sbOutboxDir"));

    QGridLayout* receiver = nullptr;
    QGroupBox* receiverGroup = NewGroup(QStringLiteral(" Receiver "), receiver);
    edtReceiverName = NewEdit(QStringLiteral("edtReceiverName"));
    edtReceiverAddr = NewEdit(QStringLiteral("edtReceiverAddr"));
    receiver->addWidget(new QLabel(QStringLiteral("Receiver Name: ")), 0, 0);
    receiver->addWidget(edtReceiverName, 0, 1);
    receiver->addWidget(new QLabel(QStringLiteral("Receiver Address: ")), 1, 0);
    receiver->addWidget(edtReceiverAddr, 1, 1);
    return NewPage(QStringLiteral("tsOutbox"), { optionsGroup, receiverGroup });
}

QWidget* TfrmPelvorSetup::BuildSentFilesPage()
{
    edtSentFilesDir = NewFolderEdit(QStringLiteral("edtSentFilesDir"), true);
    return BuildFolderPage(QStringLiteral("tsSentFiles"), QStringLiteral(" Options "),
        QStringLiteral("Sent Files Directory: "), edtSentFilesDir, QStringLiteral("sbSentFiles"));
}

QWidget* TfrmPelvorSetup::BuildInboxErrorPage()
{
    edtInboxErrorDir = NewFolderEdit(QStringLiteral("edtInboxErrorDir"), true);
    return BuildFolderPage(QStringLiteral("tsInboxError"), QStringLiteral("Options"),
        QStringLiteral("Inbox Error Directory: "), edtInboxErrorDir, QStringLiteral("sbInboxError"));
}

// A page of one group that holds one folder edit with its "..." button.
QWidget* TfrmPelvorSetup::BuildFolderPage(const QString& pageName, const QString& caption, const QString& label,
                                          QLineEdit* edit, const QString& buttonName)
{
    QGridLayout* options = nullptr;
    QGroupBox* optionsGroup = NewGroup(caption, options);
    AddFolderRow(options, 0, label, edit, buttonName);
    return NewPage(pageName, { optionsGroup });
}

QWidget* TfrmPelvorSetup::BuildOperationLogPage()
{
    QGridLayout* options = nullptr;
    QGroupBox* optionsGroup = NewGroup(QStringLiteral(" Options "), options);
    edtLogFileDir = NewFolderEdit(QStringLiteral("edtLogFileDir"), true);
    AddFolderRow(options, 0, QStringLiteral("Log File Directory: "), edtLogFileDir, QStringLiteral("sbLogFileDir"));

    QGridLayout* logFile = nullptr;
    QGroupBox* logFileGroup = NewGroup(QStringLiteral(" Log File "), logFile);
    // Six digits allow sizes and counts up to 999999.
    edtMaxSize = NewIntegerEdit(QStringLiteral("edtMaxSize"), 6);
    edtMaxCount = NewIntegerEdit(QStringLiteral("edtMaxCount"), 6);
    logFile->addWidget(new QLabel(QStringLiteral("Maximum Log File Size (KB) ")), 0, 0);
    logFile->addWidget(edtMaxSize, 0, 1);
    logFile->addWidget(new QLabel(QStringLiteral("Maximum Log Files Count ")), 1, 0);
    logFile->addWidget(edtMaxCount, 1, 1);
    logFile->setColumnStretch(2, 1);
    return NewPage(QStringLiteral("tsOperLog"), { optionsGroup, logFileGroup });
}

// readOnly only stops typing: setText from BrowseDir or FillControls still fills a read-only edit.
QLineEdit* TfrmPelvorSetup::NewFolderEdit(const QString& name, bool readOnly)
{
    QLineEdit* edit = NewEdit(name);
    edit->setReadOnly(readOnly);
    // Folder edits wear the button face, the sign that they are filled by their "..." button.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    edit->setPalette(pal);
    return edit;
}

void TfrmPelvorSetup::AddFolderRow(QGridLayout* grid, int row, const QString& label, QLineEdit* edit,
                                   const QString& buttonName)
{
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(NewBrowseButton(buttonName, edit), row, 2);
}

// Each button captures its own edit, so it fills the edit beside it; the connection ends with the
// form.
QToolButton* TfrmPelvorSetup::NewBrowseButton(const QString& name, QLineEdit* edit)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    connect(button, &QToolButton::clicked, this, [this, edit] { BrowseDir(edit); });
    return button;
}

// The width fits maxLength digits plus three spare: with a 7-pixel "0" and maxLength 5 it is 7 * 8
// + 8 = 64 pixels. The form filters the edit's keys, and eventFilter must list the edit for
// NumericKeyPress to apply.
QLineEdit* TfrmPelvorSetup::NewIntegerEdit(const QString& name, int maxLength)
{
    QLineEdit* edit = NewEdit(name);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (maxLength + 3) + 8);
    edit->installEventFilter(this);
    return edit;
}

// Any edit, toggle or page change updates the buttons at once, so their enabling always shows
// whether the active page differs from the stored settings. The connections end with
// FChangeWatch, before the controls are torn down, so no signal of a dying control reaches the
// form.
void TfrmPelvorSetup::ConnectChangeSignals()
{
    const auto update = [this] { UpdateButtons(); };
    // Only the line edits that exist at this moment are watched; an edit made later would need its
    // own connection.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, &FChangeWatch, update);
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connect(box, &QCheckBox::toggled, &FChangeWatch, update);
    for (TRadioGroup* group : { rgDispMode, rgReplyOption })
        connect(group, &TRadioGroup::ItemIndexChanged, &FChangeWatch, update);
    // currentChanged comes after the switch, so the page left is taken from FActivePage;
    // FChangesMade still holds that page's state from the last update, which is why
    // pgcSettingsChanging must run before UpdateButtons recomputes it for the new page.
    connect(pgcSettings, &QTabWidget::currentChanged, &FChangeWatch, [this](int index) {
        const int leaving = FActivePage;
        FActivePage = index;
        pgcSettingsChanging(leaving);
        UpdateButtons();
    });
}

// ---- rules ----------------------------------------------------------------------------------------

void TfrmPelvorSetup::UpdateButtons()
{
    // pgcSettingsChanging and actSaveExecute consult FChangesMade, so it is refreshed here
    // together with the buttons.
    FChangesMade = HasChanges();
    actSave->setEnabled(FChangesMade);
    actCancel->setEnabled(FChangesMade);
    // Exit can only be used while the active page matches the stored settings.
    actExit->setEnabled(!FChangesMade);
}

void TfrmPelvorSetup::FillControls()
{
    // A mode outside 0 to 2 selects the first item and throws before any later control is filled.
    const int mode = FOption->DispatchMode();
    if (mode < 0 || mode > 2) {
        rgDispMode->SetItemIndex(0);
        throw Exception(QStringLiteral("Wrong dispatch mode, default mode loaded"));
    }
    rgDispMode->SetItemIndex(mode);
    rgReplyOption->SetItemIndex(int(FOption->EMailType()));

    edtIdleSecs->setText(QString::number(FOption->IdleSecs()));
    edtSMTPPort->setText(QString::number(FOption->SMTPPort()));
    edtSMTPHost->setText(FOption->SMTPHost());
    edtPOP3Port->setText(QString::number(FOption->POP3Port()));
    edtPOP3Host->setText(FOption->POP3Host());

    edtInboxDir->setText(FOption->InboxDir());
    edtAccountName->setText(FOption->AccountName());
    edtPassword->setText(FOption->Password());
    edtEMailAddr->setText(FOption->EMailAddr());
    edtAttachDir->setText(FOption->AttFilesDir());
    edtOutboxDir->setText(FOption->OutboxDir());
    edtReceiverName->setText(FOption->ReceiverName());
    edtReceiverAddr->setText(FOption->ReceiverAddr());
    edtSentFilesDir->setText(FOption->SentFilesDir());
    edtInboxErrorDir->setText(FOption->InboxErrorDir());
    edtLogFileDir->setText(FOption->LogFilePath());

    edtMaxSize->setText(QString::number(FOption->LogFileMaxSizeKB()));
    edtMaxCount->setText(QString::number(FOption->LogFileMaxCount()));

    CkSMTPSSL->setChecked(FOption->SMTPSSL());
    ckPopSSL->setChecked(FOption->POP3SSL());

    // Long folders show from their start.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setCursorPosition(0);
}

// Compares the active page's controls with the settings object; numbers are compared as text
// with their decimal form, so an edit holding 025 differs from a stored 25.
bool TfrmPelvorSetup::HasChanges() const
{
    const TPelvorOpt& o = *FOption;
    auto differs = [](const QLineEdit* edit, const QString& value) { return edit->text() != value; };
    auto differsNum = [](const QLineEdit* edit, int value) { return edit->text() != QString::number(value); };
    // Only the active page is compared; the default case covers an index with no page, such as -1.
    switch (pgcSettings->currentIndex()) {
    case pgDispatch:
        return rgDispMode->ItemIndex() != o.DispatchMode() || rgReplyOption->ItemIndex() != int(o.EMailType());
    case pgConnection:
        // Hosts compare exactly, letter case and blanks included.
        return differsNum(edtIdleSecs, o.IdleSecs()) || differsNum(edtSMTPPort, o.SMTPPort())
            || differs(edtSMTPHost, o.SMTPHost()) || differsNum(edtPOP3Port, o.POP3Port())
            || differs(edtPOP3Host, o.POP3Host()) || CkSMTPSSL->isChecked() != o.SMTPSSL()
            || ckPopSSL->isChecked() != o.POP3SSL();
    case pgInbox:
        return differs(edtInboxDir, o.InboxDir()) || differs(edtAccountName, o.AccountName())
            || differs(edtPassword, o.Password()) || differs(edtEMailAddr, o.EMailAddr())
            || differs(edtAttachDir, o.AttFilesDir());
    case pgOutbox:
        return differs(edtOutboxDir, o.OutboxDir()) || differs(edtReceiverName, o.ReceiverName())
            || differs(edtReceiverAddr, o.ReceiverAddr());
    case pgSentFiles:
        return differs(edtSentFilesDir, o.SentFilesDir());
    case pgInboxError:
        return differs(edtInboxErrorDir, o.InboxErrorDir());
    case pgOperationLog:
        return differs(edtLogFileDir, o.LogFilePath()) || differsNum(edtMaxSize, o.LogFileMaxSizeKB())
            || differsNum(edtMaxCount, o.LogFileMaxCount());
    default:
        return false;
    }
}

// Saves one page, asking first when told to. True when the settings file was written.
bool TfrmPelvorSetup::SavePage(int pageIndex, bool ask)
{
    // FChangesMade is cleared whatever happened, even after a refused question or a failed check;
    // the next UpdateButtons sets it from the controls again.
    bool saved = false;
    switch (pageIndex) {
    case pgDispatch: saved = SaveDispatch(ask); break;
    case pgConnection: saved = SaveConnection(ask); break;
    case pgInbox: saved = SaveInbox(ask); break;
    case pgOutbox: saved = SaveOutbox(ask); break;
    case pgSentFiles: saved = SaveSentFiles(ask); break;
    case pgInboxError: saved = SaveInboxError(ask); break;
    case pgOperationLog: saved = SaveOperationLog(ask); break;
    default: break;
    }
    FChangesMade = false;
    return saved;
}

// With ask, the user confirms the page's save; any answer but Yes returns every page's controls to
// the stored settings.
bool TfrmPelvorSetup::ConfirmSave(const QString& pageTitle, bool ask)
{
    // Without ask the page is saved at once, as the Save button does.
    if (!ask)
        return true;
    const auto answer = FMessageBox(this, QMessageBox::Warning,
        QStringLiteral("Do you want to save \"%1\" changes?").arg(pageTitle), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    // FillControls resets all pages, not only this one, and its setText calls update the buttons.
    FillControls();
    return false;
}

// Converts an integer edit. A text that is not a number is refused with a warning that names the
// field, so that a page is stored whole or not at all.
bool TfrmPelvorSetup::IntegerField(const QLineEdit* edit, const QString& field, int& value)
{
    try {
        // value is assigned only on success and keeps its old content when the text is refused.
        value = StrToInt(edit->text());
        return true;
    } catch (const EConvertError& e) {
        // The warning puts the field's name before the conversion's own message.
        FMessageBox(this, QMessageBox::Warning, QStringLiteral("\"%1\": %2").arg(field, e.Message()), QMessageBox::Ok);
        return false;
    }
}

bool TfrmPelvorSetup::PortField(const QLineEdit* edit, const QString& field, int& value)
{
    if (!IntegerField(edit, field, value))
        return false;
    // 0 and 70000 are refused, while 25 and 65535 pass; the warning quotes the edit's text as
    // typed.
    if (value >= 1 && value <= 65535)
        return true;
    FMessageBox(this, QMessageBox::Warning,
        QStringLiteral("\"%1\": %2 is not a port number from 1 to 65535").arg(field, edit->text()), QMessageBox::Ok);
    return false;
}

bool TfrmPelvorSetup::SaveDispatch(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Dispatch Mode"), ask))
        return false;
    FOption->SetDispatchMode(rgDispMode->ItemIndex());
    // The reply index is cast straight to TEmailType, matching the int cast that FillControls and
    // HasChanges use.
    FOption->SetEMailType(static_cast<TEmailType>(rgReplyOption->ItemIndex()));
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveConnection(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Connection"), ask))
        return false;
    int idleSecs = 0, smtpPort = 0, pop3Port = 0;
    // The checks run in order and stop at the first failure, so only one warning shows and no
    // setting is touched.
    if (!IntegerField(edtIdleSecs, QStringLiteral("Idling Second(s)"), idleSecs)
        || !PortField(edtSMTPPort, QStringLiteral("SMTP Port"), smtpPort)
        || !PortField(edtPOP3Port, QStringLiteral("POP3 Port"), pop3Port))
        return false;
    // The setters run only after all three numbers have passed, and then one SaveSettings call
    // follows.
    FOption->SetIdleSecs(idleSecs);
    FOption->SetSMTPPort(smtpPort);
    FOption->SetSMTPHost(edtSMTPHost->text());
    FOption->SetPOP3Port(pop3Port);
    FOption->SetPOP3Host(edtPOP3Host->text());
    FOption->SetSMTPSSL(CkSMTPSSL->isChecked());
    FOption->SetPOP3SSL(ckPopSSL->isChecked());
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveInbox(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Inbox"), ask))
        return false;
    FOption->SetInboxDir(edtInboxDir->text());
    FOption->SetAccountName(edtAccountName->text());
    FOption->SetPassword(edtPassword->text());
    FOption->SetEMailAddr(edtEMailAddr->text());
    FOption->SetAttFilesDir(edtAttachDir->text());
    FOption->SetSMTPSSL(CkSMTPSSL->isChecked());
    FOption->SetPOP3SSL(ckPopSSL->isChecked());
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveOutbox(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Outbox"), ask))
        return false;
    FOption->SetOutboxDir(edtOutboxDir->text());
    FOption->SetReceiverName(edtReceiverName->text());
    FOption->SetReceiverAddr(edtReceiverAddr->text());
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveSentFiles(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Sent Files"), ask))
        return false;
    FOption->SetSentFilesDir(edtSentFilesDir->text());
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveInboxError(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Inbox Error"), ask))
        return false;
    FOption->SetInboxErrorDir(edtInboxErrorDir->text());
    FOption->SaveSettings();
    return true;
}

bool TfrmPelvorSetup::SaveOperationLog(bool ask)
{
    if (!ConfirmSave(QStringLiteral("Operation Log"), ask))
        return false;
    int maxSize = 0, maxCount = 0;
    // As on the Connection page, the first bad number stops the save with its warning.
    if (!IntegerField(edtMaxSize, QStringLiteral("Maximum Log File Size (KB)"), maxSize)
        || !IntegerField(edtMaxCount, QStringLiteral("Maximum Log Files Count"), maxCount))
        return false;
    // The log directory is copied only once both numbers are valid.
    FOption->SetLogFilePath(edtLogFileDir->text());
    FOption->SetLogFileMaxSizeKB(maxSize);
    FOption->SetLogFileMaxCount(maxCount);
    FOption->SaveSettings();
    return true;
}

// Typing into an integer edit lets through the digits and backspace only; control keys (Ctrl+V
// among them) pass, so pasted text is not filtered.
bool TfrmPelvorSetup::NumericKeyPress(const QKeyEvent* event) const
{
    // A key without text, such as an arrow or Home, passes.
    const QString text = event->text();
    if (text.isEmpty())
        return true;
    const QChar c = text.front();
    // Control characters pass, among them backspace (0x08), Ctrl+V (0x16) and Delete (0x7f).
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    // A printable key passes only as a single digit, so letters, signs and a minus are refused; a
    // text of several characters is refused even when it starts with a digit.
    return text.size() == 1 && c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool TfrmPelvorSetup::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the key press; only the five integer edits are filtered, and every
    // other watched object goes on to QDialog.
    if (event->type() == QEvent::KeyPress
        && (watched == edtIdleSecs || watched == edtSMTPPort || watched == edtPOP3Port || watched == edtMaxSize
            || watched == edtMaxCount))
        return !NumericKeyPress(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// The chosen folder keeps its letter case (folder names are case-sensitive here) and ends with
// exactly one "/".
void TfrmPelvorSetup::BrowseDir(QLineEdit* edit)
{
    // The chooser opens at the edit's current text.
    QString folder = FFolderDialog(this, edit->text());
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // setText emits textChanged, so the buttons update at once, and a read-only edit takes the
    // text too.
    edit->setText(folder);
    edit->setCursorPosition(0);
}

void TfrmPelvorSetup::NotifyProcessor()
{
    // actSaveExecute calls this after a save, and also when the active page had nothing to save.
    PostToProcessorWindow(WM_REFRESHSETTING);
}

// What the settings could not take as stored (a damaged password) is told once the window runs,
// so that the user knows to enter it anew.
void TfrmPelvorSetup::ShowReadWarnings()
{
    const QStringList warnings = FOption->Warnings();
    if (warnings.isEmpty())
        return;
    // The warnings are copied into the lambda and shown in one box, one per line; because the
    // timer is bound to this, a form destroyed before the event loop runs shows nothing.
    QTimer::singleShot(0, this, [this, warnings] {
        FMessageBox(this, QMessageBox::Warning, warnings.join(QLatin1Char('\n')), QMessageBox::Ok);
    });
}

void TfrmPelvorSetup::ShowError(const QString& message)
{
    // A Critical box with only OK, used for exceptions caught while saving.
    FMessageBox(this, QMessageBox::Critical, message, QMessageBox::Ok);
}

// ---- events ---------------------------------------------------------------------------------------

// The page being left is settled before the user works on the new one: saved after the question,
// or every page reset to the stored settings.
void TfrmPelvorSetup::pgcSettingsChanging(int leavingIndex)
{
    // Nothing is asked when the page being left showed no changes.
    if (!FChangesMade)
        return;
    try {
        // The result is ignored: a refused or failed save still lets the new page show, and the
        // switch is never undone.
        SavePage(leavingIndex, true);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TfrmPelvorSetup::actSaveExecute()
{
    try {
        // When the active page shows no change nothing is saved, yet the processor is still
        // notified below; a failed check returns without notifying.
        if (FChangesMade && !SavePage(pgcSettings->currentIndex(), false)) {
            UpdateButtons();
            return;
        }
    } catch (const Exception& e) {
        // An Exception thrown while saving shows as an error box, and the processor is not
        // notified.
        ShowError(e.Message());
        UpdateButtons();
        return;
    }
    QCoreApplication::processEvents();
    NotifyProcessor();
    UpdateButtons();
}

void TfrmPelvorSetup::actCancelExecute()
{
    // The flag is cleared first; FillControls then brings every page back to the stored settings,
    // and UpdateButtons recomputes the flag.
    FChangesMade = false;
    FillControls();
    UpdateButtons();
}

void TfrmPelvorSetup::actExitExecute()
{
    // Exit is enabled only when the active page has no changes.
    close();
}

// Escape would close a dialog; this window closes only through Exit or its close box.
void TfrmPelvorSetup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Every other key, Enter included, goes to QDialog's own handling.
    QDialog::keyPressEvent(event);
}
