#pragma once
// The process timer (GTimerInstance) on a fake counter for the life of the
// object, for code that reads the time through GTimer.

#include "core/time/Timer.h"
#include "support/FakeCounter.h"

class FakeTimer
{
public:
    FakeTimer() : Saved(GTimerInstance) { GTimerInstance = &Timer; }
    ~FakeTimer() { GTimerInstance = Saved; }
    FakeTimer(const FakeTimer&) = delete;
    FakeTimer& operator=(const FakeTimer&) = delete;

    FakeCounter Counter;
    GTimer Timer;

private:
    GTimer* Saved;
};
