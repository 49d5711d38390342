#include <gtest/gtest.h>

#include <chrono>

#include "core/base/VideoTimer.h"
#include "platform/Clock.h"

// Sleeps are short and every bound leaves room for a slow machine: these
// tests check what the clock counts, never how fast anything runs.

namespace
{
int64 WallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TEST(VideoTimerTest, StartsNearZeroAndAdvances)
{
    GVideoTimer timer;
    const uint32 first = timer.GetTimeMs();
    EXPECT_LT(first, 1000u);
    Platform::SleepMs(20);
    EXPECT_GE(timer.GetTimeMs(), first + 20);
}

TEST(VideoTimerTest, PauseIsNotCounted)
{
    GVideoTimer timer;
    const int64 wallBefore = WallMs();
    const uint32 before = timer.GetTimeMs();

    const int64 pauseStart = WallMs();
    timer.StopTime();
    const uint32 frozen = timer.GetTimeMs();
    Platform::SleepMs(200);
    EXPECT_EQ(timer.GetTimeMs(), frozen);
    timer.StartTime();
    const int64 pauseEnd = WallMs();

    Platform::SleepMs(50);
    const uint32 after = timer.GetTimeMs();
    const int64 wallAfter = WallMs();

    EXPECT_GE(after, frozen + 50); // running again, from where it stood
    // The clock lags the wall clock by the pause: at least the 200 ms slept,
    // at most the whole pause as measured (each reading truncates by < 1 ms).
    const int64 lag = (wallAfter - wallBefore) - static_cast<int64>(after - before);
    EXPECT_GE(lag, 200 - 2);
    EXPECT_LE(lag, pauseEnd - pauseStart + 2);
}

TEST(VideoTimerTest, RepeatedStopAndStartChangeNothing)
{
    GVideoTimer timer;
    Platform::SleepMs(30);

    // Starting a running clock must not restart it from zero.
    const uint32 running = timer.GetTimeMs();
    timer.StartTime();
    EXPECT_GE(timer.GetTimeMs(), running);

    // Stopping a stopped clock must not add the time again.
    timer.StopTime();
    const uint32 frozen = timer.GetTimeMs();
    Platform::SleepMs(30);
    timer.StopTime();
    EXPECT_EQ(timer.GetTimeMs(), frozen);

    // Several pauses accumulate in one offset.
    timer.StartTime();
    Platform::SleepMs(20);
    timer.StopTime();
    const uint32 second = timer.GetTimeMs();
    EXPECT_GE(second, frozen + 20);
    Platform::SleepMs(200);
    timer.StartTime();
    EXPECT_GE(timer.GetTimeMs(), second);
    EXPECT_LT(timer.GetTimeMs(), second + 150); // the 200 ms pause is not there
}
