#pragma once
// A counter that moves only when the test says so, installed behind the
// platform clock for the life of the object.

#include "platform/Clock.h"

class FakeCounter : public Platform::GCounterSource
{
public:
    explicit FakeCounter(int64 ticksPerSecond = 1000000000, int64 start = 0x123456789ALL)
        : TicksPerSecond(ticksPerSecond), Now(start)
    {
        Platform::SetCounterSource(this);
    }
    ~FakeCounter() override { Platform::SetCounterSource(nullptr); }
    FakeCounter(const FakeCounter&) = delete;
    FakeCounter& operator=(const FakeCounter&) = delete;

    void AdvanceTicks(int64 ticks) { Now += ticks; }
    void AdvanceUs(int64 microseconds)
    {
        Now += microseconds / 1000000 * TicksPerSecond + microseconds % 1000000 * TicksPerSecond / 1000000;
    }
    void AdvanceMs(int64 milliseconds) { AdvanceUs(milliseconds * 1000); }
    int64 Ticks() const { return Now; }

    // Makes the next queries fail, as a broken counter would.
    bool FailFrequency = false;
    bool FailRead = false;

    bool Frequency(int64& ticksPerSecond) override
    {
        ticksPerSecond = TicksPerSecond;
        return !FailFrequency;
    }
    bool Read(int64& ticks) override
    {
        ticks = Now;
        return !FailRead;
    }

private:
    int64 TicksPerSecond;
    int64 Now;
};
