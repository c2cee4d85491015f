/*
 * Builds and runs a file browser dialog: a three-column grid of the entries that ListFolderEntries
 * finds in OperatingPath for the FileTypes mask, with a menu bar, a tool bar and two labels for
 * the current name and folder. FormActivate refills the grid through FillFileList. FillFileList
 * normalises the folder, reuses or adds rows through NewFileRow, then sorts with SortFileList and
 * sets the commands with UpdateFileCommands. Every row-based command goes through RowEntryName, so
 * a row whose name cell is empty counts as no file. Viewing goes to ViewTextFile, and the Notepad
 * command goes to a replaceable hook or the desktop; BrowseFiles creates, fills and runs one
 * dialog modally.
 */
#include "ZFilBrw1.h"
#include "ZViewFil.h"
#include "uElidedLabel.h"
#include "uFolderEntries.h"
#include "platform/uDeleteFile.h"
#include "platform/uDesktopOpen.h"
#include "util/Zfilrtns.h"
#include "util/Zothrtns.h"
#include "util/Zstrrtns.h"
#include "util/uPlainText.h"
#include "util/zInter.h"
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// Column indexes of the grid, used both when the cells are built and when SortFileList reads them
// back.
enum { kNameCol = 0, kDateCol = 1, kSizeCol = 2 };
// Where a row keeps what its texts were made of: the time stamp (date cell) and the size. The name
// cell's text is the entry's exact name, blanks at either end included: the commands act on that
// very file.
constexpr int kValueRole = Qt::UserRole;

// The hook lives in a function-local static, so it is created on first use and shared by every
// browser window; while it is empty the desktop's default application is used.
TOpenTextFileHook& OpenTextFileHook()
{
    static TOpenTextFileHook hook;
    return hook;
}

// 5 March 2024 gives "2024.03.05": each part zero-padded, the date in local time.
QString BrowserDateText(qint64 msecs)
{
    // The year is padded the same way as the month and day: 987 becomes "0000987", and RightChars
    // keeps "0987".
    const QDate d = QDateTime::fromMSecsSinceEpoch(msecs).date();
    return RightChars(QStringLiteral("0000") + QString::number(d.year()), 4) + QLatin1Char('.') +
           RightChars(QStringLiteral("00") + QString::number(d.month()), 2) + QLatin1Char('.') +
           RightChars(QStringLiteral("00") + QString::number(d.day()), 2);
}

// A copy of one grid row that SortFileList sorts and writes back. The three display texts travel
// with the raw time stamp and byte count, so a row's values never part from its texts.
struct TGridRow {
    QString Name, Date, Size;
    qint64 Modified = 0;
    qint64 Bytes = 0;
};

} // namespace

// Builds the whole window in code, then applies the FormCreate defaults. The grid starts with one
// row whose cells have no items yet, which RowEntryName and NewFileRow both allow for.
TZFilBrw1Form::TZFilBrw1Form(QWidget* parent)
    : TFormDialog(parent)
{
    setObjectName(QStringLiteral("TZFilBrw1Form"));
    setWindowTitle(QStringLiteral("File Browser"));
    setFont(FormFont(QStringLiteral("Arial"), 12));
    setAutoFillBackground(true);
    resize(422, 389);

    // Each action is created with the form as parent, so the form owns it, and its triggered
    // signal goes straight to the given member slot.
    auto make = [this](const char* name, const QString& text, const QString& hint, QStyle::StandardPixmap icon,
                       void (TZFilBrw1Form::*slot)()) {
        auto* action = new QAction(style()->standardIcon(icon), text, this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The tool button and the menu item are two separate actions bound to the same Open1Click, so
    // UpdateFileCommands has to enable or disable both.
    ViewBtn = make("ViewBtn", QStringLiteral("View"), QStringLiteral("View"), QStyle::SP_FileDialogContentsView, &TZFilBrw1Form::Open1Click);
    Open1 = make("Open1", QStringLiteral("&View"), QString(), QStyle::SP_FileDialogContentsView, &TZFilBrw1Form::Open1Click);
    ViewBtnWithNotepad = make("ViewBtnWithNotepad", QStringLiteral("View With Notepad"), QStringLiteral("View"),
                              QStyle::SP_FileIcon, &TZFilBrw1Form::ViewBtnWithNotepadClick);
    DelBtn = make("DelBtn", QStringLiteral("&Delete"), QStringLiteral("Delete the files"), QStyle::SP_TrashIcon, &TZFilBrw1Form::DelBtnClick);
    SelDirBtn = make("SelDirBtn", QStringLiteral("Select &Folder"), QStringLiteral("Select folder"), QStyle::SP_DirOpenIcon,
                     &TZFilBrw1Form::SelDirBtnClick);
    ExitBtn = make("ExitBtn", QStringLiteral("E&xit"), QStringLiteral("Close"), QStyle::SP_DialogCloseButton, &TZFilBrw1Form::reject);
    SortbyName1 = make("SortbyName1", QStringLiteral("Sort by &Name"), QString(), QStyle::SP_CustomBase, &TZFilBrw1Form::SortbyName1Click);
    SortbyDate1 = make("SortbyDate1", QStringLiteral("Sort by &Date"), QString(), QStyle::SP_CustomBase, &TZFilBrw1Form::SortbyDate1Click);
    // make gives the sort items a placeholder standard icon, which is removed here, leaving
    // text-only menu entries.
    for (QAction* a : {SortbyName1, SortbyDate1})
        a->setIcon(QIcon());

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* menu = new QMenuBar;
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(Open1);
    file->addSeparator();
    file->addAction(SelDirBtn);
    file->addSeparator();
    file->addAction(ExitBtn);
    QMenu* edit = menu->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->addAction(DelBtn);
    QMenu* sort = menu->addMenu(QStringLiteral("&Sort"));
    sort->setObjectName(QStringLiteral("Sort1"));
    sort->addAction(SortbyName1);
    sort->addAction(SortbyDate1);
    main->setMenuBar(menu);

    auto* tools = new QToolBar;
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setFixedHeight(54);
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each pair is an action and the fixed pixel width of its tool button; every button is 48 high
    // inside the 54-pixel bar.
    const std::pair<QAction*, int> buttons[] = {{ViewBtn, 60}, {ViewBtnWithNotepad, 120}, {DelBtn, 60}, {SelDirBtn, 96}, {ExitBtn, 60}};
    for (const auto& [action, width] : buttons) {
        tools->addAction(action);
        QWidget* button = tools->widgetForAction(action);
        button->setFixedSize(width, 48);
    }
    main->addWidget(tools);

    FileListStrGrid = new QTableWidget(1, 3);
    FileListStrGrid->setObjectName(QStringLiteral("FileListStrGrid"));
    FileListStrGrid->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Date"), QStringLiteral("Size")});
    FileListStrGrid->verticalHeader()->hide();
    FileListStrGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FileListStrGrid->verticalHeader()->setDefaultSectionSize(21);
    FileListStrGrid->setFont(FormFont(QStringLiteral("Tahoma"), 11));
    FileListStrGrid->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    FileListStrGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileListStrGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileListStrGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FileListStrGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Header clicks are off, so the order changes only through the Sort menu.
    FileListStrGrid->horizontalHeader()->setSortIndicatorShown(false);
    FileListStrGrid->horizontalHeader()->setSectionsClickable(false);
    FileListStrGrid->setColumnWidth(kNameCol, 267);
    FileListStrGrid->setColumnWidth(kDateCol, 77);
    FileListStrGrid->setColumnWidth(kSizeCol, 63);
    // The form filters the grid's key presses so that Enter views the file (see eventFilter).
    FileListStrGrid->installEventFilter(this);
    // Stretch factor 1 gives the grid all the height that the tool bar and the bottom panel leave
    // over.
    main->addWidget(FileListStrGrid, 1);

    auto* bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("Panel1"));
    bottom->setFrameShape(QFrame::Box);
    bottom->setFixedHeight(39);
    auto* labels = new QVBoxLayout(bottom);
    labels->setContentsMargins(4, 1, 4, 1);
    labels->setSpacing(0);
    FullNameLb = new TElidedLabel;
    FullNameLb->setObjectName(QStringLiteral("FullNameLb"));
    FullNameLb->SetText(QStringLiteral("File Name:"));
    ParthLb = new TElidedLabel;
    ParthLb->setObjectName(QStringLiteral("ParthLb"));
    ParthLb->SetText(QStringLiteral("File Path:"));
    labels->addWidget(FullNameLb);
    labels->addWidget(ParthLb);
    main->addWidget(bottom);

    // A click or a move of the current cell refreshes the name label and the enabled commands. A
    // double-click asks to view, which does nothing on a row that cannot be viewed.
    connect(FileListStrGrid, &QTableWidget::cellClicked, this, [this] { ShowCurrentFileName(); });
    connect(FileListStrGrid, &QTableWidget::currentCellChanged, this, [this] { ShowCurrentFileName(); });
    connect(FileListStrGrid, &QTableWidget::cellDoubleClicked, this, [this] { Open1Click(); });

    // FormCreate
    TranslateComponent(this);
    FullNameLb->SetText(QString());
    // These public fields can be overwritten before the window is shown, as BrowseFiles does for
    // the mask.
    FileTypes = QStringLiteral("*.txt");
    SortListByName = true;
    Initialised = false;
    // At this point the only row has no name, so Delete and both View actions start disabled.
    UpdateFileCommands();
    SettleLayout();
}

bool TZFilBrw1Form::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the grid views the current file (FileListStrGridKeyPress).
    if (watched == FileListStrGrid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Return and Enter are swallowed on every row, so the grid never handles them itself. Only
        // a file row goes on to ViewCurrentFile, which still checks the extension.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (CurrentRowIsFile())
                ViewCurrentFile();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TZFilBrw1Form::FormActivate()
{
    // The list is rebuilt on every call, so files added or removed in the meantime show up. The
    // caption from Title is set once per showing, because done clears Initialised.
    FillFileList();
    if (!Initialised) {
        Initialised = true;
        setWindowTitle(Title);
    }
}

void TZFilBrw1Form::done(int result)
{
    // Because the flag is cleared here, the next showing of the same form sets its caption again.
    Initialised = false;  // FormCloseQuery: closing is allowed
    QDialog::done(result);
}

// Resets the grid to the single row it always keeps under the header, giving all three cells fresh
// empty items so that later code never meets a missing item.
void TZFilBrw1Form::ClearFileGrid()
{
    FileListStrGrid->clearSelection();
    FileListStrGrid->setRowCount(1);
    for (int c = 0; c < 3; ++c)
        FileListStrGrid->setItem(0, c, new QTableWidgetItem);
}

// Returns the row to fill next. While the last row lists no entry (the empty row ClearFileGrid
// leaves), that row is reused and any missing items are filled in, so the first entry lands in row
// 0. After that, each call appends a row with three new items: two entries give rows 0 and 1, with
// no empty row above them.
int TZFilBrw1Form::NewFileRow()
{
    const int last = FileListStrGrid->rowCount() - 1;
    if (!IsFileRow(last)) {
        for (int c = 0; c < 3; ++c)
            if (!FileListStrGrid->item(last, c))
                FileListStrGrid->setItem(last, c, new QTableWidgetItem);
        return last;
    }
    FileListStrGrid->insertRow(last + 1);
    for (int c = 0; c < 3; ++c)
        FileListStrGrid->setItem(last + 1, c, new QTableWidgetItem);
    return last + 1;
}

void TZFilBrw1Form::FillFileList()
{
    // An empty path means the root. Trailing slashes are cut and exactly one is put back, so
    // "/data//" becomes "/data/" and "/" stays "/".
    QString folder = OperatingPath.isEmpty() ? QStringLiteral("/") : OperatingPath;
    while (HasSuffix(folder, QStringLiteral("/")))
        folder.chop(1);
    folder += QLatin1Char('/');
    // Painting is held off while the grid is cleared and filled, and turned back on once the
    // folder is stored.
    FileListStrGrid->setUpdatesEnabled(false);
    ClearFileGrid();
    // Each entry fills one row: the name as the folder has it, the date text with its time stamp
    // and the size text with its byte count under kValueRole, which SortFileList sorts on.
    for (const TFolderEntry& entry : ListFolderEntries(folder, FileTypes)) {
        const int row = NewFileRow();
        FileListStrGrid->item(row, kNameCol)->setText(entry.Name);
        QTableWidgetItem* date = FileListStrGrid->item(row, kDateCol);
        date->setText(BrowserDateText(entry.Modified));
        date->setData(kValueRole, entry.Modified);
        QTableWidgetItem* size = FileListStrGrid->item(row, kSizeCol);
        size->setText(FloatToFixedStr(double(entry.Size), 10, 0));
        size->setData(kValueRole, entry.Size);
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Sorting runs after filling, in whichever order SortListByName last chose.
    SortFileList();
    UpdateFileCommands();
    ParthLb->SetText(TranslateText(QStringLiteral("File Path: ")) + folder);
    // The normalised folder is kept, so RowFileName can join it to a bare name without adding a
    // slash.
    OperatingPath = folder;
    FileListStrGrid->setUpdatesEnabled(true);
    // The scroll range follows the new rows now, so that the current last row is scrolled to.
    FileListStrGrid->doItemsLayout();
    // The last row becomes current, and ShowCurrentFileName then updates the label and the
    // commands for it.
    FileListStrGrid->setCurrentCell(FileListStrGrid->rowCount() - 1, 0);
    ShowCurrentFileName();
}

// Reorders the rows in place: every row is copied out, the copies are sorted, and texts and values
// are written back into the same items. With zero or one row there is nothing to do.
void TZFilBrw1Form::SortFileList()
{
    const int rows = FileListStrGrid->rowCount();
    if (rows <= 1)
        return;
    std::vector<TGridRow> grid(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        TGridRow& g = grid[size_t(r)];
        g.Name = FileListStrGrid->item(r, kNameCol)->text();
        g.Date = FileListStrGrid->item(r, kDateCol)->text();
        g.Size = FileListStrGrid->item(r, kSizeCol)->text();
        g.Modified = FileListStrGrid->item(r, kDateCol)->data(kValueRole).toLongLong();
        g.Bytes = FileListStrGrid->item(r, kSizeCol)->data(kValueRole).toLongLong();
    }
    if (SortListByName) {  // SortByNameColumn
        // Names compare without regard to case, and the sort is stable, so "b.txt", "A.txt" become
        // "A.txt", "b.txt", and names that differ only in case keep their previous order.
        std::stable_sort(grid.begin(), grid.end(), [](const TGridRow& a, const TGridRow& b) {
            return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
        });
    } else {  // SortByDateColumn: by the time stamp, so one day's files come in the order written
        std::stable_sort(grid.begin(), grid.end(), [](const TGridRow& a, const TGridRow& b) { return a.Modified < b.Modified; });
    }
    for (int r = 0; r < rows; ++r) {
        const TGridRow& g = grid[size_t(r)];
        FileListStrGrid->item(r, kNameCol)->setText(g.Name);
        FileListStrGrid->item(r, kDateCol)->setText(g.Date);
        FileListStrGrid->item(r, kDateCol)->setData(kValueRole, g.Modified);
        FileListStrGrid->item(r, kSizeCol)->setText(g.Size);
        FileListStrGrid->item(r, kSizeCol)->setData(kValueRole, g.Bytes);
    }
}

// Rows out of range, such as -1 when there is no current row, and rows whose name item was never
// set give an empty string.
QString TZFilBrw1Form::RowEntryName(int row) const
{
    if (row < 0 || row >= FileListStrGrid->rowCount())
        return QString();
    const QTableWidgetItem* name = FileListStrGrid->item(row, kNameCol);
    return name ? name->text() : QString();
}

bool TZFilBrw1Form::IsFileRow(int row) const
{
    // A row that lists an entry; the empty row under the header lists none.
    return !RowEntryName(row).isEmpty();
}

// The full path is OperatingPath, which ends in a slash after FillFileList, followed by the exact
// entry name.
QString TZFilBrw1Form::RowFileName(int row) const
{
    return IsFileRow(row) ? OperatingPath + RowEntryName(row) : QString();
}

QString TZFilBrw1Form::CurrentFileName() const
{
    return RowFileName(FileListStrGrid->currentRow());
}

bool TZFilBrw1Form::CurrentRowIsFile() const
{
    return IsFileRow(FileListStrGrid->currentRow());
}

// A file is viewable only when its name has a dot and the text from the last dot on, trimmed and
// upper-cased, occurs somewhere in the upper-cased FileTypesCanView. For example, "app.log" gives
// ".LOG", which is found in ".TXT .LOG", while "README" has no dot and is never viewable.
bool TZFilBrw1Form::CanViewCurrentFile() const
{
    if (!CurrentRowIsFile())
        return false;
    const QString name = RowEntryName(FileListStrGrid->currentRow());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return TrimUpper(FileTypesCanView).contains(TrimUpper(name.mid(dot)));
}

// Delete needs only a file row, while the View button and menu item also need a viewable
// extension. The Notepad action is not touched here; its handler does its own checks.
void TZFilBrw1Form::UpdateFileCommands()
{
    const bool file = CurrentRowIsFile();
    DelBtn->setEnabled(file);
    const bool view = file && CanViewCurrentFile();
    ViewBtn->setEnabled(view);
    Open1->setEnabled(view);
}

// On a file row the label shows the name with its outer blanks trimmed, for display only. On any
// other row the label keeps the text it had.
void TZFilBrw1Form::ShowCurrentFileName()
{
    if (CurrentRowIsFile())
        FullNameLb->SetText(TranslateText(QStringLiteral("File Name")) + QLatin1Char(':') +
                            RowEntryName(FileListStrGrid->currentRow()).trimmed());
    UpdateFileCommands();
}

void TZFilBrw1Form::Open1Click()
{
    ViewCurrentFile();
}

void TZFilBrw1Form::ViewCurrentFile()
{
    if (CanViewCurrentFile())
        ShowCurrentFile();
}

// The current file's full path goes to the file viewer with FileTypesViewCaptions as its heading;
// ViewTextFile's result is not used.
void TZFilBrw1Form::ShowCurrentFile()
{
    ViewTextFile(CurrentFileName(), FileTypesViewCaptions);
}

void TZFilBrw1Form::ViewBtnWithNotepadClick()
{
    // An existing file only: not a folder row, nor a named pipe or device under a file's name.
    const QString path = CurrentFileName();
    if (!CanViewCurrentFile() || !QFileInfo(path).isFile())
        return;
    // A hook set through SetOpenTextFileHook takes the path in place of the desktop's application.
    if (const TOpenTextFileHook& hook = OpenTextFileHook())
        hook(path);
    else
        platform::OpenWithDefaultApp(path);  // a failed start is not reported
}

// Deletes the file of every selected row after a single confirmation.
void TZFilBrw1Form::DelBtnClick()
{
    if (!FileListStrGrid->selectionModel()->hasSelection()) {
        ShowPlainMessageBox(this, QMessageBox::NoIcon, QCoreApplication::applicationName(),
                            TranslateText(QStringLiteral("Please select one file, then try again.")));
        return;
    }
    if (!ConfirmYesNo(TranslateText(QStringLiteral("Delete selected item(s)?"))))
        return;
    FullNameLb->SetText(QString());
    // Rows are visited from the bottom up so that removing one does not shift the rows still to be
    // checked: with rows 1 and 3 selected, row 3 goes first and row 1 keeps its index. A row whose
    // file is not deleted stays in the grid.
    for (int row = FileListStrGrid->rowCount() - 1; row >= 0; --row) {
        if (!FileListStrGrid->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        const QString path = RowFileName(row);
        // A folder, a read-only file or one the system keeps is skipped without a word.
        if (!path.isEmpty() && platform::DeleteFile(path))
            FileListStrGrid->removeRow(row);
    }
    if (FileListStrGrid->rowCount() == 0)
        ClearFileGrid();  // the grid keeps one row under the header
    UpdateFileCommands();
}

void TZFilBrw1Form::SelDirBtnClick()
{
    // BrowseForFolder starts from the current folder and writes the choice into dir. Only when it
    // returns true is the folder taken and the grid refilled, which also normalises the path.
    QString dir = OperatingPath;
    if (BrowseForFolder(dir)) {
        OperatingPath = dir;
        FillFileList();
    }
}

// Sorting reorders the rows already shown without reading the folder again. The choice also holds
// for later refills.
void TZFilBrw1Form::SortbyName1Click()
{
    SortListByName = true;
    SortFileList();
}

void TZFilBrw1Form::SortbyDate1Click()
{
    SortListByName = false;
    SortFileList();
}

TOpenTextFileHook SetOpenTextFileHook(TOpenTextFileHook hook)
{
    // The current hook is moved out before the new one is moved in, and it is handed back so the
    // caller can restore it.
    TOpenTextFileHook previous = std::move(OpenTextFileHook());
    OpenTextFileHook() = std::move(hook);
    return previous;
}

bool BrowseFiles(const QString& Title, const QString& FileTypes, const QString& OperatingPath,
                 const QString& FileTypesCanView, const QString& FileTypesViewCaptions)
{
    // The form is owned by a unique_ptr and deleted when BrowseFiles returns. The path is stored
    // as given and normalised by the first FillFileList.
    auto form = std::make_unique<TZFilBrw1Form>();
    form->Title = Title;
    form->FileTypes = FileTypes;
    form->SetOperatingPath(OperatingPath);
    form->FileTypesCanView = FileTypesCanView;
    form->FileTypesViewCaptions = FileTypesViewCaptions;
    return form->exec() == QDialog::Accepted;
}
