/*
 * Tests the other routines: the yes/no confirmation, both with a real message box and with a
 * replaceable box function, the data message ids registered by name, hiding every form, and
 * deleting machine keys with their subkeys. For the real box, AnswerNextBox arms a polling timer
 * before the blocking call. The timer then fires inside the box's own modal loop, records what it
 * saw in a TSeenBox and answers. The tests share the application override cursor, the registry
 * file under HKEY_LOCAL_MACHINE and the installed box function, which each test puts back as it
 * found it.
 */
#include "../platform/BusHelperProcess.h"
#include "platform/uMessageBus.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "util/Zothrtns.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using platform::HKEY_LOCAL_MACHINE;
using platform::TRegistry;

namespace {

Qt::CursorShape CursorShapeNow()
{
    const QCursor* c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::BitmapCursor; // BitmapCursor: none set
}

// What the real box showed when the timer answered it.
struct TSeenBox {
    // Stays false when the timer never met a visible box; the test asserts on it before reading
    // the other fields.
    bool found = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Same sentinel CursorShapeNow returns when no override cursor is set.
    Qt::CursorShape cursor = Qt::BitmapCursor;
};

// Answers the next modal message box as soon as it is up: clicks the button, or rejects the box
// (Escape, the window's close button) when button is NoButton.
void AnswerNextBox(QMessageBox::StandardButton button, TSeenBox& seen)
{
    // The timer has no parent, so it outlives this function and keeps running inside the modal
    // loop of the box the caller opens next.
    auto* poll = new QTimer;
    // seen is held by reference, so the caller's TSeenBox must live until the box is answered; in
    // the tests it is a local that lives past the ConfirmYesNo call.
    QObject::connect(poll, &QTimer::timeout, [poll, button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Before the box is up the modal widget is null or not a message box; returning keeps the
        // poll going every 20 ms.
        if (!box || !box->isVisible())
            return;
        // Stopped before answering so the slot cannot run again on the closing box; deleteLater
        // because the timer cannot be deleted inside its own slot.
        poll->stop();
        poll->deleteLater();
        seen.found = true;
        seen.icon = box->icon();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        // Read while the box is up, to see which cursor ConfirmYesNo shows during the question.
        seen.cursor = CursorShapeNow();
        // A rejection stands for Escape or the close button; the cases expect false for it.
        if (button == QMessageBox::NoButton)
            box->reject();
        else
            box->button(button)->click();
    });
    poll->start(20);
}

} // namespace

TEST(ConfirmYesNo, RealWarningBoxAnsweredByATimer)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); // the hourglass is showing
    const struct {
        QMessageBox::StandardButton answer;
        bool expected;
    } cases[] = { { QMessageBox::Yes, true }, { QMessageBox::No, false }, { QMessageBox::NoButton, false } };
    for (const auto& c : cases) {
        TSeenBox seen;
        AnswerNextBox(c.answer, seen);
        // AnswerNextBox comes first because ConfirmYesNo blocks until the box closes.
        EXPECT_EQ(ConfirmYesNo(QStringLiteral("Create folder /tmp/x?")), c.expected) << c.answer;
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.text, QStringLiteral("Create folder /tmp/x?"));
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.cursor, Qt::ArrowCursor); // the default cursor while it asks
        EXPECT_EQ(CursorShapeNow(), Qt::WaitCursor); // and the hourglass again afterwards
    }
    QApplication::restoreOverrideCursor();
    // An empty override stack after one restore shows ConfirmYesNo left its own cursor changes
    // balanced.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ConfirmYesNo, ReplaceableBoxAndTheCursorComesBackAlsoOnError)
{
    QString asked;
    // The previous function is kept so the real box is back for later tests.
    TConfirmYesNoBox previous = SetConfirmYesNoBox([&](const QString& msg) {
        asked = msg;
        return msg == QStringLiteral("yes please");
    });
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("yes please")));
    EXPECT_EQ(asked, QStringLiteral("yes please"));
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("no thanks")));

    // A throwing box checks that the wait cursor is put back when the question fails.
    SetConfirmYesNoBox([](const QString&) -> bool { throw Exception(QStringLiteral("the box failed")); });
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        ConfirmYesNo(QStringLiteral("?"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("the box failed"));
    }
    EXPECT_EQ(CursorShapeNow(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    SetConfirmYesNoBox(previous);
}

TEST(DataMessages, NamedByTheExecutablePathAndEqualInEveryProcess)
{
    // Registers the three message ids from the executable path.
    InitOthRtnsUnit();
    const QString exe = QCoreApplication::applicationFilePath();
    const struct {
        quint16 id;
        const char* word;
    } messages[] = { { OpenDataMsg, "OpenData" }, { CloseDataMsg, "CloseData" }, { RefreshDataMsg, "RefreshData" } };
    for (const auto& m : messages) {
        // 0xC000 is the lowest id a registered name gets, as this check requires.
        EXPECT_GE(m.id, 0xC000) << m.word;
        // Another process registering the same name gets the same id.
        bustest::THelper other({ QStringLiteral("register"), exe + QLatin1String(m.word) });
        const QString there = other.ReadLine();
        ASSERT_FALSE(there.isEmpty()) << m.word;
        // Masked to 16 bits because the ids here are quint16.
        EXPECT_EQ(there.toUInt() & 0xFFFF, m.id) << m.word;
    }
    EXPECT_NE(OpenDataMsg, CloseDataMsg);
    EXPECT_NE(CloseDataMsg, RefreshDataMsg);
    EXPECT_NE(OpenDataMsg, RefreshDataMsg);

    // A copy of the program in another folder has ids of its own.
    bustest::THelper copy({ QStringLiteral("register"), QStringLiteral("/elsewhere/") + QFileInfo(exe).fileName() + QStringLiteral("OpenData") });
    EXPECT_NE(copy.ReadLine().toUInt() & 0xFFFF, OpenDataMsg);

    // The start-up runs once per program; running it again changes nothing.
    const quint16 open = OpenDataMsg;
    InitOthRtnsUnit();
    EXPECT_EQ(OpenDataMsg, open);
}

TEST(HideAllForms, HidesVisibleWindowsOfTheApplicationButNotMdiChildren)
{
    QWidget normal;
    QWidget stayOnTop(nullptr, Qt::WindowStaysOnTopHint);
    QMainWindow mdiParent;
    auto* area = new QMdiArea;
    mdiParent.setCentralWidget(area);
    QMdiSubWindow* mdiChild = area->addSubWindow(new QWidget);
    QWidget invisible;
    QWidget ownerForm;
    // Having a parent, this window is left visible by HideAllForms even though its owner is
    // hidden.
    QWidget ownedForm(&ownerForm, Qt::Window); // a window owned by a form, not by the application
    for (QWidget* w : { &normal, &stayOnTop, static_cast<QWidget*>(&mdiParent), &ownerForm, &ownedForm })
        w->show();
    mdiChild->show();
    // Shown and then hidden, so the owner is not visible when HideAllForms runs.
    ownerForm.hide();

    HideAllForms();
    EXPECT_FALSE(normal.isVisible());
    EXPECT_FALSE(stayOnTop.isVisible());
    EXPECT_FALSE(mdiParent.isVisible());
    EXPECT_FALSE(mdiChild->isHidden()); // hidden with its parent, never by itself
    // Never shown; it must stay hidden, not be touched.
    EXPECT_FALSE(invisible.isVisible());
    EXPECT_TRUE(ownedForm.isVisible());
}

TEST(DeleteMachineKey, DeletesTheKeyWithEverythingBelowIt)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString old = QStringLiteral("Software\\Olvane\\Quendal\\20011121");
    reg.WriteInteger(old, QStringLiteral("NeedSaveStatus"), 1);
    reg.WriteInteger(old + QStringLiteral("\\FormInfo\\frmMain\\frmMain\\FormState"), QStringLiteral("Top"), 40);
    // A sibling key that must survive the deletion of old.
    reg.WriteInteger(QStringLiteral("Software\\Olvane\\Quendal\\20020701\\FormInfo"), QStringLiteral("NeedSaveStatus"), 0);
    // Its name starts with the old key's last segment, so deletion must match whole segments, not
    // a string prefix.
    reg.WriteInteger(QStringLiteral("Software\\Olvane\\Quendal\\200111210"), QStringLiteral("Kept"), 2);
    ASSERT_TRUE(reg.KeyExists(old + QStringLiteral("\\FormInfo")));

    EXPECT_TRUE(DeleteMachineKey(old));
    EXPECT_FALSE(reg.KeyExists(old));
    EXPECT_FALSE(reg.KeyExists(old + QStringLiteral("\\FormInfo\\frmMain")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Software\\Olvane\\Quendal\\20020701\\FormInfo"), QStringLiteral("NeedSaveStatus"), -1), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Software\\Olvane\\Quendal\\200111210"), QStringLiteral("Kept"), -1), 2);

    // A missing key is no error; separators at the ends or doubled change nothing.
    EXPECT_TRUE(DeleteMachineKey(old));
    reg.WriteInteger(old, QStringLiteral("NeedSaveStatus"), 1);
    // Leading, trailing and doubled backslashes resolve to the same key as old.
    EXPECT_TRUE(DeleteMachineKey(QStringLiteral("\\Software\\\\Olvane\\Quendal\\20011121\\")));
    EXPECT_FALSE(reg.KeyExists(old));
    EXPECT_TRUE(DeleteMachineKey(QStringLiteral("Software\\Olvane\\Quendal")));
    // With nothing else left, the emptied ancestors go too, up to Software.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software")));
}

TEST(DeleteMachineKey, FalseWhenTheKeyCannotBeDeleted)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    const QString key = QStringLiteral("Software\\Olvane\\Locked");
    reg.WriteInteger(key, QStringLiteral("Value"), 1);
    // An empty name means the root, which is refused.
    EXPECT_FALSE(DeleteMachineKey(QString())); // the root itself stays
    {
        // The file is unwritable only inside this scope; where that cannot be arranged, the test
        // is skipped.
        testsupport::UnwritableFile unwritable(reg.FileName());
        if (!unwritable.Ok())
            GTEST_SKIP() << "the registry file cannot be made unwritable here";
        EXPECT_FALSE(DeleteMachineKey(key));
    }
    EXPECT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(key));
    // The refused deletion does not happen later with the next write either.
    reg.WriteInteger(QStringLiteral("Software\\Olvane\\Other"), QStringLiteral("Value"), 2);
    EXPECT_TRUE(testsupport::readFile(reg.FileName()).contains("Locked"));
    EXPECT_TRUE(DeleteMachineKey(key));
    EXPECT_FALSE(testsupport::readFile(reg.FileName()).contains("Locked"));
}
