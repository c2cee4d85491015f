/*
 * Builds and runs the folder-selection dialog: a drive combo filled from the mounted volumes, a
 * folder tree and a view-only file list (each on its own QFileSystemModel), and a label with the
 * chosen path. SetCurrentDir is the one place that moves the selection. It picks the drive by the
 * longest matching root, roots the tree on that drive, points the file list at the folder and
 * refreshes the label; the constructor, the combo, the tree's current index and Execute all go
 * through it. Because the model reads folders in the background, directoryLoaded calls
 * ShowCurrentInTree again whenever a branch on the way to the current folder arrives.
 */
#include "zSelDir.h"
#include "Zfilrtns.h"
#include "Zstrrtns.h"
#include "uPlainText.h"
#include "zInter.h"
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// A captioned strip: the caption over (or before) the widget.
QWidget* Captioned(const QString& caption, const char* name, QWidget* widget)
{
    // The box has no parent here; the splitter that receives it takes ownership.
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* label = new QLabel(caption);
    label->setObjectName(QLatin1String(name));
    rows->addWidget(label);
    // Stretch 1 gives the extra height to the widget, not to the caption.
    rows->addWidget(widget, 1);
    return box;
}

// The mounted volumes' root paths, "/" first, then by path.
QStringList DriveRoots()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Volumes that are not ready are skipped, and a root path reported more than once is kept
        // only once.
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    // Removing and then prepending puts "/" first exactly once, even when the volume list lacks
    // it: {"/media/b", "/", "/boot"} becomes {"/", "/boot", "/media/b"}.
    roots.removeAll(QStringLiteral("/"));
    roots.sort();
    roots.prepend(QStringLiteral("/"));
    return roots;
}

} // namespace

TSelDirForm::TSelDirForm(QWidget* parent)
    : TFormDialog(parent)
{
    setObjectName(QStringLiteral("TSelDirForm"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setFont(FormFont(QStringLiteral("Arial"), 12));
    resize(419, 289);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;  // the strip of the drive selector
    auto* lookIn = new QLabel(QStringLiteral("Look in:"));
    lookIn->setObjectName(QStringLiteral("Label2"));
    DriveComboBox1 = new QComboBox;
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setFont(FormFont(QStringLiteral("Arial"), 16));
    DriveComboBox1->addItems(DriveRoots());
    // A long mount path must not widen the window.
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(12);
    top->addWidget(lookIn);
    top->addWidget(DriveComboBox1, 1);
    main->addLayout(top);

    FFileModel = new QFileSystemModel(this);
    // The file list shows only files (hidden and system ones included) and never folders; the
    // tree's model below shows only folders, without "." and "..".
    FFileModel->setFilter(QDir::Files | QDir::Hidden | QDir::System);
    FileListBox1 = new QListView;
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setModel(FFileModel);
    // The list is for looking only: it has no selection and takes no focus.
    FileListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    FileListBox1->setFocusPolicy(Qt::NoFocus);

    FDirModel = new QFileSystemModel(this);
    FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    DirectoryListBox1 = new QTreeView;
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(FDirModel);
    // Every column after the name (size, type, date) is hidden.
    for (int c = 1; c < FDirModel->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->setHeaderHidden(true);
    // The column is as wide as its content and does not stretch, so deep names get a horizontal
    // scroll bar instead of being clipped.
    DirectoryListBox1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    DirectoryListBox1->header()->setStretchLastSection(false);

    auto* splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(Captioned(QStringLiteral("File List:"), "Label3", FileListBox1));
    QWidget* dirs = Captioned(QStringLiteral("Directory:"), "Label4", DirectoryListBox1);
    splitter->addWidget(dirs);
    // The file pane gets the initial window width less the main layout's 4-pixel margins on both
    // sides and the tree's 274: 419 - 8 - 274 = 137.
    splitter->setSizes({419 - 8 - 274, 274});
    splitter->setChildrenCollapsible(false);
    main->addWidget(splitter, 1);

    auto* selected = new QHBoxLayout;
    auto* selectedCaption = new QLabel(QStringLiteral("Selected:"));
    selectedCaption->setObjectName(QStringLiteral("Label5"));
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    ShowAsPlainText(Label1);
    // A deep folder's path is cut at the window's edge rather than widening the window.
    Label1->setMinimumWidth(1);
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    selected->addWidget(selectedCaption);
    selected->addWidget(Label1, 1);
    main->addLayout(selected);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // Enter triggers OK, and the focused button does not take over as default.
    OKBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    for (QPushButton* b : {OKBtn, CancelBtn}) {
        b->setFont(FormFont(QStringLiteral("Arial"), 13));
        buttons->addWidget(b);
    }
    main->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TSelDirForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSelDirForm::CancelBtnClick);
    // activated fires only on a user's choice, not on SetCurrentDir's setCurrentText, so setting
    // the combo from code does not loop back.
    connect(DriveComboBox1, &QComboBox::activated, this, &TSelDirForm::DriveChanged);
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Both a user's click and ShowCurrentInTree's setCurrentIndex land here;
                // SetCurrentDir returns early on an unchanged path, which ends the round trip.
                if (current.isValid())
                    SetCurrentDir(FDirModel->filePath(current));
            });
    // The model reads folders in the background: once the current folder's branch is read, the
    // tree is opened down to it and scrolled there.
    connect(FDirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // A match is the folder itself or an ancestor at a separator boundary: the appended "/"
        // keeps "/home/a" from counting as an ancestor of "/home/ab", and a path that already ends
        // in "/" (the root) gets none added.
        if (FCurrentDir == path || FCurrentDir.startsWith(HasSuffix(path, QStringLiteral("/")) ? path : path + QLatin1Char('/')))
            ShowCurrentInTree();
    });
    // The filter re-elides the path whenever the label is resized.
    Label1->installEventFilter(this);
    FormCreate();
    SetCurrentDir(QDir::currentPath());
    SettleLayout();
}

void TSelDirForm::FormCreate()
{
    TranslateComponent(this);
}

void TSelDirForm::FormActivate()
{
    DirectoryListBox1->setFocus();
}

void TSelDirForm::OKBtnClick()
{
    // Execute reads OkSign after exec returns to tell OK from any other way of closing.
    OkSign = true;
    accept();
}

void TSelDirForm::CancelBtnClick()
{
    OkSign = false;
    reject();
}

QString TSelDirForm::DriveOf(const QString& dir) const
{
    // Picks the longest root that equals dir or prefixes it at a separator. With the roots "/" and
    // "/media/usb", "/media/usb/docs" gives "/media/usb", while "/media/usbx" gives "/" because
    // "/media/usb/" does not prefix it.
    QString best = QStringLiteral("/");
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemText(i);
        const QString prefix = HasSuffix(root, QStringLiteral("/")) ? root : root + QLatin1Char('/');
        if ((dir == root || dir.startsWith(prefix)) && root.size() > best.size())
            best = root;
    }
    return best;
}

void TSelDirForm::SetCurrentDir(const QString& dir)
{
    // cleanPath makes "a/b/" and "a/b" compare equal, so the early return also catches the tree
    // echoing the path back.
    const QString clean = QDir::cleanPath(dir);
    if (clean == FCurrentDir)
        return;
    FCurrentDir = clean;
    const QString drive = DriveOf(clean);
    DriveComboBox1->setCurrentText(drive);
    // The drive's root path makes the model watch and read that drive.
    FDirModel->setRootPath(drive);
    const QModelIndex root = FDirModel->index(drive);
    // The tree shows the drive's root itself as its one top item.
    DirectoryListBox1->setRootIndex(root.parent());
    for (int r = 0; r < FDirModel->rowCount(root.parent()); ++r) {
        const QModelIndex sibling = FDirModel->index(r, 0, root.parent());
        DirectoryListBox1->setRowHidden(r, root.parent(), sibling != root);
    }
    // The folder may not be read yet; ShowCurrentInTree then returns, and directoryLoaded tries
    // again later.
    ShowCurrentInTree();
    // setRootPath returns the folder's index, which becomes the list's root.
    FileListBox1->setRootIndex(FFileModel->setRootPath(clean));
    Label1->setToolTip(PlainToolTip(clean));
    ShowSelected();
}

void TSelDirForm::ShowCurrentInTree()
{
    // An invalid index means the model has not read this branch yet.
    const QModelIndex index = FDirModel->index(FCurrentDir);
    if (!index.isValid())
        return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        DirectoryListBox1->expand(up);
    // The current index is set only when it differs from the folder's index.
    if (DirectoryListBox1->currentIndex() != index)
        DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
}

void TSelDirForm::ShowSelected()
{
    // A deep folder is shortened in its middle to the label's width; the tool tip has it whole.
    Label1->setText(Label1->fontMetrics().elidedText(FCurrentDir, Qt::ElideMiddle, std::max(1, Label1->width())));
}

bool TSelDirForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Label1 && e->type() == QEvent::Resize)
        ShowSelected();
    // The resize is never consumed; it passes on to the base filter.
    return QDialog::eventFilter(watched, e);
}

void TSelDirForm::DriveChanged(int index)
{
    SetCurrentDir(DriveComboBox1->itemText(index));
}

bool TSelDirForm::Execute(QString& xDir)
{
    // Every trailing separator goes; the root itself stays the root.
    const bool rooted = xDir.startsWith(QLatin1Char('/'));
    // Trailing separators are stripped: "/home/a//" becomes "/home/a", "abc/" becomes "abc", and
    // "///" becomes "", which rooted turns back into "/".
    while (HasSuffix(xDir, QStringLiteral("/")))
        xDir.chop(1);
    const QString folder = xDir.isEmpty() && rooted ? QStringLiteral("/") : xDir;
    // An empty or nonexistent folder leaves the process's current directory, set by the
    // constructor, as the preselection.
    if (!folder.isEmpty() && DirExists(folder))
        SetCurrentDir(folder);
    // Reset so that closing the window without either button counts as a cancel.
    OkSign = false;
    exec();
    if (!OkSign)
        return false;
    // FCurrentDir is a cleaned path, so it has no trailing "/" except for the root.
    xDir = FCurrentDir;
    return true;
}

bool RunSelDirDialog(QString& Dir)
{
    // A fresh form for each call, destroyed when the function returns.
    auto form = std::make_unique<TSelDirForm>();
    // Execute strips separators from its argument, so it works on a copy; this leaves Dir
    // untouched on cancel.
    QString copy = Dir;
    if (!form->Execute(copy))
        return false;
    Dir = copy;
    // The root "/" keeps its single slash; every other folder gets one appended.
    if (!HasSuffix(Dir, QStringLiteral("/")))
        Dir += QLatin1Char('/');
    return true;
}
