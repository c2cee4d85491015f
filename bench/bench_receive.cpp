// One receiver pass over a POP3 account of the local test servers, timed, with its peak memory.
// bench/run_receive.sh seeds the accounts, runs this and the Python reference in processes of their
// own and prints the table.
//
//   bench_receive SERVERS_INI ADDRESS FOLDER [tls]
//
// FOLDER gets Inbox/ and AttFiles/. "tls" makes the pass use STLS (the test CA is trusted through
// SSL_CERT_FILE). Prints one line: "<ms> <peak KB> <resident KB before the pass> <received> <failed>".
// Every wait of the pass goes through a clock that takes no time.
#include "BenchContext.h"
#include "core/uAppContext.h"
#include "processor/uReceiver.h"
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5 || (args.size() == 5 && args[4] != QLatin1String("tls"))) {
        std::fprintf(stderr, "usage: bench_receive SERVERS_INI ADDRESS FOLDER [tls]\n");
        return 2;
    }
    const QSettings ini(args[1], QSettings::IniFormat);
    testsupport::MailServers servers;
    servers.host = ini.value("host").toString();
    servers.pop3Port = ini.value("pop3_port").toInt();
    servers.password = ini.value("password").toString();
    const bool tls = args.size() == 5;
    const QString folder = QDir(args[3]).absolutePath();
    PrepareReceiverFolders(folder);
    if (tls)
        qputenv("SSL_CERT_FILE", ini.value("ca_file").toString().toLocal8Bit());

    // The tests' settings for a pass, with STLS only when asked for.
    TPelvorOpt options;
    FillReceiverOptions(options, servers, args[2], folder);
    options.SetPOP3SSL(tls);
    options.SetIdleSecs(0);

    TMailReceiver receiver;
    return RunTimedPass(options, [&receiver](IDispatchContext& ctx) { receiver.ReceiveMails(ctx); });
}
