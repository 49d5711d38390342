// Air delivery: a hovering transport helicopter lets its passengers rope
// down one after the other, each walking off a little from where it
// lands; it lowers a delivered vehicle on a wire; a transport aeroplane
// drops the one vehicle it carries. A delivering helicopter shot down takes
// its load with it.

#include <cmath>
#include <cstring>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitLastingEffects.h"
#include "game/world/map/Angle.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// How fast a passenger slides down the rope and a vehicle sinks on its
// wire, world units a frame.
constexpr float kRopeSlide = 0.4f;
constexpr float kWireSink = 0.2f;
// The rope hangs beside the door; the passengers walk this far off.
constexpr float kRopeSide = 1.0f;
constexpr float kWalkOff = 2.0f;
constexpr float kDeliveryWireRise = 6.0f;
// Sag and width of the rope and of the wire a vehicle hangs on.
constexpr float kRopeSag = 0.4f;
constexpr float kRopeWidth = 0.03f;
constexpr float kVehicleWireWidth = 0.05f;
const char* const kWireNode = "wire";
const char* const kJumpSequence = "vehicle_jump_jump";
const char* const kDescentSequence = "vehicle_descent_jump";

bool HasSequence(GIModel& model, const char* name)
{
    for (int32 i = 0; i < model.GetSequenceCount(); ++i)
        if (const char* sequence = model.GetSequenceNameByIndex(i);
            sequence != nullptr && std::strcmp(sequence, name) == 0)
            return true;
    return false;
}

// The sequence's length in logic frames, rounded up; 0 without a model or
// without the sequence.
int32 SequenceFrames(GUnit& unit, const char* name)
{
    GIModel* model = unit.GetModel();
    if (model == nullptr || !HasSequence(*model, name))
        return 0;
    return int32(std::ceil(model->GetSequenceLength(name) * 20.0f));
}

// The jumper's model on the helicopter's "jump" node (drawing only: the
// logic keeps the unit at the helicopter's position), playing the jump.
void ShowJump(GUnit& jumper, GUnit& helicopter)
{
    GIModel* model = jumper.GetModel();
    GIModel* carrier = helicopter.GetModel();
    if (model == nullptr)
        return;
    if (carrier != nullptr)
        if (const int32 door = carrier->FindNode("jump"); door >= 0)
            model->AttachTo(carrier, door);
    model->PlaySequence(kJumpSequence, false);
}

// A model made again (a loaded game) or taken over by another sequence
// shows its part of the roping again; the stance was taken in the logic
// frame that began that part.
bool ShowsOrCannot(GUnit& unit, const char* name)
{
    GIModel* model = unit.GetModel();
    return model == nullptr || !HasSequence(*model, name) ||
           model->GetSequenceName() == GBaseString<char>(name);
}

// A point of the helicopter's rope: free, or on the helicopter (a saved
// game's index naming a pole's or a building's point is no rope's).
bool IsRopePoint(const GWorld& world, int32 point, int32 helicopter)
{
    const GWires& wires = const_cast<GWorld&>(world).GetMapEntities().Wires;
    return wires.Points.IsValidIndex(point) && wires.Points[point].Doodad < 0 &&
           (wires.Points[point].Unit < 0 || wires.Points[point].Unit == helicopter);
}

// Where the hanging rope passes the height (x, z); a unit whose rope is
// gone keeps its own place.
GPoint2 RopeAtHeight(const GWorld& world, int32 rope, float height, const GPoint3& own)
{
    const GWires& wires = const_cast<GWorld&>(world).GetMapEntities().Wires;
    if (!wires.DWires.IsValidIndex(rope) || wires.DWires[rope].Points.IsEmpty())
        return GPoint2(own.x, own.z);
    const GVector2 at = GWireOps::GetDWirePointAtHeight(world, rope, height);
    return GPoint2(at.x, at.y);
}
} // namespace

void GVehicleUnit::RefreshDescendWirePoints()
{
    GWires& wires = World.GetMapEntities().Wires;
    if (!IsRopePoint(World, DescendWirePointIdx1, WorldIdx))
        return;
    if (wires.Points[DescendWirePointIdx1].Unit != WorldIdx)
        GWireOps::AttachWirePoint(World, DescendWirePointIdx1, WorldIdx, kWireNode);
    // A loaded game's chain is simulated (the flag is not stored): the
    // delivery wire is laid straight again.
    if (DeliveringVehicle && wires.DWires.IsValidIndex(DescendDWireIdx))
        wires.DWires[DescendDWireIdx].Rigid = true;
    // Without a model (or its node) the rope hangs from the helicopter's
    // own place.
    if (wires.Points[DescendWirePointIdx1].Node < 0)
        GWireOps::SetWirePointPosition(World, DescendWirePointIdx1, GVector3(Pos));
    else
        GWireOps::RefreshWirePoint(World, DescendWirePointIdx1);
}

// The rope's top on the node "wire", its foot free at the given place, the
// wire between them and the chain hanging in its place.
void GVehicleUnit::CreateDescendWires(const GVector3& foot, float width, bool rigid)
{
    RemoveDescendWires();
    DescendWirePointIdx1 = GWireOps::CreateNodeWirePoint(World, "", WorldIdx, -1, kWireNode);
    RefreshDescendWirePoints();
    DescendWirePointIdx2 = GWireOps::CreateWirePoint(World, foot);
    DescendWireIdx = GWireOps::CreateWire(World, DescendWirePointIdx1, DescendWirePointIdx2, kRopeSag, width);
    DescendDWireIdx = GWireOps::CreateDWire(World, DescendWireIdx, kRopeSag, width, rigid, false);
}

// --- Unloading in the air ------------------------------------------------------

void GVehicleUnit::UnloadAll(bool passengersOnly)
{
    if (PassengersDescend || VehicleDescend)
        return;
    if (!passengersOnly)
    {
        GContainerUnit::UnloadAll(false);
        return;
    }
    const int32 crew = GetKindPrototype()->CrewCount;
    const int32 carried = StoredUnits.GetCount() - crew;
    if (Prototype->UnitType == UNITTYPE_TRANSPORT_AIRPLANE)
    {
        // The hold takes one vehicle; any other load (maps and scripts fill
        // it) is refused rather than dropped half-way.
        if (carried != 1)
        {
            GLogger::Warning("Csak egy jarmu szallithato: unit %d carries %d", WorldIdx, carried);
            return;
        }
        DescendUnitNum = carried;
        GUnit* vehicle = nullptr;
        for (const GStoredUnitProperties& entry : StoredUnits)
            if (GUnit* unit = World.GetUnit(entry.Idx); unit != nullptr && unit->GetPrototype()->IsVehicle())
            {
                vehicle = unit;
                break;
            }
        if (vehicle == nullptr)
        {
            GLogger::Warning("Csak egy jarmu szallithato: unit %d carries no vehicle", WorldIdx);
            return;
        }
        DescendUnitIdx = vehicle->WorldIdx;
        // It leaves the hold where it rode, at the aeroplane's speed, and
        // falls under its parachute; a vehicle without the vehicle's
        // controller stands where it was let go.
        const GPoint3 aboard = vehicle->Pos;
        Unload(vehicle->WorldIdx);
        if (auto* drop = dynamic_cast<GVehicleAnimation*>(vehicle->GetAnimation()))
        {
            const GPoint3 ground = vehicle->Pos;
            vehicle->Pos = aboard;
            World.UpdateUnitOnParcel(vehicle->WorldIdx, ground);
            vehicle->Speed = Speed;
            drop->StartParachuteDrop(*this);
            vehicle->SetSelectable(false);
            vehicle->AI_Disabled = true;
        }
        else if (auto* animation = dynamic_cast<GTransportAirplaneAnimation*>(Animation))
            animation->CloseRamps();
        return;
    }
    if (InTheAir && carried > 0)
    {
        if (LandingState != 0)
            GLogger::Warning("Please do not unload during Helicopter ascend/descend");
        if (DeliveringVehicle)
        {
            // A helicopter that lowered a vehicle before starts the next
            // one from the beginning.
            PassengersDescendState = 0;
            VehicleDescend = true;
            if (!World.GetMapEntities().Wires.DWires.IsValidIndex(DescendDWireIdx))
                CreateDeliveryWire();
        }
        else if (DeliveringInfantry)
        {
            PassengersDescend = true;
            PassengersDescendState = 0;
            DescendUnitNum = carried;
            DescendUnitCount = 0;
            if (World.GetUnit(BarrierIdx) != nullptr)
                GUnitLastingEffects::StopStaticForGood(*this);
            // The rope's foot beside the door, on the ground there, then
            // shifted a little.
            const float side = Dir + kPi * 0.5f;
            float x = Pos.x + GMath::Sin(side) * kRopeSide;
            float z = Pos.z + GMath::Cos(side) * kRopeSide;
            const float ground = World.GetGroundHeight(x, z);
            x += World.RandomFloatSigned(0.5f);
            z += World.RandomFloatSigned(0.5f);
            CreateDescendWires(GVector3(x, ground, z), kRopeWidth, false);
            StartNextPassengerJump();
        }
        return;
    }
    GContainerUnit::UnloadAll(true);
}

int32 GVehicleUnit::PickNextPassenger() const
{
    int32 bound = 2147483647;
    for (int32 seat = FindOccupiedStorePosition(bound); seat >= 0; seat = FindOccupiedStorePosition(bound))
    {
        const int32 stored = StorePositions[seat].StoredUnitIdx;
        if (stored >= 0 && stored < StoredUnits.GetCount())
            return StoredUnits[stored].Idx;
    }
    return -1;
}

void GVehicleUnit::HoldAtDoor(GUnit& jumper) const
{
    const GPoint3 old = jumper.Pos;
    jumper.Pos = Pos;
    jumper.Dir = Dir;
    World.UpdateUnitOnParcel(jumper.WorldIdx, old);
}

void GVehicleUnit::StartNextPassengerJump()
{
    NextDescendUnitIdx = -1;
    if (StoredUnits.GetCount() <= GetKindPrototype()->CrewCount)
        return;
    const int32 next = PickNextPassenger();
    GUnit* jumper = World.GetUnit(next);
    if (jumper == nullptr)
        return;
    NextDescendUnitIdx = next;
    if (GUnitAnimation* animation = jumper->GetAnimation())
        animation->SetAnimationHeld(true);
    Unload(next);
    jumper->SetSelectable(false);
    HoldAtDoor(*jumper);
    jumper->SetUnitStateImmediately(UNITSTATE_VEHICLE);
    ShowJump(*jumper, *this);
    DescendJumpFrames = SequenceFrames(*jumper, kJumpSequence);
}

void GVehicleUnit::DropUnloadOrders()
{
    auto unload = [](const GTarget* target)
    {
        return target != nullptr &&
               (target->Task == TARGET_TASK_UNLOAD_PASSENGERS || target->Task == TARGET_TASK_UNLOAD_ALL);
    };
    if (unload(CurrentTarget))
        ClearCurrentTarget();
    if (unload(PrimaryTarget))
        ClearPrimaryTarget();
}

void GVehicleUnit::LandDescender(GUnit& unit, bool moveOff)
{
    unit.BarrierIdx = BarrierIdx;
    GArray<int32> ignore;
    ignore.Add(unit.WorldIdx);
    GPoint2 spot(unit.Pos.x, unit.Pos.z);
    GetRouteServices(World).FindEmptySpace(spot, unit.GetPrototype()->UnitSize, unit.MovementMask, ignore,
                                           spot);
    const GPoint3 old = unit.Pos;
    unit.Pos = GPoint3(spot.x, World.GetGroundHeight(spot.x, spot.y), spot.y);
    World.UpdateUnitOnParcel(unit.WorldIdx, old);
    unit.StorePreviousPosition();
    unit.SetSelectable(true);
    if (!moveOff || DescendUnitNum <= 0)
        return;
    const float angle = float(DescendUnitCount) * 2.0f * kPi / float(DescendUnitNum);
    GTarget* walk = new GTarget(TARGET_TASK_MOVE);
    walk->SetGroundPoint(
        World, GPoint2(spot.x + GMath::Sin(angle) * kWalkOff, spot.y + GMath::Cos(angle) * kWalkOff));
    unit.AssignTarget(walk, false);
    walk->Release();
}

void GVehicleUnit::RefreshPassengersDescend()
{
    auto gone = [this](int32 idx)
    {
        const GUnit* unit = World.GetUnit(idx);
        return unit == nullptr || unit->Dying;
    };
    switch (PassengersDescendState)
    {
    case 0:
        if (NextDescendUnitIdx == -1)
        {
            DropUnloadOrders();
            PassengersDescend = false;
            DescendUnitIdx = -1;
            RemoveDescendWires();
            MovementMask &= uint16(~1u);
            OrderedUnit = false;
            CanMoveOn_VB_TERRAIN_EDGE_Flag = true;
            if (World.IsLocalPlayer(Player))
                GetCombatLogic().PlaySpeech(-1, "DeploymentComplete");
            return;
        }
        DescendUnitIdx = NextDescendUnitIdx;
        PassengersDescendState = 1;
        return;
    case 1:
    {
        if (gone(DescendUnitIdx))
        {
            // Shot at the door: it falls from there, not with the helicopter.
            if (GUnit* fallen = World.GetUnit(DescendUnitIdx); fallen != nullptr && fallen->GetModel() != nullptr)
                fallen->GetModel()->Detach();
            PassengersDescendState = 2;
            StartNextPassengerJump();
            return;
        }
        GUnit& jumper = *World.GetUnit(DescendUnitIdx);
        HoldAtDoor(jumper);
        if (!ShowsOrCannot(jumper, kJumpSequence))
            ShowJump(jumper, *this);
        if (DescendJumpFrames > 0)
        {
            --DescendJumpFrames;
            return;
        }
        PassengersDescendState = 2;
        const GPoint2 rope = RopeAtHeight(World, DescendDWireIdx, jumper.Pos.y + 1.0f, jumper.Pos);
        const GPoint3 old = jumper.Pos;
        jumper.Pos = GPoint3(rope.x, jumper.Pos.y, rope.y);
        jumper.Dir = GAngle::Add(jumper.Dir, kPi);
        World.UpdateUnitOnParcel(jumper.WorldIdx, old);
        jumper.StorePreviousPosition();
        jumper.SetUnitStateImmediately(UNITSTATE_VEHICLE);
        if (GIModel* model = jumper.GetModel())
        {
            model->Detach();
            model->PlaySequence(kDescentSequence, false);
        }
        StartNextPassengerJump();
        return;
    }
    case 2:
    {
        if (gone(DescendUnitIdx))
        {
            ++DescendUnitCount;
            PassengersDescendState = 0;
            return;
        }
        if (!gone(NextDescendUnitIdx))
        {
            GUnit& next = *World.GetUnit(NextDescendUnitIdx);
            HoldAtDoor(next);
            if (!ShowsOrCannot(next, kJumpSequence))
                ShowJump(next, *this);
        }
        GUnit& unit = *World.GetUnit(DescendUnitIdx);
        if (!ShowsOrCannot(unit, kDescentSequence))
            unit.GetModel()->PlaySequence(kDescentSequence, false);
        const GPoint3 old = unit.Pos;
        const float y = unit.Pos.y - kRopeSlide;
        const GPoint2 rope = RopeAtHeight(World, DescendDWireIdx, y + 1.0f, unit.Pos);
        unit.Pos = GPoint3(rope.x, y, rope.y);
        World.UpdateUnitOnParcel(unit.WorldIdx, old);
        if (y >= World.GetGroundHeight(unit.Pos.x, unit.Pos.z))
            return;
        unit.SetUnitStateImmediately(UNITSTATE_NORMAL);
        LandDescender(unit, true);
        unit.SayVehicleDeployed();
        ++DescendUnitCount;
        PassengersDescendState = 0;
        if (GUnitAnimation* animation = unit.GetAnimation())
            animation->SetAnimationHeld(false);
        return;
    }
    default:
        PassengersDescendState = 0;
        return;
    }
}

void GVehicleUnit::RefreshVehicleDescend()
{
    if (PassengersDescendState == 0)
    {
        DescendUnitIdx = PickNextPassenger();
        auto* vehicle = dynamic_cast<GVehicleUnit*>(World.GetUnit(DescendUnitIdx));
        if (vehicle == nullptr)
            DescendUnitIdx = -1;
        else
        {
            vehicle->IsDescendingFromHeli = true;
            Unload(vehicle->WorldIdx);
            // It hangs under the helicopter where it rode.
            const GPoint3 old = vehicle->Pos;
            vehicle->Pos = Pos;
            vehicle->Dir = Dir;
            World.UpdateUnitOnParcel(vehicle->WorldIdx, old);
            vehicle->SetSelectable(false);
        }
        PassengersDescendState = 1;
        return;
    }
    if (PassengersDescendState != 1)
        return;
    auto* vehicle = dynamic_cast<GVehicleUnit*>(World.GetUnit(DescendUnitIdx));
    if (vehicle != nullptr && !vehicle->Dying)
    {
        const GPoint3 old = vehicle->Pos;
        vehicle->Pos.y -= kWireSink;
        World.UpdateUnitOnParcel(vehicle->WorldIdx, old);
        GWireOps::SetWirePointPosition(World, DescendWirePointIdx2, GVector3(vehicle->Pos));
        if (vehicle->Pos.y >= World.GetGroundHeight(vehicle->Pos.x, vehicle->Pos.z))
            return;
        vehicle->IsDescendingFromHeli = false;
        LandDescender(*vehicle, false);
        vehicle->SayVehicleDeployed();
        if (World.IsLocalPlayer(Player))
            GetCombatLogic().PlaySpeech(-1, "DeploymentComplete");
    }
    DeliveringVehicle = false;
    DropUnloadOrders();
    DescendUnitIdx = -1;
    // Back at the start, so that a second delivery by the same helicopter
    // lowers its vehicle too.
    PassengersDescendState = 0;
    OrderedUnit = false;
    VehicleDescend = false;
    RemoveDescendWires();
}

void GVehicleUnit::CreateDeliveryWire()
{
    // Laid straight from the node to a point above it until the vehicle
    // hangs from its end.
    GVector3 free(Pos);
    if (Model != nullptr)
        if (const int32 node = Model->FindNode(kWireNode); node >= 0)
            free = Model->GetNodePosition(node);
    free.y += kDeliveryWireRise;
    CreateDescendWires(free, kVehicleWireWidth, true);
}

void GVehicleUnit::RemoveDescendWires()
{
    // Each goes when it is still the world's: the chain takes its wire
    // along, a point the wires ending there.
    GWires& wires = World.GetMapEntities().Wires;
    if (wires.DWires.IsValidIndex(DescendDWireIdx) && wires.DWires[DescendDWireIdx].Wire == DescendWireIdx)
        GWireOps::RemoveDWire(World, DescendDWireIdx);
    if (wires.Wires.IsValidIndex(DescendWireIdx) && wires.Wires[DescendWireIdx].PointA == DescendWirePointIdx1 &&
        wires.Wires[DescendWireIdx].PointB == DescendWirePointIdx2)
        GWireOps::RemoveWire(World, DescendWireIdx);
    for (int32 point : {DescendWirePointIdx1, DescendWirePointIdx2})
        if (IsRopePoint(World, point, WorldIdx))
            GWireOps::RemoveWirePoint(World, point);
    DescendWirePointIdx1 = DescendWirePointIdx2 = DescendWireIdx = DescendDWireIdx = -1;
}

// --- Shot down while delivering --------------------------------------------------

void GVehicleUnit::StartDying(int32 killerIdx)
{
    if (!Dying && Prototype->IsHelicopter())
    {
        auto removeWithLoad = [this](GUnit* vehicle)
        {
            if (auto* carrier = dynamic_cast<GContainerUnit*>(vehicle))
                while (!carrier->StoredUnits.IsEmpty())
                {
                    const int32 idx = carrier->StoredUnits[0].Idx;
                    carrier->StoredUnits.Remove(0);
                    GetCombatLogic().OnUnitKilled(idx, -1);
                    if (World.GetUnit(idx) != nullptr)
                        World.RemoveUnit(idx);
                }
            const int32 idx = vehicle->WorldIdx;
            GetCombatLogic().OnUnitKilled(idx, -1);
            World.RemoveUnit(idx);
        };
        if (DeliveringVehicle)
        {
            if (GUnit* hanging = World.GetUnit(DescendUnitIdx))
            {
                DescendUnitIdx = -1;
                removeWithLoad(hanging);
            }
            else if (GUnit* aboard = World.GetUnit(PickNextPassenger()))
            {
                const int32 entry = FindStored(aboard->WorldIdx);
                if (entry >= 0)
                    StoredUnits.Remove(entry);
                RefreshStorePositions(HybridPositionState);
                removeWithLoad(aboard);
            }
            VehicleDescend = false;
        }
        else if (DeliveringInfantry)
        {
            for (int32 idx : {DescendUnitIdx, NextDescendUnitIdx})
                if (GUnit* unit = World.GetUnit(idx); unit != nullptr && !unit->Dying && !unit->Stored)
                    unit->StartDying(killerIdx);
            PassengersDescend = false;
        }
        RemoveDescendWires();
    }
    GContainerUnit::StartDying(killerIdx);
}
