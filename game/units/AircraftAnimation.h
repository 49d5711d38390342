#pragma once
// The controllers of aircraft models.
//
// GHelicopterAnimation spins the main rotor ("rotor1") and the tail rotor
// ("rotor2"), tilts the body ("body") with the flight and sways it in a
// slow hover wobble, and settles it onto its landing tilt on the ground.
//
// GTransportAirplaneAnimation rocks the aeroplane along its flight, turns
// its four propellers ("rotor_L0", "rotor_L1", "rotor_R0", "rotor_R1")
// and opens its cargo ramps ("ramp0", "ramp1") from the start, closing
// them once the carried vehicle has left the hold.
//
// The wobble clock is the game logic's frame plus the helicopter's own
// offset. Carried soldiers ride at seat nodes under the body, so the
// offset and the landing tilt are saved with the controller and a loaded
// model is posed at once, as the vehicle's springs are.

#include "game/units/VehicleAnimation.h"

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
    // The carried vehicle has left: the ramps close and stay closed.
    void CloseRamps() { RampState = 1; }

    // 0 the ramps open, 1 they close.
    int32 RampState = 0;
    float RampAngle[2] = {0.0f, 0.0f};
    int32 PropellerNodes[4] = {-1, -1, -1, -1};
    float PropellerPhase = 0.0f;

private:
    // One frame of the ramps' movement.
    void StepRamps(GIModel* model);
    GPTransportAirplaneAnimation* TransportPrototype = nullptr;
};
