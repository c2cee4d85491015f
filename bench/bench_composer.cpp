// The mail window with a 20 MB attachment: (a) LoadMail of a mail file holding it in a shown
// window, beside xmllint --noout --huge and bench_mailfile's read of the same file; (b) Save of a
// new mail with the 20 MB file attached, beside the floor (base64 -w0 of the file into the drafts
// folder, then sync of that file: the save syncs too) and bench_mailfile's write. Each case runs in
// a child process of its own, so that one case's peak memory (VmHWM) cannot hide another's.
//
//   bench_composer                  runs every case and prints a table
//   bench_composer <case> <file>    one case (used by the table run)
#include "BenchSupport.h"
#include "client/fNewEmail.h"
#include "client/uMailPageEngine.h"
#include "client/uClientBoxes.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "util/Base64.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

const qsizetype AttachmentBytes = 20 * 1024 * 1024;

double ElapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(double ms, long baselineKb) { std::printf("%.1f %ld %ld\n", ms, StatusKb("VmHWM"), baselineKb); }

QByteArray RandomBytes()
{
    QByteArray data(AttachmentBytes, Qt::Uninitialized);
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// The window of a case: settings from the folder of file, boxes answered without a person.
std::unique_ptr<TfrmNewEmail> IdleWindow(const QString& folder, TfrmNewEmail::TEmailType type)
{
    TPelvorOpt::SetSettingsFolder(folder);
    SetClientMessageBox([](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return QMessageBox::Ok;
    });
    TfrmNewEmail::SetStartDelay(0);
    auto window = std::make_unique<TfrmNewEmail>(nullptr);
    window->FEmailType = type;
    window->show();
    QElapsedTimer wait;
    wait.start();
    while (!window->Started() && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return window;
}

// (a): the start's loading, in a window that is shown and idle.
int Load(const QString& file)
{
    auto window = IdleWindow(QFileInfo(file).path() + QLatin1Char('/'), TfrmNewEmail::etView);
    window->FXmlFullFileName = file;
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    window->LoadMail();
    window->SetEditMode(false);
    const double ms = ElapsedMs(t);
    if (window->AttachmentEntries()->rowCount() != 1)
        return 2;
    Report(ms, baseline);
    return 0;
}

// (b): Save of a new mail with the file attached.
int Save(const QString& file)
{
    const QString folder = QFileInfo(file).path() + QLatin1Char('/');
    auto window = IdleWindow(folder, TfrmNewEmail::etNew);
    NewEmailHooks().OpenFileName = [file](QWidget*) { return file; };
    window->btAttachmentsClick();
    window->mmToAddr->setPlainText(QStringLiteral("to@example.com"));
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    window->tbSaveClick();
    const double ms = ElapsedMs(t);
    if (!window->HadSaved())
        return 2;
    Report(ms, baseline);
    return 0;
}

// The floor of (b): the file's Base64 into the drafts folder and synced, by the system's tools.
int Floor(const QString& file)
{
    const QString target = QFileInfo(file).path() + QStringLiteral("/Drafts/floor.b64");
    return RunToolCase(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("base64 -w0 \"$0\" > \"$1\" && sync \"$1\""), file, target });
}

int Xmllint(const QString& file)
{
    return RunToolCase(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("--huge"), file });
}

using Result = ChildCaseResult;

// Best time of three runs.
Result Best(const QString& program, const QString& name, const QString& file)
{
    return BestChildCase(3, [&] { return RunChildCase(program, name, file); });
}

void PrintRow(const char* what, const Result& r, qint64 bytes)
{
    if (!r.ok) {
        std::printf("%-40s failed\n", what);
        return;
    }
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double aboveMb = (r.peakKb - r.baselineKb) / 1024.0;
    std::printf("%-40s %8.1f ms   peak %7.1f MB   above start %7.1f MB (%.2f x)\n", what, r.ms, r.peakKb / 1024.0, aboveMb, aboveMb / mb);
}

int RunAll()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Drafts"));
    QFile ini(folder + QStringLiteral("Pelvor.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(("[Drafts]\nDraftsDir=" + folder + "Drafts/\n").toUtf8());
    ini.close();

    const QByteArray data = RandomBytes();
    const QString attachment = folder + QStringLiteral("random.bin");
    QFile out(attachment);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return 1;
    out.close();
    const QString mail = folder + QStringLiteral("mail.xml");
    {
        TEMXmlParser doc;
        doc.SetVersion(QStringLiteral("1.0"));
        doc.SetFrom(QStringLiteral("bench@example.com"));
        doc.SetToItem(0, QStringLiteral("to@example.com"));
        doc.SetSubject(QStringLiteral("20 MB attachment"));
        doc.Body() << QStringLiteral("<html><body><p>see attachment</p></body></html>");
        doc.GetAttachment(0)->SetFilename(QStringLiteral("random.bin"));
        doc.GetAttachment(0)->SetFiledata(EncodeBase64Str(data));
        doc.SaveToFile(mail);
    }
    const qint64 mailBytes = QFileInfo(mail).size();
    const QString self = QCoreApplication::applicationFilePath();
    const QString mailfileBench = QFileInfo(self).path() + QStringLiteral("/bench_mailfile");

    std::printf("mail file: %.1f MB (20 MB attachment); best of 3 runs; \"above start\" is the peak less the resident size "
                "before the operation (the idle window for the window's cases)\n\n",
                mailBytes / (1024.0 * 1024.0));
    const Result load = Best(self, QStringLiteral("load"), mail);
    const Result lint = Best(self, QStringLiteral("xmllint"), mail);
    const Result read = Best(mailfileBench, QStringLiteral("read"), mail);
    PrintRow("(a) LoadMail, shown window", load, mailBytes);
    PrintRow("    xmllint --noout --huge", lint, mailBytes);
    PrintRow("    bench_mailfile read", read, mailBytes);
    std::printf("\n");
    const Result save = Best(self, QStringLiteral("save"), attachment);
    const Result floor = Best(self, QStringLiteral("floor"), attachment);
    const Result write = Best(mailfileBench, QStringLiteral("write-attachment"), folder + QStringLiteral("written.xml"));
    PrintRow("(b) Save with the file attached", save, AttachmentBytes);
    PrintRow("    floor: base64 -w0 + sync", floor, AttachmentBytes);
    PrintRow("    bench_mailfile write", write, AttachmentBytes);
    std::printf("\n(a) LoadMail / xmllint: %.2f (goal <= 0.9), peak above the idle window / file: %.2f (goal <= 1.3)\n",
                load.ms / lint.ms, (load.peakKb - load.baselineKb) / 1024.0 / (mailBytes / (1024.0 * 1024.0)));
    std::printf("(b) Save / floor: %.2f (goal <= 2), peak above the idle window / attachment: %.2f (goal <= 2)\n", save.ms / floor.ms,
                (save.peakKb - save.baselineKb) / 1024.0 / (AttachmentBytes / (1024.0 * 1024.0)));
    return load.ok && save.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareMailPageEngine();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3) {
        const QString& name = args[1];
        const QString& file = args[2];
        if (name == "load")
            return Load(file);
        if (name == "save")
            return Save(file);
        if (name == "floor")
            return Floor(file);
        if (name == "xmllint")
            return Xmllint(file);
        std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
        return 1;
    }
    return RunAll();
}
