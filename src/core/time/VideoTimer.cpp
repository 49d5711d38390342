/*
 * Measures running time in milliseconds on a clock that can be paused and resumed. Offset gathers
 * the microseconds of finished runs, while Start marks the counter value at which the current run
 * began. StopTime folds the current run into Offset, and GetTimeMs adds the two while the clock
 * runs.
 */
#include "core/time/VideoTimer.h"

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "platform/Clock.h"

GVideoTimer* GVideoTimerInstance = nullptr;

namespace
{
// The counter is the system-wide monotonic clock, so a read needs no pinning
// of the thread to one processor, even on a multi-processor machine.
int64 ReadCounter(const GLogLocation& location)
{
    int64 ticks = 0;
    if (!Platform::QueryCounter(ticks))
    {
        GLogger::SetLocation(location);
        GLogger::Panic("QueryPerformanceCounter() failed");
    }
    return ticks;
}
} // namespace

GVideoTimer::GVideoTimer()
{
    MultiProcessor = Platform::ProcessorCount() > 1;

    if (!Platform::QueryCounterFrequency(Frequency))
    {
        GLogger::SetLocation(GLogLocations::kVideoTimerFrequency);
        GLogger::Panic("QueryPerformanceFrequency() failed");
    }
    TicksPer100Us = Frequency / 10000;

    Start = ReadCounter(GLogLocations::kVideoTimerStart);
    Running = true;
    Offset = 0;
}

uint32 GVideoTimer::GetTimeMs() const
{
    if (!Running)
        return static_cast<uint32>(Offset / 1000);
    const int64 elapsed = ReadCounter(GLogLocations::kVideoTimerGetTimeMs) - Start;
    // Both parts are cut to whole milliseconds before the sum: 1,900 us stored plus 1,900 us
    // running reads 2, not 3.
    return static_cast<uint32>(GScaleTicks(elapsed, 1000, Frequency) + Offset / 1000);
}

void GVideoTimer::StartTime()
{
    if (Running)
        return;
    // A fresh Start keeps the paused interval out of later readings.
    Start = ReadCounter(GLogLocations::kVideoTimerStartTime);
    Running = true;
}

void GVideoTimer::StopTime()
{
    if (!Running)
        return;
    const int64 elapsed = ReadCounter(GLogLocations::kVideoTimerStopTime) - Start;
    // At 1,000,000,000 ticks per second TicksPer100Us is 100,000, so 2,500,000 ticks add 2,500 us.
    Offset += GScaleTicks(elapsed, 100, TicksPer100Us);
    Running = false;
}
