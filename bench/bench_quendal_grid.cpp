// Quendal's main window on 10,000 mail files dated 10 days back: set A holds 9,000 mails with a
// 5 KB body and 1,000 with a 200 KB attachment, set B the 9,000 alone. For each set, warm, best of
// 3: `find DIR -name '*.xml' -exec cat {} + >/dev/null` against choosing In Box until the grid
// has painted (window offscreen), with the growth of the peak resident size; then a scroll over
// all rows under "After One Week" against the same under "In Box". Milliseconds. The files are
// made once below the folder given as the first argument (default /tmp/tarnwick-bench-quendal)
// and left there for the next run.
#include "BenchSupport.h"
#include "client/QuenGlb.h"
#include "client/QuenPvar.h"
#include "client/fQuendalMain.h"
#include "core/uEMXmlParser.h"
#include "util/Base64.h"
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <utime.h>

namespace {

const int Runs = 3;

void MakeSet(const QString& folder, int plain, int withAttachment)
{
    QDir().mkpath(folder);
    if (QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files).size() == plain + withAttachment)
        return;
    const QString body = QString(5 * 1024 - 20, QLatin1Char('b'));
    QByteArray data(150 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7919 % 251);
    const QByteArray encoded = EncodeBase64Str(data);
    const time_t when = QDateTime::currentDateTime().addDays(-10).toSecsSinceEpoch();
    for (int k = 0; k < plain + withAttachment; ++k) {
        TEMXmlParser mail;
        mail.SetFrom(QStringLiteral("sender%1@tarnwick.test").arg(k));
        mail.SetSubject(QStringLiteral("Subject of mail %1").arg(k));
        mail.SetToItem(0, QStringLiteral("pelvor@tarnwick.test"));
        mail.Body() << body;
        if (k >= plain) {
            mail.GetAttachment(0)->SetFilename(QStringLiteral("data.bin"));
            mail.GetAttachment(0)->SetFiledata(encoded);
        }
        const QString path = folder + QStringLiteral("/2026%1.xml").arg(k, 10, 10, QLatin1Char('0'));
        mail.SaveToFile(path);
        utimbuf times{when, when};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
}

double CatMs(const QString& folder)
{
    const auto run = [&folder] {
        return QProcess::execute(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("find '%1' -name '*.xml' -exec cat {} + >/dev/null").arg(folder)});
    };
    int result = 0;
    run(); // warm
    return BestMs(Runs, run, result);
}

void PaintGrid(TQuendalForm& form)
{
    form.FilesGrid->viewport()->repaint();
    QCoreApplication::processEvents();
}

// Scrolls a page at a time from the first row to the last, painting each page.
double ScrollMs(TQuendalForm& form)
{
    const auto run = [&form] {
        QScrollBar* bar = form.FilesGrid->verticalScrollBar();
        int pages = 0;
        for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
            bar->setValue(v);
            PaintGrid(form);
            ++pages;
        }
        return pages;
    };
    int pages = 0;
    return BestMs(Runs, run, pages);
}

void RunSet(const char* name, const QString& folder)
{
    const double cat = CatMs(folder);
    ProjectVar->InBoxDataDirectory = folder + QLatin1Char('/');
    TQuendalForm form;
    form.resize(866, 520);
    form.show();
    form.FormActivate();
    QTreeWidgetItem* inBox = form.QuenTreeView->topLevelItem(0);
    QTreeWidgetItem* overOneWeek = inBox->child(3);
    const long rssBefore = StatusKb("VmHWM");
    const auto choose = [&form, inBox] {
        form.QuenTreeView->setCurrentItem(nullptr);
        form.QuenTreeView->setCurrentItem(inBox);
        PaintGrid(form);
        return form.FilesGrid->model()->rowCount();
    };
    int rows = 0;
    choose(); // warm
    const double ours = BestMs(Runs, choose, rows);
    const long growthKb = StatusKb("VmHWM") - rssBefore;
    const double scrollAll = ScrollMs(form);
    form.QuenTreeView->setCurrentItem(overOneWeek);
    const int filteredRows = form.FilesGrid->model()->rowCount();
    const double scrollFiltered = ScrollMs(form);
    std::printf("set %s: %d rows; cat %.0f ms, In Box chosen and painted %.0f ms (%.2fx cat), peak RSS growth %.1f MB\n",
                name, rows, cat, ours, ours / cat, growthKb / 1024.0);
    std::printf("set %s: scroll over all rows: In Box %.0f ms, After One Week (%d rows) %.0f ms (%.2fx)\n", name,
                scrollAll, filteredRows, scrollFiltered, scrollFiltered / scrollAll);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir session;
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (session.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tarnwick-bench-quendal");
    MakeSet(root + QStringLiteral("/A"), 9000, 1000);
    MakeSet(root + QStringLiteral("/B"), 9000, 0);
    ProjectVar = new tProjectVar;
    FormInfoKey = QStringLiteral("Software\\Olvane\\QuendalBench\\FormInfo");
    RunSet("A", root + QStringLiteral("/A"));
    RunSet("B", root + QStringLiteral("/B"));
    return 0;
}
