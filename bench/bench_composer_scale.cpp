// The mail window on mails of a large shape, beside the same window on an ordinary mail (one To
// address, one attachment): a To of one word without a blank of 50 KB to 50 MB and a To display
// name of 200,000 decoded characters (open, a key released in the field, a resize, Save), and
// 20,000 and 200,000 attachments (open, the list rebuilt as "Cancel" rebuilds it, Save): 20,000
// files that the processor saved and names by their full paths (one byte each, of a few file
// types), and 20,000 and 200,000 attachments that carry their data. Each case runs in a child
// process of its own, in a shown and idle window, and prints the time of the operation, the
// longest stall of the window's thread while it runs and the loop settles after it (a precise
// 10 ms timer's late ticks), and the peak resident size above the idle window; the table gives
// the stall and the peak as ratios against the ordinary mail's.
//
//   bench_composer_scale [seconds]          every case, each stopped after seconds (default 60)
//   bench_composer_scale <case> <file>      one case (used by the table run)
#include "BenchSupport.h"
#include "client/fNewEmail.h"
#include "client/uClientBoxes.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

const qint64 SettleMs = 300;

// Resets the peak resident size to the current one.
void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The To addresses of a mail file joined as the window joins them, and its attachment count.
struct TExpected {
    QString To;
    int Attachments = 0;
};

TExpected ExpectedOf(const QString& file)
{
    TEMXmlParser doc;
    doc.LoadFromFile(file);
    QStringList to;
    for (int i = 0; i < doc.ToItemsCount(); ++i)
        to << doc.GetToItem(i);
    return { to.join(QLatin1Char(';')), doc.AttachmentCount() };
}

// One case: the window shown and idle on file (loaded first unless the case is the opening),
// then the operation run from the loop, watched until the loop has been idle for a while.
int RunCase(const QString& name, const QString& file)
{
    const QString folder = QFileInfo(file).path() + QLatin1Char('/');
    TExpected expected = ExpectedOf(file);
    TPelvorOpt::SetSettingsFolder(folder);
    SetClientMessageBox([](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(text.left(200)));
        return QMessageBox::Ok;
    });
    TfrmNewEmail::SetStartDelay(60 * 60 * 1000); // the case loads the mail itself
    TfrmNewEmail window(nullptr);
    window.FEmailType = TfrmNewEmail::etView;
    window.FXmlFullFileName = file;
    window.resize(808, 654);
    window.show();
    QCoreApplication::processEvents();
    if (name != QLatin1String("open")) {
        window.LoadMail();
        window.SetEditMode(false);
    }
    const auto settle = [](qint64 ms) {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    settle(SettleMs);

    std::function<void()> operation;
    if (name == QLatin1String("open")) {
        operation = [&] {
            window.LoadMail();
            window.SetEditMode(false);
        };
    } else if (name == QLatin1String("list")) {
        operation = [&] { window.FillAttachmentList(); };
    } else if (name == QLatin1String("keyup")) {
        operation = [&] {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(window.mmToAddr, &release);
        };
    } else if (name == QLatin1String("resize")) {
        operation = [&] { window.resize(window.width() - 37, window.height()); };
    } else if (name == QLatin1String("save")) {
        operation = [&] { window.tbSaveClick(); };
    } else {
        std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
        return 1;
    }

    malloc_trim(0);
    const long baseline = StatusKb("VmRSS");
    ResetPeak();
    TStallWatch stalls;
    stalls.Start();
    double ms = -1;
    QTimer::singleShot(0, [&] {
        QElapsedTimer t;
        t.start();
        operation();
        ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    });
    while (ms < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(SettleMs);
    const double stall = stalls.LongestMs();
    const long peak = StatusKb("VmHWM");

    // What the window shows and writes must be whole.
    if (window.AttachmentEntries()->rowCount() != expected.Attachments) {
        std::fprintf(stderr, "%d entries, not %d\n", window.AttachmentEntries()->rowCount(), expected.Attachments);
        return 2;
    }
    if (name == QLatin1String("save")) {
        const QStringList drafts = QDir(folder + QStringLiteral("Drafts")).entryList({ QStringLiteral("*.xml") }, QDir::Files);
        if (!window.HadSaved() || drafts.size() != 1)
            return 2;
        const TExpected written = ExpectedOf(folder + QStringLiteral("Drafts/") + drafts.first());
        if (written.To != expected.To || written.Attachments != expected.Attachments) {
            std::fprintf(stderr, "written To of %lld characters, %d attachments\n", static_cast<long long>(written.To.size()),
                         written.Attachments);
            return 2;
        }
    }
    malloc_trim(0);
    std::printf("%.1f %ld %ld %ld %.1f\n", ms, peak, baseline, StatusKb("VmRSS"), stall);
    return 0;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QByteArray Head = "<mail><version>1.0</version><mailtype email=\"\">text/html</mailtype><message><from>sender@tarnwick.test</from>";
const QByteArray Middle = "<subject>shape</subject><body>&lt;p&gt;Hello&lt;/p&gt;</body>";
const QByteArray Tail = "</message></mail>";

QByteArray Repeated(const QByteArray& unit, qint64 bytes)
{
    QByteArray out;
    out.reserve(bytes);
    while (out.size() < bytes)
        out += unit;
    out.truncate(bytes);
    return out;
}

// A mail whose To is to (UTF-8) and whose attachments are the given elements.
bool WriteMail(const QString& path, const QByteArray& to, const QByteArray& attachments = QByteArray())
{
    return WriteBytes(path, Head + "<to>" + to + "</to>" + Middle + attachments + Tail);
}

QByteArray DataAttachments(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "<attachment><filename>file" + QByteArray::number(i) + ".txt</filename><filedata>YQ==</filedata></attachment>";
    return out;
}

// The processor's inbox form: the full path of a file it saved, no data.
QByteArray LocalAttachments(const QString& folder, int count)
{
    static const char* const types[] = { ".txt", ".pdf", ".png", ".bin", "" };
    QDir().mkpath(folder);
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/file%1%2").arg(i).arg(QLatin1String(types[i % 5]));
        if (!WriteBytes(path, "a"))
            return QByteArray();
        out += "<attachment><filename>" + path.toUtf8() + "</filename></attachment>";
    }
    return out;
}

struct TRow {
    QString Label;
    QString File;
    QStringList Cases;
};

int RunAll(int limitSeconds)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("Drafts"));
    if (!WriteBytes(root + QStringLiteral("Pelvor.ini"), ("[Drafts]\nDraftsDir=" + root + "Drafts/\n").toUtf8()))
        return 1;
    const QStringList toCases = { QStringLiteral("open"), QStringLiteral("keyup"), QStringLiteral("resize"), QStringLiteral("save") };
    const QStringList attachmentCases = { QStringLiteral("open"), QStringLiteral("list"), QStringLiteral("save") };
    QList<TRow> rows;
    const auto add = [&](const QString& label, const QString& name, bool written, const QStringList& cases) {
        if (!written)
            return false;
        rows.append({ label, root + name, cases });
        return true;
    };
    if (!add(QStringLiteral("ordinary mail"), QStringLiteral("ordinary.xml"),
             WriteMail(root + QStringLiteral("ordinary.xml"), "to@tarnwick.test",
                       "<attachment><filename>notes.txt</filename><filedata>aGVsbG8=</filedata></attachment>"),
             toCases + QStringList { QStringLiteral("list") }))
        return 1;
    for (const qint64 kb : { 50, 200, 1024, 5 * 1024, 50 * 1024 }) {
        const QString name = QStringLiteral("to-%1.xml").arg(kb);
        const QString label = kb < 1024 ? QStringLiteral("To: one word of %1 KB").arg(kb) : QStringLiteral("To: one word of %1 MB").arg(kb / 1024);
        if (!add(label, name, WriteMail(root + name, Repeated("abcdefghij", kb * 1024)), toCases))
            return 1;
    }
    // A display name that the processor decoded from encoded words: no blank anywhere.
    const QByteArray decoded = Repeated(QString::fromUtf8("Grüße-Ωμέγα-中文-").toUtf8(), 400000);
    const QByteArray displayName = QString::fromUtf8(decoded).left(200000).toUtf8() + "&lt;to@tarnwick.test&gt;";
    if (!add(QStringLiteral("To: display name of 200,000 characters"), QStringLiteral("to-name.xml"),
             WriteMail(root + QStringLiteral("to-name.xml"), displayName), toCases))
        return 1;
    const QByteArray local = LocalAttachments(root + QStringLiteral("saved"), 20000);
    if (local.isEmpty()
        || !add(QStringLiteral("20,000 saved files (processor's form)"), QStringLiteral("att-local.xml"),
                WriteMail(root + QStringLiteral("att-local.xml"), "to@tarnwick.test", local), attachmentCases)
        || !add(QStringLiteral("20,000 attachments with data"), QStringLiteral("att-20000.xml"),
                WriteMail(root + QStringLiteral("att-20000.xml"), "to@tarnwick.test", DataAttachments(20000)), attachmentCases)
        || !add(QStringLiteral("200,000 attachments with data"), QStringLiteral("att-200000.xml"),
                WriteMail(root + QStringLiteral("att-200000.xml"), "to@tarnwick.test", DataAttachments(200000)), attachmentCases))
        return 1;

    std::printf("best of 2 runs, each case in a child stopped after %d s; \"stall\" is the longest stall of the window's "
                "thread, \"peak\" the peak resident size above the idle window; x = against the ordinary mail's case\n\n",
                limitSeconds);
    std::printf("%-40s %-7s %11s %11s %9s %11s %9s\n", "mail", "case", "time ms", "stall ms", "stall x", "peak MB", "peak x");
    QHash<QString, ChildCaseResult> ordinary;
    const QString self = QCoreApplication::applicationFilePath();
    for (const TRow& row : rows) {
        for (const QString& name : row.Cases) {
            QString why;
            const ChildCaseResult r = BestChildCase(2, [&] {
                QDir drafts(root + QStringLiteral("Drafts"));
                for (const QString& f : drafts.entryList(QDir::Files))
                    drafts.remove(f);
                return RunChildProgram(self, { name, row.File }, limitSeconds * 1000, &why);
            });
            if (row.Label == QLatin1String("ordinary mail"))
                ordinary.insert(name, r);
            if (!r.ok) {
                std::printf("%-40s %-7s %s\n", qPrintable(row.Label), qPrintable(name), qPrintable(why));
                std::fflush(stdout);
                continue;
            }
            const ChildCaseResult base = ordinary.value(name);
            const double peakMb = (r.peakKb - r.baselineKb) / 1024.0;
            const double basePeakMb = std::max(0.1, (base.peakKb - base.baselineKb) / 1024.0);
            std::printf("%-40s %-7s %11.1f %11.1f %9.1f %11.1f %9.1f\n", qPrintable(row.Label), qPrintable(name), r.ms, r.stallMs,
                        r.stallMs / std::max(1.0, base.stallMs), peakMb, peakMb / basePeakMb);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir session;
    PrepareQuendalBench(session);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3)
        return RunCase(args[1], args[2]);
    return RunAll(args.size() > 1 ? args[1].toInt() : 60);
}
