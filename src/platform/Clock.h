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
} // namespace Platform
