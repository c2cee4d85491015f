// Taking a large received message apart: parse a message file with one big Base64 attachment and
// write the attachment out, as the receiver does. Prints the time and the peak memory of the
// process, which stays far below the message size because attachments are streamed.
#include "BenchSupport.h"
#include "mail/uMessageParser.h"
#include "processor/uInboxWriter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLong() : 50;
    QTemporaryDir dir;
    const QString messagePath = dir.filePath(QStringLiteral("message.eml"));
    {
        QFile message(messagePath);
        message.open(QIODevice::WriteOnly);
        message.write("From: a@example.org\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                      "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                      "--b\r\nContent-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n");
        QByteArray chunk(57 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>(i * 31 % 251);
        const QByteArray encoded = chunk.toBase64();
        QByteArray lines;
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            lines += encoded.mid(i, 76) + "\r\n";
        for (qsizetype written = 0; written < megabytes * 1024 * 1024; written += chunk.size())
            message.write(lines);
        message.write("--b--\r\n");
    }
    const long before = StatusKb("VmHWM");
    QElapsedTimer timer;
    timer.start();
    TMessageParser parser;
    parser.LoadFromFile(messagePath);
    const qint64 parsed = timer.elapsed();
    SaveFileAtomically(dir.filePath(QStringLiteral("big.bin")), [&parser](QIODevice& out) { parser.WriteAttachment(0, out); });
    const qint64 written = timer.elapsed();
    std::printf("attachment of %lld MB: parsed in %lld ms, written in %lld ms; peak memory %ld kB before, %ld kB after\n",
                static_cast<long long>(megabytes), static_cast<long long>(parsed), static_cast<long long>(written - parsed),
                before, StatusKb("VmHWM"));
    return 0;
}
