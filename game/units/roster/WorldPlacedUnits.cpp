// The world's placed-unit descriptions and the load steps that work on the
// live units: world operations written with the units' code, which they
// need whole.
#include <cmath>

#include "core/base/Logger.h"
#include "game/entities/MapEntities.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/MapLoading.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/state/UniqueName.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

// Keeps the descriptions of the world's placed units in two heaps, one for units and one for
// buildings, inside a holder made on first use and freed here. CreateWUnit and the removal
// functions add and drop descriptions, and InitializeWUnitTree starts a description after the ones
// stored in it. The later steps mostly work on the live units in UnitHeap: they share out
// civilians, drop blocked cover points and set heights. A description's heap index and its live
// unit's index are separate numberings; UnitIdx leads from the first to the second.
void GWorld::GPlacedUnitsDeleter::operator()(GPlacedUnits* units) const
{
    delete units;
}

namespace
{
// Makes the holder on the first request, so both getters can return a reference without any set-up
// call before them.
GPlacedUnits& Placed(std::unique_ptr<GPlacedUnits, GWorld::GPlacedUnitsDeleter>& placed)
{
    if (!placed)
        placed.reset(new GPlacedUnits());
    return *placed;
}
} // namespace

GHeap<GWUnit>& GWorld::GetPlacedUnits()
{
    return Placed(PlacedUnits).Units;
}

GHeap<GWUnit>& GWorld::GetPlacedBuildings()
{
    return Placed(PlacedUnits).Buildings;
}

// Goes depth first, so a container is initialised after its contents. The descriptions must form a
// tree, with none stored inside itself, since the recursion ends only where nothing more is
// stored. Returns the live unit's index, which the level above uses to update that unit from its
// description.
int32 GWorld::InitializeWUnitTree(GWUnit& description)
{
    for (int32 i = 0; i < description.GetStoredUnitCount(); ++i)
    {
        GWUnit* stored = description.GetStoredUnit(i);
        if (stored == nullptr)
            continue;
        const int32 index = InitializeWUnitTree(*stored);
        if (GUnit* unit = GetUnit(index))
            unit->Update(*stored);
    }
    description.InitializeInternal(-1);
    description.Active = 1;
    return description.UnitIdx;
}

// Returns an index into the building heap or the unit heap, depending on the prototype, or -1 if
// the prototype is not found. The same number can be in use in both heaps, so the caller must know
// the kind before choosing RemoveWorldUnit or RemoveBuildingUnit.
int32 GWorld::CreateWUnit(int32 player, const char* prototypeFile, const GPoint2& position, float dir,
                          float hitPoints)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y))
        GLogger::Panic("Unit position is not finite!");
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GPUnit* prototype = prototypes != nullptr ? prototypes->FindPrototype(prototypeFile, false, true) : nullptr;
    if (prototype == nullptr)
        return -1;
    const bool building = prototype->IsBuilding();
    GHeap<GWUnit>& own = building ? GetPlacedBuildings() : GetPlacedUnits();
    GHeap<GWUnit>& other = building ? GetPlacedUnits() : GetPlacedBuildings();
    // Script names are kept unique over units and buildings together, so both heaps are searched.
    auto taken = [&own, &other](const char* name) {
        for (const GHeap<GWUnit>* heap : {&own, &other})
            for (int32 i = heap->FindNextUsed(-1); i >= 0; i = heap->FindNextUsed(i))
                if ((*heap)[i].ScriptID.CompareCStr(name, false) == 0)
                    return true;
        return false;
    };
    // No slot is taken until the prototype is known, so a missing one leaves no half-filled
    // description behind.
    const int32 index = own.Add();
    GWUnit& description = own[index];
    description.Name = prototypeFile;
    description.Pos = position;
    description.Dir = dir;
    description.Player = player;
    description.HP = hitPoints;
    // The new slot's empty name is never a clash.
    description.ScriptID = MakeUniqueName(building ? NAMED_BUILDING : NAMED_UNIT, "", prototypeFile, taken);
    // The y of a two-dimensional position is the map's z axis, hence the label.
    GLogger::Message(1, "Creating unit for player %d class %s WorldIdx %d x: %g z: %g", player, prototypeFile, index,
                     double(position.x), double(position.y));
    own[index].InitializeInternal(index);
    own[index].Active = 1;
    own[index].Refresh();
    return index;
}

namespace
{
void RemoveDescription(GHeap<GWUnit>& heap, int32 index, bool building)
{
    if (!heap.IsValidIndex(index))
        return;
    GWUnit& description = heap[index];
    if (building)
        GLogger::Message(1, "Remove building unit class %s WorldIdx %d x: %g z: %g", description.Name.CStr(), index,
                         double(description.Pos.x), double(description.Pos.y));
    else
        GLogger::Message(1, "Remove world unit from player %d class %s WorldIdx %d x: %g z: %g", description.Player,
                         description.Name.CStr(), index, double(description.Pos.x), double(description.Pos.y));
    // The destructor call needs the slot still in use, and the log lines above need the
    // description's fields, so Remove comes last. The reference must not be used after it.
    description.Destructor();
    heap.Remove(index);
}
} // namespace

void GWorld::RemoveWorldUnit(int32 index)
{
    RemoveDescription(GetPlacedUnits(), index, false);
}

void GWorld::RemoveBuildingUnit(int32 index)
{
    RemoveDescription(GetPlacedBuildings(), index, true);
}

void GWorld::RemoveAllPlacedUnits()
{
    GHeap<GWUnit>& units = GetPlacedUnits();
    GHeap<GWUnit>& buildings = GetPlacedBuildings();
    // Going on from an index just removed works because the search looks only at the slots after
    // it.
    for (int32 i = units.FindNextUsed(-1); i >= 0; i = units.FindNextUsed(i))
        RemoveWorldUnit(i);
    for (int32 i = buildings.FindNextUsed(-1); i >= 0; i = buildings.FindNextUsed(i))
        RemoveBuildingUnit(i);
    units.Clear();
    buildings.Clear();
    // The live units are a separate heap, so emptying the descriptions does not replace this step.
    RemoveAllUnits();
}

void GWorld::PlaceStoredUnitsAtContainers()
{
    GHeap<GWUnit>& units = GetPlacedUnits();
    for (GHeap<GWUnit>* heap : {&units, &GetPlacedBuildings()})
        for (int32 i = heap->FindNextUsed(-1); i >= 0; i = heap->FindNextUsed(i))
        {
            const GWUnit& container = (*heap)[i];
            // Stored entries are indices into the unit heap, even when the container is a
            // building. Those that name no used slot are passed over.
            for (int32 stored : container.StoredUnits)
                if (units.IsValidIndex(stored))
                    units[stored].Pos = container.Pos;
        }
}

void GWorld::ShareCivilians()
{
    auto isSource = [](const GUnit* unit) {
        const GPUnit* prototype = unit->GetPrototype();
        // The base point test must come first, as it is what makes the cast valid.
        return prototype->IsBasePoint() &&
               static_cast<const GPBasePointUnit*>(prototype)->Type == BASEPOINTTYPE_SOURCEPOINT;
    };
    int32 sources = 0;
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        sources += isSource(UnitHeap[i]) ? 1 : 0;
    // Without a source there is nobody to share with, and the division below would be by zero.
    if (sources == 0)
        return;
    const float share = float(GetMissionVariables().MaxNumberOfCivilsOnMap) / float(sources);
    // The fraction is cut off, but a source gets at least one: 100 civilians over 3 sources give
    // 33 each, while 10 over 20 give 0.5, which becomes 1.
    const int32 each = int32(share) > 1 ? int32(share) : 1;
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
        if (isSource(UnitHeap[i]))
            static_cast<GBasePointUnit*>(UnitHeap[i])->CivilianShare = each;
}

void GWorld::RemoveMisplacedCoverPoints()
{
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const char* soldier = "units/QZR - Infantry/Ranger.unit";
    const GPUnit* ranger = prototypes != nullptr ? prototypes->FindPrototype(soldier, false, false) : nullptr;
    if (ranger == nullptr)
    {
        GLogger::Warning("Cover points not checked: \"%s\" is missing", soldier);
        return;
    }
    // UnitSize is taken as a full width, so half of it is the radius of the circle tested at each
    // cover point.
    const float radius = ranger->UnitSize * 0.5f;
    const uint16 mask = ranger->GetDefaultMovementMask();
    GIWorldServices& services = GetWorldServices();
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = UnitHeap[i];
        if (unit->GetPrototype()->IsCoverpoint() && services.IsCircleBlocked(unit->Pos.x, unit->Pos.z, radius, mask))
            RemoveUnit(i);
    }
}

void GWorld::ReleaseUnusedPrototypes()
{
    if (GIUnitPrototypes* prototypes = GetUnitPrototypes())
        prototypes->UnloadUnused();
}

void RefreshEntityPositions(GWorld& world)
{
    // Locations and paths are outlines on the map with nothing to place;
    // effects and ambient sounds are not in the world yet.
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        doodads[i].PlaceModel();
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        world.UnitHeap[i]->SnapToGround();
}

void GWorld::UpdateDockHeights()
{
    for (int32 i = UnitHeap.FindNextUsed(-1); i >= 0; i = UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = UnitHeap[i];
        if (!unit->GetPrototype()->IsDock())
            continue;
        // The higher surface wins: water at 3 over ground at -1 puts the dock at 3, and ground at
        // 5 beside water at 3 puts it at 5.
        unit->Pos.y = MaxFloat(GetWaterHeight(unit->Pos.x, unit->Pos.z), GetTerrainHeight(unit->Pos.x, unit->Pos.z));
    }
}
