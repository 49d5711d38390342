// Active locations: the map's locations the scripts watch for units
// entering and leaving (at most 32, one bit each in a unit's mask), and
// the landing buildings linked to the map's "Landing" paths.

#include <cstdio>
#include <strings.h>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/logic/frame/GameLogic.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/Locations.h"
#include "game/world/base/World.h"

// Counts in a first pass and fills in a second, so that a refused map leaves the list empty and
// not cut off at the limit.
bool GGameLogic::CollectActiveLocations(std::string& message)
{
    ActiveLocations.Clear();
    const GHeap<GWLocation>& locations = World.Locations;
    int32 count = 0;
    for (int32 i = locations.FindNextUsed(-1); i >= 0; i = locations.FindNextUsed(i))
        if (locations[i].Flag)
            ++count;
    GLogger::Message(0, "Found %d active Locations", count);
    // Maps come from other players: too many is a refused map, not a stop.
    if (count > kMaxActiveLocations)
    {
        char text[96];
        std::snprintf(text, sizeof text, "Too many active Locations! (%d)", count);
        message = text;
        return false;
    }
    // A location's place in this list becomes its bit in the units' masks. If locations 4 and 9
    // are flagged, they get bits 0 and 1. Changing the list makes masks computed earlier
    // meaningless.
    for (int32 i = locations.FindNextUsed(-1); i >= 0; i = locations.FindNextUsed(i))
        if (locations[i].Flag)
            ActiveLocations.Add(i);
    return true;
}

// Works out the unit's mask afresh from its position and, when raise is set, reports each
// difference from the stored mask to the scripts. Without raise the new mask is stored silently.
void GGameLogic::UpdateActiveLocations(GUnit& unit, bool raise)
{
    uint32 mask = 0;
    for (int32 i = 0; i < ActiveLocations.GetCount(); ++i)
    {
        // The shift below stays inside the 32-bit mask because the list holds at most 32 entries,
        // i being 0 to 31.
        const int32 index = ActiveLocations[i];
        if (!World.Locations.IsValidIndex(index))
            GLogger::Panic("Invalid active location");
        const GWLocation& location = World.Locations[index];
        if (GLocationRecords::AcceptsUnitAt(location, unit.InTheAir, unit.Pos.x, unit.Pos.z))
            mask |= 1u << i;
    }
    if (raise)
        for (int32 i = 0; i < ActiveLocations.GetCount(); ++i)
        {
            // The exclusive or leaves only changed bits. From old mask 011 to new mask 110 it
            // gives 101: bit 0 is now clear, so the unit left; bit 2 is now set, so it entered;
            // bit 1 raises nothing.
            const uint32 bit = 1u << i;
            if (((unit.ActiveLocationMask ^ mask) & bit) == 0)
                continue;
            if ((mask & bit) != 0)
                RaiseUnitEnteredLocation(unit.WorldIdx, ActiveLocations[i]);
            else
                RaiseUnitLeftLocation(unit.WorldIdx, ActiveLocations[i]);
        }
    // Stored after the loop, which still needs the old mask for its comparison.
    unit.ActiveLocationMask = mask;
}

namespace
{
// The parameters go in by position, the unit first and then the location. The callers below pass
// kind 2 for entering and 7 for leaving.
void RaiseLocationEvent(Script::cProject& script, uint32 kind, int32 unit, int32 location)
{
    Script::cEvent event(kind);
    event.AddParam(Script::VT_Unit, unit);
    event.AddParam(Script::VT_Location, location);
    script.RaiseEvent(event);
}
} // namespace

void GGameLogic::RaiseUnitEnteredLocation(int32 unit, int32 location)
{
    RaiseLocationEvent(GetScript(), 2, unit, location);
}

void GGameLogic::RaiseUnitLeftLocation(int32 unit, int32 location)
{
    RaiseLocationEvent(GetScript(), 7, unit, location);
}

// Sets the masks without events, so a unit already standing in a location does not count as
// entering it at the next raising update. Hidden units and other kinds keep the mask they had.
void GGameLogic::RefreshActiveLocationMasks()
{
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Hidden)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        if (kind.IsInfantry() || kind.IsVehicle())
            UpdateActiveLocations(*unit, false);
    }
}

// Gives each usable path the nearest landing building that is still free. Paths choose in heap
// order, so an earlier path can take the building a later one is closer to.
void GGameLogic::AssignLandingZones()
{
    const GHeap<GWPath>& paths = World.Paths;
    for (int32 p = paths.FindNextUsed(-1); p >= 0; p = paths.FindNextUsed(p))
    {
        const GWPath& path = paths[p];
        // The prefix is compared without regard to case: "landing_2" passes, "Land" is too short.
        // The first two nodes must both exist, as they give the point and the direction.
        if (path.Name.GetLength() < 7 || strncasecmp(path.Name.CStr(), "Landing", 7) != 0 ||
            path.Nodes.GetCount() < 2 || !World.PathNodes.IsValidIndex(path.Nodes[0]) ||
            !World.PathNodes.IsValidIndex(path.Nodes[1]))
            continue;
        const GWPathNode& first = World.PathNodes[path.Nodes[0]];
        const GWPathNode& second = World.PathNodes[path.Nodes[1]];
        GBuildingUnit* nearest = nullptr;
        float best = 0.0f;
        for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
        {
            auto* building = dynamic_cast<GBuildingUnit*>(World.GetUnit(i));
            // A landing point with x of 0 or more marks a building as already linked, so a second
            // path cannot take it over.
            if (building == nullptr || building->GetKindPrototype()->BuildingType != BUILDINGTYPE_LANDING ||
                building->LandingPoint.x >= 0.0f)
                continue;
            const float dx = building->Pos.x - first.X;
            const float dz = building->Pos.z - first.Z;
            // Squared distances order the same way as real ones, so no root is needed. On a tie
            // the building found first stays.
            const float d = dx * dx + dz * dz;
            if (nearest == nullptr || d < best)
            {
                nearest = building;
                best = d;
            }
        }
        if (nearest == nullptr)
            continue;
        nearest->LandingPoint = GPoint2(first.X, first.Z);
        // The heading runs from the first node towards the second. The x difference is the first
        // argument, so a path straight along +Z gives an angle of 0.
        nearest->LandingDirection = GMath::Atan2(second.X - first.X, second.Z - first.Z);
    }
}
