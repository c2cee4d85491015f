// The window in which the user edits the mail processor's settings page by page and saves them to
// "Pelvor.ini". It is the setup program's main window and the processor's modal Settings dialog.
#pragma once
#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QGridLayout;
class QKeyEvent;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TPelvorOpt;
class TRadioGroup;

class TfrmPelvorSetup : public QDialog {
    Q_OBJECT
public:
    // Reads the settings beside the running program and fills the controls, Dispatch page active;
    // what the settings could not read is shown in a warning box once the event loop runs.
    // Raises what reading the settings raises (EInOutError) and Exception
    // "Wrong dispatch mode, default mode loaded" for a stored dispatch mode outside 0 to 2; the
    // form is then not usable.
    explicit TfrmPelvorSetup(QWidget* parent = nullptr);
    ~TfrmPelvorSetup() override;

    // Every message box of the form goes through this function, so that a test can answer in the
    // user's place. It returns the button chosen.
    using TMessageBoxFn = std::function<QMessageBox::StandardButton(
        QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)>;
    void SetMessageBox(TMessageBoxFn fn);
    // The folder dialog of the "..." buttons: it gets the edit's text as the starting folder and
    // returns the chosen folder, or an empty text when the user cancels.
    using TFolderDialogFn = std::function<QString(QWidget* parent, const QString& startDir)>;
    void SetFolderDialog(TFolderDialogFn fn);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildDispatchPage();
    QWidget* BuildConnectionPage();
    QWidget* BuildInboxPage();
    QWidget* BuildOutboxPage();
    QWidget* BuildSentFilesPage();
    QWidget* BuildInboxErrorPage();
    QWidget* BuildOperationLogPage();
    QWidget* BuildFolderPage(const QString& pageName, const QString& caption, const QString& label, QLineEdit* edit,
                             const QString& buttonName);
    void AddFolderRow(QGridLayout* grid, int row, const QString& label, QLineEdit* edit, const QString& buttonName);
    QLineEdit* NewFolderEdit(const QString& name, bool readOnly);
    QToolButton* NewBrowseButton(const QString& name, QLineEdit* edit);
    QLineEdit* NewIntegerEdit(const QString& name, int maxLength);
    void ConnectChangeSignals();

    void UpdateButtons();
    void FillControls();
    bool HasChanges() const;
    bool SavePage(int pageIndex, bool ask);
    bool SaveDispatch(bool ask);
    bool SaveConnection(bool ask);
    bool SaveInbox(bool ask);
    bool SaveOutbox(bool ask);
    bool SaveSentFiles(bool ask);
    bool SaveInboxError(bool ask);
    bool SaveOperationLog(bool ask);
    bool ConfirmSave(const QString& pageTitle, bool ask);
    bool IntegerField(const QLineEdit* edit, const QString& field, int& value);
    bool PortField(const QLineEdit* edit, const QString& field, int& value);
    bool NumericKeyPress(const QKeyEvent* event) const;
    void BrowseDir(QLineEdit* edit);
    void NotifyProcessor();
    void ShowReadWarnings();
    void ShowError(const QString& message);

    void pgcSettingsChanging(int leavingIndex);
    void actSaveExecute();
    void actCancelExecute();
    void actExitExecute();

    QToolBar* tlbSettings = nullptr;
    QAction* actSave = nullptr;
    QAction* actCancel = nullptr;
    QAction* actExit = nullptr;
    QTabWidget* pgcSettings = nullptr;

    TRadioGroup* rgDispMode = nullptr;
    TRadioGroup* rgReplyOption = nullptr;

    QLineEdit* edtIdleSecs = nullptr;
    QLineEdit* edtSMTPPort = nullptr;
    QLineEdit* edtSMTPHost = nullptr;
    QCheckBox* CkSMTPSSL = nullptr;
    QLineEdit* edtPOP3Port = nullptr;
    QCheckBox* ckPopSSL = nullptr;
    QLineEdit* edtPOP3Host = nullptr;

    QLineEdit* edtInboxDir = nullptr;
    QLineEdit* edtAttachDir = nullptr;
    QLineEdit* edtAccountName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtEMailAddr = nullptr;

    QLineEdit* edtOutboxDir = nullptr;
    QLineEdit* edtReceiverName = nullptr;
    QLineEdit* edtReceiverAddr = nullptr;

    QLineEdit* edtSentFilesDir = nullptr;
    QLineEdit* edtInboxErrorDir = nullptr;

    QLineEdit* edtLogFileDir = nullptr;
    QLineEdit* edtMaxSize = nullptr;
    QLineEdit* edtMaxCount = nullptr;

    // The active page differs from the settings object.
    bool FChangesMade = false;
    // The page that was active before the current one; a page change settles this one.
    int FActivePage = 0;
    std::unique_ptr<TPelvorOpt> FOption;
    TMessageBoxFn FMessageBox;
    TFolderDialogFn FFolderDialog;
    // Context of the change signals; declared last so that it goes first.
    QObject FChangeWatch;
};
