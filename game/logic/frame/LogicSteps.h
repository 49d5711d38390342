#pragma once
// The stand-in for the logic-frame steps of subsystems not in this build.

#include "game/logic/frame/GameLogic.h"

class GLogicStepsStandIn : public GILogicSteps
{
public:
    void Run(Step step, int32 frame) override;

private:
    bool Logged[kStepCount] = {};
};
