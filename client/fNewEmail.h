// The mail window: shows one mail file read-only, composes a new mail, turns a viewed mail into a
// reply, and writes what it composes as a mail file into the processor's outbox (Send) or drafts
// folder (Save). Its attachment list holds local files and attachments of the mail shown.
//
// Message boxes go through the client's box hook (uClientBoxes); file dialogs, the contact picker
// and the desktop's opening of a file through NewEmailHooks(); tests replace both, so that no
// modal box blocks a test.
#pragma once
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "uAttachmentEntries.h"
#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TMailHtmlView;

struct TNewEmailHooks {
    // The file chosen to attach; empty when cancelled.
    std::function<QString(QWidget* owner)> OpenFileName;
    // The file to save an attachment as, proposing Name; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& name)> SaveFileName;
    // Opens a file with the desktop's application for its type.
    std::function<void(const QString& path)> OpenDocument;
    // The contact picker over the contact-list file: the chosen addresses, each followed by ";"
    // (PickLinkManAddresses).
    std::function<QString(const QString& contactFile)> PickAddresses;
};
// The hooks in use; the real boxes and dialogs until a test puts in others.
TNewEmailHooks& NewEmailHooks();

class TfrmNewEmail : public QDialog {
    Q_OBJECT
public:
    // The window's mode (the mail document's TEmailType is another type).
    enum TEmailType { etNew = 0, etEdit = 1, etView = 2 };

    explicit TfrmNewEmail(QWidget* owner);
    ~TfrmNewEmail() override;

    TEmailType FEmailType = etNew;
    QString FXmlFullFileName;

    // The delay from creation to the start (loading the mail), 1000 ms unless a test sets it.
    static void SetStartDelay(int ms);

    void LoadMail();
    void SetEditMode(bool On);
    void DisableMailCommands();
    void FillAttachmentList();
    void AdjustAttachmentListHeight();
    void DeleteSelectedAttachment();
    void OpenAttachment();

    // The slots of the controls, public so that tests can run what a click runs.
    void tbSendClick();
    void tbSaveClick();
    void ReplyBtnClick();
    void ToLabelClick();
    void Label3Click();
    void Label4Click();
    void btAttachmentsClick();
    void mmSaveClick();
    void mmDelClick();
    void mmCancelClick();
    void lvAttachmentsKeyPress(int key);

    // For tests and the look of the window.
    bool HadSaved() const { return FHadSv; }
    bool Started() const { return FStarted; }
    QLineEdit* edtVersion;
    QLineEdit* edtType;
    QLineEdit* edtTypeAtt;
    QLineEdit* edtFrom;
    QLineEdit* edtSubject;
    QPlainTextEdit* mmToAddr;
    QPlainTextEdit* mmCcAddr;
    QPlainTextEdit* mmBccAddr;
    QLabel* ToLabel;
    QLabel* Label3;
    QLabel* Label4;
    // The attachment list and its entries (the list's model).
    QListView* lvAttachments;
    TAttachmentEntries* AttachmentEntries() const { return FAttachments; }
    QPushButton* btAttachments;
    TMailHtmlView* Web1;
    QToolButton* tbSend;
    QToolButton* ReplyBtn;
    QToolButton* tbSave;
    QToolButton* tbExit;
    QAction* mmOpen;
    QAction* mmSave;
    QAction* mmDel;
    QAction* mmCancel;
    QMenu* PopupMenu1;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void reject() override;

private:
    void BuildControls();
    void LayoutHeader();
    void FormActivate();
    void Timer1Timer();
    void FormResize();
    void mmToAddrKeyUp(QPlainTextEdit* memo);
    void PickAddresses(QPlainTextEdit* memo);
    void InsertReplyBody(const QString& S);
    void ShowMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::Information);
    // The row of the selected entry; -1 when none is selected.
    int SelectedEntry() const;
    QString AttachmentFolder() const;
    // Fills the fields every written mail shares; false when Send's checks refuse the mail.
    bool FillMail(TEMXmlParser& mail, bool checked);
    // Writes mail under the next free time-stamp name of folder and makes it the window's mail.
    void WriteMail(std::unique_ptr<TEMXmlParser> mail, const QString& folder);
    QString DraftsFolder() const;
    // Send (checked, into the outbox) or Save (unchecked, into the drafts folder).
    void WriteComposed(bool Send);

    bool FHadSv = false;
    qint32 FCount = 0;
    qint32 FIndex = 0;
    std::unique_ptr<TEMXmlParser> FEMXmlParser;
    TPelvorOpt FOption;
    TAttachmentEntries* FAttachments;
    QTimer* Timer1;
    QToolBar* ToolBar1;
    QMenuBar* MainMenu1;
    QWidget* FHeader;
    QLabel* Version;
    QLabel* MType;
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label7;
    bool FActivated = false;
    bool FStarted = false;
    bool FToEnterBlocked = false;
};

extern TfrmNewEmail* frmNewEmail;
