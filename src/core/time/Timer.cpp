#include "core/time/Timer.h"

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "platform/Clock.h"

GTimer* GTimerInstance = nullptr;

namespace
{
// The factor of the seconds reading is the single-precision value nearest
// 1e-6, so GetTime of a stopped clock is exactly GetTimeH * that factor.
const double MicrosecondsToSeconds = static_cast<double>(1e-6f);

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

GTimer::GTimer()
{
    const int processors = Platform::ProcessorCount();
    GLogger::Message(0, "GTimer: NumberOfProcessors = %d", processors);
    MultiProcessor = processors > 1;

    if (!Platform::QueryCounterFrequency(Frequency))
    {
        GLogger::SetLocation(GLogLocations::kTimerFrequency);
        GLogger::Panic("QueryPerformanceFrequency() failed");
    }
    TicksPer100Us = Frequency / 10000;

    Start = ReadCounter(GLogLocations::kTimerStart);

    // "%016llX" prints exactly what the original "%016I64X" did; the compiler
    // can check this form.
    GLogger::Message(0, "GTimer: PerformanceFreq = 0x%016llX", static_cast<unsigned long long>(Frequency));
    GLogger::Message(0, "GTimer: TimerStartedAt = 0x%016llX", static_cast<unsigned long long>(Start));

    Running = true;
    Offset = 0;
}

double GTimer::GetTime() const
{
    if (!Running)
        return static_cast<double>(Offset) * MicrosecondsToSeconds;
    const int64 elapsed = ReadCounter(GLogLocations::kTimerGetTime) - Start;
    return static_cast<double>(elapsed) / static_cast<double>(Frequency) +
           static_cast<double>(Offset) * MicrosecondsToSeconds;
}

int64 GTimer::GetTimeH() const
{
    if (!Running)
        return Offset;
    const int64 elapsed = ReadCounter(GLogLocations::kTimerGetTimeH) - Start;
    return GScaleTicks(elapsed, 100, TicksPer100Us) + Offset;
}

uint32 GTimer::GetTimeMs() const
{
    if (!Running)
        return static_cast<uint32>(Offset / 1000);
    const int64 elapsed = ReadCounter(GLogLocations::kTimerGetTimeMs) - Start;
    return static_cast<uint32>(GScaleTicks(elapsed, 1000, Frequency) + Offset / 1000);
}

void GTimer::StartPeriod()
{
    Periods.Push(ReadCounter(GLogLocations::kTimerStartPeriod));
}

uint64 GTimer::EndPeriodH()
{
    const int64 now = ReadCounter(GLogLocations::kTimerEndPeriodH);
    const int64 started = Periods.Pop();
    return static_cast<uint64>(GScaleTicks(now - started, 100, TicksPer100Us));
}

void GTimer::StopTime()
{
    if (!Running)
        return;
    const int64 elapsed = ReadCounter(GLogLocations::kTimerStopTime) - Start;
    Offset += GScaleTicks(elapsed, 100, TicksPer100Us);
    Running = false;
}

void GTimer::AddOffset(int64 microseconds)
{
    Offset += microseconds;
}
