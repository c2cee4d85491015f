// The "Select Directory" window: what it preselects, what it hands back on OK (Enter or the
// button) and that every other way of closing it (Cancel, Escape, the title-bar button) leaves
// the folder untouched.
#include "ModalDriver.h"
#include "TestSupport.h"
#include "util/Zfilrtns.h"
#include "util/zSelDir.h"
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using testsupport::TModalDriver;

namespace {

// Enter and OkButton are the two ways the test expects to confirm; Cancel, Escape and TitleBar
// must make BrowseForFolder return false and leave the folder as given.
enum class TClose { Enter, OkButton, Cancel, Escape, TitleBar };

// Filled inside the modal step before the window is closed, so it holds the dialog's state as it
// first appeared, not after confirming.
struct TSeen {
    QString Preselected;
    QString Label;
    QString Drive;
    bool TreeHasFocus = false;
};

// Runs BrowseForFolder on dir, closing the window the given way; what the window showed goes to seen.
bool RunDialog(QString& dir, TClose how, TSeen& seen)
{
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* form = qobject_cast<TSelDirForm*>(modal);
        // gtest's ASSERT macros return from the function they sit in, here the lambda, so a failed
        // cast skips the rest of the step but not the rest of RunDialog.
        ASSERT_NE(form, nullptr);
        seen.Preselected = form->CurrentDir();
        seen.Label = testsupport::shownToolTip(form->Label1->toolTip());
        seen.Drive = form->DriveComboBox1->currentText();
        // The window is activated and focus awaited for up to 1000 ms so the key clicks below land
        // in the tree; the wait's own result is dropped and the focus is read again for the test
        // to check.
        form->activateWindow();
        testsupport::waitUntil([&] { return form->DirectoryListBox1->hasFocus(); }, 1000);
        seen.TreeHasFocus = form->DirectoryListBox1->hasFocus();
        switch (how) {
        // Return goes to the tree, not to a button; it is expected to confirm just as the OK
        // button does.
        case TClose::Enter: QTest::keyClick(form->DirectoryListBox1, Qt::Key_Return); break;
        case TClose::OkButton: form->OKBtn->click(); break;
        case TClose::Cancel: form->CancelBtn->click(); break;
        case TClose::Escape: QTest::keyClick(form->DirectoryListBox1, Qt::Key_Escape); break;
        // close() sends the window a close event, as the title-bar button would.
        case TClose::TitleBar: form->close(); break;
        }
    });
    // dir is read to preselect the folder and, only on a confirmed close, overwritten with the
    // chosen one.
    const bool result = BrowseForFolder(dir);
    // A step still pending here means the window never reached it.
    EXPECT_EQ(driver.Pending(), 0);
    return result;
}

} // namespace

TEST(SelectDirectory, PreselectsTheFolderAndHandsItBackWithOneSeparatorOnlyOnOk)
{
    // canonicalPath resolves symbolic links in the temporary path so it equals what the dialog
    // reports; the current directory moves into it so an empty Given preselects folder, and the
    // old one is put back at the end.
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    const QString current = QDir::currentPath();
    QDir::setCurrent(folder);
    QDir().mkpath(folder + QStringLiteral("/sub"));
    const QString sub = folder + QStringLiteral("/sub");
    struct TCase {
        QString Given;
        QString Preselected;
        QString Confirmed;
    };
    // Given is what dir holds before the call, Preselected what the window shows, Confirmed what
    // dir becomes on OK: "sub//" preselects "sub" and comes back as "sub/", while "/" stays "/".
    const TCase cases[] = {
        {sub + QStringLiteral("//"), sub, sub + QStringLiteral("/")},
        {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")},
        {QString(), folder, folder + QStringLiteral("/")},                              // the current folder
        {folder + QStringLiteral("/missing/"), folder, folder + QStringLiteral("/")},  // likewise
    };
    for (const TCase& c : cases) {
        // Every case runs with all five closing ways, twenty dialogs in all, each starting again
        // from the given text.
        for (TClose how : {TClose::Enter, TClose::OkButton, TClose::Cancel, TClose::Escape, TClose::TitleBar}) {
            // The way is shown as its enum value, 0 for Enter up to 4 for TitleBar.
            SCOPED_TRACE(QStringLiteral("given \"%1\", way %2").arg(c.Given).arg(int(how)).toStdString());
            QString dir = c.Given;
            TSeen seen;
            const bool confirmed = RunDialog(dir, how, seen);
            EXPECT_EQ(seen.Preselected, c.Preselected);
            EXPECT_EQ(seen.Label, c.Preselected) << "the label shows the current folder (whole in its tool tip)";
            // Only "/" is expected as the drive, whichever folder is preselected.
            EXPECT_EQ(seen.Drive, QStringLiteral("/"));
            EXPECT_TRUE(seen.TreeHasFocus);
            if (how == TClose::Enter || how == TClose::OkButton) {
                EXPECT_TRUE(confirmed);
                EXPECT_EQ(dir, c.Confirmed);
            } else {
                EXPECT_FALSE(confirmed);
                EXPECT_EQ(dir, c.Given) << "untouched";
            }
        }
    }
    QDir::setCurrent(current);
}

// The form is built without being shown or run, so only what its constructor sets up is checked:
// the drive list starting at the root, the texts and the fixed size.
TEST(SelectDirectory, TheDrivesAreTheMountedVolumesRootFirstAndTheTextsAreItsOwn)
{
    TSelDirForm form;
    ASSERT_GE(form.DriveComboBox1->count(), 1);
    EXPECT_EQ(form.DriveComboBox1->itemText(0), QStringLiteral("/"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Directory"));
    EXPECT_EQ(form.OKBtn->text(), QStringLiteral("&OK"));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(form.OKBtn->isDefault());
    EXPECT_EQ(form.size(), QSize(419, 289));
}

TEST(SelectDirectory, ChoosingAFolderInTheTreeIsWhatOkHandsBack)
{
    QTemporaryDir tmp;
    const QString folder = QDir(tmp.path()).canonicalPath();
    QDir().mkpath(folder + QStringLiteral("/a/b"));
    QString dir = folder;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* form = static_cast<TSelDirForm*>(modal);
        auto* model = form->DirectoryListBox1->model();
        // Down into "a" through the tree, as a click would.
        QModelIndex at = form->DirectoryListBox1->currentIndex();
        // Children may not be listed at once, so the model is asked to fetch again on each poll
        // until it reports at least one row under the current folder.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            if (model->canFetchMore(at))
                model->fetchMore(at);
            return model->rowCount(at) > 0;
        }));
        form->DirectoryListBox1->setCurrentIndex(model->index(0, 0, at));
        // The label's tool tip follows the tree's current folder before OK is pressed.
        EXPECT_EQ(testsupport::shownToolTip(form->Label1->toolTip()), folder + QStringLiteral("/a"));
        form->OKBtn->click();
    });
    ASSERT_TRUE(BrowseForFolder(dir));
    // The folder chosen in the tree comes back, not the preselected one, with its one trailing
    // "/".
    EXPECT_EQ(dir, folder + QStringLiteral("/a/"));
}
