/*
 * Exercises TLogger end to end: how files are named by day or by creation time, the title block,
 * batching, the size and count limits, message types and their counts, and how errors are reported
 * and recovered from. The fixture fixes the default locale so day and AM/PM names come out fixed.
 * It hands each logger a clock that reads FNow and a computer name of "host1", so file names and
 * title blocks can be written out in full. Files are compared as raw bytes, with CR LF line ends.
 * The last test drives the processor's log writer through PelvorParts and the real clock.
 */
#include "TestSupport.h"
#include "core/uAppContext.h"
#include "processor/uLogger.h"
#include "processor/uPelvorParts.h"
#include "uSysUtils.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The rule line above and below the title block and around a count report: 43 '=' characters.
const QByteArray Frame(43, '=');

// Builds the expected title block: frame, heading, four tab-separated fields each ending in CR LF,
// and a closing frame.
QByteArray Title(const QByteArray& when, const QByteArray& computer, const QByteArray& user, const QByteArray& program)
{
    return Frame + "\r\nLog Creation Info:\r\n    Date Time:\t" + when + "\r\n    Computer:\t" + computer
        + "\r\n    User:\t" + user + "\r\n    Program:\t" + program + "\r\n" + Frame + "\r\n";
}

// Returns the message of the Exception that f raises, or a marker text, so that a missing raise
// shows up in the comparison instead of passing silently.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English (United States) makes titles read "Tue, 05Mar2024, 02:30:15 PM"; TearDown puts
        // the system locale back so other tests are not affected.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Tuesday 5 March 2024, 14:30:15: the start time for every logger made by MakeLogger.
        FNow = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // A logger on the test folder with a clock the test moves; FStepMs advances it on every read.
    std::unique_ptr<TLogger> MakeLogger()
    {
        auto logger = std::make_unique<TLogger>();
        // Each clock read returns FNow and then moves it on by FStepMs; with the default of 0,
        // every read inside one test sees the same instant until the test sets FNow itself.
        logger->SetClock([this] {
            const QDateTime now = FNow;
            FNow = FNow.addMSecs(FStepMs);
            return now;
        });
        logger->SetComputerNameSource([] { return QStringLiteral("host1"); });
        logger->SetFilePath(FDir.path());
        return logger;
    }
    QString path(const QString& name) const { return FDir.filePath(name); }
    QStringList LogFiles() const { return QDir(FDir.path()).entryList({ "*" }, QDir::Files, QDir::Name); }
    // The count limit ranks files by modification time, so old files get a chosen time after they
    // are written.
    void MakeOldFile(const QString& name, const QDateTime& modified)
    {
        writeFile(path(name), "old\r\n");
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QTemporaryDir FDir;
    QDateTime FNow;
    qint64 FStepMs = 0;
};

} // namespace

// With LogByDate the file is named prefix + yyyyMMdd + ".Log"; the title block opens only a new
// file.
TEST_F(LoggerTest, ProcessorConfigurationWritesOneTitledFilePerDay)
{
    // The same setup is made twice to stand for two runs of the program on one day.
    const auto configure = [this] {
        auto logger = MakeLogger();
        logger->SetPrefix("Pelvor_");
        logger->SetMaxCount(10);
        logger->SetBatchUpdate(false);
        logger->SetLogByDate(true);
        logger->SetTitleUser("ann");
        logger->SetTitleProgram("Pelvor");
        return logger;
    };
    {
        auto logger = configure();
        logger->LogMsg("", "first", ilRoot);
        // Written at once, without batching.
        EXPECT_EQ(readFile(path("Pelvor_20240305.Log")),
                  Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "ann", "Pelvor") + "first\r\n");
    }
    {
        // A later run of the same day appends below, without a new title.
        auto logger = configure();
        logger->LogMsg("", "second", ilRoot);
        // After the clock passes midnight the next entry goes to the new day's file, which gets
        // its own title; 00:05:09 reads as 12:05:09 AM.
        FNow = QDateTime(QDate(2024, 3, 6), QTime(0, 5, 9));
        logger->LogMsg("", "next day", ilRoot);
    }
    EXPECT_EQ(readFile(path("Pelvor_20240305.Log")),
              Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "ann", "Pelvor") + "first\r\nsecond\r\n");
    EXPECT_EQ(readFile(path("Pelvor_20240306.Log")),
              Title("Wed, 06Mar2024, 12:05:09 AM", "host1", "ann", "Pelvor") + "next day\r\n");
    EXPECT_EQ(LogFiles(), QStringList({ "Pelvor_20240305.Log", "Pelvor_20240306.Log" }));
}

TEST_F(LoggerTest, ComputerWithoutANameShowsUnknown)
{
    auto logger = MakeLogger();
    logger->SetComputerNameSource([] { return QString(); });
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->LogMsg("", "x", ilRoot);
    EXPECT_TRUE(readFile(path("20240305.Log")).contains("    Computer:\tUnknown\r\n"));
}

TEST_F(LoggerTest, CountLimitDeletesTheOldestLogFilesOfAnyPrefix)
{
    // Traced: the ".Log" and ".log" files of both prefixes count, notes.txt does not, so there are
    // six with the new file; a limit of 3 keeps the newest three (new, Pelvor_e, Other_d) and
    // deletes a, b and c.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    MakeOldFile("Pelvor_a.Log", base.addSecs(1));
    MakeOldFile("Other_b.Log", base.addSecs(2));
    MakeOldFile("Pelvor_c.Log", base.addSecs(3));
    MakeOldFile("Other_d.log", base.addSecs(4));
    MakeOldFile("Pelvor_e.Log", base.addSecs(5));
    MakeOldFile("notes.txt", base);

    auto logger = MakeLogger();
    logger->SetPrefix("Pelvor_");
    logger->SetMaxCount(3);
    logger->SetBatchUpdate(false);
    logger->SetLogByDate(true);
    logger->LogMsg("", "x", ilRoot);
    EXPECT_EQ(LogFiles(), QStringList({ "Other_d.log", "Pelvor_20240305.Log", "Pelvor_e.Log", "notes.txt" }));
}

TEST_F(LoggerTest, ADayFileMadeAgainCountsOnce)
{
    // The day's file already exists, so the first entry appends to it; with old.Log that makes two
    // files, at the limit of 2.
    MakeOldFile("old.Log", QDateTime::currentDateTime().addDays(-5));
    MakeOldFile("20240305.Log", QDateTime::currentDateTime().addDays(-1));
    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->SetMaxCount(2);
    logger->LogMsg("", "a", ilRoot);
    // Removed while the program runs, the day's file is made again at the next entry.
    ASSERT_TRUE(QFile::remove(path("20240305.Log")));
    logger->LogMsg("", "b", ilRoot);
    // Had the remade day file been counted as a second file, old.Log would have been deleted.
    EXPECT_EQ(LogFiles(), QStringList({ "20240305.Log", "old.Log" }));
}

TEST_F(LoggerTest, FileKeysSortByTimeAsNumbers)
{
    // 1999 has fewer digits in milliseconds than 2024; compared as text it would look newer.
    MakeOldFile("y1999.Log", QDateTime(QDate(1999, 6, 1), QTime(12, 0)));
    MakeOldFile("y2020.Log", QDateTime(QDate(2020, 6, 1), QTime(12, 0)));
    MakeOldFile("y2023.Log", QDateTime(QDate(2023, 6, 1), QTime(12, 0)));
    auto logger = MakeLogger();
    logger->SetMaxCount(3);
    logger->SetBatchUpdate(false);
    logger->SetLogByDate(true);
    logger->LogMsg("", "x", ilRoot);
    EXPECT_EQ(LogFiles(), QStringList({ "20240305.Log", "y2020.Log", "y2023.Log" }));
}

// The count is kept only within 0..512 and the size within 0..1024; anything else is stored as 0,
// which means no limit.
TEST_F(LoggerTest, LimitsOutsideTheirRangeMeanNoLimit)
{
    TLogger logger;
    logger.SetMaxCount(513);
    EXPECT_EQ(logger.MaxCount(), 0);
    logger.SetMaxCount(512);
    EXPECT_EQ(logger.MaxCount(), 512);
    logger.SetMaxCount(-1);
    EXPECT_EQ(logger.MaxCount(), 0);
    logger.SetMaxSize(1025);
    EXPECT_EQ(logger.MaxSize(), 0);
    logger.SetMaxSize(1024);
    EXPECT_EQ(logger.MaxSize(), 1024);
    logger.SetMaxSize(-5);
    EXPECT_EQ(logger.MaxSize(), 0);

    // A count limit stored as 0 deletes nothing.
    for (int i = 0; i < 4; ++i)
        MakeOldFile(QStringLiteral("old%1.Log").arg(i), QDateTime::currentDateTime().addDays(-i - 1));
    // Four old files plus the new day file: all five stay.
    auto dated = MakeLogger();
    dated->SetMaxCount(513);
    dated->SetLogByDate(true);
    dated->SetBatchUpdate(false);
    dated->LogMsg("", "x", ilRoot);
    EXPECT_EQ(LogFiles().size(), 5);
}

TEST_F(LoggerTest, DefaultsAndTheDefaultFolder)
{
    TLogger logger;
    // The default folder lies under the program's folder and exists once the logger is
    // constructed.
    const QString folder = QCoreApplication::applicationDirPath() + "/Temp/Log/";
    EXPECT_EQ(logger.FilePath(), folder);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(logger.Indent(), liFour);
    EXPECT_EQ(logger.BatchSize(), 10);
    EXPECT_TRUE(logger.BatchUpdate());
    EXPECT_TRUE(logger.Titled());
    EXPECT_FALSE(logger.LogByDate());
    EXPECT_EQ(logger.GrandTotal(), 0);
    // The path is trimmed and given a trailing slash.
    logger.SetFilePath("  " + FDir.path() + "  ");
    EXPECT_EQ(logger.FilePath(), FDir.path() + "/");
}

TEST_F(LoggerTest, RotatingFileIsBatchedUntilBatchSize)
{
    // Without LogByDate the file is named prefix + ddMMMyyyyhhmmss + ".Log" from the clock at the
    // moment the file is made.
    auto logger = MakeLogger();
    logger->SetPrefix("R_");
    logger->SetBatchSize(3);
    logger->LogMsg("", "one", ilRoot);
    logger->LogMsg("", "two", ilRoot);
    EXPECT_EQ(LogFiles(), QStringList { "R_05Mar2024143015.Log" });
    EXPECT_EQ(logger->FullFileName(), path("R_05Mar2024143015.Log"));
    // The user and program fields stay empty when they are not set.
    const QByteArray title = Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "", "");
    // The batch is still open: the two lines are not in the file yet.
    EXPECT_EQ(readFile(path("R_05Mar2024143015.Log")), title);
    logger->LogMsg("", "three", ilRoot);
    EXPECT_EQ(readFile(path("R_05Mar2024143015.Log")), title + "one\r\ntwo\r\nthree\r\n");
    logger->LogMsg("", "four", ilRoot);
    // SubmitBatch writes an open batch before it reaches BatchSize.
    logger->SubmitBatch();
    EXPECT_EQ(readFile(path("R_05Mar2024143015.Log")), title + "one\r\ntwo\r\nthree\r\nfour\r\n");
    logger->LogMsg("", "five", ilRoot);
    logger.reset(); // freeing the logger ends the batch
    EXPECT_TRUE(readFile(path("R_05Mar2024143015.Log")).endsWith("four\r\nfive\r\n"));
}

TEST_F(LoggerTest, ANewLoggerTitlesItsFirstEntryIntoAnExistingRotatingFile)
{
    // A 5-byte file of the prefix, below the 1 KiB limit, is written into instead of a new one
    // being made; the logger puts its title block before its first entry there.
    MakeOldFile("R_01Jan2024000000.Log", QDateTime::currentDateTime().addSecs(-60));
    auto logger = MakeLogger();
    logger->SetPrefix("R_");
    logger->SetMaxSize(1);
    logger->SetBatchUpdate(false);
    logger->SetTitleUser("bob");
    logger->LogMsg("", "appended", ilRoot);
    EXPECT_EQ(readFile(path("R_01Jan2024000000.Log")),
              "old\r\n" + Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "bob", "") + "appended\r\n");
}

TEST_F(LoggerTest, SizeLimitStartsANewChainedFile)
{
    // The size limit is counted in KiB: 1 means the file is full from 1024 bytes. Each line takes
    // 102 bytes with CR LF, so about eleven lines fill it.
    auto logger = MakeLogger();
    logger->SetPrefix("R_");
    logger->SetMaxSize(1);
    logger->SetChained(true);
    logger->SetBatchUpdate(false);
    const QString line(100, QLatin1Char('x'));
    for (int i = 0; i < 20 && QFileInfo(path("R_05Mar2024143015.Log")).size() < 1024; ++i)
        logger->LogMsg("", line, ilRoot);
    ASSERT_GE(QFileInfo(path("R_05Mar2024143015.Log")).size(), 1024);
    EXPECT_EQ(LogFiles(), QStringList { "R_05Mar2024143015.Log" });
    // One second later, so the next file gets a name of its own; the full file ends with a Next
    // File Name marker that has no line break, and the new one starts with a Previous File Name
    // line before its title.
    FNow = FNow.addSecs(1);
    logger->LogMsg("", "new file", ilRoot);
    EXPECT_EQ(LogFiles(), QStringList({ "R_05Mar2024143015.Log", "R_05Mar2024143016.Log" }));
    EXPECT_TRUE(readFile(path("R_05Mar2024143015.Log")).endsWith(line.toLatin1() + "\r\n======  Next File Name: R_05Mar2024143016.Log  ======"));
    const QByteArray second = readFile(path("R_05Mar2024143016.Log"));
    EXPECT_TRUE(second.startsWith("======  Previous File Name: R_05Mar2024143015.Log  ======\r\n" + Frame + "\r\n"));
    EXPECT_TRUE(second.endsWith(Frame + "\r\nnew file\r\n"));
}

// A 2 KiB limit is 2048 bytes, with no title block: the first line of 998 'w' plus CR LF gives
// 1000 bytes.
TEST_F(LoggerTest, SizeLimitWithBatchingClosesTheBatchAtTheLimit)
{
    // The limit counts bytes as they lie in the file: a line of 49 "é" takes 100 bytes, as one of
    // 98 "y" does.
    for (const QString& line : {QString(98, QLatin1Char('y')), QString(49, QChar(0xE9))}) {
        SCOPED_TRACE(line.left(1).toStdString());
        QTemporaryDir dir;
        auto logger = MakeLogger();
        logger->SetFilePath(dir.path());
        logger->SetTitled(false);
        logger->SetMaxSize(2);
        logger->SetBatchSize(100);
        logger->LogMsg("", QString(998, QLatin1Char('w')), ilRoot); // 1000 bytes
        logger->SubmitBatch();
        const QString file = logger->FullFileName();
        ASSERT_EQ((line + "\r\n").toUtf8().size(), 100);
        for (int i = 0; i < 10; ++i)
            logger->LogMsg("", line, ilRoot);
        // Ten lines of 100 bytes make 2000 < 2048, so they still wait in the batch.
        EXPECT_EQ(QFileInfo(file).size(), 1000);
        // 1000 + 11 * 100 reaches 2048 bytes: the batch ends long before 100 lines.
        logger->LogMsg("", line, ilRoot);
        EXPECT_EQ(QFileInfo(file).size(), 2100);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        FNow = FNow.addSecs(1);
    }
}

// Every clock read moves 300 ms on, so the second file is made within 14:30:15 and still gets the
// next second's name.
TEST_F(LoggerTest, NamesOfFilesMadeInTheSameSecondAreOneSecondApart)
{
    FStepMs = 300;
    auto logger = MakeLogger();
    logger->SetMaxSize(1);
    logger->SetBatchUpdate(false);
    logger->SetTitled(false);
    // 1102 bytes is over 1 KiB, so the next entry starts a new file.
    logger->LogMsg("", QString(1100, QLatin1Char('z')), ilRoot);
    logger->LogMsg("", "second file", ilRoot);
    EXPECT_EQ(LogFiles(), QStringList({ "05Mar2024143015.Log", "05Mar2024143016.Log" }));
    EXPECT_EQ(readFile(path("05Mar2024143016.Log")), "second file\r\n");
}

// The clock stays at 14:30:15. The file named for that second exists and the newest one is over
// the limit at 2000 bytes, so the name search moves past both taken seconds to 143017 instead of
// waiting for the clock.
TEST_F(LoggerTest, AClockThatDoesNotMoveOnCannotFreezeTheLogger)
{
    // As after the clock was set back: the names of the next seconds are taken already.
    MakeOldFile("05Mar2024143015.Log", QDateTime::currentDateTime().addSecs(-10));
    MakeOldFile("05Mar2024143016.Log", QDateTime::currentDateTime().addSecs(-5));
    auto logger = MakeLogger();
    logger->SetMaxSize(1);
    logger->SetMaxCount(5);
    logger->SetBatchUpdate(false);
    logger->SetTitled(false);
    QFile::resize(path("05Mar2024143016.Log"), 2000);
    logger->LogMsg("", "x", ilRoot);
    EXPECT_EQ(readFile(path("05Mar2024143017.Log")), "x\r\n");
}

TEST_F(LoggerTest, AVanishedRotatingFileIsForgottenNotAnEndlessError)
{
    // The new file after the vanished one is named from the clock at that entry (14:30:20) and
    // gets a title block.
    auto logger = MakeLogger();
    logger->SetMaxSize(1);
    logger->SetBatchUpdate(false);
    logger->LogMsg("", "a", ilRoot);
    ASSERT_EQ(LogFiles(), QStringList { "05Mar2024143015.Log" });
    QFile::remove(path("05Mar2024143015.Log"));
    FNow = FNow.addSecs(5);
    logger->LogMsg("", "b", ilRoot);
    ASSERT_EQ(LogFiles(), QStringList { "05Mar2024143020.Log" });
    EXPECT_TRUE(readFile(path("05Mar2024143020.Log")).endsWith(Frame + "\r\nb\r\n"));
}

// The indent step times the level: liTwo at ilTwo gives 4 spaces and liSixteen at ilOne gives 16.
// Every line of a message is indented, and a trailing CR LF adds one more indented empty line.
TEST_F(LoggerTest, IndentationAndTimeStamps)
{
    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->SetTitled(false);
    logger->SetIndent(liTwo);
    logger->LogMsg("", "a\r\nb", ilTwo);
    logger->LogMsg("", "c\r\n", ilTwo);
    EXPECT_EQ(logger->IndentLevel(), ilTwo);
    logger->SetIndent(liSixteen);
    logger->LogMsg("", "d", ilOne);
    // Timed adds "[hh:mm:ss], ", DateTimed adds the "[ddMMMyyyy]" stamp before it, and type "S"
    // adds "Success: ".
    logger->SetTimed(true);
    logger->LogMsg("", "timed", ilRoot);
    logger->SetDateTimed(true);
    logger->LogMsg("S", "both", ilRoot);
    EXPECT_EQ(readFile(path("20240305.Log")),
              "    a\r\n    b\r\n    c\r\n    \r\n" + QByteArray(16, ' ') + "d\r\n[14:30:15], timed\r\n"
              "[05Mar2024][14:30:15], Success: both\r\n");
}

TEST_F(LoggerTest, MessageTypesCountsAndTheirErrors)
{
    // Type letters match without regard to case or surrounding spaces; a blank type writes a plain
    // line that is not counted, so the total is 2 errors + 5 successes = 7.
    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->SetTitled(false);
    logger->SetTimed(true);
    logger->LogMsg("e", "one", ilRoot);
    logger->LogMsg(" E ", "two", ilRoot);
    for (int i = 0; i < 5; ++i)
        logger->LogMsg("s", "ok", ilRoot);
    logger->LogMsg("  ", "plain", ilRoot);
    EXPECT_EQ(logger->GrandTotal(), 7);
    // The error shows the abbreviation untrimmed, hence the two spaces before "q".
    EXPECT_EQ(ErrorOf([&] { logger->LogMsg(" q", "x", ilRoot); }),
              "TLogger.TypedMsg Error:\r\nMessage Type abbreviation not found:  q");

    // The count report is framed, right-aligns each count to width 13 and is not time-stamped,
    // although Timed stays on for later entries.
    logger->LogMsgCounts();
    EXPECT_TRUE(logger->Timed());
    logger->LogMsg("", "after", ilRoot);
    const QByteArray expected = "[14:30:15], Error: one\r\n[14:30:15], Error: two\r\n"
        + QByteArray("[14:30:15], Success: ok\r\n").repeated(5) + "[14:30:15], plain\r\n"
        + Frame + "\r\nRecord Counts: \r\n            2 Error\r\n            0 Warning\r\n            5 Success\r\n"
        + "            7 Grand Total\r\n" + Frame + "\r\n[14:30:15], after\r\n";
    EXPECT_EQ(readFile(path("20240305.Log")), expected);

    // A blank abbreviation is ignored; " N " is stored as N, while the description keeps its
    // leading space, which shows as ",  Note: ".
    logger->AddMsgType("  ", "ignored");
    EXPECT_EQ(ErrorOf([&] { logger->AddMsgType("e", "Other"); }),
              "TLogger.AddMsgType Error:\r\nMessage Type already exists: e -- Other");
    EXPECT_EQ(ErrorOf([&] { logger->AddMsgType("N", " \t"); }),
              "TLogger.AddMsgType Error:\r\nBlank Message Type description not allowed");
    logger->AddMsgType(" N ", " Note");
    logger->LogMsg("n", "x", ilRoot);
    EXPECT_TRUE(readFile(path("20240305.Log")).endsWith("[14:30:15],  Note: x\r\n"));
    EXPECT_EQ(logger->GrandTotal(), 8);

    // ClearMsgCounts zeroes the counts. AddDefMsgTypes also resets them, from 1 back to 0, and
    // drops the added N type.
    logger->ClearMsgCounts();
    EXPECT_EQ(logger->GrandTotal(), 0);
    logger->LogMsg("n", "x", ilRoot);
    logger->AddDefMsgTypes();
    EXPECT_EQ(logger->GrandTotal(), 0);
    EXPECT_EQ(ErrorOf([&] { logger->LogMsg("N", "x", ilRoot); }),
              "TLogger.TypedMsg Error:\r\nMessage Type abbreviation not found: N");
    // With no types left, the count report is just an empty line.
    logger->ClearMsgTypes();
    logger->SetTimed(false);
    logger->LogMsgCounts(); // no types: an empty report line
    EXPECT_TRUE(readFile(path("20240305.Log")).endsWith("Note: x\r\n\r\n"));
}

TEST_F(LoggerTest, AnUnwritableFolderIsReportedAndTheLoggerRecovers)
{
    // A file stands where the folder would have to be made, so "blocker/logs" cannot be created;
    // all four combinations of day files and batching must raise on every entry and then work once
    // the path changes.
    writeFile(path("blocker"), "a file where the folder should be");
    for (const bool byDate : { true, false }) {
        for (const bool batched : { true, false }) {
            SCOPED_TRACE(QStringLiteral("byDate %1 batched %2").arg(byDate).arg(batched).toStdString());
            auto logger = MakeLogger();
            logger->SetLogByDate(byDate);
            logger->SetBatchUpdate(batched);
            logger->SetMaxCount(3);
            logger->SetFilePath(path("blocker/logs"));
            EXPECT_THROW(logger->LogMsg("", "lost", ilRoot), EInOutError);
            EXPECT_THROW(logger->LogMsg("", "lost again", ilRoot), EInOutError);

            const QString good = path(QStringLiteral("good%1%2").arg(byDate).arg(batched));
            logger->SetFilePath(good);
            logger->LogMsg("", "kept", ilRoot);
            logger->SubmitBatch();
            const QStringList files = QDir(good).entryList(QDir::Files);
            ASSERT_EQ(files.size(), 1);
            // Only the title and "kept": lost entries are not carried over to the new folder.
            EXPECT_TRUE(readFile(good + "/" + files.first()).endsWith(Frame + "\r\nkept\r\n"));
        }
    }
}

// Writes to /dev/full fail for lack of space, so the batch holding "lost" cannot be written when
// the folder changes. The change still takes effect although SetFilePath raises.
TEST_F(LoggerTest, AFailedBatchCloseOnAFolderChangeLeavesNoOldNamesForTheNewFolder)
{
    // The day's file of the first folder takes no bytes: its batch cannot be written out.
    ASSERT_TRUE(QDir(FDir.path()).mkpath("a"));
    ASSERT_TRUE(QFile::link("/dev/full", path("a/20240305.Log")));
    MakeOldFile("a/x.Log", QDateTime::currentDateTime().addDays(-10));
    ASSERT_TRUE(QDir(FDir.path()).mkpath("b"));
    MakeOldFile("b/x.Log", QDateTime::currentDateTime().addSecs(-60));
    MakeOldFile("b/y.Log", QDateTime::currentDateTime().addDays(-5));

    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetMaxCount(2);
    logger->SetFilePath(path("a"));
    logger->LogMsg("", "lost", ilRoot);
    EXPECT_THROW(logger->SetFilePath(path("b")), EInOutError);
    EXPECT_EQ(logger->FilePath(), path("b/"));

    // The new folder is counted on its own: its oldest file goes, its newest stays.
    logger->LogMsg("", "kept", ilRoot);
    logger->SubmitBatch();
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Files, QDir::Name), QStringList({ "20240305.Log", "x.Log" }));
}

TEST_F(LoggerTest, ATitleThatCannotBeMadeLeavesNoUntitledDayFile)
{
    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    // A computer name source that throws makes the title fail, and the day file must not be left
    // behind without it.
    logger->SetComputerNameSource([]() -> QString { throw Exception("no name"); });
    EXPECT_THROW(logger->LogMsg("", "lost", ilRoot), Exception);
    EXPECT_TRUE(LogFiles().isEmpty());
    logger->SetComputerNameSource([] { return QStringLiteral("host1"); });
    logger->LogMsg("", "kept", ilRoot);
    EXPECT_EQ(readFile(path("20240305.Log")), Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "", "") + "kept\r\n");
}

TEST_F(LoggerTest, ARemovedLogFolderIsMadeAgain)
{
    auto logger = MakeLogger();
    logger->SetFilePath(path("logs"));
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->LogMsg("", "a", ilRoot);
    ASSERT_TRUE(QDir(path("logs")).removeRecursively());
    // A day later, so the entry needs a new day file, which is written into the folder made again.
    FNow = FNow.addDays(1);
    logger->LogMsg("", "b", ilRoot);
    EXPECT_TRUE(readFile(path("logs/20240306.Log")).endsWith("b\r\n"));
}

TEST_F(LoggerTest, TextIsWrittenInUtf8)
{
    auto logger = MakeLogger();
    logger->SetLogByDate(true);
    logger->SetBatchUpdate(false);
    logger->SetTitleUser(QStringLiteral("Zoë"));
    logger->SetTitleProgram(QStringLiteral("Ωmega"));
    logger->LogMsg("", QStringLiteral("Zoë – Ωmega 日本"), ilRoot);
    logger->LogMsg("", QStringLiteral("Café € Œ 漢 😀 \u0081"), ilRoot);
    // Non-ASCII text, including U+0081 as C2 81, is written as UTF-8 in both the title and the
    // entries.
    EXPECT_EQ(readFile(path("20240305.Log")), Title("Tue, 05Mar2024, 02:30:15 PM", "host1", "Zo\xC3\xAB", "\xCE\xA9mega")
                                                 + "Zo\xC3\xAB \xE2\x80\x93 \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\r\n"
                                                   "Caf\xC3\xA9 \xE2\x82\xAC \xC5\x92 \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xC2\x81\r\n");
}

TEST_F(LoggerTest, OwnerFreesTheLogger)
{
    QPointer<TLogger> logger;
    {
        QObject owner;
        // The QObject parent deletes the logger along with itself, which the QPointer shows by
        // turning null.
        logger = new TLogger(&owner);
        logger->SetFilePath(FDir.path());
        ASSERT_FALSE(logger.isNull());
    }
    EXPECT_TRUE(logger.isNull());
}

TEST(PelvorOperationLog, TheDaysFileOpensWithTheTitleBlockAndKeepsTheFileCount)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Logs/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three old day files, 9, 8 and 7 days old; with the new day file and a limit of 2 only
    // Pelvor_20200103 stays.
    for (int i = 1; i <= 3; ++i) {
        writeFile(folder + QStringLiteral("Pelvor_2020010%1.Log").arg(i), "old\r\n");
        QFile f(folder + QStringLiteral("Pelvor_2020010%1.Log").arg(i));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(i - 10), QFileDevice::FileModificationTime));
    }
    TPelvorOpt option;
    option.SetLogFilePath(folder);
    option.SetLogFileMaxCount(2);

    // The date is read before and after the writes, since the day may change between them at
    // midnight.
    const QString dayBefore = QDate::currentDate().toString("yyyyMMdd");
    const TDispatcher::TLogWriter write = PelvorParts({}).MakeLogWriter(option);
    write("12:00:00, Start\r\n");
    write(QStringLiteral("12:00:01, Zoë – Ωmega 日本\r\n"));
    const QString dayAfter = QDate::currentDate().toString("yyyyMMdd");

    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_EQ(files.first(), "Pelvor_20200103.Log");
    EXPECT_TRUE(files.last() == "Pelvor_" + dayBefore + ".Log" || files.last() == "Pelvor_" + dayAfter + ".Log");
    const QByteArray bytes = readFile(folder + files.last());
    EXPECT_TRUE(bytes.contains("12:00:01, Zo\xC3\xAB \xE2\x80\x93 \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\r\n")) << "the subject exactly, in UTF-8";
    const QStringList lines = QString::fromUtf8(bytes).split("\r\n");
    // Seven title lines, then each entry followed by an empty piece (its own CR LF plus the
    // logger's), and a last empty piece after the final CR LF: 7 + 5 = 12.
    ASSERT_EQ(lines.size(), 12) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], QString(43, '='));
    EXPECT_EQ(lines[1], "Log Creation Info:");
    EXPECT_TRUE(QRegularExpression("^    Date Time:\t\\S+, \\d\\d\\S+\\d{4}, \\d\\d:\\d\\d:\\d\\d (AM|PM)$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("    Computer:\t"));
    EXPECT_EQ(lines[4], "    User:\tUnKnow");
    EXPECT_EQ(lines[5], "    Program:\t" + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(lines[6], QString(43, '='));
    // The processor's line ends with its own line break, so an empty line follows each entry.
    EXPECT_EQ(lines.mid(7), QStringList({ "12:00:00, Start", "", QStringLiteral("12:00:01, Zoë – Ωmega 日本"), "", "" }));
}
