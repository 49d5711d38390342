#include "game/units/unit/UnitShapes.h"

#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// What the listed unit is to the mover: 0 passable, 1 its circle, 2 its
// footprint.
int32 BlockingShape(const GUnit& unit, bool moverIsInfantry)
{
    const GPUnit& prototype = *unit.GetPrototype();
    if (!moverIsInfantry)
        return prototype.IsVehicle() || prototype.IsBarrier() ? 1 : 0;
    return prototype.IsVehicle() ? 2 : 1;
}
constexpr float kBoundsMargin = 0.01f;

void RectBounds(const GOrientedRect& rect, float& minX, float& maxX, float& minZ, float& maxZ)
{
    minX = maxX = rect.GetCorner(0).x;
    minZ = maxZ = rect.GetCorner(0).y;
    for (int i = 1; i < 4; ++i)
    {
        const GVector2 corner = rect.GetCorner(i);
        minX = corner.x < minX ? corner.x : minX;
        maxX = corner.x > maxX ? corner.x : maxX;
        minZ = corner.y < minZ ? corner.y : minZ;
        maxZ = corner.y > maxZ ? corner.y : maxZ;
    }
    minX -= kBoundsMargin;
    maxX += kBoundsMargin;
    minZ -= kBoundsMargin;
    maxZ += kBoundsMargin;
}
} // namespace

GCircle UnitCircle(const GUnit& unit)
{
    return GCircle(GVector2(unit.Pos.x, unit.Pos.z), unit.GetPrototype()->UnitSize * 0.5f);
}

GOrientedRect UnitFootprint(const GUnit& unit)
{
    GOrientedRect rect;
    const GPUnit& prototype = *unit.GetPrototype();
    rect.SetFromCenter(unit.Pos.x, unit.Pos.z, unit.Dir, prototype.UnitLength, prototype.UnitWidth);
    return rect;
}

GUnitShapes::GUnitShapes(const GWorld& world, const GArray<int32>& units, bool moverIsInfantry)
{
    for (int32 index : units)
    {
        const GUnit* unit = world.GetUnit(index);
        if (unit == nullptr)
            continue;
        const int32 shape = BlockingShape(*unit, moverIsInfantry);
        if (shape == 0)
            continue;
        Entry& entry = Entries[Entries.AddEmpty()];
        entry.Index = index;
        entry.Shape = shape;
        entry.Circle = UnitCircle(*unit);
        if (shape == 2)
        {
            entry.Footprint = UnitFootprint(*unit);
            RectBounds(entry.Footprint, entry.MinX, entry.MaxX, entry.MinZ, entry.MaxZ);
        }
        else
        {
            const float reach = entry.Circle.radius + kBoundsMargin;
            entry.MinX = entry.Circle.x - reach;
            entry.MaxX = entry.Circle.x + reach;
            entry.MinZ = entry.Circle.y - reach;
            entry.MaxZ = entry.Circle.y + reach;
        }
    }
}

int32 GUnitShapes::FindInCircle(const GCircle& circle) const
{
    const float reach = circle.radius + kBoundsMargin;
    const float minX = circle.x - reach, maxX = circle.x + reach;
    const float minZ = circle.y - reach, maxZ = circle.y + reach;
    for (const Entry& entry : Entries)
        if (entry.MaxX < minX || entry.MinX > maxX || entry.MaxZ < minZ || entry.MinZ > maxZ)
            continue;
        else if (entry.Shape == 1 ? entry.Circle.Intersects(circle) : entry.Footprint.IntersectsCircle(circle))
            return entry.Index;
    return -1;
}

int32 GUnitShapes::FindInRect(const GOrientedRect& rect) const
{
    float minX, maxX, minZ, maxZ;
    RectBounds(rect, minX, maxX, minZ, maxZ);
    for (const Entry& entry : Entries)
        if (entry.MaxX < minX || entry.MinX > maxX || entry.MaxZ < minZ || entry.MinZ > maxZ)
            continue;
        else if (entry.Shape == 1 ? rect.IntersectsCircle(entry.Circle) : rect.IntersectsRect(entry.Footprint))
            return entry.Index;
    return -1;
}

int32 FindUnitInCircle(const GWorld& world, const GCircle& circle, const GArray<int32>& units, bool moverIsInfantry)
{
    return GUnitShapes(world, units, moverIsInfantry).FindInCircle(circle);
}

int32 FindUnitInRect(const GWorld& world, const GOrientedRect& rect, const GArray<int32>& units, bool moverIsInfantry)
{
    return GUnitShapes(world, units, moverIsInfantry).FindInRect(rect);
}

int32 FindUnitInCircleFor(const GUnit& mover, const GCircle& circle, const GArray<int32>& units)
{
    const GWorld& world = mover.GetWorld();
    if (mover.GetPrototype()->IsInfantry())
        return FindUnitInCircle(world, circle, units, true);
    for (int32 index : units)
        if (const GUnit* other = world.GetUnit(index))
        {
            const float dx = other->Pos.x - circle.x;
            const float dz = other->Pos.z - circle.y;
            const float reach = circle.radius + other->GetPrototype()->UnitSize * 0.5f;
            if (dx * dx + dz * dz < reach * reach)
                return index;
        }
    return -1;
}

int32 FindUnitInRectFor(const GUnit& mover, const GOrientedRect& rect, const GArray<int32>& units)
{
    const GWorld& world = mover.GetWorld();
    if (mover.GetPrototype()->IsInfantry())
        return FindUnitInRect(world, rect, units, true);
    for (int32 index : units)
        if (const GUnit* other = world.GetUnit(index))
            if (rect.IntersectsCircle(UnitCircle(*other)))
                return index;
    return -1;
}
