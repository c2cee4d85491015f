// The start-up body in this process: the registered messages, the registry keys, the chained
// switch, and the hourglass put back when a step stops the start-up.
#include "ClientTestSupport.h"
#include "client/uStartupStop.h"
#include "platform/uRegistry.h"
#include "util/Zstrrtns.h"
#include <QApplication>

using clienttest::TStartupFolder;

// One start-up run stops at its first folder question, and the test checks everything that was
// done before that stop.
TEST(InitGlobals, RegistersDeletesTheOldKeyAndPutsTheCursorBackWhenAStepStops)
{
    platform::TRegistry registry(platform::HKEY_LOCAL_MACHINE);
    // The same value is written under two different subkeys of one root. Afterwards the first
    // subkey is gone, while the second stays and becomes FormInfoKey.
    registry.WriteInteger(QStringLiteral("Software\\Olvane\\Quendal\\20011121\\FormInfo\\TQuendalForm"), QStringLiteral("Top"), 5);
    registry.WriteInteger(QStringLiteral("Software\\Olvane\\Quendal\\20020701\\FormInfo\\TQuendalForm"), QStringLiteral("Top"), 7);
    // No answers are queued, so the first question gets No. InitGlobals then points the globals at
    // the application's folder rather than this temporary one.
    TStartupFolder folder; // questions answered No
    // This precondition means the check after the throw shows that the start-up removed its own
    // override cursor.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);

    // The test program's folder has no "Temp/": the first question stops the start-up.
    EXPECT_THROW(InitGlobals({ QStringLiteral("/chained") }), EStartupStopped);
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The question names the application's own folder, because InitGlobals sets ExePath itself.
    EXPECT_EQ(folder.Questions, QStringList { QStringLiteral("Cannot Find Temporary Files :%1Temp/\r.. Create ?").arg(programFolder) });
    // The hourglass is taken down even though EStartupStopped left InitGlobals early.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_FALSE(registry.KeyExists(QStringLiteral("Software\\Olvane\\Quendal\\20011121")));
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("Software\\Olvane\\Quendal\\20020701\\FormInfo")));
    EXPECT_EQ(FormInfoKey, QStringLiteral("Software\\Olvane\\Quendal\\20020701\\FormInfo"));
    EXPECT_EQ(MainIniFileName, programFolder + QStringLiteral("Quendal.ini"));
    EXPECT_EQ(UserIniFileName, programFolder + QStringLiteral("QuenUser.ini"));
    EXPECT_EQ(ProjectVar->ExePath, programFolder);
    // "/chained" was read from the arguments before the stop.
    EXPECT_TRUE(ChainedStart);
    EXPECT_FALSE(ProjectVar->Passed);

    // Registering a name again returns the number it already has, so these equalities show
    // InitGlobals registered exactly these names.
    EXPECT_EQ(SysCloseMsg, RegisterAppMessage(QStringLiteral("Olvane Quendal System Close")));
    EXPECT_EQ(ShowWindowMsg, RegisterAppMessage(QStringLiteral("Olvane Quendal ShowWindow ") + QCoreApplication::applicationFilePath()));
    EXPECT_EQ(ReleaseResourceMsg, RegisterAppMessage(QStringLiteral("Olvane Quendal Release Resource")));
    EXPECT_EQ(ClosingQuendalMsg, RegisterAppMessage(QStringLiteral("Closing Quendal System")));
    EXPECT_GE(SysCloseMsg, 0xC000);
}

TEST(InitGlobals, TheChainedSwitchInAnyCaseWithBlanksAroundIt)
{
    // The switch matches after blanks and tabs are trimmed, in any letter case and at any argument
    // position. Extra text or a different prefix character does not match.
    const struct {
        QStringList Arguments;
        bool Chained;
    } cases[] = {
        { { QStringLiteral("/CHAINED") }, true },
        { { QStringLiteral(" /chained ") }, true },
        { { QStringLiteral("1"), QStringLiteral("\t/Chained") }, true },
        { { QStringLiteral("/chained x") }, false },
        { { QStringLiteral("-chained") }, false },
        { {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(IsChainedStart(c.Arguments), c.Chained);
        // IsChainedStart also stores its result in ChainedStart, which each case overwrites,
        // including with false.
        EXPECT_EQ(ChainedStart, c.Chained);
    }
}
