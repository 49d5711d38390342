/*
 * Drives a unit's model from the unit's state: it places the model, builds the names of the
 * sequences to play, works out how many frames a state change takes and sets the model's alpha for
 * the local player. Sequence names are put together from state texts and the unit's sub-state
 * string, so the model's sequences must be named to match. The unit is read afresh on each call,
 * and the methods that need a model do without one when it is missing. Random values are drawn
 * from the world, so adding or dropping a draw shifts the later ones.
 */
#include "game/units/unit/UnitAnimation.h"

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/Model.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// A null string is replaced by an empty one, since "%s" must not be given a null pointer.
GBaseString<char> Format(const char* pattern, const GBaseString<char>& a, const GBaseString<char>& b)
{
    GBaseString<char> text;
    text.Format(pattern, a.CStr() != nullptr ? a.CStr() : "", b.CStr() != nullptr ? b.CStr() : "");
    return text;
}
} // namespace

GUnitAnimation* GPUnitAnimation::CreateAnimation(GUnit* unit)
{
    return new GUnitAnimation(unit, this);
}

GUnitAnimation::GUnitAnimation(GUnit* unit, GPUnitAnimation* prototype) : Unit(unit), Prototype(prototype)
{
    const uint32 draw = unit->GetWorld().Random(32768);
    // A draw of 0 gives 0.8, 16384 gives 1.0 and 32767 just under 1.2. GetStateChangeFrames
    // divides by this, so it must stay above zero.
    AnimationSpeedMultiplier = 0.8f + 0.4f * float(draw) / 32768.0f;
}

void GUnitAnimation::Refresh()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    GQuaternion rotation;
    // Only the heading turns the model here, about the vertical axis; there is no pitch or roll.
    rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), Unit->Dir);
    model->SetPositionAndRotation(Unit->Pos, rotation);
}

GIModel* GUnitAnimation::GetModel() const
{
    return Unit->GetModel();
}

GBaseString<char> GUnitAnimation::StateText(GUnitState state) const
{
    return Unit->GetPrototype()->GetUnitStateText(state);
}

GBaseString<char> GUnitAnimation::GetStandName() const
{
    const GBaseString<char> text = StateText(Unit->UnitStateProperties.ActiveState);
    // State text "abc" with sub-state "_x" gives "abc_stand_x".
    return Format("%s_stand%s", text, Unit->SubStateString);
}

GBaseString<char> GUnitAnimation::GetMoveName() const
{
    const GBaseString<char> text = StateText(Unit->UnitStateProperties.ActiveState);
    return Format("%s_move%s", text, Unit->SubStateString);
}

GBaseString<char> GUnitAnimation::GetUnitStateStandText_From_Number(GUnitState state) const
{
    if (int32(state) < 0)
        GLogger::Panic("GUnitAnimation::GetUnitStateStandText_From_Number: negative state %d", int32(state));
    // A state beyond the prototype's list gives an empty name, which GetStateChangeFrames takes as
    // no stand sequence, while a negative one is a fatal error.
    if (int32(state) >= Unit->GetPrototype()->UnitStateDescriptions.GetCount())
        return {};
    // The sub-state is left empty, unlike in GetStandName.
    return Format("%s_stand%s", StateText(state), GBaseString<char>());
}

GBaseString<char> GUnitAnimation::GetUnitStateChangingText() const
{
    const GUnitStateProperties& states = Unit->UnitStateProperties;
    if (int32(states.ActiveState) < 0)
        GLogger::Panic("bad UnitStateProperties.ActiveState");
    if (int32(states.OldState) < 0)
        GLogger::Panic("bad UnitStateProperties.OldState");
    if (states.ActiveState == states.OldState)
        return {};
    return Format("%s_to_%s", StateText(states.OldState), StateText(states.ActiveState));
}

GUnitState GUnitAnimation::GetUnitStateByText(const GBaseString<char>& name) const
{
    for (const GUnitStateDescription& description : Unit->GetPrototype()->UnitStateDescriptions)
        if (description.Name == name)
            return description.State;
    // An unknown name gives the same answer as a state that is listed as normal, so the caller
    // cannot tell them apart.
    return UNITSTATE_NORMAL;
}

void GUnitAnimation::StartStand(bool blend)
{
    const GUnitState state = Unit->UnitStateProperties.ActiveState;
    // Leaves before the random draw, so IdleCounter keeps its old value.
    if (int32(state) >= Unit->GetPrototype()->UnitStateDescriptions.GetCount())
        return;
    if (GIModel* model = GetModel())
        model->PlaySequence(GetStandName().CStr(), blend);
    // Gives 60 to 119: a draw of 16384 adds 30 and makes 90. The draw is made with or without a
    // model, so a missing model does not shift the world's later draws.
    IdleCounter = 60 + int32((Unit->GetWorld().Random(32768) * 60u) >> 15);
}

int32 GUnitAnimation::GetStateChangeFrames() const
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return 0;
    float length = 0.0f;
    const GBaseString<char> change = GetUnitStateChangingText();
    if (!change.IsEmpty())
        length = model->GetSequenceLength(change.CStr());
    // Zero means that the state did not change or that the change sequence has no length; the
    // blend time into the new state's stand is used instead.
    if (length == 0.0f)
    {
        const GBaseString<char> stand = GetUnitStateStandText_From_Number(Unit->UnitStateProperties.ActiveState);
        if (!stand.IsEmpty())
            length = model->GetSequenceBlendTime(stand.CStr());
    }
    // Rounds up so that a part of a frame counts as a whole one: length 1.5 and multiplier 0.8
    // give 37.5, so 38. A faster animation takes fewer frames.
    return int32(std::ceil(length * 20.0f / AnimationSpeedMultiplier));
}

void GUnitAnimation::AdvanceByDistance()
{
    GIModel* model = GetModel();
    if (model == nullptr)
        return;
    // The sign is dropped, so a unit moving backwards also advances its sequence; with no
    // MoveSpeed at all, the length of its velocity counts.
    float distance = std::fabs(Unit->MoveSpeed);
    if (Unit->MoveSpeed == 0.0f)
        distance = Unit->Speed.Length();
    model->AdvanceSequenceByDistance(distance * AnimationSpeedMultiplier);
}

// Picks between a faint ghost, for a unit that is only heard or on radar, and fully shown or
// hidden.
void GUnitAnimation::RefreshVisibility(GIModel* model)
{
    if (model == nullptr)
        return;
    const GWorld& world = Unit->GetWorld();
    const int32 local = world.GetLocalPlayer();
    const bool everything = world.IsEverythingVisible();
    bool allied = false;
    if (Unit->Player >= 0 && Unit->Player < kPlayerCount && local >= 0 && local < kPlayerCount)
    {
        const int32 team = world.GetPlayer(Unit->Player).Team;
        // Team 0 means no team: such a unit is allied only with its own player, not with others on
        // team 0.
        allied = team == 0 ? Unit->Player == local : team == world.GetPlayer(local).Team;
    }
    // The range test on the local player must stay before the array access; without a valid local
    // player nothing counts as seen.
    const bool seen = local >= 0 && local < kPlayerCount && Unit->SeenByPlayer[local];
    const GUnit* owner = world.GetUnit(Unit->OwnerUnitIdx);
    const bool ownerSeen = owner != nullptr && local >= 0 && local < kPlayerCount && owner->SeenByPlayer[local];
    if (!everything && !allied && !seen && !ownerSeen && local >= 0 && local < kPlayerCount &&
        (Unit->IsHeardByPlayer(local) || Unit->IsSpottedByRadarForPlayer(local)))
    {
        // A ghost pulsing with a period of 20 frames, none inside a container.
        const float frame = float(GetUnitLogic().GetFrame());
        // The factor times 20 is a full turn, so alpha swings between 0.2 and 0.4: frame 5 gives
        // 0.4 and frame 15 gives 0.2.
        model->SetAlpha(owner != nullptr ? 0.0f : 0.3f + 0.1f * GMath::Sin(frame * 0.31415927f));
        return;
    }
    // The tests above only rule out the ghost; whether the model shows in full is decided here
    // alone.
    model->SetAlpha(Unit->IsKnownToLocalPlayer() ? 1.0f : 0.0f);
}

const GRTTITypeDesc* GUnitAnimation::GetSavedRecordType() const
{
    return GRTTIOf<GUnitAnimation>();
}

G_RTTI_DESCRIBE(GUnitAnimation)
{
    // Drawn at random in the constructor, so a new object would get another value if the record
    // did not carry it.
    G_RTTI_MEMBER(AnimationSpeedMultiplier);
    G_RTTI_MEMBER(IdleCounter);
    G_RTTI_MEMBER(StartFightAnimation);
    G_RTTI_MEMBER(StartStateChangingAnimation);
}
