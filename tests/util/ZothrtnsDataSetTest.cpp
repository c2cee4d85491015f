/*
 * Checks how ForEachDataSet, CloseDataSets and CloseAllDataSets walk an object tree. Each test
 * dataset writes its open, close or refresh step, with the override cursor at that moment, into a
 * shared journal. The application message hook adds every message it sees to the same journal, so
 * tests can compare the exact interleaving. SetUp installs the hook, clears the journal and builds
 * the tree. TearDown destroys the tree, restores the earlier hook and drains pending events.
 */
#include "util/Zothrtns.h"
#include "util/uAppWindow.h"
#include "util/uDataSet.h"
#include "TestSupport.h"
#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The journal that the test datasets and the application's message hook write into, in the order
// things happen.
QStringList& Journal()
{
    // Function-local static, so every test shares one journal; SetUp clears it so one test's
    // entries never reach the next.
    static QStringList journal;
    return journal;
}

QString CursorNow()
{
    const QCursor* c = QApplication::overrideCursor();
    // Reduces the override cursor to three words, so journal lines can show whether the walk had
    // the wait cursor set during each step.
    return !c ? QStringLiteral("none") : c->shape() == Qt::WaitCursor ? QStringLiteral("wait") : QStringLiteral("other");
}

// Overrides the three internal steps so each one is journaled; a failing instance throws after its
// journal line, so the attempt is still recorded.
class TTestDataSet : public TDataSet {
public:
    TTestDataSet(const QString& name, QObject* owner, bool failing = false)
        : TDataSet(owner)
        , FFailing(failing)
    {
        setObjectName(name);
    }

protected:
    void InternalOpen() override { Step(QStringLiteral("open")); }
    void InternalClose() override { Step(QStringLiteral("close")); }
    void InternalRefresh() override { Step(QStringLiteral("refresh")); }

private:
    void Step(const QString& what)
    {
        // The entry is written before the throw, which is why the failing dataset appears in the
        // expected journal even though it never opens.
        Journal() << QStringLiteral("%1 %2 (%3)").arg(what, objectName(), CursorNow());
        if (FFailing)
            throw Exception(QStringLiteral("%1 of %2 failed").arg(what, objectName()));
    }
    bool FFailing;
};

// Gives the three data messages readable names; any other id is shown as its number, as with
// WM_USER + 7 later.
QString MessageName(quint32 msg)
{
    if (msg == OpenDataMsg)
        return QStringLiteral("OpenData");
    if (msg == CloseDataMsg)
        return QStringLiteral("CloseData");
    if (msg == RefreshDataMsg)
        return QStringLiteral("RefreshData");
    return QString::number(msg);
}

// A tree of objects with datasets at several depths, one that fails and one owned by a dataset:
//   root: a, box { b, failing, c { below } }, d { e (owned by dataset d) }
class DataSetWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOthRtnsUnit();
        CreateApplicationWindow();
        // The earlier hook is kept so TearDown can put it back. Every message is journaled first,
        // and only then passed to the test's onMessage, if one is set.
        FPreviousHook = SetAppMessageHook([this](const TAppMessage& m, bool&) {
            Journal() << QStringLiteral("message %1").arg(MessageName(m.Msg));
            if (onMessage)
                onMessage(m);
        });
        // Cleared after the hook is installed, so the journal starts empty for each test.
        Journal().clear();
        root = std::make_unique<QObject>();
        new TTestDataSet(QStringLiteral("a"), root.get());
        QObject* box = new QObject(root.get());
        new TTestDataSet(QStringLiteral("b"), box);
        new TTestDataSet(QStringLiteral("failing"), box, true);
        QObject* c = new QObject(box);
        new TTestDataSet(QStringLiteral("below"), c);
        // d is both a dataset and the owner of e; the expectations show the walk does not descend
        // into datasets.
        TTestDataSet* d = new TTestDataSet(QStringLiteral("d"), root.get());
        new TTestDataSet(QStringLiteral("e"), d);
    }
    void TearDown() override
    {
        root.reset();
        SetAppMessageHook(FPreviousHook);
        // Nothing the walk posted may still be on its way to the next test.
        QCoreApplication::processEvents();
    }

    // findChild searches recursively, so it also finds nested datasets such as below and e; it
    // gives null for one that has been deleted.
    TTestDataSet* Find(const char* name) const { return root->findChild<TTestDataSet*>(QString::fromLatin1(name)); }

    // Lets anything still on its way arrive and gives the journal so far.
    QStringList Settled()
    {
        // The predicate never holds, so this always waits out the full 200 timeout.
        testsupport::waitUntil([] { return false; }, 200);
        return Journal();
    }

    std::unique_ptr<QObject> root;
    // Optional per-test reaction, called by the hook after the message is journaled.
    std::function<void(const TAppMessage&)> onMessage;

private:
    TAppMessageHook FPreviousHook;
};

} // namespace

TEST_F(DataSetWalkTest, OpensInOwnershipOrderAndTheHookSeesEachMessageBeforeTheNextStep)
{
    // Each successful open is followed by its own message before the next dataset's step, and
    // every step runs under the wait cursor.
    ForEachDataSet(root.get(), DataSetOpen);
    const QStringList expected = {
        QStringLiteral("open a (wait)"), QStringLiteral("message OpenData"),
        QStringLiteral("open b (wait)"), QStringLiteral("message OpenData"),
        QStringLiteral("open failing (wait)"), // swallowed: no message, the walk goes on
        QStringLiteral("open below (wait)"), QStringLiteral("message OpenData"),
        QStringLiteral("open d (wait)"), QStringLiteral("message OpenData"),
        // e belongs to the dataset d: not walked
    };
    EXPECT_EQ(Settled(), expected);
    // The wait cursor is gone once the walk ends, even though one dataset threw.
    EXPECT_EQ(CursorNow(), QStringLiteral("none"));
    EXPECT_TRUE(Find("a")->Active());
    EXPECT_FALSE(Find("failing")->Active());
    EXPECT_FALSE(Find("e")->Active());
}

TEST_F(DataSetWalkTest, ActsOnlyOnDataSetsInTheStateTheActionChanges)
{
    Find("b")->Open();
    // Only b and d are active, so they are the only ones refresh and close may touch.
    Find("d")->Open();
    Journal().clear();

    ForEachDataSet(root.get(), DataSetRefresh);
    EXPECT_EQ(Settled(), QStringList({ QStringLiteral("refresh b (wait)"), QStringLiteral("message RefreshData"),
                             QStringLiteral("refresh d (wait)"), QStringLiteral("message RefreshData") }));
    Journal().clear();

    CloseDataSets(root.get());
    EXPECT_EQ(Settled(), QStringList({ QStringLiteral("close b (wait)"), QStringLiteral("message CloseData"),
                             QStringLiteral("close d (wait)"), QStringLiteral("message CloseData") }));
    Journal().clear();

    // Closing closed datasets, or an unknown action, does nothing at all: not even the pending
    // messages are processed.
    PostToApplicationWindow(platform::WM_USER + 7);
    CloseDataSets(root.get());
    ForEachDataSet(root.get(), 3);
    EXPECT_TRUE(Journal().isEmpty()) << qPrintable(Journal().join(QLatin1Char('|')));
    EXPECT_EQ(Settled(), QStringList({ QStringLiteral("message %1").arg(platform::WM_USER + 7) }));
    EXPECT_FALSE(Find("a")->Active());
}

TEST_F(DataSetWalkTest, RootWithoutDataSetsPostsNothing)
{
    QObject empty;
    new QObject(new QObject(&empty));
    ForEachDataSet(&empty, DataSetOpen);
    ForEachDataSet(nullptr, DataSetOpen);
    EXPECT_TRUE(Settled().isEmpty());
    EXPECT_EQ(CursorNow(), QStringLiteral("none"));
}

TEST_F(DataSetWalkTest, KeepsTheCursorThatShowedBefore)
{
    // A cursor already on the override stack must survive the walk.
    QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    ForEachDataSet(root.get(), DataSetOpen);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QApplication::restoreOverrideCursor();
    // Removing the test's own cursor leaves none, so the walk removed every cursor it set.
    EXPECT_EQ(CursorNow(), QStringLiteral("none"));
}

TEST_F(DataSetWalkTest, AHandlerThatDeletesALaterDataSetDuringTheWalkIsSafe)
{
    QPointer<QObject> d = Find("d");
    // Deletes d at the first message, which comes right after a opens, before the walk reaches d.
    onMessage = [&](const TAppMessage&) { delete d.data(); };
    ForEachDataSet(root.get(), DataSetOpen);
    EXPECT_TRUE(d.isNull());
    // d was never opened, so the walk did not act on the deleted object.
    EXPECT_FALSE(Settled().contains(QStringLiteral("open d (wait)")));
}

TEST_F(DataSetWalkTest, CloseAllDataSetsClosesUnderEveryObjectAndWindowOfTheApplication)
{
    auto* module = new QObject(QCoreApplication::instance()); // a data module
    TTestDataSet* inModule = new TTestDataSet(QStringLiteral("in module"), module);
    TTestDataSet* ofApplication = new TTestDataSet(QStringLiteral("of application"), QCoreApplication::instance());
    QWidget form;
    TTestDataSet* onForm = new TTestDataSet(QStringLiteral("on form"), &form);
    for (TDataSet* ds : { static_cast<TDataSet*>(inModule), static_cast<TDataSet*>(ofApplication), static_cast<TDataSet*>(onForm) })
        ds->Open();
    Journal().clear();

    CloseAllDataSets();
    EXPECT_FALSE(inModule->Active());
    EXPECT_FALSE(onForm->Active());
    // Only the dataset owned directly by the application object stays open.
    EXPECT_TRUE(ofApplication->Active()); // only what the application's objects own is walked
    EXPECT_EQ(Settled().count(QStringLiteral("message CloseData")), 2);
    EXPECT_EQ(CursorNow(), QStringLiteral("none"));
    // Both are owned by the application object and would outlive the test otherwise; the form and
    // its dataset are destroyed with the stack.
    delete module;
    delete ofApplication;
}
