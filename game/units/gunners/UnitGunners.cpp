// The unit's gunner queries (ranges, kinds, ammunition, what it can
// attack), the timed change of the held weapon, and the gunners' refresh.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/world/base/World.h"

namespace
{
const char* const kUnitGunnersSource = "game/units/gunners/UnitGunners.cpp";

// At the change's model time: the weapon put away goes to the holster, the
// one taken to the model's "gun" node; thrown weapons are not shown.
void SwapHeldGunnerModels(GUnit& unit)
{
    // Both indexes come from the change's record because MainGunner is already -1 while a change
    // runs.
    const GGunnerChangeState& change = unit.GunnerChangeState;
    const GArray<GGunner*>& gunners = unit.GetGunners();
    // An index of -1, as when no weapon was held, gives null, and that half of the swap is
    // skipped.
    auto gunnerAt = [&gunners](int32 index) -> GGunner* {
        return index >= 0 && index < gunners.GetCount() ? gunners[index] : nullptr;
    };
    GGunner* old = gunnerAt(change.OldMainGunner);
    GGunner* next = gunnerAt(change.NeededMainGunner);
    // A thrown weapon on either side switches off both halves below: going from a rifle to a
    // grenade, or back, moves no model.
    const bool oldThrown = old != nullptr && old->IsGrenadeOrCharge();
    const bool nextThrown = next != nullptr && next->IsGrenadeOrCharge();
    // The weapon put away goes to the holster; tool kits hide their parts.
    if (old != nullptr && old->GetModel() != nullptr && !oldThrown && !nextThrown)
    {
        GIModel* model = old->GetModel();
        if (model->IsAttached())
            model->Detach();
        // A militiaman's weapon is only detached and gets no place on the holster.
        if (unit.GetPrototype()->UnitType != UNITTYPE_MILITIA)
            unit.AttachModelToHolster(model);
        const GGunnerType type = old->GetGunnerType();
        if (type == GUNNERTYPE_SUPPLY || type == GUNNERTYPE_MODDER)
            for (int32 node : {0, 1})
                model->SetNodeVisible(node, false);
    }
    // The weapon taken goes into the hand.
    if (next != nullptr && next->GetModel() != nullptr && !nextThrown && !oldThrown)
    {
        GIModel* model = next->GetModel();
        if (model->IsAttached())
            model->Detach();
        GIModel* body = unit.GetModel();
        // Without this node the new weapon's model stays detached after the warning, but the
        // change itself still runs to its end.
        const int32 node = body != nullptr ? body->FindNode("gun") : -1;
        if (node < 0)
        {
            G_LOG_LOCATION(kUnitGunnersSource, "GUnit::RefreshGunnerChanging");
            GLogger::Warning("Unit has not got '%s' mesh.", "gun");
        }
        else
            model->AttachTo(body, node);
    }
}
} // namespace

float GUnit::GetGunnerMaxRange(int32 gunnerIdx) const
{
    // The index is tested before the array is read. A disabled gunner answers 0 like a missing
    // one, here and in the two queries below.
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount() || Gunners[gunnerIdx]->Enabled == 0)
        return 0.0f;
    return Gunners[gunnerIdx]->GetMaxRange();
}

float GUnit::GetGunnerMinRange(int32 gunnerIdx) const
{
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount() || Gunners[gunnerIdx]->Enabled == 0)
        return 0.0f;
    return Gunners[gunnerIdx]->GetMinRange();
}

float GUnit::GetGunnerOptimalRange(int32 gunnerIdx) const
{
    if (gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount() || Gunners[gunnerIdx]->Enabled == 0)
        return 0.0f;
    return Gunners[gunnerIdx]->GetOptimalRange();
}

bool GUnit::HasUsableWeapon() const
{
    // Smoke comes first, so it outweighs even a running change.
    if (IsInSmoke)
        return false;
    for (const GGunner* gunner : Gunners)
        if (gunner->Enabled != 0 && gunner->Ammo > 0.0f && gunner->IsWeapon())
            return true;
    // A unit in the middle of a change counts as armed, whatever it is changing to.
    return GunnerChangeState.IsChanging;
}

bool GUnit::HasGunnerOfType(GGunnerType type) const
{
    for (const GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type)
            return true;
    return false;
}

bool GUnit::HasGroundAttackGunnerOfType(GGunnerType type) const
{
    for (const GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type && gunner->CanAttackGround())
            return true;
    return false;
}

int32 GUnit::GetGunnerAmmoCount(GGunnerType type) const
{
    // Mines are the pieces of the carried mine pack.
    if (type == GUNNERTYPE_TANKMINE)
    {
        // The cast gives null both for a missing unit and for one that is no equipment, so one
        // test covers both.
        const auto* pack = dynamic_cast<const GEquipmentUnit*>(World.GetUnit(EquipmentUnitIdx));
        return pack != nullptr && pack->GetKindPrototype()->EquipmentType == EQUIPMENT_TYPE_TANKMINE
                   ? pack->ActualPieces
                   : 0;
    }
    // The gunner's ammunition is a share of the prototype's load, and adding 0.5 rounds to the
    // nearest piece: 30 at 0.33 is 9.9, then 10.4, cut to 10. Only the first gunner of the type is
    // counted.
    for (const GGunner* gunner : Gunners)
        if (gunner->GetGunnerType() == type)
            return int32(float(gunner->GetOwnPrototype()->Ammo) * gunner->Ammo + 0.5f);
    return 0;
}

bool GUnit::CanAttackTarget(const GTarget* target) const
{
    // Stays null for any target that is not a unit, which selects the ground test in the loop.
    const GUnit* unit = nullptr;
    if (target->Type == TARGET_TYPE_UNIT)
    {
        unit = World.GetUnit(target->UnitIdx);
        if (unit == nullptr)
            return false;
    }
    for (const GGunner* gunner : Gunners)
    {
        if (!gunner->IsWeapon() || gunner->Ammo <= 0.0f)
            continue;
        // The default type stands for no preference, so any weapon may answer.
        if (target->GunnerType != GUNNERTYPE_DEFAULT && gunner->GetGunnerType() != target->GunnerType)
            continue;
        if (unit != nullptr ? gunner->CanAttackUnit(unit) : gunner->CanAttackGround())
            return true;
    }
    return false;
}

// Despite the name, this only tells each gunner to stop shooting.
void GUnit::RefreshGunnerTasks()
{
    for (GGunner* gunner : Gunners)
        gunner->StopShooting();
}

void GUnit::StartGunnerChange(int32 gunnerIdx, int32 duration, bool immediate)
{
    if (!HasSingleActiveGunner() || gunnerIdx < 0 || gunnerIdx >= Gunners.GetCount())
        return;
    // An immediate change may name the gunner already held and goes through the whole procedure
    // again.
    if (!immediate && gunnerIdx == MainGunner)
        return;
    GGunnerChangeState& change = GunnerChangeState;
    change.NeededMainGunner = gunnerIdx;
    change.OldMainGunner = MainGunner;
    // The counter runs down, so this is the number of frames still left at the swap: a duration of
    // 10 swaps the models with 5 to go.
    change.ModelChangeTime = duration / 2;
    change.IsChanging = true;
    change.ChangeCounter = duration;
    // A soldier swapping one firearm or tool for another plays the change:
    // it lasts as long as the model's sequence at this unit's speed.
    const bool grenades = Gunners[gunnerIdx]->IsGrenadeOrCharge() ||
                          (MainGunner >= 0 && MainGunner < Gunners.GetCount() && Gunners[MainGunner]->IsGrenadeOrCharge());
    if (Prototype->IsInfantry() && Prototype->UnitType != UNITTYPE_MILITIA && !immediate && duration > 0 && !grenades)
    {
        const char* sequence = UnitStateProperties.ActiveState == UNITSTATE_LAY ? "lay_change" : "normal_change";
        const float length = Model != nullptr ? Model->GetSequenceLength(sequence) : 0.0f;
        const float speed = Animation != nullptr ? Animation->AnimationSpeedMultiplier : 1.0f;
        // Twenty logic frames make a second: a sequence of 1.5 at speed 1 gives 30 frames, and the
        // models swap with 12 left, after 18. Without a model the length is 0 and the change ends
        // at once.
        change.ChangeCounter = int32(std::ceil(length / speed * 20.0f));
        change.ModelChangeTime = int32(0.4f * float(change.ChangeCounter));
        if (Model != nullptr)
            Model->PlaySequence(sequence, true);
    }
    // No gunner is the main one during the change. This must follow the lines above, which still
    // need the old index.
    MainGunner = -1;
    // With a counter of 0 the swap time is 0 too, so this one call both swaps the models and sets
    // the new main gunner.
    if (change.ChangeCounter == 0)
        RefreshGunnerChanging();
}

void GUnit::RefreshGunnerChanging()
{
    GGunnerChangeState& change = GunnerChangeState;
    if (!change.IsChanging || !HasSingleActiveGunner())
        return;
    // Compared before the countdown, so that the swap happens in one call only. From 10 with a
    // swap time of 5, the sixth call swaps and the eleventh finishes.
    if (change.ChangeCounter == change.ModelChangeTime)
        SwapHeldGunnerModels(*this);
    if (change.ChangeCounter > 0)
    {
        --change.ChangeCounter;
        return;
    }
    change.IsChanging = false;
    // The index is checked again when the change ends; if it no longer fits the list, the unit is
    // left without a main gunner.
    if (change.NeededMainGunner >= 0 && change.NeededMainGunner < Gunners.GetCount())
    {
        MainGunner = change.NeededMainGunner;
        // A militiaman who draws a weapon is no civilian to anyone who sees
        // him.
        if (Prototype->UnitType == UNITTYPE_MILITIA && Gunners[MainGunner]->IsWeapon())
            for (int32 player = 0; player < kPlayerCount; ++player)
                if (SeenByPlayer[player])
                    SeemsToBeCivilByPlayer[player] = false;
    }
}

void GUnit::RefreshGunners()
{
    // The change goes first, so that a weapon whose change ends now is already the main one when
    // the gunners refresh.
    if (HasSingleActiveGunner())
        RefreshGunnerChanging();
    // A gunner's shot may remove units, this one too when it dies of it; the
    // list is fetched again each step.
    const int32 self = WorldIdx;
    // The world is asked before the gunner list is touched, because the unit may be gone after the
    // previous step. The index is a local copy for the same reason, and comparing the pointer also
    // catches another unit under the same index.
    for (int32 i = 0; World.GetUnit(self) == this && i < Gunners.GetCount(); ++i)
        Gunners[i]->Refresh();
}
