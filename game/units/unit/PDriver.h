#pragma once
// Driver prototypes: the movement description of a unit kind, one per entry
// of a prototype's Drivers, read with it from the ".unit" file (speeds in
// km/h, turn rates in degrees a second, lengths in metres; held in world
// units per frame, radians per frame and world units). The live drivers
// that each kind creates are in Driver.h.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitTypes.h"

class GDriver;
class GUnit;

class GPDriver
{
public:
    // The kind numbers each prototype class sets.
    enum Kind : int32
    {
        KindBase = -1,
        KindTurnInPlace = 0,
        KindTurnInAngle = 1,
        KindWalker = 2,
        KindProjectile = 3,
        KindHelicopter = 4,
        KindBoat = 5,
        KindTransportAirplane = 6,
        KindAssaultAirplane = 7,
    };

    GPDriver() = default;
    GPDriver(const GPDriver&) = delete;
    GPDriver& operator=(const GPDriver&) = delete;
    virtual ~GPDriver() = default;

    // Loads the departure, ground and water effects, then sets TurnRadius
    // by the kind.
    virtual void LoadResources(GPUnit* owner);
    virtual void ReleaseResources();
    // The live driver of the prototype's kind for the unit (the caller
    // owns it); null, with a notice, for a kind this build cannot drive.
    virtual GDriver* CreateDriver(GUnit* unit);

    int32 DriverKind = KindBase;
    float MaxMoveSpeed = 0.0f;
    int32 MaxSpeedGear = 1;
    float MaxSpinSpeed = 0.0f;
    int32 MaxSpinGear = 1;
    // The stretch of the global route one local route covers (not in files).
    float LocalRouteRadius = 20.0f;
    float TurnRadius = 1.0f;
    GArray<GPUnitEffect> EffectsOnGround;
    GArray<GPUnitEffect> EffectsInWater;
    GArray<GPUnitEffect> EffectsDeparture;
    bool ShootablePosition = false;

protected:
    // MaxMoveSpeed / MaxSpinSpeed, the turning circle of most kinds.
    float SpeedTurnRadius() const;
    virtual float ComputeTurnRadius() const { return SpeedTurnRadius(); }

private:
    GIEngine* ResourceEngine = nullptr;
};
G_RTTI_CLASS(GPDriver)

class GPTurnInPlaceDriver : public GPDriver
{
public:
    GPTurnInPlaceDriver() { DriverKind = KindTurnInPlace; }
    GDriver* CreateDriver(GUnit* unit) override;
};
G_RTTI_CLASS(GPTurnInPlaceDriver)

class GPTurnInAngleDriver : public GPDriver
{
public:
    GPTurnInAngleDriver() { DriverKind = KindTurnInAngle; }
    GDriver* CreateDriver(GUnit* unit) override;

    float MaxWheelAngle = 0.0f;
    float Wheel_Base = 0.0f;

protected:
    float ComputeTurnRadius() const override;
};
G_RTTI_CLASS(GPTurnInAngleDriver)

class GPWalkerDriver : public GPDriver
{
public:
    GPWalkerDriver() { DriverKind = KindWalker; }
    GDriver* CreateDriver(GUnit* unit) override;
};
G_RTTI_CLASS(GPWalkerDriver)

class GPProjectileDriver : public GPDriver
{
public:
    GPProjectileDriver()
    {
        DriverKind = KindProjectile;
        LocalRouteRadius = 0.0f;
    }
    GDriver* CreateDriver(GUnit* unit) override;

    GProjectileType ProjectileType = PROJECTILE_BALLISTIC;
    // Frames, world units and world units per frame (seconds, metres, km/h
    // in the file).
    float MaxFuel = 400.0f;
    float StartEngineDelay = 4.0f;
    float PushSpeed = 20.0f / 3.6f / 1.5f / 20.0f;
    float FlyUpAngle = 1.0471976f;
    float FlyUpDistance = 40.0f / 3.0f;
    float Acceleration = 10.0f;
    float PrecalcWeight = 0.0f;
    float TargetLostDestroyDelay = 40.0f;
    float TargetNearDistTrigger = 10.0f / 3.0f;
    float TargetFarDistTrigger = 10.0f;
    float FlightHeight = 40.0f / 3.0f;
    float CruiseNearDistTrigger = 20.0f;
    int32 ReconCircles = 2;
};
G_RTTI_CLASS(GPProjectileDriver)

class GPHelicopterDriver : public GPDriver
{
public:
    GPHelicopterDriver()
    {
        DriverKind = KindHelicopter;
        LocalRouteRadius = 200.0f / 3.0f;
    }
    GDriver* CreateDriver(GUnit* unit) override;

    float VerticalAcceleration = 0.0f;
    float Altitude = 0.0f;

protected:
    // 3 m whatever the speeds.
    float ComputeTurnRadius() const override { return 2.0f; }
};
G_RTTI_CLASS(GPHelicopterDriver)

class GPBoatDriver : public GPDriver
{
public:
    GPBoatDriver()
    {
        DriverKind = KindBoat;
        LocalRouteRadius = 200.0f / 3.0f;
    }
    GDriver* CreateDriver(GUnit* unit) override;

    float TurnFactor = 0.0f;
    float StrafeFactor = 0.0f;

protected:
    float ComputeTurnRadius() const override;
};
G_RTTI_CLASS(GPBoatDriver)

class GPTransportAirplaneDriver : public GPDriver
{
public:
    GPTransportAirplaneDriver()
    {
        DriverKind = KindTransportAirplane;
        LocalRouteRadius = 0.0f;
    }
    GDriver* CreateDriver(GUnit* unit) override;
};
G_RTTI_CLASS(GPTransportAirplaneDriver)

class GPAssaultAirplaneDriver : public GPDriver
{
public:
    GPAssaultAirplaneDriver()
    {
        DriverKind = KindAssaultAirplane;
        LocalRouteRadius = 0.0f;
    }
    GDriver* CreateDriver(GUnit* unit) override;

    float FlightHeight = 0.0f;
};
G_RTTI_CLASS(GPAssaultAirplaneDriver)
