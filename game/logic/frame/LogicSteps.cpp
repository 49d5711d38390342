// The stand-in for the logic-frame steps whose subsystems are not in this
// build: each logs once that it is not available.

#include "game/logic/frame/LogicSteps.h"

#include "core/base/Logger.h"

namespace
{
const char* const kStepNames[GILogicSteps::kStepCount] = {
    "Music fade",         "Weather blend",      "Ground heights",    "Script second",
    "Script clock",       "Script triggers",    "Mutators",          "Computer players",
    "Civilians objective", "Key-figure objectives", "Skill range effects", "Position history",
    "Visibility",         "Position history and media vans", "Debug drawing", "Unit logic",
    "AI groups",          "Unit animations",    "Doodad modes",      "Doodad animations",
    "Wires",              "Order status",       "Ground flags",      "Search graph",
    "Sector changes",
};
} // namespace

void GLogicStepsStandIn::Run(Step step, int32)
{
    // The logic runs the mission's music fade, the trigger script, the
    // objectives, the position history, the visibility, the units'
    // controllers (in the world's unit step), the AI groups and the doodads
    // itself; these steps are only hooks.
    if (Logged[step] || step == kMusicFade || step == kScriptSecond || step == kScriptClock ||
        step == kScriptTriggers || step == kVisibility || step == kUnitAnimations || step == kAIGroups ||
        step == kDoodadModes || step == kDoodadAnimations || step == kOrderStatus || step == kCiviliansObjective ||
        step == kKeyFigureObjectives || step == kPositionHistory || step == kPositionHistoryAndVans)
        return;
    Logged[step] = true;
    GLogger::Message(1, "%s: not available in this build", kStepNames[step]);
}
