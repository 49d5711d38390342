// The drawing of objective targets on the minimap and on the ground.

#include "game/mission/ObjectiveMarkers.h"

#include "game/logic/frame/GameLogic.h"
#include "game/world/base/Objective.h"

void CreateObjectiveMarker(GGameLogic& logic, const GWObjective& record, int32 objective, int32 target,
                           const GVector2& point)
{
    GBaseString<GWChar> label = record.LocalizedShortName;
    label += u"\n";
    label += record.LocalizedDescription;
    logic.CreateObjectiveTargetMarker(point, objective, target, record.Type == 1, label);
}
