// The folder-scan file list on 100,000 files, in one folder and in 100 folders of 1,000 (half of
// them "*.xml"), warm, against find(1) printing name, folder, size and time and against
// std::filesystem reading size and time. Then each of the four sorts on the 100,000 records.
// Best of five runs, in milliseconds. The files are made once in the folder given as the first
// argument (default /tmp/tarnwick-bench-filelist) and left there for the next run.
#include "util/zFilList.h"
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace {

const int Runs = 5;

// Writes count files named from the index n = first + k, a literal "2026" and n zero-padded to
// eight digits: n = 12 gives "202600000012MAIL.xml", and odd indexes end in ".txt", so half are
// "*.xml". Sizes are 0 to 63 bytes from a generator seeded with first, so one folder's files come
// out the same on every run.
void MakeFiles(const QString& folder, int count, int first)
{
    QDir().mkpath(folder);
    std::mt19937 random(static_cast<unsigned>(first));
    for (int k = 0; k < count; ++k) {
        const int n = first + k;
        const QString name = folder + QStringLiteral("/2026%1MAIL.%2").arg(n, 8, 10, QLatin1Char('0')).arg(n % 2 == 0 ? "xml" : "txt");
        // Files left by an earlier run are kept, so a later run only checks that each one exists.
        if (QFile::exists(name))
            continue;
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(static_cast<int>(random() % 64), 'x'));
    }
}

long long RunFind(const QString& folder)
{
    QProcess find;
    // The output goes to the null device, so the time covers find's scan and formatting, not this
    // process reading it.
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), { folder, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%f %h %s %T@\n") });
    find.waitForFinished(-1);
    return find.exitCode();
}

// Reads each regular file's size and write time and adds them into sum. It returns the count,
// negated only when sum is zero, so the result depends on every value read.
long long RunFilesystem(const QString& folder, bool recursive)
{
    namespace fs = std::filesystem;
    long long count = 0;
    unsigned long long sum = 0;
    const auto take = [&](const fs::directory_entry& e) {
        // Subfolders met by the recursive walk are not counted.
        if (!e.is_regular_file())
            return;
        sum += e.file_size();
        sum += static_cast<unsigned long long>(e.last_write_time().time_since_epoch().count());
        ++count;
    };
    if (recursive)
        for (const auto& e : fs::recursive_directory_iterator(folder.toStdString()))
            take(e);
    else
        for (const auto& e : fs::directory_iterator(folder.toStdString()))
            take(e);
    return sum == 0 ? -count : count;
}

// One list object is reused across the runs, and path, mask and recursion are set before each
// Execute. The result is the list's file count.
long long RunList(TzFileList& list, const QString& folder, const QString& mask, bool recursion)
{
    list.SetSearchPath(folder);
    list.SetIncludeMask(mask);
    list.SetRecursion(recursion);
    list.Execute();
    return list.FileCount();
}

void Compare(const char* title, const QString& folder, bool recursion)
{
    TzFileList list;
    long long n = 0;
    // This untimed first scan fills the caches, so the timed runs are warm.
    RunList(list, folder, QString(), recursion); // warm
    const double all = BestMs(Runs, [&] { return RunList(list, folder, QString(), recursion); }, n);
    // n holds the last run's answer, so it is copied before the next BestMs overwrites it.
    const long long allCount = n;
    const double xml = BestMs(Runs, [&] { return RunList(list, folder, QStringLiteral("*.xml"), recursion); }, n);
    const long long xmlCount = n;
    // n takes find's exit code here and is overwritten by the file count at the next line, which
    // is the count printed for std::filesystem.
    const double find = BestMs(Runs, [&] { return RunFind(folder); }, n);
    const double fsys = BestMs(Runs, [&] { return RunFilesystem(folder, recursion); }, n);
    std::printf("%s\n", title);
    // A ratio above 1 means the list is slower: 120 ms against find's 60 ms prints 2.00.
    std::printf("  TzFileList all    %8.1f ms  %7lld records  x find %.2f  x std::filesystem %.2f\n", all, allCount, all / find, all / fsys);
    std::printf("  TzFileList *.xml  %8.1f ms  %7lld records  x find %.2f  x std::filesystem %.2f\n", xml, xmlCount, xml / find, xml / fsys);
    std::printf("  find -printf      %8.1f ms\n", find);
    std::printf("  std::filesystem   %8.1f ms  %7lld files\n", fsys, n);
}

void Sorts(const QString& folder)
{
    TzFileList list;
    RunList(list, folder, QString(), true);
    std::printf("sorts of %d records (found in name order, then each sort after the one before)\n", list.FileCount());
    // Each sort is timed once, not best of Runs, on the same list. Each one starts from the order
    // the one before it left.
    const std::pair<const char*, std::function<void()>> sorts[] = {
        { "SortByFileSize", [&] { list.SortByFileSize(); } },
        { "SortByCreationDateTime", [&] { list.SortByCreationDateTime(); } },
        { "SortByFileName", [&] { list.SortByFileName(); } },
        { "SortByFullFileName", [&] { list.SortByFullFileName(); } },
    };
    for (const auto& [name, sort] : sorts) {
        QElapsedTimer timer;
        timer.start();
        sort();
        std::printf("  %-24s %8.1f ms\n", name, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarnwick-bench-filelist");
    const QString flat = base + QStringLiteral("/flat");
    const QString tree = base + QStringLiteral("/tree");
    MakeFiles(flat, 100000, 0);
    // The tree folders are named d000 to d099. Folder d numbers its files from d * 1000 (d = 3
    // gives 3000 to 3999), so no two files in the tree share a name.
    for (int d = 0; d < 100; ++d)
        MakeFiles(tree + QStringLiteral("/d%1").arg(d, 3, 10, QLatin1Char('0')), 1000, d * 1000);
    std::printf("best of %d warm runs\n", Runs);
    Compare("100,000 files in one folder", flat, false);
    Compare("100,000 files in 100 folders, Recursion", tree, true);
    // The sorts run on the records of the recursive scan of the tree.
    Sorts(tree);
    return 0;
}
