// Driver prototypes: resources, turning circles and the records of their
// ".unit" keys.

#include "game/units/unit/PDriver.h"

#include "engine/include/IEngine.h"

// Loads and frees a driver prototype's effects, works out its turning circle and lists the keys of
// each driver kind. Loading keeps the owner's resource engine so that release can hand the three
// effect lists back to that same engine, and so the two calls belong in pairs. The radius comes
// last, through ComputeTurnRadius, where wheeled and boat kinds have formulas of their own. Each
// formula falls back to the TurnRadius already held when its divisor is not positive.
void GPDriver::LoadResources(GPUnit* owner)
{
    // Without an owner or an engine no effects are loaded, but the turn radius is still worked
    // out.
    ResourceEngine = owner != nullptr ? owner->GetResourceEngine() : nullptr;
    if (ResourceEngine != nullptr)
    {
        GPUnit::LoadEffects(*ResourceEngine, EffectsDeparture);
        GPUnit::LoadEffects(*ResourceEngine, EffectsOnGround);
        GPUnit::LoadEffects(*ResourceEngine, EffectsInWater);
    }
    // Replaces the value read from the TurnRadius key, which survives only where the formula falls
    // back to it.
    TurnRadius = ComputeTurnRadius();
}

void GPDriver::ReleaseResources()
{
    // A null engine means nothing is loaded, so a second release does nothing.
    if (ResourceEngine == nullptr)
        return;
    GPUnit::ReleaseEffects(*ResourceEngine, EffectsDeparture);
    GPUnit::ReleaseEffects(*ResourceEngine, EffectsOnGround);
    GPUnit::ReleaseEffects(*ResourceEngine, EffectsInWater);
    ResourceEngine = nullptr;
}

// A kind without a turn rate keeps the radius it has rather than an
// infinite one.
float GPDriver::SpeedTurnRadius() const
{
    // Speed over turn rate: 10 units a frame at 0.05 radians a frame gives a circle of radius 200.
    return MaxSpinSpeed > 0.0f ? MaxMoveSpeed / MaxSpinSpeed : TurnRadius;
}

float GPTurnInAngleDriver::ComputeTurnRadius() const
{
    // Takes the angle in place of its tangent: a base of 3 at 0.5 radians gives 6, where the
    // tangent would give about 5.5.
    return MaxWheelAngle > 0.0f ? Wheel_Base / MaxWheelAngle : TurnRadius;
}

float GPBoatDriver::ComputeTurnRadius() const
{
    // The factor is a curvature, so 0.02 means a radius of 50.
    return TurnFactor > 0.0f ? 1.0f / TurnFactor : TurnRadius;
}

G_RTTI_DESCRIBE(GPDriver)
{
    // Names the eight kinds described below; each names GPDriver as its base in turn.
    rtti.Children<GPTurnInPlaceDriver, GPTurnInAngleDriver, GPWalkerDriver, GPProjectileDriver, GPHelicopterDriver,
                  GPBoatDriver, GPTransportAirplaneDriver, GPAssaultAirplaneDriver>();
    G_RTTI_MEMBER(MaxMoveSpeed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(MaxSpeedGear);
    G_RTTI_MEMBER(MaxSpinSpeed, GRTTIKind::FloatDegs);
    G_RTTI_MEMBER(MaxSpinGear);
    G_RTTI_MEMBER(TurnRadius);
    G_RTTI_MEMBER(EffectsOnGround);
    G_RTTI_MEMBER(EffectsInWater);
    G_RTTI_MEMBER(EffectsDeparture);
    G_RTTI_MEMBER(ShootablePosition);
}

G_RTTI_DESCRIBE(GPTurnInPlaceDriver)
{
    rtti.Base<GPDriver>();
}

G_RTTI_DESCRIBE(GPTurnInAngleDriver)
{
    rtti.Base<GPDriver>();
    G_RTTI_MEMBER(MaxWheelAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(Wheel_Base, GRTTIKind::FloatM);
}

G_RTTI_DESCRIBE(GPWalkerDriver)
{
    rtti.Base<GPDriver>();
}

G_RTTI_DESCRIBE(GPProjectileDriver)
{
    rtti.Base<GPDriver>();
    // Chooses the flight law that GProjectileDriver runs, and so which of the keys below have an
    // effect.
    G_RTTI_MEMBER(ProjectileType);
    G_RTTI_MEMBER(MaxFuel, GRTTIKind::FloatS);
    G_RTTI_MEMBER(StartEngineDelay, GRTTIKind::FloatS);
    G_RTTI_MEMBER(PushSpeed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(FlyUpAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(FlyUpDistance, GRTTIKind::FloatM);
    G_RTTI_MEMBER(Acceleration);
    G_RTTI_MEMBER(PrecalcWeight);
    G_RTTI_MEMBER(TargetLostDestroyDelay, GRTTIKind::FloatS);
    G_RTTI_MEMBER(TargetNearDistTrigger, GRTTIKind::FloatM);
    G_RTTI_MEMBER(TargetFarDistTrigger, GRTTIKind::FloatM);
    G_RTTI_MEMBER(FlightHeight, GRTTIKind::FloatM);
    G_RTTI_MEMBER(CruiseNearDistTrigger, GRTTIKind::FloatM);
    G_RTTI_MEMBER(ReconCircles);
}

G_RTTI_DESCRIBE(GPHelicopterDriver)
{
    rtti.Base<GPDriver>();
    G_RTTI_MEMBER(VerticalAcceleration);
    G_RTTI_MEMBER(Altitude);
}

G_RTTI_DESCRIBE(GPBoatDriver)
{
    rtti.Base<GPDriver>();
    G_RTTI_MEMBER(TurnFactor);
    G_RTTI_MEMBER(StrafeFactor);
}

G_RTTI_DESCRIBE(GPTransportAirplaneDriver)
{
    rtti.Base<GPDriver>();
}

G_RTTI_DESCRIBE(GPAssaultAirplaneDriver)
{
    rtti.Base<GPDriver>();
    G_RTTI_MEMBER(FlightHeight, GRTTIKind::FloatM);
}
