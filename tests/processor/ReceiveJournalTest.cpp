// The receiver's journal: what a killed pass left half written is removed at the next Open, what
// was stored stays recorded until forgotten, and a journal with no records leaves no file.
#include "TestSupport.h"
#include "platform/uSysUtils.h"
#include "processor/uReceiveJournal.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder, and the journal file lives in that folder under the
// name TReceiveJournal::FileName(), so no test sees another's records.
class ReceiveJournalTest : public ::testing::Test {
protected:
    // The folder path ends in a slash because Open is given it in this form and Path joins bare
    // names straight onto it.
    QString Folder() const { return dir.path() + QLatin1Char('/'); }
    QString Path(const QString& name) const { return Folder() + name; }
    QString JournalPath() const { return Folder() + TReceiveJournal::FileName(); }
    // A file as the receiver writes one: announced in the journal, then created.
    void Write(TReceiveJournal& journal, const QString& name)
    {
        // The entry is added before the file is created, so every file this pass puts on disk is
        // already named in the journal at any moment a kill could come.
        journal.AddFile(Path(name));
        testsupport::writeFile(Path(name), "data");
    }

    QTemporaryDir dir;
};

TEST_F(ReceiveJournalTest, FilesOfTheUnfinishedMessageRemovedAtTheNextOpen)
{
    {
        // A pass that dies: the journal as it was at the kill is put back after the object has gone.
        TReceiveJournal journal;
        journal.Open(Folder());
        Write(journal, QStringLiteral("copy-1.tmp"));
        Write(journal, QStringLiteral("stored.bin"));
        Write(journal, QStringLiteral("stored.xml"));
        // copy-1.tmp is gone before its message is stored, so settling a message must not depend
        // on its files still being there.
        QFile::remove(Path(QStringLiteral("copy-1.tmp")));
        journal.AddStored(QStringLiteral("user@host:110"), "uid-1");
        Write(journal, QStringLiteral("failed.bin"));
        QFile::remove(Path(QStringLiteral("failed.bin")));
        // DropFiles settles the entry for failed.bin, so the unrelated file of that name written
        // later must survive the next Open.
        journal.DropFiles();
        Write(journal, QStringLiteral("copy-2.tmp"));
        Write(journal, QStringLiteral("half (1).bin"));
        // A line break inside a name checks that entries are written encoded, so one name cannot
        // become two journal lines.
        Write(journal, QStringLiteral("name with\nline break.bin"));
        // The bytes are taken before Close because Close may rewrite or remove the journal;
        // writing them back afterwards leaves the folder as a killed pass would.
        const QByteArray atKill = testsupport::readFile(JournalPath());
        journal.Close();
        testsupport::writeFile(JournalPath(), atKill);
    }
    testsupport::writeFile(Path(QStringLiteral("failed.bin")), "someone else's file of that name");

    // A fresh object reads the restored journal. It removes only the files of the message never
    // stored or dropped, and it keeps the stored records.
    TReceiveJournal next;
    next.Open(Folder());
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("stored.bin"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("stored.xml"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("failed.bin")))) << "settled before the kill";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("copy-2.tmp"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("half (1).bin"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("name with\nline break.bin"))));
    EXPECT_TRUE(next.IsStored(QStringLiteral("user@host:110"), "uid-1"));
    EXPECT_FALSE(next.IsStored(QStringLiteral("other@host:110"), "uid-1"));
    EXPECT_FALSE(next.IsStored(QStringLiteral("user@host:110"), "uid-2"));
}

TEST_F(ReceiveJournalTest, TwoMessagesInWorkSettledEachOnItsOwn)
{
    {
        // One message is written while the next one is fetched; the first is stored, then the
        // pass dies: the next message's file goes, the stored one's stay.
        TReceiveJournal journal;
        journal.Open(Folder());
        // Numbered messages let files be settled per message; a caller that passes no number works
        // with message 0.
        const int written = journal.NewMessage();
        const int fetched = journal.NewMessage();
        EXPECT_NE(written, fetched);
        // copy-1.tmp is announced but never created, so Open must cope with a named file that does
        // not exist.
        journal.AddFile(Path(QStringLiteral("copy-1.tmp")), written);
        Write(journal, QStringLiteral("unused"));  // message 0: a caller without numbers
        QFile::remove(Path(QStringLiteral("unused")));
        journal.DropFiles();
        journal.AddFile(Path(QStringLiteral("copy-2.tmp")), fetched);
        testsupport::writeFile(Path(QStringLiteral("copy-2.tmp")), "data");
        journal.AddFile(Path(QStringLiteral("first.bin")), written);
        testsupport::writeFile(Path(QStringLiteral("first.bin")), "data");
        journal.AddStored(QStringLiteral("user@host:110"), "uid-1", written);
        journal.MakeDurable();
        const int third = journal.NewMessage();
        journal.AddFile(Path(QStringLiteral("copy-3.tmp")), third);
        testsupport::writeFile(Path(QStringLiteral("copy-3.tmp")), "data");
        QFile::remove(Path(QStringLiteral("copy-3.tmp")));
        // Only the third message is dropped. The file of that name written next must stay, while
        // the still open copy-2.tmp of the fetched message is removed at the next Open.
        journal.DropFiles(third);
        testsupport::writeFile(Path(QStringLiteral("copy-3.tmp")), "someone else's file of that name");
        const QByteArray atKill = testsupport::readFile(JournalPath());
        journal.Close();
        testsupport::writeFile(JournalPath(), atKill);
    }
    TReceiveJournal next;
    next.Open(Folder());
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("first.bin"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("copy-2.tmp")))) << "not settled when the pass died";
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("copy-3.tmp")))) << "settled before the kill";
    EXPECT_TRUE(next.IsStored(QStringLiteral("user@host:110"), "uid-1"));
    // Numbers handed out after Open stay above 0, so they never mix with the unnumbered message.
    EXPECT_GT(next.NewMessage(), 0);
}

TEST_F(ReceiveJournalTest, LineCutShortByAKillIsIgnored)
{
    testsupport::writeFile(Path(QStringLiteral("kept.bin")), "data");
    // "F <path>" without its line end: the file it announced was never begun.
    testsupport::writeFile(JournalPath(), "S user%40host%3A110 uid-1\nF " + Path(QStringLiteral("kept.bin")).toUtf8());
    TReceiveJournal journal;
    journal.Open(Folder());
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("kept.bin"))));
    EXPECT_TRUE(journal.IsStored(QStringLiteral("user@host:110"), "uid-1"));
}

TEST_F(ReceiveJournalTest, RecordsKeptUntilForgottenThenNoFileLeft)
{
    {
        TReceiveJournal journal;
        journal.Open(Folder());
        journal.AddStored(QStringLiteral("user@host:110"), "uid-1");
        // A key with a space checks that keys are encoded on the journal line.
        journal.AddStored(QStringLiteral("user@host:110"), "uid 2");
        journal.AddStored(QStringLiteral("other@host:110"), "uid-1");
        journal.Close();
    }
    TReceiveJournal journal;
    journal.Open(Folder());
    EXPECT_EQ(journal.StoredKeys(QStringLiteral("user@host:110")), (QSet<QByteArray>{"uid-1", "uid 2"}));
    // Forgetting a key that was never recorded, here "unknown", is simply ignored.
    journal.Forget(QStringLiteral("user@host:110"), {"uid-1", "uid 2", "unknown"});
    journal.Close();
    // A record for the other account remains, so the journal file is kept.
    EXPECT_TRUE(QFileInfo::exists(JournalPath()));
    journal.Open(Folder());
    EXPECT_TRUE(journal.StoredKeys(QStringLiteral("user@host:110")).isEmpty());
    EXPECT_TRUE(journal.IsStored(QStringLiteral("other@host:110"), "uid-1"));
    journal.Forget(QStringLiteral("other@host:110"), {"uid-1"});
    journal.Close();
    // With no records left, Close leaves no journal. The hidden-file check below shows no
    // temporary or backup file stays behind either.
    EXPECT_FALSE(QFileInfo::exists(JournalPath()));
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ReceiveJournalTest, MissingFolderRefusesToRecord)
{
    TReceiveJournal journal;
    // Open on a missing folder does not throw; each later attempt to record throws EInOutError
    // instead.
    journal.Open(Folder() + QStringLiteral("missing/"));
    EXPECT_THROW(journal.AddFile(Path(QStringLiteral("missing/a.bin"))), EInOutError);
    EXPECT_THROW(journal.AddStored(QStringLiteral("user@host:110"), "uid-1"), EInOutError);
    // The same object opened with an empty path also refuses to record.
    journal.Open(QString());
    EXPECT_THROW(journal.AddFile(QStringLiteral("a.bin")), EInOutError);
}

} // namespace
