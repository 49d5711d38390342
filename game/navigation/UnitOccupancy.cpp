#include "game/navigation/UnitOccupancy.h"

#include "game/navigation/Graph.h"
#include "game/navigation/Navigation.h"
#include "game/navigation/Obstacles.h"
#include "game/units/Unit.h"
#include "game/world/World.h"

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

bool OverlapsUnits(const GWorld& world, const GVector2& point, const GUnit& unit, const GArray<int32>& blockers)
{
    const GPUnit& placed = *unit.GetPrototype();
    const GCircle circle(point, placed.UnitSize * 0.5f);
    const bool small = placed.IsInfantry() || placed.IsEquipment();
    for (int32 index : blockers)
    {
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
    if (!IsCircleFree(world, circle, unit.MovementMask))
        return false;
    return !testUnits || !OverlapsUnits(world, point, unit, blockers);
}

namespace
{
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
    FindPath(startX, startZ, goalX, goalZ, GUnitCorridors(world, Mask, units, moverIsInfantry), path);
}
