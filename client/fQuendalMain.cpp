/*
 * Main window of a mail client. It builds the actions, menus, tool bar, a folder tree and a file
 * grid. Choosing a tree node picks a folder directory and an age filter through FolderTable. FView
 * scans that folder, and FModel shows the listing in FilesGrid. RunListing lets only one listing
 * run at a time and queues the last node asked for during it. FormActivate runs once per showing,
 * after construction, and prepares the clipboard grid and an empty view. The file actions act on
 * the grid's active or selected rows and are enabled only while that row maps to a file.
 */
#include "fQuendalMain.h"
#include "QuenGlb.h"
#include "QuenPvar.h"
#include "fEditLinkInfo.h"
#include "fLinkMan.h"
#include "uClientBoxes.h"
#include "uEmailWindow.h"
#include "uMailFilesModel.h"
#include "platform/uMessageBus.h"
#include "util/Zexertns.h"
#include "util/Zothrtns.h"
#include "util/Zstrrtns.h"
#include "util/ZcbrdGrd.h"
#include "util/uAppWindow.h"
#include "util/uScreenCursor.h"
#include "util/zInter.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

// The pictures of the tool bar's image list, by their place in it.
QIcon ToolBarImage(const QStyle* style, int index)
{
    // Only places 0, 1, 2, 3, 5, 7, 8, 9 and 10 have a picture, and those are the ones
    // BuildActions and BuildToolBar ask for. Any other place, such as 4 or 6, gives an empty icon.
    switch (index) {
    case 0: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 1: return style->standardIcon(QStyle::SP_DialogCloseButton);
    case 2: return style->standardIcon(QStyle::SP_BrowserReload);
    case 3: return style->standardIcon(QStyle::SP_FileIcon);
    case 5: return style->standardIcon(QStyle::SP_TrashIcon);
    case 7: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 8: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case 9: return style->standardIcon(QStyle::SP_DialogResetButton);
    case 10: return style->standardIcon(QStyle::SP_ArrowForward);
    default: return QIcon();
    }
}

// The pictures of the folder tree: In Box, Out Box, Sent Items, Inbox Error, Drafts.
QIcon TreeImage(const QStyle* style, int index)
{
    // The index is a folder's place in FolderTable, so callers must pass 0 to 4. An age node shows
    // the same picture as its folder.
    static const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_ArrowDown, QStyle::SP_ArrowUp,
                                                     QStyle::SP_DialogYesButton, QStyle::SP_MessageBoxWarning,
                                                     QStyle::SP_FileDialogDetailedView};
    return style->standardIcon(pixmaps[index]);
}

// Links a folder's untranslated caption to a directory type number and a pointer to the
// tProjectVar member that holds its directory. The caption is what tree nodes keep in
// StringDataRole. SelectFolder matches the caption, copies the type and reads the directory
// through ProjectVar->*Directory.
struct TFolderRow {
    const char* StringData;
    int DirectoryType;
    QString tProjectVar::*Directory;
};

// The order sets the order of the tree's roots and their pictures. Place 0 must stay In Box,
// because BuildTree gives only place 0's age nodes the InBoxAgeStringData texts.
const TFolderRow FolderTable[] = {
    {"In Box", 1, &tProjectVar::InBoxDataDirectory},
    {"Out Box", 2, &tProjectVar::OutBoxDataDirectory},
    {"Sent Items", 3, &tProjectVar::SentItemsDataDirectory},
    {"Inbox Error", 4, &tProjectVar::InboxErrorDataDirectory},
    {"Drafts", 5, &tProjectVar::DraftsDataDirectory},
};

// These two arrays run in parallel. The number goes into an age node's StringData2Role, and
// SelectFolder parses it into the filter for FView.SetFolder. For example, "Yesterday" carries
// "2", so choosing it lists with filter 2.
const char* const AgeCaptions[] = {"Today", "Yesterday", "Before One Week", "After One Week"};
const char* const AgeNumbers[] = {"1", "2", "7", "8"};
// Under In Box the age nodes were designed with texts of their own.
const char* const InBoxAgeStringData[] = {"today", "Yesterday", "One Week Ago", "Before One Week"};

// One width per grid column, in the order of GridHeadings. Column 0 has an empty heading, which
// BuildGrid leaves untranslated.
constexpr int GridColumnWidths[] = {19, 126, 157, 130, 128, 150};
const char* const GridHeadings[] = {"", "Email File Name", "From", "Subject", "Email File Date", "Size"};

// The folder from which mmSendEmailClick starts its program. Without ProjectVar it is the
// application directory plus a slash, so appending a program name gives a path inside it.
QString ProgramFolderOfClient()
{
    return ProjectVar ? ProjectVar->ExePath : QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

} // namespace

TQuendalForm::TQuendalForm(QWidget* parent)
    : QMainWindow(parent)
    , EmailWindow(&ShowEmailWindow)
    , FFilesClpBrd(std::make_unique<TzClpBrdGrid>())
{
    setObjectName(QStringLiteral("QuendalForm"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);

    // The actions must exist before the menus and tool bar, which wrap them. BuildMenus creates
    // QuenPopupMenu, which the window's, the tree's and the grid's context menus all open.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildBody();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { QuenPopupMenu->popup(mapToGlobal(pos)); });

    // The client area at its designed size (the menu bar lies outside it), centred on the desktop.
    const QSize designed(866, 475 + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, designed, screen->availableGeometry()));
    else
        resize(designed);

    // FormCreate.
    TranslateComponent(this);
    // This runs after every widget has been built and named, so a stored layout is applied over
    // the designed geometry. The catch lets construction go on either way.
    try {
        RestoreFormLayout(this, FormInfoKey, objectName());
    } catch (...) {
        // A layout that cannot be read leaves the designed one.
    }
    if (ProjectVar) {
        // The fixed user of this client; kept in memory only.
        ProjectVar->UserId = QStringLiteral("ADMIN");
        ProjectVar->UserFirstName = QStringLiteral("Quen");
        ProjectVar->UserLastName = QStringLiteral("Administrator");
        ProjectVar->AuthStr = QStringLiteral("Y");
    }
    // Registers a shared hook through which the link manager form can call AddtoLinkMan1Click on
    // this window. The destructor clears it, so the hook never reaches a destroyed form.
    TlinkManForm::AddLinkManHandler() = [this] { AddtoLinkMan1Click(); };
}

// Both callbacks that capture this window are cleared, so neither can call into it after
// destruction.
TQuendalForm::~TQuendalForm()
{
    TlinkManForm::AddLinkManHandler() = nullptr;
    FFilesClpBrd->SetOnRecordCountChanged(nullptr);
}

void TQuendalForm::BuildActions()
{
    // Builds one named action with the tool bar picture at the given place. A null handler leaves
    // the action with no slot, so triggering it does nothing.
    const auto action = [this](const char* name, const char* caption, int image, void (TQuendalForm::*handler)()) {
        auto* a = new QAction(ToolBarImage(style(), image), QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        // The hint is the caption: left unset, it follows the caption through the translation (a
        // hint set to the same text would stay untranslated).
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ExitAction = action("ExitAction", "Exit", 1, &TQuendalForm::ExitActionExecute);
    RefreshFilesAction = action("RefreshFilesAction", "Refresh", 2, &TQuendalForm::RefreshFilesActionExecute);
    DeleteFilesAction = action("DeleteFilesAction", "Delete Selected Files", 5, &TQuendalForm::DeleteFilesActionExecute);
    ViewFileAction = action("ViewFileAction", "View File Contents", 7, &TQuendalForm::ViewFileActionExecute);
    // Selecting and unselecting all files have no operation.
    SelectAllFilesAction = action("SelectAllFilesAction", "Select All Files", 8, nullptr);
    UnSelectAllFilesAction = action("UnSelectAllFilesAction", "UnSelect All Files", 9, nullptr);
    // Kept with the file actions but offered nowhere.
    MovetoSavedItemsAction =
        action("MovetoSavedItemsAction", "Move Selected Files to Saved Items Folder", 10, nullptr);
    NewEmail = action("NewEmail", "New Email", 3, &TQuendalForm::NewEmailExecute);
}

// Gives an action a separate menu entry with its own name and caption. The entry forwards triggers
// to the action and follows its enabled state. The state is copied once here because
// enabledChanged only reports later changes. After that, UpdateFileActions enabling the base
// actions also enables every copy in the menus and popup.
QAction* TQuendalForm::MenuItem(const QString& name, const QString& caption, QAction* action)
{
    auto* item = new QAction(action->icon(), caption, this);
    item->setObjectName(name);
    item->setEnabled(action->isEnabled());
    connect(item, &QAction::triggered, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    return item;
}

void TQuendalForm::BuildMenus()
{
    QMenu* File1 = menuBar()->addMenu(QStringLiteral("Email"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(MenuItem(QStringLiteral("New1"), QStringLiteral("New Email"), NewEmail));
    File1->addSeparator();
    File1->addAction(MenuItem(QStringLiteral("ViewFileContents2"), QStringLiteral("View Email Contents"), ViewFileAction));
    File1->addAction(
        MenuItem(QStringLiteral("DeleteSelectedFiles1"), QStringLiteral("Delete Selected Emails"), DeleteFilesAction));
    File1->addSeparator();
    File1->addAction(MenuItem(QStringLiteral("SelectAllFiles1"), QStringLiteral("Select All Emails"), SelectAllFilesAction));
    File1->addAction(
        MenuItem(QStringLiteral("UnSelectAllFiles1"), QStringLiteral("UnSelect All Emails"), UnSelectAllFilesAction));
    File1->addSeparator();
    File1->addAction(MenuItem(QStringLiteral("Exit1"), QStringLiteral("Exit"), ExitAction));

    QMenu* View1 = menuBar()->addMenu(QStringLiteral("View"));
    View1->setObjectName(QStringLiteral("View1"));
    View1->addAction(MenuItem(QStringLiteral("Refresh1"), QStringLiteral("Refresh"), RefreshFilesAction));
    View1->addSeparator();
    View1->addAction(MenuItem(QStringLiteral("ViewFileContents1"), QStringLiteral("View Email Contents"), ViewFileAction));

    QuenPopupMenu = new QMenu(this);
    QuenPopupMenu->setObjectName(QStringLiteral("QuenPopupMenu"));
    QuenPopupMenu->addAction(MenuItem(QStringLiteral("New2"), QStringLiteral("New Email"), NewEmail));
    QuenPopupMenu->addSeparator();
    QuenPopupMenu->addAction(
        MenuItem(QStringLiteral("ViewFileContents3"), QStringLiteral("View Email Contents"), ViewFileAction));
    QuenPopupMenu->addAction(
        MenuItem(QStringLiteral("DeleteSelectedFiles2"), QStringLiteral("Delete Selected Emails"), DeleteFilesAction));
    QuenPopupMenu->addSeparator();
    // Unlike the other entries, this one wraps no shared action. QuenPopupMenuPopup sets its
    // enabled state each time the popup opens.
    mmSendEmail = QuenPopupMenu->addAction(QStringLiteral("Send EMail"));
    mmSendEmail->setObjectName(QStringLiteral("mmSendEmail"));
    connect(mmSendEmail, &QAction::triggered, this, &TQuendalForm::mmSendEmailClick);
    QuenPopupMenu->addSeparator();
    QuenPopupMenu->addAction(
        MenuItem(QStringLiteral("SelectAllFiles2"), QStringLiteral("Select All Emails"), SelectAllFilesAction));
    QuenPopupMenu->addAction(
        MenuItem(QStringLiteral("UnSelectAllFiles2"), QStringLiteral("UnSelect All Emails"), UnSelectAllFilesAction));
    QuenPopupMenu->addSeparator();
    AddtoLinkMan1 = QuenPopupMenu->addAction(QStringLiteral("Add  to Link Man"));
    AddtoLinkMan1->setObjectName(QStringLiteral("AddtoLinkMan1"));
    connect(AddtoLinkMan1, &QAction::triggered, this, &TQuendalForm::AddtoLinkMan1Click);
    QuenPopupMenu->addSeparator();
    QuenPopupMenu->addAction(MenuItem(QStringLiteral("Refresh2"), QStringLiteral("Refresh"), RefreshFilesAction));
    // The popup is shared by the window, the tree and the grid, so this update runs for every one
    // of them.
    connect(QuenPopupMenu, &QMenu::aboutToShow, this, &TQuendalForm::QuenPopupMenuPopup);
}

void TQuendalForm::BuildToolBar()
{
    // The event filter installed on the tool bar lets a left click on its free area show the help
    // text, through eventFilter.
    MainToolBar = new QToolBar;
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);
    MainToolBar->setFixedHeight(25);
    MainToolBar->setIconSize(QSize(16, 16));
    MainToolBar->setContentsMargins(0, 0, 0, 0);
    MainToolBar->layout()->setSpacing(0);
    MainToolBar->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, MainToolBar);

    const auto sized = [](QWidget* button) { button->setFixedSize(29, 23); };
    FunctionBtn = new QToolButton;
    FunctionBtn->setObjectName(QStringLiteral("FunctionBtn"));
    FunctionBtn->setIcon(ToolBarImage(style(), 0));
    FunctionBtn->setToolTip(QStringLiteral("Available Functions"));
    FunctionBtn->setAutoRaise(false);
    sized(FunctionBtn);
    connect(FunctionBtn, &QToolButton::clicked, this, &TQuendalForm::MainToolBarClick);
    MainToolBar->addWidget(FunctionBtn);
    MainToolBar->addSeparator();
    // The names and actions arrays run in parallel, with 8 entries each. The null pair at place 5
    // becomes a separator instead of a button.
    const char* names[] = {"tbNewEmail", "ToolButton1", "ToolButton7", "ToolButton9", "ToolButton10", nullptr,
                           "ToolButton3", "ToolButton2"};
    QAction* actions[] = {NewEmail, ViewFileAction, DeleteFilesAction, SelectAllFilesAction, UnSelectAllFilesAction,
                          nullptr, RefreshFilesAction, ExitAction};
    for (int k = 0; k < 8; ++k) {
        if (!actions[k]) {
            MainToolBar->addSeparator();
            continue;
        }
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(names[k]));
        button->setDefaultAction(actions[k]);
        button->setAutoRaise(false);
        sized(button);
        MainToolBar->addWidget(button);
    }
    // A fixed-width spacer, 40 spaces and a dot, that pushes the search field to the right of the
    // buttons.
    Label1 = new QLabel(QString(40, QLatin1Char(' ')) + QLatin1Char('.'));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedWidth(168);
    MainToolBar->addWidget(Label1);
    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setFixedSize(121, 21);
    MainToolBar->addWidget(SearchEdit);
    Search = new QPushButton(QStringLiteral("Search"));
    Search->setObjectName(QStringLiteral("Search"));
    Search->setFixedSize(75, 23);
    connect(Search, &QPushButton::clicked, this, &TQuendalForm::SearchClick);
    MainToolBar->addWidget(Search);
}

// Builds 5 folder roots with 4 age nodes under each. Each node shows translated text, while
// StringDataRole keeps the untranslated caption that SelectFolder matches against FolderTable.
// StringData2Role holds the age number, and it is empty on roots.
void TQuendalForm::BuildTree()
{
    QuenTreeView = new QTreeWidget;
    QuenTreeView->setObjectName(QStringLiteral("QuenTreeView"));
    QuenTreeView->setHeaderHidden(true);
    QuenTreeView->setIndentation(19);
    QuenTreeView->setRootIsDecorated(true);
    QuenTreeView->setExpandsOnDoubleClick(true);
    // Captions wider than the panel are scrolled to, never cut.
    QuenTreeView->setTextElideMode(Qt::ElideNone);
    QuenTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QuenTreeView->header()->setStretchLastSection(false);
    QuenTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int f = 0; f < 5; ++f) {
        const QString folder = QString::fromLatin1(FolderTable[f].StringData);
        auto* root = new QTreeWidgetItem(QuenTreeView, {TranslateText(folder)});
        root->setData(0, StringDataRole, folder);
        root->setData(0, StringData2Role, QString());
        root->setIcon(0, TreeImage(style(), f));
        root->setToolTip(0, root->text(0));
        for (int a = 0; a < 4; ++a) {
            const QString caption = QString::fromLatin1(AgeCaptions[a]);
            auto* node = new QTreeWidgetItem(root, {TranslateText(caption)});
            // In Box age nodes get texts that match no FolderTable caption. SelectFolder replaces
            // them with the parent's caption on first choice, and only then can they be matched.
            node->setData(0, StringDataRole, f == 0 ? QString::fromLatin1(InBoxAgeStringData[a]) : caption);
            node->setData(0, StringData2Role, QString::fromLatin1(AgeNumbers[a]));
            node->setIcon(0, TreeImage(style(), f));
            node->setToolTip(0, node->text(0));
        }
    }
    // Every change of the current node, including those made from a right click, goes through
    // QuenTreeViewChange and so through RunListing.
    connect(QuenTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { QuenTreeViewChange(current); });
    connect(QuenTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the node under the mouse before the popup opens.
        if (QTreeWidgetItem* node = QuenTreeView->itemAt(pos))
            QuenTreeView->setCurrentItem(node);
        QuenPopupMenu->popup(QuenTreeView->viewport()->mapToGlobal(pos));
    });
}

QWidget* TQuendalForm::BuildGrid()
{
    // The model is built over FView, so FView's scans and its row-to-file mapping decide what the
    // grid shows.
    FModel = new TMailFilesModel(FView, this);
    QStringList headings;
    for (const char* heading : GridHeadings)
        headings << (*heading ? TranslateText(QString::fromLatin1(heading)) : QString());
    FModel->SetHeadings(headings);
    FilesGrid = new QTableView;
    FilesGrid->setObjectName(QStringLiteral("FilesGrid"));
    FilesGrid->setModel(FModel);
    FilesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FilesGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FilesGrid->setWordWrap(false);
    FilesGrid->setTextElideMode(Qt::ElideNone);
    FilesGrid->verticalHeader()->hide();
    FilesGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FilesGrid->verticalHeader()->setDefaultSectionSize(22);
    FilesGrid->verticalHeader()->setMinimumSectionSize(22);
    FilesGrid->horizontalHeader()->setHighlightSections(false);
    FilesGrid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    FilesGrid->horizontalHeader()->setMinimumSectionSize(8);
    // Applies the designed widths from GridColumnWidths; the loop bound 6 matches both column
    // arrays.
    for (int c = 0; c < 6; ++c)
        FilesGrid->setColumnWidth(c, GridColumnWidths[c]);
    FilesGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FilesGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { QuenPopupMenu->popup(FilesGrid->viewport()->mapToGlobal(pos)); });
    // A double-click on a row opens it just as the View action does. A row without a file opens
    // nothing.
    connect(FilesGrid, &QAbstractItemView::doubleClicked, this, [this] { ViewFileActionExecute(); });
    // Moving the current row re-checks whether it is a file, which enables or disables the file
    // actions.
    connect(FilesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { UpdateFileActions(); });
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(FilesGrid);
    return page;
}

// Stacks, from top to bottom: the folder caption bar, a splitter with the tree panel and the page
// control, a sunken panel and a three-panel status bar. The page control holds a tabless empty
// page and the Files page, and ShowFolderPage switches between them.
void TQuendalForm::BuildBody()
{
    auto* central = new QWidget;
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    DirPanel = new QLabel(QStringLiteral("DirPanel"));
    DirPanel->setObjectName(QStringLiteral("DirPanel"));
    DirPanel->setFixedHeight(23);
    DirPanel->setAlignment(Qt::AlignCenter);
    DirPanel->setMinimumWidth(1);
    DirPanel->setStyleSheet(QStringLiteral("QLabel { background: #808080; color: white; "
                                           "font-family: Arial; font-size: 19px; margin: 2px; }"));
    rows->addWidget(DirPanel);

    auto* Panel4 = new QWidget;
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* panel4Layout = new QHBoxLayout(Panel4);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    panel4Layout->addWidget(Splitter2);

    QuenTreePanel = new QWidget;
    QuenTreePanel->setObjectName(QStringLiteral("QuenTreePanel"));
    auto* treeRows = new QVBoxLayout(QuenTreePanel);
    treeRows->setContentsMargins(2, 2, 2, 2);
    treeRows->setSpacing(0);
    Panel2 = new QLabel(QStringLiteral("Folders"));
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(23);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    treeRows->addWidget(Panel2);
    BuildTree();
    treeRows->addWidget(QuenTreeView, 1);
    QuenTreePanel->setMinimumWidth(40);
    // The layout store keeps the tree's width: it lies on the left of the page that fills the rest.
    QuenTreePanel->setProperty("WinControlAlign", 3);
    Splitter2->addWidget(QuenTreePanel);

    QuenPageControl = new QTabWidget;
    QuenPageControl->setObjectName(QStringLiteral("QuenPageControl"));
    NoDataTab = new QWidget;
    NoDataTab->setObjectName(QStringLiteral("NoDataTab"));
    FilesTab = BuildGrid();
    FilesTab->setObjectName(QStringLiteral("FilesTab"));
    QuenPageControl->addTab(NoDataTab, QString());
    QuenPageControl->addTab(FilesTab, QStringLiteral("Files"));
    QuenPageControl->setTabVisible(0, false); // the empty page shows no tab
    QuenPageControl->setProperty("WinControlAlign", 5);
    Splitter2->addWidget(QuenPageControl);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // The tree gets its designed 152 pixels and the page gets the rest of the 866-pixel design
    // width. The stretch factors give any extra width to the page only.
    Splitter2->setSizes({152, 866 - 152});
    rows->addWidget(Panel4, 1);

    Panel1 = new QLabel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(21);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    rows->addWidget(Panel1);
    setCentralWidget(central);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setFixedHeight(21);
    bar->setSizeGripEnabled(true);
    // StatusPanels[1] is where ShowClipboardCount writes the clipboard record count.
    const int widths[] = {350, 250, 50};
    for (int k = 0; k < 3; ++k) {
        StatusPanels[k] = new QLabel;
        StatusPanels[k]->setObjectName(QStringLiteral("StatusPanel%1").arg(k));
        StatusPanels[k]->setFixedWidth(widths[k]);
        StatusPanels[k]->setFrameShape(QFrame::Panel);
        StatusPanels[k]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(StatusPanels[k]);
    }
}

void TQuendalForm::changeEvent(QEvent* event)
{
    // A new title replaces the message window, so it always listens under the current caption.
    if (event->type() == QEvent::WindowTitleChange)
        ListenAs(windowTitle());
    // Activation calls FormActivate only until it has run, because the FInitialized guard inside
    // makes later calls return at once.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FInitialized)
        FormActivate();
    QMainWindow::changeEvent(event);
}

void TQuendalForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // On the desktop this window was designed for, a shown window is active at once, so its
    // first activation came before anything the user did in it. A Linux desktop may activate it
    // only with the user's first click (or never, without a window manager): the first
    // activation's empty view would then wipe the folder that click chose. So that view comes
    // with the showing, from the event loop's first turn: the activation lets pending messages
    // run, and a close among them must find the loop running to end the program.
    if (!FInitialized)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TQuendalForm::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery: the close is always allowed.
    try {
        // The layout is stored before anything else is reset, while the widgets still hold their
        // current sizes.
        SaveFormLayout(this, FormInfoKey, objectName());
    } catch (...) {
        // A layout that cannot be stored is not kept; the window closes all the same.
    }
    // Clearing FInitialized lets a later showing or activation run FormActivate again.
    FFilesClpBrd->SetOnRecordCountChanged(nullptr);
    FInitialized = false;
    event->accept();
}

bool TQuendalForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the tool bar's free area shows the help.
    if (watched == MainToolBar && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        MainToolBarClick();
    // The event is always passed on, never consumed, so the tool bar behaves as usual after the
    // help is shown.
    return QMainWindow::eventFilter(watched, event);
}

// Keeps at most one message window, named after the form class and the given caption. The same
// caption keeps the existing one. Any other caption first destroys it, and an empty caption leaves
// none listening.
void TQuendalForm::ListenAs(const QString& caption)
{
    if (FMessageWindow && FMessageWindow->Caption() == caption)
        return;
    FMessageWindow.reset();
    if (caption.isEmpty())
        return;
    FMessageWindow = std::make_unique<platform::TMessageWindow>(QLatin1String(QuendalFormClass), caption);
    connect(FMessageWindow.get(), &platform::TMessageWindow::MessageReceived, this, &TQuendalForm::MessageReceived);
    FMessageWindow->Listen();
}

void TQuendalForm::MessageReceived(quint32 msg, quintptr wParam, qintptr lParam)
{
    // The window itself answers nothing; the hook sees every message first.
    RunAppMessageHook(msg, wParam, lParam);
}

// FInitialized is set before processEvents. So if that pump delivers another activation, or the
// queued call from showEvent, the second call returns at once instead of running this setup twice.
void TQuendalForm::FormActivate()
{
    if (FInitialized)
        return;
    FInitialized = true;
    QCoreApplication::processEvents();
    FQuenTreeDirectoriesShowing = false;
    FQuenTreeFilesShowing = false;
    // The clipboard grid reports its record count through ShowClipboardCount from now on. It gets
    // three fields: Name, Date and Size.
    FFilesClpBrd->SetOnRecordCountChanged([this](TzClpBrdGrid* table) { ShowClipboardCount(table); });
    FFilesClpBrd->AddStringField(QStringLiteral("Name"));
    FFilesClpBrd->AddStringField(QStringLiteral("Date"));
    FFilesClpBrd->AddIntegerField(QStringLiteral("Size"));
    ResetView();
    ClearGrid();
    UpdateFileActions();
}

// Clears the folder state and hides the Files page, then lists whatever node is current. On a
// first showing that is usually none, which leaves the view empty. Tool tips are turned off until
// ListNode turns them back on.
void TQuendalForm::ResetView()
{
    FCurrDirectoryName.clear();
    FCurrDirectoryType = 0;
    FQuenTreeDirectoriesShowing = false;
    ShowFolderPage(false);
    QuenTreeView->setToolTipDuration(0);
    QuenTreeViewChange(QuenTreeView->currentItem());
}

// The Files tab is shown only with a folder. Otherwise the empty page, whose tab is always hidden,
// becomes current.
void TQuendalForm::ShowFolderPage(bool Shown)
{
    QuenPageControl->setTabVisible(1, Shown);
    QuenPageControl->setCurrentWidget(Shown ? FilesTab : NoDataTab);
}

// Empties the grid down to its headings and paints at once, then disables the file actions, since
// no row is a file.
void TQuendalForm::ClearGrid()
{
    FModel->ShowHeadingsOnly();
    FilesGrid->viewport()->update();
    QCoreApplication::processEvents();
    UpdateFileActions();
}

// Returns 0 for a null node and 1 for any other. A node whose caption matches no FolderTable row
// still returns 1, with type 0 and an empty directory name. A root node lists with the Any filter.
// For an age node, the filter is its number, or Any if the number cannot be parsed.
int TQuendalForm::SelectFolder(QTreeWidgetItem* Node)
{
    FCurrDirectoryName.clear();
    DirPanel->clear();
    if (!Node)
        return 0;
    FCurrDirectoryType = 0;
    // The caption is read before an age node takes its parent's name. So the first choice of In
    // Box's "One Week Ago" shows "One Week Ago", and later choices of the same node show "In Box".
    DirPanel->setText(Node->data(0, StringDataRole).toString());
    int filter = EmailTimeType::Any;
    if (QTreeWidgetItem* parent = Node->parent()) {
        filter = StrToIntDef(Node->data(0, StringData2Role).toString(), EmailTimeType::Any);
        // From its first choice on, an age node carries its folder's name.
        Node->setData(0, StringDataRole, parent->data(0, StringDataRole));
    }
    const QString stringData = Node->data(0, StringDataRole).toString();
    // Example: Out Box's "Yesterday" now carries "Out Box". That matches the second row, so the
    // type is 2, the directory is OutBoxDataDirectory and the filter is 2.
    for (const TFolderRow& row : FolderTable) {
        if (SameTrimUpper(stringData, QString::fromLatin1(row.StringData))) {
            FCurrDirectoryType = row.DirectoryType;
            if (ProjectVar)
                FCurrDirectoryName = ProjectVar->*row.Directory;
            break;
        }
    }
    FView.SetFolder(FCurrDirectoryName, filter);
    return 1;
}

void TQuendalForm::QuenTreeViewChange(QTreeWidgetItem* Node)
{
    RunListing(Node, [this, Node] { ListNode(Node); });
}

// While a listing runs, a new request only records its node, overwriting any earlier waiting one,
// and stops a running scan. When the first listing returns, the loop lists the last recorded node
// with ListNode, whatever the first listing was. The scope guard clears both flags even if a
// listing throws.
void TQuendalForm::RunListing(QTreeWidgetItem* Node, const std::function<void()>& Listing)
{
    if (FListing) {
        // Asked for from a pump of the running listing (a click, a held arrow key): listing here
        // would nest a scan in that one's pump, and leave it filling a list no longer its own.
        FNodeToList = Node;
        FListAgain = true;
        if (FView.Files().IsExecuting())
            FView.Files().SetAbort(true);
        return;
    }
    FListing = true;
    const auto done = qScopeGuard([this] {
        FListing = false;
        FListAgain = false;
    });
    Listing();
    while (FListAgain) {
        FListAgain = false;
        ListNode(FNodeToList);
    }
}

// Returns what FView.ReloadFiles returns. A false result is the stopped scan that ListNode and
// RefreshView check before they touch the grid.
bool TQuendalForm::ScanFiles()
{
    // The list is filled anew: a paint in the scan's pump finds no rows.
    FModel->ShowHeadingsOnly();
    return FView.ReloadFiles();
}

// A null node gives an empty view, with no folder, no Files page and a cleared listing in FView.
// Any other node shows the Files page, scans, loads the folder's XML list and fills the grid. Both
// paths turn tool tips back on after ResetView turned them off.
void TQuendalForm::ListNode(QTreeWidgetItem* Node)
{
    if (SelectFolder(Node) == 0) {
        FCurrDirectoryType = 0;
        FQuenTreeDirectoriesShowing = false;
        FQuenTreeFilesShowing = false;
        FView.SetFolder(QString(), EmailTimeType::Any);
        ShowFolderPage(false);
        QuenTreeView->setToolTipDuration(-1);
    } else {
        FQuenTreeDirectoriesShowing = true;
        FQuenTreeFilesShowing = true;
        ShowFolderPage(true);
        QuenTreeView->setToolTipDuration(-1);
        // A stopped scan leaves the grid to the node listed after it.
        if (ScanFiles()) {
            FView.LoadDirXmlList();
            ReloadFiles();
        }
    }
    UpdateFileActions();
}

// Shows the scanned listing and makes the last row current, scrolled into view. It then paints at
// once and re-checks the file actions.
void TQuendalForm::ReloadFiles()
{
    // The listing was scanned by the caller; the grid takes it.
    FModel->ShowListing();
    GoToLastRow();
    FilesGrid->viewport()->update();
    QCoreApplication::processEvents();
    UpdateFileActions();
}

// With 5 rows, row 4 becomes current in the file name column. An empty listing leaves the current
// index untouched.
void TQuendalForm::GoToLastRow()
{
    const int last = FModel->rowCount() - 1;
    if (last >= 0) {
        FilesGrid->setCurrentIndex(FModel->index(last, TMailFolderView::ColFileName));
        FilesGrid->scrollTo(FilesGrid->currentIndex());
    }
}

// Rescans the current folder, fills the grid, then refreshes the tree's cache. A stopped scan
// skips both, leaving the grid to the node listed after it.
void TQuendalForm::RefreshView()
{
    RunListing(QuenTreeView->currentItem(), [this] {
        if (!ScanFiles())
            return;
        ReloadFiles();
        RefreshTree();
    });
}

// With a current node, only the folder's XML cache is brought up to date and the grid repainted.
// Without one, the view is emptied through ListNode.
void TQuendalForm::RefreshTree()
{
    TScreenCursor hourglass(Qt::WaitCursor);
    QuenTreeView->viewport()->update();
    QCoreApplication::processEvents();
    if (QuenTreeView->currentItem()) {
        // The chosen folder stays; its cache takes the files that came or changed and lets go
        // of the gone ones.
        FView.RefreshDirXmlList();
        FilesGrid->viewport()->update();
    } else {
        ListNode(nullptr);
    }
    UpdateFileActions();
}

// True while the grid shows only headings, while no folder's files are showing, or when
// RowToListIndex maps the current row to a negative index. Every file action checks this before it
// uses a row.
bool TQuendalForm::ActiveRowIsNoFile() const
{
    if (FModel->ShowsHeadingsOnly() || !FQuenTreeFilesShowing)
        return true;
    const int row = FilesGrid->currentIndex().row();
    return FView.RowToListIndex(row) < 0;
}

// Gives an empty string when the active row is no file; otherwise the file's name from
// FView.Files().
QString TQuendalForm::GetActiveFileName() const
{
    if (ActiveRowIsNoFile())
        return QString();
    return FView.Files().GetFileName(FView.RowToListIndex(FilesGrid->currentIndex().row()));
}

// Gives an empty string when the active row is no file, so callers test for empty before they use
// the path.
QString TQuendalForm::GetActiveFullFileName() const
{
    if (ActiveRowIsNoFile())
        return QString();
    return FView.FullFileName(FView.RowToListIndex(FilesGrid->currentIndex().row()));
}

// Enables or disables all five file actions, and through MenuItem every menu and popup copy of
// them, from the active row alone. New Email, Refresh and Exit are never touched.
void TQuendalForm::UpdateFileActions()
{
    const bool enabled = !ActiveRowIsNoFile();
    for (QAction* action :
         {DeleteFilesAction, ViewFileAction, SelectAllFilesAction, UnSelectAllFilesAction, MovetoSavedItemsAction})
        action->setEnabled(enabled);
}

// A count of 0 clears the panel instead of showing zero.
void TQuendalForm::ShowClipboardCount(TzClpBrdGrid* Table)
{
    const int n = Table->RecCount();
    StatusPanels[1]->setText(n > 0 ? QStringLiteral("Clipboard  Files : %1").arg(n) : QString());
}

void TQuendalForm::ExitActionExecute()
{
    close();
}

void TQuendalForm::RefreshFilesActionExecute()
{
    RefreshView();
}

// A path that is already gone counts as deleted. A symbolic link that points nowhere fails
// exists() but still passes isSymLink(), so it is removed. A failed removal is reported and
// returns false, and the caller goes on with the remaining paths.
bool TQuendalForm::DeleteOneFile(const QString& Path)
{
    const QFileInfo info(Path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (QFile::remove(Path))
        return true;
    ClientMessageBox(this, QMessageBox::Critical, QStringLiteral("Unable to delete file : ") + Path);
    return false;
}

void TQuendalForm::DeleteFilesActionExecute()
{
    if (ActiveRowIsNoFile())
        return;
    // Only a Yes answer deletes. No, or closing the box, leaves the files.
    if (ClientMessageBox(nullptr, QMessageBox::Information, QStringLiteral("Delete Selected Files(s)?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    {
        TScreenCursor hourglass(Qt::WaitCursor);
        // The files of the rows, found before any goes: every selected row, last first, or the
        // active row alone.
        QList<int> rows;
        for (const QModelIndex& index : FilesGrid->selectionModel()->selectedRows())
            rows << index.row();
        if (rows.isEmpty())
            rows << FilesGrid->currentIndex().row();
        // For example, selected rows 2, 7 and 4 are handled as 7, 4 and 2. Rows whose index from
        // RowToListIndex is negative are skipped.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        QStringList paths;
        for (const int row : rows)
            if (const int i = FView.RowToListIndex(row); i >= 0)
                paths << FView.FullFileName(i);
        for (const QString& path : paths)
            DeleteOneFile(path);
    }
    // The folder is rescanned through RunListing, so the grid drops the deleted files. If a
    // listing is already running, the rescan is queued as a relisting of the current node.
    RunListing(QuenTreeView->currentItem(), [this] {
        if (ScanFiles())
            ReloadFiles();
    });
}

void TQuendalForm::ViewFileActionExecute()
{
    // Also the grid's double-click: a row that shows no file opens nothing.
    const QString path = GetActiveFullFileName();
    if (path.isEmpty())
        return;
    // EmailWindow is ShowEmailWindow unless reassigned. It opens the file through RunGuarded, with
    // this window as the owner.
    RunGuarded(this, [&] { EmailWindow(this, path); });
}

void TQuendalForm::NewEmailExecute()
{
    // An empty path asks EmailWindow for a new mail instead of an existing file.
    RunGuarded(this, [&] { EmailWindow(this, QString()); });
    // A mail just saved into the shown folder is listed.
    QuenTreeViewChange(QuenTreeView->currentItem());
}

void TQuendalForm::MainToolBarClick()
{
    // The three translated lines are joined with carriage returns into a single message.
    ClientMessageBox(this, QMessageBox::NoIcon,
                     TranslateText(QStringLiteral("To access more functions :")) + QLatin1Char('\r') +
                         TranslateText(QStringLiteral("- Right Click your mouse over the Data Grid ")) +
                         QLatin1Char('\r') +
                         TranslateText(QStringLiteral("- Right Click your mouse over the Data Tree ")));
}

void TQuendalForm::QuenPopupMenuPopup()
{
    // "Send EMail" only for the out box and its age nodes.
    QTreeWidgetItem* node = QuenTreeView->currentItem();
    // Climbs to the root, so the age nodes under Out Box count as Out Box. With no current node
    // the entry is disabled.
    while (node && node->parent())
        node = node->parent();
    mmSendEmail->setEnabled(node &&
                            SameTrimUpper(node->data(0, StringDataRole).toString(), QStringLiteral("Out Box")));
}

void TQuendalForm::mmSendEmailClick()
{
    // The processor starts its cycle at once; nothing waits for it.
    RunGuarded(this, [&] { StartProgram(ProgramFolderOfClient() + QStringLiteral("pelvor"), {QStringLiteral("1")}); });
}

// FView.Search fills in the row and column of a match. Without a match the grid's current cell
// stays as it was.
void TQuendalForm::SearchClick()
{
    int row = 0;
    int column = 0;
    if (!FView.Search(SearchEdit->text(), row, column))
        return;
    FilesGrid->setCurrentIndex(FModel->index(row, column));
}

// Runs from the popup and from the hook registered in the constructor. It reads the active mail's
// sender and puts it in the link dialog's combo box before showing the dialog modally. With no
// active file nothing opens.
void TQuendalForm::AddtoLinkMan1Click()
{
    const QString path = GetActiveFullFileName();
    if (path.isEmpty())
        return;
    const TMailFromSubject header = ReadMailFromSubject(path);
    TEditLinkInfoForm dialog(this);
    dialog.ComboBox1->setCurrentText(header.From);
    RunClientModal(&dialog);
}
