#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/base/Logger.h"
#include "core/base/Timer.h"
#include "platform/Clock.h"

// Sleeps are short and every bound leaves room for a slow machine: these
// tests check what the clock counts, never how fast anything runs.

namespace
{
const double MicrosecondsToSeconds = static_cast<double>(1e-6f);
} // namespace

TEST(TimerTest, ConstructionLogsTheCounter)
{
    // Per process: test cases may run in parallel.
    const std::string path = testing::TempDir() + "timer_log_" + std::to_string(getpid()) + ".log";
    GLogger::OpenLogFile(path.c_str(), "TimerTest", 0);
    {
        GTimer timer;
    }
    GLogger::CloseLogFile();

    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path.c_str());
    EXPECT_THAT(text.str(), testing::ContainsRegex("\r\n<0> GTimer: NumberOfProcessors = [1-9][0-9]*\r\n"
                                                   "<0> GTimer: PerformanceFreq = 0x000000003B9ACA00\r\n"
                                                   "<0> GTimer: TimerStartedAt = 0x[0-9A-F]{16}\r\n"));
}

TEST(TimerTest, StartsNearZeroAndReadingsAgree)
{
    GTimer timer;
    const int64 first = timer.GetTimeH();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000000);

    Platform::SleepMs(20);
    const int64 before = timer.GetTimeH();
    const uint32 ms = timer.GetTimeMs();
    const double seconds = timer.GetTime();
    const int64 after = timer.GetTimeH();
    EXPECT_GE(before, first + 20000);
    EXPECT_GE(ms, static_cast<uint32>(before / 1000));
    EXPECT_LE(ms, static_cast<uint32>(after / 1000));
    EXPECT_GE(seconds, before * 1e-6 - 1e-9);
    EXPECT_LE(seconds, after * 1e-6 + 1e-6);
}

TEST(TimerTest, OffsetShiftsEveryReading)
{
    GTimer timer;
    const int64 before = timer.GetTimeH();
    timer.AddOffset(5000000);
    const int64 shifted = timer.GetTimeH();
    EXPECT_GE(shifted, before + 5000000);
    EXPECT_LT(shifted, before + 5000000 + 1000000);
    EXPECT_GE(timer.GetTimeMs(), static_cast<uint32>(shifted / 1000));

    // Exact on a stopped clock, including a negative offset.
    timer.StopTime();
    const int64 stopped = timer.GetTimeH();
    timer.AddOffset(-2500000);
    EXPECT_EQ(timer.GetTimeH(), stopped - 2500000);
    EXPECT_EQ(timer.GetTimeMs(), static_cast<uint32>((stopped - 2500000) / 1000));
    EXPECT_EQ(timer.GetTime(), static_cast<double>(stopped - 2500000) * MicrosecondsToSeconds);
}

TEST(TimerTest, StoppedClockStandsStillForGood)
{
    GTimer timer;
    Platform::SleepMs(10);
    timer.StopTime();
    const int64 stopped = timer.GetTimeH();
    const uint32 stoppedMs = timer.GetTimeMs();
    EXPECT_GE(stopped, 10000);

    Platform::SleepMs(30);
    timer.StopTime(); // a second stop must not add the time again
    EXPECT_EQ(timer.GetTimeH(), stopped);
    EXPECT_EQ(timer.GetTimeMs(), stoppedMs);
    EXPECT_EQ(stoppedMs, static_cast<uint32>(stopped / 1000));
    EXPECT_EQ(timer.GetTime(), static_cast<double>(stopped) * MicrosecondsToSeconds);
}

TEST(TimerTest, MillisecondsWrapAt32Bits)
{
    GTimer timer;
    timer.StopTime();
    const int64 stopped = timer.GetTimeH();
    // 2^32 ms (about 49.7 days) later the 32-bit reading is where it started.
    timer.AddOffset(4294967296LL * 1000 + 1234000);
    EXPECT_EQ(timer.GetTimeMs(), static_cast<uint32>(stopped / 1000 + 1234));
    EXPECT_EQ(timer.GetTimeH(), stopped + 4294967296LL * 1000 + 1234000);
}

TEST(TimerTest, PeriodsNestAndIgnoreStopAndOffset)
{
    GTimer timer;
    timer.StartPeriod();
    Platform::SleepMs(30);
    timer.StartPeriod();
    timer.StopTime();
    timer.AddOffset(-10000000);
    Platform::SleepMs(30);
    const uint64 inner = timer.EndPeriodH();
    Platform::SleepMs(10);
    const uint64 outer = timer.EndPeriodH();

    EXPECT_GE(inner, 30000u);
    EXPECT_LT(inner, 10000000u);
    EXPECT_GE(outer, inner + 40000);
    EXPECT_LT(outer, 10000000u);
}

TEST(TimerDeathTest, EndingAPeriodThatWasNeverStartedStops)
{
    GTimer timer;
    timer.StartPeriod();
    timer.EndPeriodH();
    EXPECT_EXIT(timer.EndPeriodH(), testing::ExitedWithCode(1), "GStack<__int64>::Pop: stack is empty");
}
