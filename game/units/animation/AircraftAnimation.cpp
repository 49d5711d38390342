// Helicopter and transport aeroplane animation: rotors, tilt and wobble,
// the landing tilt, the aeroplane's rocking flight pose, propellers and
// cargo ramps.

#include "game/units/animation/AircraftAnimation.h"

#include <cmath>
#include <typeinfo>

#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/Model.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kTwoPi;
// Seconds in one logic frame, so 20 frames move the pose clock on by 1.
constexpr float kFrameSeconds = 0.05f;
// Applied once per refresh, not per second: a landing tilt of -0.1 is reached in about 10
// refreshes.
constexpr float kGroundTiltStep = 0.01f;
// Also per refresh; the upper ramp needs about 200 of them to go from 0 to 1.
constexpr float kRampStep = 0.005f;

// x minus x truncated towards zero: a rotor turning backwards keeps a
// negative fraction.
float Fraction(float x)
{
    // 2.75 gives 0.75 and -1.25 gives -0.25. Keeping phases inside one turn stops them growing
    // until float steps become coarse.
    return x - std::trunc(x);
}

float Length(const GVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float LogicSeconds()
{
    // Taken from the frame counter and not from real time, so two refreshes within one logic frame
    // see the same clock.
    return float(GetUnitLogic().GetFrame()) * kFrameSeconds;
}

// The model at pos, turned to heading and then pitched and rolled (world
// axes: pitch about the unit's right, roll about its nose).
void PlaceAircraft(GIModel& model, const GPoint3& pos, float heading, float pitch, float roll)
{
    GQuaternion yaw;
    yaw.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), heading);
    GQuaternion tilt;
    tilt.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), pitch);
    GQuaternion bank;
    bank.FromAxisAngle(GVector3(0.0f, 0.0f, 1.0f), roll);
    // The factors do not commute: the heading stays outermost, so that pitch and roll work about
    // the aircraft's own axes whichever way it faces.
    model.SetPositionAndRotation(pos, yaw * tilt * bank);
}
} // namespace

// Every unit gets a controller of its own, while the prototype with the tilt constants is shared
// between them by pointer.
GUnitAnimation* GPHelicopterAnimation::CreateAnimation(GUnit* unit)
{
    return new GHelicopterAnimation(unit, this);
}

GUnitAnimation* GPTransportAirplaneAnimation::CreateAnimation(GUnit* unit)
{
    return new GTransportAirplaneAnimation(unit, this);
}

GUnitAnimation* GPAssaultAirplaneAnimation::CreateAnimation(GUnit* unit)
{
    return new GAssaultAirplaneAnimation(unit, this);
}

// --- Helicopter -----------------------------------------------------------------

GHelicopterAnimation::GHelicopterAnimation(GUnit* unit, GPHelicopterAnimation* prototype)
    : GWreckFallAnimation(unit, prototype), HelicopterPrototype(prototype)
{
}

void GHelicopterAnimation::Start(GIModel* model)
{
    // Read ahead of the base Start, so that the branch below goes by the flag as it was on entry.
    const bool restoring = Restoring;
    GWreckFallAnimation::Start(model);
    // -1 stands for a missing node. Without a model all three keep it, and the later steps skip
    // those parts.
    TiltNode = Rotor1Node = Rotor2Node = -1;
    if (model != nullptr)
    {
        TiltNode = model->FindNode("body");
        Rotor1Node = model->FindNode("rotor1");
        Rotor2Node = model->FindNode("rotor2");
    }
    // The phases are not in the saved record, so the rotors begin at 0 in a loaded game too.
    Rotor1Phase = Rotor2Phase = 0.0f;
    // A loaded game keeps what it read (the generator is lock-step state)
    // and shows the pose the saved game had at its last frame.
    if (!restoring)
    {
        // The first dt is therefore the whole clock so far; Fraction takes the surplus turns out
        // of the rotor phases.
        LastTime = 0.0f;
        // Drawn whether or not there is a model, so the generator advances equally in both cases.
        // A draw of 16384 shifts the clock by 0.5 s.
        TimeOffset = float(Unit->GetWorld().Random(32768)) / 32768.0f;
    }
    else if (model != nullptr)
        Pose(*model, LastTime);
}

void GHelicopterAnimation::TurnRotors(GIModel& model, float dt)
{
    // A landed wreck shows no rotors; the tail rotor's phase runs on.
    const bool landed = WreckPhase >= 2;
    if (Rotor1Node >= 0 && landed)
        model.SetNodeVisible(Rotor1Node, false, false);
    else if (Rotor1Node >= 0)
    {
        // Phases count turns, not radians. One frame at rest adds 0.05 * 0.7 = 0.035 turn; the
        // speed share is added per call and does not scale with dt, so a speed of 1 makes it
        // 0.065.
        Rotor1Phase = Fraction(Rotor1Phase + dt * 0.7f + Length(Unit->Speed) * 0.03f);
        model.SetNodeRotationHeadingSlope(Rotor1Node, Rotor1Phase * kTwoPi, 0.0f, 0.0f);
    }
    if (Rotor2Node >= 0)
    {
        if (landed)
            model.SetNodeVisible(Rotor2Node, false, false);
        // The sign of TurnSpeed matters: the idle share is 0.07 turn a frame, so a TurnSpeed below
        // -0.7 runs this rotor backwards.
        Rotor2Phase = Fraction(Rotor2Phase + Unit->TurnSpeed * 0.1f + dt * 1.4f);
        model.SetNodeRotationFromAngles(Rotor2Node, Rotor2Phase * kTwoPi, 0.0f);
    }
}

// Changes no member of the controller, so the same clock can be posed again after a load. It tells
// three cases apart: on the ground, in the air but not yet level, and in free flight.
void GHelicopterAnimation::Pose(GIModel& model, float t)
{
    GUnit& unit = *Unit;
    const GPHelicopterAnimation& kind = *HelicopterPrototype;
    if (!unit.InTheAir)
    {
        if (TiltNode >= 0)
            model.SetNodeRotationHeadingSlope(TiltNode, 0.0f, 0.0f, GroundTilt);
        PlaceAircraft(model, unit.Pos, unit.Dir, 0.0f, 0.0f);
        return;
    }
    PlaceAircraft(model, unit.Pos, unit.Dir, 0.0f, 0.0f);
    if (TiltNode < 0)
        return;
    // Until Refresh has brought the landing tilt back to exactly 0, it holds off both the flight
    // tilt and the wobble.
    if (GroundTilt != 0.0f)
    {
        model.SetNodeRotationHeadingSlope(TiltNode, 0.0f, 0.0f, GroundTilt);
        return;
    }
    // Splits the world speed into the unit's own axes. Heading 0 looks along +z, so forward is
    // Speed.z and side is Speed.x; a quarter turn on, forward is Speed.x and side is -Speed.z.
    const float c = GMath::Cos(unit.Dir);
    const float s = GMath::Sin(unit.Dir);
    const float forward = s * unit.Speed.x + c * unit.Speed.z;
    const float side = c * unit.Speed.x - s * unit.Speed.z;
    // Each axis has its own frequency, so the sway does not settle into a short, visible loop.
    const GVector3 wobble(0.05f * GMath::Sin(1.319f * t), 0.04f * GMath::Sin(2.131f * t),
                          0.04f * GMath::Sin(1.997f * t));
    model.SetNodeOffset(TiltNode, wobble);
    // At a standstill only the sine terms are left, at most 0.05 and 0.02 radians.
    model.SetNodeRotationHeadingSlope(
        TiltNode, 0.0f, kind.LeftRightTiltConstant * side + 0.05f * GMath::Sin(1.373f * t),
        kind.ForwardBackwardTiltConstant * forward + 0.02f * GMath::Sin(2.323f * t));
}

void GHelicopterAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    RefreshVisibility(model);
    // Used up by one refresh. Returning here leaves LastTime and GroundTilt as they were loaded,
    // so the next refresh steps on from the saved frame.
    if (RestoredPose)
    {
        RestoredPose = false;
        Pose(*model, LastTime);
        return;
    }
    const float t = LogicSeconds() + TimeOffset;
    const float dt = t - LastTime;
    LastTime = t;
    // StepWreck takes over the placing of the model, so Pose is skipped. The rotors still get
    // their call, as that is where a landed wreck hides them.
    if (WreckPhase != 0)
    {
        StepWreck(*model);
        TurnRotors(*model, dt);
        return;
    }
    GUnit& unit = *Unit;
    if (!unit.InTheAir)
    {
        // The tilt runs downwards from 0, so OnGroundAngle has to be 0 or negative for a gradual
        // settling. With -0.035 it goes -0.01, -0.02, -0.03 and then stops at -0.035.
        GroundTilt -= kGroundTiltStep;
        if (GroundTilt < HelicopterPrototype->OnGroundAngle)
            GroundTilt = HelicopterPrototype->OnGroundAngle;
        // Written to the unit before Pose reads it. In the air the height is left alone.
        unit.Pos.y = unit.GetWorld().GetGroundHeight(unit.Pos.x, unit.Pos.z);
    }
    else
    {
        GroundTilt += kGroundTiltStep;
        // Level within rounding: the steps back from the ground tilt may
        // end a hair below 0, which would hold the wobble off for good.
        if (GroundTilt > -1e-6f)
            GroundTilt = 0.0f;
    }
    // Comes after the tilt step, so the model shows this frame's tilt and not the last one's.
    Pose(*model, t);
    TurnRotors(*model, dt);
}

const GRTTITypeDesc* GHelicopterAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GHelicopterAnimation>();
}

// --- Transport aeroplane -----------------------------------------------------------

GTransportAirplaneAnimation::GTransportAirplaneAnimation(GUnit* unit, GPTransportAirplaneAnimation* prototype)
    : GVehicleAnimation(unit, prototype), TransportPrototype(prototype)
{
}

void GTransportAirplaneAnimation::Start(GIModel* model)
{
    GVehicleAnimation::Start(model);
    // The order fixes the index in PropellerNodes. All four share one phase, so they turn
    // together.
    static const char* const kNames[4] = {"rotor_L0", "rotor_L1", "rotor_R0", "rotor_R1"};
    for (int i = 0; i < 4; ++i)
        PropellerNodes[i] = model != nullptr ? model->FindNode(kNames[i]) : -1;
}

void GTransportAirplaneAnimation::StepRamps(GIModel* model, float step)
{
    // The ramps move in opposite directions: the lower from 0 down to this limit, which has to be
    // negative, the upper from 0 up to 1.
    const float limit = TransportPrototype->RampAngleLimit;
    float& lower = RampAngle[0];
    float& upper = RampAngle[1];
    const int32 nodes[2] = {model != nullptr ? model->FindNode("ramp0") : -1,
                            model != nullptr ? model->FindNode("ramp1") : -1};
    // A missing ramp node stops that ramp.
    if (RampState == 0)
    {
        // The step is taken inside the condition, after the node test, so a ramp without a node
        // keeps its angle. A limit of -0.5 is reached after about 100 steps.
        if (nodes[0] >= 0 && (lower -= step) < limit)
            lower = limit;
        if (nodes[1] >= 0 && (upper += step) > 1.0f)
            upper = 1.0f;
    }
    else
    {
        // Closing runs both angles back to 0 and holds them there, from wherever the opening had
        // got to.
        if (nodes[0] >= 0 && (lower += step) > 0.0f)
            lower = 0.0f;
        if (nodes[1] >= 0 && (upper -= step) < 0.0f)
            upper = 0.0f;
    }
    for (int i = 0; i < 2; ++i)
        if (nodes[i] >= 0)
            model->SetNodeRotationFromAngles(nodes[i], RampAngle[i], 0.0f);
}

void GTransportAirplaneAnimation::Pose(GIModel& model, float t)
{
    const GUnit& unit = *Unit;
    const float vy = unit.Speed.y;
    // Climbing counts in full and sinking by half: a vertical speed of 0.2 gives -0.2, one of -0.2
    // gives -0.1.
    const float pitch = vy >= 0.0f ? -vy : 0.5f * vy;
    // The floor of 0.1 keeps the aeroplane rolling gently in level flight.
    const float amp = std::fabs(vy) > 0.1f ? std::fabs(vy) : 0.1f;
    // The swing is only drawn; the unit's own heading stays as the logic set it.
    const float yaw = unit.Dir + 0.05f * GMath::Cos(t);
    PlaceAircraft(model, unit.Pos, yaw, pitch, GMath::Sin(t) * amp);
    for (int32 node : PropellerNodes)
        if (node >= 0)
            model.SetNodeRotationFromAngles(node, 0.0f, PropellerPhase * kTwoPi);
}

void GTransportAirplaneAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model != nullptr && RestoredPose)
    {
        RestoredPose = false;
        RefreshVisibility(model);
        Pose(*model, PoseTime);
        // Step 0 puts the loaded angles on the new model's nodes without moving them.
        StepRamps(model, 0.0f);
        return;
    }
    if (model != nullptr)
    {
        RefreshVisibility(model);
        PoseTime = LogicSeconds();
        // The constant 0.035 turn per refresh keeps the propellers turning when the aeroplane
        // stands still.
        PropellerPhase = Fraction(PropellerPhase + Length(Unit->Speed) * 0.03f + 0.035f);
        Pose(*model, PoseTime);
    }
    // Also called without a model; both nodes are then -1 and no angle changes.
    StepRamps(model, kRampStep);
}

const GRTTITypeDesc* GTransportAirplaneAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GTransportAirplaneAnimation>();
}

// --- Assault aeroplane ---------------------------------------------------------------

GAssaultAirplaneAnimation::GAssaultAirplaneAnimation(GUnit* unit, GPAssaultAirplaneAnimation* prototype)
    : GWreckFallAnimation(unit, prototype)
{
}

void GAssaultAirplaneAnimation::Start(GIModel* model)
{
    GWreckFallAnimation::Start(model);
    TiltNode = model != nullptr ? model->FindNode("body") : -1;
}

void GAssaultAirplaneAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    RefreshVisibility(model);
    if (WreckPhase != 0)
    {
        // A wreck in phase 3 is left untouched and keeps its last pose.
        if (WreckPhase < 3)
            StepWreck(*model);
        return;
    }
    const GUnit& unit = *Unit;
    // The minus raises the nose in a climb: equal climb and ground speed give an eighth of a turn.
    // Only the body tilts, the model itself stays level.
    if (TiltNode >= 0)
        model->SetNodeRotationHeadingSlope(TiltNode, 0.0f, 0.0f, -GMath::Atan2(unit.Speed.y, unit.MoveSpeed));
    PlaceAircraft(*model, unit.Pos, unit.Dir, 0.0f, 0.0f);
}

const GRTTITypeDesc* GAssaultAirplaneAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GAssaultAirplaneAnimation>();
}

// Nodes are left out because Start looks them up again in the new model.
G_RTTI_DESCRIBE(GHelicopterAnimation)
{
    rtti.Base<GWreckFallAnimation>();
    G_RTTI_MEMBER(TimeOffset);
    G_RTTI_MEMBER(GroundTilt);
    G_RTTI_MEMBER(LastTime);
}

// PoseTime is saved with the angles so that the first refresh after a load can repeat the very
// same pose.
G_RTTI_DESCRIBE(GTransportAirplaneAnimation)
{
    rtti.Base<GVehicleAnimation>();
    G_RTTI_MEMBER(RampState);
    G_RTTI_MEMBER(RampAngle);
    G_RTTI_MEMBER(PropellerPhase);
    G_RTTI_MEMBER(PoseTime);
}

// Adds nothing to the base record: the pose follows from the unit's speed at each refresh.
G_RTTI_DESCRIBE(GAssaultAirplaneAnimation)
{
    rtti.Base<GWreckFallAnimation>();
}
