/*
 * Carries the terrain's answer about which parcels are drawn over to the models of doodads and
 * units. Doodads and units each get one pass over the used slots of their heap, and both passes
 * ask the same parcel test at the object's ground position. The unit pass runs in two ways: the
 * full one also hides and unhides buildings and docks, while the models-only one changes nothing
 * but model visibility.
 */
#include "game/units/gunners/SectorVisibility.h"
#include "game/units/unit/TerrainEdge.h"

#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/SectorObjects.h"
#include "game/world/base/World.h"

namespace
{
// The terrain's parcel test at the truncated position.
bool IsParcelShown(const GTerrain& terrain, float x, float z)
{
    return terrain.IsCellInDrawnParcel(int32(x), int32(z));
}
} // namespace

void ShowDoodadsByParcel(GWorld& world)
{
    const GTerrain* terrain = world.GetTerrain();
    if (terrain == nullptr)
        return;
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
    {
        GWDoodad& doodad = doodads[i];
        if (doodad.Model == nullptr)
            continue;
        // The demolition put the model away for good.
        if (doodad.Properties.Demolish == DEMOLISH_DISAPPEAR && (doodad.DemolitionValue & 0xFF) != 0)
            continue;
        // A doodad's position is two-dimensional, so its y is the ground coordinate that units
        // keep in z.
        doodad.Model->SetVisible(IsParcelShown(*terrain, doodad.Pos.x, doodad.Pos.y));
    }
}

namespace
{
// modelsOnly: a loaded game's units keep their state.
void ShowUnitsByParcel(GWorld& world, bool modelsOnly)
{
    const GTerrain* terrain = world.GetTerrain();
    if (terrain == nullptr)
        return;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world.GetUnit(i);
        if (unit == nullptr)
            continue;
        const GPUnit& prototype = *unit->GetPrototype();
        if (prototype.IsCoverpoint() || prototype.IsBarrier() || prototype.IsBasePoint())
            continue;
        GIModel* model = unit->GetModel();
        if (!IsParcelShown(*terrain, unit->Pos.x, unit->Pos.z))
        {
            // Only buildings change their hidden state here; a tank on the same parcel just loses
            // its model.
            if (prototype.IsBuilding() && !modelsOnly)
                unit->Hide();
            if (model != nullptr)
                model->SetVisible(false);
            continue;
        }
        const bool fixed = prototype.IsBuilding() || prototype.IsDock();
        if (!modelsOnly)
        {
            RefreshTerrainEdgeMask(*unit);
            if (fixed)
                unit->Unhide(GPoint2(unit->Pos.x, unit->Pos.z), unit->Dir);
        }
        // Read after Unhide above, so a building that has just come back shows its model, while in
        // the models-only pass a hidden one stays invisible.
        if (model != nullptr)
            model->SetVisible(fixed ? !unit->Hidden : !unit->Hidden || unit->HiddenModelVisible);
    }
}
} // namespace

void ShowUnitsByParcel(GWorld& world) { ShowUnitsByParcel(world, false); }

void ShowModelsByParcel(GWorld& world)
{
    ShowDoodadsByParcel(world);
    ShowUnitsByParcel(world, true);
}

void ShowObjectsByParcel(GWorld& world)
{
    ShowDoodadsByParcel(world);
    ShowUnitsByParcel(world);
}
