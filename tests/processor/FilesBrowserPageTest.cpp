// The Files Browser and Operation Log pages of the processor's window, over real folders: the
// listing of the chosen folder, the column sort, the selected file's text, refreshes reported by
// the engine's thread, today's log file name and the two dialogs the log page opens.
#include "DispatchDoubles.h"
#include "ModalDriver.h"
#include "TestSupport.h"
#include "processor/ZFilBrw1.h"
#include "processor/ZViewFil.h"
#include "processor/fMain.h"
#include "processor/uElidedLabel.h"
#include "processor/uTextFileView.h"
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <atomic>

using namespace dispatchtest;
using testsupport::TModalDriver;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

// Each test builds the processor's main window over six fresh folders in a temporary directory;
// Make must run before any helper that looks up widgets, since they all go through form.
class FilesBrowserPageTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The trailing slash is part of every folder path, and the tests compare labels against these
    // strings as they are, e.g. " File Path: " + drafts or Folder("log") + "Pelvor_...".
    QString Folder(const char* name) { return tmp.path() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/'); }
    // Members are initialised in declaration order, so tmp must stay declared above drafts, which
    // calls Folder and needs tmp's path.
    QString drafts = Folder("drafts");
    // TearDown resets this before the fixture's members go, so the window closes while the
    // temporary folders still exist.
    std::unique_ptr<TfrmMain> form;

    // Whatever the test passes in parts is kept, except Clock and ReadSettings, which are always
    // replaced here; the folders are made before the window is built so it reads existing paths.
    void Make(TMainWindowParts parts = {})
    {
        for (const char* name : {"inbox", "outbox", "sent", "error", "drafts", "log"})
            QDir().mkpath(Folder(name));
        parts.Clock = std::make_unique<TManualClock>();
        // The settings reader captures this and reads draftsSetting when the window calls it, so a
        // test can change draftsSetting before Make and the window sees the change.
        parts.ReadSettings = [this](TPelvorOpt& o) {
            o.SetDispatchMode(0);
            o.SetIdleSecs(30);
            o.SetInboxDir(Folder("inbox"));
            o.SetOutboxDir(Folder("outbox"));
            o.SetSentFilesDir(Folder("sent"));
            o.SetInboxErrorDir(Folder("error"));
            o.SetDraftsDir(draftsSetting);
            o.SetLogFilePath(Folder("log"));
        };
        form = std::make_unique<TfrmMain>(std::move(parts));
        form->show();
    }
    void TearDown() override { form.reset(); }
    // Declared after drafts so its initial copy is the drafts path; clearing it gives the window
    // an empty Drafts setting.
    QString draftsSetting = drafts;

    // Looks a widget up by object name; a missing one records a failure that names it and yields
    // null.
    template <class T> T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeView* List() { return Find<QTreeView>("lvDwlFiles"); }
    // Reads each row's display text in one column, in the model's current row order, so after a
    // sort it shows the sorted order.
    QStringList Column(int col)
    {
        QStringList texts;
        QAbstractItemModel* m = List()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, col).data().toString();
        return texts;
    }
    // Tab index 1 is the Files Browser page; the combo index picks the folder, which in these
    // tests is 0 for the inbox, 1 for the outbox and 4 for Drafts.
    void ShowBrowser(int folderIndex)
    {
        Find<QTabWidget>("pgcMain")->setCurrentIndex(1);
        Find<QComboBox>("cbDwlFiles")->setCurrentIndex(folderIndex);
    }
    QString Count() { return Find<QLabel>("lblCount")->text(); }
    // Emits the header's click signal directly, so a sort can be driven without a mouse position
    // on the header.
    void ClickHeader(int col) { Q_EMIT List()->header()->sectionClicked(col); }
};

} // namespace

// Names ending in .xml in any letter case are listed, hidden ones too, and so is a folder named
// d.xml, while e.xmlx is not: five rows in all.
TEST_F(FilesBrowserPageTest, TheDraftsFolderIsListedWithItsPath)
{
    for (const char* name : {"a.XML", "b.xml", "c.Xml", ".hidden.xml", "e.xmlx"})
        writeFile(drafts + QLatin1String(name), "<Mail/>");
    QDir().mkpath(drafts + QStringLiteral("d.xml"));
    Make();
    auto* combo = Find<QComboBox>("cbDwlFiles");
    // Five folder choices, with Drafts last and the first one chosen when the window opens.
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(4), QStringLiteral("Drafts"));
    EXPECT_EQ(combo->currentIndex(), 0);
    ShowBrowser(4);
    QStringList names = Column(0);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden.xml"), QStringLiteral("a.XML"), QStringLiteral("b.xml"),
                                  QStringLiteral("c.Xml"), QStringLiteral("d.xml")}));
    EXPECT_EQ(Count(), QStringLiteral("5"));
    EXPECT_EQ(Find<TElidedLabel>("pnlDwlPath")->text(), QStringLiteral(" File Path: ") + drafts);
    const int a = int(Column(0).indexOf(QStringLiteral("a.XML")));
    // "<Mail/>" is seven bytes, so the size column reads 7; the file was just written, so its date
    // is today's short date.
    EXPECT_EQ(Column(2)[a], QStringLiteral("7"));
    EXPECT_EQ(Column(1)[a], ShortDateText(QDate::currentDate()));
}

TEST_F(FilesBrowserPageTest, AnEmptyFolderSettingListsNothing)
{
    // The current folder holds here.xml, so an empty Drafts setting that fell back to the current
    // folder would list one row instead of none.
    QDir::setCurrent(tmp.path());
    writeFile(tmp.path() + QStringLiteral("/here.xml"), "x");  // in the current folder
    draftsSetting.clear();
    Make();
    ShowBrowser(4);
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(Count(), QStringLiteral("0"));
    EXPECT_EQ(Find<TElidedLabel>("pnlDwlPath")->text(), QStringLiteral(" File Path: "));
}

// Sizes 100, 99 and 1000 sort differently as text ("100", "1000", "99") and as numbers; the first
// click on size gives 1000, 100, 99. The names show the first name click as ascending without
// regard to case, with B between a and c.
TEST_F(FilesBrowserPageTest, EachColumnClickSortsTheOtherWayDateAndSizeAsNumbers)
{
    writeFile(Folder("inbox") + QStringLiteral("a.xml"), QByteArray(100, 'x'));
    writeFile(Folder("inbox") + QStringLiteral("B.xml"), QByteArray(99, 'x'));
    writeFile(Folder("inbox") + QStringLiteral("c.xml"), QByteArray(1000, 'x'));
    Make();
    ShowBrowser(0);
    const QStringList up{QStringLiteral("a.xml"), QStringLiteral("B.xml"), QStringLiteral("c.xml")};
    ClickHeader(0);
    EXPECT_EQ(Column(0), up);
    ClickHeader(0);
    EXPECT_EQ(Column(0), (QStringList{up[2], up[1], up[0]}));
    ClickHeader(2);
    EXPECT_EQ(Column(2), (QStringList{QStringLiteral("1000"), QStringLiteral("100"), QStringLiteral("99")}));
    ClickHeader(2);
    EXPECT_EQ(Column(2), (QStringList{QStringLiteral("99"), QStringLiteral("100"), QStringLiteral("1000")}));
}

// The list is only refreshed while the browser page shows: a refresh with page 2 showing leaves
// the count at 1, and switching back lists both files.
TEST_F(FilesBrowserPageTest, OnlyShowingThePageListsAndAClickShowsTheFile)
{
    writeFile(Folder("inbox") + QStringLiteral("a.xml"), "<Mail>\n<Subject>Hello</Subject>\n</Mail>\n");
    Make();
    ShowBrowser(0);
    EXPECT_EQ(Count(), QStringLiteral("1"));
    Find<QTabWidget>("pgcMain")->setCurrentIndex(2);
    writeFile(Folder("inbox") + QStringLiteral("b.xml"), "x");
    form->RefreshFileList();
    QApplication::processEvents();
    EXPECT_EQ(Count(), QStringLiteral("1")) << "not listed while another page shows";
    Find<QTabWidget>("pgcMain")->setCurrentIndex(1);
    EXPECT_EQ(Count(), QStringLiteral("2"));

    auto* content = Find<TTextFileView>("tfvContent");
    const int a = int(Column(0).indexOf(QStringLiteral("a.xml")));
    const QRect row = List()->visualRect(List()->model()->index(a, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(content->FileName(), Folder("inbox") + QStringLiteral("a.xml"));
    ASSERT_TRUE(waitUntil([&] { return content->IsIndexed(); }));
    EXPECT_EQ(content->LineCount(), 3);
    EXPECT_EQ(content->PrintableLine(1), QStringLiteral("<Subject>Hello</Subject>"));
    List()->clearSelection();
    // A click near the viewport's bottom left, below the single rows, selects nothing and must
    // close the viewer, leaving its file name empty.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, List()->viewport()->height() - 3));
    EXPECT_EQ(content->FileName(), QString()) << "nothing selected: the viewer is closed";
}

// The sender moves all 50 outbox files to sent and reports 20 refreshes per file from the engine's
// thread, 1000 reports in all.
TEST_F(FilesBrowserPageTest, ASenderOnTheEnginesThreadEmptiesTheOutboxListWithoutAListingPerReport)
{
    for (int i = 0; i < 50; ++i)
        writeFile(Folder("outbox") + QStringLiteral("m%1.xml").arg(i, 3, 10, QLatin1Char('0')), "<Mail/>");
    TMainWindowParts parts;
    // Atomic because the sender adds to it on the engine's thread while waitUntil reads it on this
    // thread.
    std::atomic<int> reports{0};
    parts.Sender = std::make_unique<TFuncSender>([&](IDispatchContext& ctx) {
        QDir outbox(Folder("outbox"));
        for (const QString& name : outbox.entryList(QDir::Files)) {
            QFile::rename(outbox.filePath(name), Folder("sent") + name);
            for (int i = 0; i < 20; ++i, ++reports)
                ctx.RefreshFileList();
        }
    });
    Make(std::move(parts));
    ShowBrowser(1);
    EXPECT_EQ(Count(), QStringLiteral("50"));
    int listings = 0;
    // Each listing resets the model, so counting resets counts listings; fewer than 1000 means
    // reports arriving while one listing was pending were merged.
    QObject::connect(List()->model(), &QAbstractItemModel::modelReset, [&] { ++listings; });
    Find<QAction>("actStart")->trigger();
    // Waits up to 20 seconds for both the last report and an empty outbox count.
    ASSERT_TRUE(waitUntil([&] { return reports == 1000 && Count() == QStringLiteral("0"); }, 20000)) << Count().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(QDir(Folder("sent")).entryList(QDir::Files).size(), 50);
    EXPECT_GE(listings, 1);
    EXPECT_LT(listings, 1000) << "reports that came while one was pending were one listing";
    // Pauses the engine before the window is torn down.
    Find<QAction>("actPause")->trigger();
}

// The clock starts 400 ms before midnight and moves with real time, so the label must switch from
// the 20241231 name to the 20250101 name within ten seconds.
TEST_F(FilesBrowserPageTest, TheLogLabelTakesTheNewDaysNameAfterMidnight)
{
    // A local clock that runs from a little before the new year's midnight.
    const QDateTime base(QDate(2024, 12, 31), QTime(23, 59, 59, 600));
    QElapsedTimer running;
    running.start();
    TMainWindowParts parts;
    parts.LocalNow = [&] { return base.addMSecs(running.elapsed()); };
    Make(std::move(parts));
    auto* label = Find<QLabel>("lblLogFileName");
    EXPECT_EQ(label->text(), Folder("log") + QStringLiteral("Pelvor_20241231.Log"));
    const QString newDay = Folder("log") + QStringLiteral("Pelvor_20250101.Log");
    ASSERT_TRUE(waitUntil([&] { return label->text() == newDay; }, 10000)) << label->text().toStdString();
    // Checked after the switch: the clock reading is by then on the new day, so the label did not
    // change early.
    EXPECT_GE(base.addMSecs(running.elapsed()).date(), QDate(2025, 1, 1)) << "not renewed before midnight";
    EXPECT_FALSE(QFile::exists(newDay)) << "working out the name creates nothing";
}

TEST_F(FilesBrowserPageTest, TheLogLabelNamesTodaysFileAndOpensItAndHistoryOpensTheBrowser)
{
    Make();
    // The expected name is built from QDate::currentDate() in the Pelvor_yyyyMMdd.Log form.
    const QString logFile = Folder("log") + QStringLiteral("Pelvor_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".Log");
    auto* label = Find<QLabel>("lblLogFileName");
    EXPECT_EQ(label->text(), logFile);
    EXPECT_FALSE(QFile::exists(logFile)) << "working out the name creates nothing";
    Find<QTabWidget>("pgcMain")->setCurrentIndex(2);

    // No file yet: the viewer says so.
    QStringList seen;
    {
        // Each driver is scoped so it is gone before the next click sets up a new one.
        TModalDriver driver;
        driver.Then([&](QWidget* modal) {
            seen << static_cast<QMessageBox*>(modal)->text();
            modal->close();
        });
        // Clicking the label opens today's log in the viewer; with no file there, a message box
        // comes instead.
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(driver.Pending(), 0);
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("file to view: ") + logFile + QStringLiteral(" does not exist")});

    writeFile(logFile, "12:00:00, Start\r\n");
    seen.clear();
    {
        TModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* viewer = qobject_cast<TZViewLogForm*>(modal);
            ASSERT_NE(viewer, nullptr);
            seen << viewer->Hdg1->text() << viewer->Hdg2->text();
            modal->close();
        });
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("View File"), QStringLiteral("File : ") + logFile}));

    seen.clear();
    // SpeedButton1 opens the file browser for the log history; the step fills its list itself
    // before reading the path and the first grid row, which is today's log file.
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* browser = qobject_cast<TZFilBrw1Form*>(modal);
        ASSERT_NE(browser, nullptr);
        seen << browser->Title << browser->FileTypes << browser->FileTypesCanView << browser->FileTypesViewCaptions;
        browser->FillFileList();
        seen << browser->GetOperatingPath() << browser->FileListStrGrid->item(0, 0)->text();
        modal->close();
    });
    Find<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Operation Log Files History"), QStringLiteral("*.log"), QStringLiteral(".log"),
                                 QStringLiteral("Operation Log File"), Folder("log"), QFileInfo(logFile).fileName()}));
}
