// Memory of Quendal on oversized mail files, beside the 10,000-mail listing bench: a mail file whose
// subject is 200 MB long, and a 200 MB file that is no XML at all (the size in MB is the first
// argument, 200 by default). Cases: (a) In Box chosen and painted in the main window over a folder
// holding one such file, with the peak and the kept resident size above the window before it;
// (b) the mail window's loading of either file, with its peak above the idle window against the
// file's size, and of files that are no XML whose characters the reader converts (each byte into
// up to three). Each case runs in a child process of its own, so that one case's peak (VmHWM)
// cannot hide another's; "kept" is the resident size after the case, once the C library has handed
// back what it holds free.
//
//   bench_quendal_memory [MB]             runs every case and prints a table
//   bench_quendal_memory <case> <path>    one case (used by the table run)
#include "BenchSupport.h"
#include "client/QuenGlb.h"
#include "client/QuenPvar.h"
#include "client/fNewEmail.h"
#include "client/fQuendalMain.h"
#include "client/uClientBoxes.h"
#include "core/uAppContext.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <malloc.h>

namespace {

double ElapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The case's line: "<ms> <peak KB> <resident KB before> <resident KB kept after>".
void Report(double ms, long baselineKb)
{
    const long peakKb = StatusKb("VmHWM");
    malloc_trim(0);
    std::printf("%.1f %ld %ld %ld\n", ms, peakKb, baselineKb, StatusKb("VmRSS"));
}

// Writes head, then bytes of fill (a megabyte at a time from piece), then tail.
bool WriteFile(const QString& path, const QByteArray& head, qint64 bytes, const QByteArray& piece, const QByteArray& tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    for (qint64 left = bytes; left > 0;) {
        const qint64 n = std::min<qint64>(left, piece.size());
        if (file.write(piece.constData(), n) != n)
            return false;
        left -= n;
    }
    return file.write(tail) == tail.size();
}

// (a): In Box chosen over the folder, until the grid has painted.
int List(const QString& folder)
{
    ProjectVar = new tProjectVar;
    ProjectVar->InBoxDataDirectory = folder + QLatin1Char('/');
    FormInfoKey = QStringLiteral("Software\\Olvane\\QuendalBench\\FormInfo");
    TQuendalForm form;
    form.resize(866, 520);
    form.show();
    form.FormActivate();
    QCoreApplication::processEvents();
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    form.QuenTreeView->setCurrentItem(form.QuenTreeView->topLevelItem(0));
    form.FilesGrid->viewport()->repaint();
    QCoreApplication::processEvents();
    const double ms = ElapsedMs(t);
    if (form.FilesGrid->model()->rowCount() != 1)
        return 2;
    Report(ms, baseline);
    return 0;
}

// (b): the mail window's loading of the file, in a window that is shown and idle; a mail with a
// subject shows it.
int View(const QString& file, bool withSubject)
{
    TPelvorOpt::SetSettingsFolder(QFileInfo(file).path() + QLatin1Char('/'));
    SetClientMessageBox([](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(text.left(200)));
        return QMessageBox::Ok;
    });
    TfrmNewEmail::SetStartDelay(60 * 60 * 1000); // the case loads the mail itself
    TfrmNewEmail window(nullptr);
    window.FEmailType = TfrmNewEmail::etView;
    window.FXmlFullFileName = file;
    window.show();
    QCoreApplication::processEvents();
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    window.LoadMail();
    window.SetEditMode(false);
    QCoreApplication::processEvents();
    const double ms = ElapsedMs(t);
    if (window.edtSubject->text().isEmpty() == withSubject)
        return 2;
    Report(ms, baseline);
    return 0;
}

ChildCaseResult RunCase(const QString& name, const QString& path)
{
    return RunChildCase(QCoreApplication::applicationFilePath(), name, path);
}

void PrintRow(const char* what, const ChildCaseResult& r, qint64 bytes)
{
    if (!r.ok) {
        std::printf("%-44s failed\n", what);
        return;
    }
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double peakAbove = (r.peakKb - r.baselineKb) / 1024.0;
    const double keptAbove = (r.keptKb - r.baselineKb) / 1024.0;
    std::printf("%-44s %9.1f ms   peak above start %8.1f MB (%.2f x the file)   kept %8.1f MB\n", what, r.ms, peakAbove,
                peakAbove / mb, keptAbove);
}

int RunAll(qint64 megabytes)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    const qint64 bytes = megabytes * 1024 * 1024;
    const QString subjectFolder = root + QStringLiteral("subject");
    const QString noXmlFolder = root + QStringLiteral("noxml");
    QDir().mkpath(subjectFolder);
    QDir().mkpath(noXmlFolder);
    QFile ini(root + QStringLiteral("Pelvor.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.close();

    const QString subjectMail = subjectFolder + QStringLiteral("/20260101120000.xml");
    const QByteArray head = "<mail><version>1.0</version><mailtype email=\"\">text/html</mailtype><message>"
                            "<from>sender@tarnwick.test</from><to>pelvor@tarnwick.test</to><subject>";
    const QByteArray tail = "</subject><body>&lt;p&gt;a long subject&lt;/p&gt;</body></message></mail>";
    QByteArray subjectPiece(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < subjectPiece.size(); ++i)
        subjectPiece[i] = "Subject text "[i % 13];
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    if (!WriteFile(subjectMail, head, bytes, subjectPiece, tail)
        || !WriteFile(noXmlFolder + QStringLiteral("/20260101120001.xml"), QByteArray(), bytes, noise, QByteArray()))
        return 1;
    const qint64 subjectBytes = QFileInfo(subjectMail).size();
    const QString viewMail = root + QStringLiteral("view.xml");
    const QString viewNoXml = root + QStringLiteral("noxml.xml");
    if (!QFile::copy(subjectMail, viewMail) || !QFile::copy(noXmlFolder + QStringLiteral("/20260101120001.xml"), viewNoXml))
        return 1;
    // Files that are no XML and whose characters the reader converts most: each byte of them
    // becomes up to three in UTF-8.
    QByteArray high(1024 * 1024, Qt::Uninitialized); // Windows-1252's 0x80-0x9F, mostly characters of three bytes
    QByteArray controls(1024 * 1024, Qt::Uninitialized); // each read as U+FFFD, but tab, LF and CR
    for (qsizetype i = 0; i < high.size(); ++i) {
        high[i] = char(0x80 + static_cast<unsigned char>(noise[i]) % 32);
        controls[i] = char(static_cast<unsigned char>(noise[i]) % 32);
    }
    const struct {
        const char* name;
        QByteArray head;
        const QByteArray& fill;
    } converted[] = {
        { "(b) only the bytes 0x80-0x9F viewed", QByteArray(), high },
        { "(b) only control characters viewed", QByteArray(), controls },
        { "(b) UTF-8 by its declaration, random bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", noise },
        { "(b) windows-1252 by its declaration, random", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", noise },
        { "(b) Latin-1 by its declaration, random bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", noise },
    };

    std::printf("files of %lld MB; \"above start\" is the peak less the resident size before the case (the shown, idle "
                "window), \"kept\" the resident size after it less the same\n\n",
                static_cast<long long>(megabytes));
    PrintRow("(a) In Box listed, a mail with a long subject", RunCase(QStringLiteral("list"), subjectFolder), subjectBytes);
    PrintRow("(a) In Box listed, a file that is no XML", RunCase(QStringLiteral("list"), noXmlFolder), bytes);
    PrintRow("(b) the mail with the long subject viewed", RunCase(QStringLiteral("view"), viewMail), subjectBytes);
    PrintRow("(b) the file that is no XML viewed", RunCase(QStringLiteral("view-noxml"), viewNoXml), bytes);
    for (const auto& c : converted) {
        const QString file = root + QStringLiteral("converted.xml");
        QFile::remove(file);
        if (!WriteFile(file, c.head, bytes, c.fill, QByteArray()))
            return 1;
        PrintRow(c.name, RunCase(QStringLiteral("view-noxml"), file), QFileInfo(file).size());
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
    if (args.size() == 3) {
        if (args[1] == QLatin1String("list"))
            return List(args[2]);
        if (args[1] == QLatin1String("view"))
            return View(args[2], true);
        if (args[1] == QLatin1String("view-noxml"))
            return View(args[2], false);
        std::fprintf(stderr, "unknown case %s\n", qPrintable(args[1]));
        return 1;
    }
    return RunAll(args.size() > 1 ? args[1].toLongLong() : 200);
}
