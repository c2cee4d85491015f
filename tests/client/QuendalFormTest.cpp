// The main window in this process, on real folders of mail files written by the mail document,
// their dates set on disk against a day the test chooses as today.
#include "ClientTestSupport.h"
#include "client/fEditLinkInfo.h"
#include "client/fLinkMan.h"
#include "client/fQuendalMain.h"
#include "client/uClientBoxes.h"
#include "core/uEMXmlParser.h"
#include "platform/uDateFormat.h"
#include "util/ZcbrdGrd.h"
#include "util/zInter.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>
#include <QTreeWidget>
#include <utime.h>

namespace {

using clienttest::TStartupFolder;

// Tree order: index k names both the PostOfc subfolder and the tree's k-th root.
const char* const FolderNames[] = {"InBox", "OutBox", "SentItems", "InboxError", "Drafts"};

// A language file in use while it lives: "Language.INI" in a folder of its own names it; at the
// end the texts are untranslated again.
class TLanguageInUse {
public:
    // Writes a .lng file of "source~|~translation" lines and a Language.INI naming it, then hands
    // InitInterUnit that INI.
    explicit TLanguageInUse(const QByteArray& lines)
    {
        EXPECT_TRUE(FTemp.isValid());
        testsupport::writeFile(FTemp.path() + QStringLiteral("/german.lng"), lines);
        testsupport::writeFile(Ini(), "[Setup]\nRecStrFileName=german.lng\n");
        InitInterUnit(Ini());
    }
    // Empties RecStrFileName and reloads, so later tests see untranslated texts.
    ~TLanguageInUse()
    {
        testsupport::writeFile(Ini(), "[Setup]\nRecStrFileName=\n");
        LoadLanguageFile();
    }

private:
    QString Ini() const { return FTemp.path() + QStringLiteral("/Language.INI"); }
    QTemporaryDir FTemp;
};

class TQuendalFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormInfoKey = QStringLiteral("Software\\Olvane\\QuendalTest\\FormInfo");
        // A fixed short date, so date cells read like "2026.03.10".
        SetShortDateFormat(QStringLiteral("yyyy.mm.dd"));
        QString* dirs[] = {&ProjectVar->InBoxDataDirectory, &ProjectVar->OutBoxDataDirectory,
                           &ProjectVar->SentItemsDataDirectory, &ProjectVar->InboxErrorDataDirectory,
                           &ProjectVar->DraftsDataDirectory};
        // Creates each PostOfc/<name> folder and points the matching project variable at it with a
        // trailing slash, the same path that Dir builds.
        for (int k = 0; k < 5; ++k) {
            Folder.MakeDir(QStringLiteral("PostOfc/") + FolderNames[k]);
            *dirs[k] = Folder.Folder() + QStringLiteral("PostOfc/") + FolderNames[k] + QLatin1Char('/');
        }
    }

    // A form as the start-up makes it, activated, with today as the test says.
    std::unique_ptr<TQuendalForm> NewForm()
    {
        auto form = std::make_unique<TQuendalForm>();
        // The form's "today" comes from the fixture, so age nodes are tested against a chosen day
        // rather than the clock.
        form->FolderView().SetTodaySource([this] { return Today; });
        // The mail window is replaced: the file is recorded in Opened, and WhileMailWindow runs in
        // its place, standing for what a user does while the window is open.
        form->EmailWindow = [this](QWidget*, const QString& file) {
            Opened << file;
            if (WhileMailWindow)
                WhileMailWindow();
        };
        // The first activation, as the start-up gives it; it lists nothing until a node is chosen.
        form->FormActivate();
        return form;
    }

    QString Dir(int folder) const { return Folder.Folder() + "PostOfc/" + FolderNames[folder] + '/'; }

    // A mail file written by the mail document, its last-write time set to when.
    QString WriteMail(int folder, const QString& name, const QString& from, const QString& subject,
                      const QDateTime& when = QDateTime(QDate(2026, 3, 10), QTime(10, 0)))
    {
        TEMXmlParser mail;
        mail.SetFrom(from);
        mail.SetSubject(subject);
        mail.SetToItem(0, QStringLiteral("to@example.org"));
        mail.Body() << QStringLiteral("<p>body</p>");
        const QString path = Dir(folder) + name;
        mail.SaveToFile(path);
        // The date is set after saving, because the save stamps the file with the current time.
        SetDate(path, when);
        return path;
    }
    static void SetDate(const QString& path, const QDateTime& when)
    {
        // Sets both access and modification time to the epoch seconds of the local date and time.
        // An ASSERT in this void helper ends only the helper, not the calling test.
        utimbuf times{};
        times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    // Mails of a folder, small ones written straight away (a scan and a listing read them all
    // the same), named prefix + number, all of one date; their names in order.
    static QStringList WriteSmallMails(const QString& folder, const QString& prefix, int count, const QDateTime& when)
    {
        QStringList names;
        for (int k = 0; k < count; ++k) {
            // Five-digit zero padding makes name order equal writing order; for example, prefix
            // "in" with k = 7 gives "in00007.xml".
            const QString name = QStringLiteral("%1%2.xml").arg(prefix).arg(k, 5, 10, QLatin1Char('0'));
            // A minimal mail whose From is its own file name, which lets later checks tell whose
            // cached header a row shows.
            testsupport::writeFile(folder + name, "<mail><message><from>" + name.toUtf8() + "</from></message></mail>");
            SetDate(folder + name, when);
            names << name;
        }
        return names;
    }

    static QTreeWidgetItem* Node(TQuendalForm& form, int folder, int age = -1)
    {
        QTreeWidgetItem* root = form.QuenTreeView->topLevelItem(folder);
        // age -1 is the folder root; 0 to 3 are its Today, Yesterday, Before One Week and After
        // One Week children.
        return age < 0 ? root : root->child(age);
    }
    static void Choose(TQuendalForm& form, int folder, int age = -1)
    {
        // Setting the current item lists the node, as a click in the tree would.
        form.QuenTreeView->setCurrentItem(Node(form, folder, age));
    }
    static int Rows(const TQuendalForm& form) { return form.FilesGrid->model()->rowCount(); }
    static QString Cell(const TQuendalForm& form, int row, int column)
    {
        const QAbstractItemModel* model = form.FilesGrid->model();
        return model->data(model->index(row, column)).toString();
    }
    // The file names the grid shows, row by row.
    static QStringList Names(const TQuendalForm& form)
    {
        QStringList names;
        for (int row = 0; row < Rows(form); ++row)
            names << Cell(form, row, 1);
        return names;
    }
    static void SetActiveRow(TQuendalForm& form, int row)
    {
        form.FilesGrid->setCurrentIndex(form.FilesGrid->model()->index(row, 1));
    }

    TStartupFolder Folder;
    // The same day as WriteMail's default date, so default mails fall under Today.
    QDate Today = QDate(2026, 3, 10);
    // Message boxes and dialogs are recorded and answered here; the references below alias its
    // members.
    clienttest::TAnsweredBoxes Answered;
    QStringList& Boxes = Answered.Boxes;
    QMessageBox::StandardButton& Answer = Answered.Answer;
    QList<QDialog*>& Dialogs = Answered.Dialogs;
    std::function<void(QDialog*)>& WhileShown = Answered.WhileShown;
    // Files passed to the mail window, with an empty string for a new mail.
    QStringList Opened;
    std::function<void()> WhileMailWindow;
};

TEST_F(TQuendalFormTest, TheWindowAsDesigned)
{
    auto form = NewForm();
    EXPECT_EQ(form->objectName(), QStringLiteral("QuendalForm"));
    EXPECT_EQ(form->width(), 866);
    // Tool bar order.
    QStringList bar;
    for (QAction* a : form->MainToolBar->actions()) {
        QWidget* w = form->MainToolBar->widgetForAction(a);
        // Separators are recorded as "|" so the bar's layout compares as one list.
        bar << (a->isSeparator() ? QStringLiteral("|") : w->objectName());
    }
    EXPECT_EQ(bar, (QStringList{"FunctionBtn", "|", "tbNewEmail", "ToolButton1", "ToolButton7", "ToolButton9",
                                "ToolButton10", "|", "ToolButton3", "ToolButton2", "Label1", "SearchEdit", "Search"}));
    EXPECT_EQ(form->FunctionBtn->toolTip(), QStringLiteral("Available Functions"));
    EXPECT_EQ(form->Search->text(), QStringLiteral("Search"));
    EXPECT_EQ(form->Label1->width(), 168);
    EXPECT_EQ(form->SearchEdit->width(), 121);
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("Folders"));
    EXPECT_EQ(form->QuenPageControl->tabText(1), QStringLiteral("Files"));
    // Menus and popup.
    const auto captions = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    };
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Email"));
    EXPECT_EQ(captions(menus[0]->menu()), (QStringList{"New Email", "-", "View Email Contents", "Delete Selected Emails",
                                                       "-", "Select All Emails", "UnSelect All Emails", "-", "Exit"}));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("View"));
    EXPECT_EQ(captions(menus[1]->menu()), (QStringList{"Refresh", "-", "View Email Contents"}));
    EXPECT_EQ(captions(form->QuenPopupMenu),
              (QStringList{"New Email", "-", "View Email Contents", "Delete Selected Emails", "-", "Send EMail", "-",
                           "Select All Emails", "UnSelect All Emails", "-", "Add  to Link Man", "-", "Refresh"}));
    for (QAction* a : {form->ExitAction, form->RefreshFilesAction, form->DeleteFilesAction, form->ViewFileAction,
                       form->SelectAllFilesAction, form->UnSelectAllFilesAction, form->NewEmail})
        EXPECT_EQ(a->toolTip(), a->text());
    // Grid columns and rows.
    const QAbstractItemModel* model = form->FilesGrid->model();
    QStringList headings;
    QList<int> widths;
    for (int c = 0; c < model->columnCount(); ++c) {
        headings << model->headerData(c, Qt::Horizontal).toString();
        widths << form->FilesGrid->columnWidth(c);
    }
    EXPECT_EQ(headings, (QStringList{"", "Email File Name", "From", "Subject", "Email File Date", "Size"}));
    EXPECT_EQ(widths, (QList<int>{19, 126, 157, 130, 128, 150}));
    // The tree: five roots, each with the four age nodes and their data.
    ASSERT_EQ(form->QuenTreeView->topLevelItemCount(), 5);
    const QStringList roots{"In Box", "Out Box", "Sent Items", "Inbox Error", "Drafts"};
    for (int f = 0; f < 5; ++f) {
        QTreeWidgetItem* root = Node(*form, f);
        EXPECT_EQ(root->text(0), roots[f]);
        EXPECT_EQ(root->data(0, StringDataRole).toString(), roots[f]);
        EXPECT_EQ(root->data(0, StringData2Role).toString(), QString());
        ASSERT_EQ(root->childCount(), 4);
        const QStringList ages{"Today", "Yesterday", "Before One Week", "After One Week"};
        // The In Box's age nodes carry their own data texts, while the other roots reuse the
        // captions; the second data value is the node's day number.
        const QStringList inBoxData{"today", "Yesterday", "One Week Ago", "Before One Week"};
        const QStringList numbers{"1", "2", "7", "8"};
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(root->child(a)->text(0), ages[a]);
            EXPECT_EQ(root->child(a)->data(0, StringDataRole).toString(), f == 0 ? inBoxData[a] : ages[a]);
            EXPECT_EQ(root->child(a)->data(0, StringData2Role).toString(), numbers[a]);
        }
    }
    // The fixed user, in memory only.
    EXPECT_EQ(ProjectVar->UserId + ProjectVar->UserFirstName + ProjectVar->UserLastName + ProjectVar->AuthStr,
              QStringLiteral("ADMINQuenAdministratorY"));
}

TEST_F(TQuendalFormTest, AfterTheFirstActivationOnlyHeadingsUntilANodeIsChosen)
{
    WriteMail(0, "a.xml", "a@x", "A");
    auto form = NewForm();
    EXPECT_EQ(Rows(*form), 0);
    EXPECT_FALSE(form->QuenPageControl->isTabVisible(1));
    EXPECT_FALSE(form->ViewFileAction->isEnabled());
    EXPECT_FALSE(form->DeleteFilesAction->isEnabled());
    EXPECT_TRUE(form->NewEmail->isEnabled());
    Choose(*form, 0);
    EXPECT_TRUE(form->QuenPageControl->isTabVisible(1));
    // The directory type is the folder's index plus one: In Box 1, Out Box 2, Sent Items 3, Inbox
    // Error 4; it is 0 with no node chosen.
    EXPECT_EQ(form->CurrDirectoryType(), 1);
    EXPECT_EQ(Names(*form), QStringList{"a.xml"});
    EXPECT_TRUE(form->ViewFileAction->isEnabled());
}

// The first activation's empty view comes with the window's showing: on a desktop that activates
// the window only with the user's first click, the folder that click chose is still listed after
// that activation. The window sees no activation until the test lets one through.
TEST_F(TQuendalFormTest, AFolderChosenBeforeTheFirstActivationStaysListed)
{
    class TActivationHeldBack : public QObject {
    public:
        // Swallows every activation change while Holding, standing in for a desktop that activates
        // the window only on the first click.
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ActivationChange && Holding; }
        bool Holding = true;
    } desktop;
    WriteMail(0, "a.xml", "a@x", "A");
    auto form = std::make_unique<TQuendalForm>();
    form->FolderView().SetTodaySource([this] { return Today; });
    form->installEventFilter(&desktop);
    form->show();
    // The window is shown, but its first activation is still held back.
    QCoreApplication::processEvents();
    Choose(*form, 0);
    ASSERT_EQ(Names(*form), QStringList{"a.xml"});

    desktop.Holding = false;
    form->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isActiveWindow());
    QEvent activation(QEvent::ActivationChange);
    // An explicit ActivationChange, so the form's first-activation handling runs after the folder
    // was already chosen; the listing must survive it.
    QCoreApplication::sendEvent(form.get(), &activation);
    EXPECT_EQ(Names(*form), QStringList{"a.xml"});
    EXPECT_TRUE(form->ViewFileAction->isEnabled());
}

TEST_F(TQuendalFormTest, AgeNodesListByCalendarDays)
{
    struct Case {
        QDate today;
        QDateTime file;
        QList<int> nodes; // -1 the folder, 0-3 the age nodes
    };
    // Files default to noon, so only the rows that pass a time test end-of-day or midnight
    // behaviour.
    const auto at = [](int y, int m, int d, int h = 12, int n = 0, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, n, s)); };
    // Ages are counted in calendar days: Yesterday takes age 1, Before One Week ages 0 to 6 and
    // future dates, After One Week ages 7 and more. For example, 2025-12-27 seen on 2026-01-03 is
    // age 7.
    const std::vector<Case> cases = {
        {QDate(2026, 3, 10), at(2026, 3, 10, 0, 0, 0), {-1, 0, 2}},
        {QDate(2026, 3, 10), at(2026, 3, 10, 23, 59, 58), {-1, 0, 2}},
        {QDate(2026, 3, 10), at(2026, 3, 9, 23, 59, 58), {-1, 1, 2}},
        {QDate(2026, 3, 1), at(2026, 2, 28), {-1, 1, 2}},   // month end
        {QDate(2024, 3, 1), at(2024, 2, 29), {-1, 1, 2}},   // leap day
        {QDate(2024, 3, 1), at(2024, 2, 28), {-1, 2}},
        {QDate(2026, 1, 1), at(2025, 12, 31), {-1, 1, 2}},  // year end
        {QDate(2026, 1, 3), at(2025, 12, 28), {-1, 2}},    // age 6 across the year
        {QDate(2026, 1, 3), at(2025, 12, 27), {-1, 3}},    // age 7 across the year
        {QDate(2026, 3, 10), at(2026, 3, 4), {-1, 2}},      // age 6
        {QDate(2026, 3, 10), at(2026, 3, 3), {-1, 3}},      // age 7
        {QDate(2026, 3, 10), at(2026, 3, 11), {-1, 2}},     // the future
        {QDate(2026, 3, 10), at(2025, 3, 10), {-1, 3}},
    };
    auto form = NewForm();
    // One mail reused by every row; only its date and the fixture's today change.
    const QString path = WriteMail(0, "m.xml", "a@x", "A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toString(Qt::ISODate).toStdString() + " on " + c.today.toString(Qt::ISODate).toStdString());
        Today = c.today;
        SetDate(path, c.file);
        QList<int> listed;
        for (int age = -1; age < 4; ++age) {
            Choose(*form, 0, age);
            const QStringList names = Names(*form);
            // A node the file does not pass still shows one empty row, so the count is always one.
            ASSERT_EQ(names.size(), 1); // the file, or the one empty row
            if (names[0] == QStringLiteral("m.xml"))
                listed << age;
        }
        EXPECT_EQ(listed, c.nodes);
    }
}

TEST_F(TQuendalFormTest, AnAgeNodeShowsItsDesignedTextOnceThenItsFolder)
{
    auto form = NewForm();
    Choose(*form, 0, 2);
    // On its first choice an age node's panel shows its designed data text; the next time it is
    // chosen, it shows its folder's name.
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("One Week Ago"));
    EXPECT_EQ(form->CurrDirectoryType(), 1);
    EXPECT_EQ(form->CurrDirectoryName(), Dir(0));
    Choose(*form, 1);
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("Out Box"));
    Choose(*form, 0, 2);
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("In Box"));
    Choose(*form, 3, 0);
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("Today"));
    EXPECT_EQ(form->CurrDirectoryType(), 4);
    // No current item: type 0, empty panel and the files tab hidden.
    form->QuenTreeView->setCurrentItem(nullptr);
    EXPECT_EQ(form->CurrDirectoryType(), 0);
    EXPECT_EQ(form->DirPanel->text(), QString());
    EXPECT_FALSE(form->QuenPageControl->isTabVisible(1));
}

// Runs a step at the n-th turn of the event loop from now: each pump of a running folder scan is
// one turn.
class TAtPump : public QObject {
public:
    // Event-loop turns happen only when something processes events, here a folder scan's pumps, so
    // the step runs inside such a pump.
    TAtPump(int turn, std::function<void()> step)
        : FLeft(turn)
        , FStep(std::move(step))
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // One event per turn: turn 300 reposts 299 times before the step runs.
        if (--FLeft > 0)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        else
            FStep();
        // The user event is consumed here and not passed on to QObject.
        return true;
    }

private:
    int FLeft;
    std::function<void()> FStep;
};

// Sorts a copy, since the grid's row order is not name order.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// A node chosen while another folder is scanned: that scan stops, and the chosen node is listed
// once it has returned, never from inside its pump; the grid then shows exactly the chosen
// folder's files under its caption. Once early in a scan of 60 mails, once deep in one of 5,000.
TEST_F(TQuendalFormTest, ANodeChosenDuringAScanIsListedAfterTheScanStops)
{
    const QDateTime when(QDate(2026, 3, 10), QTime(9, 0));
    const QStringList outBox = WriteSmallMails(Dir(1), QStringLiteral("out"), 8, when);
    const struct {
        int InBoxMails;
        int Turn; // the pump at which Out Box is chosen
    } cases[] = {{60, 1}, {5000, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.InBoxMails);
        // The In Box is rebuilt for each case, so the second case does not inherit the first
        // case's mails.
        QDir(Dir(0)).removeRecursively();
        QDir().mkpath(Dir(0));
        const QStringList inBox = WriteSmallMails(Dir(0), QStringLiteral("in"), c.InBoxMails, when);
        auto form = NewForm();
        bool duringScan = false;
        bool stopped = false;
        int typeInPump = -1;
        // Inside the pump: the scan is running, the Out Box is chosen, Abort reports the In Box
        // scan stopped, and the type is still read as the In Box.
        const TAtPump choice(c.Turn, [&] {
            duringScan = form->FolderView().Files().IsExecuting();
            Choose(*form, 1);
            stopped = form->FolderView().Files().Abort();
            typeInPump = form->CurrDirectoryType();
        });
        // Returns only after the stopped scan has unwound and the Out Box has been listed.
        Choose(*form, 0);
        ASSERT_TRUE(duringScan);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(typeInPump, 1); // the In Box still: nothing listed inside the pump
        EXPECT_EQ(form->QuenTreeView->currentItem(), Node(*form, 1));
        EXPECT_EQ(form->DirPanel->text(), QStringLiteral("Out Box"));
        EXPECT_EQ(form->CurrDirectoryType(), 2);
        EXPECT_EQ(Sorted(Names(*form)), outBox);
        // From equals the name only for mails written by WriteSmallMails into this folder, so the
        // cached headers are the Out Box's.
        EXPECT_EQ(Cell(*form, 0, 2), Cell(*form, 0, 1)); // the cache is the Out Box's too
        EXPECT_TRUE(form->ViewFileAction->isEnabled());
        // The In Box is whole when it is chosen again.
        Choose(*form, 0);
        EXPECT_EQ(Sorted(Names(*form)), inBox);
    }
}

// Refresh pressed while the chosen folder is scanned: the folder is listed whole afterwards.
TEST_F(TQuendalFormTest, ARefreshDuringAScanListsTheFolderWhole)
{
    const QStringList inBox = WriteSmallMails(Dir(0), QStringLiteral("in"), 60, QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    auto form = NewForm();
    bool duringScan = false;
    const TAtPump refresh(1, [&] {
        duringScan = form->FolderView().Files().IsExecuting();
        form->RefreshFilesActionExecute();
    });
    Choose(*form, 0);
    ASSERT_TRUE(duringScan);
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("In Box"));
    EXPECT_EQ(Sorted(Names(*form)), inBox);
    EXPECT_EQ(Cell(*form, 0, 2), Cell(*form, 0, 1));
}

// The listing of a folder is never a part of it: a reload asked for from a pump of the running
// scan is refused and leaves that scan's list whole; a scan stopped through its Abort lists nothing.
TEST_F(TQuendalFormTest, AFolderIsListedWholeOrNotAtAll)
{
    WriteSmallMails(Dir(0), QStringLiteral("m"), 60, QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    TMailFolderView view;
    view.SetFolder(Dir(0), EmailTimeType::Any);
    bool nested = true;
    {
        // A reload asked for from inside the running scan's pump returns false; the outer reload
        // still returns true.
        const TAtPump reload(1, [&nested, &view] { nested = view.ReloadFiles(); });
        EXPECT_TRUE(view.ReloadFiles());
    }
    EXPECT_FALSE(nested);
    EXPECT_EQ(view.Files().FileCount(), 60);
    EXPECT_EQ(view.PassingCount(), 60);
    {
        // Setting abort inside the pump makes the outer reload fail and leaves the list empty.
        const TAtPump stop(1, [&view] { view.Files().SetAbort(true); });
        EXPECT_FALSE(view.ReloadFiles());
    }
    EXPECT_EQ(view.Files().FileCount(), 0);
    EXPECT_EQ(view.PassingCount(), 0);
}

// A held arrow key in the tree: every press comes in a pump of the listing that the one before
// started. None is handled inside the handling of another (no listing nests in a pump), and the
// window ends showing the last node with that folder's files only.
TEST_F(TQuendalFormTest, AHeldArrowKeyEndsOnTheLastNodeWithNoNestedListing)
{
    const QDateTime yesterday(QDate(2026, 3, 9), QTime(9, 0));
    // 300 mails per folder, so each listing runs long enough for the next key press to arrive
    // during its scan.
    for (int folder = 0; folder < 2; ++folder)
        WriteSmallMails(Dir(folder), QStringLiteral("f%1_").arg(folder), 300, yesterday);
    const QStringList sentYesterday = WriteSmallMails(Dir(2), QStringLiteral("sent"), 20, yesterday);
    // Nine days old, so the Sent Items' Yesterday node must leave these 20 out.
    WriteSmallMails(Dir(2), QStringLiteral("old"), 20, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    auto form = NewForm();
    // Expanded, so the down key walks through the age nodes.
    form->QuenTreeView->expandAll();

    // Twelve presses of the down key from the In Box: its four age nodes, the Out Box and its
    // four, the Sent Items, its Today and its Yesterday. Each press posts the next before it is
    // handled, as the key's repeat comes while the window is busy.
    class TKeyRepeat : public QObject {
    public:
        // Counts each press and posts the next before handling this one, as a key repeat queues
        // presses while the window is busy. Depth measures nesting; the event is handed to the
        // tree directly, and returning true keeps it from being delivered twice.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            ++Delivered;
            DuringScan += Files->IsExecuting() ? 1 : 0;
            if (Delivered < Presses)
                QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            ++Depth;
            MaxDepth = std::max(MaxDepth, Depth);
            static_cast<QObject*>(watched)->event(event);
            --Depth;
            return true;
        }
        int Presses = 12;
        int Delivered = 0;
        int Depth = 0;
        int MaxDepth = 0;
        int DuringScan = 0;
        // The form's file list, used to see whether a press lands during a scan.
        const TzFileList* Files = nullptr;
    } key;
    key.Files = &form->FolderView().Files();
    form->QuenTreeView->installEventFilter(&key);
    // Posted before the first listing, so the first press arrives in a pump of the In Box scan.
    QCoreApplication::postEvent(form->QuenTreeView, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    Choose(*form, 0);
    ASSERT_TRUE(testsupport::waitUntil([&key] { return key.Delivered == key.Presses && key.Depth == 0; }));
    form->QuenTreeView->removeEventFilter(&key);

    EXPECT_GT(key.DuringScan, 0);
    // A depth of 1 means no press was handled inside another press's handling.
    EXPECT_EQ(key.MaxDepth, 1);
    EXPECT_EQ(form->QuenTreeView->currentItem(), Node(*form, 2, 1));
    EXPECT_EQ(form->CurrDirectoryType(), 3);
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("Yesterday"));
    EXPECT_EQ(Sorted(Names(*form)), sentYesterday);
}

TEST_F(TQuendalFormTest, CellsShowTheMailInUnicodeCutTo100WithDateAndSize)
{
    const QString longSubject = QString(150, QLatin1Char('s')) + QString(150, QLatin1Char('t'));
    // A Cyrillic From and Subject, to check that the cells show Unicode.
    WriteMail(0, "20260310100000.xml", "Пётр <p@x>", "Привет", QDateTime(QDate(2026, 3, 10), QTime(10, 0, 4)));
    WriteMail(0, "b.XML", "b@x", longSubject, QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
    // Not an .xml file, so it is not listed; the uppercase "b.XML" is.
    testsupport::writeFile(Dir(0) + "c.txt", "not a mail");
    auto form = NewForm();
    Choose(*form, 0);
    ASSERT_EQ(Rows(*form), 2);
    // Row order is not fixed, so the Cyrillic row is found by name.
    const int cyr = Cell(*form, 0, 1) == QStringLiteral("b.XML") ? 1 : 0;
    EXPECT_EQ(Cell(*form, cyr, 2), QStringLiteral("Пётр <p@x>"));
    EXPECT_EQ(Cell(*form, cyr, 3), QStringLiteral("Привет"));
    EXPECT_EQ(Cell(*form, cyr, 4), FormatDateTime(QStringLiteral("c"), QDateTime(QDate(2026, 3, 10), QTime(10, 0, 4))));
    EXPECT_TRUE(Cell(*form, cyr, 4).startsWith(QStringLiteral("2026.03.10 ")));
    EXPECT_EQ(Cell(*form, cyr, 5), QString::number(QFileInfo(Dir(0) + "20260310100000.xml").size()));
    EXPECT_EQ(Cell(*form, cyr, 0), QString());
    const QAbstractItemModel* model = form->FilesGrid->model();
    EXPECT_EQ(model->data(model->index(0, 5), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(Cell(*form, 1 - cyr, 3), longSubject.left(100));
    // A midnight time shows the date alone; other times show the date and time given by "c".
    EXPECT_EQ(Cell(*form, 1 - cyr, 4), QStringLiteral("2026.03.09")); // midnight: no time
    EXPECT_EQ(form->FilesGrid->rowHeight(0), 22);
    // The active row is the last.
    EXPECT_EQ(form->FilesGrid->currentIndex().row(), 1);
}

// The cache keeps at most 255 characters of From and Subject, a pair of surrogates whole or not
// at all; the cells show the same first 100 characters as before.
TEST_F(TQuendalFormTest, TheCacheKeepsTheStartOfLongTexts)
{
    const QString smile = QStringLiteral("\U0001F600");
    // The emoji is a surrogate pair at UTF-16 units 254 and 255; keeping 255 units would split it,
    // so From keeps 254.
    const QString longFrom = QString(254, QLatin1Char('f')) + smile + QString(100, QLatin1Char('g'));
    // Here the pair sits at 99 and 100: the 255 cached units keep it whole, but the 100-unit cell
    // would split it and keeps 99.
    const QString longSubject = QString(99, QLatin1Char('s')) + smile + QString(1000, QLatin1Char('t'));
    WriteMail(0, "long.xml", longFrom, longSubject);
    auto form = NewForm();
    Choose(*form, 0);
    ASSERT_EQ(Rows(*form), 1);
    const TMailFromSubject cached = form->FolderView().CachedHeader(0);
    EXPECT_EQ(cached.From, longFrom.left(254));
    EXPECT_EQ(cached.Subject, longSubject.left(255));
    EXPECT_EQ(Cell(*form, 0, 2), longFrom.left(100));
    EXPECT_EQ(Cell(*form, 0, 3), longSubject.left(99));
}

// The date column writes the short date as its format says, literals at its ends included.
TEST_F(TQuendalFormTest, TheDateColumnKeepsTheLiteralsOfTheShortDateFormat)
{
    WriteMail(0, "a.xml", "a@x", "A", QDateTime(QDate(2026, 3, 10), QTime(10, 0, 4)));
    WriteMail(0, "b.xml", "b@x", "B", QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
    const struct {
        const char* ShortDate;
        const char* A;
        const char* B;
    } cases[] = {
        {"yyyy.mm.dd.", "2026.03.10. 10:00:04", "2026.03.09."},
        {"yyyy年mm月dd日", "2026年03月10日 10:00:04", "2026年03月09日"},
        {"'Le 'd/m/yyyy", "Le 10/3/2026 10:00:04", "Le 9/3/2026"},
    };
    auto form = NewForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ShortDate);
        SetShortDateFormat(QString::fromUtf8(c.ShortDate));
        // Choosing another folder and then coming back forces a fresh listing under the new
        // format.
        Choose(*form, 1);
        Choose(*form, 0);
        ASSERT_EQ(Rows(*form), 2);
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(Cell(*form, row, 4).toStdString(), Cell(*form, row, 1) == QStringLiteral("a.xml") ? c.A : c.B);
    }
}

TEST_F(TQuendalFormTest, ABadFileShowsNothingOfTheFileBeforeIt)
{
    WriteMail(0, "good.xml", "good@x", "Good");
    // A cut-off mail that fails to parse; its row must not carry the good mail's From or Subject.
    testsupport::writeFile(Dir(0) + "bad.xml", "<mail><message><from>half");
    auto form = NewForm();
    Choose(*form, 0);
    ASSERT_EQ(Rows(*form), 2);
    for (int row = 0; row < 2; ++row) {
        const bool bad = Cell(*form, row, 1) == QStringLiteral("bad.xml");
        EXPECT_EQ(Cell(*form, row, 2), bad ? QString() : QStringLiteral("good@x"));
        EXPECT_EQ(Cell(*form, row, 3), bad ? QString() : QStringLiteral("Good"));
    }
    // The search does not find the good file's texts in the bad one either: only one hit row.
    form->SearchEdit->setText(QStringLiteral("Good"));
    form->SearchClick();
    EXPECT_EQ(Cell(*form, form->FilesGrid->currentIndex().row(), 1), QStringLiteral("good.xml"));
}

TEST_F(TQuendalFormTest, ARowWithoutAFileIsNone)
{
    WriteMail(0, "old.xml", "a@x", "A", QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    auto form = NewForm();
    for (const int folder : {1, 0}) {
        // An empty Out Box, then the In Box's Today node, which its one old mail does not pass;
        // either way one empty row that is no file.
        Choose(*form, folder, folder == 0 ? 0 : -1); // an empty folder; a filter nothing passes
        SCOPED_TRACE(folder);
        EXPECT_EQ(Rows(*form), 1);
        EXPECT_EQ(Cell(*form, 0, 1), QString());
        EXPECT_TRUE(form->ActiveRowIsNoFile());
        EXPECT_FALSE(form->ViewFileAction->isEnabled());
        EXPECT_FALSE(form->DeleteFilesAction->isEnabled());
        // Double-click, Add to Link Man and Delete each do nothing on that row.
        Q_EMIT form->FilesGrid->doubleClicked(form->FilesGrid->model()->index(0, 1));
        form->AddtoLinkMan1->trigger();
        form->DeleteFilesActionExecute();
        EXPECT_TRUE(Opened.isEmpty());
        EXPECT_TRUE(Dialogs.isEmpty());
        EXPECT_TRUE(Boxes.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(Dir(0) + "old.xml"));
}

TEST_F(TQuendalFormTest, DeletingThreeOfTenInAFilteredView)
{
    for (int k = 0; k < 10; ++k)
        WriteMail(0, QStringLiteral("m%1.xml").arg(k), "a@x", "A",
                  k % 2 ? QDateTime(QDate(2026, 3, 10), QTime(8, k)) : QDateTime(QDate(2026, 2, 1), QTime(8, k)));
    auto form = NewForm();
    Choose(*form, 0, 0); // Today: the five odd ones
    const QStringList before = Names(*form);
    ASSERT_EQ(before.size(), 5);
    form->FilesGrid->clearSelection();
    auto* selection = form->FilesGrid->selectionModel();
    for (const int row : {0, 2, 3})
        selection->select(form->FilesGrid->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Answering No keeps every file; the Yes below deletes rows 0, 2 and 3, leaving before[1] and
    // before[4].
    Answer = QMessageBox::No;
    form->DeleteFilesActionExecute();
    EXPECT_EQ(Names(*form), before);
    Answer = QMessageBox::Yes;
    form->DeleteFilesActionExecute();
    EXPECT_EQ(Boxes, (QStringList{"Delete Selected Files(s)?", "Delete Selected Files(s)?"}));
    EXPECT_EQ(Names(*form), (QStringList{before[1], before[4]}));
    for (const int row : {0, 2, 3})
        EXPECT_FALSE(QFileInfo::exists(Dir(0) + before[row])) << before[row].toStdString();
    Choose(*form, 0);
    // The two remaining today plus the five old ones give seven rows, and the active row is the
    // last.
    EXPECT_EQ(Rows(*form), 7); // the old ones stay
    EXPECT_EQ(form->FilesGrid->currentIndex().row(), 6);
}

TEST_F(TQuendalFormTest, AFileThatCannotBeDeletedIsNamedAndTheRestGoOn)
{
    WriteMail(2, "a.xml", "a@x", "A");
    auto form = NewForm();
    Choose(*form, 2);
    testsupport::UnwritableFile lock(Dir(2) + "a.xml");
    // Skipped where the platform cannot make the file undeletable.
    if (!lock.Ok())
        GTEST_SKIP() << "cannot make the folder unwritable here";
    form->DeleteFilesActionExecute();
    // The confirmation first, then a box naming the full path; the file stays listed.
    EXPECT_EQ(Boxes, (QStringList{"Delete Selected Files(s)?", "Unable to delete file : " + Dir(2) + "a.xml"}));
    EXPECT_EQ(Names(*form), QStringList{"a.xml"});
}

TEST_F(TQuendalFormTest, RefreshTakesNewChangedAndGoneFiles)
{
    const QString first = WriteMail(0, "a.xml", "a@x", "First");
    WriteMail(0, "gone.xml", "g@x", "Gone");
    auto form = NewForm();
    Choose(*form, 0);
    WriteMail(0, "new.xml", "n@x", "New mail");
    // Same name, new subject and a later time; Refresh must show the new subject, add new.xml and
    // drop gone.xml.
    WriteMail(0, "a.xml", "a@x", "Changed subject", QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
    QFile::remove(Dir(0) + "gone.xml");
    form->RefreshFilesActionExecute();
    QStringList rows;
    for (int row = 0; row < Rows(*form); ++row)
        rows << Cell(*form, row, 1) + '|' + Cell(*form, row, 3);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"a.xml|Changed subject", "new.xml|New mail"}));
}

TEST_F(TQuendalFormTest, SendEMailOnlyOnTheOutBoxStartsTheProcessorWithOne)
{
    const QString record = Folder.Folder() + "pelvor-args";
    testsupport::writeFile(Folder.Folder() + "pelvor",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record.toUtf8() + "'\n");
    QFile::setPermissions(Folder.Folder() + "pelvor", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto form = NewForm();
    // The popup handler sets the Send EMail state for the chosen node.
    form->QuenPopupMenuPopup();
    EXPECT_FALSE(form->mmSendEmail->isEnabled()); // no node chosen yet
    for (int folder = 0; folder < 5; ++folder)
        for (int age = -1; age < 4; ++age) {
            Choose(*form, folder, age);
            form->QuenPopupMenuPopup();
            // Enabled only on the Out Box root and its age nodes.
            EXPECT_EQ(form->mmSendEmail->isEnabled(), folder == 1) << folder << " " << age;
        }
    Choose(*form, 1, 3);
    form->QuenPopupMenuPopup();
    form->mmSendEmail->trigger();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(record) && !testsupport::readFile(record).isEmpty(); }));
    // Exactly one argument, "1".
    EXPECT_EQ(testsupport::readFile(record), QByteArray("[1]"));
    EXPECT_TRUE(Boxes.isEmpty());
    // No program there: the failure is shown.
    QFile::remove(Folder.Folder() + "pelvor");
    form->mmSendEmail->trigger();
    // With the script removed, the failure to start shows exactly one box.
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(TQuendalFormTest, SearchGoesFileByFileExactBeforePartial)
{
    WriteMail(0, "one.xml", "x@x", "x");
    WriteMail(0, "two.xml", "x@x", "x");
    auto form = NewForm();
    Choose(*form, 0);
    // Listing order decides which file is searched first, so the names are read from the grid.
    const QString first = Cell(*form, 0, 1), second = Cell(*form, 1, 1);
    // The first listed file's subject only holds the text; the second's From equals it.
    WriteMail(0, first, "a@x", "report abc");
    WriteMail(0, second, "abc", "other");
    const auto search = [&form](const QString& text) {
        SetActiveRow(*form, 1);
        // Every search starts from row 1, column 0.
        form->FilesGrid->setCurrentIndex(form->FilesGrid->model()->index(1, 0));
        form->SearchEdit->setText(text);
        form->SearchClick();
        const QModelIndex at = form->FilesGrid->currentIndex();
        return QStringLiteral("%1,%2").arg(at.row()).arg(at.column());
    };
    // The partial match in the earlier file's subject wins over the exact From in row 1, since
    // files are searched in row order.
    EXPECT_EQ(search("abc"), "0,3");        // a part in an earlier file wins
    EXPECT_EQ(search(second), "1,1");       // the name
    EXPECT_EQ(search("other"), "1,3");
    EXPECT_EQ(search("2026.03.10"), "0,4"); // the short date
    // No case-insensitive match: the current cell stays where the search started.
    EXPECT_EQ(search("ABC"), "1,0");        // case-sensitive: nothing, the cell stays
    EXPECT_EQ(search(""), "1,0");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(TQuendalFormTest, ViewNewAndAddToLinkMan)
{
    const QString path = WriteMail(0, "a.xml", "Sender <s@x>", "A");
    auto form = NewForm();
    Choose(*form, 0);
    form->ViewFileActionExecute();
    Q_EMIT form->FilesGrid->doubleClicked(form->FilesGrid->model()->index(0, 2));
    EXPECT_EQ(Opened, (QStringList{path, path}));
    // A new mail saved into the shown folder is listed afterwards.
    Opened.clear();
    // While the new mail's window is "open", a mail is saved into the shown folder.
    WhileMailWindow = [this] { WriteMail(0, "saved.xml", "me@x", "Saved"); };
    form->NewEmailExecute();
    // A new mail opens with an empty file name, and the folder is relisted afterwards.
    EXPECT_EQ(Opened, QStringList{QString()});
    EXPECT_EQ(Rows(*form), 2);
    // Add to Link Man: the add dialog with the active mail's sender.
    WhileMailWindow = nullptr;
    SetActiveRow(*form, Cell(*form, 0, 1) == QStringLiteral("a.xml") ? 0 : 1);
    QString shownAddress;
    WhileShown = [&shownAddress](QDialog* dialog) {
        auto* add = qobject_cast<TEditLinkInfoForm*>(dialog);
        ASSERT_NE(add, nullptr);
        shownAddress = add->ComboBox1->currentText();
    };
    form->AddtoLinkMan1->trigger();
    // The add dialog is given the active mail's whole From text.
    EXPECT_EQ(shownAddress, QStringLiteral("Sender <s@x>"));
}

TEST_F(TQuendalFormTest, HelpAndClipboardCount)
{
    auto form = NewForm();
    form->FunctionBtn->click();
    EXPECT_EQ(Boxes, QStringList{"To access more functions :\r- Right Click your mouse over the Data Grid \r"
                                 "- Right Click your mouse over the Data Tree "});
    EXPECT_EQ(form->StatusPanels[1]->text(), QString());
    form->FilesClpBrd().AddEmptyRec();
    form->FilesClpBrd().AddEmptyRec();
    // The panel counts clipboard records and stays empty at zero.
    EXPECT_EQ(form->StatusPanels[1]->text(), QStringLiteral("Clipboard  Files : 2"));
    form->FilesClpBrd().ClearRecs();
    EXPECT_EQ(form->StatusPanels[1]->text(), QString());
}

TEST_F(TQuendalFormTest, TheMainWindowIsTranslatedTheContactWindowsAreNot)
{
    WriteMail(0, "a.xml", "Sender <s@x>", "A");
    const TLanguageInUse german("Email~|~E-Post\n"
                                "View Email Contents~|~E-Post ansehen\n"
                                "Refresh~|~Aktualisieren\n"
                                "Available Functions~|~Verfügbare Funktionen\n"
                                "Search~|~Suchen\n"
                                "Exit~|~Beenden\n"
                                "From~|~Von\n"
                                "Subject~|~Betreff\n"
                                "Folders~|~Ordner\n"
                                "Files~|~Dateien\n"
                                "In Box~|~Posteingang\n"
                                "Today~|~Heute\n"
                                "To access more functions :~|~Weitere Funktionen:\n"
                                "- Right Click your mouse over the Data Grid~|~- Rechtsklick auf die Tabelle\n"
                                "- Right Click your mouse over the Data Tree~|~- Rechtsklick auf den Baum\n"
                                "Delete Selected Files(s)?~|~Löschen?\n"
                                "Basic info~|~Grunddaten\n"
                                "First Name:~|~Vorname:\n"
                                "Save~|~Speichern\n"
                                "Link     Man~|~Kontakte\n"
                                "First Name~|~Vorname\n"
                                "OK~|~Gut\n"
                                "Cancel~|~Abbrechen\n"
                                "Add a link man~|~Kontakt hinzufügen\n");
    auto form = NewForm();
    // Captions, hints and headings.
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("E-Post"));
    EXPECT_EQ(menus[1]->menu()->actions().value(2)->text(), QStringLiteral("E-Post ansehen"));
    EXPECT_EQ(form->RefreshFilesAction->text(), QStringLiteral("Aktualisieren"));
    EXPECT_EQ(form->RefreshFilesAction->toolTip(), QStringLiteral("Aktualisieren"));
    EXPECT_EQ(form->MainToolBar->findChild<QToolButton*>(QStringLiteral("ToolButton2"))->toolTip(), QStringLiteral("Beenden"));
    EXPECT_EQ(form->FunctionBtn->toolTip(), QStringLiteral("Verfügbare Funktionen"));
    EXPECT_EQ(form->Search->text(), QStringLiteral("Suchen"));
    const QAbstractItemModel* model = form->FilesGrid->model();
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Von"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Betreff"));
    // Texts missing from the language file stay as designed, as does "Out Box" below.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Email File Name")); // not in the file
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("Ordner"));
    EXPECT_EQ(form->QuenPageControl->tabText(1), QStringLiteral("Dateien"));
    EXPECT_EQ(Node(*form, 0)->text(0), QStringLiteral("Posteingang"));
    EXPECT_EQ(Node(*form, 0, 0)->text(0), QStringLiteral("Heute"));
    EXPECT_EQ(Node(*form, 1)->text(0), QStringLiteral("Out Box"));
    // The folder is still chosen by its own name.
    Choose(*form, 0);
    // The panel and the listing use the folder's own name, not its translated caption.
    EXPECT_EQ(form->DirPanel->text(), QStringLiteral("In Box"));
    EXPECT_EQ(Names(*form), QStringList{"a.xml"});
    // The help passes through the translation, the other messages do not.
    form->FunctionBtn->click();
    Answer = QMessageBox::No;
    form->DeleteFilesActionExecute();
    // The help box is translated; the delete confirmation is not.
    EXPECT_EQ(Boxes, (QStringList{"Weitere Funktionen:\r- Rechtsklick auf die Tabelle\r- Rechtsklick auf den Baum",
                                  "Delete Selected Files(s)?"}));

    // The contact windows keep their texts.
    QStringList added;
    WhileShown = [&added](QDialog* dialog) {
        auto* add = qobject_cast<TEditLinkInfoForm*>(dialog);
        ASSERT_NE(add, nullptr);
        added << add->GroupBox1->title() << add->Label1->text() << add->SpeedButton1->text()
              << add->SpeedButton2->text();
    };
    form->AddtoLinkMan1->trigger();
    // The contact windows show their designed texts despite matching lines in the file.
    EXPECT_EQ(added, (QStringList{"Basic info", "First Name: ", "Save", "Exit"}));
    QStringList picked;
    WhileShown = [&picked](QDialog* dialog) {
        auto* picker = qobject_cast<TlinkManForm*>(dialog);
        ASSERT_NE(picker, nullptr);
        picked << qobject_cast<QLabel*>(picker->Panel4)->text() << picker->SearchBtn->text()
               << picker->LV1->headerItem()->text(0) << picker->BitBtn1->text() << picker->BitBtn2->text()
               << picker->Addlinkman1->text();
    };
    PickLinkManAddresses(Folder.Folder() + QStringLiteral("LinkMan.xml"));
    EXPECT_EQ(picked, (QStringList{"Link     Man", "Search", "First Name", "OK", "Cancel", "Add a link man"}));
}

TEST_F(TQuendalFormTest, TheLayoutIsKept)
{
    {
        auto form = NewForm();
        form->show();
        form->setGeometry(40, 50, 900, 520);
        form->Splitter2->setSizes({230, 600});
        // Closing the first form keeps its geometry and splitter sizes, which the next form
        // restores.
        form->close();
    }
    auto form = NewForm();
    EXPECT_EQ(form->size(), QSize(900, 520));
    EXPECT_EQ(form->Splitter2->sizes().value(0), 230);
}

} // namespace
