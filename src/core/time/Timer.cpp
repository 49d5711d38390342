#include "core/time/Timer.h"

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
int64 ReadCounter(int line, const char* function)
{
    int64 ticks = 0;
    if (!Platform::QueryCounter(ticks))
    {
        GLogger::SetLocation("core/base/Timer", line, function);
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
        GLogger::SetLocation("core/base/Timer", 36, "GTimer::GTimer");
        GLogger::Panic("QueryPerformanceFrequency() failed");
    }
    TicksPer100Us = Frequency / 10000;

    Start = ReadCounter(40, "GTimer::GTimer");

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
    const int64 elapsed = ReadCounter(59, "GTimer::GetTime") - Start;
    return static_cast<double>(elapsed) / static_cast<double>(Frequency) +
           static_cast<double>(Offset) * MicrosecondsToSeconds;
}

int64 GTimer::GetTimeH() const
{
    if (!Running)
        return Offset;
    const int64 elapsed = ReadCounter(79, "GTimer::GetTimeH") - Start;
    return GScaleTicks(elapsed, 100, TicksPer100Us) + Offset;
}

uint32 GTimer::GetTimeMs() const
{
    if (!Running)
        return static_cast<uint32>(Offset / 1000);
    const int64 elapsed = ReadCounter(98, "GTimer::GetTimeMs") - Start;
    return static_cast<uint32>(GScaleTicks(elapsed, 1000, Frequency) + Offset / 1000);
}

void GTimer::StartPeriod()
{
    Periods.Push(ReadCounter(111, "GTimer::StartPeriod"));
}

uint64 GTimer::EndPeriodH()
{
    const int64 now = ReadCounter(119, "GTimer::EndPeriodH");
    const int64 started = Periods.Pop();
    return static_cast<uint64>(GScaleTicks(now - started, 100, TicksPer100Us));
}

void GTimer::StopTime()
{
    if (!Running)
        return;
    const int64 elapsed = ReadCounter(141, "GTimer::StopTime") - Start;
    Offset += GScaleTicks(elapsed, 100, TicksPer100Us);
    Running = false;
}

void GTimer::AddOffset(int64 microseconds)
{
    Offset += microseconds;
}
