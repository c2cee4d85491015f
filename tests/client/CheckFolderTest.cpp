// The folder checks of the start-up, answered by the test: Yes makes one level, a folder whose
// parent is missing cannot be made, No stops; the texts are translated piece by piece with the
// path left as it is.
#include "ClientTestSupport.h"
#include "client/uStartupStop.h"
#include "util/zInter.h"

using clienttest::TStartupFolder;

// Each case queues one answer for the single question CheckFolder asks. All three cases expect the
// same question text, so the answer changes only what happens after the question, never what is
// asked.
TEST(CheckFolder, AnsweredYesNoAndWithoutItsParent)
{
    const struct {
        const char* Name;
        // This path is relative to the temporary folder. With "missing/PostOfc/" the parent
        // "missing" does not exist, so even a Yes cannot make the folder: CheckFolder creates one
        // level only.
        const char* Folder; // below the program folder
        bool Answer;
        bool Stops;
        const char* Message;
        bool Made;
    } cases[] = {
        { "yes makes the folder", "Temp/", true, false, nullptr, true },
        { "no stops without a message", "Temp/", false, true, nullptr, false },
        { "yes without the parent cannot make it", "missing/PostOfc/", true, true, "Cannot create Post Office Files.. Exiting Appplication", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartupFolder folder;
        // The confirm box takes answers from the front of this list and answers No once the list
        // is empty.
        folder.Answers = { c.Answer };
        const QString path = folder.Folder() + QLatin1String(c.Folder);
        bool stopped = false;
        // CheckFolder reports a stop only by throwing EStartupStopped. A normal return means the
        // folder was already there or has just been made.
        try {
            CheckFolder(path, QStringLiteral("Post Office Files"));
        } catch (const EStartupStopped&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.Stops);
        // The question joins the fixed text, the caption, " :", the full path exactly as passed,
        // and "\r.. Create ?".
        EXPECT_EQ(folder.Questions, QStringList { QStringLiteral("Cannot Find Post Office Files :") + path + QStringLiteral("\r.. Create ?") });
        EXPECT_EQ(folder.Messages, c.Message ? QStringList { QLatin1String(c.Message) } : QStringList());
        // Exists checks for a directory on disk. Made being false after a No therefore proves that
        // No also leaves the disk unchanged.
        EXPECT_EQ(folder.Exists(QLatin1String(c.Folder)), c.Made);
    }
}

TEST(CheckFolder, AnExistingFolderIsNotAskedFor)
{
    TStartupFolder folder;
    ASSERT_TRUE(folder.MakeDir(QStringLiteral("Temp")));
    CheckFolder(folder.Folder() + QStringLiteral("Temp/"), QStringLiteral("Temporary Files"));
    // An existing folder raises no question at all, so the empty Answers list is never touched.
    EXPECT_TRUE(folder.Questions.isEmpty());
}

// The post office's sub-folders as another program made them on a file system that tells letter
// case apart: the one folder that differs only in case is taken; of two, neither is.
TEST(CheckFolder, ASubFolderDifferingOnlyInLetterCaseIsTaken)
{
    TStartupFolder folder;
    const QString po = folder.Folder() + QStringLiteral("po/");
    for (const char* sub : { "po/Inbox", "po/OutBox", "po/SentItems", "po/InboxError", "po/drafts", "po/DRAFTS" })
        ASSERT_TRUE(folder.MakeDir(QLatin1String(sub)));
    // The directories are set in the spelling the client expects. The disk has "Inbox" where
    // "InBox" is expected, and two drafts folders that differ only in letter case.
    ProjectVar->PostOfficeDataDirectory = po;
    ProjectVar->InBoxDataDirectory = po + QStringLiteral("InBox/");
    ProjectVar->OutBoxDataDirectory = po + QStringLiteral("OutBox/");
    ProjectVar->SentItemsDataDirectory = po + QStringLiteral("SentItems/");
    ProjectVar->InboxErrorDataDirectory = po + QStringLiteral("InboxError/");
    ProjectVar->DraftsDataDirectory = po + QStringLiteral("Drafts/");
    // This single No answers the only question asked, the one for Drafts. Neither case variant of
    // Drafts is taken, so that check asks and then stops.
    folder.Answers = { false };
    EXPECT_THROW(CheckPostOfficeFolders(), EStartupStopped);
    // InBox is rewritten to the one on-disk spelling, while OutBox, which already matches exactly,
    // stays as it was.
    EXPECT_EQ(ProjectVar->InBoxDataDirectory, po + QStringLiteral("Inbox/"));
    EXPECT_EQ(ProjectVar->OutBoxDataDirectory, po + QStringLiteral("OutBox/"));
    EXPECT_EQ(ProjectVar->DraftsDataDirectory, po + QStringLiteral("Drafts/"));
    EXPECT_EQ(folder.Questions, QStringList { QStringLiteral("Cannot Find Drafts Files :") + po + QStringLiteral("Drafts/\r.. Create ?") });
}

TEST(CheckFolder, EachFixedPieceIsTranslatedByItselfThePathIsNot)
{
    TStartupFolder folder;
    // Each line maps a source text to its translation, with "~|~" between them. "missing" has a
    // translation too, yet the expected question keeps "missing" in the path, so the path is never
    // translated.
    folder.Write(QStringLiteral("lang.txt"),
        "Cannot Find~|~Introuvable :\n.. Create ?~|~.. Creer ?\nCannot create~|~Impossible de creer\n"
        ".. Exiting Appplication~|~.. Fin\nIn Box Files~|~Boite\nmissing~|~absent\n");
    // Write expands "%P" to the temporary folder, so the language file is named by its absolute
    // path.
    folder.Write(QStringLiteral("Language.INI"), "[Setup]\nRecStrFileName=%Plang.txt\n");
    InitInterUnit(folder.Folder() + QStringLiteral("Language.INI"));
    folder.Answers = { true };
    const QString path = folder.Folder() + QStringLiteral("missing/InBox/");
    EXPECT_THROW(CheckFolder(path, TranslateText(QStringLiteral("In Box Files"))), EStartupStopped);
    // The fixed pieces come out translated, the caption as the caller translated it, and the path
    // exactly as passed.
    EXPECT_EQ(folder.Questions, QStringList { QStringLiteral("Introuvable :Boite :") + path + QStringLiteral("\r.. Creer ?") });
    EXPECT_EQ(folder.Messages, QStringList { QStringLiteral("Impossible de creerBoite.. Fin") });
    // The language setting is put back to no file so that later tests in this process see
    // untranslated texts.
    folder.Write(QStringLiteral("Language.INI"), "[Setup]\nRecStrFileName=\n");
    LoadLanguageFile();
}
