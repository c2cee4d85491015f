/*
 * Builds and runs the mail window: the constructor lays out a header of fields, an attachment list
 * and an HTML page, then a timer starts the window once it has been shown, loading the mail file
 * in view mode and choosing read-only or edit mode. Send and Save both go through WriteComposed,
 * which fills a fresh parser from the fields (FillMail), attaches the list's entries and writes it
 * under a free time-stamp name, after which that parser becomes the window's mail. Reply reuses
 * the shown mail's sender and body and switches to etEdit. The header is placed by hand in
 * LayoutHeader, which every size change of a memo, the list or the window calls again.
 */
#include "fNewEmail.h"
#include "QuenGlb.h"
#include "QuenPvar.h"
#include "fLinkMan.h"
#include "uClientBoxes.h"
#include "uLinkManFile.h"
#include "core/uMailFileNames.h"
#include "platform/uRegularFile.h"
#include "platform/uSysUtils.h"
#include "uMailCompose.h"
#include "uMailHtmlView.h"
#include "uMemoLines.h"
#include "util/Zfilrtns.h"
#include "util/uSaveFile.h"
#include "util/uScreenCursor.h"
#include "util/zInter.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>

// The most recently constructed window; the destructor clears it only while it still points at
// that window.
TfrmNewEmail* frmNewEmail = nullptr;

namespace {

// Read only by the constructor, so a new delay takes effect from the next window created.
int StartDelayMs = 1000;

// Written above the old body of a reply: three line breaks and a thin rule.
const char ReplySeparator[] =
    "<br/><br/><br/><div style=\"border:none;border-top:solid #B5C4DF 1.0pt;padding:3.0pt 0in 0in 0in\"></div>";

// Where the header's labels end and its fields begin, and the margin right of the fields.
constexpr int FieldLeft = 70;
constexpr int FieldRightMargin = 20;
constexpr int RowHeight = 21;
constexpr int PanelPadding = 2;
constexpr int SplitterHeight = 5;
constexpr int AttachmentsButtonWidth = 80;
// The designed type of the client's windows: Arial (Liberation Sans) of 12 pixels, in which
// "Attachments" fits left of the fields.
constexpr int WindowFontPixels = 12;
constexpr int AttachmentListInitialHeight = 25;
constexpr int AttachmentListMaxGrowth = 55;

// The hooks of a real session: Qt's file dialogs, the desktop's opening of a file and the contact
// picker of fLinkMan.h.
TNewEmailHooks RealHooks()
{
    TNewEmailHooks hooks;
    hooks.OpenFileName = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner); };
    hooks.SaveFileName = [](QWidget* owner, const QString& name) { return QFileDialog::getSaveFileName(owner, QString(), name); };
    hooks.OpenDocument = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    hooks.PickAddresses = &PickLinkManAddresses;
    return hooks;
}

// The text a field of the mail stands for: the whole text it was given from the mail when it holds
// as much of its start as a line edit takes (at most its maximum length), else what it holds.
QString FieldText(const QLineEdit* edit, const QString& given)
{
    const QString shown = edit->text();
    return shown.size() == edit->maxLength() && given.size() > shown.size() && given.startsWith(shown) ? given : shown;
}

// The body of a mail as one text, without the blanks and line breaks around it.
QString TrimmedLines(const QStringList& lines)
{
    return Trim(lines.join(QStringLiteral("\r\n")));
}

} // namespace

TNewEmailHooks& NewEmailHooks()
{
    // Built on the first call; tests overwrite the members of this one object.
    static TNewEmailHooks hooks = RealHooks();
    return hooks;
}

void TfrmNewEmail::SetStartDelay(int ms)
{
    StartDelayMs = ms;
}

TfrmNewEmail::TfrmNewEmail(QWidget* owner)
    : QDialog(owner)
    , FEMXmlParser(std::make_unique<TEMXmlParser>())
{
    setObjectName(QStringLiteral("frmNewEmail"));
    frmNewEmail = this;
    // Zero here as well as in the class.
    FCount = 0;
    FIndex = 0;
    BuildControls();
    // Settings are read after the controls exist; FillMail and Reply take the account name from
    // them.
    FOption.ReadSettings();
    Timer1 = new QTimer(this);
    Timer1->setInterval(StartDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmNewEmail::Timer1Timer);
    // The first tick can come before the window is shown; Timer1Timer then waits for later ticks.
    Timer1->start();
    // Runs last, so that it sees every control BuildControls created.
    TranslateComponent(this);
}

TfrmNewEmail::~TfrmNewEmail()
{
    if (frmNewEmail == this)
        frmNewEmail = nullptr;
}

void TfrmNewEmail::BuildControls()
{
    setWindowTitle(QStringLiteral("View Email"));
    // Pixel size rather than point size keeps the header's fixed coordinates (FieldLeft 70)
    // matching the text on any screen.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(WindowFontPixels);
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QAction* btnExit = MainMenu1->addAction(QStringLiteral("Exit"));
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
    layout->setMenuBar(MainMenu1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    const auto addButton = [this](const char* name, const QString& text, const QIcon& icon) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setMinimumSize(80, 36);
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        ToolBar1->addWidget(button);
        return button;
    };
    tbSend = addButton("tbSend", QStringLiteral("Send"), QIcon());
    ReplyBtn = addButton("ReplyBtn", QStringLiteral("Reply"), QIcon());
    // Only Save and Exit get a standard style icon; Send and Reply are text-only buttons.
    tbSave = addButton("tbSave", QStringLiteral("        Save        "), style()->standardIcon(QStyle::SP_DialogSaveButton));
    tbExit = addButton("tbExit", QStringLiteral("Exit"), style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(tbSend, &QToolButton::clicked, this, &TfrmNewEmail::tbSendClick);
    connect(ReplyBtn, &QToolButton::clicked, this, &TfrmNewEmail::ReplyBtnClick);
    connect(tbSave, &QToolButton::clicked, this, &TfrmNewEmail::tbSaveClick);
    connect(tbExit, &QToolButton::clicked, this, &QWidget::close);
    layout->addWidget(ToolBar1);

    FHeader = new QWidget(this);
    FHeader->setObjectName(QStringLiteral("HeaderPanel"));
    const auto label = [this](const char* name, const QString& text, bool underlined = false) {
        auto* l = new QLabel(text, FHeader);
        l->setObjectName(QString::fromLatin1(name));
        if (underlined) {
            QFont font = l->font();
            font.setUnderline(true);
            l->setFont(font);
            l->setCursor(Qt::PointingHandCursor);
            // Only the underlined labels (To, Cc, Bcc) get the filter, so only they react to a
            // click in eventFilter.
            l->installEventFilter(this);
        }
        return l;
    };
    const auto edit = [this](const char* name, const QString& text = QString()) {
        auto* e = new QLineEdit(text, FHeader);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(FHeader);
        m->setObjectName(QString::fromLatin1(name));
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->document()->setDocumentMargin(1);
        m->setTabChangesFocus(true);
        // Like an edit control: a long address list without blanks breaks anywhere.
        m->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The filter blocks Enter in the To memo and regrows every memo on each key release.
        m->installEventFilter(this);
        return m;
    };
    Version = label("Version", QStringLiteral("Version"));
    MType = label("MType", QStringLiteral("Type"));
    Label6 = label("Label6", QStringLiteral("Type Attribute"));
    edtVersion = edit("edtVersion", QStringLiteral("1.0"));
    edtType = edit("edtType");
    edtTypeAtt = edit("edtTypeAtt");
    Label1 = label("Label1", QStringLiteral("From"));
    edtFrom = edit("edtFrom");
    ToLabel = label("ToLabel", QStringLiteral("To"), true);
    mmToAddr = memo("mmToAddr");
    Label3 = label("Label3", QStringLiteral("Cc"), true);
    mmCcAddr = memo("mmCcAddr");
    Label4 = label("Label4", QStringLiteral("Bcc"), true);
    mmBccAddr = memo("mmBccAddr");
    Label5 = label("Label5", QStringLiteral("Subject"));
    edtSubject = edit("edtSubject");
    Label7 = label("Label7", QStringLiteral("Attachments"));
    for (QPlainTextEdit* m : { mmToAddr, mmCcAddr, mmBccAddr })
        m->setFixedHeight(RowHeight);

    FAttachments = new TAttachmentEntries(this);
    lvAttachments = new QListView(FHeader);
    lvAttachments->setModel(FAttachments);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    lvAttachments->setViewMode(QListView::ListMode);
    lvAttachments->setFlow(QListView::LeftToRight);
    lvAttachments->setWrapping(true);
    lvAttachments->setResizeMode(QListView::Adjust);
    lvAttachments->setWordWrap(false);
    lvAttachments->setIconSize(QSize(16, 16));
    lvAttachments->setMouseTracking(true);
    lvAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvAttachments->setContextMenuPolicy(Qt::CustomContextMenu);
    // The width is replaced on the first FormResize; the height grows in
    // AdjustAttachmentListHeight.
    lvAttachments->setFixedSize(640, AttachmentListInitialHeight);
    lvAttachments->installEventFilter(this);
    connect(lvAttachments, &QListView::doubleClicked, this,
            [this] { RunGuarded(this, [this] { OpenAttachment(); }); });

    btAttachments = new QPushButton(QStringLiteral("Attachments..."), FHeader);
    btAttachments->setObjectName(QStringLiteral("btAttachments"));
    btAttachments->setFixedSize(AttachmentsButtonWidth, RowHeight + 2);
    // Its text in 80 pixels, the width the list leaves it.
    btAttachments->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
    connect(btAttachments, &QPushButton::clicked, this, &TfrmNewEmail::btAttachmentsClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mmOpen = PopupMenu1->addAction(QStringLiteral("Open"));
    mmSave = PopupMenu1->addAction(QStringLiteral("Save"));
    mmDel = PopupMenu1->addAction(QStringLiteral("Delete"));
    mmCancel = PopupMenu1->addAction(QStringLiteral("Cancel"));
    connect(mmOpen, &QAction::triggered, this, [this] { RunGuarded(this, [this] { OpenAttachment(); }); });
    connect(mmSave, &QAction::triggered, this, &TfrmNewEmail::mmSaveClick);
    connect(mmDel, &QAction::triggered, this, &TfrmNewEmail::mmDelClick);
    connect(mmCancel, &QAction::triggered, this, &TfrmNewEmail::mmCancelClick);
    connect(lvAttachments, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(lvAttachments->viewport()->mapToGlobal(at)); });
    layout->addWidget(FHeader);

    Web1 = new TMailHtmlView(this);
    Web1->setObjectName(QStringLiteral("Web1"));
    layout->addWidget(Web1, 1);

    resize(808, 654);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    // Places the header once with the widths the fields have now; the first resize lays it out
    // again.
    LayoutHeader();
}

void TfrmNewEmail::LayoutHeader()
{
    // Every field takes the From edit's width, so FormResize must set that width before calling
    // this.
    const int w = edtFrom->width();
    int y = PanelPadding;
    // The type row.
    Version->setGeometry(8, y, 60, RowHeight);
    edtVersion->setGeometry(FieldLeft, y, 100, RowHeight);
    MType->setGeometry(190, y, 40, RowHeight);
    edtType->setGeometry(240, y, 150, RowHeight);
    Label6->setGeometry(410, y, 90, RowHeight);
    edtTypeAtt->setGeometry(500, y, 150, RowHeight);
    // With the constants the rows fall at: type row y 2, From 27, To 57, Cc 87, Bcc 117, Subject
    // 147, attachments 170, and a header 202 high while each memo is 21 and the list 25.
    y += RowHeight + 2 * PanelPadding;
    // From follows directly; every further row is a panel of its own below a splitter.
    Label1->setGeometry(8, y, 60, RowHeight);
    edtFrom->setGeometry(FieldLeft, y, w, RowHeight);
    y += RowHeight + PanelPadding;
    for (const auto& [lab, memo] : { std::pair { ToLabel, mmToAddr }, std::pair { Label3, mmCcAddr }, std::pair { Label4, mmBccAddr } }) {
        y += SplitterHeight + PanelPadding;
        lab->setGeometry(8, y, 60, RowHeight);
        memo->move(FieldLeft, y);
        memo->setFixedWidth(w);
        // The memo's own height advances y, so a memo grown to two lines pushes every row below it
        // down.
        y += memo->height() + PanelPadding;
    }
    y += SplitterHeight + PanelPadding;
    Label5->setGeometry(8, y, 60, RowHeight);
    edtSubject->setGeometry(FieldLeft, y, w, RowHeight);
    y += RowHeight + PanelPadding;
    Label7->setGeometry(0, y + 2, FieldLeft - 1, RowHeight);
    lvAttachments->move(FieldLeft, y);
    // The button is right-aligned at the end of the field width, covering the 80 pixels the list
    // leaves free.
    btAttachments->move(FieldLeft + w - btAttachments->width(), y);
    y += std::max(lvAttachments->height(), btAttachments->height()) + PanelPadding + SplitterHeight;
    // A fixed height lets the page below take all the rest of the window.
    FHeader->setFixedHeight(y);
}

void TfrmNewEmail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show activates; a later re-show does not clear the page again.
    if (!FActivated)
        FormActivate();
}

void TfrmNewEmail::FormActivate()
{
    FActivated = true;
    // The page stays blank until the timer's start writes the mail into it.
    Web1->Clear(); // a blank page
    // The three commands stay off until the start's SetEditMode enables the ones the mode allows.
    DisableMailCommands();
}

void TfrmNewEmail::DisableMailCommands()
{
    tbSend->setEnabled(false);
    ReplyBtn->setEnabled(false);
    tbSave->setEnabled(false);
}

void TfrmNewEmail::Timer1Timer()
{
    // The start follows the activation; a tick before the window is shown waits for the next.
    if (!FActivated)
        return;
    Timer1->stop();
    // From the start on, Enter in the To memo is swallowed by eventFilter.
    FToEnterBlocked = true;
    RunGuarded(this, [this] {
        LoadMail();
        // Only a new mail opens editable; a viewed mail stays read-only until Reply.
        SetEditMode(FEmailType == etNew);
    });
    // Marks that the start ran; tests read it through Started().
    FStarted = true;
}

void TfrmNewEmail::LoadMail()
{
    // Only a viewed mail with a file name has anything to load; new and edited mails keep their
    // fields.
    if (FEmailType != etView || FXmlFullFileName.isEmpty())
        return;
    FAttachments->Clear();
    FEMXmlParser->LoadFromFile(FXmlFullFileName);
    TEMXmlParser& doc = *FEMXmlParser;
    edtVersion->setText(doc.Version());
    edtType->setText(doc.Mailtype());
    edtTypeAtt->setText(doc.MailtypeAttribute());
    edtFrom->setText(doc.From());
    const auto fill = [this](QPlainTextEdit* memo, int count, const std::function<QString(int)>& item) {
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << item(i);
        SetMemoText(memo, items.join(QLatin1Char(';')));
        // Addresses are joined with ";" into one memo, which is then resized to its line count.
        mmToAddrKeyUp(memo);
    };
    fill(mmToAddr, doc.ToItemsCount(), [&doc](int i) { return doc.GetToItem(i); });
    fill(mmCcAddr, doc.CcItemsCount(), [&doc](int i) { return doc.GetCcItem(i); });
    fill(mmBccAddr, doc.BccItemsCount(), [&doc](int i) { return doc.GetBccItem(i); });
    edtSubject->setText(doc.Subject());
    // A body that cannot be written into the page shows a message, and the attachments still load.
    try {
        Web1->WriteHtml(TrimmedLines(doc.Body()));
    } catch (...) {
        ShowMessage(TranslateText(QStringLiteral("Read Email Text Error.")));
    }
    FillAttachmentList();
}

void TfrmNewEmail::SetEditMode(bool On)
{
    tbSave->setEnabled(On);
    tbSend->setEnabled(On);
    btAttachments->setEnabled(On);
    // Every line edit, the version and type ones included, follows the mode.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->setReadOnly(!On);
    for (QPlainTextEdit* m : findChildren<QPlainTextEdit*>())
        m->setReadOnly(!On);
    for (QListView* l : findChildren<QListView*>())
        l->setEditTriggers(On ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked : QAbstractItemView::NoEditTriggers);
    // Design mode makes the page editable while composing and read-only when viewing.
    Web1->SetDesignMode(On ? QStringLiteral("On") : QStringLiteral("off"));
    // Reply is offered only while the window is read-only.
    ReplyBtn->setEnabled(!On);
    mmDel->setEnabled(On);
    // Deleting and reverting attachments are editing commands; Open and Save stay available in
    // both modes.
    mmCancel->setEnabled(On);
}

void TfrmNewEmail::mmToAddrKeyUp(QPlainTextEdit* memo)
{
    // An empty memo keeps its height.
    const int n = MemoLines(memo);
    if (n == 0)
        return;
    memo->setVerticalScrollBarPolicy(n == 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // Example: two lines give 42 pixels; four or more lines give 51 with a scroll bar always
    // shown.
    memo->setFixedHeight(n <= 3 ? RowHeight * n : 51);
    LayoutHeader();
}

void TfrmNewEmail::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TfrmNewEmail::FormResize()
{
    // Example: a frame 808 wide gives fields 718 wide and an attachment list of 638, leaving 80
    // for the button.
    const int w = frameGeometry().width() - FieldLeft - FieldRightMargin;
    edtFrom->setFixedWidth(w);
    for (QWidget* field : std::initializer_list<QWidget*> { mmToAddr, mmCcAddr, mmBccAddr, edtSubject })
        field->setFixedWidth(w);
    lvAttachments->setFixedWidth(std::max(0, w - 80));
    LayoutHeader();
    // A new width can change how many lines each memo wraps into, so each is measured and resized
    // again.
    for (QPlainTextEdit* memo : { mmToAddr, mmCcAddr, mmBccAddr }) {
        memo->viewport()->update();
        mmToAddrKeyUp(memo);
    }
    AdjustAttachmentListHeight();
}

void TfrmNewEmail::closeEvent(QCloseEvent* event)
{
    // Only an edited mail not yet written since the last Reply asks; view and new mails close at
    // once.
    if (FEmailType == etEdit && !FHadSv
        && ClientMessageBox(this, QMessageBox::Warning,
                            TranslateText(QStringLiteral("the Email is Editing, Sure you want to Exit without Save or Send?")),
                            QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    event->accept();
    // Ends the dialog with Rejected, which also ends an exec() run.
    done(QDialog::Rejected);
}

void TfrmNewEmail::reject()
{
    // Escape closes as the close box does: through the close question.
    close();
}

bool TfrmNewEmail::eventFilter(QObject* watched, QEvent* event)
{
    // Every watched memo ends here, so memos never fall through to the label checks below.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(watched)) {
        if (event->type() == QEvent::KeyPress && memo == mmToAddr && FToEnterBlocked) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Returning true drops the key, so no line break can be typed into the To field.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        // The release, not the press, is used so that the memo already holds the new text when it
        // is measured.
        if (event->type() == QEvent::KeyRelease)
            mmToAddrKeyUp(memo);
        return false;
    }
    if (watched == lvAttachments && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Backspace is consumed in every mode, but deletes only in etEdit.
        if (key->key() == Qt::Key_Backspace) {
            lvAttachmentsKeyPress(Qt::Key_Backspace);
            return true;
        }
        return false;
    }
    // Only the three underlined labels have this filter installed, so other mouse releases only
    // pass on.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ToLabel)
            ToLabelClick();
        else if (watched == Label3)
            Label3Click();
        else if (watched == Label4)
            Label4Click();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmNewEmail::ShowMessage(const QString& text, QMessageBox::Icon icon)
{
    ClientMessageBox(this, icon, text);
}

// ---- Attachments ------------------------------------------------------------------------------

int TfrmNewEmail::SelectedEntry() const
{
    const QModelIndex current = lvAttachments->currentIndex();
    // A current index that is no longer selected counts as no selection, giving -1.
    return current.isValid() && lvAttachments->selectionModel()->isSelected(current) ? current.row() : -1;
}

void TfrmNewEmail::btAttachmentsClick()
{
    RunGuarded(this, [this] {
        // Cancelling the dialog yields an empty path and adds nothing.
        const QString path = NewEmailHooks().OpenFileName(this);
        if (!path.isEmpty()) {
            const int row = FAttachments->AddLocalFile(path);
            AdjustAttachmentListHeight();
            lvAttachments->scrollTo(FAttachments->index(row));
        }
    });
    // Focus goes to the page whether or not a file was added.
    Web1->setFocus();
}

void TfrmNewEmail::AdjustAttachmentListHeight()
{
    const int count = FAttachments->rowCount();
    // The list only grows, and stops once it is at least 55 high; a list already that high keeps
    // its height.
    if (count == 0 || lvAttachments->height() >= AttachmentListMaxGrowth)
        return;
    // Forces the view to place the new rows now, so visualRect below gives their real positions.
    lvAttachments->doItemsLayout();
    const int y = lvAttachments->visualRect(FAttachments->index(count - 1)).y();
    // Example: a last entry at y 0 (one row) keeps 21; a last entry at y 20 makes the list 37
    // high.
    lvAttachments->setFixedHeight(y <= 0 ? RowHeight : y + 17);
    LayoutHeader();
}

void TfrmNewEmail::DeleteSelectedAttachment()
{
    QModelIndexList selected = lvAttachments->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    std::sort(selected.begin(), selected.end());
    // The row above the first selected one becomes current after the deletion; example: deleting
    // rows 2 and 3 makes row 1 current.
    int k = selected.first().row() - 1;
    // Last first, so that the rows still to go keep their numbers.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        FAttachments->removeRow(it->row());
    // When the first row was among those deleted, the new first row becomes current, if any
    // remain.
    if (k < 0 && FAttachments->rowCount() > 0)
        k = 0;
    if (k >= 0)
        lvAttachments->setCurrentIndex(FAttachments->index(k));
    AdjustAttachmentListHeight();
}

void TfrmNewEmail::mmDelClick()
{
    DeleteSelectedAttachment();
}

void TfrmNewEmail::lvAttachmentsKeyPress(int key)
{
    // Only an edited mail loses attachments from the keyboard.
    if (key == Qt::Key_Backspace && FEmailType == etEdit)
        DeleteSelectedAttachment();
}

void TfrmNewEmail::mmCancelClick()
{
    // Refills the list from the window's mail, so added local files and deletions since then are
    // dropped.
    RunGuarded(this, [this] { FillAttachmentList(); });
}

void TfrmNewEmail::FillAttachmentList()
{
    FAttachments->Clear();
    // Updates are off while entries are added one by one, and the height is adjusted after each.
    lvAttachments->setUpdatesEnabled(false);
    for (int i = 0; i < FEMXmlParser->AttachmentCount(); ++i) {
        const TAttachment* attachment = FEMXmlParser->GetAttachment(i);
        FAttachments->AddAttachment(attachment->Filename(), attachment->Filedata());
        AdjustAttachmentListHeight();
    }
    lvAttachments->setUpdatesEnabled(true);
}

QString TfrmNewEmail::AttachmentFolder() const
{
    // The folder name is appended with no separator added; without a project context it is the
    // relative "AttachmentFiles".
    return (ProjectVar ? ProjectVar->PostOfficeDataDirectory : QString()) + QStringLiteral("AttachmentFiles");
}

void TfrmNewEmail::OpenAttachment()
{
    const int row = SelectedEntry();
    // An entry renamed by the user stands for no attachment: opening it does nothing.
    if (row < 0 || FAttachments->IsRenamed(row))
        return;
    QString path;
    // A local file is opened in place; an attachment of the mail is first written out into the
    // attachment folder.
    if (const pzFileInfo info = FAttachments->FileInfo(row)) {
        path = info->FileFullName;
    } else {
        path = FAttachments->Extract(row, AttachmentFolder());
        if (path.isEmpty())
            ShowMessage(TranslateText(QStringLiteral("Can not Extract the attachment file.")));
    }
    if (!path.isEmpty())
        NewEmailHooks().OpenDocument(path);
}

void TfrmNewEmail::mmSaveClick()
{
    const int row = SelectedEntry();
    if (row < 0)
        return;
    const QString notSaved = TranslateText(QStringLiteral("Not Save Attchment File!"));
    bool saved = false;
    try {
        QByteArray bytes;
        const pzFileInfo info = FAttachments->FileInfo(row);
        // An attachment whose bytes cannot be had fails before any dialog is shown.
        if (!info && !FAttachments->AttachmentBytes(row, bytes))
            throw Exception(notSaved);
        // The dialog proposes the entry's caption reduced by ExtractedName.
        const QString target = NewEmailHooks().SaveFileName(this, ExtractedName(FAttachments->Caption(row)));
        if (!target.isEmpty()) {
            // Writes through SaveFileAtomically, copying a local file or writing the attachment's
            // bytes.
            SaveFileAtomically(target, [&](QIODevice& out) {
                if (info) {
                    QFile in;
                    QString why;
                    if (!platform::OpenRegularFileForReading(in, info->FileFullName, &why))
                        throw EInOutError(why, errno);
                    CopyOpenFile(in, info->FileFullName, out, target);
                } else if (out.write(bytes) != bytes.size()) {
                    throw EInOutError(out.errorString(), errno);
                }
            });
            saved = true;
        }
    } catch (...) {
        saved = false;
    }
    // A cancelled dialog leaves saved false, so it too reports "not saved".
    ShowMessage(saved ? TranslateText(QStringLiteral("Save Attchment File Success!")) : notSaved);
}

// ---- Send, Save, Reply ------------------------------------------------------------------------

bool TfrmNewEmail::FillMail(TEMXmlParser& mail, bool checked)
{
    // Texts longer than a line edit takes are carried whole from the mail they were shown of.
    const TEMXmlParser& shown = *FEMXmlParser;
    mail.SetVersion(FieldText(edtVersion, shown.Version()));
    mail.SetMailtype(checked ? QStringLiteral("text/html") : FieldText(edtType, shown.Mailtype()));
    mail.SetMailtypeAttribute(FieldText(edtTypeAtt, shown.MailtypeAttribute()));
    const QString invalid = TranslateText(QStringLiteral("Invalid Email Address: "));
    const QString pleaseCheck = TranslateText(QStringLiteral(", Please check!"));
    if (checked) {
        const QString from = edtFrom->text();
        if (!from.isEmpty()) {
            // The given sender must match the configured account name after trimming, else Send is
            // refused with focus on From.
            if (Trim(from) != Trim(FOption.AccountName())) {
                ShowMessage(TranslateText(QStringLiteral("The from address")) + from
                            + TranslateText(QStringLiteral(" is different with the user setup EMail address ")) + FOption.AccountName());
                edtFrom->setFocus();
                return false;
            }
            mail.SetFrom(Trim(from));
            if (!IsValidAddress(mail.From())) {
                ShowMessage(invalid + mail.From() + pleaseCheck);
                return false;
            }
        } else {
            // An empty From is filled with the account name.
            mail.SetFrom(Trim(FOption.AccountName()));
        }
        // Only Send requires at least one To address; Save accepts none.
        if (SplitAddresses(MemoText(mmToAddr)).isEmpty()) {
            ShowMessage(TranslateText(QStringLiteral("To Address can not be blank")));
            return false;
        }
    } else {
        mail.SetFrom(Trim(edtFrom->text()));
    }
    using Setter = void (TEMXmlParser::*)(int, const QString&);
    // Each memo's addresses are stored by position through its own setter; the first invalid one
    // refuses the whole mail.
    for (const auto& [memo, set] : { std::pair<QPlainTextEdit*, Setter> { mmToAddr, &TEMXmlParser::SetToItem },
                                     std::pair<QPlainTextEdit*, Setter> { mmCcAddr, &TEMXmlParser::SetCcItem },
                                     std::pair<QPlainTextEdit*, Setter> { mmBccAddr, &TEMXmlParser::SetBccItem } }) {
        const QStringList parts = SplitAddresses(MemoText(memo));
        for (int i = 0; i < parts.size(); ++i) {
            if (checked && !IsValidAddress(parts.at(i))) {
                ShowMessage(invalid + parts.at(i) + pleaseCheck);
                return false;
            }
            (mail.*set)(i, parts.at(i));
        }
    }
    mail.SetSubject(FieldText(edtSubject, shown.Subject()));
    // Nothing has been written yet when the page cannot be read, so returning false leaves all
    // files as they were.
    const std::optional<QString> body = Web1->ReadPageHtml();
    if (!body) {
        ShowMessage(TranslateText(QStringLiteral("The mail's text could not be read from the page; nothing was written.")));
        return false;
    }
    mail.Body() = SplitLines(*body);
    return true;
}

void TfrmNewEmail::WriteMail(std::unique_ptr<TEMXmlParser> mail, const QString& folder)
{
    // The file name comes from the folder and the current time; FreeInboxPath picks the free name.
    mail->SaveToFile(FreeInboxPath(folder, QDateTime::currentDateTime()));
    // The written mail becomes the window's mail, so later FieldText and Reply work on it.
    FEMXmlParser = std::move(mail);
}

QString TfrmNewEmail::DraftsFolder() const
{
    // The option's drafts folder wins; the project's is only the fallback.
    if (!FOption.DraftsDir().isEmpty())
        return FOption.DraftsDir();
    if (!ProjectVar || ProjectVar->DraftsDataDirectory.isEmpty())
        throw EInOutError(TranslateText(QStringLiteral("No drafts folder is set.")), ENOENT);
    return ProjectVar->DraftsDataDirectory;
}

void TfrmNewEmail::WriteComposed(bool Send)
{
    bool written = false;
    RunGuarded(this, [&] {
        auto mail = std::make_unique<TEMXmlParser>();
        {
            TScreenCursor hourglass(Qt::WaitCursor);
            // The folder is fixed first, so a missing drafts folder fails before FillMail shows
            // any message.
            const QString folder = Send ? FOption.OutboxDir() : DraftsFolder();
            // A refused mail returns from the lambda, leaving written false.
            if (!FillMail(*mail, Send))
                return;
            // Attachments go into the mail for the same folder before it is written.
            FAttachments->AttachTo(*mail, folder);
            WriteMail(std::move(mail), folder);
        }
        written = true;
    });
    if (!written)
        return;
    // From now on closing does not ask, until a Reply clears it again.
    FHadSv = true;
    ShowMessage(Send ? TranslateText(QStringLiteral("Create xml File success!You can find it in the outbox."))
                     : TranslateText(QStringLiteral("Save xml file success! you can find it in the Draft box")));
}

void TfrmNewEmail::tbSendClick()
{
    WriteComposed(true);
}

void TfrmNewEmail::tbSaveClick()
{
    WriteComposed(false);
}

void TfrmNewEmail::ReplyBtnClick()
{
    RunGuarded(this, [this] {
        SetEditMode(true);
        // The sender is taken before From is overwritten below.
        const QString old = Trim(FieldText(edtFrom, FEMXmlParser->From()));
        edtFrom->setText(Trim(FOption.AccountName()));
        // Replying to one's own mail keeps the To field as it was.
        if (old != edtFrom->text())
            SetMemoText(mmToAddr, old);
        mmCcAddr->clear();
        mmBccAddr->clear();
        // A reply carries no attachments of the mail it answers.
        FAttachments->Clear();
        AdjustAttachmentListHeight();
        FEmailType = etEdit;
        setWindowTitle(TranslateText(QStringLiteral("Reply Email")));
        FHadSv = false;
        // The separator and the old body are written in place of the shown page.
        InsertReplyBody(QString::fromLatin1(ReplySeparator));
    });
}

void TfrmNewEmail::InsertReplyBody(const QString& S)
{
    try {
        // The separator is written above the old body; a failure leaves the page as it was.
        Web1->WriteHtml(Trim(S) + TrimmedLines(FEMXmlParser->Body()));
    } catch (...) {
        // The reply keeps the page as it was.
    }
}

void TfrmNewEmail::PickAddresses(QPlainTextEdit* memo)
{
    RunGuarded(this, [this, memo] {
        const QString chosen = NewEmailHooks().PickAddresses(LinkManFileName());
        // A cancelled picker returns "" and leaves the memo; a choice replaces all of its text.
        if (!chosen.isEmpty())
            SetMemoText(memo, chosen);
    });
}

void TfrmNewEmail::ToLabelClick()
{
    // Only in etEdit mode does a click on the label open the picker.
    if (FEmailType == etEdit)
        PickAddresses(mmToAddr);
}

void TfrmNewEmail::Label3Click()
{
    if (FEmailType == etEdit)
        PickAddresses(mmCcAddr);
}

void TfrmNewEmail::Label4Click()
{
    if (FEmailType == etEdit)
        PickAddresses(mmBccAddr);
}
