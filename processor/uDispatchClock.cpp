/*
 * Gives the processor's clock: milliseconds of std::chrono::steady_clock, and a timed wait that
 * Interrupt ends early, through one flag shared under one mutex.
 */
#include "uDispatchClock.h"
#include <chrono>

qint64 TSteadyClock::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TSteadyClock::WaitMs(qint64 ms)
{
    std::unique_lock lock(FMutex);
    const bool interrupted = FWake.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return FInterrupted; });
    // Each wait clears the flag, so one Interrupt ends at most one wait, including a wait that
    // starts after it.
    FInterrupted = false;
    return interrupted;
}

void TSteadyClock::Interrupt()
{
    {
        std::lock_guard lock(FMutex);
        FInterrupted = true;
    }
    FWake.notify_all();
}

void TSteadyClock::ResetInterrupt()
{
    std::lock_guard lock(FMutex);
    FInterrupted = false;
}
