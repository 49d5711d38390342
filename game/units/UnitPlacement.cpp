// Where a unit may stand: the units that block it, whether a spot is free
// for it, the placement test of a spot, and where a helicopter lands.
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/Target.h"
#include "game/units/Unit.h"
#include "game/units/UnitShapes.h"
#include "game/world/RouteServices.h"
#include "game/world/World.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
// The obstacles a placed unit keeps off: closed tiles, water, buildings
// and the other blocks but roads and bridges.
constexpr uint16 kPlacementObstacles = 0x5EB;
} // namespace

bool GUnit::CanCollideWith(int32 otherIdx) const
{
    const GUnit* other = World.GetUnit(otherIdx);
    if (other == nullptr)
        return false;
    const GPUnit& kind = *other->GetPrototype();
    if (!kind.IsTankMine() && !kind.IsBomb())
        return true;
    // A mine is passed over unless the order is to deactivate that one.
    return IsTargetAt(CurrentTarget, TARGET_TASK_DEACTIVATE, otherIdx);
}

void GUnit::CollectBlockingUnits(float x, float z, float radius, GArray<int32>& ignore, GArray<int32>& out,
                                 bool includeMoving) const
{
    out.Clear();
    if (Prototype->UnitType == UNITTYPE_FERRY)
        return;
    ignore.Add(WorldIdx);
    World.GetUnitsInArea(x, z, radius, InTheAir, &ignore, out, includeMoving);
    ignore.Remove(ignore.GetCount() - 1);
    // The unit it steps aside for is not in its way, and a vehicle does
    // not wait for soldiers.
    const int32 steppingAsideFor =
        CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_MOVE_PRIORITY && CurrentTarget->Type == TARGET_TYPE_UNIT
            ? CurrentTarget->UnitIdx
            : -1;
    const bool vehicle = Prototype->IsVehicle();
    for (int32 i = out.GetCount() - 1; i >= 0; --i)
    {
        const GUnit* other = World.GetUnit(out[i]);
        if (out[i] == steppingAsideFor || (vehicle && other != nullptr && other->GetPrototype()->IsInfantry()))
            out.Remove(i);
    }
}

bool GUnit::IsPositionFree(const GPoint2& point, int32& blocker, bool includeMoving) const
{
    blocker = -1;
    const GCircle circle(point, CollisionRadius * 0.5f);
    if (GetRouteServices(World).IsCircleBlocked(circle, MovementMask))
    {
        blocker = -2;
        return false;
    }
    GArray<int32> ignore, around;
    CollectBlockingUnits(point.x, point.y, circle.radius, ignore, around, includeMoving);
    blocker = FindUnitInCircle(World, circle, around, Prototype->IsInfantry());
    return blocker < 0;
}

bool GUnit::IsPointReachable(const GPoint2& point) const
{
    GArray<int32> ignore;
    ignore.Add(WorldIdx);
    GPoint2 spot;
    // Without a free spot the search answers the point itself.
    GetRouteServices(World).FindEmptySpace(point, Prototype->UnitSize, MovementMask, ignore, spot);
    return IsSpotReachable(spot);
}

bool GUnit::IsSpotReachable(const GPoint2& spot) const
{
    GIRouteServices& routes = GetRouteServices(World);
    GOrientedRect corridor;
    corridor.SetFromSegment(Pos.x, Pos.z, spot.x, spot.y, CollisionRadius);
    if (!routes.IsRectBlocked(corridor, MovementMask))
        return true;
    GArray<GPoint2> path;
    routes.SearchPath(GPoint2(Pos.x, Pos.z), spot, Prototype->UnitSize, MovementMask, path);
    return path.GetCount() > 0;
}

bool GUnit::CanBePlacedAt(float x, float z)
{
    // Free of vehicles and barriers and of the placement obstacles, both on
    // the ground and in the air.
    const GCircle circle(GPoint2(x, z), Prototype->UnitSize * 0.5f);
    const bool wasInTheAir = InTheAir;
    bool free = true;
    for (bool air : {wasInTheAir, false})
    {
        InTheAir = air;
        GArray<int32> ignore, around;
        CollectBlockingUnits(x, z, circle.radius, ignore, around, true);
        if (FindUnitInCircle(World, circle, around, false) >= 0 ||
            GetRouteServices(World).IsCircleBlocked(circle, kPlacementObstacles))
            free = false;
    }
    // The flag is the unit's own again (the test changes nothing).
    InTheAir = wasInTheAir;
    return free;
}

bool GUnit::FindLandingPoint(const GPoint2& wanted, GPoint2& out, bool evenOnGround)
{
    if (!Prototype->IsHelicopter() || (!InTheAir && !evenOnGround))
        return false;
    if (CanBePlacedAt(wanted.x, wanted.y))
    {
        out = wanted;
        return true;
    }
    // Three rings of 8, 16 and 24 points around the wanted point, each
    // ring in order of its angle from the heading z.
    const float step = CollisionRadius * 0.75f;
    for (int32 ring = 1; ring <= 3; ++ring)
    {
        const int32 count = 8 * ring;
        for (int32 k = 0; k < count; ++k)
        {
            const float angle = 2.0f * kPi * float(k) / float(count);
            const float x = wanted.x + float(ring) * GMath::Sin(angle) * step;
            const float z = wanted.y + float(ring) * GMath::Cos(angle) * step;
            if (CanBePlacedAt(x, z))
            {
                out = GPoint2(x, z);
                return true;
            }
        }
    }
    return false;
}
