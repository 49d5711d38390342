#include <gtest/gtest.h>

#include "core/time/VideoTimer.h"
#include "support/FakeCounter.h"

// The clock reads a counter that moves only when the test advances it, so
// every reading is exact and nothing waits.

TEST(VideoTimerTest, StartsAtZeroAndCountsTheCounter)
{
    FakeCounter counter;
    GVideoTimer timer;
    EXPECT_EQ(timer.GetTimeMs(), 0u);
    counter.AdvanceMs(20);
    EXPECT_EQ(timer.GetTimeMs(), 20u);
    counter.AdvanceTicks(999999); // part of a millisecond is dropped
    EXPECT_EQ(timer.GetTimeMs(), 20u);
}

TEST(VideoTimerTest, PauseIsNotCounted)
{
    FakeCounter counter;
    GVideoTimer timer;
    counter.AdvanceMs(100);
    timer.StopTime();
    counter.AdvanceMs(200);
    EXPECT_EQ(timer.GetTimeMs(), 100u);
    timer.StartTime();
    EXPECT_EQ(timer.GetTimeMs(), 100u); // running again, from where it stood
    counter.AdvanceMs(50);
    EXPECT_EQ(timer.GetTimeMs(), 150u);
}

TEST(VideoTimerTest, RepeatedStopAndStartChangeNothing)
{
    FakeCounter counter;
    GVideoTimer timer;
    counter.AdvanceMs(30);

    // Starting a running clock must not restart it from zero.
    timer.StartTime();
    EXPECT_EQ(timer.GetTimeMs(), 30u);

    // Stopping a stopped clock must not add the time again.
    timer.StopTime();
    counter.AdvanceMs(30);
    timer.StopTime();
    EXPECT_EQ(timer.GetTimeMs(), 30u);

    // Several pauses accumulate in one offset.
    timer.StartTime();
    counter.AdvanceMs(20);
    timer.StopTime();
    EXPECT_EQ(timer.GetTimeMs(), 50u);
    counter.AdvanceMs(200);
    timer.StartTime();
    counter.AdvanceMs(5);
    EXPECT_EQ(timer.GetTimeMs(), 55u);
}

TEST(VideoTimerDeathTest, ACounterThatCannotBeReadStops)
{
    FakeCounter counter;
    counter.FailFrequency = true;
    EXPECT_EXIT(GVideoTimer(), testing::ExitedWithCode(1),
                "GVideoTimer::GVideoTimer: QueryPerformanceFrequency\\(\\) failed");
    counter.FailFrequency = false;
    GVideoTimer timer;
    timer.StopTime();
    counter.FailRead = true;
    EXPECT_EXIT(timer.StartTime(), testing::ExitedWithCode(1),
                "GVideoTimer::StartTime: QueryPerformanceCounter\\(\\) failed");
}
