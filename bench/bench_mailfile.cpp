// Writes and reads back two mail files, one with a 20 MB attachment and one with 2,000 To
// entries, and compares reading with xmllint --noout on the same files. Each measurement runs in
// a child process of its own, so that the peak memory (VmHWM) of one case cannot hide another.
//
//   bench_mailfile            runs every case and prints a table
//   bench_mailfile <case> <file>   one case (used by the table run)
// "read, data left in the file" reads as the sender does: the attachment's Base64 stays in the file.
#include "BenchSupport.h"
#include "core/uEMXmlParser.h"
#include "util/Base64.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

const qsizetype AttachmentBytes = 20 * 1024 * 1024;
const int ToEntries = 2000;

// One line for the table run: "<ms> <peak KB> <resident KB before the operation>".
void Report(double ms, long baselineKb)
{
    std::printf("%.1f %ld %ld\n", ms, StatusKb("VmHWM"), baselineKb);
}

double ElapsedMs(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

int WriteAttachment(const QString& file)
{
    QByteArray data(AttachmentBytes, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    TEMXmlParser doc;
    doc.SetVersion("1.0");
    doc.SetFrom("bench@example.com");
    doc.SetToItem(0, "to@example.com");
    doc.SetSubject("20 MB attachment");
    doc.Body() << "<p>see attachment</p>";
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    TAttachment* item = doc.GetAttachment(0);
    item->SetFilename("random.bin");
    item->SetFiledata(EncodeBase64Str(data));
    data = QByteArray(); // a composer keeps only the text
    doc.SaveToFile(file);
    Report(ElapsedMs(t), baseline);
    return 0;
}

int WriteManyTo(const QString& file)
{
    TEMXmlParser doc;
    doc.SetVersion("1.0");
    doc.SetFrom("bench@example.com");
    doc.SetSubject("2,000 To entries");
    doc.Body() << "<p>hello</p>";
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < ToEntries; ++i)
        doc.SetToItem(i, QStringLiteral("Recipient %1 <user%1@example.com>").arg(i, 4, 10, QLatin1Char('0')));
    doc.SaveToFile(file);
    Report(ElapsedMs(t), baseline);
    return 0;
}

int Read(const QString& file, bool decode)
{
    TEMXmlParser doc;
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    doc.LoadFromFile(file);
    QByteArray bytes;
    if (decode && (doc.AttachmentCount() != 1 || !TryDecodeBase64(doc.GetAttachment(0)->Filedata(), bytes)
                   || bytes.size() != AttachmentBytes))
        return 2;
    if (!decode && doc.AttachmentCount() == 0 && doc.ToItemsCount() != ToEntries)
        return 2;
    Report(ElapsedMs(t), baseline);
    return 0;
}

// Reading as the sender reads: the attachment's data is left in the file.
int ReadLeavingData(const QString& file)
{
    TEMXmlParser doc;
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    if (!doc.LoadFromFileLeavingData(file) || doc.AttachmentCount() != 1 || !doc.GetAttachment(0)->FiledataInFile().IsSet())
        return 2;
    Report(ElapsedMs(t), baseline);
    return 0;
}

// xmllint in a child of this child, so that the children's peak is xmllint's alone. --huge
// lifts libxml2's 10 MB limit on one text node, which the attachment's filedata exceeds.
int Xmllint(const QString& file)
{
    return RunToolCase(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("--huge"), file });
}

using Result = ChildCaseResult;

Result RunCase(const QString& name, const QString& file)
{
    return RunChildCase(QCoreApplication::applicationFilePath(), name, file);
}

void PrintRow(const char* what, const Result& r, qint64 fileBytes)
{
    if (!r.ok) {
        std::printf("%-34s failed\n", what);
        return;
    }
    const double fileMb = static_cast<double>(fileBytes) / (1024.0 * 1024.0);
    std::printf("%-34s %9.1f ms   peak %8.1f MB (%.2f x file)   resident before %6.1f MB\n", what, r.ms,
                r.peakKb / 1024.0, (r.peakKb / 1024.0) / fileMb, r.baselineKb / 1024.0);
}

int RunAll()
{
    QTemporaryDir dir;
    const QString big = dir.filePath("attachment.xml");
    const QString many = dir.filePath("manyto.xml");

    const Result writeBig = RunCase("write-attachment", big);
    const Result writeMany = RunCase("write-many-to", many);
    const qint64 bigBytes = QFileInfo(big).size();
    const qint64 manyBytes = QFileInfo(many).size();
    std::printf("attachment file: %.1f MB (20 MB of data), to file: %.1f KB (2,000 To entries)\n\n",
                bigBytes / (1024.0 * 1024.0), manyBytes / 1024.0);

    PrintRow("write 20 MB attachment", writeBig, bigBytes);
    const Result readBig = RunCase("read", big);
    PrintRow("read 20 MB attachment", readBig, bigBytes);
    PrintRow("read + decode 20 MB attachment", RunCase("read-decode", big), bigBytes);
    PrintRow("read, data left in the file", RunCase("read-leaving-data", big), bigBytes);
    const Result lintBig = RunCase("xmllint", big);
    PrintRow("xmllint --noout --huge, 20 MB att.", lintBig, bigBytes);
    std::printf("\n");
    PrintRow("write 2,000 To", writeMany, manyBytes);
    const Result readMany = RunCase("read", many);
    PrintRow("read 2,000 To", readMany, manyBytes);
    const Result lintMany = RunCase("xmllint", many);
    PrintRow("xmllint --noout --huge, 2,000 To", lintMany, manyBytes);

    std::printf("\nread time / xmllint time: attachment %.2f, 2,000 To %.2f (xmllint includes its process start)\n",
                readBig.ms / lintBig.ms, readMany.ms / lintMany.ms);
    return writeBig.ok && writeMany.ok && readBig.ok && readMany.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3) {
        const QString& name = args[1];
        const QString& file = args[2];
        if (name == "write-attachment")
            return WriteAttachment(file);
        if (name == "write-many-to")
            return WriteManyTo(file);
        if (name == "read")
            return Read(file, false);
        if (name == "read-decode")
            return Read(file, true);
        if (name == "read-leaving-data")
            return ReadLeavingData(file);
        if (name == "xmllint")
            return Xmllint(file);
        std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
        return 1;
    }
    return RunAll();
}
