// One logic frame: the fixed order of game-state work every machine runs
// on the same state. The order is binding for lock step.

#include "game/logic/frame/GameLogic.h"
#include "game/network/FrameExchange.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/World.h"

void GGameLogic::RunStep(GILogicSteps::Step step)
{
    if (Steps != nullptr)
        Steps->Run(step, Frame);
}

void GGameLogic::StorePositionHistory(bool countMediaVans)
{
    int32 vans = 0;
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr)
            continue;
        unit->StorePreviousPosition();
        if (countMediaVans && unit->GetPrototype()->UnitType == UNITTYPE_MEDIAVAN && !unit->Abandoned)
            ++vans;
    }
    if (countMediaVans)
        MediaVanPresent = vans > 0;
}

void GGameLogic::RefreshLogic()
{
    if (Mission != nullptr)
        Mission->UpdateMusicFade();
    RunStep(GILogicSteps::kMusicFade);
    // Before the script's tick, so that clips queued by it start in the
    // next frame.
    StepTVPool();
    RunStep(GILogicSteps::kWeatherBlend);
    RunStep(GILogicSteps::kGroundHeights);
    // The script's once-a-second event: never at frame 0.
    if (Frame > 0 && Frame % 20 == 0)
        RunStep(GILogicSteps::kScriptSecond);
    RunStep(GILogicSteps::kScriptClock);
    RunStep(GILogicSteps::kScriptTriggers);
    StepScript();
    // Once a second in a multiplayer game that is not co-operative: the
    // rules, then the computer players still playing.
    RefreshRules();
    if (Mission != nullptr)
        Mission->RefreshCampaignObjectives(CiviliansKilled);
    RunStep(GILogicSteps::kCiviliansObjective);
    RunStep(GILogicSteps::kKeyFigureObjectives);
    ComputeSkillRangeEffects();
    StorePositionHistory(false);
    RunStep(GILogicSteps::kPositionHistory);
    RefreshVisibilityPartial();
    RunStep(GILogicSteps::kVisibility);
    StorePositionHistory(true);
    RunStep(GILogicSteps::kPositionHistoryAndVans);
    RunStep(GILogicSteps::kDebugDraw);
    World.RefreshUnits(Frame);
    // The unit heap stamps freed indices with this frame and measures the
    // reuse delay against it.
    World.UnitHeap.SetCurrentFrame(uint32(Frame));
    GetAIGroups().UpdateGroups(Frame);
    RunStep(GILogicSteps::kAIGroups);
    RunStep(GILogicSteps::kUnitAnimations);
    RefreshDoodadModes();
    RunStep(GILogicSteps::kDoodadModes);
    RefreshDoodadAnimations();
    RunStep(GILogicSteps::kDoodadAnimations);
    RunStep(GILogicSteps::kWires);
    RefreshOrderStatus(1);
    RunStep(GILogicSteps::kOrderStatus);
    RunStep(GILogicSteps::kGroundFlags);
    RunStep(GILogicSteps::kSearchGraph);
    RunStep(GILogicSteps::kSectorChanges);
    EndSatelliteSweepByFrame();
    ++Frame;
}
