// The global window's message hook in this process: what it answers, what it passes on to the
// hook it replaced, and that it compares only the low 16 bits of a message number.
#include "ClientTestSupport.h"
#include "client/fGlobalForm.h"
#include "util/Zstrrtns.h"
#include "util/zInter.h"
#include <QCoreApplication>
#include <QWidget>

namespace {

// The fixture registers the same message names the form uses, so the tests can send those numbers.
// It also installs a recording hook for the form to chain to.
class TGlobalFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOthRtnsUnit();
        RestoreMsg = RegisterAppMessage(QStringLiteral("Quendal Restore Message"));
        // The ShowWindow name includes the executable's full path, so each program file registers
        // a number of its own.
        ShowWindowMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal ShowWindow ") + QCoreApplication::applicationFilePath());
        SysCloseMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal System Close"));
        ReleaseResourceMsg = RegisterAppMessage(QStringLiteral("Olvane Quendal Release Resource"));
        // This recorder stands for the hook a TGlobalForm replaces. It keeps each message number
        // and the handled flag it receives, so the tests can see exactly what was passed on.
        FPrevious = SetAppMessageHook([this](const TAppMessage& m, bool& handled) {
            Passed << m.Msg;
            PassedHandled << handled;
        });
    }
    // Putting the earlier hook back means no fixture's recorder outlives the fixture.
    void TearDown() override { SetAppMessageHook(FPrevious); }

    QList<quint32> Passed;
    QList<bool> PassedHandled;

private:
    TAppMessageHook FPrevious;
};

} // namespace

TEST_F(TGlobalFormTest, TheDataMessagesStopHereOtherMessagesGoToTheEarlierHook)
{
    TGlobalForm form;
    const quint32 other = RegisterAppMessage(QStringLiteral("Some other program's message"));
    // Each number is sent twice: once through RunAppMessageHook, which reaches the form's
    // installed hook, and once straight to HandleAppMessage. Adding 0x10000 or 0x30000 changes
    // only bits above the low 16, so CloseDataMsg + 0x10000 still counts as a data message.
    for (const quint32 msg : { quint32(CloseDataMsg), quint32(OpenDataMsg), quint32(CloseDataMsg) + 0x10000, other, other + 0x30000 }) {
        bool handled = false;
        RunAppMessageHook(msg, 0, 0);
        form.HandleAppMessage({ msg, 0, 0 }, handled);
        EXPECT_FALSE(handled);
    }
    // The three data messages stop at the form. Only the two forms of the other message reach the
    // earlier hook, twice each, with their full 32-bit numbers unchanged.
    EXPECT_EQ(Passed, (QList<quint32> { other, other, other + 0x30000, other + 0x30000 }));
    // The flag the earlier hook receives is false every time, and the loop shows the form leaves
    // it false as well.
    EXPECT_EQ(PassedHandled, (QList<bool> { false, false, false, false }));
}

TEST_F(TGlobalFormTest, RestoreAndShowBringTheMinimisedWindowBack)
{
    TGlobalForm form;
    // Adding 0x10000 to the ShowWindow number shows that the low-16-bit comparison holds for
    // restoring too.
    for (const quint32 msg : { quint32(RestoreMsg), quint32(ShowWindowMsg) + 0x10000 }) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Quendal"));
        window.showMinimized();
        ASSERT_TRUE(window.isMinimized());
        bool handled = false;
        form.HandleAppMessage({ msg, 0, 0 }, handled);
        // The window is never handed to the form, yet it leaves the minimised state, so the form
        // finds the window by itself.
        EXPECT_FALSE(window.isMinimized());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(handled);
    }
    // Restore and show messages are handled here and never passed on.
    EXPECT_TRUE(Passed.isEmpty());
}

TEST_F(TGlobalFormTest, ItsHookIsReplacedByTheEarlierOneWhenItGoes)
{
    {
        TGlobalForm form;
        RunAppMessageHook(CloseDataMsg, 0, 0);
    }
    RunAppMessageHook(CloseDataMsg, 0, 0);
    // Only the send made after the form is gone reaches the recorder, because the form's hook
    // stopped CloseDataMsg while the form lived.
    EXPECT_EQ(Passed, QList<quint32> { quint32(CloseDataMsg) });
}

TEST_F(TGlobalFormTest, TheLanguageMessageTranslatesEveryWindowAgain)
{
    clienttest::TStartupFolder folder;
    folder.Write(QStringLiteral("lang.txt"), "Quendal Test Window~|~Fenetre\n");
    folder.Write(QStringLiteral("Language.INI"), "[Setup]\nRecStrFileName=\n");
    InitInterUnit(folder.Folder() + QStringLiteral("Language.INI"));
    TGlobalForm form;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quendal Test Window"));
    window.show();
    // The language file is switched on only after the window is shown with its untranslated title.
    // The title can therefore change only through the message.
    folder.Write(QStringLiteral("Language.INI"), "[Setup]\nRecStrFileName=%Plang.txt\n");
    LoadLanguageFile();
    bool handled = false;
    form.HandleAppMessage({ quint32(LanguageChangingMsg()), 0, 0 }, handled);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Fenetre"));
    // The language setting is reset so that later tests are untranslated.
    folder.Write(QStringLiteral("Language.INI"), "[Setup]\nRecStrFileName=\n");
    LoadLanguageFile();
}
