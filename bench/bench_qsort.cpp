// The callback quicksort on 1,000,000 records with a 64-bit key against std::sort and qsort(3)
// on the same records, for six input shapes. Best of five runs each, in milliseconds; the
// sorter's compare count is printed beside its time. Shape names given as arguments run only those.
// The callbacks are what a caller writes: an index compare and a swap over a vector of records.
#include "util/zQSort.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

const int RecordCount = 1000000;
const int Runs = 5;

struct Record {
    qint64 Key;
    qint64 Data;
};

// Reads the sorter's own compare count, so the compare callback does no counting of its own.
class CountingSorter : public TzQuickSort {
public:
    long long Compares() const { return FNCompares; }
};

std::vector<Record> Make(const char* shape)
{
    std::vector<Record> records(RecordCount);
    std::mt19937_64 random(12);
    const std::string s = shape;
    for (int k = 0; k < RecordCount; ++k) {
        qint64 key = 0;
        if (s == "random")
            key = static_cast<qint64>(random());
        else if (s == "sorted")
            key = k;
        else if (s == "reversed")
            key = RecordCount - k;
        else if (s == "all equal")
            key = 7;
        else if (s == "organ pipe")
            key = std::min(k, RecordCount - 1 - k);
        else if (s == "four values")
            key = static_cast<qint64>(random() % 4);
        records[k] = { key, k };
    }
    return records;
}

int CompareRecords(const void* a, const void* b)
{
    const qint64 x = static_cast<const Record*>(a)->Key;
    const qint64 y = static_cast<const Record*>(b)->Key;
    return (x > y) - (x < y);
}

double BestMs(const std::vector<Record>& input, const std::function<void(std::vector<Record>&)>& sort)
{
    double best = 1e100;
    for (int r = 0; r < Runs; ++r) {
        std::vector<Record> records = input;
        QElapsedTimer timer;
        timer.start();
        sort(records);
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!std::is_sorted(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.Key < b.Key; }))
            std::fprintf(stderr, "not sorted\n");
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%d records; best of %d runs, ms\n", RecordCount, Runs);
    std::printf("%-12s %11s %10s %10s %9s %9s %12s\n", "input", "TzQuickSort", "std::sort", "qsort", "x std", "x qsort", "compares");
    QStringList shapes = app.arguments().mid(1);
    if (shapes.isEmpty())
        shapes = QStringList { "random", "sorted", "reversed", "all equal", "organ pipe", "four values" };
    for (const QString& shapeName : shapes) {
        const QByteArray shapeText = shapeName.toUtf8();
        const char* shape = shapeText.constData();
        const std::vector<Record> input = Make(shape);
        long long compares = 0;
        const double ours = BestMs(input, [&](std::vector<Record>& records) {
            CountingSorter sorter;
            sorter.SetCompareFunction([&](int a, int b, int) {
                const qint64 x = records[a].Key;
                const qint64 y = records[b].Key;
                return (x > y) - (x < y);
            });
            sorter.SetExchangeProcedure([&](int a, int b) { std::swap(records[a], records[b]); });
            sorter.Execute(0, RecordCount - 1, 0);
            compares = sorter.Compares();
        });
        const double standard = BestMs(input, [](std::vector<Record>& records) {
            std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.Key < b.Key; });
        });
        const double c = BestMs(input, [](std::vector<Record>& records) {
            std::qsort(records.data(), records.size(), sizeof(Record), CompareRecords);
        });
        std::printf("%-12s %11.1f %10.1f %10.1f %8.2fx %8.2fx %12lld\n", shape, ours, standard, c, ours / standard, ours / c, compares);
    }
    return 0;
}
