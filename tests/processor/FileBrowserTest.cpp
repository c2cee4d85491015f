// The file browser window over real folders: what it lists and how (mask without regard to case,
// hidden entries and folders, dates, sizes), the enabling of its commands, viewing, deleting,
// sorting and the desktop's text application.
#include "ModalDriver.h"
#include "TestSupport.h"
#include "processor/ZFilBrw1.h"
#include "processor/ZViewFil.h"
#include "processor/uElidedLabel.h"
#include "processor/uFolderEntries.h"
#include "processor/uTextFileView.h"
#include "util/Zothrtns.h"
#include "util/zSelDir.h"
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>

using testsupport::TModalDriver;
using testsupport::writeFile;

namespace {

// Opens the file read-write because QFile::setFileTime acts only on an open file; an ASSERT
// failing here ends only this helper, not the calling test.
void SetModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Sorts the names so that a comparison does not depend on the order in which the file system hands
// back entries.
QStringList Names(const std::vector<TFolderEntry>& entries)
{
    QStringList names;
    for (const TFolderEntry& e : entries)
        names << e.Name;
    names.sort();
    return names;
}

// Each test gets its own temporary folder. Confirmations are answered by the fixture, and anything
// a test swaps out (confirm box, open hook, PATH) is put back in TearDown.
class FileBrowserTest : public ::testing::Test {
protected:
    // Declared before folder so that tmp.path() is valid when folder is initialised; members are
    // initialised in declaration order.
    QTemporaryDir tmp;
    // Ends in a separator, so a file name can be appended directly, as in folder + "a.log".
    QString folder = tmp.path() + QLatin1Char('/');
    std::unique_ptr<TZFilBrw1Form> form;
    // The confirm function in place before SetUp, restored in TearDown.
    TConfirmYesNoBox previousConfirm;
    // Every question put to the confirm box, in order; tests check it to see whether deleting
    // asked at all.
    QStringList asked;
    // What the confirm box answers; a test sets it to false to decline a deletion.
    bool answer = true;

    void SetUp() override
    {
        // Replaces the yes/no box with a recorder so no real dialog blocks a test.
        previousConfirm = SetConfirmYesNoBox([this](const QString& msg) {
            asked << msg;
            return answer;
        });
    }
    void TearDown() override
    {
        // The form is destroyed first, while the test's hooks are still installed.
        form.reset();
        SetConfirmYesNoBox(std::move(previousConfirm));
        // previousOpen holds a value only in tests that installed their own open hook.
        if (previousOpen)
            SetOpenTextFileHook(std::move(*previousOpen));
        // desktop is created only by RecordDesktopOpens, so PATH is changed, and restored, only in
        // those tests.
        if (desktop)
            qputenv("PATH", oldPath);
    }
    // Puts a stand-in for the desktop's "xdg-open" first on PATH, which adds the number of its
    // arguments and each argument, one a line, to the file it gives back.
    QString RecordDesktopOpens()
    {
        desktop = std::make_unique<QTemporaryDir>();
        const QString record = desktop->path() + QStringLiteral("/args");
        const QString program = desktop->path() + QStringLiteral("/xdg-open");
        // %1 becomes the record path inside single quotes. With one argument "/t/-my notes.log"
        // the script appends "1\n/t/-my notes.log\n", so a path split into words would show as a
        // larger count.
        writeFile(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '%1'\n").arg(record).toUtf8());
        // The owner execute bit is needed for the shell's PATH lookup to run the script.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        oldPath = qgetenv("PATH");
        // Prepended, so this folder is searched before any real program of the same name.
        qputenv("PATH", desktop->path().toUtf8() + ':' + oldPath);
        return record;
    }
    std::unique_ptr<QTemporaryDir> desktop;
    QByteArray oldPath;
    std::optional<TOpenTextFileHook> previousOpen; // set while a test records what is opened
    // Each call replaces any earlier form. FillFileList comes last, after every property it lists
    // by has been set; the default mask is "*.log".
    void Make(const QString& path, const QString& mask = QStringLiteral("*.log"))
    {
        form = std::make_unique<TZFilBrw1Form>();
        form->Title = QStringLiteral("Operation Log Files History");
        form->FileTypes = mask;
        form->SetOperatingPath(path);
        form->FileTypesCanView = QStringLiteral(".log");
        form->FileTypesViewCaptions = QStringLiteral("Operation Log File");
        form->FillFileList();
    }
    // Text of one grid cell, by row and column as the grid shows them.
    QString Cell(int row, int col) { return form->FileListStrGrid->item(row, col)->text(); }
    // The texts of one column from the top row down, i.e. in display order.
    QStringList Column(int col)
    {
        QStringList texts;
        for (int r = 0; r < form->FileListStrGrid->rowCount(); ++r)
            texts << Cell(r, col);
        return texts;
    }
    // Clears first so only the given rows end up selected, and selects each as a whole row, as a
    // user's click would.
    void SelectRows(std::initializer_list<int> rows)
    {
        form->FileListStrGrid->clearSelection();
        for (int r : rows)
            form->FileListStrGrid->selectionModel()->select(form->FileListStrGrid->model()->index(r, 0),
                                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // QStringList::indexOf gives -1 when the name is not listed.
    int RowOf(const QString& name) { return int(Column(0).indexOf(name)); }
};

} // namespace

// The mask "*.Xml" must take names in any case, the dot-file and the folder d.xml, but not e.xmlx,
// since the whole name must fit the mask, nor f.txt.
TEST(FolderEntries, TheMaskMatchesWithoutRegardToCaseAndTakesHiddenEntriesAndFolders)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    for (const char* name : {"a.XML", "b.xml", "c.Xml", ".hidden.xml", "e.xmlx", "f.txt"})
        writeFile(dir + QLatin1String(name), "x");
    // A folder whose name fits the mask, to check that folders are listed and flagged.
    QDir().mkpath(dir + QStringLiteral("d.xml"));
    const auto entries = ListFolderEntries(dir, QStringLiteral("*.Xml"));
    EXPECT_EQ(Names(entries), (QStringList{QStringLiteral(".hidden.xml"), QStringLiteral("a.XML"), QStringLiteral("b.xml"),
                                           QStringLiteral("c.Xml"), QStringLiteral("d.xml")}));
    for (const TFolderEntry& e : entries)
        EXPECT_EQ(e.IsFolder, e.Name == QStringLiteral("d.xml")) << e.Name.toStdString();
    // An empty folder path yields no entries rather than listing the process's working folder.
    EXPECT_TRUE(ListFolderEntries(QString(), QStringLiteral("*.Xml")).empty()) << "no folder: nothing, not the current folder";
    EXPECT_TRUE(ListFolderEntries(dir + QStringLiteral("missing/"), QStringLiteral("*.Xml")).empty());
}

// A folder large enough that its entries are looked at by several threads: every entry once, in the
// file system's order, each with its own size and time.
TEST(FolderEntries, ALargeFolderGivesEachEntryItsOwnSizeAndTimeInTheFileSystemsOrder)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    // Enough files for the listing to be split over several threads.
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
        const QString file = dir + QStringLiteral("%1.xml").arg(i);
        // Sizes cycle through 0 to 96 bytes; for example file 100 gets 100 % 97 = 3 bytes, so
        // neighbouring entries differ.
        writeFile(file, QByteArray(i % 97, 'x'));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // File i is dated one second after file i-1, starting at 1700000000000 ms, so each entry
        // has a distinct time to check.
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(i) * 1000), QFileDevice::FileModificationTime));
    }
    // The reference order: QDir with QDir::Unsorted gives the entries as the file system returns
    // them.
    const QStringList order = QDir(dir).entryList(QStringList{QStringLiteral("*.xml")}, QDir::Files, QDir::Unsorted);
    const auto entries = ListFolderEntries(dir, QStringLiteral("*.Xml"));
    QStringList listed;
    for (const TFolderEntry& e : entries) {
        listed << e.Name;
        // chopped(4) drops ".xml", turning "123.xml" into 123 and recovering the index the size
        // and time came from.
        const int i = e.Name.chopped(4).toInt();
        EXPECT_EQ(e.Size, i % 97) << e.Name.toStdString();
        EXPECT_EQ(e.Modified, 1700000000000 + qint64(i) * 1000) << e.Name.toStdString();
        EXPECT_FALSE(e.IsFolder);
    }
    EXPECT_EQ(listed.size(), kFiles);
    EXPECT_TRUE(listed == order) << "in the order the file system returns them";
}

// Covers mask matching without regard to case (".Log" fits "*.log"), date and size formatting, a
// size too wide for its column, and which row becomes current.
TEST_F(FileBrowserTest, ListsLogFilesWithTheirDateAndSizeAndMakesTheLastOneCurrent)
{
    writeFile(folder + QStringLiteral("Pelvor_20240305.Log"), QByteArray(1234, 'x'));
    SetModified(folder + QStringLiteral("Pelvor_20240305.Log"), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    writeFile(folder + QStringLiteral("Pelvor_20240306.Log"), "y");
    SetModified(folder + QStringLiteral("Pelvor_20240306.Log"), QDateTime(QDate(2024, 3, 6), QTime(0, 5)));
    // A sparse file: resize sets a length of ten billion bytes without writing the data.
    QFile sparse(folder + QStringLiteral("huge.log"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(10000000000LL));
    sparse.close();
    writeFile(folder + QStringLiteral("other.txt"), "z");

    Make(folder);
    // Name order without regard to case: "huge.log" comes before "Pelvor_…" even though 'P'
    // precedes 'h' in code-point order; other.txt is left out by the mask.
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("huge.log"), QStringLiteral("Pelvor_20240305.Log"),
                                      QStringLiteral("Pelvor_20240306.Log")}));
    const int march5 = RowOf(QStringLiteral("Pelvor_20240305.Log"));
    EXPECT_EQ(Cell(march5, 1), QStringLiteral("2024.03.05"));
    // Sizes are right-aligned in ten characters: "1234" gets six leading spaces.
    EXPECT_EQ(Cell(march5, 2), QStringLiteral("      1234"));
    // 10000000000 has eleven digits, more than the ten-character width, so it is shown with no
    // padding.
    EXPECT_EQ(Cell(RowOf(QStringLiteral("huge.log")), 2), QStringLiteral("10000000000")) << "eleven digits, no space";
    // The last row of three, index 2, becomes current after filling.
    EXPECT_EQ(form->FileListStrGrid->currentRow(), 2);
    EXPECT_EQ(form->FullNameLb->text(), QStringLiteral("File Name:Pelvor_20240306.Log"));
    EXPECT_EQ(form->ParthLb->text(), QStringLiteral("File Path: ") + folder);
    EXPECT_EQ(form->CurrentFileName(), folder + QStringLiteral("Pelvor_20240306.Log"));
    EXPECT_TRUE(form->ViewBtn->isEnabled());
    EXPECT_TRUE(form->DelBtn->isEnabled());
}

// A path ending in "//" is stored with a single trailing '/'.
TEST_F(FileBrowserTest, TrailingSeparatorsBecomeOneAndAnEmptyPathListsTheRoot)
{
    writeFile(folder + QStringLiteral("a.log"), "a");
    Make(tmp.path() + QStringLiteral("//"));
    EXPECT_EQ(form->GetOperatingPath(), folder);
    EXPECT_EQ(form->ParthLb->text(), QStringLiteral("File Path: ") + folder);
    // The mask fits nothing, so the root is not actually listed; only the stored path "/" is
    // checked.
    Make(QString(), QStringLiteral("*.nothing-has-this"));
    EXPECT_EQ(form->GetOperatingPath(), QStringLiteral("/"));
}

// An empty listing still shows one blank row. View and Delete are off, while View With Notepad
// stays on.
TEST_F(FileBrowserTest, AnEmptyFolderShowsOneEmptyRowAndViewAndDeleteAreOff)
{
    Make(folder);
    ASSERT_EQ(form->FileListStrGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QString());
    EXPECT_FALSE(form->ViewBtn->isEnabled());
    EXPECT_FALSE(form->Open1->isEnabled());
    EXPECT_FALSE(form->DelBtn->isEnabled());
    EXPECT_TRUE(form->ViewBtnWithNotepad->isEnabled());
    EXPECT_EQ(form->FullNameLb->text(), QString());
    EXPECT_EQ(form->FileListStrGrid->horizontalHeaderItem(0)->text(), QStringLiteral("File Name"));
    EXPECT_EQ(form->FileListStrGrid->horizontalHeaderItem(1)->text(), QStringLiteral("Date"));
    EXPECT_EQ(form->FileListStrGrid->horizontalHeaderItem(2)->text(), QStringLiteral("Size"));
}

// The mask "*" lists every file. The expectations: "a.lo", "B.LOG" and "c.log" count as viewable,
// "noext" and "d.txt" do not, and Delete is on for each.
TEST_F(FileBrowserTest, WhichFilesCanBeViewed)
{
    for (const char* name : {"a.lo", "B.LOG", "c.log", "noext", "d.txt"})
        writeFile(folder + QLatin1String(name), "x");
    Make(folder, QStringLiteral("*"));
    for (const auto& [name, viewable] : {std::pair{"a.lo", true}, {"B.LOG", true}, {"c.log", true}, {"noext", false}, {"d.txt", false}}) {
        // Moving the current cell alone has to refresh the View button's state.
        form->FileListStrGrid->setCurrentCell(RowOf(QLatin1String(name)), 0);
        EXPECT_EQ(form->CanViewCurrentFile(), viewable) << name;
        EXPECT_EQ(form->ViewBtn->isEnabled(), viewable) << name;
        EXPECT_TRUE(form->DelBtn->isEnabled());
    }
}

// A folder whose name fits "*.log" is listed but is never deleted, and viewing it reports that the
// file does not exist.
TEST_F(FileBrowserTest, ASubFolderIsARowThatIsNeitherDeletedNorViewed)
{
    QDir().mkpath(folder + QStringLiteral("old.log"));
    Make(folder);
    ASSERT_EQ(Column(0), QStringList{QStringLiteral("old.log")});
    SelectRows({0});
    form->DelBtnClick();
    EXPECT_EQ(form->FileListStrGrid->rowCount(), 1);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("old.log")).isDir());
    QStringList boxes;
    // The handler passed to Then receives the modal window that opens, records a message box's
    // text and closes the window, so the call below returns.
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            boxes << box->text();
        modal->close();
    });
    form->Open1Click();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("file to view: ") + folder + QStringLiteral("old.log does not exist")});
}

// 2.log keeps only read permission for owner and group.
TEST_F(FileBrowserTest, DeletesTheSelectedFilesButNotAReadOnlyOne)
{
    for (const char* name : {"1.log", "2.log", "3.log", "4.log"})
        writeFile(folder + QLatin1String(name), "x");
    QFile::setPermissions(folder + QStringLiteral("2.log"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    Make(folder);
    // In name order rows 0 to 2 are 1.log, 2.log and 3.log; 4.log is not selected.
    SelectRows({0, 1, 2});
    form->DelBtnClick();
    // A single question covers the whole selection.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete selected item(s)?")});
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("2.log"), QStringLiteral("4.log")}));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("1.log")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("2.log"))) << "read only: skipped without a word";
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("3.log")));
    // After deleting, the file name label is empty.
    EXPECT_EQ(form->FullNameLb->text(), QString());
}

// Deleting with nothing selected shows a notice and asks nothing; answering no leaves both the
// file and its row.
TEST_F(FileBrowserTest, NoSelectionAsksToSelectAndNoKeepsTheFiles)
{
    writeFile(folder + QStringLiteral("1.log"), "x");
    Make(folder);
    form->FileListStrGrid->clearSelection();
    QStringList boxes;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // static_cast: every modal window expected in this test is a QMessageBox.
        boxes << static_cast<QMessageBox*>(modal)->text();
        modal->close();
    });
    form->DelBtnClick();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Please select one file, then try again.")});
    EXPECT_TRUE(asked.isEmpty());

    // The next confirmation is declined.
    answer = false;
    SelectRows({0});
    form->DelBtnClick();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("1.log")));
    EXPECT_EQ(form->FileListStrGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1.log"));
}

// Times relative to 08:00: a +300 s, b +100 s, c +200 s, d a day earlier. Sorting by date gives
// oldest first: d, b, c, a.
TEST_F(FileBrowserTest, SortByDateOrdersByTimeAndLastsOverAFolderChange)
{
    const QDateTime day(QDate(2024, 3, 5), QTime(8, 0));
    const std::pair<const char*, int> files[] = {{"a.log", 300}, {"b.log", 100}, {"c.log", 200}, {"d.log", -86400}};
    for (const auto& [name, secs] : files) {
        writeFile(folder + QLatin1String(name), "x");
        SetModified(folder + QLatin1String(name), day.addSecs(secs));
    }
    Make(folder);
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("a.log"), QStringLiteral("b.log"), QStringLiteral("c.log"), QStringLiteral("d.log")}));
    form->SortbyDate1->trigger();
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("d.log"), QStringLiteral("b.log"), QStringLiteral("c.log"), QStringLiteral("a.log")}));

    QTemporaryDir other;
    // The canonical path is used because the folder dialog may report a path with symbolic links
    // resolved.
    const QString second = QDir(other.path()).canonicalPath();
    writeFile(second + QStringLiteral("/new.log"), "x");
    writeFile(second + QStringLiteral("/old.log"), "x");
    // old.log is dated in the past, while new.log keeps the time it was written, so new.log is
    // newer.
    SetModified(second + QStringLiteral("/old.log"), day);
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* dialog = qobject_cast<TSelDirForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog has to open at the browser's folder. A '/' is appended on both sides so the
        // comparison holds whether or not CurrentDir ends in one.
        EXPECT_EQ(dialog->CurrentDir() + QLatin1Char('/'), QDir(folder).canonicalPath() + QLatin1Char('/'));
        dialog->SetCurrentDir(second);
        dialog->OKBtn->click();
    });
    form->SelDirBtn->trigger();
    EXPECT_EQ(form->GetOperatingPath(), second + QLatin1Char('/'));
    // The date order chosen before carries over to the new folder's listing.
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("old.log"), QStringLiteral("new.log")}));
    EXPECT_EQ(form->FileListStrGrid->currentRow(), 1) << "the newest is current";
    form->SortbyName1->trigger();
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("new.log"), QStringLiteral("old.log")}));
}

// The handler is queued twice, once for the Enter key and once for the double click, and each
// opening must show the same headings.
TEST_F(FileBrowserTest, EnterAndDoubleClickViewTheFileInTheViewer)
{
    writeFile(folder + QStringLiteral("a.log"), "text\n");
    Make(folder);
    QStringList headings;
    TModalDriver driver;
    auto record = [&](QWidget* modal) {
        if (auto* viewer = qobject_cast<TZViewLogForm*>(modal))
            headings << viewer->Hdg1->text() + QLatin1Char('|') + viewer->Hdg2->text();
        modal->close();
    };
    driver.Then(record).Then(record);
    // The form has to be shown for key and mouse events to arrive and for visualRect to give real
    // coordinates.
    form->show();
    QTest::keyClick(form->FileListStrGrid, Qt::Key_Return);
    ASSERT_EQ(headings.size(), 1) << "Enter";
    const QRect cell = form->FileListStrGrid->visualRect(form->FileListStrGrid->model()->index(0, 0));
    // The press selects the cell before the double click.
    QTest::mousePress(form->FileListStrGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form->FileListStrGrid->viewport(), Qt::LeftButton, {}, cell.center());
    // Heading one is FileTypesViewCaptions; heading two is "File : " followed by the full path.
    const QString expected = QStringLiteral("Operation Log File|File : ") + folder + QStringLiteral("a.log");
    EXPECT_EQ(headings, (QStringList{expected, expected}));
}

// A name that starts with '-' and contains a space: a record starting "1\n" proves the path was
// passed as one whole argument.
TEST_F(FileBrowserTest, ViewWithNotepadHandsTheFullPathWholeToTheDesktop)
{
    const QString record = RecordDesktopOpens();
    const QString name = QStringLiteral("-my notes.log");
    writeFile(folder + name, "x");
    Make(folder);
    form->ViewBtnWithNotepad->trigger();
    const QString expected = QStringLiteral("1\n") + folder + name + QLatin1Char('\n');
    // The program runs as a separate process, so the test polls until the record has the expected
    // content.
    EXPECT_TRUE(testsupport::waitUntil([&] { return QString::fromUtf8(testsupport::readFile(record)) == expected; }))
        << testsupport::readFile(record).toStdString();
}

// Names that differ only by leading blanks, and a name of blanks only: every command of a row acts
// on the file that row lists, not on the one its trimmed name gives.
TEST_F(FileBrowserTest, EachRowsCommandsActOnTheFileTheRowListsWhateverBlanksItsNameHas)
{
    // Each file's one line names that file, so the viewer's text shows which file was opened;
    // blanks sort first, giving this order.
    const QStringList names{QStringLiteral("  a.log"), QStringLiteral(" a.log"), QStringLiteral("a.log")};
    for (const QString& name : names)
        writeFile(folder + name, "the file \"" + name.toUtf8() + "\"\n");
    Make(folder);
    ASSERT_EQ(Column(0), names) << "the name cells as the folder has them";

    // View shows each row's own file.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        form->FileListStrGrid->setCurrentCell(RowOf(name), 0);
        EXPECT_EQ(form->CurrentFileName(), folder + name);
        QString heading, text;
        TModalDriver driver;
        driver.Then([&](QWidget* modal) {
            if (auto* viewer = qobject_cast<TZViewLogForm*>(modal)) {
                heading = viewer->Hdg2->text();
                // Waits until the viewer has finished indexing the file before reading its first
                // line.
                testsupport::waitUntil([&] { return viewer->Viewer1->IsIndexed(); });
                text = viewer->Viewer1->PrintableLine(0);
            }
            modal->close();
        });
        form->Open1Click();
        EXPECT_EQ(heading, QStringLiteral("File : ") + folder + name);
        // The printable line does not include the newline that the file's content ends with.
        EXPECT_EQ(text, QStringLiteral("the file \"%1\"").arg(name));
    }

    // "View With Notepad" hands on the row's own file.
    const QString record = RecordDesktopOpens();
    // The middle name, " a.log", with one leading blank.
    form->FileListStrGrid->setCurrentCell(RowOf(names[1]), 0);
    form->ViewBtnWithNotepad->trigger();
    const QString expected = QStringLiteral("1\n") + folder + names[1] + QLatin1Char('\n');
    EXPECT_TRUE(testsupport::waitUntil([&] { return QString::fromUtf8(testsupport::readFile(record)) == expected; }))
        << testsupport::readFile(record).toStdString();

    // Delete removes the row's own file and its row, and only those.
    SelectRows({RowOf(names[1])});
    form->DelBtnClick();
    EXPECT_TRUE(QFile::exists(folder + names[0]));
    EXPECT_FALSE(QFile::exists(folder + names[1]));
    EXPECT_TRUE(QFile::exists(folder + names[2]));
    EXPECT_EQ(Column(0), (QStringList{names[0], names[2]}));
    SelectRows({RowOf(names[2])});
    form->DelBtnClick();
    EXPECT_TRUE(QFile::exists(folder + names[0]));
    EXPECT_FALSE(QFile::exists(folder + names[2]));
    EXPECT_EQ(Column(0), QStringList{names[0]});

    // A name of blanks only (a mask such as "*" lists it) is a row of its own, not one the next
    // entry fills.
    QTemporaryDir other;
    const QString second = other.path() + QLatin1Char('/');
    // A file named by two blanks, listed only because the mask is "*".
    writeFile(second + QStringLiteral("  "), "x");
    writeFile(second + QStringLiteral("b.log"), "x");
    Make(second, QStringLiteral("*"));
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("  "), QStringLiteral("b.log")}));
    form->FileListStrGrid->setCurrentCell(0, 0);
    EXPECT_EQ(form->CurrentFileName(), second + QStringLiteral("  "));
    SelectRows({0});
    form->DelBtnClick();
    EXPECT_FALSE(QFile::exists(second + QStringLiteral("  ")));
    EXPECT_EQ(Column(0), QStringList{QStringLiteral("b.log")});
}

// "View With Notepad" hands on an existing file only: not a folder or a named pipe under a
// viewable name.
TEST_F(FileBrowserTest, ViewWithNotepadPassesOverAFolderAndAPipe)
{
    // A folder and a named pipe, both with names that fit the viewable type; only z.log is a
    // regular file.
    QDir().mkpath(folder + QStringLiteral("dir.log"));
    ASSERT_TRUE(testsupport::makeFifo(folder + QStringLiteral("pipe.log")));
    writeFile(folder + QStringLiteral("z.log"), "x");
    QStringList opened;
    // The hook records each path instead of opening it; the earlier hook is kept in previousOpen
    // for TearDown.
    previousOpen = SetOpenTextFileHook([&opened](const QString& path) { opened << path; });
    Make(folder);
    for (const char* name : {"dir.log", "pipe.log", "z.log"}) {
        form->FileListStrGrid->setCurrentCell(RowOf(QLatin1String(name)), 0);
        form->ViewBtnWithNotepad->trigger();
    }
    EXPECT_EQ(opened, QStringList{folder + QStringLiteral("z.log")}) << opened.join(QLatin1Char('\n')).toStdString();
}

// BrowseFiles runs the browser as a modal window, and the handler acts inside it. The test expects
// the title to change from "File Browser" to the given title once the window is activated, which
// it waits up to 2000 ms for.
TEST_F(FileBrowserTest, BrowseFilesShowsTheTitleOnActivationAndReturnsFalse)
{
    writeFile(folder + QStringLiteral("a.log"), "x");
    QString title;
    int rows = 0;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* browser = qobject_cast<TZFilBrw1Form*>(modal);
        ASSERT_NE(browser, nullptr);
        browser->activateWindow();
        testsupport::waitUntil([&] { return browser->windowTitle() != QStringLiteral("File Browser"); }, 2000);
        title = browser->windowTitle();
        rows = browser->FileListStrGrid->rowCount();
        // Leaving through Exit ends the modal run, after which BrowseFiles returns false.
        browser->ExitBtn->trigger();
    });
    EXPECT_FALSE(BrowseFiles(QStringLiteral("Operation Log Files History"), QStringLiteral("*.log"), folder,
                             QStringLiteral(".log"), QStringLiteral("Operation Log File")));
    EXPECT_EQ(title, QStringLiteral("Operation Log Files History"));
    // The one a.log file gives a single row.
    EXPECT_EQ(rows, 1);
}
