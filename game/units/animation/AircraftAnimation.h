#pragma once
// The controllers of aircraft models.
//
// GHelicopterAnimation spins the main rotor ("rotor1") and the tail rotor
// ("rotor2"), tilts the body ("body") with the flight and sways it in a
// slow hover wobble, and settles it onto its landing tilt on the ground.
//
// GAssaultAirplaneAnimation pitches the body ("body") with the climb: up
// by the angle of its vertical speed against its speed over the ground.
//
// GTransportAirplaneAnimation rocks the aeroplane along its flight, turns
// its four propellers ("rotor_L0", "rotor_L1", "rotor_R0", "rotor_R1")
// and opens its cargo ramps ("ramp0", "ramp1") from the start, closing
// them once the carried vehicle has left the hold.
//
// The wobble clock is the game logic's frame plus the helicopter's own
// offset. Carried units ride at nodes under the body, so what the pose is
// made of (the clock of the last pose, the landing tilt; the aeroplane's
// ramps and propellers) is saved with the controller, and a loaded model
// shows the pose of the saved game's last frame until the next frame:
// the refresh the load makes steps nothing (the logic's clock is not
// back yet then).

#include "game/units/animation/VehicleAnimation.h"

class GPAssaultAirplaneAnimation;
class GPHelicopterAnimation;
class GPTransportAirplaneAnimation;

// The wreck of a helicopter or assault aeroplane (WreckFall.cpp). Killed,
// it falls: phase 1 until it touches down, 2 until it comes to rest, 3 a
// wreck. A model with a "*collision" body falls under the scene's physics,
// which is no lock-step state: one machine (GIUnitLogic::SendWreckPhaseDone)
// sends where it touched down (command 15) and where it rests (command
// 16), and every machine moves the unit there when the command comes. A
// model without such a body falls in the logic itself, from the unit's
// last speed under the ground's gravity; it touches down at once on the
// ground and within 200 frames in any case, so no wreck dies for ever.
class GWreckFallAnimation : public GVehicleAnimation
{
public:
    using GVehicleAnimation::GVehicleAnimation;

    void Start(GIModel* model) override;
    void StartDeath() override;
    // Command 15: the unit moves to the point where it touched down.
    void MoveToPointAndLand(const GPoint3& point) override;
    // Command 16: the unit rests at the point and becomes a wreck.
    void FinishWreckLanding(const GPoint3& point) override;

    // 0 intact, 1 falling, 2 landed, 3 wreck.
    int32 WreckPhase = 0;
    // Frames of the current phase.
    int32 WreckCounter = 0;
    // The falling wreck has entered water.
    bool Splashed = false;
    // The "*collision" node of the model (-1 none).
    int32 CollisionNode = -1;

protected:
    // A loaded wreck that was falling: its body is to fall again from rest
    // once the unit has made it (after Start); not saved.
    bool RestartBody = false;
    // One frame of phases 1 and 2.
    void StepWreck(GIModel& model);
    // The wreck's place now: its body's centre, else the unit's position.
    GPoint3 WreckPosition(GIModel& model);
    bool FallsWithBody(GIModel* model);
    // The helicopter spins as it falls from the air.
    virtual bool SpinsWhenFalling() const { return false; }
    // The model at pos, turned to the heading, level.
    static void PlaceLevel(GIModel& model, const GPoint3& pos, float heading);
};
G_RTTI_CLASS(GWreckFallAnimation)

class GHelicopterAnimation : public GWreckFallAnimation
{
public:
    GHelicopterAnimation(GUnit* unit, GPHelicopterAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    int32 TiltNode = -1;
    int32 Rotor1Node = -1;
    int32 Rotor2Node = -1;
    float LastTime = 0.0f;
    float Rotor1Phase = 0.0f;
    float Rotor2Phase = 0.0f;
    // The helicopter's own shift of the wobble clock, 0 to just under 1 s.
    float TimeOffset = 0.0f;
    // The body's tilt towards OnGroundAngle while on the ground.
    float GroundTilt = 0.0f;

private:
    bool SpinsWhenFalling() const override { return true; }
    void TurnRotors(GIModel& model, float dt);
    // Places the model and tilts the body for the clock t.
    void Pose(GIModel& model, float t);
    GPHelicopterAnimation* HelicopterPrototype = nullptr;
};
G_RTTI_CLASS(GHelicopterAnimation)

class GTransportAirplaneAnimation : public GVehicleAnimation
{
public:
    GTransportAirplaneAnimation(GUnit* unit, GPTransportAirplaneAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;
    // The carried vehicle has left: the ramps close and stay closed.
    void CloseRamps() { RampState = 1; }

    // 0 the ramps open, 1 they close.
    int32 RampState = 0;
    float RampAngle[2] = {0.0f, 0.0f};
    int32 PropellerNodes[4] = {-1, -1, -1, -1};
    float PropellerPhase = 0.0f;
    // The logic's clock, seconds, of the last flight pose.
    float PoseTime = 0.0f;

private:
    // The flight pose for the clock t, the propellers at their phase.
    void Pose(GIModel& model, float t);
    // One frame of the ramps' movement (step 0: the ramps as they are).
    void StepRamps(GIModel* model, float step);
    GPTransportAirplaneAnimation* TransportPrototype = nullptr;
};
G_RTTI_CLASS(GTransportAirplaneAnimation)

class GAssaultAirplaneAnimation : public GWreckFallAnimation
{
public:
    GAssaultAirplaneAnimation(GUnit* unit, GPAssaultAirplaneAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    int32 TiltNode = -1;
};
G_RTTI_CLASS(GAssaultAirplaneAnimation)
