#pragma once
// The high-resolution counter (CLOCK_MONOTONIC in nanosecond ticks, so no
// thread pinning is needed) and processor information.

#include "platform/Types.h"

namespace Platform
{
// Counter frequency in ticks per second; false on failure.
bool QueryCounterFrequency(int64& ticksPerSecond);
// Current counter value; false on failure.
bool QueryCounter(int64& ticks);
// Number of processors the process may run on (at least 1).
int ProcessorCount();
// Sleeps the calling thread.
void SleepMs(int milliseconds);

// A stand-in for the system counter, so tests of the clocks built on it are
// exact and instant: while one is set, QueryCounterFrequency and
// QueryCounter answer from it. Production code never sets one.
class GCounterSource
{
public:
    virtual ~GCounterSource() = default;
    virtual bool Frequency(int64& ticksPerSecond) = 0;
    virtual bool Read(int64& ticks) = 0;
};
// Installs source (not owned); null restores the system counter.
void SetCounterSource(GCounterSource* source);
} // namespace Platform
