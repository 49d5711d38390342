#pragma once
// The process's high-resolution clock: time since construction in seconds,
// milliseconds or microseconds, plus an adjustable offset, a pause without
// resume, and a stack of nested periods that time start-up work:
//
//     timer.StartPeriod();
//     ...                                   // may open inner periods
//     uint64 microseconds = timer.EndPeriodH();

#include "core/templates/Stack.h"
#include "platform/Types.h"

class GTimer
{
public:
    // Measures from now and logs the counter's parameters at level 0.
    // A counter that cannot be read stops the program.
    GTimer();
    GTimer(const GTimer&) = delete;
    GTimer& operator=(const GTimer&) = delete;

    // Seconds: running time plus the offset, or the offset alone when stopped.
    double GetTime() const;
    // Milliseconds, truncated to 32 bits (wraps after about 49.7 days).
    uint32 GetTimeMs() const;
    // Microseconds.
    int64 GetTimeH() const;
    // Pauses the clock for good (there is no resume); later readings return
    // the time reached here plus later offsets.
    void StopTime();
    // Shifts every later reading by the given microseconds (may be negative).
    void AddOffset(int64 microseconds);

    // Opens a period; periods nest and ignore the pause and the offset.
    void StartPeriod();
    // Closes the innermost period and returns its length in microseconds.
    // Without an open period the program stops ("stack is empty").
    uint64 EndPeriodH();

private:
    int64 Start;              // counter value at construction
    int64 Frequency;          // counter ticks per second
    int64 TicksPer100Us;      // Frequency / 10,000
    GStack<int64> Periods;    // counter values of open periods
    bool Running;
    bool MultiProcessor;      // more than one processor; reads need no pinning here
    int64 Offset;             // microseconds; the whole time while stopped
};

// (ticks * multiplier) / divisor, truncated, without the 64-bit overflow of
// the plain product (nanosecond ticks times 1,000 would overflow after about
// 106 days); equal to the plain formula wherever that one does not overflow.
// The scaling of both clocks.
inline int64 GScaleTicks(int64 ticks, int64 multiplier, int64 divisor)
{
    return ticks / divisor * multiplier + ticks % divisor * multiplier / divisor;
}

// The process-wide clock; created by core start-up, null before it and after
// shutdown.
extern GTimer* GTimerInstance;
