// The processor's window while its cycle runs with no idle time and every pass finds nothing to
// do (an empty outbox with IdleSecs 0): how many passes the engine makes, the longest time the
// window's event loop went without running (its responsiveness) and how long Pause takes. The
// engine begins a pass only once the window has shown the last one, so the stall stays small.
#include "BenchSupport.h"
#include "processor/fMain.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace {

class TEmptyOutbox : public IOutboxSender {
public:
    std::atomic<long> Passes{0};
    void SendOutboxFiles(IDispatchContext& ctx) override
    {
        ++Passes;
        ctx.ShowStatus(QStringLiteral("Outbox Checking..."), QStringLiteral("No Eamil to send"), skNormal);
        ctx.AddLog(QStringLiteral("No Eamil to send"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir session;
    PrepareWindowBench(session);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 3;

    auto sender = std::make_unique<TEmptyOutbox>();
    TEmptyOutbox& outbox = *sender;
    TMainWindowParts parts;
    parts.ReadSettings = [](TPelvorOpt& o) {
        o.SetDispatchMode(0);
        o.SetIdleSecs(0);
    };
    parts.Sender = std::move(sender);
    TfrmMain form(std::move(parts));
    form.show();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start(10);
    form.Engine().Start();
    QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    app.exec();

    QElapsedTimer pausing;
    pausing.start();
    form.Engine().Pause();
    while (form.Engine().CycleActive())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("passes: %ld in %d s (%.0f per second)\n", outbox.Passes.load(), seconds, outbox.Passes.load() / double(seconds));
    std::printf("longest stall of the window's event loop: %lld ms (timer every 10 ms)\n", longestStall);
    std::printf("Pause took effect after %lld ms\n", pausing.elapsed());
    return 0;
}
