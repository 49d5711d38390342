// Where a unit may stand: the units that block it, whether a spot is free
// for it, the placement test of a spot, where a helicopter lands and where
// soldiers step ashore from a boat.
#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/map/Angle.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// The obstacles a placed unit keeps off: closed tiles, water, buildings
// and the other blocks but roads and bridges.
constexpr uint16 kPlacementObstacles = 0x5EB;
// What a soldier stepping ashore keeps off: the placement obstacles but
// building insides.
constexpr uint16 kShoreObstacles = 0x1EB;
constexpr float kShoreSpotRadius = 0.33334f;
// Ground higher than this above the water is a bank too steep to land on.
constexpr float kShoreClimb = 2.0f;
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

bool FindSpotOutside(const GUnit& carrier, const GUnit& passenger, const GPoint2& asked, GPoint2& out)
{
    GArray<int32> ignore;
    ignore.Add(passenger.WorldIdx);
    ignore.Add(carrier.WorldIdx);
    const GPUnit& kind = *passenger.GetPrototype();
    return GetRouteServices(carrier.GetWorld())
        .FindEmptySpace(asked, kind.UnitSize, kind.GetDefaultMovementMask(), ignore, out);
}

bool FindBoatBoardingPoint(const GUnit& boat, GPoint2& out, int32 passengerIdx)
{
    const GWorld& world = boat.GetWorld();
    GArray<int32> ignore;
    ignore.Add(boat.WorldIdx);
    if (passengerIdx != boat.WorldIdx && world.GetUnit(passengerIdx) != nullptr)
        ignore.Add(passengerIdx);
    const float r0 = boat.GetCollisionRadius() * 0.5f;
    GArray<int32> near;
    world.GetUnitsInArea(boat.Pos.x, boat.Pos.z, r0 + 0.66668f, false, &ignore, near, true);
    const float waterLine = world.GetWaterHeight(boat.Pos.x, boat.Pos.z) + kShoreClimb;
    GIRouteServices& routes = GetRouteServices(world);
    auto accepts = [&](float x, float z) {
        const GCircle spot(GPoint2(x, z), kShoreSpotRadius);
        if (world.GetGroundHeight(x, z) >= waterLine || routes.IsCircleBlocked(spot, kShoreObstacles) ||
            FindUnitInCircle(world, spot, near, true) >= 0)
            return false;
        out = GPoint2(x, z);
        return true;
    };
    const GPUnit& kind = *boat.GetPrototype();
    const float sideX = GMath::Sin(boat.Dir), sideZ = GMath::Cos(boat.Dir);
    const float beam = kind.UnitWidth * 0.5f + 0.366674f;
    // Both sides of the hull, bow to stern, the side at Dir + pi/2 first.
    const int32 steps = int32(kind.UnitLength * 1.49997f);
    for (int32 i = 0; i < steps; ++i)
    {
        const float along = kind.UnitLength * 0.5f - 0.33334f - float(i) * 0.66668f;
        const float x = boat.Pos.x + sideX * along, z = boat.Pos.z + sideZ * along;
        // The side at Dir + pi/2 lies at (cos Dir, -sin Dir) from the keel.
        if (accepts(x + sideZ * beam, z - sideX * beam) || accepts(x - sideZ * beam, z + sideX * beam))
            return true;
    }
    // Then around the boat.
    const int32 around = int32(r0 * kPi * 2.99994f);
    for (int32 k = 0; k < around; ++k)
    {
        const float angle = GAngle::Add(boat.Dir, float(k) * kPi / float(around));
        const float reach = r0 + kShoreSpotRadius;
        if (accepts(boat.Pos.x + GMath::Sin(angle) * reach, boat.Pos.z + GMath::Cos(angle) * reach))
            return true;
    }
    return false;
}
