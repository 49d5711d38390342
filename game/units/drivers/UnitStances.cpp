// Stances: asking for a change, its run through the transition animation,
// the immediate setting used at placement and loading, which weapon models
// a soldier shows in each stance, and the automatic stance changes of units
// that take fire positions or dig in.
//
// ActiveState holds the new stance from the moment it is asked for; the
// change then waits for ChangeUnitStateDelay, runs for the length of its
// transition and, when done, tells the trigger scripts and lets the order it
// interrupted resume.

#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// The trigger scripts' event kinds of a finished stance change.
constexpr uint32 kEventUnitLaidDown = 9;
constexpr uint32 kEventUnitStoodUp = 10;

bool IsStanceOrder(const GTarget* order)
{
    return order != nullptr && order->Task == TARGET_TASK_CHANGE_UNITSTATE;
}
} // namespace

void GUnit::ChangeUnitState(GUnitState state, bool automatic)
{
    (void)automatic; // the infantry's "temporary" flag; its own override reads it
    GUnitStateProperties& states = UnitStateProperties;
    states.NeededState = state;
    if (state == states.ActiveState)
    {
        // Already there: a stance order is done at once.
        if (IsStanceOrder(CurrentTarget))
            HoldTarget(CurrentTarget, nullptr);
        if (IsStanceOrder(PrimaryTarget))
            HoldTarget(PrimaryTarget, nullptr);
        return;
    }
    states.OldState = states.ActiveState;
    states.ActiveState = state;
    states.StateChangePhase = 0;
    KeepVehicleSubState(state);
    states.StartStateChanging = true;
}

void GUnit::KeepVehicleSubState(GUnitState state)
{
    // A soldier's seat in a vehicle lasts only while he stays in the
    // stance the model calls "vehicle".
    if (!Prototype->IsInfantry() || SubStateString.IsEmpty())
        return;
    const GUnitState vehicle =
        Animation != nullptr ? Animation->GetUnitStateByText(GBaseString<char>("vehicle")) : UNITSTATE_VEHICLE;
    if (state != vehicle)
        SubStateString = GBaseString<char>();
}

void GUnit::RefreshStateChange()
{
    GUnitStateProperties& states = UnitStateProperties;
    if (states.StartStateChanging && ChangeUnitStateDelay == 0)
    {
        states.StartStateChanging = false;
        states.StateChanging = true;
        states.StateChangeCounter = Animation != nullptr ? Animation->GetStateChangeFrames() : 0;
        UpdateMoveState();
        if (Animation != nullptr)
            Animation->StartStateChangingAnimation = true;
    }
    if (states.StateChanging)
    {
        if (states.StateChangeCounter > 0)
        {
            --states.StateChangeCounter;
            return;
        }
        states.StateChanging = false;
        UpdateMoveState();
        GIUnitLogic& logic = GetUnitLogic();
        if (logic.HasGameLogic())
        {
            if (states.ActiveState == UNITSTATE_LAY)
                logic.RaiseUnitEvent(kEventUnitLaidDown, WorldIdx);
            else if (states.ActiveState == UNITSTATE_NORMAL && Prototype->IsInfantry())
                logic.RaiseUnitEvent(kEventUnitStoodUp, WorldIdx);
            // A script may have removed the unit.
            if (World.GetUnit(WorldIdx) != this)
                return;
        }
    }
    // A stance order ends when no change is running or waiting for it;
    // the order it interrupted resumes.
    if (states.StartStateChanging)
        return;
    if (IsStanceOrder(CurrentTarget))
    {
        ClearCurrentTarget();
        if (IsStanceOrder(PrimaryTarget))
            HoldTarget(PrimaryTarget, nullptr);
        if (PrimaryTarget != nullptr && CurrentTarget == nullptr)
            ApplyTarget(PrimaryTarget);
    }
}

void GUnit::SetUnitStateImmediately(GUnitState state)
{
    GUnitStateProperties& states = UnitStateProperties;
    states = GUnitStateProperties();
    states.ActiveState = state;
    RefreshGunnerModelsForState(state);
    states.BackupState = state;
    if (Prototype->IsInfantry())
    {
        KeepVehicleSubState(state);
        if (Animation != nullptr)
            Animation->StartStand(false);
    }
}

void GUnit::RefreshGunnerModelsForState(GUnitState state)
{
    if (!Prototype->IsInfantry())
        return;
    const bool seatedUnarmed =
        state == UNITSTATE_VEHICLE && SubStateString != GBaseString<char>("_kneel");
    for (GGunner* gunner : Gunners)
    {
        GIModel* model = gunner != nullptr ? gunner->GetModel() : nullptr;
        if (model == nullptr)
            continue;
        // Supply and modding kits are carried on the back, never held.
        const GGunnerType type = gunner->GetGunnerType();
        const bool carried = type == GUNNERTYPE_SUPPLY || type == GUNNERTYPE_MODDER;
        model->SetVisible(!seatedUnarmed && !carried);
    }
}

void GUnit::SetStartCustomAnimation(const char* name)
{
    StartCustomAnimation = name != nullptr ? GBaseString<char>(name) : GBaseString<char>();
}

void GUnit::RefreshAutoStance()
{
    const GUnitStateProperties& states = UnitStateProperties;
    auto order = [&](GUnitState state) {
        GTarget* change = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
        change->UnitState = state;
        ApplyTarget(change);
        change->Release();
    };
    auto changingTo = [&](GUnitState state) {
        return (states.StateChanging || states.StartStateChanging) && states.ActiveState == state;
    };
    auto primaryIsCurrent = [&]() {
        return CurrentTarget != nullptr && PrimaryTarget != nullptr && CurrentTarget->IsEqual(PrimaryTarget, false) &&
               !IsStanceOrder(CurrentTarget);
    };
    const int32 self = WorldIdx;
    auto gone = [&]() { return World.GetUnit(self) != this; };

    if (primaryIsCurrent() && !changingTo(UNITSTATE_NORMAL) && CurrentTarget->TargetRange != TARGET_RANGE_OK &&
        !CanMoveInState() && !(states.ActiveState == UNITSTATE_FIREPOSITION && !IsAutoFirePosition()))
    {
        order(UNITSTATE_NORMAL);
        if (gone())
            return;
    }
    if (CanTakeFirePosition() && primaryIsCurrent() && CurrentTarget->TargetRange == TARGET_RANGE_OK &&
        states.ActiveState == UNITSTATE_NORMAL && !changingTo(UNITSTATE_FIREPOSITION))
    {
        order(UNITSTATE_FIREPOSITION);
        if (gone())
            return;
    }
    auto settles = [&](bool wanted, GUnitState state) {
        if (!wanted || IsMoving() || states.ActiveState == state)
            return false;
        return CurrentTarget == nullptr || CurrentTarget->TargetRange == TARGET_RANGE_OK;
    };
    if (settles(IsAutoFirePosition(), UNITSTATE_FIREPOSITION))
    {
        order(UNITSTATE_FIREPOSITION);
        if (gone())
            return;
    }
    if (settles(IsAutoDigIn(), UNITSTATE_DUG_IN_GROUND))
        order(UNITSTATE_DUG_IN_GROUND);
}
