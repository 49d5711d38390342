/*
 * Decides whether a unit's circle or a corridor is blocked by other units or by the world's
 * obstacle blocks. Simple yes-or-no tests wrap the index searches for circles and rectangles and
 * combine them with the obstacle masks. The placement tests build on these with a circle as wide
 * as the unit, and the path search reaches them through a corridor adapter. Callers supply the
 * list of units to test, except for CanPlaceUnitAt, which gathers its own.
 */
#include "game/navigation/UnitOccupancy.h"

#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

bool IsCircleTouchingUnits(const GWorld& world, const GCircle& circle, const GArray<int32>& units,
                           bool moverIsInfantry)
{
    return FindUnitInCircle(world, circle, units, moverIsInfantry) >= 0;
}

bool IsRectTouchingUnits(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units,
                         bool moverIsInfantry)
{
    return FindUnitInRect(world, rect, units, moverIsInfantry) >= 0;
}

bool IsCircleOccupied(const GWorld& world, const GCircle& circle, uint16 mask, const GArray<int32>& units,
                      bool moverIsInfantry)
{
    return IsCircleTouchingUnits(world, circle, units, moverIsInfantry) ||
           world.GetObstacleBlocks().IsCircleBlocked(circle, mask);
}

bool IsRectOccupied(const GWorld& world, const GOrientedRect& rect, uint16 mask, const GArray<int32>& units,
                    bool moverIsInfantry)
{
    return world.GetObstacleBlocks().IsRectBlocked(rect, mask) ||
           IsRectTouchingUnits(world, rect, units, moverIsInfantry);
}

// The unit itself is not filtered out, so the caller must leave it off the blockers, or it may
// collide with its own present position.
bool OverlapsUnits(const GWorld& world, const GVector2& point, const GUnit& unit, const GArray<int32>& blockers)
{
    const GPUnit& placed = *unit.GetPrototype();
    // UnitSize is a diameter: a size of 3 gives a radius of 1.5.
    const GCircle circle(point, placed.UnitSize * 0.5f);
    const bool small = placed.IsInfantry() || placed.IsEquipment();
    for (int32 index : blockers)
    {
        // An index without a unit is skipped and blocks nothing.
        const GUnit* other = world.GetUnit(index);
        if (other == nullptr)
            continue;
        const GPUnit& prototype = *other->GetPrototype();
        if (small)
        {
            if (prototype.IsInfantry() ? UnitCircle(*other).Intersects(circle)
                                       : UnitFootprint(*other).IntersectsCircle(circle))
                return true;
        }
        else if (prototype.IsVehicle() && UnitCircle(*other).Intersects(circle))
            return true;
    }
    return false;
}

bool IsPlaceFreeForUnit(const GWorld& world, const GVector2& point, const GUnit& unit, bool testUnits,
                        const GArray<int32>& blockers)
{
    const GCircle circle(point, unit.GetPrototype()->UnitSize * 0.5f);
    // Obstacles are tested first and rule the spot out on their own; with testUnits false the
    // blockers are never read.
    if (!IsCircleFree(world, circle, unit.MovementMask))
        return false;
    return !testUnits || !OverlapsUnits(world, point, unit, blockers);
}

namespace
{
// The units that may keep unit off the circle: those in the area in the
// unit's air state, without the unit itself and the unit its stepping
// aside is for; a ferry is kept off by nobody.
void CollectPlacementBlockers(const GWorld& world, const GUnit& unit, const GCircle& circle, GArray<int32>& out)
{
    // Cleared before the ferry's early return, so the caller, which reuses one array for two
    // probes, never sees old entries.
    out.Clear();
    if (unit.GetPrototype()->UnitType == UNITTYPE_FERRY)
        return;
    GArray<int32> self;
    self.Add(unit.WorldIdx);
    // The search depends on the unit's InTheAir, which is why CanPlaceUnitAt changes that flag
    // between its probes.
    world.GetUnitsInArea(circle.x, circle.y, circle.radius, unit.InTheAir, &self, out, true);
    const GTarget* order = unit.CurrentTarget;
    // Running backwards keeps a removal from skipping the entry after it.
    if (order != nullptr && order->Task == TARGET_TASK_MOVE_PRIORITY)
        for (int32 i = out.GetCount() - 1; i >= 0; --i)
            if (out[i] == order->UnitIdx)
                out.Remove(i);
}
} // namespace

int32 FindLocallySelectedUnit(const GWorld& world)
{
    int32 found = -1;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if ((unit.ClientSelection & 1) == 0 || unit.GetPrototype()->IsBuilding())
            continue;
        // A second match makes the choice ambiguous, so the search gives up at once.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

bool CanPlaceUnitAt(GWorld& world, float x, float z, int32 unitIdx)
{
    // A negative index asks for the selected unit; when that search also yields -1, the test below
    // answers false.
    if (unitIdx < 0)
        unitIdx = FindLocallySelectedUnit(world);
    GUnit* unit = unitIdx >= 0 ? world.GetUnit(unitIdx) : nullptr;
    if (unit == nullptr)
        return false;
    const GCircle circle(GVector2(x, z), unit->GetPrototype()->UnitSize * 0.5f);
    GArray<int32> blockers;
    // Vehicles and barriers only: a landing or placed unit waits for
    // nobody on foot.
    const auto blocked = [&]() {
        // Gathered afresh on each call, because the lambda sees the unit by reference and its air
        // state differs between the probes.
        CollectPlacementBlockers(world, *unit, circle, blockers);
        return FindUnitInCircle(world, circle, blockers, false) >= 0 ||
               world.GetObstacleBlocks().IsCircleBlocked(circle, kLandingMask);
    };
    // This probe uses InTheAir as the caller set it. A hit returns before the flag is touched.
    if (blocked())
        return false;
    // Then as the unit stands on the ground; it is left in the air.
    unit->InTheAir = false;
    const bool free = !blocked();
    unit->InTheAir = true;
    return free;
}

namespace
{
// Lets the graph search ask about corridors without knowing units or the world. It holds
// references to the world and the unit list, so both must outlive it.
class GUnitCorridors final : public GIGraphCorridors
{
public:
    GUnitCorridors(const GWorld& world, uint16 mask, const GArray<int32>& units, bool moverIsInfantry)
        : World(world), Mask(mask), Units(units), MoverIsInfantry(moverIsInfantry)
    {
    }
    bool IsRectFree(float x1, float z1, float x2, float z2, float width) const override
    {
        GOrientedRect rect;
        // The corridor becomes a rectangle laid along the segment with the given width.
        rect.SetFromSegment(x1, z1, x2, z2, width);
        return !IsRectOccupied(World, rect, Mask, Units, MoverIsInfantry);
    }

private:
    const GWorld& World;
    uint16 Mask;
    const GArray<int32>& Units;
    bool MoverIsInfantry;
};
} // namespace

void GGraph::FindPathForUnit(const GWorld& world, float startX, float startZ, float goalX, float goalZ,
                             GArray<GPoint2>& path, const GArray<int32>& units, bool moverIsInfantry)
{
    // Mask is the graph's own, so the corridors are tested against the obstacles this graph stands
    // for. The temporary adapter lives until FindPath returns.
    FindPath(startX, startZ, goalX, goalZ, GUnitCorridors(world, Mask, units, moverIsInfantry), path);
}
