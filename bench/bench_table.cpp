// The clipboard grid against QStandardItemModel: 100,000 Name/Date/Size records added (values
// written), read back by field name, then deleted one by one from the last. The grid runs bare
// and with a handler as the mail client has one (each notification then lets pending events
// run); the model runs bare and finds its column by the header text, ignoring case.
// Best of five runs each; the read sums are printed to show both sides agree.
#include "util/ZcbrdGrd.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int RecordCount = 100000;
const int Runs = 5;

struct TRecord {
    QString name;
    QString date;
    int size;
};

// Record k gets a name of "20261212", k in eight zero-padded digits and "MAIL.xml" (24
// characters), and a 19-character date whose clock is k's hours, minutes and seconds within a day.
// Its size is 1000 + (k*7 mod 50000); for k = 3725 that gives "2026-12-12 01:02:05" and 1000 +
// 26075 = 27075.
std::vector<TRecord> MakeRecords()
{
    std::vector<TRecord> records;
    records.reserve(RecordCount);
    for (int k = 0; k < RecordCount; ++k)
        records.push_back({ QStringLiteral("20261212%1MAIL.xml").arg(k, 8, 10, QLatin1Char('0')),
                            QStringLiteral("2026-12-12 %1:%2:%3").arg(k / 3600 % 24, 2, 10, QLatin1Char('0')).arg(k / 60 % 60, 2, 10, QLatin1Char('0')).arg(k % 60, 2, 10, QLatin1Char('0')),
                            1000 + k * 7 % 50000 });
    return records;
}

// Each time starts at 1e100 so that the first run's value always replaces it; Total adds the best
// of each phase, which may come from different runs.
struct TTimes {
    double add = 1e100, read = 1e100, remove = 1e100;
    long long sum = 0;
    double Total() const { return add + read + remove; }
};

// Every phase keeps its own minimum, while the sum is simply the last run's, since every run reads
// the same records.
void Keep(TTimes& best, double add, double read, double remove, long long sum)
{
    best.add = std::min(best.add, add);
    best.read = std::min(best.read, read);
    best.remove = std::min(best.remove, remove);
    best.sum = sum;
}

// Reads the elapsed nanoseconds as milliseconds and restarts the timer, so consecutive calls time
// consecutive phases with no gap between them.
double Ms(QElapsedTimer& timer)
{
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// A fresh grid in each run, so every run adds into an empty grid; the name lookups of DataByName
// are part of each phase's time.
TTimes RunGrid(const std::vector<TRecord>& records, bool withHandler)
{
    TTimes best;
    for (int r = 0; r < Runs; ++r) {
        TzClpBrdGrid grid;
        grid.AddStringField(QStringLiteral("Name"));
        grid.AddStringField(QStringLiteral("Date"));
        grid.AddIntegerField(QStringLiteral("Size"));
        int shown = 0;
        if (withHandler)
            grid.SetOnRecordCountChanged([&shown](TzClpBrdGrid* sender) { shown = sender->RecCount(); });
        QElapsedTimer timer;
        timer.start();
        for (const TRecord& rec : records) {
            const qint32 i = grid.AddEmptyRec();
            grid.DataByName(i, QStringLiteral("Name")).SetAsString(rec.name);
            grid.DataByName(i, QStringLiteral("Date")).SetAsString(rec.date);
            grid.DataByName(i, QStringLiteral("Size")).SetAsInteger(rec.size);
        }
        const double add = Ms(timer);
        long long sum = 0;
        // Per record the sum adds both string lengths and the size; record 0 gives 24 + 19 + 1000
        // = 1043.
        for (qint32 i = 0; i < grid.RecCount(); ++i)
            sum += grid.DataByName(i, QStringLiteral("Name")).AsString().size() + grid.DataByName(i, QStringLiteral("Date")).AsString().size()
                + grid.DataByName(i, QStringLiteral("Size")).AsInteger();
        const double read = Ms(timer);
        while (grid.RecCount() > 0)
            grid.DeleteRec(grid.RecCount() - 1);
        const double remove = Ms(timer);
        // Without a handler shown stays 0; with one, the count it last stored is added to the
        // printed sum.
        Keep(best, add, read, remove, sum + shown);
    }
    return best;
}

// Scans the header items in order with a case-insensitive compare and returns -1 when none
// matches; the read loop asks only for the three labels that RunModel set, so the items exist.
int ColumnByName(const QStandardItemModel& model, const QString& name)
{
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.horizontalHeaderItem(c)->text().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

TTimes RunModel(const std::vector<TRecord>& records)
{
    TTimes best;
    for (int r = 0; r < Runs; ++r) {
        QStandardItemModel model;
        model.setHorizontalHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Size") });
        QElapsedTimer timer;
        timer.start();
        for (const TRecord& rec : records) {
            // The size goes in as an int under DisplayRole, so the read phase gets it back with
            // toInt instead of parsing text.
            auto* size = new QStandardItem;
            size->setData(rec.size, Qt::DisplayRole);
            model.appendRow({ new QStandardItem(rec.name), new QStandardItem(rec.date), size });
        }
        const double add = Ms(timer);
        long long sum = 0;
        // Each cell looks up its column by name, three scans per row, as the grid's reads go
        // through DataByName.
        for (int i = 0; i < model.rowCount(); ++i)
            sum += model.item(i, ColumnByName(model, QStringLiteral("Name")))->text().size()
                + model.item(i, ColumnByName(model, QStringLiteral("Date")))->text().size()
                + model.item(i, ColumnByName(model, QStringLiteral("Size")))->data(Qt::DisplayRole).toInt();
        const double read = Ms(timer);
        while (model.rowCount() > 0)
            model.removeRow(model.rowCount() - 1);
        const double remove = Ms(timer);
        Keep(best, add, read, remove, sum);
    }
    return best;
}

void Print(const char* title, const TTimes& t, const TTimes& model)
{
    // The last column divides this total by the model's, so the model's own row always shows
    // 1.00x.
    std::printf("%-30s %9.1f %9.1f %9.1f %9.1f %8.2fx   sum %lld\n", title, t.add, t.read, t.remove, t.Total(), t.Total() / model.Total(), t.sum);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<TRecord> records = MakeRecords();
    const TTimes model = RunModel(records);
    const TTimes bare = RunGrid(records, false);
    const TTimes handled = RunGrid(records, true);
    std::printf("%d records; best of %d runs, ms\n", RecordCount, Runs);
    std::printf("%-30s %9s %9s %9s %9s %9s\n", "", "add", "read", "delete", "total", "x model");
    Print("QStandardItemModel", model, model);
    Print("TzClpBrdGrid", bare, model);
    Print("TzClpBrdGrid with a handler", handled, model);
    return 0;
}
