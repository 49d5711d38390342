#pragma once
// GBoatAnimation: boats and ferries float level on the water whatever the
// ground under them; a docked ferry lowers the ramp that faces its dock
// ("ramp0" at the bow, "ramp1" abeam or astern of the dock) and raises it
// again when it leaves. A killed boat falls to its wreck as aircraft do.

#include "game/units/animation/AircraftAnimation.h"

class GPBoatAnimation;

class GBoatAnimation : public GWreckFallAnimation
{
public:
    GBoatAnimation(GUnit* unit, GPBoatAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // 1 while ramp 0 / ramp 1 is fully open.
    int32 RampOpen[2] = {0, 0};
    float RampAngle[2] = {0.0f, 0.0f};
    int32 RampNodes[2] = {-1, -1};

private:
    // One frame of the ramps of a ferry.
    void StepRamps(GIModel& model);
};
G_RTTI_CLASS(GBoatAnimation)
