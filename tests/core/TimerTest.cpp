/*
 * Checks GTimer's readings in microseconds, milliseconds and seconds, along with its offset, stop
 * and nested periods, against exact expected values. Each test builds the FakeCounter before the
 * timer, because the timer's constructor already reads the frequency and the start value. The test
 * then advances the counter and compares readings, which count from the moment the timer was
 * built. Failures that end the process are run as death tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "support/FakeCounter.h"
#include "support/TempDir.h"

// The clock reads a counter that moves only when the test advances it, so
// every reading is exact and nothing waits.

namespace
{
// The float constant widened to double is not quite 1e-6. The expected seconds are compared for
// exact equality, so they must be computed with this same rounded factor; a plain double 1e-6
// could differ in the last digits.
const double MicrosecondsToSeconds = static_cast<double>(1e-6f);
} // namespace

TEST(TimerTest, ConstructionLogsTheCounter)
{
    FakeCounter counter;
    TempDir dir;
    const std::string path = dir / "timer.log";
    GLogger::OpenLogFile(path.c_str(), "TimerTest", 0);
    {
        GTimer timer;
    }
    GLogger::CloseLogFile();
    // 0x3B9ACA00 is 1,000,000,000, so the default counter runs at one tick per nanosecond, which
    // the tick counts in the later tests rely on.
    EXPECT_THAT(ReadWholeFile(path), testing::ContainsRegex("\r\n<0> GTimer: NumberOfProcessors = [1-9][0-9]*\r\n"
                                                            "<0> GTimer: PerformanceFreq = 0x000000003B9ACA00\r\n"
                                                            "<0> GTimer: TimerStartedAt = 0x000000123456789A\r\n"));
}

TEST(TimerTest, ReadingsCountTheCounterAndTruncate)
{
    FakeCounter counter;
    GTimer timer;
    EXPECT_EQ(timer.GetTimeH(), 0);
    EXPECT_EQ(timer.GetTimeMs(), 0u);
    EXPECT_EQ(timer.GetTime(), 0.0);

    counter.AdvanceUs(20000);
    EXPECT_EQ(timer.GetTimeH(), 20000);
    EXPECT_EQ(timer.GetTimeMs(), 20u);
    EXPECT_EQ(timer.GetTime(), 20000000.0 / 1e9);

    // Part of a microsecond and of a millisecond is dropped.
    counter.AdvanceTicks(999999);
    EXPECT_EQ(timer.GetTimeH(), 20999);
    EXPECT_EQ(timer.GetTimeMs(), 20u);
    counter.AdvanceTicks(1);
    EXPECT_EQ(timer.GetTimeMs(), 21u);
}

TEST(TimerTest, ReadingsOfAnOddFrequencyUseItsTicksPer100Microseconds)
{
    // 3,579,545 Hz: ticks per 100 us = 357 (truncated), so the microsecond
    // reading of one second runs a little ahead of the millisecond one.
    FakeCounter counter(3579545);
    GTimer timer;
    counter.AdvanceTicks(3579545);
    // 3579545 / 357 is 10026 with 263 left over, giving 1002600 + 26300 / 357 = 1002600 + 73 =
    // 1002673. Scaling the remainder separately keeps the part below 100 microseconds.
    EXPECT_EQ(timer.GetTimeH(), 3579545 / 357 * 100 + 3579545 % 357 * 100 / 357);
    EXPECT_EQ(timer.GetTimeH(), 1002673);
    EXPECT_EQ(timer.GetTimeMs(), 1000u);
    EXPECT_EQ(timer.GetTime(), 1.0);
}

TEST(TimerTest, LongRunsDoNotOverflowTheScaling)
{
    // 200 days of nanosecond ticks: the plain product ticks x 1,000 would
    // pass 2^63.
    FakeCounter counter;
    GTimer timer;
    const int64 microseconds = 200LL * 86400 * 1000000;
    counter.AdvanceUs(microseconds);
    EXPECT_EQ(timer.GetTimeH(), microseconds);
    // 200 days are 17,280,000,000 ms, more than 32 bits hold, so the cast wraps the expected value
    // to 100,130,816.
    EXPECT_EQ(timer.GetTimeMs(), static_cast<uint32>(microseconds / 1000));
}

TEST(TimerTest, OffsetShiftsEveryReading)
{
    FakeCounter counter;
    GTimer timer;
    counter.AdvanceUs(1500);
    timer.AddOffset(5000000);
    EXPECT_EQ(timer.GetTimeH(), 5001500);
    EXPECT_EQ(timer.GetTimeMs(), 5001u);
    EXPECT_EQ(timer.GetTime(), 1500000.0 / 1e9 + 5000000 * MicrosecondsToSeconds);

    timer.StopTime();
    EXPECT_EQ(timer.GetTimeH(), 5001500);
    timer.AddOffset(-2500000);
    EXPECT_EQ(timer.GetTimeH(), 2501500);
    EXPECT_EQ(timer.GetTimeMs(), 2501u);
    // Once stopped, the seconds come from the whole microsecond total. While running, as above,
    // elapsed ticks and offset are converted separately and added.
    EXPECT_EQ(timer.GetTime(), 2501500 * MicrosecondsToSeconds);
}

TEST(TimerTest, StoppedClockStandsStillForGood)
{
    FakeCounter counter;
    GTimer timer;
    counter.AdvanceMs(10);
    timer.StopTime();
    counter.AdvanceMs(30);
    timer.StopTime(); // a second stop must not add the time again
    EXPECT_EQ(timer.GetTimeH(), 10000);
    EXPECT_EQ(timer.GetTimeMs(), 10u);
    EXPECT_EQ(timer.GetTime(), 10000 * MicrosecondsToSeconds);
}

TEST(TimerTest, MillisecondsWrapAt32Bits)
{
    FakeCounter counter;
    GTimer timer;
    counter.AdvanceMs(7);
    EXPECT_EQ(timer.GetTimeMs(), 7u);
    // 2^32 ms (about 49.7 days) later the 32-bit reading is where it started.
    counter.AdvanceMs(4294967296LL);
    EXPECT_EQ(timer.GetTimeMs(), 7u);
    EXPECT_EQ(timer.GetTimeH(), (4294967296LL + 7) * 1000);
    timer.StopTime();
    timer.AddOffset(1234000);
    // The stopped total is 2^32 + 7 + 1234 ms, which wraps to 1241.
    EXPECT_EQ(timer.GetTimeMs(), 1241u);
}

TEST(TimerTest, PeriodsNestAndIgnoreStopAndOffset)
{
    FakeCounter counter;
    GTimer timer;
    timer.StartPeriod();
    counter.AdvanceMs(30);
    timer.StartPeriod();
    timer.StopTime();
    timer.AddOffset(-10000000);
    counter.AdvanceMs(30);
    EXPECT_EQ(timer.EndPeriodH(), 30000u);
    // Periods end in reverse order of starting. The inner one ran from 30 to 60 ms; the outer one
    // runs from 0 to 70 ms, so it includes the inner time.
    counter.AdvanceMs(10);
    EXPECT_EQ(timer.EndPeriodH(), 70000u);
}

TEST(TimerDeathTest, EndingAPeriodThatWasNeverStartedStops)
{
    FakeCounter counter;
    GTimer timer;
    timer.StartPeriod();
    timer.EndPeriodH();
    EXPECT_EXIT(timer.EndPeriodH(), testing::ExitedWithCode(1), "GStack<__int64>::Pop: stack is empty");
}

TEST(TimerDeathTest, ACounterThatCannotBeReadStops)
{
    FakeCounter counter;
    counter.FailFrequency = true;
    EXPECT_EXIT(GTimer(), testing::ExitedWithCode(1), "GTimer::GTimer: QueryPerformanceFrequency\\(\\) failed");
    // The death test ran its statement in a child process, so this process goes on. Reads must
    // work again here, or the timer for the next checks could not be built.
    counter.FailFrequency = false;
    GTimer timer;
    counter.FailRead = true;
    EXPECT_EXIT(timer.GetTimeH(), testing::ExitedWithCode(1), "GTimer::GetTimeH: QueryPerformanceCounter\\(\\) failed");
    EXPECT_EXIT(timer.StartPeriod(), testing::ExitedWithCode(1),
                "GTimer::StartPeriod: QueryPerformanceCounter\\(\\) failed");
}
