// Writes a mail with one large attachment through the message builder into a sink that drops the
// bytes, and prints the time taken and the process's peak memory: the attachment is streamed from
// its file, so the peak stays far below the message's size.
#include "mail/uMessageBuilder.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Peak resident memory in KiB, from the kernel's status of this process.
long PeakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (qint64 i = 0; i < megabytes; ++i)
            file.write(block);
    }
    const long before = PeakRssKiB();

    TOutgoingMail mail;
    mail.FromAddress = QStringLiteral("pelvor@tarnwick.test");
    mail.To = { QStringLiteral("someone@tarnwick.test") };
    mail.Subject = QStringLiteral("Large attachment");
    mail.Html = QStringLiteral("<p>see the file</p>");
    mail.AttachmentFiles = { path };
    QElapsedTimer timer;
    timer.start();
    TMimeMessage message(mail);
    qint64 written = 0;
    message.WriteTo([&written](const char*, qsizetype size) {
        written += size;
        return true;
    });
    const qint64 ms = timer.elapsed();
    std::printf("attachment: %lld MiB, message: %.1f MiB, written in %lld ms (%.0f MiB/s)\n", megabytes,
        double(written) / (1024 * 1024), ms, ms > 0 ? double(written) / (1024 * 1024) / (double(ms) / 1000) : 0.0);
    std::printf("peak memory: %ld KiB before, %ld KiB after writing the message\n", before, PeakRssKiB());
    return 0;
}
