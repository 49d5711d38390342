// The seats of a container: building them from the prototype and the
// model's "man%d_*" nodes, who may board, boarding, the seat assignment
// with its scores and the hybrid seat, and the crew's skills.
#include <cstdio>

#include "core/base/Logger.h"
#include "game/units/unit/Ferry.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/state/SideColours.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"
#include "engine/scene/Model.h"

namespace
{
// The match is by unit type alone: an aircraft wants UNITTYPE_PILOT and any other container
// UNITTYPE_CREW, so a UNITTYPE_CREW soldier gets no crew credit in an aircraft.
bool IsCrewFor(const GUnit& container, const GUnit& unit)
{
    const GUnitType crew = container.GetPrototype()->IsAircraft() ? UNITTYPE_PILOT : UNITTYPE_CREW;
    return unit.GetPrototype()->UnitType == crew;
}

// A driver's seat that also fires counts as a gun seat, so CanStoreUnit does not accept it as a
// place for a civilian.
bool IsGunSeat(GPositionType type)
{
    return type == POSITION_GUNNER || type == POSITION_ALL_GUNNER || type == POSITION_DRIVER_AND_GUNNER;
}
} // namespace

GContainerUnit::GContainerUnit(GPContainerUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world)
{
    // The seat list is derived from Gunners as well as the prototype, so the gunners must exist by
    // now or they get no seats.
    BuildStorePositions();
}

// Seats are added in a fixed order: drivers, co-pilot, guns, passengers, vehicles. Other methods
// rely on it, treating seat 0 as the driver's and seat 1 as the co-pilot's when HasCoPilotPosition
// is set.
void GContainerUnit::BuildStorePositions()
{
    const GPContainerUnit& proto = *GetKindPrototype();
    auto add = [this](GPositionType type) -> GStorePositionProperties& {
        GStorePositionProperties seat;
        // Priority equals the index, so NextFreeStorePosition offers the seats in the order in
        // which they were added.
        seat.Priority = StorePositions.GetCount();
        seat.PositionType = type;
        StorePositions.Add(seat);
        // The reference points into StorePositions, so callers finish with it before the next add,
        // which may move the elements.
        return StorePositions[StorePositions.GetCount() - 1];
    };
    // Despite its name this is a gunner index, not a flag. A value outside the range of Gunners
    // means that the driver has no single gun of his own.
    const int32 driverGunner = proto.CanDriverShootWithGunner;
    const bool driverGunnerValid = driverGunner >= 0 && driverGunner < Gunners.GetCount();
    for (const GPDriver* driver : proto.Drivers)
    {
        GPositionType type = POSITION_DRIVER;
        if (proto.CanDriverShootWithAllGunner || driverGunnerValid)
            type = POSITION_DRIVER_AND_GUNNER;
        GStorePositionProperties& seat = add(type);
        // With CanDriverShootWithAllGunner the seat names no single gunner; RefreshStorePositions
        // then gives every gunner to seat 0.
        if (!proto.CanDriverShootWithAllGunner && driverGunnerValid)
            seat.GunnerIdx = driverGunner;
        seat.ShootablePosition = driver != nullptr && driver->ShootablePosition;
    }
    if (proto.HasCoPilotPosition)
        add(POSITION_PASSENGER);
    // One operator for all guns needs a single seat. Otherwise each gunner gets a seat, except the
    // driver's own and the parallel ones, which copy the state of their lead gunner. With three
    // gunners, driverGunner 0 and gunner 2 parallel, just gunner 1 gets a seat.
    if (proto.OneOperatorHandlesOneOfAllGunners)
        add(POSITION_ALL_GUNNER).GunnerIdx = 0;
    else if (!proto.CanDriverShootWithAllGunner)
        for (int32 g = 0; g < Gunners.GetCount(); ++g)
            if (g != driverGunner && !Gunners[g]->IsParallelGunner)
                add(POSITION_GUNNER).GunnerIdx = g;
    // The driver, co-pilot and gun seats made so far use up storage capacity too. Capacity 10 with
    // 2 vehicle places and 3 seats already added leaves 5 passenger seats; a negative result adds
    // none.
    const int32 passengers = proto.StorageCapacity - proto.VehicleStorageCapacity - StorePositions.GetCount();
    for (int32 i = 0; i < passengers; ++i)
        add(POSITION_PASSENGER).ShootablePosition = proto.PassengersAreShootable;
    for (int32 i = 0; i < proto.VehicleStorageCapacity; ++i)
        add(POSITION_VEHICLE).ShootablePosition = proto.PassengersAreShootable;
}

// Ties each seat to a model node and a pose number, which AttachStoredUnitToPosition later uses to
// place the occupant. Without a model the seats keep the node and pose they had.
void GContainerUnit::SetupCollisionNodes()
{
    GUnit::SetupCollisionNodes();
    if (Model == nullptr)
        return;
    // Before the seats' nodes: a firing point may add a seat.
    BuildGunnerPoints();
    RefreshGunnerPointDirections();
    // The first format with a matching node wins, so the order is a precedence. Anim minus one
    // indexes the suffix table in AttachStoredUnitToPosition, so both tables must change together.
    // Number 10 is not listed because the fallback below assigns it.
    static const struct
    {
        const char* Format;
        int32 Anim;
    } kPoses[] = {{"man%d_driver", 1},    {"man%d_pilot", 2}, {"man%d_sitgun", 3}, {"man%d_mgheli", 4},
                  {"man%d_standgun", 5},  {"man%d_sitpass", 6}, {"man%d_standpass", 7}, {"man%d_kneel", 8},
                  {"man%d_mg", 9},        {"man%d_owngun", 7}, {"man%d_mortar", 11}};
    const GUnitType type = Prototype->UnitType;
    const bool helicopter = type == UNITTYPE_TRANSPORT_HELICOPTER || type == UNITTYPE_ASSAULT_HELICOPTER;
    int32 vehicleNodes = 0;
    for (int32 i = 0; i < StorePositions.GetCount(); ++i)
    {
        GStorePositionProperties& seat = StorePositions[i];
        seat.NodeIdx = -1;
        // A seat that finds no node keeps pose 0, and its occupant is then neither shown nor
        // attached.
        seat.Anim = 0;
        char name[48];
        for (const auto& pose : kPoses)
        {
            std::snprintf(name, sizeof name, pose.Format, int(i));
            const int32 node = Model->FindNode(name);
            if (node >= 0)
            {
                seat.NodeIdx = node;
                seat.Anim = pose.Anim;
                break;
            }
        }
        if (seat.NodeIdx >= 0)
            continue;
        // Helicopter seats without a "man" node all share "wire". Elsewhere the "vehicle" nodes
        // have their own count, which is independent of the seat index: if seats 3 and 4 lack a
        // "man" node, they take "vehicle0" and "vehicle1". The count moves on only after a hit.
        int32 node = -1;
        if (helicopter)
            node = Model->FindNode("wire");
        else
        {
            std::snprintf(name, sizeof name, "vehicle%d", int(vehicleNodes));
            node = Model->FindNode(name);
            if (node >= 0)
                ++vehicleNodes;
        }
        if (node >= 0)
        {
            seat.NodeIdx = node;
            seat.Anim = 10;
        }
    }
}

// Runs a chain of refusals without changing anything, and StoreUnit repeats it before boarding.
// The order matters, because two branches return early and skip the tests that follow them.
bool GContainerUnit::CanStoreUnit(int32 unitIdx) const
{
    const GUnit* unit = World.GetUnit(unitIdx);
    if (unit == nullptr || unit == this)
        return false;
    const GPContainerUnit& proto = *GetKindPrototype();
    const GPUnit& other = *unit->GetPrototype();
    const GUnitType otherType = other.UnitType;
    if (IsWreck || NonUsable)
        return false;
    if (!PermitStore && otherType != UNITTYPE_CIVIL)
        return false;
    const int32 capacity = GetStorageCapacity();
    if (capacity == 0)
        return false;

    // Both -1 and -2 mean that nobody sits there. An index past the end of the list counts as not
    // empty, so the rules below can ask for seats 0 and 1 without checking that they exist.
    auto empty = [this](int32 seat) {
        return seat < StorePositions.GetCount() && StorePositions[seat].StoredUnitIdx < 0;
    };
    const int32 freeInfantry = capacity - proto.VehicleStorageCapacity - StoredUnits.GetCount();
    // Keeps the last infantry places for crew while a driver or co-pilot seat is empty. With
    // capacity 4, no vehicle places and 3 units stored, freeInfantry is 1; if
    // OnlyCrewCanDriveThisUnit is set and seat 0 is empty, only a crew member may board. With a
    // co-pilot seat the rule already applies at 2 places left, even without that flag.
    const bool crewRule =
        (proto.OnlyCrewCanDriveThisUnit && freeInfantry == 1 && (empty(0) || (proto.HasCoPilotPosition && empty(1)))) ||
        (freeInfantry == 2 && proto.HasCoPilotPosition && empty(0));
    if (crewRule && !IsCrewFor(*this, *unit))
        return false;

    if (proto.IsBuilding() && !World.IsEditMode())
    {
        // The building's tile and the tile under every window.
        if (!World.IsTileOpen(Pos.x, Pos.z))
            return false;
        for (const GGunnerPoint& point : GunnerPoints)
            if (!World.IsTileOpen(point.Pos.x, point.Pos.z))
                return false;
    }

    if (Prototype->UnitType == UNITTYPE_FERRY && !World.IsEditMode() && !FerryMayStore(*this, *unit))
        return false;
    if (IsAircraftContainer())
    {
        bool seatFound = false;
        // Seats below CrewCount are for pilots. With CrewCount 2 a rifleman needs an empty seat at
        // index 2 or above, while a pilot may count any empty seat.
        for (int32 i = 0; i < StorePositions.GetCount() && !seatFound; ++i)
            seatFound = empty(i) && (i >= proto.CrewCount || otherType == UNITTYPE_PILOT);
        if (!seatFound)
            return false;
    }
    // A civilian needs an empty seat without a gun, since ChooseStoredUnitForPosition would not
    // let him win a gun seat on score. Transport helicopters are exempt in both places.
    if (otherType == UNITTYPE_CIVIL && Prototype->UnitType != UNITTYPE_TRANSPORT_HELICOPTER)
    {
        bool seatFound = false;
        for (int32 i = 0; i < StorePositions.GetCount() && !seatFound; ++i)
            seatFound = empty(i) && !IsGunSeat(StorePositions[i].PositionType);
        if (!seatFound)
            return false;
    }
    // In the editor an equipment box is limited by its count alone. This must come before the next
    // test, which refuses whatever is neither a vehicle nor infantry.
    if (World.IsEditMode() && Prototype->UnitType == UNITTYPE_EQBOX && other.IsEquipment())
        return StoredUnits.GetCount() < capacity;

    if (!(other.IsVehicle() || other.IsInfantry()) || other.IsAircraft())
        return false;
    const GStorageType storage = proto.StorageType;
    if (other.IsInfantry() && storage != STORAGETYPE_ALL && storage != STORAGETYPE_INFANTRY)
        return false;
    if (other.IsVehicle() && storage != STORAGETYPE_ALL && storage != STORAGETYPE_VEHICLE)
        return false;
    if (Stored)
        return false;

    const int32 player = unit->Player;
    // A container that the unit's player has not seen passes here, ahead of the ownership test and
    // the counts by kind.
    if (GetUnitLogic().HasGameLogic() && player >= 0 && player < kPlayerCount && !SeenByPlayer[player])
        return true;
    if (Player != player && !Abandoned)
        return false;

    // Vehicles and infantry have separate limits. Capacity 6 with 2 vehicle places takes 4
    // soldiers, whether or not the vehicle places are filled. An entry whose unit can't be found
    // is counted with the infantry.
    int32 vehicles = 0;
    for (const GStoredUnitProperties& stored : StoredUnits)
        if (const GUnit* inside = World.GetUnit(stored.Idx))
            vehicles += inside->GetPrototype()->IsVehicle() ? 1 : 0;
    if (other.IsInfantry())
        return StoredUnits.GetCount() - vehicles < capacity - proto.VehicleStorageCapacity;
    if (other.IsVehicle())
        return vehicles < proto.VehicleStorageCapacity;
    return StoredUnits.GetCount() < capacity;
}

// Moves the unit into StoredUnits but gives it no seat, so the caller must run
// RefreshStorePositions afterwards. The container takes over the unit's AI group and, if it has
// one, its guard position, which the unit gives up.
void GContainerUnit::TakeIntoStorage(GUnit& unit)
{
    unit.Hide();
    unit.OwnerUnitIdx = WorldIdx;
    unit.Stored = true;
    // A carried soldier shows no markers of his own, and the frame loop
    // does not refresh him while he is carried.
    if (auto* soldier = dynamic_cast<GInfantryUnit*>(&unit))
        soldier->Markers.ReleaseAll();
    AIGroup = unit.AIGroup;
    if (unit.IsGuardPosLeft)
    {
        unit.IsGuardPosLeft = false;
        IsGuardPosLeft = true;
        GuardPos = unit.GuardPos;
    }
    GStoredUnitProperties entry;
    entry.Idx = unit.WorldIdx;
    // -1 marks the entry as unseated, which is what ChooseStoredUnitForPosition looks for.
    entry.StorePositionIdx = -1;
    entry.Node = 0;
    StoredUnits.Add(entry);
}

// A refusal returns before anything is changed. After that the order counts: decisions about the
// former owner come first, then the change of owner, then the seats, and the event is raised once
// the container is in its new state.
bool GContainerUnit::StoreUnit(int32 unitIdx)
{
    if (!CanStoreUnit(unitIdx))
        return false;
    GUnit& unit = *World.GetUnit(unitIdx);
    // A supply target is dropped when the first unit aboard belongs to another player. This has to
    // run before TakeIntoStorage, after which StoredUnits is no longer empty, and before Player is
    // overwritten.
    if (StoredUnits.IsEmpty() && PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_SUPPLY &&
        unit.Player != Player)
        ClearPrimaryTarget();
    // Letting go of the driver makes the seat refresh below set him again, as the newcomer may win
    // seat 0 from whoever held it.
    if (unit.GetPrototype()->IsInfantry())
        SetActiveDriver(-1);
    TakeIntoStorage(unit);

    // Read before Player changes below, because it asks about the former owner.
    const bool civilianOwner = Player >= 0 && Player < kPlayerCount &&
                               World.GetPlayer(Player).ControllerType == CONTROLLER_CIVILIAN;
    // An abandoned container takes the newcomer's flag as it is, while a civilian-owned one keeps
    // true only if both agree. If the container has false and the unit true, the result is true
    // when abandoned and false otherwise. Abandoned must therefore stay set until after this loop.
    if (civilianOwner || Abandoned)
        for (int32 p = 0; p < kPlayerCount; ++p)
            SeemsToBeCivilByPlayer[p] = (Abandoned || SeemsToBeCivilByPlayer[p]) && unit.SeemsToBeCivilByPlayer[p];
    if (unit.Player >= 0 && unit.Player < kPlayerCount)
    {
        Player = unit.Player;
        Color = World.GetPlayer(unit.Player).Colour;
        if (Model != nullptr)
            ApplySideColour(*Model, Color);
    }
    Abandoned = false;

    // Passing the current state asks for the same hybrid seat again; the refresh drops it if there
    // is now more than one occupant.
    RefreshStorePositions(HybridPositionState);

    if (Selectable)
        unit.TransferSelection(this);
    else
    {
        unit.ClientSelection = 0;
        unit.SyncedSelection = 0;
        unit.SetDirectController(-1);
    }
    // Out of its movement group, whose record must not keep listing it.
    if (unit.MovementGroup >= 0)
        GetUnitLogic().LeaveMovementGroup(unit.WorldIdx);
    unit.MovementGroup = -1;
    // The first unit aboard sets the container's behaviour, and later ones leave it alone.
    if (StoredUnits.GetCount() == 1)
        SetBehavior(unit.Behavior);
    World.CancelAttacksOnUnit(WorldIdx, unit.Player);
    GetUnitLogic().RaiseUnitStoredEvent(WorldIdx, unit.WorldIdx);
    if (unit.GetPrototype()->UnitType == UNITTYPE_ENGINEER)
        TakeBackEngineer(unit);
    return true;
}

// This is more than a query: it moves the chosen seat from -2, not yet offered, to -1, offered but
// empty. Each seat is thus offered once per refresh, and -1 comes back when none is left. The
// lowest Priority wins, and the lower index on a tie.
int32 GContainerUnit::NextFreeStorePosition()
{
    int32 best = -1;
    for (int32 i = 0; i < StorePositions.GetCount(); ++i)
        if (StorePositions[i].StoredUnitIdx == -2 &&
            (best < 0 || StorePositions[i].Priority < StorePositions[best].Priority))
            best = i;
    if (best >= 0)
        StorePositions[best].StoredUnitIdx = -1;
    return best;
}

// Returns an index into StoredUnits, -1 when no waiting unit suits this seat, or -2 when nobody is
// waiting at all. RefreshStorePositions goes on to the next seat after -1 and stops at -2, so the
// two must stay distinct.
int32 GContainerUnit::ChooseStoredUnitForPosition(int32 s) const
{
    const GStorePositionProperties& seat = StorePositions[s];
    const GPContainerUnit& proto = *GetKindPrototype();
    // The preferred unit takes the seat without being scored or having its type checked, as long
    // as it is still unseated. The value is an index into StoredUnits, not a world index.
    const int32 preferred = seat.PreferredStoredUnitIdx;
    if (preferred >= 0 && preferred < StoredUnits.GetCount() && StoredUnits[preferred].StorePositionIdx == -1)
        return preferred;

    const bool aircraft = IsAircraftContainer();
    bool anyUnseated = false;
    int32 winner = -1;
    // Starting at -2 with a strict comparison means that a score of -2 can't win but -1 still can.
    // Among equal scores the unit stored earlier keeps the seat.
    int32 best = -2;
    for (int32 c = 0; c < StoredUnits.GetCount(); ++c)
    {
        if (StoredUnits[c].StorePositionIdx != -1)
            continue;
        anyUnseated = true;
        const GUnit* unit = World.GetUnit(StoredUnits[c].Idx);
        if (unit == nullptr)
            continue;
        const GPUnit& other = *unit->GetPrototype();
        const bool vehicle = other.IsVehicle();
        bool scored = false;
        int32 score = 0;
        // Crew score 1 and other soldiers 0. Vehicles, and soldiers who are not crew where only
        // crew may drive, stay unscored and so can't win unless the hero rule below applies.
        auto driverScore = [&] {
            if (vehicle)
                return;
            if (IsCrewFor(*this, *unit))
                scored = true, score = 1;
            else if (!proto.OnlyCrewCanDriveThisUnit)
                scored = true, score = 0;
        };
        switch (seat.PositionType)
        {
        // The first waiting vehicle takes the seat at once. Soldiers are scored as drivers and get
        // it only if no vehicle is waiting.
        case POSITION_VEHICLE:
            if (vehicle)
                return c;
            driverScore();
            break;
        case POSITION_DRIVER:
        case POSITION_DRIVER_AND_GUNNER:
            driverScore();
            break;
        case POSITION_GUNNER:
        case POSITION_ALL_GUNNER:
            if (vehicle)
                break;
            scored = true;
            if (other.UnitType == UNITTYPE_CIVIL && Prototype->UnitType != UNITTYPE_TRANSPORT_HELICOPTER)
                score = -2;
            else
                score = other.UnitType == UNITTYPE_CREW ? 1 : 0;
            break;
        case POSITION_PASSENGER:
            if (vehicle)
                break;
            // An ordinary passenger seat goes to the first waiting soldier, with no scoring. Seat
            // 1 of a container with a co-pilot is judged like a driver's seat instead.
            if (!(s == 1 && proto.HasCoPilotPosition))
                return c;
            driverScore();
            break;
        }
        // Outside aircraft, heroes other than engineers beat the usual top score of 1. Setting
        // scored here also lets them into a driver's seat that the crew-only rule would have left
        // unscored.
        if (!aircraft && other.IsHero() && other.UnitType != UNITTYPE_ENGINEER)
        {
            scored = true;
            score = unit->IsKeyFigure() ? 4 : 3;
        }
        else if (scored)
            for (const GStorePositionProperties& any : StorePositions)
                if (any.PreferredStoredUnitIdx == c)
                {
                    --score;
                    break;
                }
        if (scored && score > best)
        {
            best = score;
            winner = c;
        }
    }
    if (!anyUnseated)
        return -2;
    return winner;
}

// Finds the occupied seat with the highest Priority that is not above bound, and writes that
// Priority back. The limit is inclusive, so a caller walking down the seats must lower bound by
// one between calls or it gets the same seat again. When nothing is found, bound is unchanged.
int32 GContainerUnit::FindOccupiedStorePosition(int32& bound) const
{
    int32 found = -1;
    for (int32 i = 0; i < StorePositions.GetCount(); ++i)
    {
        const GStorePositionProperties& seat = StorePositions[i];
        if (seat.StoredUnitIdx < 0 || seat.StoredUnitIdx >= StoredUnits.GetCount() || seat.Priority > bound)
            continue;
        if (found < 0 || seat.Priority >= StorePositions[found].Priority)
            found = i;
    }
    if (found >= 0)
        bound = StorePositions[found].Priority;
    return found;
}

// Depends on the current number of stored units, so the answer changes as soon as a second unit
// boards or the last one leaves.
bool GContainerUnit::IsHybridSeat() const
{
    return GetKindPrototype()->CanDriverSitToGunnerPosition && !Gunners.IsEmpty() && StoredUnits.GetCount() == 1;
}

// Detaches the unit from its previous place, stops its movement and then, if the seat has a pose
// and is visible, shows it there. It relies on seat.NodeIdx and seat.Anim from
// SetupCollisionNodes.
void GContainerUnit::AttachStoredUnitToPosition(int32 storedIdx, int32 s, bool visible)
{
    GStoredUnitProperties& entry = StoredUnits[storedIdx];
    const GStorePositionProperties& seat = StorePositions[s];
    GUnit* unit = World.GetUnit(entry.Idx);
    if (unit == nullptr)
        return;
    // The old attachment has to go first, because the unit may be moving to another node or to a
    // hidden place inside.
    if (entry.NodeAttach)
    {
        if (GIModel* model = unit->GetModel())
        {
            model->Detach();
            if (!visible)
                model->SetVisible(false);
        }
        entry.NodeAttach = false;
        unit->HiddenModelVisible = false;
    }
    entry.Node = seat.NodeIdx;
    unit->Speed = GVector3(0.0f, 0.0f, 0.0f);
    unit->MoveSpeed = 0.0f;
    unit->TurnSpeed = 0.0f;
    unit->SpeedGear = 0;
    unit->TurnGear = 0;
    unit->StrafeGear = 0;
    unit->MoveState = MOVESTATE_IDLE;
    if (seat.Anim == 0 || !visible)
    {
        entry.NodeAttach = false;
        return;
    }
    static const char* const kSuffixes[] = {"_driver", "_pilot",  "_sitgun",    "_mgheli", "_standgun", "_sitpass",
                                            "",        "_kneel",  "_mg",        "_suspended", "_mortar"};
    // Guards the table lookup: pose 3 reads entry 2, "_sitgun", and a number outside 1 to 11 would
    // read past the table.
    if (seat.Anim < 1 || seat.Anim > 11)
        GLogger::Panic("Unknown STOREPOSITION_ANIM_ substring");
    unit->SubStateString = kSuffixes[seat.Anim - 1];
    unit->HiddenModelVisible = true;
    const GUnitType type = Prototype->UnitType;
    const bool helicopter = type == UNITTYPE_TRANSPORT_HELICOPTER || type == UNITTYPE_ASSAULT_HELICOPTER;
    // A load hanging from a helicopter gets its pose and stays visible, but is not attached to the
    // node.
    if (seat.Anim == 10 && helicopter)
        entry.NodeAttach = false;
    else
    {
        GIModel* model = unit->GetModel();
        if (model != nullptr && Model != nullptr && entry.Node >= 0)
        {
            model->AttachTo(Model, entry.Node);
            model->SetVisible(true);
        }
        entry.NodeAttach = true;
    }
}

// Rebuilds the whole assignment from StoredUnits: clear all links, fill the seats, settle gunners
// and driver, then record the occupants. Call it after each change to StoredUnits, since the seats
// hold indices into that list. The requested state matters only for a hybrid seat.
void GContainerUnit::RefreshStorePositions(int32 requested)
{
    if (Prototype->IsInfantry())
        return;
    const GPContainerUnit& proto = *GetKindPrototype();
    for (GStorePositionProperties& seat : StorePositions)
    {
        if (seat.StoredUnitIdx >= 0 && seat.StoredUnitIdx < StoredUnits.GetCount())
        {
            StoredUnits[seat.StoredUnitIdx].StorePositionIdx = -1;
            // A gun seat's exposure depends on its gunner, so it is worked out again when someone
            // sits down. Other seats keep the value set when they were built.
            if (seat.PositionType == POSITION_GUNNER)
                seat.ShootablePosition = false;
        }
        // Puts the seat back on offer for NextFreeStorePosition. OccupantWorldIdx is left alone on
        // purpose: it still names the previous occupant, and the code below compares against it.
        seat.StoredUnitIdx = -2;
        seat.Active = false;
    }
    for (GStoredUnitProperties& entry : StoredUnits)
        entry.StorePositionIdx = -1;
    // Enabled is not reset here. A gunner that is still enabled but has no operator after the
    // seating is one that has just lost him, and is switched off further down.
    for (GGunner* gunner : Gunners)
        gunner->OperatorPositionIdx = -1;

    const int32 oldHybrid = HybridPositionState;
    HybridPositionState = HPS_NO_HYBRID_POSITION;
    auto gunnerAt = [this](int32 index) -> GGunner* {
        return index >= 0 && index < Gunners.GetCount() ? Gunners[index] : nullptr;
    };

    if (!IsHybridSeat())
    {
        int32 s = NextFreeStorePosition();
        int32 c = s >= 0 ? ChooseStoredUnitForPosition(s) : -2;
        // Handles one seat per round. A result of -1 leaves this seat empty and goes on; -2 ends
        // the loop, and the remaining seats stay at -2.
        while (s >= 0 && c > -2)
        {
            if (c >= 0)
            {
                GStorePositionProperties& seat = StorePositions[s];
                const int32 w = StoredUnits[c].Idx;
                bool visible = true;
                seat.StoredUnitIdx = c;
                seat.Active = true;
                StoredUnits[c].StorePositionIdx = s;
                GGunner* gunner = gunnerAt(seat.GunnerIdx);
                if (seat.GunnerPointIdx >= 0 && gunner != nullptr)
                    gunner->GunnerPointIdxInContainer = seat.GunnerPointIdx;
                switch (seat.PositionType)
                {
                case POSITION_DRIVER:
                case POSITION_DRIVER_AND_GUNNER:
                    // Only a change of driver touches the driver record, so
                    // assigning the same seats again changes nothing.
                    if (ActiveDriver != 0)
                        SetActiveDriver(0);
                    break;
                case POSITION_GUNNER:
                    if (gunner != nullptr)
                    {
                        gunner->Enabled = 1;
                        gunner->OperatorPositionIdx = s;
                        // The operator sits inside, out of sight, so he is not shown and the seat
                        // keeps the false exposure from the reset above.
                        if (gunner->HasInnerPassengerPosition() && gunner->OuterGunnerHidden)
                            visible = false;
                        else
                            seat.ShootablePosition = gunner->IsShootablePosition();
                    }
                    break;
                case POSITION_ALL_GUNNER:
                    // The one operator is entered for every gunner, so GetGunnerOperator returns
                    // the same unit for each of them.
                    for (GGunner* each : Gunners)
                    {
                        each->Enabled = 1;
                        each->OperatorPositionIdx = s;
                    }
                    break;
                default:
                    break;
                }
                // Attaches only if the occupant or his visibility has changed; otherwise every
                // refresh would stop his movement and restart his pose.
                if (seat.AttachedVisible != visible || seat.OccupantWorldIdx != w)
                {
                    seat.AttachedVisible = visible;
                    AttachStoredUnitToPosition(c, s, visible);
                }
            }
            s = NextFreeStorePosition();
            if (s < 0)
                break;
            c = ChooseStoredUnitForPosition(s);
        }
    }
    else if (StorePositions.GetCount() >= 2)
    {
        // The lone occupant takes the driver seat and the gun seat behind it.
        const int32 s = 0, g = 1;
        const int32 c = 0;
        const int32 w = StoredUnits[c].Idx;
        GStorePositionProperties& driverSeat = StorePositions[s];
        GStorePositionProperties& gunSeat = StorePositions[g];
        // Both seats point to the same entry, but only one is made Active below. Code that counts
        // or lists occupants must test Active, or it would see this soldier twice.
        driverSeat.StoredUnitIdx = c;
        gunSeat.StoredUnitIdx = c;
        StoredUnits[c].StorePositionIdx = s;
        GGunner* gunner = gunnerAt(gunSeat.GunnerIdx);
        if (gunner != nullptr)
        {
            gunner->Enabled = 1;
            gunner->OperatorPositionIdx = g;
        }
        // A request for the driver state is honoured unless the outer gunner is hidden. Having no
        // previous hybrid state leads to the gunner state, so a soldier who has just boarded alone
        // starts in the driver's seat.
        int32 state = requested;
        if (requested == HPS_ONLY_PARTIALLYACTIVE_DRIVER)
            state = gunner != nullptr && gunner->OuterGunnerHidden ? HPS_ONLY_PARTIALLYACTIVE_GUNNER
                                                                  : HPS_ONLY_PARTIALLYACTIVE_DRIVER;
        else if (requested == HPS_NO_HYBRID_POSITION)
            state = HPS_ONLY_PARTIALLYACTIVE_GUNNER;
        HybridPositionState = GHybridPositionStateType(state);
        const bool changed = state != oldHybrid || driverSeat.OccupantWorldIdx != w;
        int32 seat = s;
        // The state names the part that is only partially active: here the gun seat is inactive
        // and the soldier is shown driving. In the other case he is shown at the gun.
        if (state == HPS_ONLY_PARTIALLYACTIVE_GUNNER)
        {
            gunSeat.AttachedVisible = false;
            gunSeat.Active = false;
            if (ActiveDriver != 0)
                SetActiveDriver(0);
            driverSeat.AttachedVisible = true;
            driverSeat.Active = true;
        }
        else
        {
            if (gunner != nullptr)
                gunSeat.ShootablePosition = gunner->IsShootablePosition();
            gunSeat.AttachedVisible = true;
            gunSeat.Active = true;
            driverSeat.AttachedVisible = false;
            driverSeat.Active = false;
            seat = g;
        }
        if (changed)
            AttachStoredUnitToPosition(c, seat, true);
    }

    // The ordinary pass offers seat 0 first, which sets it to -1 if nobody takes it, so that value
    // is the one tested for an empty driver's seat.
    const bool driverSeated = !Drivers.IsEmpty() && !StorePositions.IsEmpty() && StorePositions[0].StoredUnitIdx != -1;
    for (int32 i = 0; i < Gunners.GetCount(); ++i)
    {
        GGunner& gunner = *Gunners[i];
        // The driver's guns have no seat of their own, so seat 0 is entered as their operator.
        if (driverSeated && (proto.CanDriverShootWithAllGunner || i == proto.CanDriverShootWithGunner))
        {
            gunner.Enabled = 1;
            gunner.OperatorPositionIdx = 0;
        }
        else if (gunner.Enabled != 0 && gunner.OperatorPositionIdx == -1)
        {
            if (HybridPositionState == HPS_NO_HYBRID_POSITION)
            {
                gunner.StopShooting();
                gunner.Enabled = 0;
            }
            else if (HybridPositionState == HPS_ONLY_PARTIALLYACTIVE_GUNNER)
                gunner.StopContinuousShotEffects();
        }
        // Parallel gunners got no seat in BuildStorePositions, so this copy is how they receive an
        // operator and are switched on or off with their lead gunner.
        if (GGunner* parallel = gunnerAt(gunner.ParallelGunnerIdx))
        {
            parallel->Enabled = gunner.Enabled;
            parallel->OperatorPositionIdx = gunner.OperatorPositionIdx;
        }
    }

    // A ferry carries no crew: its own driver sails it, with or without a
    // passenger in the first seat.
    if (!Drivers.IsEmpty() && Prototype->UnitType != UNITTYPE_FERRY)
    {
        const int32 first = StorePositions.IsEmpty() ? -1 : StorePositions[0].StoredUnitIdx;
        if ((first < 0 || first >= StoredUnits.GetCount()) && ActiveDriver >= 0)
            ReleaseActiveDriver();
    }

    HasCrewInside = false;
    for (GStorePositionProperties& seat : StorePositions)
    {
        const bool held = seat.StoredUnitIdx >= 0 && seat.StoredUnitIdx < StoredUnits.GetCount();
        // Written only after all comparisons with the previous occupant are done; the next refresh
        // compares against this value.
        seat.OccupantWorldIdx = held ? StoredUnits[seat.StoredUnitIdx].Idx : -1;
        if (const GUnit* occupant = held ? World.GetUnit(seat.OccupantWorldIdx) : nullptr)
            HasCrewInside = HasCrewInside || occupant->GetPrototype()->UnitType == UNITTYPE_CREW;
    }

    // Once empty, the container is open to any player in CanStoreUnit. A supply target survives
    // this, and StoreUnit drops it if a unit of another player is the first to board.
    if (StoredUnits.IsEmpty())
    {
        Abandoned = true;
        AIGroup = -1;
        GroupID = 0;
        if (PrimaryTarget == nullptr || PrimaryTarget->Task != TARGET_TASK_SUPPLY)
            ClearPrimaryTarget();
    }
    else
        Abandoned = false;
    RefreshCrewSkills();
}

// Takes the best value of each bonus among the living infantry aboard, not the sum. Starting from
// 1.0 means that a weak crew can't lower the damage. It starts afresh each time, so skills vanish
// with the unit that brought them.
void GContainerUnit::RefreshCrewSkills()
{
    AntiVehicleDmg = AntiAirDmg = LargeGunDmg = SmallGunDmg = 1.0f;
    MineDetector = false;
    VehiclePerception = false;
    AirPerception = false;
    const GGameVariables& variables = GetGameVariables();
    auto modifier = [&variables](GSkillType type) { return variables.SkillPrototypes[type].Modifier; };
    float av = 1.0f, aa = 1.0f, lg = 1.0f, sg = 1.0f;
    const bool aircraft = IsAircraftContainer();
    for (const GStoredUnitProperties& entry : StoredUnits)
    {
        const GUnit* unit = World.GetUnit(entry.Idx);
        if (unit == nullptr || unit->Dying || !unit->GetPrototype()->IsInfantry())
            continue;
        auto knows = [unit](GSkillType type) { return unit->Skills.GetSkill(type).Available; };
        if (aircraft)
        {
            const float v = unit->GetAirstrikeBonus();
            av = knows(SKILL_ANTI_VEHICLE) ? v * modifier(SKILL_ANTI_VEHICLE) : v;
            aa = knows(SKILL_ANTI_AIRCRAFT) ? v * modifier(SKILL_ANTI_AIRCRAFT) : v;
            AirPerception = AirPerception || knows(SKILL_AIR_PERCEPTION);
        }
        else
        {
            const float v = unit->GetGunneryBonus();
            lg = sg = v;
            // Weapon mastery raises both gun sizes and goes before gunnery, which raises the small
            // one alone; in buildings mastery doesn't count and gunnery is tried. With a bonus of
            // 1.1 and a gunnery modifier of 1.2, small guns get 1.32 and large ones stay at 1.1.
            if (knows(SKILL_WEAPON_MASTERY) && !Prototype->IsBuilding())
                lg = sg = v * modifier(SKILL_WEAPON_MASTERY);
            else if (knows(SKILL_GUNNERY))
                sg = v * modifier(SKILL_GUNNERY);
            VehiclePerception = VehiclePerception || knows(SKILL_VEHICLE_PERCEPTION);
        }
        MineDetector = MineDetector || knows(SKILL_MINE_DETECTOR);
        AntiVehicleDmg = MaxFloat(AntiVehicleDmg, av);
        AntiAirDmg = MaxFloat(AntiAirDmg, aa);
        LargeGunDmg = MaxFloat(LargeGunDmg, lg);
        SmallGunDmg = MaxFloat(SmallGunDmg, sg);
    }
}

// Aircraft choose by target class and ignore the weapon; other containers choose by weapon type
// and ignore the target. The values are those of the last RefreshCrewSkills.
float GContainerUnit::GetDamageModifier(int32 weaponType, int32 targetClass) const
{
    if (!IsAircraftContainer())
        return weaponType == WEAPONTYPE_BULLET || weaponType == WEAPONTYPE_HB ? SmallGunDmg : LargeGunDmg;
    if (targetClass == 2)
        return AntiAirDmg;
    if (targetClass == 1)
        return AntiVehicleDmg;
    return 1.0f;
}

bool GContainerUnit::IsMineDetector() const
{
    return MineDetector || GUnit::IsMineDetector();
}

int32 GContainerUnit::GetExposedCrewCount() const
{
    int32 count = 0;
    // Testing Active counts a hybrid occupant at most once, although two seats hold him.
    for (const GStorePositionProperties& seat : StorePositions)
        count += seat.ShootablePosition && seat.Active ? 1 : 0;
    return count;
}

// Follows the chain from gunner to operator seat to stored entry to world index, and returns -1 as
// soon as a link is missing.
int32 GContainerUnit::GetGunnerOperator(int32 gunnerIdx) const
{
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount())
        return -1;
    const int32 seat = Gunners[gunnerIdx]->OperatorPositionIdx;
    if (seat < 0 || seat >= StorePositions.GetCount())
        return -1;
    const int32 stored = StorePositions[seat].StoredUnitIdx;
    return stored >= 0 && stored < StoredUnits.GetCount() ? StoredUnits[stored].Idx : -1;
}

bool GContainerUnit::IsStoredUnitShootable(int32 unitIdx) const
{
    // The Active seat decides, so a hybrid occupant is judged by where he is shown at present. A
    // unit without an active seat can't be hit.
    for (const GStorePositionProperties& seat : StorePositions)
        if (seat.Active && seat.StoredUnitIdx >= 0 && seat.StoredUnitIdx < StoredUnits.GetCount() &&
            StoredUnits[seat.StoredUnitIdx].Idx == unitIdx)
            return seat.ShootablePosition;
    return false;
}

// The result is a position in StoredUnits, not a seat, and holds only until that list changes.
int32 GContainerUnit::FindStored(int32 unitIdx) const
{
    for (int32 i = 0; i < StoredUnits.GetCount(); ++i)
        if (StoredUnits[i].Idx == unitIdx)
            return i;
    return -1;
}

// Searches the separate list of dying occupants, whom FindStored does not look for.
int32 GContainerUnit::FindDying(int32 unitIdx) const
{
    for (int32 i = 0; i < DyingStoredUnits.GetCount(); ++i)
        if (DyingStoredUnits[i].Idx == unitIdx)
            return i;
    return -1;
}
