// The unit's damage rules: what it receives of a weapon's damage, how well
// and how fast an enemy gunner would destroy it, taking a hit, and dying.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "game/units/unit/UnitHitEffects.h"
#include "game/units/unit/CombatKinds.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

namespace
{
// cos 45 degrees: a hit at exactly 45 degrees is a side hit.
constexpr float kFacingCosine = 0.70710678f;
// Both the time limit of the simulated fight in GetKillRateFrom and the numerator of its result,
// so a kill that takes 4000 frames rates 1.
constexpr int32 kKillRateFrames = 4000;
// The burst length GetKillRateFrom assumes for a weapon with ContinuousShot, in place of its
// BurstShot.
constexpr int32 kContinuousShots = 4000;
// HP is a fraction of GetMaxHP, so this is 5% of full health.
constexpr float kNonUsableHP = 0.05f;
constexpr int32 kNoticeFrames = 40;
// Measured from the latest hit, not from the latest event: under steady fire LastAttackedFrame
// keeps moving, and a new event needs more than 100 frames without a hit.
constexpr int32 kAttackedEventFrames = 100;
// The local player hears "under gas attack" at most once in this many frames.
constexpr int64 kGasSpeechFrames = 200;

bool IsGroundVehicle(const GPUnit* prototype)
{
    return prototype->IsVehicle() && !prototype->IsAircraft() && !prototype->IsBoat();
}

// A unit that is hit may throw smoke: once its smoke caster is reloaded,
// once per interval for its player, when it is badly hurt or the hit was
// heavy (each judged with a random margin), by chance, and only for a
// computer player or a person who allowed it. The random draws come from
// the world's generator, in this order, as far as the tests get.
void CastSmokeOnHit(GUnit& unit, float lostFraction, int64 frame)
{
    // CanCastSmoke fills readiness, and below 1 the caster is still reloading. The player range is
    // tested here because the calls below look things up by that player.
    float readiness = 0.0f;
    if (!unit.CanCastSmoke(readiness) || readiness < 1.0f || unit.Player < 0 || unit.Player >= kPlayerCount)
        return;
    const GGameVariables& variables = GetGameVariables();
    GICombatLogic& logic = GetCombatLogic();
    // The interval is scaled by 20 to compare with frames: an interval of 30 refuses up to and
    // including frame 600 after the last cast. The stamp belongs to the player, so one unit's
    // smoke holds back that player's other units too.
    if (frame - logic.GetLastSmokeAutocastFrame(unit.Player) <= int64(variables.SmokeAutocastInterval) * 20)
        return;
    GWorld& world = unit.GetWorld();
    // HP has already been lowered by the hit when TakeDamage calls this. The second draw is made
    // only if the first test fails, so swapping the two tests changes how many numbers are taken
    // from the shared generator.
    const bool hurt = unit.HP + world.RandomFloatSigned(0.2f) < variables.SmokeAutocastHPThreshhold ||
                      lostFraction + world.RandomFloatSigned(0.1f) > variables.SmokeAutocastDamageThreshhold;
    if (!hurt || !(world.RandomFloat(variables.SmokeAutocastRandomRange) < variables.SmokeAutocastRandomLimit))
        return;
    // Tested after the draws, so neither the controller type nor the SmokeAutoCast setting changes
    // how many numbers the tests above consume.
    const int32 controller = world.GetPlayer(unit.Player).ControllerType;
    if (!(controller == CONTROLLER_COMPUTER || (controller == CONTROLLER_HUMAN && unit.SmokeAutoCast)))
        return;
    logic.SetLastSmokeAutocastFrame(unit.Player, frame);
    unit.CastSmoke();
}

// A gunner's prototype, and its parallel gunner on the same unit.
const GGunner* ParallelOf(const GGunner* gunner)
{
    return gunner != nullptr ? gunner->GetParallelGunner() : nullptr;
}
} // namespace

// Gives the spot a shooter aims at: the unit's own position, lifted by ShotTargetHeight when the
// shot should strike the body. Infantry is lifted only for direct fire without spread, and not
// while lying; other targets are lifted for every weapon that is not ballistic.
GPoint3 GUnit::GetShotTargetPoint(const GGunner& shooter) const
{
    GPoint3 point = Pos;
    const GPGunner* gunner = shooter.GetOwnPrototype();
    bool raise;
    if (Prototype->IsInfantry())
        raise = gunner->DirectDamage && !gunner->SpreadDirectDamage &&
                UnitStateProperties.ActiveState != UNITSTATE_LAY;
    else
        raise = !gunner->IsBallistic();
    if (raise)
        point.y += Prototype->ShotTargetHeight;
    return point;
}

float GUnit::GetNightVisionFactor() const
{
    // The unit's own night vision replaces the common factor completely instead of being
    // multiplied with it.
    return PassiveEquipments.NightVision ? 1.0f : GetCombatLogic().GetNightVisionFactor();
}

bool GUnit::HasSingleActiveGunner() const
{
    return Prototype->IsInfantry() || OneOperatorHandlesOneOfAllGunners();
}

void GUnit::AddExperience(float amount)
{
    // A unit of a shared player passes to the player at this machine.
    if (Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_SHARED)
        Player = World.GetLocalPlayer();
    XP += amount;
}

// Works in two parts that are multiplied at the end: amount collects the attacker's and difficulty
// multipliers, while factor starts from the weapon and armour table and is then capped by the
// target's protection. Armour thickness is not subtracted here; TakeDamage and the rate methods do
// that with the result.
float GUnit::ComputeReceivedDamage(float amount, GWeaponType weapon, const GPoint3& inflictorPoint,
                                   int32 attackerIdx, int32 hitSide) const
{
    // A mask stops gas completely, before any multiplier is looked at. TakeDamage relies on this
    // zero to skip the minimap blink.
    if (weapon == WEAPONTYPE_GAS && PassiveEquipments.GasMask)
        return 0.0f;
    const GGameVariables& variables = GetGameVariables();
    const GUnit* attacker = World.GetUnit(attackerIdx);
    bool precise = false;
    float bonus = 1.0f;
    if (attacker != nullptr)
    {
        precise = attacker->Prototype->IsInfantry() && attacker->Skills.GetSkill(SKILL_PRECISE_SHOT).Available;
        bonus = attacker->GetPrecisionBonus();
        // The target class picks the attacker's modifier: 0 for infantry, 2 for aircraft, 1 for
        // everything else.
        const int32 targetClass = Prototype->IsInfantry() ? 0 : (Prototype->IsAircraft() ? 2 : 1);
        amount *= attacker->GetDamageModifier(weapon, targetClass);
        const GUnitType type = attacker->Prototype->UnitType;
        // The bonus depends on the target being in the air at this moment, not on its being an
        // aircraft, so one standing on the ground does not get it.
        if ((type == UNITTYPE_SF_AIRDEFENSE || type == UNITTYPE_AIRDEFENSE) && InTheAir)
            amount *= variables.DamageMultipiler_GroundToAir;
    }
    // Difficulty scales only what the local player's units receive, and only within a campaign.
    // Values other than 0 and 2 leave the amount as it is.
    if (World.IsLocalPlayer(Player) && GetCurrentCampaign() != nullptr)
    {
        const int32 difficulty = GetCurrentCampaign()->GetDifficulty();
        if (difficulty == 0)
            amount *= variables.DamageMultiplier_Easy;
        else if (difficulty == 2)
            amount *= variables.DamageMultiplier_Hard;
    }
    // The commandos and crew multipliers go into factor, so the caps below limit them as well.
    // What was multiplied into amount above is not limited by any cap.
    float factor = variables.GetDamageFactor(weapon, Prototype->ArmorType);
    if (attacker != nullptr && attacker->Prototype->UnitType == UNITTYPE_COMMANDOS)
        factor *= variables.DamageMultiplier_Commandos;
    if (attacker != nullptr && attacker->HasCrewInside)
        factor *= variables.DamageMultiplier_VehicleWithCrew;
    // Protections do not multiply; the smallest limit wins. With a factor of 0.8 and limits of 0.5
    // and 0.6 the result is 0.5, whichever comes first.
    auto cap = [&factor](float limit) {
        if (factor > limit)
            factor = limit;
    };
    // Lying down is no help against high explosive or fire.
    if (weapon != WEAPONTYPE_HE && weapon != WEAPONTYPE_FIRE && Prototype->IsInfantry() &&
        UnitStateProperties.ActiveState == UNITSTATE_LAY)
        cap(variables.DamageMultiplier_ProneInfantry);
    // A cover point shields against what comes from within its protected
    // arc: a heavy bullet from where its shooter stands, anything else from
    // where it strikes.
    const GUnit* cover = World.GetUnit(CoverUnitIdx);
    // An infantry attacker with the precise shot skill ignores both cover and the container. For
    // others the precision bonus raises the limit, which lets more damage through.
    if (cover != nullptr && !precise && cover->Prototype->IsCoverpoint())
    {
        const GPoint3& from = weapon == WEAPONTYPE_HB && attacker != nullptr ? attacker->Pos : inflictorPoint;
        if (static_cast<const GCoverpointUnit*>(cover)->IsInProtectedArc(from))
            cap(static_cast<const GPCoverpointUnit*>(cover->Prototype)->DamageReductionFactor + bonus);
    }
    // A unit inside a container is limited by that container's own modifier, except against
    // thermite.
    const GUnit* container = World.GetUnit(OwnerUnitIdx);
    if (container != nullptr && !precise && weapon != WEAPONTYPE_THERMITE && container->Prototype->IsContainer())
        cap(static_cast<const GPContainerUnit*>(container->Prototype)->DamageModifierOfExposedCrew + bonus);
    // A hit from above (side 1, the one TakeDamage sets against TopArmor) gets past the digging
    // in.
    if (IsDugIn() && hitSide != 1)
        cap(variables.DamageMultiplier_DugInUnit);
    return factor * amount;
}

// Chooses the armour by the angle between the heading and the horizontal direction to the point.
// With Dir 0 the unit faces +z: a point at dx 3, dz 4 gives 0.8, above 0.707, so front; dx 4, dz 3
// gives 0.6, so side.
float GUnit::GetArmourFacing(const GPoint3& point) const
{
    float dx = point.x - Pos.x, dz = point.z - Pos.z;
    const float lengthSquared = dx * dx + dz * dz;
    // A point within about 0.001 of the centre has no usable direction. The differences stay
    // unscaled and close to zero, so such a hit falls through to the side armour.
    if (lengthSquared > 0.000001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx /= length;
        dz /= length;
    }
    // The dot product of two unit vectors is the cosine of the angle between them; height is
    // ignored.
    const float facing = dx * GMath::Sin(Dir) + dz * GMath::Cos(Dir);
    if (facing > kFacingCosine)
        return Prototype->FrontArmor;
    if (facing < -kFacingCosine)
        return Prototype->BackArmor;
    return Prototype->SideArmor;
}

// While the unit is switching weapons the gunner it is switching to counts as held. An index
// outside the list gives null, which callers must expect.
const GGunner* GUnit::GetHeldGunner() const
{
    const int32 index = GunnerChangeState.IsChanging ? GunnerChangeState.NeededMainGunner : MainGunner;
    return index >= 0 && index < Gunners.GetCount() ? Gunners[index] : nullptr;
}

// Adds up the table factors of a gunner and its chain of parallel gunners, without damage, range
// or armour thickness. With no gunner named it takes the attacker's held one, and gives 0 if there
// is none.
float GUnit::GetWeaponFactorFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const
{
    if (gunner == nullptr)
    {
        const GUnit* attacker = World.GetUnit(attackerIdx);
        gunner = attacker != nullptr ? attacker->GetHeldGunner() : nullptr;
        if (gunner == nullptr)
            return 0.0f;
    }
    // The recursion ends when a gunner has no parallel one, so a chain must not lead back to
    // itself.
    float parallel = 0.0f;
    if (const GGunner* other = ParallelOf(gunner))
        parallel = GetWeaponFactorFrom(attackerPos, attackerIdx, other);
    // A gunner that is no weapon adds nothing itself, but its parallel gunners still count.
    if (!gunner->IsWeapon())
        return parallel;
    return GetGameVariables().GetDamageFactor(gunner->GetWeaponType(), Prototype->ArmorType) + parallel;
}

namespace
{
// One shot of a gunner as the rates count it: the gunner (the attacker's
// held one when none is named), the damage received before armour, the
// floor that always gets through, and the armour that faces the attacker.
struct GRatedShot
{
    // Null means there was nobody to rate, and the callers return 0. A gunner that is no weapon is
    // still kept here, with zeros in the other fields, so that the callers can go on to its
    // parallel gunner.
    const GGunner* Gunner = nullptr;
    float Received = 0.0f;
    float Floor = 0.0f;
    float Armour = 0.0f;
};

// The common first step of GetDamageRateFrom and GetKillRateFrom. It changes nothing on either
// unit.
GRatedShot RateShot(const GUnit& target, const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner)
{
    GRatedShot shot;
    if (gunner == nullptr)
    {
        const GUnit* attacker = target.GetWorld().GetUnit(attackerIdx);
        gunner = attacker != nullptr ? attacker->GetHeldGunner() : nullptr;
    }
    shot.Gunner = gunner;
    if (gunner == nullptr || !gunner->IsWeapon())
        return shot;
    const GPGunner& weapon = *gunner->GetOwnPrototype();
    const GGameVariables& variables = GetGameVariables();
    float damage = weapon.Damage;
    // For spread direct fire Damage covers the whole burst, so one shot is its share: 40 damage
    // over 8 shots counts as 5.
    if (weapon.SpreadDirectDamage && weapon.BurstShot != 0)
        damage /= float(weapon.BurstShot);
    // The floor is taken from the damage before the multipliers. A table factor of 0 for this
    // armour type removes it, so a weapon that cannot hurt the type gets no minimum.
    shot.Floor = variables.GetDamageFactor(weapon.WeaponType, target.GetPrototype()->ArmorType) > 0.0f
                     ? variables.ZeroDamageFactor * damage
                     : 0.0f;
    // The attacker's position stands in for the point of impact, so cover is judged as if the
    // strike came straight from there.
    shot.Received = target.ComputeReceivedDamage(damage, weapon.WeaponType, attackerPos, attackerIdx, 0);
    // Indirect fire is taken to come down on the roof, so it meets the top armour.
    shot.Armour = weapon.DirectDamage ? target.GetArmourFacing(attackerPos) : target.GetPrototype()->TopArmor;
    return shot;
}
} // namespace

// Expected damage per frame, parallel gunners included. With 30 received, armour 10 and a lower
// floor, a shot does 20; a burst of 5 with ReshotTime 4, ReloadTime 60 and ShotDelay 20 then gives
// 100 damage in 100 frames, a rate of 1.
float GUnit::GetDamageRateFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const
{
    const GRatedShot shot = RateShot(*this, attackerPos, attackerIdx, gunner);
    if (shot.Gunner == nullptr)
        return 0.0f;
    float parallel = 0.0f;
    if (const GGunner* other = ParallelOf(shot.Gunner))
        parallel = GetDamageRateFrom(attackerPos, attackerIdx, other);
    if (!shot.Gunner->IsWeapon())
        return parallel;
    const GPGunner& weapon = *shot.Gunner->GetOwnPrototype();
    float damage = shot.Received - shot.Armour;
    if (damage < shot.Floor)
        damage = shot.Floor;
    // A gunner whose cycle takes no time deals nothing measurable.
    auto per = [](float amount, float frames) { return frames > 0.0f ? amount / frames : 0.0f; };
    if (weapon.SpreadDirectDamage)
        return per(damage, float(weapon.ReshotTime)) + parallel;
    if (weapon.BurstShot > 0)
        return per(float(weapon.BurstShot) * damage,
                   float(weapon.ReshotTime * weapon.BurstShot + weapon.ReloadTime + weapon.ShotDelay)) +
               parallel;
    return per(damage, float(weapon.ReloadTime + weapon.ShotDelay)) + parallel;
}

// Plays out the shooting shot by shot and returns 4000 divided by the frames needed, so a faster
// kill rates higher. Unlike GetDamageRateFrom it depends on the health the unit has left.
float GUnit::GetKillRateFrom(const GPoint3& attackerPos, int32 attackerIdx, const GGunner* gunner) const
{
    const GRatedShot shot = RateShot(*this, attackerPos, attackerIdx, gunner);
    if (shot.Gunner == nullptr)
        return 0.0f;
    float parallel = 0.0f;
    if (const GGunner* other = ParallelOf(shot.Gunner))
        parallel = GetWeaponFactorFrom(attackerPos, attackerIdx, other);
    if (!shot.Gunner->IsWeapon())
        return parallel;
    const GPGunner& weapon = *shot.Gunner->GetOwnPrototype();
    const float floor = shot.Floor;
    const float damage = shot.Received > floor ? shot.Received : floor;
    float loss = damage;
    if (shot.Armour > 0.0f)
        loss = damage > shot.Armour ? damage - shot.Armour : floor;

    // The wait before each burst, or before each shot when the weapon has no burst.
    const int32 cycle = weapon.ReloadTime + weapon.ShotDelay;
    const int32 shots = weapon.ContinuousShot ? kContinuousShots : weapon.BurstShot;
    // A cycle that takes no time and hurts nothing would never end.
    if (loss <= 0.0f && cycle <= 0 && (shots <= 0 || weapon.ReshotTime <= 0))
        return parallel;
    // HP is a fraction, so it is turned into points before losses are taken off.
    float hp = GetMaxHP() * HP;
    int32 frames = 0;
    bool done = false;
    // With 100 points, a loss of 20, a cycle of 80 and bursts of 3 with ReshotTime 5, the first
    // burst starts at frame 80 and leaves 40 points. The second starts at 175, and its second shot
    // kills at 180, which rates 4000 / 180, about 22.2.
    while (!done)
    {
        frames += cycle;
        if (shots > 0)
        {
            for (int32 i = 0; i < shots; ++i)
            {
                hp -= loss;
                // The time limit ends fights that cannot be won; stopping there gives this gunner
                // a rate of at most 1.
                if (hp <= 0.0f || frames >= kKillRateFrames)
                {
                    done = true;
                    break;
                }
                frames += weapon.ReshotTime;
            }
        }
        else
        {
            hp -= loss;
            done = hp <= 0.0f || frames >= kKillRateFrames;
        }
    }
    // The test for zero frames keeps the division defined.
    return (frames > 0 ? float(kKillRateFrames) / float(frames) : 0.0f) + parallel;
}

// Applies one hit in a fixed order: the tests that ignore it, the loss of HP, experience, alarms,
// smoke, and last the outcome (wreck, unusable, dead or surviving). Side 0 meets the armour facing
// the impact, side 1 the top armour, other values none. share is the part of a burst that this hit
// stands for.
void GUnit::TakeDamage(float damage, GWeaponType weapon, int32 attackerIdx, int32 attackerGunnerIdx,
                       const GPoint3& inflictorPoint, int32 hitSide, float share)
{
    // The shot's picture comes first; it changes nothing of the game.
    GUnitHitEffects::Start(*this, attackerIdx, attackerGunnerIdx);
    const GGameVariables& variables = GetGameVariables();
    const int32 frame = int32(GetUnitLogic().GetFrame());
    // Only a stored unit has a container here. The script's attack frame is set before the tests
    // below, so a hit that does no harm, even on an invulnerable unit, is still noted.
    GUnit* container = Stored ? World.GetUnit(OwnerUnitIdx) : nullptr;
    (container != nullptr ? container : this)->LastScriptAttackFrame = frame;

    GICombatLogic& logic = GetCombatLogic();
    if (Invulnerable || Prototype->IsEquipment() || Dying || damage == 0.0f)
        return;
    // An abandoned unit is not covered by its player's shield.
    if (!Abandoned && logic.IsShieldOn(Player))
        return;
    // An invulnerable carrier protects its passengers, but an invulnerable building does not
    // protect those inside.
    if (container != nullptr && !container->Prototype->IsBuilding() && container->Invulnerable)
        return;

    const float maxHP = GetMaxHP();
    float received = ComputeReceivedDamage(damage, weapon, inflictorPoint, attackerIdx, hitSide) * share;
    // Kept before the instant kills below set HP to zero, so that the experience includes the
    // health they remove.
    const float oldHP = HP;

    const GUnit* attacker = World.GetUnit(attackerIdx);
    // An instant kill only sets HP to zero; the normal subtraction still follows and can take it
    // lower.
    if (attacker != nullptr && logic.IsOneShotKillOn(attacker->Player))
        HP = 0.0f;
    else if (attacker != nullptr && Prototype->IsInfantry() && attacker->Prototype->IsInfantry())
    {
        float modifier = 1.0f;
        if (HasAvailableSkill(attacker->Skills, SKILL_HEADSHOT, &modifier))
        {
            // A headshot kills ordinary infantry outright. A hero takes multiplied damage instead,
            // and armour is still taken off that afterwards.
            if (Prototype->IsHero())
                received *= modifier;
            else
                HP = 0.0f;
        }
    }

    float armour = 0.0f;
    if (hitSide == 1)
        armour = Prototype->TopArmor;
    else if (hitSide == 0)
        armour = GetArmourFacing(inflictorPoint);
    // At least ZeroDamageFactor of the damage always gets through; armour
    // counts once per share of a burst.
    const float least = variables.ZeroDamageFactor * received;
    // With 50 received after a share of 0.5 and armour 30, only 15 is taken off and 35 remains.
    // With 18 received, 3 would remain, so a ZeroDamageFactor of 0.3 raises that to 5.4. Fire,
    // wrecks and unarmoured sides skip the subtraction.
    if (armour == 0.0f || IsWreck || weapon == WEAPONTYPE_FIRE)
        received = std::fmax(received, least);
    else
        received = std::fmax(least, received - armour * share);
    // HP is not held at zero here: the wreck reserve and the critical limit below both need to see
    // how far it has fallen.
    HP -= received / maxHP;

    if (attacker != nullptr)
    {
        int32 creditIdx = attackerIdx;
        const GUnit* credited = attacker;
        // A passenger's shot is credited to the carrier, for experience and for the player whose
        // healing balance is charged.
        if (attacker->Stored && World.GetUnit(attacker->OwnerUnitIdx) != nullptr)
        {
            creditIdx = attacker->OwnerUnitIdx;
            credited = World.GetUnit(creditIdx);
        }
        if (!Prototype->IsBuilding())
            World.AwardExperience(creditIdx, WorldIdx, std::fmax(0.0f, (oldHP - HP) * maxHP));
        // The player number indexes the two arrays, so a unit without a regular player is left
        // out.
        if (credited->Player >= 0 && credited->Player < kPlayerCount)
        {
            HPBufferForHealingXP[credited->Player] -= received;
            HPBalanceForHealingXP[credited->Player] -= received;
        }
    }

    GUnit* noticed = container != nullptr ? container : this;
    // Gas that does nothing, as against a mask, raises no blink. For a passenger the blink and its
    // timer belong to the carrier.
    if (!(weapon == WEAPONTYPE_GAS && received <= 0.0f) &&
        frame - noticed->LastAttackedNotificationFrame > kNoticeFrames)
    {
        logic.BlinkOnMinimap(noticed->WorldIdx);
        noticed->LastAttackedNotificationFrame = frame;
    }
    // A hit on a passenger keeps its carrier's attack frame fresh but raises
    // no event of its own: the carrier's own hits do.
    if (container == nullptr)
    {
        if (frame - LastAttackedFrame > kAttackedEventFrames)
            logic.OnUnitAttacked(WorldIdx, attackerIdx);
        LastAttackedFrame = frame;
    }
    else
        container->LastAttackedFrame = frame;

    // An enemy's hit alarms the unit (or its carrier) and those near it:
    // civilians and base points within the civilian alarm range, the
    // player's own units within the attack alarm range.
    if (attacker != nullptr && !World.AreAllies(attacker->Player, Player))
    {
        // Allied fire raises no alarm, neither here nor among the neighbours.
        noticed->OnAttackedBy(attackerIdx);
        const float civilRange = GetMissionVariables().CivilAttackAlarmRange;
        const float ownRange = variables.AttackAlarmRange;
        const int32 local = World.GetLocalPlayer();
        for (int32 idx : NearUnits)
        {
            GUnit* other = World.GetUnit(idx);
            if (other == nullptr)
                continue;
            // Squared distances are compared with squared ranges, which avoids the root: 20 by 20
            // gives 800, within a range of 30 (900).
            const float dx = other->Pos.x - Pos.x, dz = other->Pos.z - Pos.z;
            const float distance = dx * dx + dz * dz;
            const bool civilian = (local >= 0 && local < kPlayerCount && other->SeemsToBeCivilByPlayer[local]) ||
                                  other->GetPrototype()->IsBasePoint();
            // A civilian beyond the civilian range still gets the second test, and is alarmed
            // there if it belongs to the same player and is near enough.
            if (civilian && distance < civilRange * civilRange)
                other->OnAttackedBy(attackerIdx);
            else if (other->Player == Player && distance < ownRange * ownRange)
                other->OnAttackedBy(attackerIdx);
        }
    }

    // Called after HP has dropped but before the outcome is decided, so a hit that kills may also
    // release smoke.
    CastSmokeOnHit(*this, received / maxHP, frame);

    if (IsWreck)
    {
        // A wreck goes on losing HP below zero until its reserve is spent. A reserve of 0.5 with
        // 400 maximum points means 200 points below zero.
        const float reserve = Prototype->ArmorType == ARMORTYPE_SOFT_VEHICLE ? variables.WreckReserveHP_SoftVehicles
                                                                              : variables.WreckReserveHP;
        if (HP < -reserve)
            StartDying(attackerIdx);
        return;
    }
    // The limit is given in points and HP is a fraction, hence the division.
    const float critical = variables.HardcoreCriticalHP / maxHP;
    const bool groundVehicle = IsGroundVehicle(Prototype);
    // Stands before the death test, so a person's ground vehicle whose HP is zero or less but
    // still above critical also becomes unusable here instead of a wreck. Once NonUsable is set,
    // later hits go on to the death test.
    if (groundVehicle && !NonUsable && HP < kNonUsableHP && HP > critical && World.IsHumanPlayer(Player) &&
        Prototype->UnitType != UNITTYPE_TENT && Prototype->UnitType != UNITTYPE_FIRSTAID_TENT)
    {
        GetUnitKindCombat().MakeNonUsable(*this, attackerIdx);
        return;
    }
    // Less than one whole point counts as dead: with 200 maximum points that is HP below 0.005.
    if (HP < 1.0f / maxHP)
    {
        DiedByBoom = weapon == WEAPONTYPE_AP || weapon == WEAPONTYPE_HE;
        DiedByFire = weapon == WEAPONTYPE_FIRE;
        if (groundVehicle && HP > critical)
        {
            // The overshoot is dropped before the wreck is made, because the wreck's reserve is
            // counted from zero.
            HP = 0.0f;
            GetUnitKindCombat().MakeWreck(*this, attackerIdx);
        }
        else
        {
            // The killer's details are stored before StartDying runs, and HP is zeroed only after
            // it, because StartDying compares the remaining HP with the critical limit.
            KillerInflictorPoint = inflictorPoint;
            KillerWeaponType = weapon;
            StartDying(attackerIdx);
            HP = 0.0f;
        }
        if (attacker != nullptr && World.IsLocalPlayer(attacker->Player) && !World.AreAllies(attacker->Player, Player))
            logic.PlaySpeech(attackerIdx, "TargetDestroyed");
        return;
    }

    // The unit survives.
    if (received <= 0.0f)
        return;
    if (Animation != nullptr && weapon != WEAPONTYPE_FIRE && weapon != WEAPONTYPE_GAS && hitSide != 2)
    {
        float dx = inflictorPoint.x - Pos.x, dz = inflictorPoint.z - Pos.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 1e-6f)
        {
            // Dividing by the length makes the shift independent of distance: losing 10 of 200
            // points gives a shift of length 1. Only the model is moved, not Pos.
            const float push = received / maxHP * 20.0f / length;
            Animation->Translate(dx * push, 0.0f, dz * push);
        }
    }
    if (weapon == WEAPONTYPE_GAS)
        LeaveGas(attackerIdx, container);
    if (weapon == WEAPONTYPE_GAS && World.IsLocalPlayer(Player) &&
        frame - logic.GetLastGasSpeechFrame() > kGasSpeechFrames)
    {
        logic.SetLastGasSpeechFrame(frame);
        logic.PlaySpeech(-1, "UnderGasAttack");
    }
}

// Makes infantry that survived a gas hit get up and move out of the cloud. The attacker of such a
// hit is the unit that MoveAsideFrom is called on, and it must have gunners; other targets are
// left where they are.
void GUnit::LeaveGas(int32 attackerIdx, GUnit* container)
{
    GUnit* gas = World.GetUnit(attackerIdx);
    if (gas == nullptr || gas->Gunners.IsEmpty() || !Prototype->IsInfantry())
        return;
    ChangeUnitState(UNITSTATE_NORMAL, false);
    // A unit already stepping aside, or busy with an order out of range,
    // stays on its way.
    auto free = [](const GUnit& unit) {
        return (unit.PrimaryTarget == nullptr || unit.PrimaryTarget->TargetRange == TARGET_RANGE_OK) &&
               !unit.IsSteppingAside();
    };
    if (container != nullptr && free(*container))
        gas->MoveAsideFrom(*container);
    else if (free(*this))
        gas->MoveAsideFrom(*this);
}

void GUnit::ReleaseActiveDriver()
{
    // A vehicle released while moving keeps a driver to slow it down, unless one is already set.
    // This must come before the two assignments below: with ActiveDriver -1 and LastActiveDriver 2
    // it picks 2, which the next line overwrites.
    if (!IsWreck && !Prototype->IsAircraft() && !Prototype->IsInfantry() && DeceleraterDriver < 0 && IsMoving())
        DeceleraterDriver = ActiveDriver >= 0 ? ActiveDriver : LastActiveDriver;
    LastActiveDriver = ActiveDriver;
    ActiveDriver = -1;
    if (MovementGroup >= 0)
        GetUnitLogic().LeaveMovementGroup(WorldIdx);
}

void GUnit::SetActiveDriver(int32 driverIdx)
{
    // Only the upper end is checked, since a negative index is valid and means no driver.
    if (driverIdx >= Prototype->Drivers.GetCount())
    {
        G_LOG_LOCATION("game/units/unit/UnitDamage.cpp", "GUnit::SetActiveDriver");
        GLogger::Panic("Invalid value");
    }
    LastActiveDriver = ActiveDriver;
    // A newly set driver takes over, so any slowing down left by ReleaseActiveDriver ends.
    DeceleraterDriver = -1;
    ActiveDriver = driverIdx;
    // A unit left without a driver cannot keep its group's pace.
    if (driverIdx < 0 && MovementGroup >= 0)
        GetUnitLogic().LeaveMovementGroup(WorldIdx);
}

void GUnit::RunOverBy(const GUnit& mover)
{
    RunOver(mover.WorldIdx, mover.Pos);
}

void GUnit::StartDying(int32 killerIdx)
{
    // Money, the kill record and the blast are counted once, whatever
    // kills the unit again while it dies.
    if (Dying)
        return;
    // Set before anything else, because the blast near the end may reach this unit again;
    // TakeDamage and StartDying both return at once when it is set.
    Dying = true;
    if (Animation != nullptr)
        Animation->StartDeath();
    if (MovementGroup >= 0)
        GetUnitLogic().LeaveMovementGroup(WorldIdx);
    // A carried unit leaves its seat for the container's dying list (a
    // saved game may name a container that does not carry it: then none).
    if (Stored)
        if (auto* container = dynamic_cast<GContainerUnit*>(World.GetUnit(OwnerUnitIdx));
            container != nullptr && container->FindStored(WorldIdx) >= 0)
            container->StoredUnitStartedDying(WorldIdx);
    const GGameVariables& variables = GetGameVariables();
    GICombatLogic& logic = GetCombatLogic();

    // Infantry, aircraft and other units that are not surface vehicles pay the reward and are
    // recorded here. Surface vehicles only settle HP against the critical limit, or set
    // DyingCounter to zero when they are at or below it.
    if (!Prototype->IsVehicle() || Prototype->IsAircraft())
    {
        HP = 0.0f;
        const GUnit* killer = World.GetUnit(killerIdx);
        if (killer != nullptr && !World.AreAllies(Player, killer->Player) && killer->Player >= 0 &&
            killer->Player < kPlayerCount)
        {
            // The fraction is cut off: a price of 55 at a factor of 0.1 pays 5.
            const int32 reward = int32(float(Prototype->Price) * logic.GetKillRewardFactor());
            World.GetPlayer(killer->Player).AddMoney(reward, uint32(killer->Player));
        }
        // Recorded even when there is no killer or it is an ally; only the money depends on that.
        World.RecordKill(killerIdx, WorldIdx);
    }
    else if (HP > variables.HardcoreCriticalHP / GetMaxHP())
        HP = 0.0f;
    else
        DyingCounter = 0;

    logic.OnUnitKilled(WorldIdx, killerIdx);
    LastControllingPlayer = -1;
    for (GGunner* gunner : Gunners)
        gunner->StopContinuousShotEffects();
    ScriptID = "";
    LeaveCover();
    // A wreck gets no second set of death effects and has its counter set to zero at once.
    if (!IsWreck)
    {
        logic.StartUnitEffects(WorldIdx, "DieEffects");
        AIGroup = -1;
        ReleaseActiveDriver();
    }
    else
        DyingCounter = 0;

    if (Prototype->DamageAtDestroy > 0.0f)
    {
        const bool mine = Prototype->IsTankMine() || Prototype->IsBomb();
        logic.ApplyAreaDamage(Prototype->DamageAtDestroy, -1, WorldIdx, Pos, Prototype->DamageAtDestroyRadius,
                              mine ? 2 : 0, WEAPONTYPE_HE, 0);
    }
    // Aircraft without drivers are lost without an announcement.
    if (World.IsLocalPlayer(Player) && Prototype->IsMobileVehicle() && Prototype->IsAircraft() &&
        !Prototype->Drivers.IsEmpty())
        logic.PlaySpeech(-1, "AircraftLost");
}

// The last step of dying. The effects and the container's dying list, where StartDying put a
// carried unit, both need the unit to exist, so RemoveUnit comes last and nothing may use the unit
// after it.
void GUnit::FinishDying()
{
    // StartDying has emptied ScriptID, and CStr may return null, which must not be passed to %s.
    GLogger::Message(1, "FinishDying %d %s Stored:%d OwnerUnitIdx:%d", WorldIdx,
                     ScriptID.CStr() != nullptr ? ScriptID.CStr() : "", Stored ? 1 : 0, OwnerUnitIdx);
    GetCombatLogic().StartUnitEffects(WorldIdx, "DestroyEffects");
    if (Stored)
        if (auto* container = dynamic_cast<GContainerUnit*>(World.GetUnit(OwnerUnitIdx));
            container != nullptr && container->FindDying(WorldIdx) >= 0)
            container->StoredUnitFinishedDying(WorldIdx);
    World.RemoveUnit(WorldIdx);
}
