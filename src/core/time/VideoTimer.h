#pragma once
// The clock that video playback follows: milliseconds since construction,
// standing still while stopped. Unlike GTimer it can be resumed.

#include "platform/Types.h"

class GVideoTimer
{
public:
    // Measures from now. A counter that cannot be read stops the program.
    GVideoTimer();
    GVideoTimer(const GVideoTimer&) = delete;
    GVideoTimer& operator=(const GVideoTimer&) = delete;

    // Milliseconds of running time plus the offset, truncated to 32 bits
    // (wraps after about 49.7 days).
    uint32 GetTimeMs() const;
    // Resumes a stopped clock; the time gathered before the pause is kept.
    void StartTime();
    // Pauses the clock; nothing when it is already stopped.
    void StopTime();

private:
    int64 Start;           // counter value at construction or last resume
    int64 Frequency;       // counter ticks per second
    int64 TicksPer100Us;   // Frequency / 10,000
    bool Running;
    bool MultiProcessor;   // more than one processor; reads need no pinning here
    int64 Offset;          // microseconds; the whole time while stopped
};

// The process-wide video clock; created by core start-up, null before it
// and after shutdown.
extern GVideoTimer* GVideoTimerInstance;
