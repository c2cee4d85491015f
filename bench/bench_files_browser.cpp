// The processor's Files Browser page over an outbox of 10,000 mail files (one refresh to the
// count shown, one Size click) and the file viewer's text view on a 50 MB log and on a mail file
// whose 30 MB attachment is one Base64 line of 40 MB (first painted page, Ctrl+End showing the
// last line, the longest stall of the event loop), each beside the system tool on the same
// files: `ls -l` for the listing, `cat file > /dev/null` for reading. Peak resident growth is
// measured from a reset of the peak (clear_refs). One run, cache warm.
//   bench_files_browser [folder for the files]
#include "BenchSupport.h"
#include "processor/fMain.h"
#include "processor/uTextFileView.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

// Milliseconds of a system tool's run (its start included), output thrown away.
double ToolMs(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

double BestToolMs(const QString& program, const QStringList& args)
{
    double best = 1e100;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, ToolMs(program, args));
    return best;
}

// Resets the peak resident size to the current one; gives the current one in KB.
long ResetPeakKb()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return StatusKb("VmRSS");
}

void WriteBig(const QString& path, const QByteArray& head, const QByteArray& unit, qint64 units, const QByteArray& tail)
{
    QFile f(path);
    if (f.exists())
        return;
    f.open(QIODevice::WriteOnly);
    f.write(head);
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += unit;
    for (qint64 i = 0; i < units / 1000; ++i)
        f.write(chunk);
    f.write(tail);
}

// The loop is watched two ways: TStallWatch (BenchSupport.h) sees how late its ticks come, and the
// application times every event it delivers from the loop (TTimedApplication below): the longest
// one names the handler that held the loop.
// Times each event that the loop delivers (not the ones sent from inside another handler).
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        if (FDepth > 0)
            return QApplication::notify(receiver, e);
        ++FDepth;
        QElapsedTimer t;
        t.start();
        const bool result = QApplication::notify(receiver, e);
        const qint64 ns = t.nsecsElapsed();
        --FDepth;
        if (ns > LongestNs) {
            LongestNs = ns;
            Longest = QStringLiteral("%1 ms, event %2 to %3").arg(QString::number(ns / 1e6, 'f', 1)).arg(int(e->type()))
                          .arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        return result;
    }
    void ResetLongest()
    {
        LongestNs = 0;
        Longest = QStringLiteral("none");
    }
    qint64 LongestNs = 0;
    QString Longest = QStringLiteral("none");

private:
    int FDepth = 0;
};

void BenchViewer(const QString& name, const QString& file)
{
    const double catMs = BestToolMs(QStringLiteral("cat"), {file});
    TTextFileView view;
    view.resize(620, 360);
    view.show();
    // The warm-up open, which also tells how long indexing takes with no event loop in between.
    QElapsedTimer warm;
    warm.start();
    view.Open(file);
    view.IndexAll();
    const double indexAllMs = warm.nsecsElapsed() / 1e6;
    view.viewport()->repaint();
    view.Close();
    QApplication::processEvents();

    const long before = ResetPeakKb();
    QElapsedTimer t;
    t.start();
    view.Open(file);
    view.viewport()->repaint();
    const double firstPageMs = t.nsecsElapsed() / 1e6;

    auto* app = static_cast<TTimedApplication*>(QCoreApplication::instance());
    TStallWatch stalls;
    stalls.Start();
    app->ResetLongest();
    t.restart();
    view.setFocus();
    QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &ctrlEnd);
    while (!(view.IsIndexed() && view.Caret().Line == view.LineCount() - 1))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    view.viewport()->repaint();
    const double lastLineMs = t.nsecsElapsed() / 1e6;
    // A little longer, so that the stall watch sees the loop after the jump too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const long peak = StatusKb("VmHWM");
    const double fileMb = QFileInfo(file).size() / 1048576.0;
    std::printf("%s (%.1f MB, %lld lines): cat %.1f ms; first page %.1f ms (%.2fx cat); last line %.1f ms (%.2fx cat); "
                "peak RSS growth %.1f MB (%.3fx the file); longest stall %.1f ms (longest event: %s); (indexing alone %.1f ms)\n",
                qPrintable(name), fileMb, view.LineCount(), catMs, firstPageMs, firstPageMs / catMs, lastLineMs,
                lastLineMs / catMs, (peak - before) / 1024.0, (peak - before) / 1024.0 / fileMb, stalls.LongestMs(), qPrintable(app->Longest), indexAllMs);
    view.Close();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir session;
    PrepareWindowBench(session);
    TTimedApplication app(argc, argv);
    QTemporaryDir own;
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : own.path();
    const QString outbox = base + QStringLiteral("/outbox/");
    const QString empty = base + QStringLiteral("/empty/");
    QDir().mkpath(outbox);
    QDir().mkpath(empty);
    if (QDir(outbox).entryList(QDir::Files).size() < 10000) {
        const QByteArray mail = "<Mail><From>a@b.c</From><Subject>Test</Subject><Body>" + QByteArray(1800, 'x') + "</Body></Mail>\n";
        for (int i = 0; i < 10000; ++i) {
            QFile f(outbox + QStringLiteral("20240305%1.xml").arg(i, 6, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(mail);
        }
    }

    // ---- the page ----
    const double lsMs = BestToolMs(QStringLiteral("ls"), {QStringLiteral("-l"), outbox});
    TMainWindowParts parts;
    parts.ReadSettings = [&](TPelvorOpt& o) {
        o.SetDispatchMode(0);
        o.SetIdleSecs(30);
        o.SetInboxDir(empty);
        o.SetOutboxDir(outbox);
    };
    TfrmMain form(std::move(parts));
    form.show();
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pgcMain"));
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("cbDwlFiles"));
    auto* count = form.findChild<QLabel*>(QStringLiteral("lblCount"));
    auto* list = form.findChild<QTreeView*>(QStringLiteral("lvDwlFiles"));
    pages->setCurrentIndex(1);
    combo->setCurrentIndex(2);
    combo->setCurrentIndex(1);  // warm-up listing
    combo->setCurrentIndex(0);
    QApplication::processEvents();

    const long before = ResetPeakKb();
    QElapsedTimer t;
    t.start();
    combo->setCurrentIndex(1);
    form.repaint();
    const double refreshMs = t.nsecsElapsed() / 1e6;
    const QString shown = count->text();
    t.restart();
    Q_EMIT list->header()->sectionClicked(2);
    list->viewport()->repaint();
    const double sortMs = t.nsecsElapsed() / 1e6;
    const long peak = StatusKb("VmHWM");
    std::printf("outbox of %s mail files: ls -l %.1f ms; page refresh %.1f ms (%.2fx ls -l); Size click %.1f ms (%.2fx ls -l); "
                "peak RSS growth %.1f MB\n",
                qPrintable(shown), lsMs, refreshMs, refreshMs / lsMs, sortMs, sortMs / lsMs, (peak - before) / 1024.0);

    // ---- the viewer ----
    const QString log = base + QStringLiteral("/Pelvor_20240305.Log");
    // 525,000 lines of 100 bytes: about 50 MB.
    const QByteArray logLine = QByteArray("12:00:00, Send mail to someone@example.com, subject: weekly report, 1 attachment(s), OK")
                                   .leftJustified(98, '.') + "\r\n";
    QFile::remove(log);
    WriteBig(log, QByteArray(), logLine, 525000, QByteArray());
    const QString mailFile = base + QStringLiteral("/mail_with_attachment.xml");
    // 30 MB of attachment as Base64: one line of 40 MB.
    WriteBig(mailFile, "<Mail>\n<Subject>Big</Subject>\n<Attachment Name=\"big.bin\">\n", QByteArray(40, 'Q'), 1048576,
             "\n</Attachment>\n</Mail>\n");
    BenchViewer(QStringLiteral("log file"), log);
    BenchViewer(QStringLiteral("mail file with a 30 MB attachment"), mailFile);
    return 0;
}
