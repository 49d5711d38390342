#pragma once
// GUnitAnimation: the controller that drives a live unit's model on behalf
// of its state. A unit whose prototype names an animation prototype owns
// one, made by that prototype; the kinds (walkers, vehicles, ...) replace
// the base's empty Start and Refresh.
//
// The length of a stance change and the saved counters below are lock-step
// state: every random number comes from the world's generator.
//
// Names the models provide (the data contract with the art): "%s_stand%s"
// and "%s_move%s" (state text, sub-state), "%s_stand" (state text), whose
// intro times a stance change that has no "%s_to_%s" (old state text, new
// state text). A missing sequence is never an error.

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/BaseString.h"
#include "game/units/unit/UnitTypes.h"

class GIModel;
class GPUnitAnimation;
class GUnit;

class GUnitAnimation
{
public:
    // Draws this unit's playback speed: 0.8 + 0.4 x r / 32768, one draw.
    GUnitAnimation(GUnit* unit, GPUnitAnimation* prototype);
    GUnitAnimation(const GUnitAnimation&) = delete;
    GUnitAnimation& operator=(const GUnitAnimation&) = delete;
    virtual ~GUnitAnimation() = default;

    // The unit has a new model (created, replaced or restored).
    virtual void Start(GIModel* model) { (void)model; }
    // Once a logic frame while the unit has a model: the base puts the
    // model where the unit stands, turned to its heading.
    virtual void Refresh();
    virtual void StartDeath() {}
    virtual void Translate(float a, float b, float c) { (void)a, (void)b, (void)c; }
    virtual float GetStateMoveSpeed(int32 state) const { return (void)state, 0.0f; }
    virtual float GetStateSpinSpeed(int32 state) const { return (void)state, 0.0f; }
    virtual void SetPreviousYaw(float yaw) { (void)yaw; }
    virtual bool IsAnimationHeld() const { return false; }
    virtual void SetAnimationHeld(bool held) { (void)held; }
    // How the local player sees the model under the fog of war: a heard or
    // radar-spotted enemy the player has not seen pulses as a ghost, a
    // known unit is opaque, any other is invisible.
    virtual void RefreshVisibility(GIModel* model);
    virtual void SetStartSpecialGunnerAnim(int32 gunnerType) { (void)gunnerType; }
    virtual GPUnitAnimation* GetPrototype() const { return Prototype; }
    virtual void MoveToPointAndLand(const GPoint3& point) { (void)point; }
    virtual void FinishWreckLanding(const GPoint3& point) { (void)point; }

    // "%s_stand%s" and "%s_move%s" of the active state and sub-state.
    GBaseString<char> GetStandName() const;
    GBaseString<char> GetMoveName() const;
    // "%s_stand" of the state; empty when the prototype does not describe
    // it. A negative state is a broken invariant (fatal).
    GBaseString<char> GetUnitStateStandText_From_Number(GUnitState state) const;
    // "%s_to_%s" from the old state to the active one; empty without a
    // change.
    GBaseString<char> GetUnitStateChangingText() const;
    // The state the prototype names so; UNITSTATE_NORMAL when none does.
    GUnitState GetUnitStateByText(const GBaseString<char>& name) const;
    // Plays the stand of the active state and waits 60 to 119 frames for
    // the next idle; nothing (no draw) for an undescribed state.
    void StartStand(bool blend);
    // Logic frames a change into the active state takes, at this unit's
    // speed: the transition's length, else the intro of the new stand.
    int32 GetStateChangeFrames() const;
    // Advances the current sequence by the distance the unit moved.
    void AdvanceByDistance();

    // --- The record (saved with the unit). ----------------------------------
    float AnimationSpeedMultiplier = 1.0f;
    int32 IdleCounter = 0;
    bool StartFightAnimation = false;
    bool StartStateChangingAnimation = false;

    // --- Saved kinds of controller ----
    // The record type of the controller's saved state: its kind's own when
    // the kind saves more than the base.
    virtual const GRTTITypeDesc* GetSavedRecordType() const;
    // Set when a saved game has just filled the record: the next Start
    // keeps the counters it read (not saved).
    bool Restoring = false;

protected:
    GBaseString<char> StateText(GUnitState state) const;
    GIModel* GetModel() const;

    GUnit* Unit = nullptr;
    GPUnitAnimation* Prototype = nullptr;
};
G_RTTI_CLASS(GUnitAnimation)
