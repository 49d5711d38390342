/*
 * Plays a walking soldier's sequences on his model from his unit's stance, move state and weapon
 * requests. The prototype counts the numbered variants present in the model, and the controller
 * draws among them. Start must run first for a new model: it sets the stand pose and the aim
 * layers, and the next Refresh only places the model. After that each Refresh handles visibility,
 * tint and dying first, then picks one branch (a running state change, a new state change, a
 * custom sequence, or normal standing and moving) and turns the body last. MoveDirection, in
 * quarter turns, links the chosen walk sequence to the body's yaw, so the two must change
 * together.
 */
#include "game/units/animation/WalkerAnimation.h"

#include <cmath>
#include <cstring>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/include/IEngine.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Marks PreviousYaw as holding no heading. Wrapped headings stay within half a turn of zero, so 42
// can't be mistaken for one.
constexpr float kNoYaw = 42.0f;
// One logic frame, 20 to the second. The factors of 20 that turn sequence lengths into frames
// below rest on the same rate and must change with it.
constexpr float kFrameSeconds = 0.05f;
// The scene's flags: shaded as a walker, and highlighted by side.
constexpr uint32 kWalkerFlag = 0x800;
// Set or cleared on each full refresh and cleared once more in StartDeath, so a body doesn't keep
// the outline.
constexpr uint32 kHighlightFlag = 0x200;
// The tint by relation to the local player: hostile, allied, own.
constexpr uint32 kWalkerSideTints[3] = {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u};
// A body sinks in its last 50 frames of dying, 0.003 a frame.
constexpr int32 kSinkFrames = 50;
// Multiplied by the frames already spent sinking, not added up: with the counter at 0 the body is
// 50 x 0.003 = 0.15 below the ground.
constexpr float kSinkStep = 0.003f;

// An empty string may hand out a null pointer, which "%s" must not receive, so null is replaced by
// "" here and in the helpers below.
GBaseString<char> Text(const char* pattern, const GBaseString<char>& a, const GBaseString<char>& b)
{
    GBaseString<char> text;
    text.Format(pattern, a.CStr() != nullptr ? a.CStr() : "", b.CStr() != nullptr ? b.CStr() : "");
    return text;
}

// Builds names such as "normal_idle2" plus a seat suffix: the state, the pattern's own text, the
// variant number from 1, then the sub state.
GBaseString<char> Numbered(const char* pattern, const GBaseString<char>& state, int32 n, const GBaseString<char>& sub)
{
    GBaseString<char> text;
    text.Format(pattern, state.CStr() != nullptr ? state.CStr() : "", n, sub.CStr() != nullptr ? sub.CStr() : "");
    return text;
}

// A null text counts as empty, so strcmp never sees a null pointer from it.
bool Equals(const GBaseString<char>& text, const char* value)
{
    return std::strcmp(text.CStr() != nullptr ? text.CStr() : "", value) == 0;
}

// Looks the exact name up by walking through the model's sequence list, so it tells a missing
// sequence from one of zero length.
bool HasSequence(GIModel* model, const char* name)
{
    for (int32 i = 0; i < model->GetSequenceCount(); ++i)
        if (const char* sequence = model->GetSequenceNameByIndex(i); sequence != nullptr && std::strcmp(sequence, name) == 0)
            return true;
    return false;
}

// Aiming layers need a weapon that can turn both ways; a null gunner or one lacking either
// rotation doesn't count.
bool HasBothRotations(const GGunner* gunner)
{
    const GPGunner* prototype = gunner != nullptr ? gunner->GetPrototype() : nullptr;
    return prototype != nullptr && prototype->HorizontalRotation != nullptr && prototype->VerticalRotation != nullptr;
}
} // namespace

// The row number is the layer number: ComputeAimBlends writes its weights by these indices, so
// rows can't be moved without changing it. Each row holds the base pose, the up or right extreme
// and the down or left extreme. Rows 0 and 1 serve standing, 2 and 3 lying, 4 the standing gun (up
// and down only), 5 and 6 "mgheli", 7 and 8 kneeling.
const char* const GWalkerAnimation::kAimLayers[kAimLayerCount][3] = {
    {"normal_aim", "normal_aim_up", "normal_aim_down"},
    {"normal_aim", "normal_aim_right", "normal_aim_left"},
    {"lay_aim", "lay_aim_up", "lay_aim_down"},
    {"lay_aim", "lay_aim_right", "lay_aim_left"},
    {"vehicle_aim_standgun", "vehicle_aim_up_standgun", "vehicle_aim_down_standgun"},
    {"vehicle_aim_mgheli", "vehicle_aim_up_mgheli", "vehicle_aim_down_mgheli"},
    {"vehicle_aim_mgheli", "vehicle_aim_right_mgheli", "vehicle_aim_left_mgheli"},
    {"vehicle_aim_kneel", "vehicle_aim_up_kneel", "vehicle_aim_down_kneel"},
    {"vehicle_aim_kneel", "vehicle_aim_right_kneel", "vehicle_aim_left_kneel"},
};

// --- The prototype ------------------------------------------------------------------

GUnitAnimation* GPWalkerAnimation::CreateAnimation(GUnit* unit)
{
    return new GWalkerAnimation(unit, this);
}

// Fills the variant counts of each state from the sequence names of the unit's model. Without an
// engine or a model handle the counts keep the values they had.
void GPWalkerAnimation::Load(GPUnit* unitPrototype)
{
    GIEngine* engine = unitPrototype->GetResourceEngine();
    if (engine == nullptr || unitPrototype->ModelHandle == 0)
        return;
    GArray<GBaseString<char>> sequences;
    engine->GetModelSequenceNames(unitPrototype->ModelHandle, sequences);
    auto has = [&](const GBaseString<char>& name) {
        for (const GBaseString<char>& sequence : sequences)
            if (sequence == name)
                return true;
        return false;
    };
    // Variants are numbered from 1; the count stops at the first gap.
    auto count = [&](auto&& nameOf) {
        int32 n = 0;
        // With idle1, idle2 and idle4 in the model n ends at 2, so idle4 is never drawn.
        while (has(nameOf(n + 1)))
            ++n;
        return n;
    };
    for (int32 s = 0; s < StateProperties.GetCount(); ++s)
    {
        GPWalkerStateProperties& state = StateProperties[s];
        const GBaseString<char> text = unitPrototype->GetUnitStateText(GUnitState(s));
        // The digit must follow the word directly, so "normal_idle_relax1" is not counted among
        // the "normal_idle" variants. No sub state suffix is tested here; the code that plays a
        // variant checks the full name and falls back if it is absent.
        auto counted = [&](const char* what) {
            return count([&](int32 n) {
                GBaseString<char> name;
                name.Format("%s_%s%d", text.CStr() != nullptr ? text.CStr() : "", what, n);
                return name;
            });
        };
        state.IdleCount = counted("idle");
        state.IdleRelaxCount = counted("idle_relax");
        state.FightCount = counted("fight");
        state.DieBoomCount = counted("die_boom");
        state.DieFireCount = counted("die_fire");
        state.DieCount = counted("die");
        state.StressCount = counted("stress");
        if (s == int32(UNITSTATE_VEHICLE))
        {
            // Vehicle idles carry the seat after the number, as in "vehicle_idle1_driver", so each
            // seat needs a count of its own. RefreshStandOrMove picks the count by the unit's sub
            // state.
            auto seat = [&](const char* what) {
                return count([&](int32 n) {
                    GBaseString<char> name;
                    name.Format("vehicle_idle%d_%s", n, what);
                    return name;
                });
            };
            state.DriverIdleCount = seat("driver");
            state.MgIdleCount = seat("mg");
            state.Sitgun1IdleCount = seat("sitgun1");
            state.Sitgun2IdleCount = seat("sitgun2");
        }
    }
}

// --- The controller -------------------------------------------------------------------

GWalkerAnimation::GWalkerAnimation(GUnit* unit, GPWalkerAnimation* prototype)
    : GUnitAnimation(unit, prototype), WalkerPrototype(prototype)
{
}

// A state outside the prototype's table gives speed 0 instead of reading past the array;
// GetStateSpinSpeed keeps the same rule.
float GWalkerAnimation::GetStateMoveSpeed(int32 state) const
{
    const GArray<GPWalkerStateProperties>& states = WalkerPrototype->StateProperties;
    return state >= 0 && state < states.GetCount() ? states[state].MoveSpeed : 0.0f;
}

float GWalkerAnimation::GetStateSpinSpeed(int32 state) const
{
    const GArray<GPWalkerStateProperties>& states = WalkerPrototype->StateProperties;
    return state >= 0 && state < states.GetCount() ? states[state].SpinSpeed : 0.0f;
}

void GWalkerAnimation::RefreshVisibility(GIModel* model)
{
    GUnitAnimation::RefreshVisibility(model);
    // The weapons in hand look as the soldier does; carried kits stay as
    // their stance left them.
    for (GGunner* gunner : Unit->GetGunners())
    {
        if (gunner == nullptr || gunner->GetModel() == nullptr)
            continue;
        const GGunnerType type = gunner->GetGunnerType();
        if (type != GUNNERTYPE_SUPPLY && type != GUNNERTYPE_MODDER)
            GUnitAnimation::RefreshVisibility(gunner->GetModel());
    }
}

// The heading the body turns towards, without the blend RefreshBodyYaw applies on the way. A unit
// heading along its travel at 1.57 with MoveDirection 1 has its body at 0, a quarter turn back.
float GWalkerAnimation::GetBodyYaw() const
{
    return GUnit::WrapHeading(Unit->Dir - float(MoveDirection) * kPi * 0.5f);
}

// Decides in Start whether the model gets aim layers. One gunner with both rotations is enough,
// but a militia unit that isn't active gets none.
bool GWalkerAnimation::HasAimingWeapon() const
{
    if (Unit->GetPrototype()->UnitType == UNITTYPE_MILITIA && !Unit->IsActiveMilitia)
        return false;
    for (const GGunner* gunner : Unit->GetGunners())
        if (HasBothRotations(gunner))
            return true;
    return false;
}

// Stricter than HasAimingWeapon: the weapon must be the main one and enabled. Returns null for an
// index outside the gunner list, so callers need only the one test.
const GGunner* GWalkerAnimation::GetAimingMainGunner() const
{
    const GArray<GGunner*>& gunners = Unit->GetGunners();
    const int32 main = Unit->MainGunner;
    if (main < 0 || main >= gunners.GetCount())
        return nullptr;
    const GGunner* gunner = gunners[main];
    return gunner != nullptr && gunner->Enabled && HasBothRotations(gunner) ? gunner : nullptr;
}

void GWalkerAnimation::Advance(float seconds)
{
    if (GIModel* model = GetModel())
        model->AdvanceSequence(seconds);
}

// Part of the current sequence already played, held within 0 to 1. No model, no sequence or no
// length counts as finished, which makes RefreshBodyYaw snap to its goal instead of waiting for a
// turn that can't progress.
float GWalkerAnimation::SequenceProgress() const
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return 1.0f;
    const GBaseString<char> name = model->GetSequenceName();
    const float length = name.IsEmpty() ? 0.0f : model->GetSequenceLength(name.CStr());
    if (!(length > 0.0f))
        return 1.0f;
    const float progress = model->GetSequenceTime() / length;
    return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

// Rounds up so that a counter covers the whole sequence: 1.02 seconds give 20.4, so 21 frames. A
// missing model or an empty name gives 0.
int32 GWalkerAnimation::SequenceFrames(const GBaseString<char>& name) const
{
    GIModel* model = GetModel();
    if (model == nullptr || name.IsEmpty())
        return 0;
    return int32(std::ceil(model->GetSequenceLength(name.CStr()) * 20.0f));
}

// StartMoveState asks this before it plays a stand or a spin, so that a weapon change under way
// isn't cut off.
bool GWalkerAnimation::IsChangingWeapon() const
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return false;
    const GBaseString<char> name = model->GetSequenceName();
    return Equals(name, "normal_change") || Equals(name, "lay_change");
}

// True only in the normal state with a supply or modder gunner as the main one. Such a soldier
// walks with "normal_ammo" and has no sideways or backward steps.
bool GWalkerAnimation::CarriesTool() const
{
    const GArray<GGunner*>& gunners = Unit->GetGunners();
    const int32 main = Unit->MainGunner;
    if (main < 0 || main >= gunners.GetCount() || gunners[main] == nullptr)
        return false;
    const GGunnerType type = gunners[main]->GetGunnerType();
    return (type == GUNNERTYPE_SUPPLY || type == GUNNERTYPE_MODDER) &&
           Unit->UnitStateProperties.ActiveState == UNITSTATE_NORMAL;
}

bool GWalkerAnimation::InVehicleStance() const
{
    return Unit->UnitStateProperties.ActiveState == GetUnitStateByText(GBaseString<char>("vehicle"));
}

// Draws from the world's own random source, so the number and order of draws belong to the game's
// state: one more or one fewer shifts what later draws give. Negative counts are taken as 0.
// Callers add 1, as variants are numbered from 1.
int32 GWalkerAnimation::DrawVariant(int32 count)
{
    return int32(Unit->GetWorld().Random(uint16(count < 0 ? 0 : count)));
}

// Fits the controller to a new model: the stand sequence first, then the ragdoll state, the mode,
// the aim layers and the idle counters. The counters come last because a restored controller
// returns before drawing them.
void GWalkerAnimation::Start(GIModel* model)
{
    if (model == nullptr)
        return;
    if (!Unit->Dying)
        model->SetFlags(model->GetFlags() | kWalkerFlag);
    const GBaseString<char> stand = GetUnitStateStandText_From_Number(Unit->UnitStateProperties.ActiveState);
    if (!stand.IsEmpty())
        model->PlaySequence(stand.CStr(), false);
    // A loaded controller keeps the mode and counters its record holds;
    // drawing them again would set the loaded game apart from the one that
    // was never saved.
    const bool restoring = Restoring;
    // Used up here, so a later Start on another model, such as after a change of model in play,
    // draws its counters normally.
    Restoring = false;
    JustStarted = true;
    // A new model has no bones of the old one's ragdoll: a body that lay
    // so falls again once the model is placed, without a push (the
    // scene's physics is not saved).
    RagdollPending = RagdollActive && Unit->Dying && model->FindNode("spin01") >= 0;
    RagdollActive = false;
    if (!restoring)
        AnimationMode = Unit->MoveState;
    LayersAdded = false;
    // The base of each layer must exist in the model; a layer whose base is
    // missing is left out together with the ones after it, so the layer
    // numbers stay those of the table.
    if (HasAimingWeapon())
    {
        // All the bases are looked up before a layer is added. A single missing one leaves the
        // model without layers, and LayersAdded then keeps RefreshAimLayers and StartDeath from
        // touching layer numbers that don't exist.
        bool complete = true;
        for (const auto& layer : kAimLayers)
            complete = complete && HasSequence(model, layer[0]);
        if (complete)
        {
            for (const auto& layer : kAimLayers)
                model->AddAnimationLayer(layer[0], layer[1], layer[2]);
            LayersAdded = true;
        }
    }
    if (restoring)
        return;
    IdleCounter = 60 + DrawVariant(60);
    ResetRelaxCounter();
}

// Sets when a relaxed idle may play. Both counters fall by one per idle frame, so with IdleCounter
// at 80 and a draw of 30 RelaxCounter starts at 310 and the first idles are ordinary ones. While
// relaxing or waiting on patrol the two start equal and run out together, so the very next idle is
// a relaxed one. IdleCounter must be set before this is called.
void GWalkerAnimation::ResetRelaxCounter()
{
    const GTarget* order = Unit->CurrentTarget;
    if (!Unit->IsRelaxing && !(order != nullptr && order->Task == TARGET_TASK_PATROL_WAIT))
        RelaxCounter = IdleCounter + 200 + DrawVariant(100);
    else
        RelaxCounter = IdleCounter;
}

void GWalkerAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    if (JustStarted)
    {
        // The unit placing its new model; the animation's frame comes with
        // the logic frame.
        JustStarted = false;
        GUnitAnimation::Refresh();
        if (RagdollPending)
        {
            RagdollPending = false;
            CreateRagdoll(false);
        }
        return;
    }
    RefreshVisibility(model);
    if (RagdollActive)
    {
        // The bones lie where the scene's physics dropped them. The unit's
        // own place still sinks as a body without a ragdoll does: what the
        // logic frame holds never depends on the physics of this machine.
        SinkBody(nullptr);
        return;
    }
    // The tint pass draws the soldier in its side's colour as the local
    // player sees it: own green, allied yellow, hostile red; nothing for a
    // unit whose side is not known (a civilian to him, no player's).
    // The weapons he holds or carries take the pass with him: drawn
    // without it, his outline would show through them as through a wall.
    const int32 relation =
        Unit->Hidden || Unit->Dying ? 3 : GetUnitLogic().GetUnitRelationToLocalPlayer(Unit->WorldIdx);
    // Relations -1, 0 and 1 pick tints 0, 1 and 2. Hidden and dying units were given 3, which lies
    // outside that range and so takes the highlight away.
    auto highlight = [relation](GIModel& drawn)
    {
        if (relation >= -1 && relation <= 1)
        {
            drawn.SetFlags(drawn.GetFlags() | kHighlightFlag);
            GColor tint;
            drawn.SetTint(tint.FromARGB(kWalkerSideTints[relation + 1]));
        }
        else
            drawn.SetFlags(drawn.GetFlags() & ~kHighlightFlag);
    };
    highlight(*model);
    for (GGunner* gunner : Unit->GetGunners())
        if (gunner != nullptr && gunner->GetModel() != nullptr)
            highlight(*gunner->GetModel());

    // True means the unit is dying: its death sequence has been stepped there, and nothing below
    // may start another one over it.
    if (SinkBody(model))
        return;
    model->SetPosition(Unit->Pos);

    if (Unit->ChangeUnitStateDelay > 0)
    {
        // While this delay runs, the sequence already playing is only stepped. Requests for state
        // changes, custom sequences and fights stay set and are taken up once it reaches 0.
        --Unit->ChangeUnitStateDelay;
        if (AnimationMode == MOVESTATE_IDLE)
            Advance(AnimationSpeedMultiplier * kFrameSeconds);
        else if (AnimationMode == MOVESTATE_MOVING)
        {
            // A unit on the "_ground" place of a vehicle steps by time, other moving units by the
            // distance they cover.
            if (InVehicleStance() && Equals(Unit->SubStateString, "_ground"))
                Advance(AnimationSpeedMultiplier * kFrameSeconds);
            else
                AdvanceByDistance();
        }
        else
            Advance(kFrameSeconds);
    }
    else if (StartStateChangingAnimation)
    {
        StartStateChangingAnimation = false;
        const GBaseString<char> change = GetUnitStateChangingText();
        const float length = change.IsEmpty() ? 0.0f : model->GetSequenceLength(change.CStr());
        // A change of 1.5 seconds at multiplier 1 takes 30 frames. No change text or a zero length
        // gives 0, and the stand sequence is played at once.
        const int32 frames = int32(std::ceil(length * AnimationSpeedMultiplier * 20.0f));
        if (frames < 1)
            model->PlaySequence(GetStandName().CStr(), true);
        else
            model->PlaySequence(change.CStr(), true);
        // Forcing idle makes a unit that is still moving differ from its MoveState, so
        // StartMoveState picks a walk for the new stance on a later frame.
        AnimationMode = MOVESTATE_IDLE;
        // Counts the change's own frames on top of at least 40 more, so no idle breaks into it.
        IdleCounter = 40 + DrawVariant(40) + frames;
        Advance(kFrameSeconds);
    }
    else if (!Unit->StartCustomAnimation.IsEmpty())
    {
        // A request for one playing only: the name is cleared below, or the sequence would start
        // again each frame.
        model->PlaySequence(Unit->StartCustomAnimation.CStr(), true);
        IdleCounter = 10 + DrawVariant(60) + SequenceFrames(Unit->StartCustomAnimation);
        Unit->StartCustomAnimation = GBaseString<char>();
        Advance(kFrameSeconds);
    }
    else
    {
        // StartMoveState runs only on a change of move state; restarting each frame would hold the
        // walk at its first pose.
        if (AnimationMode != Unit->MoveState)
            StartMoveState();
        // A fight goes before a special gunner's sequence. The special request isn't cleared in
        // that case and waits for a later frame.
        if (StartFightAnimation)
            StartFight();
        else
        {
            if (StartSpecialGunnerAnim >= 0)
                StartSpecialGunnerAnimation();
            RefreshStandOrMove();
        }
    }
    // Comes after the branches because it reads the MoveDirection and the sequence progress they
    // have just set.
    RefreshBodyYaw();
}

// Keeps the unit's height and, when it is dying, sinks it and steps its death sequence. Returns
// whether the unit is dying. With a null model only the unit's position changes, which is what a
// ragdoll needs.
bool GWalkerAnimation::SinkBody(GIModel* model)
{
    const GWorld& world = Unit->GetWorld();
    const GUnit* owner = world.GetUnit(Unit->OwnerUnitIdx);
    // Only the walking driver keeps the feet on the ground; the others are
    // a kind's own (ropes, parachutes).
    if (!(owner != nullptr && owner->GetPrototype()->IsContainer()) && Unit->ActiveDriver == 0 && !AnimationHeld)
        Unit->Pos.y = world.GetGroundHeight(Unit->Pos.x, Unit->Pos.z);
    if (!Unit->Dying)
        return false;
    if (Unit->DyingCounter < kSinkFrames)
    {
        // On foot the height was just reset to the ground, so the depth follows from the counter
        // alone: at 10 frames left the body is 40 x 0.003 = 0.12 down.
        Unit->Pos.y -= float(kSinkFrames - Unit->DyingCounter) * kSinkStep;
        if (model != nullptr)
            model->SetPosition(Unit->Pos);
    }
    if (model != nullptr)
        model->AdvanceSequence(kFrameSeconds);
    return true;
}

// Takes over the unit's new move state: picks the sequence for it and sets the directions
// RefreshBodyYaw blends between.
void GWalkerAnimation::StartMoveState()
{
    const int32 m = Unit->MoveState;
    if (AnimationHeld)
    {
        // A held animation only records the mode, so the states match again and no walk or spin
        // replaces the held sequence.
        AnimationMode = m;
        return;
    }
    GIModel* model = GetModel();
    switch (m)
    {
    case MOVESTATE_IDLE:
        if (AnimationMode > MOVESTATE_IDLE)
        {
            if (!IsChangingWeapon() && model != nullptr)
                model->PlaySequence(GetStandName().CStr(), true);
            if (PreviousMoveDirection != 0)
            {
                // The unit now faces where its body showed.
                PreviousYaw = Unit->Dir;
                // PreviousYaw keeps the old heading because RefreshBodyYaw takes the quarter turns
                // off it again. With an old Dir of 1.57 and direction 1 both its start and the new
                // Dir are 0, so the body doesn't swing when it stops.
                Unit->Dir = GUnit::WrapHeading(Unit->Dir - float(PreviousMoveDirection) * kPi * 0.5f);
            }
            IdleCounter = 60 + DrawVariant(60);
            AnimationMode = m;
        }
        ResetRelaxCounter();
        break;
    case MOVESTATE_MOVING:
        AnimationMode = m;
        // Only a unit without an owner steps sideways or backward; one that is carried keeps its
        // MoveDirection as it is.
        if (Unit->OwnerUnitIdx == -1)
        {
            if (CarriesTool())
            {
                if (model != nullptr)
                    model->PlaySequence("normal_ammo", true);
                MoveDirection = PreviousMoveDirection = 0;
                return;
            }
            MoveDirection = StartMove(Unit->Dir);
        }
        PreviousMoveDirection = MoveDirection;
        break;
    case MOVESTATE_TURNING_LEFT:
    case MOVESTATE_TURNING_RIGHT:
        if (!IsChangingWeapon() && model != nullptr)
        {
            // Move state 4 plays the right spin, 5 the left one.
            const GBaseString<char> text = StateText(Unit->UnitStateProperties.ActiveState);
            GBaseString<char> spin =
                Text(m == MOVESTATE_TURNING_LEFT ? "%s_spin_right%s" : "%s_spin_left%s", text, Unit->SubStateString);
            // A stance without a spin of its own, or with an empty one, turns on the spot with its
            // walk sequence.
            if (!HasSequence(model, spin.CStr()) || model->GetSequenceLength(spin.CStr()) == 0.0f)
                spin = GetMoveName();
            model->PlaySequence(spin.CStr(), true);
        }
        AnimationMode = m;
        break;
    default:
        break;
    }
}

// Sorts the travel, seen from the facing, into four sectors of a quarter turn: 0 ahead, 1 right, 2
// back, 3 left. Facing 0 and travelling at 1.57 gives 1. The edges at 135 degrees either way count
// as back; the edge at exactly +45 degrees counts as ahead, the one at -45 as left.
int32 GWalkerAnimation::MoveDirectionFor(float facing, float travel)
{
    const float rel = GUnit::WrapHeading(travel - facing);
    if (rel > kPi * 0.25f && rel < kPi * 0.75f)
        return 1;
    if (rel > -kPi * 0.75f && rel <= -kPi * 0.25f)
        return 3;
    if (rel >= kPi * 0.75f || rel <= -kPi * 0.75f)
        return 2;
    return 0;
}

// Chooses the walk that suits the last step as seen from the given facing, and returns its
// direction code for MoveDirection. The step is Pos minus LastPos, so both must be up to date
// before the call.
int32 GWalkerAnimation::StartMove(float facing)
{
    GIModel* model = GetModel();
    const GBaseString<char> move = GetMoveName();
    GBaseString<char> name = move;
    int32 code = 0;
    const float dx = Unit->Pos.x - Unit->LastPos.x;
    const float dz = Unit->Pos.z - Unit->LastPos.z;
    // A unit that hasn't moved has no direction of travel; it keeps code 0 and the plain walk.
    if (std::fabs(dx) >= 0.000001f || std::fabs(dz) >= 0.000001f)
    {
        const float travel = GMath::Atan2(dx, dz);
        if (std::fabs(GUnit::WrapHeading(facing - travel)) > 0.001f)
        {
            static const char* const kSuffixes[4] = {"", "_right", "_backward", "_left"};
            code = MoveDirectionFor(facing, travel);
            if (code != 0)
            {
                name = move;
                name += kSuffixes[code];
            }
        }
    }
    if (model == nullptr)
        return code;
    // The same name isn't played again, so this can be called every frame without setting the walk
    // back to its start.
    if (!Equals(model->GetSequenceName(), name.CStr() != nullptr ? name.CStr() : ""))
    {
        // If a directional walk can't be played, the plain one stands in and the code goes back to
        // 0. Otherwise the body would be turned aside for a step it isn't showing.
        if (!model->PlaySequence(name.CStr(), true) && code != 0)
        {
            model->PlaySequence(move.CStr(), true);
            code = 0;
        }
    }
    return code;
}

// The ordinary frame: counts down to the next idle while standing, steps the walk and corrects its
// direction while moving, and then refreshes the aim.
void GWalkerAnimation::RefreshStandOrMove()
{
    GIModel* model = GetModel();
    const GWorld& world = Unit->GetWorld();
    if (AnimationMode == MOVESTATE_IDLE)
    {
        // Idles are chosen only for a unit that is neither held nor under a direct controller; the
        // others just step their sequence.
        if (!AnimationHeld && Unit->DirectController < 0)
        {
            const GArray<GGunner*>& gunners = Unit->GetGunners();
            const GGunner* main =
                Unit->MainGunner >= 0 && Unit->MainGunner < gunners.GetCount() ? gunners[Unit->MainGunner] : nullptr;
            GIUnitLogic& logic = GetUnitLogic();
            if (CivilPosePending)
            {
                if (model != nullptr)
                {
                    model->PlaySequence("normal_stand_civil", false);
                    model->PlaySequence("normal_stand", true);
                }
                // The request is used up once. This frame ends here without stepping the sequence,
                // with both idle counters started afresh.
                CivilPosePending = false;
                IdleCounter = 60 + DrawVariant(60);
                ResetRelaxCounter();
                RefreshAimLayers();
                return;
            }
            if (main != nullptr && main->Enabled && main->ShotTarget != nullptr)
            {
                // No idles while aiming.
                IdleCounter = 60 + DrawVariant(60);
                ResetRelaxCounter();
            }
            else if (logic.HasGameLogic() && IdleCounter < 2 &&
                     int64(logic.GetFrame()) - int64(Unit->LastAttackedFrameForAI) < 100)
            {
                // A soldier attacked within the last 100 frames puts his idle off. The test counts
                // only below 2, because a counter of 1 would drop to 0 just below and start the
                // idle.
                IdleCounter = 60 + DrawVariant(60);
                ResetRelaxCounter();
            }
            --IdleCounter;
            // Stops at 0 and stays there, so each further idle is a relaxed one until
            // ResetRelaxCounter is called.
            if (RelaxCounter > 0)
                --RelaxCounter;
            if (IdleCounter < 1)
            {
                const GUnitState state = Unit->UnitStateProperties.ActiveState;
                const GBaseString<char> text = StateText(state);
                const GArray<GPWalkerStateProperties>& states = WalkerPrototype->StateProperties;
                const GPWalkerStateProperties* properties =
                    int32(state) < states.GetCount() ? &states[int32(state)] : nullptr;
                int32 count = 0;
                if (properties != nullptr && state == UNITSTATE_VEHICLE)
                {
                    const GBaseString<char>& seat = Unit->SubStateString;
                    // A seat other than these four has no counted variants, so its count is 0.
                    count = Equals(seat, "_driver")    ? properties->DriverIdleCount
                            : Equals(seat, "_mg")      ? properties->MgIdleCount
                            : Equals(seat, "_sitgun1") ? properties->Sitgun1IdleCount
                            : Equals(seat, "_sitgun2") ? properties->Sitgun2IdleCount
                                                       : 0;
                }
                else if (properties != nullptr)
                    count = properties->IdleCount;
                GBaseString<char> idle = Numbered("%s_idle%d%s", text, DrawVariant(count) + 1, Unit->SubStateString);
                // A length of 0 means the model lacks this variant for the seat or stance; the
                // stand sequence takes its place.
                if (model == nullptr || model->GetSequenceLength(idle.CStr()) == 0.0f)
                    idle = GetStandName();
                GBaseString<char> chosen = idle;
                if (RelaxCounter == 0)
                {
                    const int32 relaxCount = properties != nullptr ? properties->IdleRelaxCount : 0;
                    GBaseString<char> relax =
                        Numbered("%s_idle_relax%d%s", text, DrawVariant(relaxCount) + 1, Unit->SubStateString);
                    // A missing relaxed variant falls back to the idle chosen above, which may
                    // itself already be the stand sequence.
                    if (model == nullptr || model->GetSequenceLength(relax.CStr()) == 0.0f)
                        relax = idle;
                    chosen = relax;
                }
                if (model != nullptr)
                    model->PlaySequence(chosen.CStr(), true);
                // Adding the sequence's own length lets it play out and leaves at least 80 frames
                // before the next one.
                IdleCounter = 80 + DrawVariant(60) + SequenceFrames(chosen);
            }
            Advance(AnimationSpeedMultiplier * kFrameSeconds);
            MoveDirection = 0;
        }
        else
            Advance(AnimationSpeedMultiplier * kFrameSeconds);
    }
    else if (AnimationMode == MOVESTATE_MOVING)
    {
        // Carried, held or vehicle units don't cover ground on their own feet, so their sequence
        // runs by time and the body isn't turned aside.
        if (AnimationHeld || InVehicleStance() || Unit->OwnerUnitIdx >= 0)
        {
            Advance(AnimationSpeedMultiplier * kFrameSeconds);
            MoveDirection = 0;
        }
        else if (CarriesTool())
        {
            AdvanceByDistance();
            MoveDirection = 0;
        }
        else
        {
            AdvanceByDistance();
            const int32 aiming = Unit->GetMainGunnerState();
            if (aiming != 0)
            {
                if (MoveDirection != 0)
                    GLogger::Message(1, "Vigyazat");
                // With a main gunner state other than 0 the walk is chosen against the unit's own
                // heading and the code is dropped, so the body stays along Dir.
                StartMove(Unit->Dir);
                MoveDirection = 0;
            }
            else
            {
                const GGunner* main = Unit->GetGunners()[Unit->MainGunner];
                GPoint3 aim = Unit->Pos;
                if (const GTarget* shot = main->ShotTarget)
                {
                    const GUnit* victim =
                        shot->Type == TARGET_TYPE_UNIT ? world.GetUnit(shot->UnitIdx) : nullptr;
                    // Follows a target unit where it stands now; if the world no longer has it, or
                    // the target is a place, the order's point is used.
                    aim = victim != nullptr ? victim->Pos : shot->Point;
                }
                // The body faces the target while the legs follow the travel. Going along +x
                // (heading 1.57) with the target along +z (heading 0) gives code 1: the "_right"
                // walk plays and the yaw becomes 1.57 - 1.57 = 0, towards the target.
                MoveDirection = StartMove(GMath::Atan2(aim.x - Unit->Pos.x, aim.z - Unit->Pos.z));
            }
        }
    }
    else
    {
        Advance(kFrameSeconds);
        MoveDirection = 0;
    }
    RefreshAimLayers();
}

// Plays one firing sequence for the main gunner and pushes the next idle past its end. With no
// valid main gunner the name stays empty: nothing is played, but the request is still used up and
// the counters restart.
void GWalkerAnimation::StartFight()
{
    StartFightAnimation = false;
    const GArray<GGunner*>& gunners = Unit->GetGunners();
    const int32 main = Unit->MainGunner;
    GBaseString<char> name;
    if (main >= 0 && main < gunners.GetCount() && gunners[main] != nullptr)
    {
        const GUnitState state = Unit->UnitStateProperties.ActiveState;
        const GArray<GPWalkerStateProperties>& states = WalkerPrototype->StateProperties;
        const int32 count = int32(state) < states.GetCount() ? states[int32(state)].FightCount : 0;
        const int32 n = DrawVariant(count) + 1;
        const GBaseString<char> text = StateText(state);
        const char* sub = Unit->SubStateString.CStr() != nullptr ? Unit->SubStateString.CStr() : "";
        // Grenades and charges have sequences per gunner slot, such as "normal_gunner2_fight1";
        // other weapons share "normal_fight1". Both use the same FightCount.
        if (gunners[main]->IsGrenadeOrCharge())
            name.Format("%s_gunner%d_fight%d%s", text.CStr() != nullptr ? text.CStr() : "", main, n, sub);
        else
            name.Format("%s_fight%d%s", text.CStr() != nullptr ? text.CStr() : "", n, sub);
    }
    if (GIModel* model = GetModel(); model != nullptr && !name.IsEmpty())
        model->PlaySequence(name.CStr(), true);
    IdleCounter = 60 + DrawVariant(20) + SequenceFrames(name);
    ResetRelaxCounter();
    Advance(kFrameSeconds);
}

// StartSpecialGunnerAnim holds the gunner's type, with -1 for no request. An unknown type is
// logged and plays nothing, yet the request is cleared below, so the warning doesn't repeat each
// frame.
void GWalkerAnimation::StartSpecialGunnerAnimation()
{
    const GArray<GGunner*>& gunners = Unit->GetGunners();
    GBaseString<char> name;
    if (Unit->MainGunner >= 0 && Unit->MainGunner < gunners.GetCount())
    {
        const GBaseString<char> text = StateText(Unit->UnitStateProperties.ActiveState);
        switch (StartSpecialGunnerAnim)
        {
        case GUNNERTYPE_MEDIC: name = Text("%s_heal%s", text, Unit->SubStateString); break;
        case GUNNERTYPE_SUPPLY:
        case GUNNERTYPE_MODDER: name = Text("%s_repair%s", text, Unit->SubStateString); break;
        case GUNNERTYPE_MINEHANDLER: name = Text("%s_mine%s", text, Unit->SubStateString); break;
        default: GLogger::Warning("No special anim for this gunnertype:%d", StartSpecialGunnerAnim); break;
        }
    }
    if (GIModel* model = GetModel(); model != nullptr && !name.IsEmpty())
        model->PlaySequence(name.CStr(), true);
    IdleCounter = 60 + DrawVariant(20) + SequenceFrames(name);
    ResetRelaxCounter();
    Advance(kFrameSeconds);
    StartSpecialGunnerAnim = -1;
}

// Spreads the gun's vertical and horizontal aim over the layers that suit the stance. The array
// must hold kAimLayerCount values, in the order of kAimLayers.
void GWalkerAnimation::ComputeAimBlends(float pitch, float yaw, float out[kAimLayerCount]) const
{
    // Layers not named below must end at 0: RefreshAimLayers writes all of them, and this is what
    // switches the old stance's layers off.
    for (int32 i = 0; i < kAimLayerCount; ++i)
        out[i] = 0.0f;
    const GUnitStateProperties& states = Unit->UnitStateProperties;
    if (states.StateChanging)
    {
        const float t = SequenceProgress();
        const bool toLay = states.ActiveState == UNITSTATE_LAY;
        const bool toNormal = states.ActiveState == UNITSTATE_NORMAL;
        if (!toLay && !toNormal)
            return;
        // Into lying the standing layers fade out over the first half and
        // the lying ones in over the second; standing up the other way.
        const int32 from = toLay ? 0 : 2;
        const int32 to = toLay ? 2 : 0;
        // At a quarter of the change the old pair has weight 1 - 0.5 = 0.5, at three quarters the
        // new pair has 1.5 - 1 = 0.5. At the middle both are 0, so the pairs never mix.
        if (t < 0.5f)
        {
            out[from] = (1.0f - 2.0f * t) * pitch;
            out[from + 1] = (1.0f - 2.0f * t) * yaw;
        }
        else
        {
            out[to] = (2.0f * t - 1.0f) * pitch;
            out[to + 1] = (2.0f * t - 1.0f) * yaw;
        }
        return;
    }
    switch (states.ActiveState)
    {
    case UNITSTATE_NORMAL:
        out[0] = pitch;
        out[1] = yaw;
        break;
    case UNITSTATE_LAY:
        // Crawling shows no aim. A lying unit in a moving state but with no speed and no strafe
        // counts as still and keeps aiming.
        if (!Unit->IsMoving() || (Unit->MoveSpeed == 0.0f && Unit->StrafeGear == 0))
        {
            out[2] = pitch;
            out[3] = yaw;
        }
        break;
    case UNITSTATE_VEHICLE:
        if (Equals(Unit->SubStateString, "_kneel"))
        {
            out[7] = pitch;
            out[8] = yaw;
        }
        else if (Equals(Unit->SubStateString, "_standgun"))
            out[4] = pitch;
        else if (Equals(Unit->SubStateString, "_mgheli"))
        {
            out[5] = pitch;
            out[6] = yaw;
        }
        break;
    default:
        break;
    }
}

// Hands the main weapon's aim to the model. Without an enabled aiming main gunner the layers keep
// the weights they had.
void GWalkerAnimation::RefreshAimLayers()
{
    const GGunner* main = GetAimingMainGunner();
    GIModel* model = GetModel();
    if (main == nullptr || model == nullptr || !LayersAdded)
        return;
    float blends[kAimLayerCount];
    ComputeAimBlends(main->GetVerticalAimBlend(), main->GetHorizontalAimBlend(), blends);
    for (int32 i = 0; i < kAimLayerCount; ++i)
        model->SetAnimationLayerBlend(i, blends[i]);
}

// Turns the body from the old direction to the new one in step with the current sequence's
// progress, so the turn ends when the sequence does.
void GWalkerAnimation::RefreshBodyYaw()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    const float p = SequenceProgress();
    const float to = GUnit::WrapHeading(Unit->Dir - float(MoveDirection) * kPi * 0.5f);
    float yaw = to;
    // The turn is done: the present direction becomes the start of the next one, and the stored
    // heading is dropped so that the next turn starts from Dir.
    if (p >= 1.0f)
    {
        PreviousMoveDirection = MoveDirection;
        PreviousYaw = kNoYaw;
    }
    else
    {
        const float start = PreviousYaw != kNoYaw ? PreviousYaw : Unit->Dir;
        const float from = GUnit::WrapHeading(start - float(PreviousMoveDirection) * kPi * 0.5f);
        // Wrapping the difference takes the short way round: from 3.0 to -3.0 the step is about
        // 0.28, not -6.0. From 0 to 1.57 at half progress gives 0.785.
        yaw = from == to ? from : GUnit::WrapHeading(from + p * GUnit::WrapHeading(to - from));
    }
    GQuaternion rotation;
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), yaw);
    model->SetRotation(rotation);
}

// Chooses and starts the death sequence, sets how long the body stays and, where the model has the
// bone for it, hands it to a ragdoll.
void GWalkerAnimation::StartDeath()
{
    GIModel* model = GetModel();
    if (model != nullptr)
        model->SetFlags(model->GetFlags() & ~kHighlightFlag);
    // Must come before the death sequence is played, because the yaw is blended by the progress of
    // the sequence still running.
    RefreshBodyYaw();
    // Clears the standing and lying aim so it doesn't bend the death sequence; a dying unit's
    // refresh never reaches RefreshAimLayers.
    if (GetAimingMainGunner() != nullptr && model != nullptr && LayersAdded)
        for (int32 layer : {2, 3, 0, 1})
            model->SetAnimationLayerBlend(layer, 0.0f);
    const GUnitState state = Unit->UnitStateProperties.ActiveState;
    const GArray<GPWalkerStateProperties>& states = WalkerPrototype->StateProperties;
    auto countOf = [&](GUnitState s, int32 GPWalkerStateProperties::* field) {
        return int32(s) < states.GetCount() ? states[int32(s)].*field : 0;
    };
    const GBaseString<char> text = StateText(state);
    const GBaseString<char>& sub = Unit->SubStateString;
    auto present = [&](const GBaseString<char>& name) {
        return model != nullptr && model->GetSequenceLength(name.CStr()) > 0.0f;
    };
    GBaseString<char> die =
        Numbered("%s_die%d%s", text, DrawVariant(countOf(state, &GPWalkerStateProperties::DieCount)) + 1, sub);
    // A stance without a death sequence borrows the normal stance's, with the same sub state. Its
    // variant is drawn anew from that state's count.
    if (!present(die))
        die = Numbered("%s_die%d%s", StateText(UNITSTATE_NORMAL),
                       DrawVariant(countOf(UNITSTATE_NORMAL, &GPWalkerStateProperties::DieCount)) + 1, sub);
    GBaseString<char> name = die;
    // An explosion goes before fire when both are set. If the special sequence is missing, the
    // plain one chosen above is used.
    if (Unit->DiedByBoom)
    {
        name = Numbered("%s_die_boom%d%s", text,
                        DrawVariant(countOf(state, &GPWalkerStateProperties::DieBoomCount)) + 1, sub);
        if (!present(name))
            name = die;
    }
    else if (Unit->DiedByFire)
    {
        name = Numbered("%s_die_fire%d%s", text,
                        DrawVariant(countOf(state, &GPWalkerStateProperties::DieFireCount)) + 1, sub);
        if (!present(name))
            name = die;
    }
    if (model != nullptr)
        model->PlaySequence(name.CStr(), true);
    Unit->DyingCounter = SequenceFrames(name);
    AnimationMode = MOVESTATE_IDLE;
    // Keeps the body for 100 frames after its sequence: 1.5 seconds give 30 + 100 = 130, and
    // SinkBody lowers it once fewer than 50 are left. Without a sequence the counter stays 0.
    if (Unit->DyingCounter != 0)
        Unit->DyingCounter += 100;
    Advance(kFrameSeconds);
    // Made last, so the bones start from the first frame of the death sequence. The true asks for
    // the push that Start leaves out when it makes a loaded body's ragdoll again.
    if (model != nullptr && model->FindNode("spin01") >= 0)
        CreateRagdoll(true);
}


// Names the class whose description below is used for the saved record, so the walker's own fields
// are stored along with the base's.
const GRTTITypeDesc* GWalkerAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GWalkerAnimation>();
}

// The saved fields. PreviousYaw and the two directions let a half finished turn go on after a
// load, and RagdollActive tells Start to drop the body again. JustStarted, RagdollPending and
// LayersAdded aren't listed because Start sets them for the new model.
G_RTTI_DESCRIBE(GWalkerAnimation)
{
    rtti.Base<GUnitAnimation>();
    G_RTTI_MEMBER(RelaxCounter);
    G_RTTI_MEMBER(RagdollActive);
    G_RTTI_MEMBER(StartSpecialGunnerAnim);
    G_RTTI_MEMBER(CivilPosePending);
    G_RTTI_MEMBER(PreviousMoveDirection);
    G_RTTI_MEMBER(MoveDirection);
    G_RTTI_MEMBER(AnimationMode);
    G_RTTI_MEMBER(PreviousYaw);
    G_RTTI_MEMBER(AnimationHeld);
}
