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

#include "game/units/VehicleAnimation.h"

class GPAssaultAirplaneAnimation;
class GPHelicopterAnimation;
class GPTransportAirplaneAnimation;

class GHelicopterAnimation : public GVehicleAnimation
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

class GAssaultAirplaneAnimation : public GVehicleAnimation
{
public:
    GAssaultAirplaneAnimation(GUnit* unit, GPAssaultAirplaneAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;

    int32 TiltNode = -1;
};
