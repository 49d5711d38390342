// Ferries: the dock, the boarding and landing points, the roll-off lane and
// the vehicles' rolls onto and off the deck.

#include "game/units/unit/Ferry.h"

#include "core/geometry/Circle.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitShapes.h"
#include "game/world/map/Angle.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// A vehicle this near its deck spot (squared ground distance) is aboard.
constexpr float kAboard = 0.5f;

// The cast gives null both for a missing unit and for one of another class, so one test covers
// every way in which a remembered index can have gone stale.
GVehicleUnit* LiveFerry(GWorld& world, int32 idx)
{
    auto* ferry = dynamic_cast<GVehicleUnit*>(world.GetUnit(idx));
    return ferry != nullptr && !ferry->Dying && ferry->GetPrototype()->UnitType == UNITTYPE_FERRY ? ferry : nullptr;
}

// The deck spot: the model's "vehicle0" node, the ferry's centre without
// one.
GPoint3 DeckPoint(const GUnit& ferry)
{
    GIModel* model = ferry.GetModel();
    const int32 node = model != nullptr ? model->FindNode("vehicle0") : -1;
    return node >= 0 ? GPoint3(model->GetNodePosition(node)) : ferry.Pos;
}

// The roll's steering: straight ahead (0) or astern (1) under the ferry's
// control, which the driver drops again after the frame.
void Steer(GUnit& vehicle, int32 roll)
{
    vehicle.DirectController = 0;
    vehicle.Direct_Control_Forward = roll == 0 ? 1.0f : -1.0f;
    vehicle.Direct_Control_Turn = 0.0f;
    vehicle.Direct_Control_Strafe = 0.0f;
}

// Ends what Steer set up; without it the vehicle would keep its forward input after the roll.
void Release(GUnit& vehicle)
{
    vehicle.DirectController = -1;
    vehicle.Direct_Control_Forward = 0.0f;
}
} // namespace

// Null stands for having no usable dock, and callers depend on it: the heading falls back to the
// ferry's own direction, and FerryMayStore refuses all boarding.
const GUnit* FindFerryDock(const GUnit& ferry)
{
    const auto* vehicle = dynamic_cast<const GVehicleUnit*>(&ferry);
    if (vehicle == nullptr)
        return nullptr;
    const auto* dock = dynamic_cast<const GDockUnit*>(ferry.GetWorld().GetUnit(vehicle->DockUnitIdx));
    return dock != nullptr && !dock->Dying && !dock->Dead ? dock : nullptr;
}

// Chooses the end of the ferry that faces the dock, so the result is Dir or Dir plus pi, not the
// exact bearing. With Dir 0 and the dock at a bearing of 3.0, the difference exceeds pi/2 and the
// stern direction is returned.
float GetFerryHeadingToDock(const GUnit& ferry)
{
    const GUnit* dock = FindFerryDock(ferry);
    if (dock == nullptr)
        return ferry.Dir;
    const float toDock = GMath::Atan2(dock->Pos.x - ferry.Pos.x, dock->Pos.z - ferry.Pos.z);
    return GAngle::Distance(toDock, ferry.Dir) >= kPi * 0.5f ? GAngle::Add(ferry.Dir, kPi) : ferry.Dir;
}

GPoint2 GetFerryBoardingPoint(const GUnit& ferry, const GUnit& vehicle)
{
    const float heading = GetFerryHeadingToDock(ferry);
    // Half of both sizes plus a gap of 2, measured from the deck spot: sizes 10 and 4 give 9.
    const float push = (ferry.GetPrototype()->UnitSize + vehicle.GetPrototype()->UnitSize) * 0.5f + 2.0f;
    const GPoint3 deck = DeckPoint(ferry);
    return GPoint2(deck.x + GMath::Sin(heading) * push, deck.z + GMath::Cos(heading) * push);
}

GPoint2 GetFerryLandingPoint(const GUnit& ferry, const GUnit& soldier)
{
    const float heading = GetFerryHeadingToDock(ferry);
    const float reach = (ferry.GetPrototype()->UnitLength + soldier.GetPrototype()->UnitSize + 0.1f) * 0.5f;
    const GPoint2 asked(ferry.Pos.x + GMath::Sin(heading) * reach, ferry.Pos.z + GMath::Cos(heading) * reach);
    // Starts as the wanted point, so there is a usable result even if the search leaves it
    // untouched.
    GPoint2 found = asked;
    FindSpotOutside(ferry, soldier, asked, found);
    return found;
}

// Collects units near the lane with one wide circle, then tests the ground vehicles among them
// against the lane's rectangle and the circle at its end. Soldiers, boats, aircraft and the dead
// do not block it.
bool IsFerryLaneBlocked(const GUnit& ferry, const GUnit& vehicle)
{
    const float heading = GetFerryHeadingToDock(ferry);
    const float size = vehicle.GetPrototype()->UnitSize;
    const float reach = ferry.GetPrototype()->UnitSize * 0.5f;
    const float endX = vehicle.Pos.x + GMath::Sin(heading) * reach, endZ = vehicle.Pos.z + GMath::Cos(heading) * reach;
    // The lane is as wide as the vehicle, 0.75 of its size to each side,
    // and its far end is searched 1.5 sizes wide.
    GOrientedRect lane;
    lane.SetFromSegment(vehicle.Pos.x, vehicle.Pos.z, endX, endZ, size * 1.5f);
    GArray<int32> ignore, near, vehicles;
    ignore.Add(vehicle.WorldIdx);
    ignore.Add(ferry.WorldIdx);
    const GWorld& world = ferry.GetWorld();
    // The circle around the lane's middle just covers the end circle. With a ferry size of 12 and
    // a vehicle size of 4, reach is 6 and the radius 3 + 6 = 9, while the end circle lies 3 away
    // with radius 6.
    world.GetUnitsInArea((vehicle.Pos.x + endX) * 0.5f, (vehicle.Pos.z + endZ) * 0.5f, reach * 0.5f + size * 1.5f,
                         false, &ignore, near, true);
    for (int32 idx : near)
    {
        const GUnit* other = world.GetUnit(idx);
        const GPUnit& kind = *other->GetPrototype();
        if (other->Dying || other->Dead || !kind.IsVehicle() || kind.IsBoat() || kind.IsAircraft())
            continue;
        vehicles.Add(idx);
    }
    if (vehicles.IsEmpty())
        return false;
    const GCircle end(GPoint2(endX, endZ), size * 1.5f);
    return FindUnitInRect(world, lane, vehicles, false) >= 0 || FindUnitInCircle(world, end, vehicles, false) >= 0;
}

bool FerryMayStore(const GUnit& ferry, const GUnit& candidate)
{
    if (FindFerryDock(ferry) == nullptr)
        return false;
    const GPUnit& kind = *candidate.GetPrototype();
    if (kind.IsBoat() || kind.IsAircraft())
        return false;
    // The cast holds because FindFerryDock returns a dock only for a GVehicleUnit.
    const auto& self = static_cast<const GVehicleUnit&>(ferry);
    // During a roll other vehicles must wait, but soldiers and the vehicle that is itself rolling
    // on may still board.
    return !(self.IsVehicleRolling && kind.IsVehicle() && candidate.RollingToFerry < 0);
}

// Nothing is changed if the vehicle's place is not free. Otherwise it is lined up with the ferry,
// and RefreshRollingToFerry takes over from there.
bool StartRollingToFerry(GVehicleUnit& vehicle, GVehicleUnit& ferry)
{
    const GPoint2 at(vehicle.Pos.x, vehicle.Pos.z);
    int32 blocker = -1;
    if (!vehicle.IsPositionFree(at, blocker, true))
        return false;
    const float seen = GMath::Atan2(vehicle.Pos.x - ferry.Pos.x, vehicle.Pos.z - ferry.Pos.z);
    // The vehicle is turned to face the ferry's stern below. Standing ahead of the bow it
    // therefore drives on forwards (0), and standing behind the stern it backs on (1).
    vehicle.RollingToFerry = GAngle::Distance(seen, ferry.Dir) > kPi * 0.5f ? 1 : 0;
    vehicle.FerryIdx = ferry.WorldIdx;
    ferry.IsVehicleRolling = true;
    // On the ferry's axis through the deck spot, facing its stern.
    const GPoint3 deck = DeckPoint(ferry);
    const float ax = GMath::Sin(ferry.Dir), az = GMath::Cos(ferry.Dir);
    // Keeps the distance along the axis and drops the sideways offset. With Dir 0, the deck at
    // (10, 20) and the vehicle at (11, 30), along is 10 and the vehicle moves to (10, 30).
    const float along = (vehicle.Pos.x - deck.x) * ax + (vehicle.Pos.z - deck.z) * az;
    const GPoint3 old = vehicle.Pos;
    vehicle.Pos.x = deck.x + ax * along;
    vehicle.Pos.z = deck.z + az * along;
    vehicle.Dir = GAngle::Add(ferry.Dir, kPi);
    vehicle.FerryStorePoint = deck;
    vehicle.GetWorld().UpdateUnitOnParcel(vehicle.WorldIdx, old);
    return true;
}

void StartRollingFromFerry(GVehicleUnit& vehicle, GVehicleUnit& ferry)
{
    // The exact comparison works because GetFerryHeadingToDock returns Dir unchanged when the dock
    // is ahead. A vehicle facing the stern must then back off over the bow.
    vehicle.RollingFromFerry = GetFerryHeadingToDock(ferry) == ferry.Dir ? 1 : 0;
    vehicle.FerryIdx = ferry.WorldIdx;
    ferry.IsVehicleRolling = true;
}

// Returns true while the roll goes on; false means either that there was none or that it has just
// ended.
bool RefreshRollingToFerry(GVehicleUnit& vehicle)
{
    if (vehicle.RollingToFerry < 0)
        return false;
    GWorld& world = vehicle.GetWorld();
    GVehicleUnit* ferry = LiveFerry(world, vehicle.FerryIdx);
    const float dx = vehicle.Pos.x - vehicle.FerryStorePoint.x, dz = vehicle.Pos.z - vehicle.FerryStorePoint.z;
    // Compares squared distances, so the roll ends about 0.71 from the deck spot.
    if (ferry != nullptr && dx * dx + dz * dz >= kAboard)
    {
        Steer(vehicle, vehicle.RollingToFerry);
        return true;
    }
    // Aboard, or the ferry is gone: the roll ends.
    Release(vehicle);
    vehicle.RollingToFerry = -1;
    vehicle.FerryIdx = -1;
    if (ferry == nullptr)
        return false;
    // Must be cleared before StoreUnit: RollingToFerry is already -1, so FerryMayStore would
    // otherwise refuse this very vehicle.
    ferry->IsVehicleRolling = false;
    // Storing can still fail, for instance when the ferry is full; the vehicle then stays outside
    // and keeps its target.
    if (ferry->StoreUnit(vehicle.WorldIdx))
        vehicle.ClearPrimaryTarget();
    return false;
}

// Keeps the vehicle rolling until a circle of half its collision radius touches neither blocked
// ground nor another unit. There is no fixed end point.
bool RefreshRollingFromFerry(GVehicleUnit& vehicle)
{
    if (vehicle.RollingFromFerry < 0)
        return false;
    GWorld& world = vehicle.GetWorld();
    const GCircle circle(GPoint2(vehicle.Pos.x, vehicle.Pos.z), vehicle.GetCollisionRadius() * 0.5f);
    GArray<int32> ignore, around;
    vehicle.CollectBlockingUnits(circle.x, circle.y, circle.radius, ignore, around, true);
    const bool onBoard = GetRouteServices(world).IsCircleBlocked(circle, vehicle.MovementMask) ||
                         FindUnitInCircle(world, circle, around, false) >= 0;
    if (onBoard)
    {
        Steer(vehicle, vehicle.RollingFromFerry);
        return true;
    }
    Release(vehicle);
    vehicle.RollingFromFerry = -1;
    // The vehicle's own roll ends even if the ferry is gone; a live ferry is freed here for the
    // next vehicle.
    if (GVehicleUnit* ferry = LiveFerry(world, vehicle.FerryIdx))
        ferry->IsVehicleRolling = false;
    vehicle.FerryIdx = -1;
    return false;
}
