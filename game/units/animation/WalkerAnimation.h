#pragma once
// GWalkerAnimation: the controller of soldiers, heroes, civilians and every
// other unit on foot. It picks the stand, move, strafe, spin, idle, relax,
// fight and tool sequences from the unit's stance and movement, plays stance
// transitions, blends nine aim layers from the main gunner's aim, turns the
// body towards the aim while the legs walk sideways, keeps the feet on the
// ground and lowers a dying body.
//
// A model with the "spin01" node turns into a ragdoll when its unit dies
// (WalkerRagdoll.cpp). The ragdoll is the scene's alone: its bones are
// never read back, and the unit's place sinks as it would without one, so
// machines with and without physics stay in lock step.
//
// Names the models provide besides the base's: "%s_idle%d%s",
// "%s_idle_relax%d%s", "%s_fight%d%s", "%s_gunner%d_fight%d%s",
// "%s_heal%s", "%s_repair%s", "%s_mine%s", "%s_spin_right%s",
// "%s_spin_left%s", "%s_die%d%s", "%s_die_boom%d%s", "%s_die_fire%d%s",
// the move name with "_right", "_left" or "_backward", "normal_ammo",
// "normal_stand_civil" and the aim layers' sequences (kAimLayers).
//
// Every random number comes from the world's generator: idles and deaths
// are lock-step state.

#include "engine/scene/CharacterBone.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/base/GameVariables.h"

class GGunner;
class GPWalkerAnimation;

class GWalkerAnimation : public GUnitAnimation
{
public:
    GWalkerAnimation(GUnit* unit, GPWalkerAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;
    void StartDeath() override;
    float GetStateMoveSpeed(int32 state) const override;
    float GetStateSpinSpeed(int32 state) const override;
    void SetPreviousYaw(float yaw) override { PreviousYaw = yaw; }
    bool IsAnimationHeld() const override { return AnimationHeld; }
    void SetAnimationHeld(bool held) override { AnimationHeld = held; }
    void RefreshVisibility(GIModel* model) override;
    void SetStartSpecialGunnerAnim(int32 gunnerType) override { StartSpecialGunnerAnim = gunnerType; }
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // The heading the body shows: the unit's heading less the quarter
    // turns of the walking direction.
    float GetBodyYaw() const;

    // The move sequence towards the unit's last step as seen from a
    // facing: 0 forward, 1 "_right", 2 "_backward", 3 "_left".
    static int32 MoveDirectionFor(float facing, float travel);

    // The nine aim layers: base, positive and negative sequence.
    static constexpr int32 kAimLayerCount = 9;
    static const char* const kAimLayers[kAimLayerCount][3];
    // The blends the aim layers take now (also what RefreshAimLayers sets).
    void ComputeAimBlends(float pitch, float yaw, float out[kAimLayerCount]) const;

    // Saved beside the base's record: a game loaded in the middle of an
    // idle, a sideways walk or a tool animation goes on as the one that
    // was never saved.
    int32 RelaxCounter = 0;
    bool RagdollActive = false;
    int32 StartSpecialGunnerAnim = -1;
    bool CivilPosePending = false;
    int32 PreviousMoveDirection = 0;
    int32 MoveDirection = 0;
    int32 AnimationMode = 0;
    // 42 (no angle) when the body turns from the unit's heading.
    float PreviousYaw = 42.0f;
    bool AnimationHeld = false;
    // Not saved: rebuilt by Start.
    bool LayersAdded = false;
    // Start has just run: the model is only placed until the first frame.
    bool JustStarted = false;
    // The body of a replaced model was a ragdoll: the new one becomes one
    // once it is placed.
    bool RagdollPending = false;

    // The ten capsule bones of the ragdoll, "l" before "r".
    static GArray<GCharacterBoneDesc> RagdollBones();
    // The push the root bone takes from the killing blow: none for gas,
    // 400 for armour-piercing and explosive hits, 150 for the rest, away
    // from the blow's point (a zero vector when the point is the body's).
    static GVector3 RagdollImpulse(const GVector3& chest, const GVector3& blow, GWeaponType weapon);

private:
    void ResetRelaxCounter();
    void StartMoveState();
    int32 StartMove(float facing);
    void RefreshStandOrMove();
    void StartFight();
    void StartSpecialGunnerAnimation();
    void RefreshAimLayers();
    void RefreshBodyYaw();
    // The model's bones become capsules of the scene's physics; with push,
    // the root bone takes the killing blow. Nothing when the scene builds
    // no character.
    void CreateRagdoll(bool push);
    // Feet on the ground and the dying body's sinking (the model follows
    // when given); true while dying.
    bool SinkBody(GIModel* model);
    bool HasAimingWeapon() const;
    const GGunner* GetAimingMainGunner() const;
    float SequenceProgress() const;
    int32 SequenceFrames(const GBaseString<char>& name) const;
    bool IsChangingWeapon() const;
    bool CarriesTool() const;
    bool InVehicleStance() const;
    int32 DrawVariant(int32 count);
    void Advance(float seconds);

    GPWalkerAnimation* WalkerPrototype = nullptr;
};
G_RTTI_CLASS(GWalkerAnimation)
