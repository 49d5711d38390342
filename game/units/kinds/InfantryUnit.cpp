// Infantry and heroes: the bonuses a soldier's level and a hero's skills
// give, experience and hero levels with their skill points, the stance
// rules of civilians and militia, cover points, militia activation, the
// default order on a clicked unit and the per-frame regeneration.

#include "core/geometry/Circle.h"
#include "core/geometry/Polygon.h"
#include "core/math/Elementary.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitOrderHelpers.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"

namespace
{
// The obstacle type of a raised block (a roof or platform).
constexpr uint16 kRaisedBlockBit = 0x800;
// A hero's rank at which it earns no more skill points.
constexpr int32 kTopRank = 4;
// What a heal is worth without SKILL_FAST_HEAL: the authored HealPack as
// written.
constexpr int32 kBaseHealFactor = 1;
// Per-frame share of the regeneration and maintenance rates.
constexpr float kPerFrameShare = 0.2f;
// Index of SKILL_ASSAULT_LEADER and SKILL_MEDIC_STATION among the received
// leader factors.
constexpr int32 kAssaultLeaderFactor = 0;
constexpr int32 kMedicStationFactor = 7;

// A per-level step: -1 at level 0, 3 from level 4 on (every hero).
float LevelSteps(const GUnit& unit)
{
    // Level 1 is the neutral point. With an Advanced value of 0.1, the bonuses of the form steps *
    // value + 1 come to 0.9 at level 0, 1.0 at level 1, 1.2 at level 3 and 1.3 from level 4 on.
    const int32 k = unit.GetLevel() - 1;
    return float(k < 3 ? k : 3);
}

bool IsMovingOrTurning(const GUnit& unit)
{
    // The comparison with zero is exact, so even the slowest creep or turn still counts as moving
    // and holds back the militia activation.
    return unit.MoveSpeed != 0.0f || unit.TurnSpeed != 0.0f;
}

// On a roof or platform: inside a raised obstacle block.
bool StandsOnRaisedBlock(const GUnit& unit)
{
    // Only x and z take part: the height of the unit plays no role in the test.
    const GVector2 at(unit.Pos.x, unit.Pos.z);
    GArray<const GPolygon*> blocks;
    // The tiny circle only gathers candidate blocks; the polygon test below decides whether the
    // point really lies inside one.
    GetRouteServices(unit.GetWorld()).CollectObstacles(GCircle(at, 0.01f), kRaisedBlockBit, blocks);
    for (const GPolygon* block : blocks)
        if (block->ContainsPoint(at))
            return true;
    return false;
}
} // namespace

GInfantryUnit::GInfantryUnit(GPInfantryUnit* prototype, int32 worldIdx, GWorld& world)
    : GUnitKind(prototype, worldIdx, world)
{
    HeroName = prototype->DefaultHeroName;
    Skills = prototype->Skills;
}

const GRTTITypeDesc* GUnit::GetSavedRecordType() const
{
    return GRTTIOf<GUnit>();
}

const GRTTITypeDesc* GInfantryUnit::GetSavedRecordType() const
{
    return GRTTIOf<GInfantryUnit>();
}

// --- Bonuses ------------------------------------------------------------------

bool GInfantryUnit::KnowsSkill(GSkillType type, float* modifier) const
{
    // Several callers ignore the result and use the variable either way, so they must set it to
    // its neutral value (1 for a factor, 0 for an amount) before the call.
    return HasAvailableSkill(Skills, type, modifier);
}

float GInfantryUnit::GetPrecisionBonus() const
{
    // This is an amount, 0 at level 1, and not a factor around 1 like the heal, repair and gunnery
    // bonuses. Code that multiplies by it would cancel the value at level 1.
    return LevelSteps(*this) * GetKindPrototype()->AdvancedPrecision;
}

float GInfantryUnit::GetStaminaBonus() const
{
    // An amount in hit points: GetMaxHP adds it to the prototype's HP before the level factor is
    // applied.
    return LevelSteps(*this) * GetKindPrototype()->AdvancedStamina;
}

float GInfantryUnit::GetHealBonus() const
{
    float factor = float(kBaseHealFactor);
    KnowsSkill(SKILL_FAST_HEAL, &factor);
    // The skill multiplies the whole level term. With AdvancedHeal 0.1 at level 3 and a skill
    // value of 2 the result is (2 * 0.1 + 1) * 2 = 2.4.
    return (LevelSteps(*this) * GetKindPrototype()->AdvancedHeal + 1.0f) * factor;
}

float GInfantryUnit::GetRepairBonus() const
{
    // A negative forced modifier means none: a repair never takes hit
    // points away.
    const float forced = ForcedRepMod >= 0.0f ? ForcedRepMod : 1.0f;
    // A forced modifier of 0 is kept and makes the whole bonus 0, while -1 is replaced by 1 and
    // leaves the level term as it is.
    return (LevelSteps(*this) * GetKindPrototype()->AdvancedRepair + 1.0f) * forced;
}

float GInfantryUnit::GetGunneryBonus() const
{
    return LevelSteps(*this) * GetKindPrototype()->AdvancedGunnery + 1.0f;
}

float GInfantryUnit::GetAirstrikeBonus() const
{
    return LevelSteps(*this) * GetKindPrototype()->AdvancedAirstrike + 1.0f;
}

float GInfantryUnit::GetWeaponSkillModifier(int32 gunnerIdx) const
{
    // Gunners other than the main one depend on SKILL_WEAPON_MASTERY alone. The leader factor,
    // marksmanship and the soldier's level count for the main gunner only.
    float modifier = 1.0f;
    if (gunnerIdx != Prototype->MainGunner)
    {
        KnowsSkill(SKILL_WEAPON_MASTERY, &modifier);
        return modifier;
    }
    // A received factor of 0 means that no leader helps, so it must not replace the neutral 1 or
    // the soldier would do no damage.
    if (ReceivedLeaderFactors[kAssaultLeaderFactor] > 0.0f)
        modifier = ReceivedLeaderFactors[kAssaultLeaderFactor];
    float marksmanship = 1.0f;
    if (KnowsSkill(SKILL_MARKSMANSHIP, &marksmanship))
        modifier *= marksmanship;
    // The three parts multiply. A leader factor of 1.2, marksmanship of 1.5 and AdvancedDamage 0.1
    // at level 3 give 1.2 * 1.5 * 1.2 = 2.16.
    return modifier * (LevelSteps(*this) * GetKindPrototype()->AdvancedDamage + 1.0f);
}

float GInfantryUnit::GetDamageModifier(int32 weaponType, int32 targetClass) const
{
    (void)weaponType, (void)targetClass;
    // The main gunner's modifier is used for every weapon type and target class, so the other
    // gunners' mastery skill never shows here.
    return GetWeaponSkillModifier(Prototype->MainGunner);
}

float GInfantryUnit::GetMaxHP() const
{
    const int32 level = GetLevel();
    // The table is read for levels 0 to 14 only; a level outside that range takes the factor 1
    // instead of reading past the entries.
    float factor = level >= 0 && level < 15 ? GetGameVariables().HPBonusLevel[level] : 1.0f;
    // An unset table entry must not make every hit fatal.
    if (!(factor > 0.0f))
        factor = 1.0f;
    float toughness = 0.0f;
    KnowsSkill(SKILL_TOUGHNESS, &toughness);
    // Stamina and toughness are added before the factor, so the level raises them too. HP 100,
    // stamina 10, toughness 20 and a factor of 1.5 give 195.
    return factor * (Prototype->HP + GetStaminaBonus() + toughness);
}

bool GInfantryUnit::IsMineDetector() const
{
    return KnowsSkill(SKILL_MINE_DETECTOR) || GUnit::IsMineDetector();
}

// A soldier inside a building is reported at the gunner point of his seat. The way there goes from
// the owner to its stored entry, then to the seat and its point, and a break at any step falls
// back to Pos.
GPoint3 GInfantryUnit::GetPosition() const
{
    const GUnit* owner = Stored ? World.GetUnit(OwnerUnitIdx) : nullptr;
    if (owner == nullptr || !owner->GetPrototype()->IsBuilding())
        return Pos;
    // The cast is unchecked and relies on the test above: a unit whose prototype is a building
    // must be a container.
    const auto& building = static_cast<const GContainerUnit&>(*owner);
    const int32 entry = building.FindStored(WorldIdx);
    const int32 seat = entry >= 0 ? building.StoredUnits[entry].StorePositionIdx : -1;
    if (seat < 0 || seat >= building.StorePositions.GetCount())
        return Pos;
    const int32 point = building.StorePositions[seat].GunnerPointIdx;
    return point >= 0 && point < building.GunnerPoints.GetCount() ? building.GunnerPoints[point].Pos : Pos;
}

// --- Experience and skills ------------------------------------------------------

void GInfantryUnit::AddExperience(float amount)
{
    // A unit of a shared player passes to the player at this machine.
    if (Player >= 0 && Player < kPlayerCount && World.GetPlayer(Player).ControllerType == CONTROLLER_SHARED)
        Player = World.GetLocalPlayer();
    AddExperience(amount, false);
}

// The order matters: the leading hero's share comes off first, then the type modifier scales the
// rest, then levels are counted. With XPToDonorHero 0.25, a gain of 100 gives the hero 25 and a
// ranger with modifier 1.2 gets 75 * 1.2 = 90.
void GInfantryUnit::AddExperience(float xp, bool quiet)
{
    const GGameVariables& variables = GetGameVariables();
    const int32 self = WorldIdx;
    if (!Prototype->IsHero() && LeaderHeroIdx != self)
        if (auto* hero = dynamic_cast<GInfantryUnit*>(World.GetUnit(LeaderHeroIdx)))
        {
            const float share = variables.XPToDonorHero * xp;
            hero->AddExperience(share, false);
            xp -= share;
        }
    if (World.GetUnit(self) != this)
        return;
    // A quiet gain is credited as given: no type modifier applies, and the player's sharing unit
    // gets nothing from it.
    if (!quiet)
    {
        switch (Prototype->UnitType)
        {
        case UNITTYPE_RANGER: xp *= variables.RangerXPModifier; break;
        case UNITTYPE_SNIPER: xp *= variables.SniperXPModifier; break;
        case UNITTYPE_COMMANDOS: xp *= variables.CommandoXPModifier; break;
        case UNITTYPE_ENGINEER: xp *= variables.EngineerXPModifier; break;
        case UNITTYPE_MEDIC: xp *= variables.MedicXPModifier; break;
        case UNITTYPE_CREW: xp *= variables.CrewXPModifier; break;
        case UNITTYPE_PILOT: xp *= variables.PilotXPModifier; break;
        default: break;
        }
    }
    // The level must be read before XP changes. The loop then calls OnLevelUp once per level
    // gained, so a jump from level 2 to 4 counts as two level-ups.
    const int32 before = GetHeroLevel();
    XP += xp;
    if (Prototype->IsHero())
        for (int32 level = before, after = GetHeroLevel(); level < after; ++level)
            OnLevelUp(!quiet);
    if (quiet || Player < 0 || Player >= kPlayerCount)
        return;
    // The unit the player's record names for a share of experience.
    const int32 sharer = World.GetPlayer(Player).HeroUnit;
    // Without this test the named unit would pass its own gain to itself without end. The other
    // unit receives the full scaled amount and nothing is taken from this one.
    if (sharer != self)
        if (GUnit* other = World.GetUnit(sharer))
            other->AddExperience(xp);
}

int32 GInfantryUnit::GetHeroLevel() const
{
    if (!Prototype->IsHero())
        return -1;
    // The fraction is cut off, so 999.9 points still count as 999. Units that are no heroes report
    // -1, which is below any level a table could start at.
    return GetGameVariables().GetHeroLevelForXp(int32(XP));
}

void GInfantryUnit::OnLevelUp(bool showEffect)
{
    (void)showEffect; // the level-up effect belongs to the scene's effects
    // Rank still holds the value from before this level-up, so the step that lifts a hero to the
    // top rank earns its point and only later ones do not.
    if (Skills.Branches.GetCount() == 0 || Rank >= kTopRank)
        return;
    ++SkillPoints;
    Rank = World.GetHeroRank(*this);
}

void GInfantryUnit::LearnSkill(int32 branch, int32 index)
{
    // The callers check that a point is left and that the skill may be
    // learnt; an index outside the tree changes nothing.
    if (branch < 0 || branch >= Skills.Branches.GetCount() || index < 0 ||
        index >= Skills.Branches[branch].Skills.GetCount())
        return;
    // The point is paid after the index check, so a refused call costs nothing.
    --SkillPoints;
    Skills.Branches[branch].Skills[index].Available = true;
}

// --- Stances and cover ------------------------------------------------------------

void GInfantryUnit::ChangeUnitState(GUnitState state, bool temporary)
{
    const GUnitType type = Prototype->UnitType;
    // The refusal comes before BackupState is written, so a civilian or inactive militiaman never
    // keeps lying down as the stance to return to.
    if (state == UNITSTATE_LAY && (type == UNITTYPE_CIVIL || (type == UNITTYPE_MILITIA && !IsActiveMilitia)))
        return;
    // A temporary change leaves BackupState alone; EnterCover relies on this to let a soldier
    // stand up without losing the stance he had.
    if (!temporary)
        UnitStateProperties.BackupState = state;
    GUnit::ChangeUnitState(state, temporary);
}

bool GInfantryUnit::CanLieDown() const
{
    // Repairing, handing out ammunition and modding are done upright, so an order of this kind
    // rules out lying down while it is the current target.
    if (CurrentTarget != nullptr &&
        (CurrentTarget->Task == TARGET_TASK_REPAIR || CurrentTarget->Task == TARGET_TASK_AMMO ||
         CurrentTarget->Task == TARGET_TASK_EXECUTE_MODDING))
        return false;
    if (StandsOnRaisedBlock(*this))
        return false;
    // Ground under water is refused. Where water and ground are at the same height the soldier may
    // still lie down.
    return !(World.GetWaterHeight(Pos.x, Pos.z) > World.GetGroundHeight(Pos.x, Pos.z));
}

void GInfantryUnit::EnterCover(int32 coverIdx)
{
    // The old cover is given up before the new one is checked, so a soldier refused by the new
    // point ends up with no cover at all.
    if (CoverUnitIdx >= 0)
        LeaveCover();
    auto* cover = dynamic_cast<GCoverpointUnit*>(World.GetUnit(coverIdx));
    if (cover == nullptr || !cover->IsFreeFor(WorldIdx))
        return;
    // The link is kept on both sides, the unit's CoverUnitIdx and the cover's occupant, and both
    // have to change together.
    CoverUnitIdx = coverIdx;
    cover->SetOccupant(WorldIdx);
    // Lying is stored as the lasting stance first, then the next step raises the soldier
    // temporarily. BackupState stays at lying while he stands at his cover.
    if (cover->GetKindPrototype()->KneelingCover)
        ChangeUnitState(UNITSTATE_LAY, false);
    if (UnitStateProperties.ActiveState == UNITSTATE_LAY)
        ChangeUnitState(UNITSTATE_NORMAL, true);
}

void GInfantryUnit::LeaveCover()
{
    if (CoverUnitIdx < 0)
        return;
    auto* cover = dynamic_cast<GCoverpointUnit*>(World.GetUnit(CoverUnitIdx));
    // Cleared before the cover is examined, so the link also goes when the cover point no longer
    // exists.
    CoverUnitIdx = -1;
    if (cover == nullptr)
        return;
    // The point is freed only if it still names this unit; otherwise another soldier's claim would
    // be wiped out.
    if (cover->OccupantUnitIdx == WorldIdx)
        cover->SetOccupant(-1);
    // The lasting change replaces the lying stance that EnterCover stored for a kneeling cover.
    if (cover->GetKindPrototype()->KneelingCover)
        ChangeUnitState(UNITSTATE_NORMAL, false);
}

bool GCoverpointUnit::IsFreeFor(int32 unitIdx) const
{
    // An occupant index whose unit is gone does not block the point, and the present occupant
    // itself always passes this test.
    if (OccupantUnitIdx >= 0 && OccupantUnitIdx != unitIdx && World.GetUnit(OccupantUnitIdx) != nullptr)
        return false;
    const GUnit* unit = World.GetUnit(unitIdx);
    if (unit == nullptr)
        return false;
    // Player -1 marks a point that belongs to nobody and is open to everyone; otherwise only the
    // owner's allies may use it.
    return Player == -1 || World.AreAllies(Player, unit->Player);
}

const GRTTITypeDesc* GCoverpointUnit::GetSavedRecordType() const
{
    return GRTTIOf<GCoverpointUnit>();
}

// --- Militia ---------------------------------------------------------------------

void GInfantryUnit::ActivateMilitia()
{
    if (Prototype->UnitType != UNITTYPE_MILITIA || IsActiveMilitia)
        return;
    GTarget* activation = new GTarget(TARGET_TASK_ACTIVATE_MILITIA);
    // The order goes into CurrentTarget and leaves PrimaryTarget alone, so
    // RefreshMilitiaActivation can return to the earlier order when it is done.
    HoldTarget(CurrentTarget, activation);
    activation->Release();
}

// The activation runs over several calls: wait until the unit stands still, switch to the armed
// look, let the counter run out, then resume the primary order.
void GInfantryUnit::RefreshMilitiaActivation()
{
    if (!IsActiveMilitia)
    {
        if (IsMovingOrTurning(*this))
        {
            if (GDriver* driver = GetActiveDriver())
                driver->ResetToTarget(CurrentTarget);
            return;
        }
        IsActiveMilitia = true;
        // The same call goes on to the counter below, lowers it to 0 and returns. The next call
        // finds 0 and finishes the activation.
        MilitiaActivatingCounter = 1;
        // The armed look; the walker reads IsActiveMilitia when the new
        // model starts and adds its aim layers.
        UseWreckModel();
        StartGunnerChange(Prototype->MainGunner, 0, false);
    }
    if (MilitiaActivatingCounter > 0)
    {
        --MilitiaActivatingCounter;
        return;
    }
    // The activation order has to be cleared first, so that the primary target is applied afresh
    // instead of competing with it.
    ClearCurrentTarget();
    if (PrimaryTarget != nullptr)
        ApplyTarget(PrimaryTarget);
}

// --- Orders -----------------------------------------------------------------------

GTargetTask GInfantryUnit::GetDefaultTaskOnUnit(int32 idx) const
{
    // The tests run by priority and the first match wins. A case that fails its extra condition,
    // such as cover taken by another soldier, falls through to the general unit rule.
    const GUnit* unit = World.GetUnit(idx);
    if (unit == nullptr)
        return TARGET_TASK_UNSPECIFIED;
    const GPUnit* other = unit->GetPrototype();
    if (other->IsEquipment() && Prototype->CanUseEquipment(other))
        return TARGET_TASK_PICKUP_EQUIPMENT;
    if (other->IsCoverpoint() && static_cast<const GCoverpointUnit*>(unit)->IsFreeFor(WorldIdx))
        return TARGET_TASK_MOVE_TO_COVER;
    const GUnitType type = Prototype->UnitType;
    // Engineers deal with both tank mines and bombs, commandos with bombs only.
    if ((other->IsTankMine() && type == UNITTYPE_ENGINEER) ||
        (other->IsBomb() && (type == UNITTYPE_ENGINEER || type == UNITTYPE_COMMANDOS)))
        return TARGET_TASK_DEACTIVATE;
    if (!other->IsRoofDoor() && !other->IsEntranceDoor())
        return GUnit::GetDefaultTaskOnUnit(idx);
    // A door has no direction of its own: the soldier goes down when he stands on a raised block
    // and up otherwise.
    return StandsOnRaisedBlock(*this) ? TARGET_TASK_MOVE_DOWN : TARGET_TASK_MOVE_UP;
}

// Gives -1 without a usable default or heavy machine gunner or without an active driver, 1 when
// the driver's move target equals the current target, and 0 in the other cases.
int32 GInfantryUnit::GetMainGunnerState() const
{
    if (MainGunner < 0 || MainGunner >= Gunners.GetCount())
        return -1;
    const GGunner* gunner = Gunners[MainGunner];
    const GDriver* driver = GetActiveDriver();
    if (gunner == nullptr || !gunner->Enabled || driver == nullptr)
        return -1;
    const GGunnerType type = gunner->GetGunnerType();
    if (type != GUNNERTYPE_DEFAULT && type != GUNNERTYPE_HEAVY_MACHINE_GUN)
        return -1;
    const GTarget* moveTarget = driver->GetMoveTarget();
    return moveTarget != nullptr && CurrentTarget != nullptr && moveTarget->IsEqual(CurrentTarget, true) ? 1 : 0;
}

// --- The frame's extras -------------------------------------------------------------

void GInfantryUnit::RefreshMisc()
{
    // HP is a share of the maximum, with 1 as full health, so amounts in hit points are divided by
    // GetMaxHP before they are added.
    if (HP < 1.0f)
    {
        float rate = ReceivedLeaderFactors[kMedicStationFactor];
        float regeneration = 0.0f;
        if (KnowsSkill(SKILL_REGENERATION, &regeneration))
            rate += regeneration;
        if (rate * kPerFrameShare > 0.0f)
        {
            // The medic station's rate and the soldier's own skill add up. A rate of 5 at 100
            // maximum hit points gives 5 * 0.2 / 100 = 0.01 a frame.
            HP += rate * kPerFrameShare / GetMaxHP();
            if (HP > 1.0f)
                HP = 1.0f;
        }
    }
    GUnit* carrier = World.GetUnit(OwnerUnitIdx);
    float maintenance = 0.0f;
    // A passenger with the skill mends his vehicle only while it is below three quarters of its
    // health; the step that crosses 0.75 is the last one.
    if (carrier != nullptr && carrier->GetPrototype()->IsVehicle() && !carrier->Dying && !carrier->IsWreck &&
        carrier->HP < 0.75f && KnowsSkill(SKILL_MAINTENANCE, &maintenance))
        carrier->HP += maintenance * kPerFrameShare / carrier->GetMaxHP();
}

// A saved soldier adds these fields to those of GUnit. The activation flag and its counter belong
// together, so that an activation saved halfway goes on from the same step.
G_RTTI_DESCRIBE(GInfantryUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(HeroName);
    G_RTTI_MEMBER(Skills);
    G_RTTI_MEMBER(SkillPoints);
    G_RTTI_MEMBER(Rank);
    G_RTTI_MEMBER(KeyFigure);
    G_RTTI_MEMBER(IsActiveMilitia);
    G_RTTI_MEMBER(MilitiaActivatingCounter);
}

// The points and their users refer to each other by index, and IsFreeFor looks the occupant up
// again at each use.
G_RTTI_DESCRIBE(GCoverpointUnit)
{
    rtti.Base<GUnit>();
    G_RTTI_MEMBER(OccupantUnitIdx);
    G_RTTI_MEMBER(ApplicantUnitIdx);
    G_RTTI_MEMBER(CoverFrontPosition);
    G_RTTI_MEMBER(ParentUnitIdx);
    G_RTTI_MEMBER(ParentDoodadIdx);
    G_RTTI_MEMBER(Highlighted);
}
