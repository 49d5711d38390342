// The stand-in for the logic-frame steps whose subsystems are not in this
// build: each logs once that it is not available.

#include "game/logic/LogicSteps.h"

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
    // The logic runs the trigger script, the visibility and the doodads
    // itself; these steps are only hooks.
    if (Logged[step] || step == kScriptSecond || step == kScriptClock || step == kScriptTriggers ||
        step == kVisibility || step == kDoodadModes || step == kDoodadAnimations ||
        step == kOrderStatus || step == kCiviliansObjective || step == kKeyFigureObjectives)
        return;
    Logged[step] = true;
    GLogger::Message(1, "%s: not available in this build", kStepNames[step]);
}
