// The logic clock: real time scaled by the game speed, consumed in steps of
// 25000 game microseconds, two steps to a logic frame.

#include "game/logic/frame/GameLogic.h"

void GGameLogic::Update(int64 elapsed)
{
    if (Speed == 0)
    {
        // Paused: commands written now still reach the game (single
        // player), but no time passes.
        RefreshNetwork();
    }
    else
    {
        const int64 scaled = elapsed * int64(Speed);
        Accumulator += scaled;
        // At most two logic frames per unit of speed in one rendered frame:
        // a slow machine runs slower than real time instead of piling up.
        const int64 cap = int64(int32(uint32(Speed) * 100000u));
        if (Accumulator > cap)
            Accumulator = cap;
        while (Accumulator >= kStepMicroseconds)
        {
            if (!Step())
            {
                // Waiting for the network: one step stays pending.
                Accumulator = kStepMicroseconds;
                break;
            }
            Accumulator -= kStepMicroseconds;
        }
        if (Presentation != nullptr)
            Presentation->AdvanceSceneTime(scaled);
    }
    if (Presentation != nullptr)
        Presentation->UpdateCamera();
}

bool GGameLogic::Step()
{
    if (StepPhase + 1 < 2)
    {
        if (Presentation != nullptr)
            Presentation->StepPhysics(kStepMicroseconds);
        ++StepPhase;
        return true;
    }
    // The dialog queue runs once per logic frame: a half-step repeated
    // while the network waits does not run it again (script waits read it).
    if (!DialogQueueRun)
    {
        if (Presentation != nullptr)
            Presentation->RefreshDialogQueue();
        if (Mission != nullptr)
            Mission->RefreshDialogQueue();
        DialogQueueRun = 1;
    }
    if (!RefreshNetwork())
        return false;
    RefreshLogic();
    DialogQueueRun = 0;
    if (Presentation != nullptr)
        Presentation->StepPhysics(kStepMicroseconds);
    StepPhase = 0;
    return true;
}

void GGameLogic::SetSpeed(int32 speed, bool alsoSoundAndVideo)
{
    if (speed == Speed)
        return;
    Speed = speed;
    if (alsoSoundAndVideo && Presentation != nullptr)
        Presentation->FollowPause(speed == 0);
}
