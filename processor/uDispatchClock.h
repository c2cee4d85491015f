// The processor's real clock: a monotonic millisecond count and a wait that Pause can cut short.
#pragma once
#include "uDispatchContext.h"
#include <condition_variable>
#include <mutex>

class TSteadyClock : public IDispatchClock {
public:
    qint64 NowMs() override;
    bool WaitMs(qint64 ms) override;
    void Interrupt() override;
    void ResetInterrupt() override;

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FInterrupted = false;
};
