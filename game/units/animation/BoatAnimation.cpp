// Boats and ferries: floating, the ferry's ramps at a dock, the wreck.

#include "game/units/animation/BoatAnimation.h"

#include <cmath>

#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// A ramp turns 0.04 a frame: open (1.4) in 35 frames. A ramp within half
// a step of its end is there (35 float steps of 0.04 fall short of 1.4).
constexpr float kRampStep = 0.04f;
constexpr float kRampOpen = 1.4f;
constexpr float kRampNear = kRampStep * 0.5f;
// Abeam within float rounding counts as abeam.
constexpr float kBeamSlack = 1e-5f;
// The model's sway flag: boats rock on the water, a docked ferry holds
// still.
constexpr uint32 kSwayFlag = 0x40;
} // namespace

GUnitAnimation* GPBoatAnimation::CreateAnimation(GUnit* unit)
{
    return new GBoatAnimation(unit, this);
}

GBoatAnimation::GBoatAnimation(GUnit* unit, GPBoatAnimation* prototype) : GWreckFallAnimation(unit, prototype) {}

void GBoatAnimation::Start(GIModel* model)
{
    GWreckFallAnimation::Start(model);
    RampNodes[0] = model != nullptr ? model->FindNode("ramp0") : -1;
    RampNodes[1] = model != nullptr ? model->FindNode("ramp1") : -1;
    if (model == nullptr)
        return;
    model->SetFlags(model->GetFlags() | kSwayFlag);
    for (int i = 0; i < 2; ++i)
        if (RampNodes[i] >= 0)
            model->SetNodeRotationFromAngles(RampNodes[i], RampAngle[i], 0.0f);
}

void GBoatAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    if (WreckPhase != 0)
    {
        if (WreckPhase < 3)
            StepWreck(*model);
        return;
    }
    // The refresh that making a loaded game's model runs shows the saved
    // ramps without a step.
    const bool restored = RestoredPose;
    GWreckFallAnimation::Refresh();
    GUnit& unit = *Unit;
    unit.Pos.y = unit.GetWorld().GetWaterHeight(unit.Pos.x, unit.Pos.z);
    PlaceLevel(*model, unit.Pos, unit.Dir);
    if (unit.GetPrototype()->UnitType == UNITTYPE_FERRY && !restored)
        StepRamps(*model);
}

void GBoatAnimation::StepRamps(GIModel& model)
{
    GUnit& unit = *Unit;
    auto* ferry = dynamic_cast<GVehicleUnit*>(&unit);
    if (ferry == nullptr || ferry->DockUnitIdx < -1)
        return;
    // A dock index that names no live dock (a saved game or a map may hold
    // one) counts as undocked.
    const auto* dock = dynamic_cast<const GDockUnit*>(unit.GetWorld().GetUnit(ferry->DockUnitIdx));
    if (dock != nullptr && (dock->Dying || dock->Dead))
        dock = nullptr;
    int ramp = -1;
    if (dock != nullptr)
    {
        model.SetFlags(model.GetFlags() & ~kSwayFlag);
        float a = std::fabs(GMath::Atan2(dock->Pos.x - unit.Pos.x, dock->Pos.z - unit.Pos.z) - unit.Dir);
        if (a > kPi)
            a = 2.0f * kPi - a;
        ramp = a >= kPi * 0.5f - kBeamSlack ? 1 : 0;
        if (RampOpen[ramp] != 0 || RampNodes[ramp] < 0)
            return;
        if ((RampAngle[ramp] += kRampStep) > kRampOpen - kRampNear)
        {
            RampAngle[ramp] = kRampOpen;
            RampOpen[ramp] = 1;
        }
    }
    else
    {
        model.SetFlags(model.GetFlags() | kSwayFlag);
        ramp = RampOpen[0] != 0 ? 0 : RampOpen[1] != 0 ? 1 : -1;
        if (ramp < 0 || RampNodes[ramp] < 0)
            return;
        if ((RampAngle[ramp] -= kRampStep) < kRampNear)
        {
            RampAngle[ramp] = 0.0f;
            RampOpen[ramp] = 0;
        }
    }
    model.SetNodeRotationFromAngles(RampNodes[ramp], RampAngle[ramp], 0.0f);
}

const GRTTITypeDesc* GBoatAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GBoatAnimation>();
}

G_RTTI_DESCRIBE(GBoatAnimation)
{
    rtti.Base<GWreckFallAnimation>();
    G_RTTI_MEMBER(RampOpen);
    G_RTTI_MEMBER(RampAngle);
}
