/*
 * Tests the mail-file move helpers. NextFreeFileName picks a name that is not yet taken in a
 * folder, and MoveMailFile moves a file under that name and reports a TMoveOutcome with Result,
 * Target and Error. The first test checks the choice of name from a table of cases. The second
 * checks that an existing target is never overwritten and that a failed move leaves the source in
 * place. The third checks that a move onto /dev/shm copies a multi-megabyte file completely before
 * deleting the source. Each test builds its own folders inside a QTemporaryDir, so nothing carries
 * over between tests.
 */
#include "TestSupport.h"
#include "processor/uMailFileMove.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MailFileMove, NextFreeNameKeepsTheTimeStampForm)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Each case lists the files present before the call, the requested name and the name expected
    // back. A 14-digit name moves on by one second: 20261212101010 taken gives ...11, and with
    // ...1231235959 and the next second both taken the result is ...0101000001. Any other name
    // gets _1, _2 and so on before the extension.
    const struct {
        QStringList taken;
        QString name;
        QString expected;
    } cases[] = {
        { {}, "20261212101010.xml", "20261212101010.xml" },
        { { "20261212101010.xml" }, "20261212101010.xml", "20261212101011.xml" },
        { { "20261231235959.xml", "20270101000000.xml" }, "20261231235959.xml", "20270101000001.xml" },
        { { "mail.xml", "mail_1.xml" }, "mail.xml", "mail_2.xml" },
        { { "20261399999999.xml" }, "20261399999999.xml", "20261399999999_1.xml" },  // no real time
        { { "noext" }, "noext", "noext_1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The folder is emptied and recreated for each case, so files written for one case cannot
        // change the answer for the next.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& t : c.taken)
            testsupport::writeFile(folder + t, "x");
        EXPECT_EQ(NextFreeFileName(folder, c.name), c.expected);
    }
}

TEST(MailFileMove, MoveNeverReplacesAFileAndLeavesTheSourceWhenItCannot)
{
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/from/");
    const QString to = dir.path() + QStringLiteral("/to/");
    QDir().mkpath(from);
    QDir().mkpath(to);
    testsupport::writeFile(from + QStringLiteral("a.xml"), "new");
    testsupport::writeFile(to + QStringLiteral("a.xml"), "old");

    // a.xml already exists in the target, so the move must choose a_1.xml and leave the old file's
    // content untouched.
    const TMoveOutcome moved = MoveMailFile(from + QStringLiteral("a.xml"), to, QStringLiteral("a.xml"));
    EXPECT_EQ(moved.Result, TMoveResult::Moved);
    EXPECT_EQ(moved.Target, to + QStringLiteral("a_1.xml"));
    EXPECT_EQ(testsupport::readFile(to + QStringLiteral("a.xml")), QByteArray("old"));
    EXPECT_EQ(testsupport::readFile(to + QStringLiteral("a_1.xml")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("a.xml")));

    testsupport::writeFile(from + QStringLiteral("b.xml"), "stays");
    // The target folder does not exist, so the move fails with an error text and b.xml keeps its
    // content where it was.
    const TMoveOutcome missing = MoveMailFile(from + QStringLiteral("b.xml"), dir.path() + QStringLiteral("/absent/"), QStringLiteral("b.xml"));
    EXPECT_EQ(missing.Result, TMoveResult::NotMoved);
    EXPECT_FALSE(missing.Error.isEmpty());
    EXPECT_EQ(testsupport::readFile(from + QStringLiteral("b.xml")), QByteArray("stays"));

    // Into its own folder, under another spelling of it: nothing moves, no second name appears.
    const TMoveOutcome own = MoveMailFile(from + QStringLiteral("b.xml"), to + QStringLiteral("../from/"), QStringLiteral("b.xml"));
    EXPECT_EQ(own.Result, TMoveResult::NotMoved);
    EXPECT_FALSE(own.Error.isEmpty());
    // Listing the folder with hidden files included shows that neither a suffixed copy nor a
    // temporary file was created.
    EXPECT_EQ(QDir(from).entryList(QDir::Files | QDir::Hidden), QStringList{ "b.xml" });
}

TEST(MailFileMove, MoveToAnotherFileSystemCopiesCompletelyThenDeletes)
{
    // QTemporaryDir fills the trailing XXXXXX with a unique name; if /dev/shm is absent or not
    // writable, the test is skipped rather than failed.
    QTemporaryDir other(QStringLiteral("/dev/shm/tarnwick-move-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("20261212101010.xml"));
    // 3 MiB plus 17 bytes, so the size is not a round number of megabytes.
    const QByteArray bytes(3 * 1024 * 1024 + 17, 'm');
    testsupport::writeFile(source, bytes);
    const QString to = other.path() + QLatin1Char('/');
    // The occupied time-stamp name forces the target to the next second, ...011.
    testsupport::writeFile(to + QStringLiteral("20261212101010.xml"), "old");

    const TMoveOutcome outcome = MoveMailFile(source, to, QStringLiteral("20261212101010.xml"));
    EXPECT_EQ(outcome.Result, TMoveResult::Moved) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Target, to + QStringLiteral("20261212101011.xml"));
    EXPECT_EQ(testsupport::readFile(outcome.Target), bytes);
    EXPECT_EQ(testsupport::readFile(to + QStringLiteral("20261212101010.xml")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary copy is left behind";
}
