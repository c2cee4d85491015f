// One receiver pass over a POP3 account of the local test servers, timed, with its peak memory.
// bench/run_receive.sh seeds the accounts, runs this and the Python reference in processes of their
// own and prints the table.
//
//   bench_receive SERVERS_INI ADDRESS FOLDER [tls]
//
// FOLDER gets Inbox/ and AttFiles/. "tls" makes the pass use STLS (the test CA is trusted through
// SSL_CERT_FILE). Prints one line: "<ms> <peak KB> <resident KB before the pass> <received> <failed>".
// Every wait of the pass goes through a clock that takes no time.
#include "BenchSupport.h"
#include "ReceiverTestContext.h"
#include "core/uAppContext.h"
#include "processor/uDispatchContext.h"
#include "processor/uReceiver.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <cstdio>

namespace {

// The engine as the receiver sees it, without a window: reports are dropped, results counted.
class TBenchContext : public IDispatchContext {
public:
    explicit TBenchContext(const TPelvorOpt& options)
        : FOptions(options)
    {
    }
    const TPelvorOpt& Options() const override { return FOptions; }
    bool IsPaused() const override { return false; }
    void SetCanPause(bool) override {}
    void SetSMTPIdle(bool) override {}
    void SetPOP3Idle(bool) override {}
    void ShowStatus(const QString&, const QString&, int) override {}
    void AddLog(const QString& msg) override { LastLog = msg; }
    void CountSucceeded() override { ++Succeeded; }
    void CountFailed() override { ++Failed; }
    void ShowLastSuccessTime() override {}
    void RefreshFileList() override {}
    void Sleep(int ms) override { FClock.WaitMs(ms); }
    IDispatchClock& Clock() override { return FClock; }

    int Succeeded = 0;
    int Failed = 0;
    QString LastLog;

private:
    const TPelvorOpt& FOptions;
    TCountingClock FClock;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5 || (args.size() == 5 && args[4] != QLatin1String("tls"))) {
        std::fprintf(stderr, "usage: bench_receive SERVERS_INI ADDRESS FOLDER [tls]\n");
        return 2;
    }
    const QSettings servers(args[1], QSettings::IniFormat);
    const bool tls = args.size() == 5;
    const QString folder = QDir(args[3]).absolutePath();
    QDir().mkpath(folder + QStringLiteral("/Inbox"));
    QDir().mkpath(folder + QStringLiteral("/AttFiles"));
    if (tls)
        qputenv("SSL_CERT_FILE", servers.value("ca_file").toString().toLocal8Bit());

    TPelvorOpt options;
    options.SetPOP3Host(servers.value("host").toString());
    options.SetPOP3Port(servers.value("pop3_port").toInt());
    options.SetAccountName(args[2]);
    options.SetPassword(servers.value("password").toString());
    options.SetPOP3SSL(tls);
    options.SetInboxDir(folder + QStringLiteral("/Inbox/"));
    options.SetAttFilesDir(folder + QStringLiteral("/AttFiles/"));
    options.SetIdleSecs(0);

    TBenchContext ctx(options);
    TMailReceiver receiver;
    const long baseline = StatusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    receiver.ReceiveMails(ctx);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %ld %ld %d %d\n", ms, StatusKb("VmHWM"), baseline, ctx.Succeeded, ctx.Failed);
    if (ctx.Failed > 0)
        std::fprintf(stderr, "bench_receive: %s\n", qPrintable(ctx.LastLog));
    return ctx.Failed > 0 ? 1 : 0;
}
