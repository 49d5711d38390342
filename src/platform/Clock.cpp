#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <sched.h>
#include <unistd.h>

// CLOCK_MONOTONIC is one system-wide clock: every processor reads the same
// counter, so unlike a per-processor cycle counter no reader has to pin its
// thread to one processor while reading it.

namespace Platform
{
namespace
{
std::atomic<GCounterSource*> gCounterSource{nullptr};
}

void SetCounterSource(GCounterSource* source)
{
    gCounterSource.store(source, std::memory_order_release);
}

bool QueryCounterFrequency(int64& ticksPerSecond)
{
    if (GCounterSource* source = gCounterSource.load(std::memory_order_acquire))
        return source->Frequency(ticksPerSecond);
    ticksPerSecond = 1000000000;
    timespec resolution;
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

bool QueryCounter(int64& ticks)
{
    if (GCounterSource* source = gCounterSource.load(std::memory_order_acquire))
        return source->Read(ticks);
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    ticks = static_cast<int64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

int ProcessorCount()
{
    // The processors this process may actually run on; the configured count
    // when the affinity mask cannot be read.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
    {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

void SleepMs(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    timespec remaining;
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    // Signals interrupt nanosleep; sleep out the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}
} // namespace Platform
