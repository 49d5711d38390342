// The fall of a killed helicopter or assault aeroplane to its wreck.

#include <cmath>

#include "core/math/Quaternion.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelBodies.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/SelectionLogic.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// Per-frame speeds to the physics' world units a second.
constexpr float kFramesPerSecond = 20.0f;
// The ground's gravity, world units a frame squared.
constexpr float kGravity = 0.01635f;
// A falling wreck touches down by then whatever its body does, and a
// landed one comes to rest by then.
constexpr int32 kFallFrames = 200;
// The aircraft's extra pull down while it falls, world units a second
// squared (the physics adds its own gravity).
constexpr float kFallPull = 10.0f;
constexpr int32 kSpeechPilotDown = 56;

float Length(const GVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

GVector3 Normalised(const GVector3& v)
{
    const float length = Length(v);
    return length > 0.0f ? GVector3(v.x / length, v.y / length, v.z / length) : GVector3(0.0f, 0.0f, 0.0f);
}
} // namespace

void GWreckFallAnimation::PlaceLevel(GIModel& model, const GPoint3& pos, float heading)
{
    GQuaternion yaw;
    yaw.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), heading);
    model.SetPositionAndRotation(pos, yaw);
}

bool GWreckFallAnimation::FallsWithBody(GIModel* model)
{
    return model != nullptr && CollisionNode >= 0 && model->HasRigidBody(CollisionNode);
}

void GWreckFallAnimation::Start(GIModel* model)
{
    GVehicleAnimation::Start(model);
    CollisionNode = model != nullptr ? model->FindNode("*collision") : -1;
    // A game loaded while the wreck falls: the body starts again at rest
    // where the model stands (the scene's physics is not saved). The unit
    // makes its still body after this start; the next wreck step turns it
    // into the falling one.
    RestartBody = WreckPhase == 1 || WreckPhase == 2;
}

void GWreckFallAnimation::StartDeath()
{
    GUnit& unit = *Unit;
    GIModel* model = GetModel();
    CollisionNode = model != nullptr ? model->FindNode("*collision") : -1;
    WreckPhase = 1;
    WreckCounter = 0;
    // The unit stays dying until its wreck rests.
    unit.DyingCounter = -1;
    if (!FallsWithBody(model))
        return;
    ModelBodies::MakeFalling(*model, CollisionNode);
    if (!model->HasRigidBody(CollisionNode))
        return;
    const bool spin = SpinsWhenFalling();
    // A helicopter killed on the ground just settles.
    if (spin && !unit.InTheAir)
        return;
    const GVector3 linear(unit.Speed.x * kFramesPerSecond, unit.Speed.y * kFramesPerSecond,
                          unit.Speed.z * kFramesPerSecond);
    GVector3 angular(0.0f, 0.0f, 0.0f);
    if (spin)
    {
        GVector3 position, axis;
        model->GetNodePositionAndAxis(model->FindNode("body"), position, axis);
        const float sense = unit.TurnSpeed < 0.0f ? -1.0f : unit.TurnSpeed == 0.0f ? -0.5f : 1.0f;
        const GVector3 up = Normalised(axis);
        angular = GVector3(up.x * 2.4f * sense, up.y * 2.4f * sense, up.z * 2.4f * sense);
    }
    ModelBodies::SetVelocity(*model, CollisionNode, linear, angular);
    if (spin)
    {
        const GVector3 away = Normalised(GVector3(unit.Pos.x - unit.KillerInflictorPoint.x,
                                                  unit.Pos.y - unit.KillerInflictorPoint.y,
                                                  unit.Pos.z - unit.KillerInflictorPoint.z));
        ModelBodies::Push(*model, CollisionNode, GVector3(away.x * 5.0f, away.y * 5.0f, away.z * 5.0f));
    }
}

GPoint3 GWreckFallAnimation::WreckPosition(GIModel& model)
{
    GVector3 centre;
    if (FallsWithBody(&model) && ModelBodies::GetPosition(model, CollisionNode, centre))
        return centre;
    return Unit->Pos;
}

void GWreckFallAnimation::StepWreck(GIModel& model)
{
    // Making the model of a loaded game poses it: the fall goes on in the
    // next logic frame. A body to start again starts where the unit is.
    if (RestoredPose)
    {
        RestoredPose = false;
        if (!FallsWithBody(&model) || RestartBody)
            PlaceLevel(model, Unit->Pos, Unit->Dir);
        return;
    }
    if (RestartBody && FallsWithBody(&model))
    {
        RestartBody = false;
        ModelBodies::MakeFalling(model, CollisionNode);
    }
    GUnit& unit = *Unit;
    GWorld& world = unit.GetWorld();
    const bool body = FallsWithBody(&model);
    const int32 phase = WreckPhase;
    GPoint3 at = WreckPosition(model);
    bool done = false;
    if (phase == 1)
    {
        if (!body)
        {
            // The logic's own fall: on at the last speed, gravity pulling,
            // never off the map.
            const GPoint3 previous = unit.Pos;
            unit.Speed.y -= kGravity;
            GPoint3 next(previous.x + unit.Speed.x, previous.y + unit.Speed.y, previous.z + unit.Speed.z);
            if (!world.IsInsideMap(next.x, next.z))
            {
                next.x = previous.x;
                next.z = previous.z;
                unit.Speed.x = unit.Speed.z = 0.0f;
            }
            const float surface = std::max(world.GetGroundHeight(next.x, next.z), world.GetWaterHeight(next.x, next.z));
            next.y = std::max(next.y, surface);
            unit.Pos = next;
            world.UpdateUnitOnParcel(unit.WorldIdx, previous);
            PlaceLevel(model, unit.Pos, unit.Dir);
            at = unit.Pos;
        }
        const float water = world.GetWaterHeight(at.x, at.z);
        const float ground = world.GetGroundHeight(at.x, at.z);
        const bool inWater = water > ground && at.y <= water;
        if (!Splashed && inWater)
        {
            GetCombatLogic().StartUnitEffects(unit.WorldIdx, "FallIntoWaterEffects");
            Splashed = true;
        }
        ++WreckCounter;
        const bool touched = body ? ModelBodies::HasTouched(model, CollisionNode) || inWater
                                  : at.y <= std::max(ground, water);
        if (!touched && WreckCounter <= kFallFrames)
        {
            if (body)
                ModelBodies::Accelerate(model, CollisionNode, GVector3(0.0f, kFallPull, 0.0f));
            return;
        }
        done = true;
    }
    else if (phase == 2)
    {
        ++WreckCounter;
        if (!body)
            PlaceLevel(model, unit.Pos, unit.Dir);
        done = WreckCounter > kFallFrames || !(body && ModelBodies::IsAwake(model, CollisionNode));
    }
    if (!done)
        return;
    GIUnitLogic& logic = GetUnitLogic();
    // Alone (no game logic) the phase ends here and now; in a game the
    // command comes back to every machine.
    if (!logic.HasGameLogic())
    {
        if (phase == 1)
            MoveToPointAndLand(at);
        else
            FinishWreckLanding(at);
        return;
    }
    logic.SendWreckPhaseDone(phase, unit.WorldIdx, at);
}

void GWreckFallAnimation::MoveToPointAndLand(const GPoint3& point)
{
    if (WreckPhase != 1)
        return;
    GUnit& unit = *Unit;
    WreckCounter = 0;
    const GPoint3 previous = unit.Pos;
    unit.Pos = point;
    unit.Speed = GVector3(0.0f, 0.0f, 0.0f);
    unit.GetWorld().UpdateUnitOnParcel(unit.WorldIdx, previous);
    if (GIModel* model = GetModel(); model != nullptr && !FallsWithBody(model))
        PlaceLevel(*model, unit.Pos, unit.Dir);
    GetCombatLogic().StartUnitEffects(unit.WorldIdx, "KilledByFireEffects");
    WreckPhase = 2;
}

void GWreckFallAnimation::FinishWreckLanding(const GPoint3& point)
{
    // A repeated command (one goes out every frame until it arrives) finds
    // the phase moved on.
    if (WreckPhase != 2)
        return;
    GUnit& unit = *Unit;
    GIModel* model = GetModel();
    if (model != nullptr && CollisionNode >= 0)
        model->ReleaseRigidBody(CollisionNode);
    const GPoint3 previous = unit.Pos;
    unit.Pos = point;
    GWorld& world = unit.GetWorld();
    world.UpdateUnitOnParcel(unit.WorldIdx, previous);
    if (model != nullptr)
        PlaceLevel(*model, unit.Pos, unit.Dir);
    WreckPhase = 3;
    if (auto* vehicle = dynamic_cast<GVehicleUnit*>(&unit))
    {
        if (SpinsWhenFalling())
            vehicle->RemoveDescendWires();
        // The side's loss is counted here, with no killer (the killer's
        // reward came when the unit was hit).
        vehicle->BecomeWreck(-1, false);
    }
    unit.DyingCounter = 100;
    if (SpinsWhenFalling() && world.IsLocalPlayer(unit.Player) && world.IsHumanPlayer(unit.Player))
        GetSelectionLogic().Speech(unit.WorldIdx, kSpeechPilotDown);
}

G_RTTI_DESCRIBE(GWreckFallAnimation)
{
    rtti.Base<GVehicleAnimation>();
    G_RTTI_MEMBER(WreckPhase);
    G_RTTI_MEMBER(WreckCounter);
    G_RTTI_MEMBER(Splashed);
}
