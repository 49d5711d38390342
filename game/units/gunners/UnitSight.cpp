// How far a unit sees: the game variables' visibility tables by the kind
// of the observer and the class of the target.

#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"

float GUnit::GetSightRange(int32 targetClass) const
{
    if (targetClass < 0 || targetClass > 4)
        return 0.0f;
    const GGameVariables& variables = GetGameVariables();
    const float* table;
    if (Prototype->IsBuilding())
    {
        // Buildings see through the soldiers inside them, which the
        // container code answers for; a capture building sees by itself.
        const auto* building = static_cast<const GPBuildingUnit*>(Prototype);
        if (building->BuildingType != BUILDINGTYPE_CAPTUREABLE || Abandoned)
            return 0.0f;
        table = variables.Visibility_Building;
    }
    else if (Prototype->IsAircraft())
        table = targetClass < 4 && AirPerception ? variables.Visibility_ClosedVehicle : variables.Visibility_Aircraft;
    else if (!Prototype->IsInfantry() && !VehiclePerception)
        table = variables.Visibility_ClosedVehicle;
    else if (Prototype->IsInfantry() && Skills.GetSkill(SKILL_PERCEPTION).Available)
        table = variables.Visibility_Spotter;
    else
        table = variables.Visibility_Infantry;
    const float relax = IsRelaxing ? variables.VisibilityRelaxMultiplier : 1.0f;
    return GetNightVisionFactor() * table[targetClass] * Prototype->Sight * relax;
}
