// The units as owners of wire points.
#include "game/units/roster/UnitWireOwners.h"

#include <cstring>

#include "engine/scene/Model.h"
#include "game/entities/Wires.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
// Keeps no state of its own: the world comes in with each call, so one static object is enough.
class GUnitWireOwners final : public GIWireOwners
{
public:
    // Searches the placed units before the placed buildings and returns the live unit's index, not
    // that of the placed record. A matching record whose unit is gone is passed over, so a later
    // one with the same id can still answer.
    int32 FindPlacedOwner(GWorld& world, const char* scriptId) override
    {
        for (GHeap<GWUnit>* heap : {&world.GetPlacedUnits(), &world.GetPlacedBuildings()})
            for (int32 i = heap->FindNextUsed(-1); i >= 0; i = heap->FindNextUsed(i))
            {
                const GWUnit& placed = (*heap)[i];
                if (std::strcmp(placed.ScriptID.CStr(), scriptId) == 0 && world.GetUnit(placed.UnitIdx) != nullptr)
                    return placed.UnitIdx;
            }
        return -1;
    }
    GIModel* GetUnitModel(GWorld& world, int32 unit) override
    {
        const GUnit* owner = world.GetUnit(unit);
        return owner != nullptr ? owner->GetModel() : nullptr;
    }
    bool IsBuilding(GWorld& world, int32 unit) override
    {
        const GUnit* owner = world.GetUnit(unit);
        return owner != nullptr && owner->GetPrototype()->IsBuilding();
    }
    // An index that names no unit, or a unit that is no building, is ignored.
    void AddBuildingWirePoint(GWorld& world, int32 unit, int32 point) override
    {
        if (auto* building = dynamic_cast<GBuildingUnit*>(world.GetUnit(unit)))
            building->WirePoints.Add(point);
    }
    void CreateBuildingWirePoints(GWorld& world) override
    {
        GHeap<GWUnit>& placed = world.GetPlacedBuildings();
        for (int32 i = placed.FindNextUsed(-1); i >= 0; i = placed.FindNextUsed(i))
        {
            auto* building = dynamic_cast<GBuildingUnit*>(world.GetUnit(placed[i].UnitIdx));
            // Buildings that already have points are left alone, so points from
            // AddBuildingWirePoint are not doubled and a second call adds nothing to them. Stored
            // points must therefore be added before this runs.
            if (building == nullptr || !building->WirePoints.IsEmpty() || building->GetModel() == nullptr)
                continue;
            const GArray<int32> points = GWireOps::CreateModelWirePoints(world, *building->GetModel(),
                                                                         building->ScriptID.CStr(), building->WorldIdx, -1);
            for (int32 point : points)
                building->WirePoints.Add(point);
        }
    }
} g_UnitWireOwners;
} // namespace

void InstallUnitWireOwners()
{
    // The object is static, so the pointer stays good while the program runs.
    SetWireOwners(&g_UnitWireOwners);
}
