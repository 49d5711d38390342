// Vehicle stances: the stepped transitions into and out of the fire
// position, the dug-in stance and the supply mode, the stances set at once,
// and the model's stance parts (morphers), sequence and earth mound when a
// model is made.
//
// A transition runs in phases kept in StateChangePhase, one step a logic
// frame; the model's unnamed sequence is stepped 0.05 s a frame and counted
// against its length x 20, so a saved game resumes a transition where the
// counters stand.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Transform.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/world/map/Angle.h"
#include "game/world/base/World.h"

namespace
{
constexpr float kStep = 0.05f;
constexpr float kBearerRaised = -0.4f;
// Supply gear unfolds only after this many frames of the sequence.
constexpr int32 kSupplyMorphFrames = 20;
// The earth mound of a dug-in vehicle: how deep it starts below the hull,
// how far it moves a frame, and the turns that work the hull into it.
constexpr float kCoverDepth = 0.85f;
constexpr float kCoverStep = 0.01f;
constexpr float kDigHeadingTolerance = 0.1f;
constexpr float kDigRocking = 0.2f;
constexpr const char* kDigInCoverModel = "effects_data/digin.4DP";

bool IsFixedOrder(const GTarget* order)
{
    return order != nullptr && (order->Task == TARGET_TASK_MOVE || order->Task == TARGET_TASK_ATTACK_MOVE ||
                                order->Task == TARGET_TASK_ATTACK);
}
} // namespace

GVehicleAnimation* GVehicleUnit::GetVehicleAnimation() const
{
    return dynamic_cast<GVehicleAnimation*>(Animation);
}

void GVehicleUnit::SetMorphers(bool visible, bool fade)
{
    if (GVehicleAnimation* animation = GetVehicleAnimation())
        animation->SetMorpherState(visible, fade);
}

int32 GVehicleUnit::GetStanceSequenceFrames() const
{
    if (Model == nullptr)
        return 0;
    return int32(std::lround(Model->GetSequenceLength("") * 20.0f));
}

void GVehicleUnit::StepStanceSequence(int32& counter, int32 direction)
{
    counter += direction;
    if (Model != nullptr)
        Model->AdvanceSequence(kStep * float(direction));
}

bool GVehicleUnit::CanTakeFirePosition() const
{
    for (const GUnitStateDescription& description : Prototype->UnitStateDescriptions)
        if (description.State == UNITSTATE_FIREPOSITION)
            return true;
    return false;
}

void GVehicleUnit::RefreshStateChange()
{
    GUnitStateProperties& states = UnitStateProperties;
    if (states.StartStateChanging && ChangeUnitStateDelay == 0)
    {
        if ((states.ActiveState == UNITSTATE_DUG_IN_GROUND || states.OldState == UNITSTATE_DUG_IN_GROUND) &&
            !states.StateChanging)
            PreDigDir = Dir;
        states.StartStateChanging = false;
        states.StateChanging = true;
        UpdateMoveState();
        if (Animation != nullptr)
            Animation->StartStateChangingAnimation = true;
        if (!CanMoveInState())
            ClearActiveDriverTarget();
        else if (states.OldState == UNITSTATE_FIREPOSITION)
        {
            RefreshGunnerTasks();
            Cloaked = false;
        }
        if (states.OldState == UNITSTATE_SUPPLYMODE && states.ActiveState == UNITSTATE_NORMAL)
            RecallEngineersUpToLimit();
    }
    if (!states.StateChanging)
        return;
    if (StepStanceChange())
        FinishStanceChange();
}

bool GVehicleUnit::StepStanceChange()
{
    GUnitStateProperties& states = UnitStateProperties;
    int32& phase = states.StateChangePhase;
    // Without a gun on a mount only the bearers move: the step is done
    // when they reach their end (waiting for a barrel that is not there
    // would hold the stance change for ever).
    auto bearerAndGun = [&](bool raise) {
        const bool done = StepBearerAndGun(raise);
        if (!Gunners.IsEmpty() && Gunners[0]->GetOwnPrototype()->MountNode >= 0)
            return done;
        return raise ? states.BearerHeight <= kBearerRaised : states.BearerHeight >= 0.0f;
    };
    if (states.ActiveState == UNITSTATE_FIREPOSITION)
    {
        if (phase == 0)
        {
            if (StepGunMountAngle(true, false))
                phase = 1;
            return false;
        }
        if (phase == 1)
        {
            if (MoveSpeed != 0.0f || TurnSpeed != 0.0f || !bearerAndGun(true))
                return false;
            SetMorphers(true, true);
            CamouflageChangingCounter = 0;
            phase = 2;
            return false;
        }
        if (CamouflageChangingCounter != GetStanceSequenceFrames())
        {
            StepStanceSequence(CamouflageChangingCounter, 1);
            return false;
        }
        return true;
    }
    if (states.OldState == UNITSTATE_FIREPOSITION)
    {
        if (phase == 0)
        {
            SetMorphers(false, true);
            phase = 1;
            return false;
        }
        if (phase == 1)
        {
            const GVehicleAnimation* animation = GetVehicleAnimation();
            if ((animation == nullptr || !animation->HasMorphers()) && CamouflageChangingCounter > 1)
            {
                StepStanceSequence(CamouflageChangingCounter, -1);
                return false;
            }
            if (bearerAndGun(false))
                phase = 2;
            return false;
        }
        return StepGunMountAngle(false, false);
    }
    if (states.ActiveState == UNITSTATE_DUG_IN_GROUND)
        return StepDigging(true);
    if (states.OldState == UNITSTATE_DUG_IN_GROUND)
        return StepDigging(false);
    if (states.ActiveState == UNITSTATE_SUPPLYMODE)
    {
        if (phase == 0 && SupplyPackingCounter > kSupplyMorphFrames)
        {
            SetMorphers(true, true);
            phase = 1;
        }
        if (SupplyPackingCounter < 0)
            SupplyPackingCounter = 0;
        if (SupplyPackingCounter != GetStanceSequenceFrames())
        {
            StepStanceSequence(SupplyPackingCounter, 1);
            return false;
        }
        // A sequence shorter than the wait still shows the gear at the end.
        if (phase == 0)
            SetMorphers(true, true);
        return true;
    }
    if (states.OldState == UNITSTATE_SUPPLYMODE)
    {
        if (phase == 0)
        {
            SetMorphers(false, true);
            phase = 1;
            return false;
        }
        if (SupplyPackingCounter > 1)
        {
            StepStanceSequence(SupplyPackingCounter, -1);
            return false;
        }
        return true;
    }
    return true;
}

bool GVehicleUnit::StepDigging(bool in)
{
    GUnitStateProperties& states = UnitStateProperties;
    int32& phase = states.StateChangePhase;
    if (phase == 0)
    {
        if (in && (MoveSpeed != 0.0f || TurnSpeed != 0.0f))
            return false;
        ActDigDir = Dir;
        phase = 1;
        DigRotateCounter = 1;
        // The earth flies from here until the change ends: the unit's
        // lasting effects follow this phase (presentation).
        if (in && !DigInCoverPresent)
        {
            DigInCoverModelPosition = GPoint3(Pos.x, Pos.y - kCoverDepth, Pos.z);
            DigInCoverPresent = true;
            CreateDigInCoverModel();
        }
        return false;
    }
    if (phase == 3)
        return GAngle::Distance(Dir, ActDigDir) < kDigHeadingTolerance;
    float& coverY = DigInCoverModelPosition.y;
    if (phase == 1)
    {
        // The work ends on the frame the mound reaches its place.
        if (in && coverY < Pos.y)
            coverY += kCoverStep;
        else if (!in && coverY > Pos.y - kCoverDepth)
            coverY -= kCoverStep;
        if (in ? !(coverY < Pos.y) : !(coverY > Pos.y - kCoverDepth))
        {
            if (!in)
            {
                DigInCoverPresent = false;
                ReleaseDigInCoverModel();
            }
            phase = 2;
        }
    }
    if (GAngle::Distance(Dir, ActDigDir) >= kDigHeadingTolerance)
        return false;
    GDriver* driver = GetActiveDriver();
    if (phase == 2)
    {
        phase = 3;
        ActDigDir = PreDigDir;
    }
    else if (driver != nullptr)
    {
        // The hull rocks a little to each side of its heading while the
        // mound rises or sinks; without a driver it keeps still.
        ActDigDir = WrapHeading(PreDigDir + ((DigRotateCounter & 1) != 0 ? kDigRocking : -kDigRocking));
    }
    ++DigRotateCounter;
    if (driver != nullptr)
    {
        GTarget* turn = new GTarget(TARGET_TASK_MOVE);
        turn->SetPointAndDir(Pos, ActDigDir);
        driver->SetTarget(turn);
        turn->Release();
    }
    return false;
}

void GVehicleUnit::CreateDigInCoverModel()
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || DigInCoverModel != nullptr)
        return;
    DigInCoverModel = scene->CreateModelByName(kDigInCoverModel, UnitModelScale, 1, 0);
    if (DigInCoverModel == nullptr)
        GLogger::Panic("Unable to create DigInCoverModel!");
    GTransform transform;
    transform.SetRotationHeadingSlopeY(Dir, 0.0f, 0.0f);
    DigInCoverModel->SetPositionAndRotation(DigInCoverModelPosition, transform.Rotation);
}

void GVehicleUnit::ReleaseDigInCoverModel()
{
    if (DigInCoverModel == nullptr)
        return;
    DigInCoverModel->Release();
    DigInCoverModel = nullptr;
}

void GVehicleUnit::FinishStanceChange()
{
    GUnitStateProperties& states = UnitStateProperties;
    states.StateChanging = false;
    UpdateMoveState();
    // The camouflage goes with the fire position (the start of the change
    // clears it only for a unit free to move).
    if (states.ActiveState == UNITSTATE_FIREPOSITION)
        Cloaked = true;
    else if (states.OldState == UNITSTATE_FIREPOSITION)
        Cloaked = false;
    if (CurrentTarget != nullptr && CurrentTarget->Task == TARGET_TASK_CHANGE_UNITSTATE)
    {
        ClearCurrentTarget();
        if (PrimaryTarget != nullptr && PrimaryTarget->Task == TARGET_TASK_CHANGE_UNITSTATE)
            HoldTarget(PrimaryTarget, nullptr);
    }
    if (PrimaryTarget != nullptr && CurrentTarget == nullptr)
        ApplyTarget(PrimaryTarget);
    else if (IsFixedOrder(CurrentTarget) && CanMoveInState())
        if (GDriver* driver = GetActiveDriver())
            driver->SetTarget(CurrentTarget);
}

void GVehicleUnit::SetUnitStateImmediately(GUnitState state)
{
    GUnitStateProperties& states = UnitStateProperties;
    const GUnitState old = states.ActiveState;
    GGunner* first = Gunners.IsEmpty() ? nullptr : Gunners[0];
    if (state == UNITSTATE_NORMAL && old == UNITSTATE_SUPPLYMODE)
    {
        if (Model != nullptr)
            Model->RestartSequence(false);
        SupplyPackingCounter = -1;
        SetMorphers(false, false);
    }
    else if (state == UNITSTATE_NORMAL && old == UNITSTATE_FIREPOSITION)
    {
        SetMorphers(false, false);
        if (first != nullptr)
            first->LowerBarrel(true);
        StepGunMountAngle(false, true);
        CamouflageChangingCounter = -1;
    }
    else if (state == UNITSTATE_DUG_IN_GROUND && old != state)
    {
        // On the ground where the hull stands (a mound at height 0 would
        // hang in the air or sink out of sight on any hill).
        DigInCoverModelPosition = GPoint3(Pos.x, Pos.y, Pos.z);
        DigInCoverPresent = true;
        CreateDigInCoverModel();
    }
    else if (state == UNITSTATE_NORMAL && old == UNITSTATE_DUG_IN_GROUND)
    {
        DigInCoverPresent = false;
        ReleaseDigInCoverModel();
    }
    else if (state == UNITSTATE_SUPPLYMODE && old != state)
    {
        SupplyPackingCounter = GetStanceSequenceFrames();
        if (Model != nullptr)
            Model->AdvanceSequence(float(SupplyPackingCounter) * kStep);
        SetMorphers(true, false);
    }
    else if (state == UNITSTATE_FIREPOSITION && old != state)
    {
        SetMorphers(true, false);
        CamouflageChangingCounter = GetStanceSequenceFrames();
        if (Model != nullptr)
            Model->AdvanceSequence(float(CamouflageChangingCounter) * kStep);
        if (first != nullptr)
            first->RaiseToShotAngle(true);
        StepGunMountAngle(true, true);
    }
    // The mount and bearer keep their end values: a gun set in fire
    // position shows its mount raised (the stance record is otherwise
    // cleared).
    const float mount = states.GunMountAngle;
    GUnit::SetUnitStateImmediately(state);
    if (state == UNITSTATE_FIREPOSITION)
    {
        states.GunMountAngle = mount;
        states.BearerHeight = kBearerRaised;
    }
}

void GVehicleUnit::RestoreStanceModel()
{
    const GUnitStateProperties& states = UnitStateProperties;
    if (DigInCoverPresent)
        CreateDigInCoverModel();
    if (Model == nullptr)
        return;
    const bool supply = states.ActiveState == UNITSTATE_SUPPLYMODE || states.OldState == UNITSTATE_SUPPLYMODE;
    if (supply && SupplyPackingCounter > 0)
    {
        Model->AdvanceSequence(float(SupplyPackingCounter) * kStep);
        const bool changing = states.StateChanging || states.StartStateChanging;
        if (!changing || states.StateChangePhase >= 1)
            SetMorphers(states.ActiveState == UNITSTATE_SUPPLYMODE, false);
    }
    if (states.ActiveState == UNITSTATE_FIREPOSITION && !states.StateChanging && !states.StartStateChanging)
    {
        UnitStateProperties.BearerHeight = kBearerRaised;
        SetMorphers(true, false);
        if (CamouflageChangingCounter > 0)
            Model->AdvanceSequence(float(CamouflageChangingCounter) * kStep);
        if (!Gunners.IsEmpty())
            Gunners[0]->RaiseToShotAngle(true);
    }
}

void GVehicleUnit::CreateModelAndPlatform()
{
    GUnit::CreateModelAndPlatform();
    if (IsWreck && Prototype->WreckModelHandle != 0 && !Dying)
        UseWreckModel();
    RestoreStanceModel();
}
