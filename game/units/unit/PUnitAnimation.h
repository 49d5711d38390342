#pragma once
// Animation prototypes and running gear: the records a ".unit" file gives
// for the controller that drives a unit's model. The controllers, and what
// Load derives from the model, are built with the animation code.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/units/unit/UnitTypes.h"

class GPUnit;
class GUnit;
class GUnitAnimation;

// One walker state, indexed by GUnitState. Only the speeds come from files;
// the counts are taken from the model.
struct GPWalkerStateProperties
{
    int32 IdleCount = 0;
    int32 IdleRelaxCount = 0;
    int32 DriverIdleCount = 0;
    int32 MgIdleCount = 0;
    int32 Sitgun1IdleCount = 0;
    int32 Sitgun2IdleCount = 0;
    int32 FightCount = 0;
    int32 DieBoomCount = 0;
    int32 DieFireCount = 0;
    int32 DieCount = 0;
    int32 StressCount = 0;
    // World units per frame and radians per frame (km/h, degrees a second).
    float MoveSpeed = 10.0f / 3.6f / 1.5f / 20.0f;
    float SpinSpeed = 60.0f * 0.017453292f / 20.0f;
};
G_RTTI_STRUCT(GPWalkerStateProperties)

struct GPWheelProp
{
    GWheelType WheelType = WHEELTYPE_TEXTURE_ROTATED;
    float WheelRadius = 0.0f;
    float WheelU = 0.0f;
    float WheelV = 0.0f;
};
G_RTTI_STRUCT(GPWheelProp)

struct GPCaterpillarBelt
{
    GBaseString<char> Trail;
    float TrailWidth = 0.25f;
    float TrailTextureMovement = 0.0f;
};
G_RTTI_STRUCT(GPCaterpillarBelt)

struct GPRunningGear
{
    GPRunningGear() = default;
    GPRunningGear(const GPRunningGear&) = delete;
    GPRunningGear& operator=(const GPRunningGear&) = delete;
    ~GPRunningGear() { delete CaterpillarBelt; }

    float TrackWidth = 1.0f;
    GPCaterpillarBelt* CaterpillarBelt = nullptr;
    GArray<GPWheelProp> Wheels;
};
G_RTTI_STRUCT(GPRunningGear)

class GPUnitAnimation
{
public:
    GPUnitAnimation(const GPUnitAnimation&) = delete;
    GPUnitAnimation& operator=(const GPUnitAnimation&) = delete;
    virtual ~GPUnitAnimation() = default;
    // After the unit prototype's models are loaded.
    virtual void Load(GPUnit* unitPrototype) { (void)unitPrototype; }
    // The controller of a live unit of this prototype; the unit owns it.
    // The kinds' own controllers come with their animation code; until
    // then each kind drives its model with the base controller.
    virtual GUnitAnimation* CreateAnimation(GUnit* unit);

protected:
    // Abstract: a file names one of the kinds.
    GPUnitAnimation() = default;
};
G_RTTI_CLASS(GPUnitAnimation)

class GPWalkerAnimation : public GPUnitAnimation
{
public:
    // Counts each state's variants among the model's sequences.
    void Load(GPUnit* unitPrototype) override;
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
    GArray<GPWalkerStateProperties> StateProperties;
};
G_RTTI_CLASS(GPWalkerAnimation)

class GPContainerAnimation : public GPUnitAnimation
{
public:
    float RadarSpeed = 0.0f;
    float ContainerBoxLength = 1.0f;

protected:
    GPContainerAnimation() = default;
};
G_RTTI_CLASS(GPContainerAnimation)

class GPBuildingAnimation : public GPContainerAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPBuildingAnimation)

class GPVehicleAnimation : public GPContainerAnimation
{
public:
    ~GPVehicleAnimation() override { delete RunningGear; }
    // Derives the spring limits, then names a stance after every sequence
    // of the intact model ending in "_stand" (after the file's own
    // descriptions; a reload rebuilds them rather than adding them again).
    void Load(GPUnit* unitPrototype) override;
    // Ground vehicles only: the kinds that float or fly make their own.
    GUnitAnimation* CreateAnimation(GUnit* unit) override;

    GPRunningGear* RunningGear = nullptr;
    float SpringStrength = 0.0f;
    float SpringDecay = 0.0f;
    float SpringScale = 0.0f;
    float RodSpringStrength = 0.0f;
    float RodSpringDecay = 0.0f;
    float RodSpringScale = 0.0f;
    float MaxSpringAngle = 0.0f;
    // Derived by Load: tan(MaxSpringAngle) and its square.
    float MaxSpringOffset = 0.0f;
    float MaxSpringOffsetSq = 0.0f;

private:
    // How many state descriptions the file gave, -1 before the first Load.
    int32 FileStateCount = -1;
};
G_RTTI_CLASS(GPVehicleAnimation)

class GPBoatAnimation : public GPVehicleAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPBoatAnimation)

class GPHelicopterAnimation : public GPVehicleAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
    float OnGroundAngle = 0.0f;
    float ForwardBackwardTiltConstant = 0.4f;
    float LeftRightTiltConstant = 0.8f;
};
G_RTTI_CLASS(GPHelicopterAnimation)

class GPTransportAirplaneAnimation : public GPVehicleAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
    float RampAngleLimit = 0.0f;
};
G_RTTI_CLASS(GPTransportAirplaneAnimation)

class GPAssaultAirplaneAnimation : public GPVehicleAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPAssaultAirplaneAnimation)

class GPProjectileAnimation : public GPUnitAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPProjectileAnimation)

class GPWasterAnimation : public GPUnitAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPWasterAnimation)

class GPEquipmentAnimation : public GPUnitAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPEquipmentAnimation)

class GPCoverpointAnimation : public GPUnitAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPCoverpointAnimation)

class GPMineAnimation : public GPUnitAnimation
{
public:
    GUnitAnimation* CreateAnimation(GUnit* unit) override;
};
G_RTTI_CLASS(GPMineAnimation)
