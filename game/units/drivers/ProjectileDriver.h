#pragma once
// GProjectileDriver: flies a projectile unit one logic frame at a time by
// the flight law its prototype names (ballistic, rocket, guided, cruise,
// reconnaissance). Hits, detonation and damage are the projectile unit's.
//
// Its flight state is kept with the projectile's saved record (the
// projectile writes it), so that a game loaded with shots in the air flies
// them on exactly as the uninterrupted game does.

#include "core/dstruct/RTTI.h"
#include "game/units/unit/Driver.h"

class GProjectileUnit;

enum GGuidedState : int32
{
    GUIDEDSTATE_PUSH = 0,
    GUIDEDSTATE_FLYUP = 1,
    GUIDEDSTATE_TOTARGET = 2,
    GUIDEDSTATE_NOFUEL = 3,
};
G_RTTI_ENUM(GGuidedState)

enum GCruiseState : int32
{
    CRUISESTATE_CLOSERTO = 0,
    CRUISESTATE_TOTARGET = 1,
};
G_RTTI_ENUM(GCruiseState)

enum GReconState : int32
{
    RECONSTATE_TOTARGET = 0,
    RECONSTATE_CIRCLE = 1,
    RECONSTATE_SEARCHEXIT = 2,
    RECONSTATE_MOVEAWAY = 3,
};
G_RTTI_ENUM(GReconState)

// The flight state of one projectile.
struct GProjectileFlight
{
    int32 Fuel = 0;
    bool FirstRefresh = true;
    GPoint3 StartPosition{0.0f, 0.0f, 0.0f};
    GPoint3 TargetPosition{0.0f, 0.0f, 0.0f};
    GPoint3 ExitPosition{0.0f, 0.0f, 0.0f};
    float MinTargetDistance = 0.0f;
    GGuidedState GuidedState = GUIDEDSTATE_FLYUP;
    float TargetLostTimeCounter = 0.0f;
    GCruiseState CruiseState = CRUISESTATE_CLOSERTO;
    GReconState ReconState = RECONSTATE_TOTARGET;
    float ReconRadius = 0.0f;
    float CircleSumAngle = 0.0f;
    float MinDiffAngle = 0.0f;
    bool GroundTarget = false;
    // The angle to the exit has started to shrink: the drone leaves once
    // it grows again, on the heading that pointed there best.
    bool ExitAngleShrinking = false;
};
G_RTTI_STRUCT(GProjectileFlight)

class GProjectileDriver : public GDriver
{
public:
    GProjectileDriver(GPProjectileDriver* prototype, GUnit* unit);
    GPProjectileDriver* GetKindPrototype() const { return Kind; }

    // The flight step of one frame.
    void ServerRefresh() override;
    // The first frame's set-up.
    void InitFlight();

    // A flight state read from a saved game: numbers finite, states in
    // range. False with the reason logged otherwise.
    bool IsLoadedFlightValid() const;

    GProjectileFlight Flight;

private:
    GProjectileUnit& Projectile() const;
    float Gravity() const;
    void FallStep();
    void GuidedStep();
    void CruiseStep();
    void ReconStep();
    // Turns Phase.Speed towards the point, as far as the turn rate times
    // boost allows, keeping its length.
    void SteerFlightTowards(const GPoint3& point, float boost);

    GPProjectileDriver* Kind;
};
