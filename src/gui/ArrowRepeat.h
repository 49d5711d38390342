#pragma once
// GArrowRepeat: the press-and-hold timing of a widget's arrow buttons. A
// press starts a 200 ms delay timer; when it runs out with the arrow still
// held it starts a 70 ms repeat timer and goes; each repeat tick while held
// is one more step for the owner, and the first tick with nothing held
// stops the repeat. So a held arrow steps at once, 270 ms after the press
// and every 70 ms after that. The timers are the window's, owned by the
// widget that forwards its OnTimer here.

#include "platform/Types.h"

class GWidget;

class GArrowRepeat
{
public:
    static constexpr uint32 DelayMs = 200;
    static constexpr uint32 PeriodMs = 70;

    // The delay of a new press; a delay still running from an earlier press
    // is killed first so no timer is left ticking unowned.
    void Start(GWidget& owner);
    // True when id is a repeat tick with an arrow held: the owner steps.
    bool OnTimer(GWidget& owner, uint32 id, bool held);
    void StopRepeat(GWidget& owner);
    // Both timers; for the owner's destructor.
    void Stop(GWidget& owner);

    int32 GetDelayTimer() const { return DelayTimer; }
    int32 GetRepeatTimer() const { return RepeatTimer; }

private:
    static void Kill(GWidget& owner, int32& id);

    int32 DelayTimer = -1;
    int32 RepeatTimer = -1;
};
