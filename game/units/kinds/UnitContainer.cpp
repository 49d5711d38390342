// The container's life with its carried units: taking them from the map
// description, getting out, carried units dying, the container's death and
// hits, the per-frame following of seats, and the saved record.
#include <cmath>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/ContainerOrders.h"
#include "game/units/unit/Ferry.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"
#include "engine/scene/Model.h"

// Keeps a container and the units aboard it consistent from loading to death. StoredUnits holds
// the living, DyingStoredUnits those whose death is still playing, and a unit moves from the first
// list to the second when it starts dying. Seats refer to carried units by their place in
// StoredUnits, so a removal shifts those references, and RefreshStorePositions has to run before
// the seats are read again. Unload takes one unit out, and UnloadAll, the description update and
// the container's death go through it. On load, ranges are checked first, and RestoreAfterLoad
// then compares the lists with the live world.
G_RTTI_DESCRIBE(GStoredUnitProperties)
{
    // A world index, looked up through World.GetUnit at each use, since the unit may be gone by
    // then.
    G_RTTI_MEMBER(Idx);
    G_RTTI_MEMBER(StorePositionIdx);
    G_RTTI_MEMBER(Node);
    G_RTTI_MEMBER(NodeAttach);
}

// A seat record is plain indices, so it saves and loads without pointers; ValidateLoadedRecord
// checks their ranges straight after reading.
G_RTTI_DESCRIBE(GStorePositionProperties)
{
    // A place in StoredUnits, not a world index: with units 40 and 52 aboard, a seat holding 1
    // refers to unit 52. Negative values mean that no carried unit sits here.
    G_RTTI_MEMBER(StoredUnitIdx);
    G_RTTI_MEMBER(Priority);
    G_RTTI_MEMBER(PositionType);
    G_RTTI_MEMBER(Anim);
    G_RTTI_MEMBER(NodeIdx);
    G_RTTI_MEMBER(GunnerIdx);
    G_RTTI_MEMBER(GunnerPointIdx);
    G_RTTI_MEMBER(ShootablePosition);
    G_RTTI_MEMBER(PreferredStoredUnitIdx);
    G_RTTI_MEMBER(Active);
}

G_RTTI_DESCRIBE(GContainerUnit)
{
    G_RTTI_MEMBER(AutoUsageOfGunnerTypes);
    G_RTTI_MEMBER(MaxGunnerPointDistance);
    G_RTTI_MEMBER(TimebombProjectiles);
    G_RTTI_MEMBER(AntiVehicleDmg);
    G_RTTI_MEMBER(AntiAirDmg);
    G_RTTI_MEMBER(LargeGunDmg);
    G_RTTI_MEMBER(SmallGunDmg);
    G_RTTI_MEMBER(MineDetector);
    G_RTTI_MEMBER(StoredUnits);
    G_RTTI_MEMBER(DyingStoredUnits);
    G_RTTI_MEMBER(StorePositions);
    G_RTTI_MEMBER(ControlledEngineers);
    G_RTTI_MEMBER(PermitUnload);
    G_RTTI_MEMBER(PermitStore);
    G_RTTI_MEMBER(AutoHideOuterGunners);
    G_RTTI_MEMBER(AutoSupply);
    G_RTTI_MEMBER(CoverpointIndices);
    // Drawing only (the service mark), but a loaded game shows the mark
    // before the truck's next order; older saves lack it and keep -1.
    G_RTTI_MEMBER(ServingUnitIdx);
}

// The base class sets the unit up first, because the driver test below reads the state it leaves.
void GContainerUnit::Init(const GAUnit& descriptor)
{
    GUnit::Init(descriptor);
    // A new container has no driver until its crew is seated. Its gunners
    // and owner stay as made until the first seat assignment: vehicles
    // placed without a crew keep their guns (scenarios and tests place
    // them so).
    if (ActiveDriver >= 0)
        ReleaseActiveDriver();
    CoverpointIndices.Clear();
}

void GContainerUnit::Deinit()
{
    // Carried units are removed only while the container is not yet deinitialised; the markers and
    // the base call run in either case.
    if (!Deinitialised)
    {
        // Carried units go with the container; each is looked up, it may
        // have left already.
        for (const GArray<GStoredUnitProperties>* list : {&StoredUnits, &DyingStoredUnits})
            for (const GStoredUnitProperties& entry : *list)
                if (World.GetUnit(entry.Idx) != nullptr && entry.Idx != WorldIdx)
                    World.RemoveUnit(entry.Idx);
        // Emptied so that no index stays behind that could later name another unit.
        StoredUnits.Clear();
        DyingStoredUnits.Clear();
    }
    // The markers are the scene's models: they go before the scene may.
    Markers.ReleaseAll();
    GUnit::Deinit();
}

// Brings the carried units in line with the map description, and does nothing to them if they
// already match. It turns placed-unit slots into live world indices, then compares, empties and
// refills as needed.
void GContainerUnit::Update(const GAUnit& descriptor)
{
    GUnit::Update(descriptor);
    // The description names its carried units by placed-unit slot.
    GArray<int32> described;
    const GHeap<GWUnit>* placed = &World.GetPlacedUnits();
    for (int32 slot : descriptor.StoredUnits)
        if (placed != nullptr && placed->IsValidIndex(slot))
        {
            const int32 live = (*placed)[slot].UnitIdx;
            // The container itself and slots without a live unit are dropped here, so the later
            // steps can use the indices directly.
            if (live != WorldIdx && World.GetUnit(live) != nullptr)
                described.Add(live);
        }
    // The order counts as well as the members: units 7 and 9 aboard match a described 7, 9, but a
    // described 9, 7 makes everyone get out and board again.
    bool same = described.GetCount() == StoredUnits.GetCount();
    for (int32 i = 0; same && i < described.GetCount(); ++i)
        same = described[i] == StoredUnits[i].Idx;
    if (!same)
    {
        UnloadAll(false);
        for (GGunner* gunner : Gunners)
        {
            // No gun may keep an operator from the old crew; RefreshStorePositions below assigns
            // the seats anew.
            gunner->Enabled = 0;
            gunner->OperatorPositionIdx = -1;
        }
        for (int32 idx : described)
        {
            GUnit& unit = *World.GetUnit(idx);
            // A unit that is still aboard some container is left there, so that it never sits in
            // two at once.
            if (unit.Stored)
                continue;
            TakeIntoStorage(unit);
            // The container takes the side of those who board it; with mixed owners the last one
            // boarded decides.
            Player = unit.Player;
            Abandoned = false;
            // A carried unit can't stay selected or in a movement group, or it would go on
            // receiving orders of its own.
            unit.ClientSelection = 0;
            unit.SyncedSelection = 0;
            unit.MovementGroup = -1;
            // Only the first unit aboard passes on its behavior; later ones don't change it.
            if (StoredUnits.GetCount() == 1)
                Behavior = unit.Behavior;
            World.CancelAttacksOnUnit(WorldIdx, unit.Player);
        }
        // Too many units only gives a warning; the surplus stays in the list.
        if (StoredUnits.GetCount() > GetStorageCapacity())
            GLogger::Warning("StoredUnits size is larger than StorageCapacity! %s", ScriptID.CStr());
        // Runs once after the whole list is filled, since seats refer to places in it.
        RefreshStorePositions(HybridPositionState);
    }
    const bool human = Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_HUMAN;
    // Players other than humans let every gunner type fire by itself; a human's container starts
    // with all of them off, and the default type is switched on again below for both.
    for (bool& usage : AutoUsageOfGunnerTypes)
        usage = !human;
    AutoUsageOfGunnerTypes[GUNNERTYPE_DEFAULT] = true;
}

// Runs when the world's units can be looked up, which is why the check for a real passenger is
// here and not in ValidateLoadedRecord.
void GContainerUnit::RestoreAfterLoad()
{
    GUnit::RestoreAfterLoad();
    // A saved game names its carried units by index: one that is not a
    // unit carried here (the game dropped it, or the file is damaged)
    // leaves the list, and the seats are assigned again.
    for (GArray<GStoredUnitProperties>* list : {&StoredUnits, &DyingStoredUnits})
        for (int32 i = list->GetCount() - 1; i >= 0; --i)
        {
            const GUnit* unit = World.GetUnit((*list)[i].Idx);
            // Being listed is not enough: the unit must also name this container as its owner. The
            // walk goes backwards so that a removal doesn't skip the next entry.
            if (unit == nullptr || unit->OwnerUnitIdx != WorldIdx)
            {
                GLogger::Warning("Saved unit %d: carried unit %d is not aboard", WorldIdx, (*list)[i].Idx);
                list->Remove(i);
            }
        }
    // Only carried units need their seats again; an empty container keeps
    // its record exactly as saved.
    if (GetStorageCapacity() != 0 && !StoredUnits.IsEmpty())
        RefreshStorePositions(HybridPositionState);
}

// A ferry lets nobody off away from a dock.
bool GContainerUnit::CanUnload() const
{
    if (Prototype->UnitType == UNITTYPE_FERRY && FindFerryDock(*this) == nullptr)
        return false;
    return !StoredUnits.IsEmpty() && EnableUnload && !InTheAir && PermitUnload;
}

bool GContainerUnit::CanUnloadPassengers() const
{
    if (Prototype->UnitType == UNITTYPE_FERRY && FindFerryDock(*this) == nullptr)
        return false;
    const int32 crew = GetKindPrototype()->CrewCount;
    // True only if someone beyond the crew is aboard: with a crew of 2, three aboard can unload
    // and two can't. A kind with no crew never passes.
    return StoredUnits.GetCount() > crew && EnableUnload && crew >= 1 && PermitUnload;
}

namespace
{
using GMath::kPi;
} // namespace

namespace
{
// Where a carried unit is set down: beside the container on its unload
// side, moved to the nearest free spot; infantry tries the other sides
// when that spot is far from the point asked for.
float FindUnloadPosition(const GUnit& container, const GUnit& passenger, GPoint2& out)
{
    GWorld& world = container.GetWorld();
    const GPUnit& proto = *container.GetPrototype();
    GIRouteServices& routes = GetRouteServices(world);
    GArray<int32> ignore;
    // Both are left out of the search, or the passenger and its own container would block the
    // spots next to them.
    ignore.Add(passenger.WorldIdx);
    ignore.Add(container.WorldIdx);
    const float size = passenger.GetPrototype()->UnitSize;
    const uint16 mask = passenger.GetPrototype()->GetDefaultMovementMask();
    // Tries one side, writes the spot to out and the angle to its argument, and returns the
    // squared distance between the point asked for and the one found. Callers therefore compare it
    // with a squared limit.
    auto place = [&](int32 side, float& angle) {
        GPoint2 asked;
        if (side == UNLOAD_DIRECTION_RANDOM)
        {
            // Maps the draw to a full circle: 8192 of 32768 is a quarter turn. The search then
            // starts from the container's own position.
            angle = float(world.Random(32768)) * (2.0f * kPi / 32768.0f);
            asked = GPoint2(container.Pos.x, container.Pos.z);
        }
        else
            angle = container.GetPointAround(passenger, asked, side);
        // Starts as the point asked for, so a search that writes nothing still leaves a usable
        // position.
        GPoint2 found = asked;
        routes.FindEmptySpace(asked, size, mask, ignore, found);
        out = found;
        const float dx = found.x - asked.x, dz = found.y - asked.y;
        return dx * dx + dz * dz;
    };
    float angle = 0.0f;
    // The limit is 2.5 collision radii: for a radius of 0.4, a spot more than 1.0 away counts as
    // far.
    const float far = 2.5f * passenger.GetCollisionRadius();
    const float distance = place(proto.UnloadDirection, angle);
    // Vehicles take the first spot however far it is; only infantry goes on to other sides.
    if (!passenger.GetPrototype()->IsInfantry() || distance <= far * far)
        return angle;
    // A container that unloads to the left tries left, rear, then right; one that unloads to the
    // right tries right, left, then rear.
    const int32 second = proto.UnloadDirection == UNLOAD_DIRECTION_LEFT ? UNLOAD_DIRECTION_REAR : UNLOAD_DIRECTION_LEFT;
    if (place(second, angle) <= far * far)
        return angle;
    // The last side is accepted without a distance test, so a position always comes out.
    place(second == UNLOAD_DIRECTION_REAR ? UNLOAD_DIRECTION_RIGHT : UNLOAD_DIRECTION_REAR, angle);
    return angle;
}
} // namespace

// Lets one carried unit out, or everyone for -1. All refusals come before the first change, so a
// false result leaves guns, seats and lists as they were. With -1 the result is true even if some
// stayed aboard.
bool GContainerUnit::Unload(int32 unitIdx)
{
    GLogger::Message(1, "Unload storedunit_world_idx: %d from %d", unitIdx, WorldIdx);
    if (StoredUnits.IsEmpty())
        return false;
    if (unitIdx == -1)
    {
        UnloadAll(false);
        return true;
    }
    // A place in StoredUnits that is used until the entry is removed near the end; nothing in
    // between may reorder the list.
    const int32 entry = FindStored(unitIdx);
    GUnit* unit = World.GetUnit(unitIdx);
    if (entry < 0 || unit == nullptr)
        return false;
    const bool ferry = Prototype->UnitType == UNITTYPE_FERRY;
    const bool vehicle = !unit->GetPrototype()->IsInfantry();
    if (ferry && vehicle && IsFerryLaneBlocked(*this, *unit))
    {
        SayCantMove();
        return false;
    }
    // A boat lands its passengers on the shore, else on any free spot near
    // it; with neither it keeps them and says so.
    GPoint2 point(Pos.x, Pos.z);
    // The shore is tried first, and the wider search runs only when it fails. Either one fills
    // point, which is why boats are left out of the position search further down.
    if (Prototype->UnitType == UNITTYPE_BOAT && !FindBoatBoardingPoint(*this, point, unitIdx) &&
        !FindSpotOutside(*this, *unit, GPoint2(Pos.x, Pos.z), point))
    {
        SayCantMove();
        return false;
    }
    // Guns worked by the leaving unit stop now, while its seat still leads from the gun to this
    // unit.
    for (int32 g = 0; g < Gunners.GetCount(); ++g)
        if (Gunners[g]->Enabled != 0 && GetGunnerOperator(g) == unitIdx)
        {
            Gunners[g]->StopShooting();
            Gunners[g]->Enabled = 0;
            Gunners[g]->OperatorPositionIdx = -1;
        }

    // Ferry infantry gets a landing point and a ferry's vehicle starts where it stands on the
    // deck. A transport airplane's passenger keeps the container's own position, and a boat's
    // point is already chosen.
    if (ferry && !vehicle)
        point = GetFerryLandingPoint(*this, *unit);
    else if (ferry)
        point = GPoint2(unit->Pos.x, unit->Pos.z);
    else if (Prototype->UnitType != UNITTYPE_TRANSPORT_AIRPLANE && Prototype->UnitType != UNITTYPE_BOAT)
        FindUnloadPosition(*this, *unit, point);

    unit->OwnerUnitIdx = -1;
    unit->InitMovementMask(0);
    // A model attached to one of the container's nodes must come off, or it would go on following
    // that node.
    if (StoredUnits[entry].NodeAttach)
    {
        if (GIModel* model = unit->GetModel())
            model->Detach();
        StoredUnits[entry].NodeAttach = false;
    }
    float heading = Dir;
    if (ferry && vehicle)
    {
        // The vehicle rolls off the deck from where it stood, facing the
        // stern as it stood.
        heading = WrapHeading(Dir + kPi);
        if (auto* rolling = dynamic_cast<GVehicleUnit*>(unit))
            StartRollingFromFerry(*rolling, static_cast<GVehicleUnit&>(*this));
    }
    else if (Prototype->UnitType != UNITTYPE_TRANSPORT_AIRPLANE)
        heading = GMath::Atan2(point.x - Pos.x, point.y - Pos.z);
    if (unit->GetPrototype()->IsInfantry())
    {
        // Infantry drops the state it had in its seat and starts outside with a fresh one.
        unit->UnitStateProperties = GUnitStateProperties();
        unit->SubStateString = "";
    }
    // A vehicle rolling off keeps the deck's height.
    if (!(ferry && vehicle))
        unit->Pos.y = World.GetGroundHeight(point.x, point.y);
    unit->Unhide(point, heading);
    if (unit->GetPrototype()->IsInfantry() && !unit->GetGunners().IsEmpty() && !unit->Drivers.IsEmpty())
        unit->SetActiveDriver(0);
    unit->SetSelectable(true);
    unit->Stored = false;
    // The guard position goes to the first unit out; clearing the flag keeps later ones from
    // getting it too.
    if (IsGuardPosLeft)
    {
        unit->IsGuardPosLeft = true;
        unit->GuardPos = GuardPos;
        IsGuardPosLeft = false;
    }
    const bool computer = Player >= 0 && Player < kPlayerCount &&
                          World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER;
    if (computer && PrimaryTarget != nullptr &&
        (PrimaryTarget->Task == TARGET_TASK_ATTACK_MOVE || PrimaryTarget->Task == TARGET_TASK_MOVE))
    {
        // The unit gets its own copy, so ending or changing its order doesn't touch the
        // container's. Release gives up the reference held here.
        GTarget* copy = new GTarget(*PrimaryTarget);
        unit->AssignTarget(copy, false);
        copy->Release();
    }
    else
        unit->ClearPrimaryTarget();

    // Raised while the unit is still in StoredUnits, so listeners see the list as it was before
    // the removal.
    GetUnitLogic().RaiseUnitUnloadedEvent(WorldIdx, unitIdx);
    StoredUnits.Remove(entry);
    const GPUnit& other = *unit->GetPrototype();
    // The removal moved later entries down by one, so the seats must be matched to the list again.
    if (other.IsInfantry() || other.IsVehicle())
        RefreshStorePositions(HybridPositionState);
    // An empty container is nobody's target: attacks by all players are called off, and it leaves
    // its AI group and its unit group.
    if (StoredUnits.IsEmpty())
    {
        Abandoned = true;
        for (int32 p = 0; p < kPlayerCount; ++p)
            World.CancelAttacksOnUnit(WorldIdx, p);
        AIGroup = -1;
        SetHoldFire(false);
        GroupID = 0;
        // An empty civilian container looks civilian to every player again.
        if (Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_CIVILIAN)
            for (bool& civil : SeemsToBeCivilByPlayer)
                civil = true;
    }
    unit->CalcAI = true;
    return true;
}

// Empties the container seat by seat, or stops short of the crew size with passengersOnly. Each
// unit goes through Unload, which may refuse it.
void GContainerUnit::UnloadAll(bool passengersOnly)
{
    if (StoredUnits.IsEmpty())
        return;
    // The number of attempts: five aboard with a crew of 2 gives 3 for passengersOnly. Zero or
    // less skips the loop.
    int32 left = StoredUnits.GetCount() - (passengersOnly ? GetKindPrototype()->CrewCount : 0);
    GLogger::Message(1, "UnloadAll idx: %d", WorldIdx);
    int32 bound = 2147483647;
    int32 seat = FindOccupiedStorePosition(bound);
    GArray<int32> out;
    while (seat >= 0 && left >= 1)
    {
        // Two steps: the seat gives a place in StoredUnits, and that entry gives the world index.
        // It is read before Unload changes both.
        const int32 idx = StoredUnits[StorePositions[seat].StoredUnitIdx].Idx;
        out.Add(idx);
        Unload(idx);
        // Counted whether or not it got out, so the loop always ends.
        --left;
        seat = FindOccupiedStorePosition(bound);
    }
    if (PrimaryTarget != nullptr && IsUnloadTask(PrimaryTarget->Task))
        ClearPrimaryTarget();
    if (Prototype->UnitType != UNITTYPE_EQBOX && !out.IsEmpty())
        TransferSelectionToUnits(out);
}

namespace
{
// The unload orders end: primary and current; a container with no active
// driver has nothing else to do, so its primary order goes too.
void DropUnloadOrders(GContainerUnit& container)
{
    if (container.PrimaryTarget != nullptr && IsUnloadTask(container.PrimaryTarget->Task))
        container.ClearPrimaryTarget();
    if (container.CurrentTarget != nullptr && IsUnloadTask(container.CurrentTarget->Task))
        container.ClearCurrentTarget();
    // Read again after the two steps above, as the primary order may already be gone.
    if (container.ActiveDriver < 0 && container.PrimaryTarget != nullptr)
        container.ClearPrimaryTarget();
}
} // namespace

// Tells whether the order may go ahead. For a boat it also sets EnableUnload, which the unload
// tests below read, so the shore search has to come first.
bool CheckContainerOrder(GContainerUnit& container, GTarget& target)
{
    const GTargetTask task = target.Task;
    if (IsUnloadTask(task))
    {
        // A boat lets its passengers out only beside a shore.
        if (container.GetPrototype()->UnitType == UNITTYPE_BOAT)
        {
            GPoint2 shore;
            // Set anew on each check, so a boat refused at sea can unload once it reaches a shore.
            container.EnableUnload = FindBoatBoardingPoint(container, shore, -1);
            if (!container.EnableUnload)
                container.SayCantMove();
        }
        if (task == TARGET_TASK_UNLOAD_PASSENGERS ? !container.CanUnloadPassengers() : !container.CanUnload())
            return false;
        // These two tasks name one unit, so they fail if that unit no longer exists.
        if ((task == TARGET_TASK_UNLOAD || task == TARGET_TASK_UNLOAD_AND_SELECT) &&
            container.GetWorld().GetUnit(target.UnitIdx) == nullptr)
            return false;
    }
    // An aircraft whose current order is one of these unload tasks takes no other order until it
    // ends.
    const GTarget* current = container.CurrentTarget;
    return !(container.GetPrototype()->IsAircraft() && current != nullptr &&
             (current->Task == TARGET_TASK_UNLOAD || current->Task == TARGET_TASK_UNLOAD_AND_SELECT ||
              current->Task == TARGET_TASK_UNLOAD_PASSENGERS));
}

void UnloadAndSelect(GContainerUnit& container, int32 unitIdx, bool select)
{
    if (container.StoredUnits.IsEmpty())
        return;
    // Returns before the orders are dropped, so an aircraft still descending or in the air keeps
    // its unload order for a later call.
    if (const auto* vehicle = dynamic_cast<const GVehicleUnit*>(&container);
        vehicle != nullptr && (vehicle->IsDescentRunning() || vehicle->InTheAir))
        return;
    const bool out = container.Unload(unitIdx);
    // Dropped even if the unit couldn't get out; otherwise the same refused order would be tried
    // again and again.
    DropUnloadOrders(container);
    // A unit that stayed aboard (a blocked lane) is not selected in the
    // container's stead.
    GUnit* unit = container.GetWorld().GetUnit(unitIdx);
    // The selection moves to the unit if that was asked for, or if the container is now empty and
    // has no one left to command.
    if (!out || unit == nullptr || !(select || container.StoredUnits.IsEmpty()))
        return;
    if (container.GetPrototype()->UnitType != UNITTYPE_EQBOX)
        container.TransferSelection(unit);
}

// Moves a carried unit to the dying list. Guns and driver are released first, because finding them
// needs the seat it is about to lose.
void GContainerUnit::StoredUnitStartedDying(int32 unitIdx)
{
    const int32 entry = FindStored(unitIdx);
    // Only a unit listed in StoredUnits may be reported here; anything else is treated as a fatal
    // error.
    if (entry < 0)
        GLogger::Panic("Not found storedunit_world_idx StoredUnits");
    for (int32 g = 0; g < Gunners.GetCount(); ++g)
        if (Gunners[g]->Enabled != 0 && GetGunnerOperator(g) == unitIdx)
        {
            Gunners[g]->StopShooting();
            Gunners[g]->Enabled = 0;
            Gunners[g]->OperatorPositionIdx = -1;
        }
    // Seat 0 is the driver's, so the container loses its active driver with that occupant.
    if (!Drivers.IsEmpty() && StoredUnits[entry].StorePositionIdx == 0 && ActiveDriver >= 0)
        ReleaseActiveDriver();
    // Copied before the removal, as the entry's node and attachment are still needed while the
    // death plays.
    DyingStoredUnits.Add(StoredUnits[entry]);
    StoredUnits.Remove(entry);
    if (StoredUnits.IsEmpty())
    {
        Abandoned = true;
        for (int32 p = 0; p < kPlayerCount; ++p)
            World.CancelAttacksOnUnit(WorldIdx, p);
        AIGroup = -1;
        GroupID = 0;
        // With nobody left to carry them out, the order, the direct control and the selection end
        // as well.
        ClearPrimaryTarget();
        SetDirectController(-1);
        SyncedSelection = 0;
    }
    RefreshStorePositions(HybridPositionState);
    CalcAI = true;
}

// The second half of a carried death: the unit must be in DyingStoredUnits, put there by
// StoredUnitStartedDying, or the game panics.
void GContainerUnit::StoredUnitFinishedDying(int32 unitIdx)
{
    GLogger::Message(1, "StoredUnitFinishedDying %d", unitIdx);
    for (int32 i = 0; i < DyingStoredUnits.GetCount(); ++i)
        if (DyingStoredUnits[i].Idx == unitIdx)
        {
            // The model is detached before the entry goes, since the entry alone records that it
            // was attached.
            if (DyingStoredUnits[i].NodeAttach)
                if (GUnit* unit = World.GetUnit(unitIdx); unit != nullptr && unit->GetModel() != nullptr)
                    unit->GetModel()->Detach();
            DyingStoredUnits.Remove(i);
            return;
        }
    GLogger::Panic("Not found storedunit_world_idx StoredUnits");
}

// A human's land or air container hurts those inside and lets the survivors out, except from
// aircraft; in all other cases the passengers die with it. The base death comes last, once the
// passengers are dealt with.
void GContainerUnit::StartDying(int32 killerIdx)
{
    if (Dying)
        return;
    GLogger::Message(1, "GContainerUnit::StartDying %d %s", WorldIdx, ScriptID.CStr() != nullptr ? ScriptID.CStr() : "");
    const bool water = Prototype->IsBoat();
    const bool human = Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_HUMAN;
    if (human && !water)
    {
        // The indices are copied first, because a hit can kill a passenger and take it out of
        // StoredUnits during the walk.
        GArray<int32> inside;
        for (const GStoredUnitProperties& entry : StoredUnits)
            inside.Add(entry.Idx);
        for (int32 idx : inside)
            if (GUnit* unit = World.GetUnit(idx))
            {
                const float damage = 10.0f + float(World.Random(5));
                unit->TakeDamage(damage, WEAPONTYPE_BULLET, -1, -1, Pos, 0, 1.0f);
            }
        if (!IsAircraftContainer())
            UnloadAll(false);
    }
    else
        while (!StoredUnits.IsEmpty())
        {
            const int32 idx = StoredUnits[0].Idx;
            // The kill is reported before the unit is removed, while its index can still be looked
            // up.
            GetCombatLogic().OnUnitKilled(idx, killerIdx);
            GLogger::Message(1, "Removing stored unit: %d", idx);
            // Taking out the first entry on each pass guarantees that the loop ends, even if the
            // unit itself is already gone.
            StoredUnits.Remove(0);
            if (World.GetUnit(idx) != nullptr)
                World.RemoveUnit(idx);
            RefreshStorePositions(HybridPositionState);
        }
    GUnit::StartDying(killerIdx);
}

// Passes a hit on to the crew before the container itself takes it. Thermite reaches everyone
// aboard at full strength, while other hits reach only exposed seats.
void GContainerUnit::TakeDamage(float damage, GWeaponType weapon, int32 attackerIdx, int32 attackerGunnerIdx,
                                const GPoint3& inflictorPoint, int32 hitSide, float share)
{
    // Counted before any hit lands, so deaths on the way don't change the shares of the others.
    const int32 exposed = GetExposedCrewCount();
    const bool building = Prototype->IsBuilding();
    auto hit = [&](int32 idx, float amount) {
        if (GUnit* unit = World.GetUnit(idx); unit != nullptr && !unit->Dying)
            unit->TakeDamage(amount, weapon, attackerIdx, attackerGunnerIdx, inflictorPoint, hitSide, share);
    };
    // Walks backwards and tests the index again, because a hit may shorten the list by more than
    // one.
    if (weapon == WEAPONTYPE_THERMITE && !building)
        for (int32 i = StoredUnits.GetCount() - 1; i >= 0; --i)
            if (i < StoredUnits.GetCount())
                hit(StoredUnits[i].Idx, damage);

    bool spreads = false;
    if (const GUnit* attacker = World.GetUnit(attackerIdx))
        if (attackerGunnerIdx >= 0 && attackerGunnerIdx < attacker->GetGunners().GetCount())
        {
            const GPGunner& gunner = *attacker->GetGunners()[attackerGunnerIdx]->GetOwnPrototype();
            // A gun that spreads its direct damage over a radius gives the exposed crew no
            // separate share here.
            spreads = gunner.SpreadDirectDamage && gunner.DamageRadius != 0.0f;
        }
    bool sniperHitCrew = false;
    if (!spreads && !building && exposed > 0)
    {
        // World indices are collected before the first hit, since seats and list may change as
        // soon as someone dies.
        GArray<int32> targets;
        for (const GStorePositionProperties& seat : StorePositions)
            if (seat.ShootablePosition && seat.Active && seat.StoredUnitIdx >= 0 &&
                seat.StoredUnitIdx < StoredUnits.GetCount())
                targets.Add(StoredUnits[seat.StoredUnitIdx].Idx);
        if (weapon == WEAPONTYPE_SNIPER && !targets.IsEmpty())
        {
            // A sniper's shot goes whole to the first exposed occupant, and the container then
            // takes nothing.
            hit(targets[0], damage);
            sniperHitCrew = true;
        }
        else
            for (int32 idx : targets)
                hit(idx, damage / float(exposed));
    }
    // HP is read before this hit reaches the container, so a hit that brings it below the limit
    // empties it only at the next one.
    if (UnloadAtCriticalDamage && HP < GetGameVariables().CriticalDamage && Player >= 0 && Player < kPlayerCount &&
        World.GetPlayer(Player).ControllerType == CONTROLLER_COMPUTER)
        UnloadAll(false);
    if (!sniperHitCrew)
        GUnit::TakeDamage(damage, weapon, attackerIdx, attackerGunnerIdx, inflictorPoint, hitSide, share);
}

// Moves a carried unit along with its seat for one frame, or carries on its death if it is dying.
void GContainerUnit::SyncStoredUnit(GUnit& unit, int32 node)
{
    if (unit.Dying)
    {
        if (unit.Dead)
            return;
        // The last step and the finish fall in the same call: a counter of 2 becomes 1, then on
        // the next call 0, and the unit is finished there.
        if (unit.DyingCounter > 0)
        {
            unit.RefreshDying();
            --unit.DyingCounter;
        }
        if (unit.DyingCounter == 0)
        {
            unit.Dead = true;
            unit.FinishDying();
        }
        return;
    }
    // The parcel update needs the old position to find where the unit was registered.
    const GPoint3 previous = unit.Pos;
    unit.LastPos = unit.Pos;
    // Without a node or a model, the unit simply takes the container's place and heading.
    if (node < 0 || Model == nullptr)
    {
        unit.Pos = Pos;
        unit.Dir = Dir;
    }
    else
    {
        GVector3 position, axis;
        Model->GetNodePositionAndAxis(node, position, axis);
        unit.Pos = GPoint3(position.x, position.y, position.z);
        unit.Dir = GMath::Atan2(axis.x, axis.z);
    }
    World.UpdateUnitOnParcel(unit.WorldIdx, previous);
    const float dx = unit.Pos.x - unit.LastPos.x, dz = unit.Pos.z - unit.LastPos.z;
    // Ground distance covered in this call, height left out: 3 along x and 4 along z gives 5.
    unit.MoveSpeed = std::sqrt(dx * dx + dz * dz);
    // A container turning on the spot has no speed, yet its passengers are carried round, so they
    // count as moving.
    unit.MoveState = MoveSpeed == 0.0f && TurnSpeed != 0.0f ? MOVESTATE_MOVING : MoveState;
}

void GContainerUnit::RefreshMisc()
{
    // A carried unit may finish dying and leave both lists: walk copies.
    GArray<GStoredUnitProperties> following = StoredUnits;
    for (const GArray<GStoredUnitProperties>* list : {&following, &DyingStoredUnits})
    {
        const GArray<GStoredUnitProperties> entries = *list;
        // Each unit is looked up again and must still belong here, as an earlier one's death may
        // have changed the world.
        for (const GStoredUnitProperties& entry : entries)
            if (GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && unit->OwnerUnitIdx == WorldIdx)
                SyncStoredUnit(*unit, entry.Node);
    }
    RefreshSeatedPassengers();
    // A player steering the lone occupant of a hybrid seat drives; letting
    // go puts it back at the gun.
    if (DirectController >= 0)
    {
        // The two hybrid states exclude each other, so the occupant changes seats at most once per
        // call.
        if (HasDirectControlInput() && HybridPositionState == HPS_ONLY_PARTIALLYACTIVE_DRIVER)
            SeatOccupantAsDriver();
        else if (!HasDirectControlInput() && HybridPositionState == HPS_ONLY_PARTIALLYACTIVE_GUNNER)
            SeatOccupantAsGunner();
    }
}

void GContainerUnit::SaveKindState(GStream& stream) const
{
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GContainerUnit::LoadKindState(GStream& stream)
{
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
    // Checked at once, before any loaded index is used to reach into an array.
    ValidateLoadedRecord();
}

// Checks ranges only and throws on the first bad value; whether the units exist is left to
// RestoreAfterLoad.
void GContainerUnit::ValidateLoadedRecord() const
{
    auto fail = [this](const char* what) { throw GError::Formatted("Saved unit %d: damaged %s", WorldIdx, what); };
    const int32 seats = StorePositions.GetCount();
    const int32 stored = StoredUnits.GetCount();
    for (const GArray<GStoredUnitProperties>* list : {&StoredUnits, &DyingStoredUnits})
        for (const GStoredUnitProperties& entry : *list)
            if (entry.Idx < 0 || entry.Idx == WorldIdx || entry.StorePositionIdx < -1 || entry.StorePositionIdx >= seats)
                fail("carried unit");
    // With two units aboard, a seat may hold -2 to 1; the negative values are seats without a
    // carried unit, and 2 would point past the list.
    for (const GStorePositionProperties& seat : StorePositions)
        if (seat.StoredUnitIdx < -2 || seat.StoredUnitIdx >= stored || seat.GunnerIdx < -1 ||
            seat.GunnerIdx >= Gunners.GetCount() || seat.PreferredStoredUnitIdx < -1 || seat.Anim < 0 ||
            seat.Anim > 11)
            fail("seat");
}
