// The durable record of sent outbox files: what it keeps survives any file name, a damaged line
// costs only that line, and a file is recognised by its content, not by its name alone.
#include "TestSupport.h"
#include "processor/uSentOutboxRecord.h"
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test gets its own temporary folder; Logs() and Outbox() are paths below it, and the folders
// are made only when something is written there.
class SentOutboxRecordTest : public ::testing::Test {
protected:
    QString Logs() const { return FDir.path() + QStringLiteral("/Logs/"); }
    QString Outbox() const { return FDir.path() + QStringLiteral("/Outbox/"); }
    // Writes the file before identifying it, so the entry describes the content just written;
    // SentCopy is left empty, as for a file that has no copy yet.
    TSentOutboxEntry Sent(const QString& name, const QByteArray& content)
    {
        writeFile(Outbox() + name, content);
        return TSentOutboxEntry { IdentifyOutboxFile(Outbox(), name), QString() };
    }
    // QTemporaryDir removes the folder and everything in it when the fixture ends.
    QTemporaryDir FDir;
};

} // namespace

TEST_F(SentOutboxRecordTest, EntriesSurviveAnyNameAndAReplaceKeepsOnePerFile)
{
    TSentOutboxRecord record(Logs());  // the folder is made on the first write
    // The name holds a tab, a percent sequence, a line break and a non-ASCII letter: characters
    // that could split a tab-separated line or be read back decoded.
    const QString odd = QStringLiteral("tab\there %25 new\nline ü.xml");
    ASSERT_TRUE(record.Put(Sent(odd, "one")).isEmpty());
    ASSERT_TRUE(record.Put(Sent(QStringLiteral("b.xml"), "two")).isEmpty());
    // The same file put again with a SentCopy replaces its first entry instead of adding one,
    // which is why two entries are expected, not three.
    TSentOutboxEntry copied = Sent(odd, "one");
    copied.SentCopy = FDir.path() + QStringLiteral("/SentFiles/\t copy.xml");
    ASSERT_TRUE(record.Put(copied).isEmpty());

    // A fresh record over the same folder reads what was written to disk, not what the first
    // object holds in memory.
    const QList<TSentOutboxEntry> entries = TSentOutboxRecord(Logs()).Entries();
    ASSERT_EQ(entries.size(), 2);
    const TSentOutboxEntry* found = TSentOutboxRecord::Find(entries, RecordedOutboxFolder(Outbox()), odd);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SentCopy, copied.SentCopy);
    // 3 is the byte count of "one".
    EXPECT_EQ(found->File.Size, 3);
    EXPECT_TRUE(TSentOutboxRecord::Matches(*found, QFileInfo(Outbox() + odd)));
    // The folder must match exactly: with an "x" appended it is another folder, so nothing is
    // found although the name matches.
    EXPECT_EQ(TSentOutboxRecord::Find(entries, RecordedOutboxFolder(Outbox()) + QStringLiteral("x"), odd), nullptr);

    ASSERT_TRUE(record.Remove(RecordedOutboxFolder(Outbox()), { odd }).isEmpty());
    EXPECT_EQ(record.Entries().size(), 1);
    EXPECT_EQ(record.Entries().value(0).File.Name, QStringLiteral("b.xml"));
}

TEST_F(SentOutboxRecordTest, SameNameSizeAndTimeButOtherContentIsAnotherFile)
{
    const TSentOutboxEntry entry = Sent(QStringLiteral("m.xml"), "abc");
    const QDateTime time = QFileInfo(Outbox() + QStringLiteral("m.xml")).lastModified();
    // "xyz" has the same length as "abc", and the modification time is set back below, so name,
    // size and time all equal the record and only the content differs.
    writeFile(Outbox() + QStringLiteral("m.xml"), "xyz");
    QFile file(Outbox() + QStringLiteral("m.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(TSentOutboxRecord::Matches(entry, QFileInfo(Outbox() + QStringLiteral("m.xml"))));
}

TEST_F(SentOutboxRecordTest, DamagedLinesAreLeftOutAndAForeignFileReadsAsEmpty)
{
    TSentOutboxRecord record(Logs());
    ASSERT_TRUE(record.Put(Sent(QStringLiteral("good.xml"), "good")).isEmpty());
    QByteArray text = readFile(record.Path());
    // The first appended line has too few fields; the second has a field that is not a number.
    text += "half\ta line\n";
    text += "%2Ff\tn.xml\tnot a number\t1\tabc\t\n";
    writeFile(record.Path(), text);
    ASSERT_EQ(record.Entries().size(), 1);
    EXPECT_EQ(record.Entries().value(0).File.Name, QStringLiteral("good.xml"));

    writeFile(record.Path(), "something else entirely\n");
    EXPECT_TRUE(record.Entries().isEmpty());
    // An empty folder path gives no entries, and Put on it returns an error text instead of the
    // empty string that means success.
    EXPECT_TRUE(TSentOutboxRecord(QString()).Entries().isEmpty());
    EXPECT_FALSE(TSentOutboxRecord(QString()).Put(Sent(QStringLiteral("x.xml"), "x")).isEmpty());
}
