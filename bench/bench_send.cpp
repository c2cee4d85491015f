// The sender's pass over an outbox of mail files to the local test SMTP server, timed, with its
// peak memory; also writes the outbox. bench/run_send.sh runs this and the Python reference in
// processes of their own and prints the table.
//
//   bench_send make OUTBOX COUNT FROM TO
//       COUNT mail files from FROM to TO, by number 2 of 5 with a 5 KB attachment, 2 of 5 with a
//       100 KB one and 1 of 5 with a 2 MB one (pseudo-random bytes, the same in every run), each with
//       an HTML body of about 2 KB; named by time stamps, as a composer names them.
//   bench_send send SERVERS_INI FROM FOLDER [tls]
//       One pass of the sender over FOLDER/Outbox/, logging in as FROM; sent files go to
//       FOLDER/SentFiles/, failed ones to FOLDER/InboxError/. "tls" requires STARTTLS (the test CA
//       is trusted through SSL_CERT_FILE). Before the pass the fixed start-up cost is paid apart:
//       one connection, login and small message sent (to FROM itself), so that libcurl, OpenSSL
//       and GMime have made their tables and the pass's growth shows what scales with the mails. Prints one
//       line: "<ms> <peak KB> <resident KB before the pass> <sent> <failed> <start-up KB>".
// The pauses after each mail go through a clock that takes no time.
#include "BenchContext.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "mail/uMessageBuilder.h"
#include "mail/uSmtpClient.h"
#include "processor/uSender.h"
#include <QTemporaryDir>
#include "util/Base64.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <cstdio>

namespace {

qsizetype AttachmentBytes(int number)
{
    switch (number % 5) {
    case 1:
    case 2:
        return 5 * 1024;
    case 3:
    case 4:
        return 100 * 1024;
    default:
        return 2 * 1024 * 1024;
    }
}

int MakeOutbox(const QString& outbox, int count, const QString& from, const QString& to)
{
    QDir().mkpath(outbox);
    QRandomGenerator generator(20261212);
    const QDateTime first(QDate(2026, 12, 12), QTime(10, 0));
    for (int number = 1; number <= count; ++number) {
        QByteArray data(AttachmentBytes(number), Qt::Uninitialized);
        generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        TEMXmlParser doc;
        doc.SetVersion(QStringLiteral("1.0"));
        doc.SetMailtype(QStringLiteral("mail"));
        doc.SetFrom(from);
        doc.SetToItem(0, to);
        doc.SetSubject(QStringLiteral("Bench mail #%1").arg(number));
        for (int line = 0; line < 28; ++line)
            doc.Body() << QStringLiteral("<p>Line %1 of the benchmark mail %2, with some text to fill it.</p>").arg(line).arg(number);
        TAttachment* attachment = doc.GetAttachment(0);
        attachment->SetFilename(QStringLiteral("data-%1.bin").arg(number));
        attachment->SetFiledata(EncodeBase64Str(data));
        doc.SaveToFile(outbox + first.addSecs(number).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xml"));
    }
    return 0;
}

int SendPass(const QString& serversIni, const QString& from, const QString& folder, bool tls)
{
    const QSettings servers(serversIni, QSettings::IniFormat);
    if (tls)
        qputenv("SSL_CERT_FILE", servers.value("ca_file").toString().toLocal8Bit());
    TPelvorOpt options;
    options.SetSMTPHost(servers.value("host").toString());
    options.SetSMTPPort(servers.value("smtp_port").toInt());
    options.SetSMTPSSL(tls);
    options.SetEMailAddr(from);
    options.SetAccountName(QStringLiteral("Pelvor Bench"));
    options.SetPassword(servers.value("password").toString());
    options.SetEMailType(TEmailType::Standard);
    options.SetIdleSecs(0);
    options.SetOutboxDir(folder + QStringLiteral("/Outbox/"));
    options.SetSentFilesDir(folder + QStringLiteral("/SentFiles/"));
    options.SetInboxErrorDir(folder + QStringLiteral("/InboxError/"));
    QDir().mkpath(options.SentFilesDir());
    QDir().mkpath(options.InboxErrorDir());

    // The start-up cost: what the first connection and the first message take once per process.
    const long beforeStartUp = StatusKb("VmRSS");
    {
        TSmtpClient client;
        client.Setup(SenderSmtpSettings(options));
        client.Connect();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("warm-up.bin")));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1024, 'x')) != 1024)
            return 1;
        file.close();
        TOutgoingMail mail;
        mail.FromAddress = options.EMailAddr();
        mail.To = QStringList{options.EMailAddr()};
        mail.Subject = QStringLiteral("warm-up");
        mail.Html = QStringLiteral("<p>warm-up</p>");
        mail.AttachmentFiles = QStringList{file.fileName()};
        client.Send(TMimeMessage(mail));  // to the sender's own mailbox on the test server
    }
    const long startUp = StatusKb("VmRSS") - beforeStartUp;

    TOutboxSender sender;
    return RunTimedPass(options, [&sender](IDispatchContext& ctx) { sender.SendOutboxFiles(ctx); }, QByteArray::number(qlonglong(startUp)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("make"))
        return MakeOutbox(QDir(args[2]).absolutePath() + QLatin1Char('/'), args[3].toInt(), args[4], args[5]);
    const bool tls = args.size() == 6 && args[5] == QLatin1String("tls");
    if ((args.size() == 5 || tls) && args[1] == QLatin1String("send"))
        return SendPass(args[2], args[3], QDir(args[4]).absolutePath(), tls);
    std::fprintf(stderr, "usage: bench_send make OUTBOX COUNT FROM TO\n"
                         "       bench_send send SERVERS_INI FROM FOLDER [tls]\n");
    return 2;
}
