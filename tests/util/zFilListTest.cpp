/*
 * Tests TzFileList by building small folder trees in a temporary folder, scanning them and reading
 * the records back, and by filling, sorting and looking up records by hand. Tree creates files,
 * folders, links and modification times. Scan sets the search path and recursion, runs Execute and
 * passes the records to Records, which turns each into a "folder|name" string relative to the
 * root. PumpWatcher runs an action each time the scan pumps messages, so tests can abort, re-enter
 * Execute or change the override cursor mid-scan. TimeZone sets TZ for one test and puts it back
 * when it goes out of scope.
 */
#include "util/zFilList.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::writeFile;

// A folder tree made for one test. Paths are given relative to it.
struct Tree {
    QTemporaryDir dir;
    // The trailing "/" lets paths be joined by plain concatenation and lets Records strip exactly
    // this many characters from a record's folder.
    QString Root() const { return dir.path() + "/"; }
    // Writing size bytes of 'x' gives each file a known size, so the size totals in the tests can
    // be counted by hand.
    void File(const QString& path, int size = 0) const { writeFile(Root() + path, QByteArray(size, 'x')); }
    void Folder(const QString& path) const { QDir().mkpath(Root() + path); }
    void Link(const QString& target, const QString& path) const
    {
        // A relative target is resolved from the link's own folder, so ".." in "top/sub/up" names
        // "top". ASSERT here returns only from this helper, not from the test.
        ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(Root() + path).constData()), 0);
    }
    void SetModified(const QString& path, qint64 unixSeconds) const
    {
        // UTIME_OMIT leaves the access time untouched; the second entry sets the modification time
        // to whole seconds with zero nanoseconds.
        const timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(unixSeconds), 0 } };
        // Flags 0 follow a link at the end of the path; the paths used here are plain files.
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Root() + path).constData(), times, 0), 0);
    }
};

// What a scan took, one "folder-relative-to-root|name" per record, in record order.
QStringList Records(const TzFileList& list, const QString& root)
{
    QStringList out;
    // Assumes every record's folder starts with root. For example, root "/tmp/t/" and a record in
    // "/tmp/t/A/c/" named "deep.txt" give "A/c/|deep.txt", and a file in the root itself gives
    // "|deep.txt".
    for (int i = 0; i < list.FileCount(); ++i)
        out << list.GetFilePath(i).mid(root.size()) + "|" + list.GetFileName(i);
    return out;
}

QStringList Scan(TzFileList& list, const QString& root, bool recursion = false)
{
    list.SetSearchPath(root);
    list.SetRecursion(recursion);
    // EXPECT rather than ASSERT, so the records are still returned and compared when Execute
    // fails.
    EXPECT_TRUE(list.Execute());
    return Records(list, root);
}

// Runs action at each message pump of a scan: an event that posts itself again each time it is
// handled, so it runs once per pump.
class PumpWatcher : public QObject {
public:
    explicit PumpWatcher(std::function<void(int pump)> action)
        : FAction(std::move(action))
    {
        // The first event is only queued here; nothing runs until the scan, or the test, processes
        // events.
        Post();
    }
    int Pumps() const { return FPumps; }
    void Stop() { FStopped = true; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // After Stop the pending event is swallowed and not posted again, which ends the chain;
        // tests follow Stop with processEvents to drain it.
        if (FStopped)
            return true;
        // Counting before the action makes the first pump number 1.
        ++FPumps;
        FAction(FPumps);
        // The new event is posted while the current one is being handled, so it waits for the next
        // pump instead of running again in this one.
        Post();
        return true;
    }

private:
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    std::function<void(int)> FAction;
    int FPumps = 0;
    bool FStopped = false;
};

// The run-time's date-time of a local date and time, worked out apart from the list's code.
TDateTime DateTimeOf(int y, int m, int d, int hh, int mm, int ss)
{
    // Day 0 is 1899-12-30, and the time of day is the fraction. For example, 2026-01-02 00:59:58
    // gives 46024 days plus 3598/86400, about 46024.04164.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

class TimeZone {
public:
    explicit TimeZone(const char* zone)
        : FHad(qEnvironmentVariableIsSet("TZ"))
        , FOld(qgetenv("TZ"))
    {
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ before any local time is worked out.
        tzset();
    }
    ~TimeZone()
    {
        if (FHad)
            setenv("TZ", FOld.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool FHad;
    QByteArray FOld;
};

} // namespace

TEST(zFilList, MasksTakeIncludedFilesUnlessExcludedAndNotExcepted)
{
    Tree t;
    for (const char* name : { "a.XML", "a.xml.bak", "abc.xml", "b.xml", "axe.xml", "README" })
        t.File(name);
    struct Case {
        QString include;
        QString exclude;
        QString except;
        QStringList taken;
    };
    const Case cases[] = {
        { "", "", "", { "|a.XML", "|a.xml.bak", "|abc.xml", "|axe.xml", "|b.xml", "|README" } },
        { " | ", "", "", { "|a.XML", "|a.xml.bak", "|abc.xml", "|axe.xml", "|b.xml", "|README" } },
        { "*.xml", "", "", { "|a.XML", "|abc.xml", "|axe.xml", "|b.xml" } },
        { "*.xml", "a*", "ab*", { "|abc.xml", "|b.xml" } },
        { "*.xml", "", "ab*", { "|a.XML", "|abc.xml", "|axe.xml", "|b.xml" } },
        { "*.bak|readme", "", "", { "|a.xml.bak", "|README" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.include + " / " + c.exclude + " / " + c.except).toStdString());
        TzFileList list;
        list.SetIncludeMask(c.include);
        list.SetExcludeMask(c.exclude);
        list.SetExcludeExceptMask(c.except);
        EXPECT_EQ(Scan(list, t.Root()), c.taken);
        EXPECT_EQ(list.MatchedTotalFiles(), c.taken.size());
    }
}

TEST(zFilList, FolderMaskLimitsTheTakenFilesToThatFolderAndBelow)
{
    Tree t;
    t.File("top.xml");
    t.File("Mail/in.xml");
    t.File("Mail/Old/old.xml");
    t.File("Other/out.xml");
    TzFileList list;
    // The folder part "mail" matches the folder "Mail" despite the case and takes its subfolder
    // Old too; top.xml and Other are left out.
    list.SetIncludeMask(t.Root() + "mail/*.xml");
    EXPECT_EQ(Scan(list, t.Root(), true), QStringList({ "Mail/|in.xml", "Mail/Old/|old.xml" }));
}

// Names are compared upper-cased by code: digits come before letters, and "_" (0x5F) comes after
// "Z" (0x5A), so "_last" is the last folder. A folder's own files come before its subfolders, as
// "A/|y.txt" precedes "A/c/". Sizes 1 + 2 + 3 give the total of 6.
TEST(zFilList, RecordsComeFolderByFolderInUpperCasedNameOrder)
{
    Tree t;
    t.File("z.txt", 1);
    t.File("B.txt", 2);
    t.File("a.txt", 3);
    t.File("20261212101500000.xml");
    t.File("20261212095959999.xml");
    t.File("b/x.txt");
    t.File("A/y.txt");
    t.File("A/c/deep.txt");
    t.File("A/b.txt");
    t.File("_last/l.txt");
    TzFileList list;
    EXPECT_EQ(Scan(list, t.Root(), true),
        QStringList({ "|20261212095959999.xml", "|20261212101500000.xml", "|a.txt", "|B.txt", "|z.txt", "A/|b.txt",
            "A/|y.txt", "A/c/|deep.txt", "b/|x.txt", "_last/|l.txt" }));
    EXPECT_EQ(list.MatchedTotalFiles(), 10);
    EXPECT_EQ(list.MatchedTotalFilesSize(), 6);

    // Without Recursion only the folder's own files; the path with or without its "/".
    TzFileList flat;
    const QStringList own = { "|20261212095959999.xml", "|20261212101500000.xml", "|a.txt", "|B.txt", "|z.txt" };
    EXPECT_EQ(Scan(flat, t.Root()), own);
    // The path without its trailing "/" gives the same records, and each record's folder still
    // ends in "/".
    flat.SetSearchPath(t.dir.path());
    EXPECT_TRUE(flat.Execute());
    EXPECT_EQ(Records(flat, t.Root()), own);
    for (int i = 0; i < flat.FileCount(); ++i)
        EXPECT_EQ(flat.GetFilePath(i), t.Root());
}

TEST(zFilList, DotFilesAreListedAndDotFoldersNotEntered)
{
    Tree t;
    t.File(".profile.xml");
    t.File("seen.xml");
    t.File(".cache/inside.xml");
    t.File("sub/.hidden.xml");
    TzFileList list;
    // ".cache" is skipped during recursion, while ".profile.xml" and "sub/.hidden.xml" are listed.
    EXPECT_EQ(Scan(list, t.Root(), true), QStringList({ "|.profile.xml", "|seen.xml", "sub/|.hidden.xml" }));
    // Named as the search folder, a dot folder is read.
    list.SetSearchPath(t.Root() + ".cache");
    list.SetRecursion(false);
    EXPECT_TRUE(list.Execute());
    EXPECT_EQ(Records(list, t.Root()), QStringList({ ".cache/|inside.xml" }));
}

TEST(zFilList, LinksAreTakenByTheirTargetAndALoopIsScannedOnce)
{
    Tree t;
    t.File("top/a.xml", 4);
    t.File("top/sub/b.xml", 5);
    t.File("outside/o.xml", 6);
    t.Link("..", "top/sub/up");           // back to top: a loop
    t.Link(".", "top/sub/self");          // to itself
    t.Link("../outside", "top/linked");   // a folder elsewhere: entered
    t.Link("a.xml", "top/copy.xml");      // a file: listed with the target's size
    t.Link("missing.xml", "top/gone.xml"); // dangling: nothing to list
    TzFileList list;
    list.SetSearchPath(t.Root() + "top");
    list.SetRecursion(true);
    EXPECT_TRUE(list.Execute());
    // "up" leads back to top and "self" to sub, yet each folder's files appear once. "linked" is
    // listed under the link's own path, and the dangling "gone.xml" is absent.
    EXPECT_EQ(Records(list, t.Root()), QStringList({ "top/|a.xml", "top/|copy.xml", "top/linked/|o.xml", "top/sub/|b.xml" }));
    EXPECT_EQ(list.GetFileSize(1), 4);
    // 4 for a.xml, 4 again for copy.xml through its target, 6 for o.xml and 5 for b.xml: 19 in
    // all.
    EXPECT_EQ(list.MatchedTotalFilesSize(), 4 + 4 + 6 + 5);
}

TEST(zFilList, OnlyRegularFilesWithTextNamesAreTaken)
{
    Tree t;
    t.File("good.xml", 2);
    ASSERT_TRUE(testsupport::makeFifo(t.Root() + "x.xml"));
    const QByteArray notUtf8 = QFile::encodeName(t.Root()) + "bad\xe9.xml";
    FILE* f = std::fopen(notUtf8.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    TzFileList list;
    list.SetIncludeMask("*.xml");
    // The FIFO is not a regular file, and "bad\xe9.xml" is not valid UTF-8, so only good.xml is
    // taken.
    EXPECT_EQ(Scan(list, t.Root()), QStringList({ "|good.xml" }));
    // The folder's own clean-up cannot name it either.
    EXPECT_EQ(unlink(notUtf8.constData()), 0);
}

TEST(zFilList, DeepTreeIsScannedWithoutDeepCalls)
{
    Tree t;
    QString path;
    // 1500 nested "d" folders.
    for (int level = 0; level < 1500; ++level)
        path += "d/";
    t.File(path + "bottom.xml", 7);
    t.File("d/top.xml", 1);
    // On a thread with a small stack: a scan whose call depth grew with the tree would overflow it.
    TzFileList list;
    list.SetSearchPath(t.Root());
    list.SetRecursion(true);
    bool done = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { done = list.Execute(); }));
    // 128 KiB of stack; done is written on the thread and read only after wait has joined it.
    thread->setStackSize(128 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    EXPECT_TRUE(done);
    // "d/top.xml" precedes the deep file because a folder's own files come before its subfolders.
    // The sizes 1 + 7 give 8.
    EXPECT_EQ(Records(list, t.Root()), QStringList({ "d/|top.xml", path + "|bottom.xml" }));
    EXPECT_EQ(list.MatchedTotalFilesSize(), 8);
}

TEST(zFilList, LastWriteTimeIsLocalAndCutToEvenSeconds)
{
    const TimeZone berlin("Europe/Berlin");
    Tree t;
    struct Case {
        QString name;
        qint64 unixSeconds;
        TDateTime expected;
    };
    const Case cases[] = {
        // Summer time, an odd second: one second earlier.
        { "summer.xml", 1782901231, DateTimeOf(2026, 7, 1, 12, 20, 30) },
        // Winter time, an even second stays.
        { "winter.xml", 1767311998, DateTimeOf(2026, 1, 2, 0, 59, 58) },
        // Outside the DOS format's years.
        { "early.xml", -315619199, DateTimeOf(1960, 1, 1, 1, 0, 0) },
        { "late.xml", 7258118401, DateTimeOf(2200, 1, 1, 1, 0, 0) },
    };
    for (const Case& c : cases) {
        t.File(c.name);
        t.SetModified(c.name, c.unixSeconds);
    }
    TzFileList list;
    Scan(list, t.Root());
    ASSERT_EQ(list.FileCount(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const int i = list.IndexByFullFileName(t.Root() + c.name);
        ASSERT_GE(i, 0);
        // 1e-9 of a day is under a tenth of a millisecond, far smaller than the one-second cut
        // being checked.
        EXPECT_NEAR(list.GetCreationDateTime(i), c.expected, 1e-9);
    }
}

TEST(zFilList, AbortInAPumpStopsTheScanWithRecordsAndTotalsAgreeing)
{
    Tree t;
    // File k has k + 1 bytes, so the first n records in name order hold 1 + 2 + … + n bytes.
    for (int k = 0; k < 20; ++k)
        t.File(QStringLiteral("f%1.xml").arg(k, 2, 10, QLatin1Char('0')), k + 1);
    // The first pump comes at the 7th entry, the next ones every 6th: stopping in the first
    // leaves 6 records, in the second 12.
    for (const int stopAt : { 1, 2 }) {
        SCOPED_TRACE(stopAt);
        TzFileList list;
        list.SetSearchPath(t.Root());
        PumpWatcher watcher([&](int pump) {
            if (pump == stopAt)
                list.SetAbort(true);
        });
        // An aborted Execute returns false, and Abort stays true afterwards.
        EXPECT_FALSE(list.Execute());
        watcher.Stop();
        QCoreApplication::processEvents();
        // The swallowed last event is not counted, so Pumps equal to stopAt shows that no pump
        // came after the abort.
        EXPECT_EQ(watcher.Pumps(), stopAt);
        EXPECT_TRUE(list.Abort());
        const int taken = stopAt * 6;
        ASSERT_EQ(list.FileCount(), taken);
        EXPECT_EQ(list.MatchedTotalFiles(), taken);
        double size = 0;
        for (int i = 0; i < list.FileCount(); ++i)
            size += list.GetFileSize(i);
        EXPECT_EQ(list.MatchedTotalFilesSize(), size);
        // For example, stopAt 2 leaves 12 records of 1 to 12 bytes, which is 78 = 12 × 13 / 2, and
        // MatchedTotalFilesSize agrees with it.
        EXPECT_EQ(size, taken * (taken + 1) / 2);
    }

    // Run to its end: pumps at entries 7, 13 and 19.
    TzFileList list;
    list.SetSearchPath(t.Root());
    PumpWatcher watcher([](int) {});
    EXPECT_TRUE(list.Execute());
    watcher.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.Pumps(), 3);
    EXPECT_EQ(list.FileCount(), 20);
}

TEST(zFilList, SecondExecuteInAPumpIsRefusedAndTheScanGoesOn)
{
    Tree t;
    for (int k = 0; k < 10; ++k)
        t.File(QStringLiteral("f%1").arg(k));
    TzFileList list;
    list.SetSearchPath(t.Root());
    int refused = 0;
    PumpWatcher watcher([&](int) {
        EXPECT_TRUE(list.IsExecuting());
        // A nested Execute during a scan returns false and leaves the running scan to finish;
        // refused equal to 1 also shows that exactly one pump happened.
        refused += list.Execute() ? 0 : 1;
    });
    EXPECT_TRUE(list.Execute());
    watcher.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(list.IsExecuting());
    EXPECT_EQ(list.FileCount(), 10);
}

TEST(zFilList, OverrideCursorIsPutBackAfterTheScan)
{
    Tree t;
    for (int k = 0; k < 8; ++k)
        t.File(QStringLiteral("sub/f%1").arg(k));
    struct Case {
        std::optional<Qt::CursorShape> before;
        std::function<void()> handler;
    };
    // After each scan the override cursor must be back where it stood before, whatever the pump
    // did: none after pushing a cross, still wait after popping one, and wait rather than arrow
    // after a change.
    const Case cases[] = {
        { std::nullopt, [] { QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor)); } },
        { Qt::WaitCursor, [] { QGuiApplication::restoreOverrideCursor(); } },
        { Qt::WaitCursor, [] { QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor)); } },
    };
    for (const Case& c : cases) {
        if (c.before)
            QGuiApplication::setOverrideCursor(QCursor(*c.before));
        TzFileList list;
        list.SetSearchPath(t.Root());
        list.SetRecursion(true);
        bool ran = false;
        PumpWatcher watcher([&](int pump) {
            if (pump == 1) {
                c.handler();
                ran = true;
            }
        });
        EXPECT_TRUE(list.Execute());
        watcher.Stop();
        EXPECT_TRUE(ran);
        const QCursor* now = QGuiApplication::overrideCursor();
        if (c.before) {
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->shape(), *c.before);
        } else {
            EXPECT_EQ(now, nullptr);
        }
        // Popping every override leaves none for the next case.
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    }
}

TEST(zFilList, MissingPathFindsNothingAndClearsTheLastScan)
{
    Tree t;
    t.File("a.xml", 3);
    TzFileList list;
    Scan(list, t.Root());
    ASSERT_EQ(list.FileCount(), 1);
    list.SetSearchPath(t.Root() + "missing");
    // A missing folder is not a failure: Execute returns true and clears the records and totals of
    // the earlier scan.
    EXPECT_TRUE(list.Execute());
    EXPECT_EQ(list.FileCount(), 0);
    EXPECT_EQ(list.MatchedTotalFiles(), 0);
    EXPECT_EQ(list.MatchedTotalFilesSize(), 0);
    // A file named as the folder finds nothing either.
    list.SetSearchPath(t.Root() + "a.xml");
    EXPECT_TRUE(list.Execute());
    EXPECT_EQ(list.FileCount(), 0);
}

TEST(zFilList, EmptySearchPathIsTheRootFolder)
{
    TzFileList list;
    list.SetSearchPath(QString());
    // An empty path lists the files directly in "/", the same records as an explicit "/", without
    // recursion.
    EXPECT_TRUE(list.Execute());
    for (int i = 0; i < list.FileCount(); ++i)
        EXPECT_EQ(list.GetFilePath(i), "/");
    TzFileList root;
    root.SetSearchPath("/");
    EXPECT_TRUE(root.Execute());
    EXPECT_EQ(Records(list, "/"), Records(root, "/"));
}

TEST(zFilList, TotalsStayUntilTheNextExecute)
{
    Tree t;
    t.File("a", 2);
    t.File("b", 3);
    TzFileList list;
    Scan(list, t.Root());
    // Deleting record 0 moves "b" down to index 0.
    list.DeleteRec(0);
    EXPECT_EQ(list.FileCount(), 1);
    EXPECT_EQ(list.GetFileName(0), "b");
    list.ClearRecs();
    EXPECT_EQ(list.FileCount(), 0);
    // The totals still describe the last scan, not the records that remain.
    EXPECT_EQ(list.MatchedTotalFiles(), 2);
    EXPECT_EQ(list.MatchedTotalFilesSize(), 5);
}

TEST(zFilList, IndexGuardNamesTheRoutine)
{
    TzFileList list;
    // A fresh list has no records, so AddRec returns index 0; both -1 and 1 are then out of range.
    ASSERT_EQ(list.AddRec(), 0);
    struct Case {
        const char* routine;
        std::function<void(int)> call;
    };
    const Case cases[] = {
        { "DeleteRec", [&](int i) { list.DeleteRec(i); } },
        { "GetCreationDateTime", [&](int i) { list.GetCreationDateTime(i); } },
        { "GetFileSize", [&](int i) { list.GetFileSize(i); } },
        { "GetFilePath", [&](int i) { list.GetFilePath(i); } },
        { "GetFileName", [&](int i) { list.GetFileName(i); } },
        { "GetFullFileName", [&](int i) { list.GetFullFileName(i); } },
        { "SetCreationDateTime", [&](int i) { list.SetCreationDateTime(i, 1); } },
        { "SetFileSize", [&](int i) { list.SetFileSize(i, 1); } },
        { "SetFilePath", [&](int i) { list.SetFilePath(i, "/x/"); } },
        { "SetFileName", [&](int i) { list.SetFileName(i, "x"); } },
    };
    for (const Case& c : cases) {
        for (const int index : { -1, 1 }) {
            SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(index));
            try {
                c.call(index);
                ADD_FAILURE() << "no error";
            } catch (const TzFileListError& e) {
                // The message uses "\r" as its separator, and the failed call leaves the one
                // record in place.
                EXPECT_EQ(e.Message(), QStringLiteral("(TzFileList) Error:\rIndex out of bounds :%1\rin rtn: %2").arg(index).arg(c.routine));
            }
            EXPECT_EQ(list.FileCount(), 1);
        }
    }
}

TEST(zFilList, FullNameLookupIgnoresCaseAndFollowsTheName)
{
    TzFileList list;
    const int i = list.AddRec();
    ASSERT_EQ(i, 0);
    // A new record has an empty path and name, so its full name is "" and an empty lookup finds
    // it.
    EXPECT_EQ(list.GetFullFileName(i), "");
    EXPECT_EQ(list.IndexByFullFileName(""), 0);
    list.SetFileName(i, "Mail.xml");
    list.SetFilePath(i, "/po/Inbox/");
    list.SetFileSize(i, 12);
    list.SetCreationDateTime(i, 46000.5);
    const int j = list.AddRec();
    list.SetFilePath(j, "/po/Inbox/");
    list.SetFileName(j, "other.xml");
    EXPECT_EQ(list.GetFullFileName(i), "/po/Inbox/Mail.xml");
    EXPECT_EQ(list.GetFileSize(i), 12);
    EXPECT_EQ(list.GetCreationDateTime(i), 46000.5);
    EXPECT_EQ(list.IndexByFullFileName("/PO/inbox/mail.XML"), 0);
    EXPECT_EQ(list.IndexByFullFileName("/po/Inbox/OTHER.xml"), 1);
    // The lookup matches the whole path and name, so a name without its extension gives -1.
    EXPECT_EQ(list.IndexByFullFileName("/po/Inbox/Mail"), -1);
    list.SetFileName(i, "Renamed.xml");
    // Lookups use the current name and folder; the old full name no longer matches.
    EXPECT_EQ(list.IndexByFullFileName("/po/Inbox/Mail.xml"), -1);
    EXPECT_EQ(list.IndexByFullFileName("/po/inbox/renamed.xml"), 0);
    list.SetFilePath(i, "/other/");
    EXPECT_EQ(list.IndexByFullFileName("/po/inbox/renamed.xml"), -1);
    EXPECT_EQ(list.IndexByFullFileName("/OTHER/renamed.xml"), 0);
}

TEST(zFilList, SortsOrderByNameDateSizeAndFullName)
{
    TzFileList list;
    struct Rec {
        const char* path;
        const char* name;
        double size;
        TDateTime date;
    };
    const Rec recs[] = {
        { "/b/", "beta", 30, 45000.25 },
        { "/d/", "_under", 10, 45002 },
        { "/c/", "Alpha", 20, 44999 },
        { "/A/", "gamma", 40, 45001 },
    };
    for (const Rec& r : recs) {
        const int i = list.AddRec();
        list.SetFilePath(i, r.path);
        list.SetFileName(i, r.name);
        list.SetFileSize(i, r.size);
        list.SetCreationDateTime(i, r.date);
    }
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < list.FileCount(); ++i)
            out << list.GetFileName(i);
        return out;
    };
    // Names with ASCII letters folded, by code: "_" (0x5F) after the letters.
    list.SortByFileName();
    EXPECT_EQ(names(), QStringList({ "Alpha", "beta", "gamma", "_under" }));
    list.SortByFileSize();
    // By size 10, 20, 30, 40; by date 44999 (Alpha), 45000.25, 45001, 45002 (_under).
    EXPECT_EQ(names(), QStringList({ "_under", "Alpha", "beta", "gamma" }));
    list.SortByCreationDateTime();
    EXPECT_EQ(names(), QStringList({ "Alpha", "beta", "gamma", "_under" }));
    list.SortByFullFileName();
    QStringList full;
    for (int i = 0; i < list.FileCount(); ++i)
        full << list.GetFullFileName(i);
    // Letter case ignored; the records moved with their keys.
    EXPECT_EQ(full, QStringList({ "/A/gamma", "/b/beta", "/c/Alpha", "/d/_under" }));
    // After the sort "/c/Alpha" sits at index 2, and its size of 20 came with it.
    EXPECT_EQ(list.IndexByFullFileName("/c/alpha"), 2);
    EXPECT_EQ(list.GetFileSize(2), 20);

    TzFileList empty;
    // Sorting an empty list leaves it empty.
    empty.SortByFileName();
    empty.SortByFullFileName();
    EXPECT_EQ(empty.FileCount(), 0);
}

TEST(zFilList, SameNameInTwoFoldersGivesTwoNeighbouringRecords)
{
    Tree t;
    t.File("x/same.xml");
    t.File("m.xml");
    t.File("y/same.xml");
    t.File("y/a.xml");
    TzFileList list;
    Scan(list, t.Root(), true);
    ASSERT_EQ(list.FileCount(), 4);
    list.SortByFileName();
    EXPECT_EQ(list.GetFileName(0), "a.xml");
    EXPECT_EQ(list.GetFileName(1), "m.xml");
    // Equal names sort next to each other, and their different folders keep the two records apart.
    EXPECT_EQ(list.GetFileName(2), "same.xml");
    EXPECT_EQ(list.GetFileName(3), "same.xml");
    EXPECT_NE(list.GetFilePath(2), list.GetFilePath(3));
}
