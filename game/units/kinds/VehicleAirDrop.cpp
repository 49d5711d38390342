// The air drop of a vehicle: let go by a transport aeroplane, it leaves the
// hold at the aeroplane's speed, falls under its parachute, slides to a
// halt on the ground and drives aside, clear of the next drop. The fall
// moves the unit, so it runs in the logic frame and its state is saved with
// the controller; the canopy's model is drawing only.
//
// Differences from the obvious:
// - A vehicle that lands without speed along the ground stops at once: a
//   slide is over when the speed no longer points the way it did, which a
//   speed of 0 would never stop doing.
// - The search for a spot to drive to tries a bounded number of spots and
//   stays put when none is free, rather than searching without end.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Half the ground gravity, world units a frame squared.
constexpr float kParachuteGravity = 0.01635f * 0.5f;
// Still in the hold while nearer its place than this (squared).
constexpr float kHoldDistanceSq = 30.0f;
constexpr float kAirDrag = 0.01f;
constexpr float kGroundFriction = 0.01f;
// The canopy flies while the vehicle moves this fast, and lies on the
// ground this many frames before it fades.
constexpr float kFlyingSpeed = 0.3f;
constexpr int32 kCanopyGroundFrames = 200;
constexpr float kCanopyStep = 0.05f;
constexpr int32 kDriveAsideTries = 64;

const char* const kCanopyModels[3] = {"effects_data/tank parachute open.4DP", "effects_data/tank parachute fly.4DP",
                                      "effects_data/tank parachute down.4DP"};

float Length(const GVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

void GVehicleAnimation::StartParachuteDrop(const GUnit& carrier)
{
    ParachuteActive = true;
    ParachuteFrames = 0;
    CarrierIdx = carrier.WorldIdx;
    ParachutePhase = -1;
    // The opening plays backwards: the first step back wraps its time from
    // 0 round to the sequence's end.
    if (MakeParachuteModel(0, carrier.Dir))
    {
        ParachuteModel->AdvanceSequence(-kCanopyStep);
        ParachutePhase = 0;
    }
}

bool GVehicleAnimation::MakeParachuteModel(int32 phase, float dir)
{
    ReleaseParachuteModel();
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return false;
    ParachuteModel = scene->CreateModelByName(kCanopyModels[phase], UnitModelScale, 1, 0);
    if (ParachuteModel == nullptr)
        return false;
    GQuaternion rotation;
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), dir);
    ParachuteModel->SetPositionAndRotation(Unit->Pos, rotation);
    RefreshVisibility(ParachuteModel);
    return true;
}

void GVehicleAnimation::ReleaseParachuteModel()
{
    if (ParachuteModel == nullptr)
        return;
    ParachuteModel->Release();
    ParachuteModel = nullptr;
}

void GVehicleAnimation::RefreshParachute()
{
    GIModel& model = *ParachuteModel;
    if (ParachuteActive)
    {
        model.SetPosition(Unit->Pos);
        RefreshVisibility(&model);
    }
    switch (ParachutePhase)
    {
    case 0:
        if (model.GetSequenceTime() > kCanopyStep)
            model.AdvanceSequence(-kCanopyStep);
        else if (MakeParachuteModel(1, Unit->Dir))
            ParachutePhase = 1;
        else
            ParachutePhase = -1;
        break;
    case 1:
        model.AdvanceSequence(kCanopyStep);
        if (Unit->MoveSpeed >= kFlyingSpeed)
            break;
        if (MakeParachuteModel(2, Unit->Dir))
            ParachutePhase = 2;
        else
            ParachutePhase = -1;
        break;
    case 2:
        model.AdvanceSequence(kCanopyStep);
        if (++ParachuteFrames > kCanopyGroundFrames)
        {
            model.SetAlpha(0.0f);
            model.SetVisible(false);
            ParachutePhase = 3;
        }
        break;
    default:
        if (!model.IsVisible())
        {
            ReleaseParachuteModel();
            ParachutePhase = -1;
        }
        break;
    }
}

void GVehicleAnimation::RefreshAirDrop()
{
    GUnit& unit = *Unit;
    GWorld& world = unit.GetWorld();
    const GVector3 along(unit.Speed.x, 0.0f, unit.Speed.z);
    const float ground = world.GetGroundHeight(unit.Pos.x, unit.Pos.z);
    GUnit* carrier = world.GetUnit(CarrierIdx);
    if (ground < unit.Pos.y)
    {
        float gravity = kParachuteGravity;
        if (carrier != nullptr && carrier->GetModel() != nullptr)
        {
            GIModel& hold = *carrier->GetModel();
            const int32 node = hold.FindNode("vehicle0");
            const GVector3 place = node >= 0 ? hold.GetNodePosition(node) : GVector3(carrier->Pos.x, carrier->Pos.y, carrier->Pos.z);
            const float dx = unit.Pos.x - place.x, dy = unit.Pos.y - place.y, dz = unit.Pos.z - place.z;
            if (dx * dx + dy * dy + dz * dz < kHoldDistanceSq)
                gravity = 0.0f;
            else if (auto* ramps = dynamic_cast<GTransportAirplaneAnimation*>(carrier->GetAnimation()))
                ramps->CloseRamps();
        }
        unit.Speed.y -= gravity;
        unit.Speed.x -= along.x * kAirDrag;
        unit.Speed.z -= along.z * kAirDrag;
        unit.MoveSpeed = Length(unit.Speed);
    }
    else
    {
        unit.Pos.y = ground;
        unit.Speed.y = 0.0f;
        const float length = Length(along);
        if (length > 0.0f)
        {
            unit.Speed.x -= along.x / length * kGroundFriction;
            unit.Speed.z -= along.z / length * kGroundFriction;
        }
        if (length > 0.0f && unit.Speed.x * along.x + unit.Speed.z * along.z >= 0.0f)
            unit.MoveSpeed = Length(unit.Speed);
        else
        {
            ParachuteActive = false;
            unit.SetSelectable(true);
            unit.Speed = GVector3(0.0f, 0.0f, 0.0f);
            unit.MoveSpeed = 0.0f;
            unit.AI_Disabled = false;
            if (carrier != nullptr && carrier->BarrierIdx >= 0)
            {
                if (world.GetUnit(carrier->BarrierIdx) != nullptr)
                    world.RemoveUnit(carrier->BarrierIdx);
                carrier->BarrierIdx = -1;
            }
            DriveAsideAfterLanding();
            return;
        }
    }
    const GPoint3 previous = unit.Pos;
    unit.Pos.x += unit.Speed.x;
    unit.Pos.y += unit.Speed.y;
    unit.Pos.z += unit.Speed.z;
    world.UpdateUnitOnParcel(unit.WorldIdx, previous);
}

void GVehicleAnimation::DriveAsideAfterLanding()
{
    GUnit& unit = *Unit;
    GWorld& world = unit.GetWorld();
    // Left or right of the heading in turn, starting by the frame's
    // parity, each within about 60 degrees, farther every ten tries.
    int32 k = int32(GetUnitLogic().GetFrame() & 1u);
    for (int32 tries = 0; tries < kDriveAsideTries; ++tries)
    {
        ++k;
        float dir = unit.Dir + ((k & 1) != 0 ? kPi * 0.5f : -kPi * 0.5f);
        dir += float(world.Random(32768)) * 0.000063276711f - 1.0367256f;
        dir = GUnit::WrapHeading(dir);
        const float distance = 15.0f + float(k / 10) * 10.0f;
        const GPoint2 spot(unit.Pos.x + GMath::Sin(dir) * distance, unit.Pos.z + GMath::Cos(dir) * distance);
        int32 blocker = -1;
        if (!unit.IsPositionFree(spot, blocker, true))
            continue;
        GTarget* order = new GTarget(TARGET_TASK_MOVE);
        order->SetGroundPoint(world, spot);
        unit.AssignTarget(order, false);
        order->Release();
        return;
    }
    GLogger::Warning("Unit %d: no free spot to drive to after its air drop", unit.WorldIdx);
}
