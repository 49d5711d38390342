// The records of the animation prototypes' and running gear's ".unit" keys.

#include "game/units/unit/PUnitAnimation.h"

#include <cstring>

#include "core/math/Elementary.h"
#include "engine/include/IEngine.h"
#include "game/units/unit/PUnit.h"

// Appends one state for each model sequence whose name ends in "_stand", after the states already
// listed in the prototype. It can run again on the same prototype, because what an earlier run
// added is cut off first. MaxSpringAngle must be set before the call.
void GPVehicleAnimation::Load(GPUnit* unitPrototype)
{
    // The angle limit is kept as a tangent, together with its square: a tangent of 0.5 gives 0.5
    // and 0.25. Both are worked out only here, so a later change of the angle has no effect on
    // them until the next Load.
    MaxSpringOffset = GMath::Tan(MaxSpringAngle);
    MaxSpringOffsetSq = MaxSpringOffset * MaxSpringOffset;

    GArray<GUnitStateDescription>& states = unitPrototype->UnitStateDescriptions;
    // A negative count marks the first run, when the list holds none of the states added below.
    // With 3 states then and 2 added, the list has 5; the next run cuts it back to 3 before adding
    // again.
    if (FileStateCount < 0)
        FileStateCount = states.GetCount();
    // Removing from the end leaves the earlier states at their places in the list.
    while (states.GetCount() > FileStateCount)
        states.Remove(states.GetCount() - 1);
    GIEngine* engine = unitPrototype->GetResourceEngine();
    // Without an engine or a model the list keeps only its first FileStateCount states, since the
    // cut has already been made.
    if (engine == nullptr || unitPrototype->ModelHandle == 0)
        return;
    GArray<GBaseString<char>> sequences;
    engine->GetModelSequenceNames(unitPrototype->ModelHandle, sequences);
    constexpr size_t kSuffix = 6; // "_stand"
    for (const GBaseString<char>& sequence : sequences)
    {
        const char* name = sequence.CStr() != nullptr ? sequence.CStr() : "";
        const size_t length = std::strlen(name);
        // The length test must come first, or the pointer to the suffix could start before the
        // name.
        if (length < kSuffix || std::strcmp(name + length - kSuffix, "_stand") != 0)
            continue;
        GUnitStateDescription description;
        // The state's name is what stands before the suffix: "abc_stand" has 9 characters, so the
        // first 3 are kept.
        description.Name = GBaseString<char>(name, unsigned(length - kSuffix));
        description.State = UNITSTATE_NORMAL;
        // Added states follow the earlier ones, and GUnitAnimation::GetUnitStateByText takes the
        // first match, so an earlier state wins over an added one of the same name.
        states.Add(description);
    }
}

G_RTTI_DESCRIBE(GPWalkerStateProperties)
{
    G_RTTI_MEMBER(MoveSpeed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(SpinSpeed, GRTTIKind::FloatDegs);
}

G_RTTI_DESCRIBE(GPWheelProp)
{
    G_RTTI_MEMBER(WheelType);
    G_RTTI_MEMBER(WheelRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(WheelU);
    G_RTTI_MEMBER(WheelV);
}

G_RTTI_DESCRIBE(GPCaterpillarBelt)
{
    G_RTTI_MEMBER(Trail, GRTTIKind::MaterialFileName);
    G_RTTI_MEMBER(TrailWidth, GRTTIKind::FloatM);
    G_RTTI_MEMBER(TrailTextureMovement);
}

G_RTTI_DESCRIBE(GPRunningGear)
{
    G_RTTI_MEMBER(TrackWidth, GRTTIKind::FloatM);
    G_RTTI_MEMBER(CaterpillarBelt);
    G_RTTI_MEMBER(Wheels);
}

G_RTTI_DESCRIBE(GPUnitAnimation)
{
    // The list names the deeper descendants too, not just the direct children: GPBoatAnimation
    // stands here, under GPContainerAnimation and under GPVehicleAnimation.
    rtti.Children<GPWalkerAnimation, GPContainerAnimation, GPBuildingAnimation, GPVehicleAnimation,
                  GPBoatAnimation, GPHelicopterAnimation, GPTransportAirplaneAnimation, GPAssaultAirplaneAnimation,
                  GPProjectileAnimation, GPWasterAnimation, GPEquipmentAnimation, GPCoverpointAnimation,
                  GPMineAnimation>();
}

G_RTTI_DESCRIBE(GPWalkerAnimation)
{
    rtti.Base<GPUnitAnimation>();
    G_RTTI_MEMBER(StateProperties);
}

G_RTTI_DESCRIBE(GPContainerAnimation)
{
    rtti.Base<GPUnitAnimation>();
    rtti.Children<GPBuildingAnimation, GPVehicleAnimation, GPBoatAnimation, GPHelicopterAnimation,
                  GPTransportAirplaneAnimation, GPAssaultAirplaneAnimation>();
    G_RTTI_MEMBER(RadarSpeed);
    G_RTTI_MEMBER(ContainerBoxLength);
}

G_RTTI_DESCRIBE(GPBuildingAnimation)
{
    rtti.Base<GPContainerAnimation>();
}

G_RTTI_DESCRIBE(GPVehicleAnimation)
{
    rtti.Base<GPContainerAnimation>();
    rtti.Children<GPBoatAnimation, GPHelicopterAnimation, GPTransportAirplaneAnimation, GPAssaultAirplaneAnimation>();
    G_RTTI_MEMBER(RunningGear);
    G_RTTI_MEMBER(SpringStrength);
    G_RTTI_MEMBER(SpringDecay);
    G_RTTI_MEMBER(SpringScale);
    G_RTTI_MEMBER(RodSpringStrength);
    G_RTTI_MEMBER(RodSpringDecay);
    G_RTTI_MEMBER(RodSpringScale);
    // Load derives MaxSpringOffset and MaxSpringOffsetSq from this value, so neither is a member
    // of the record.
    G_RTTI_MEMBER(MaxSpringAngle, GRTTIKind::FloatDeg);
}

G_RTTI_DESCRIBE(GPBoatAnimation)
{
    rtti.Base<GPVehicleAnimation>();
}

G_RTTI_DESCRIBE(GPHelicopterAnimation)
{
    rtti.Base<GPVehicleAnimation>();
    G_RTTI_MEMBER(OnGroundAngle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(ForwardBackwardTiltConstant);
    G_RTTI_MEMBER(LeftRightTiltConstant);
}

G_RTTI_DESCRIBE(GPTransportAirplaneAnimation)
{
    rtti.Base<GPVehicleAnimation>();
    G_RTTI_MEMBER(RampAngleLimit, GRTTIKind::FloatDeg);
}

G_RTTI_DESCRIBE(GPAssaultAirplaneAnimation)
{
    rtti.Base<GPVehicleAnimation>();
}

G_RTTI_DESCRIBE(GPProjectileAnimation)
{
    rtti.Base<GPUnitAnimation>();
}

G_RTTI_DESCRIBE(GPWasterAnimation)
{
    rtti.Base<GPUnitAnimation>();
}

G_RTTI_DESCRIBE(GPEquipmentAnimation)
{
    rtti.Base<GPUnitAnimation>();
}

G_RTTI_DESCRIBE(GPCoverpointAnimation)
{
    rtti.Base<GPUnitAnimation>();
}

G_RTTI_DESCRIBE(GPMineAnimation)
{
    rtti.Base<GPUnitAnimation>();
}
