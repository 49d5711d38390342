// Heroes' leadership skills and deployed command vehicles' services reach
// the units around them: rebuilt every logic frame, in slot order and list
// order, so every machine writes the same factors.

#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Indices of the received leader factors.
enum LeaderFactor : int32
{
    kAssault = 0,
    kTactic = 1,
    kSpecOp = 2,
    kTank = 3,
    kHeli = 4,
    kResource = 5,
    kRepair = 6,
    kMedic = 7,
    // Length of the reset loops in ComputeSkillRangeEffects. A new factor must go before it, or it
    // would carry last frame's value along.
    kFactorCount = 8,
};

const GPSkill& SkillPrototype(int32 type)
{
    return GetGameVariables().SkillPrototypes[type];
}

// Abandoned is not looked at here, so callers that need a crewed vehicle also ask
// IsLiveCommandVehicle.
bool IsDeployedCommandVehicle(const GUnit& unit)
{
    if (unit.GetPrototype()->UnitType != UNITTYPE_TCS)
        return false;
    const auto* vehicle = dynamic_cast<const GVehicleUnit*>(&unit);
    return vehicle != nullptr && vehicle->IsInSupplyMode();
}

bool IsLiveCommandVehicle(const GUnit& unit)
{
    return unit.GetPrototype()->UnitType == UNITTYPE_TCS && !unit.Abandoned;
}

// A bonus only ever grows within a frame; true when it did.
bool Raise(GUnit& unit, int32 factor, float value)
{
    // The comparison is strict, so on a tie the earlier effect in the list keeps the unit and its
    // leader index does not change. Because factors start the frame at 0, an effect worth 0 raises
    // nothing.
    if (value <= unit.ReceivedLeaderFactors[factor])
        return false;
    unit.ReceivedLeaderFactors[factor] = value;
    return true;
}
} // namespace

// Files a copy of the effect in one player's list. With keepValue false, a medic or repairs effect
// is stored with value 0. That zero is how ApplySkillRangeEffects tells a hero, who turns a
// command vehicle into a station, from the station itself, which passes on the skill's modifier.
void GGameLogic::AddSkillRangeEffect(GArray<GSkillRangeEffect>& list, const GSkillRangeEffect& effect,
                                     const GVector2& position, int32 sourceIndex, bool keepValue) const
{
    GSkillRangeEffect added = effect;
    added.X = position.x;
    added.Z = position.y;
    const float radius = SkillPrototype(effect.Type).EffectRadius;
    // Stored squared so the distance test needs no root. A radius of 0 gives 0, which
    // ApplySkillRangeEffects takes as unlimited reach.
    added.RangeSq = radius * radius;
    added.Source = sourceIndex;
    if (!keepValue && (effect.Type == SKILL_MEDIC_STATION || effect.Type == SKILL_REPAIRS_LEADER))
        added.Value = 0.0f;
    list.Add(added);
}

// Works in two passes because the factors are both input and output. Pass 1 reads what last frame
// left on the command vehicles and on units with a repair load, then resets them; pass 2 writes
// the new values. Merging the passes would let a unit miss sources in later slots and have fresh
// factors wiped.
void GGameLogic::ComputeSkillRangeEffects()
{
    for (GArray<GSkillRangeEffect>& list : SkillRangeEffects)
        list.Clear();

    // Pass 1: every source files its effects with the players they reach.
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr)
            continue;
        const int32 owner = unit->Player;
        const GVector2 position(unit->Pos.x, unit->Pos.z);
        float* factors = unit->ReceivedLeaderFactors;
        if (IsDeployedCommandVehicle(*unit))
        {
            // Last frame's factors say whether a hero turned it into a
            // medic station or a repair centre.
            for (const auto& [factor, type] : {std::pair{kMedic, SKILL_MEDIC_STATION}, std::pair{kRepair, SKILL_REPAIRS_LEADER}})
            {
                // The mark was set by a hero's effect in the previous frame's pass 2. A vehicle
                // marked in frame 10 therefore files its station effect in frame 11, and has to be
                // marked again in frame 11 to go on serving in frame 12.
                if (factors[factor] <= 0.0f)
                    continue;
                const GSkillRangeEffect effect{type, 1, SkillPrototype(type).Modifier, 1};
                for (int32 p = 0; p < kPlayerCount; ++p)
                    if (World.AreAllies(owner, p))
                        AddSkillRangeEffect(SkillRangeEffects[p], effect, position, i, true);
            }
            // Cleared after the marks above were read; doing it earlier would mean no vehicle ever
            // became a station.
            for (int32 f = 0; f < kFactorCount; ++f)
                factors[f] = 0.0f;
            unit->LeaderHeroIdx = -1;
            continue;
        }

        // A repair load carries its leader's factor until it is spent.
        const float repair = factors[kRepair];
        for (int32 f = 0; f < kFactorCount; ++f)
            factors[f] = 0.0f;
        // A negative ForcedRepMod means there is no load to carry, and the repair factor stays at
        // 0.
        if (unit->ForcedRepMod >= 0.0f)
            factors[kRepair] = repair;
        unit->LeaderHeroIdx = -1;

        const auto* infantry = dynamic_cast<const GInfantryUnit*>(unit);
        if (infantry == nullptr || owner < 0 || owner >= kPlayerCount)
            continue;
        // One bit per skill type: a mask of binary 101 files types 0 and 2. An empty mask skips
        // the loop altogether.
        const uint64 learnt = infantry->Skills.AvailableTypes();
        for (int32 type = 0; learnt != 0 && type < SKILL_TYPE_COUNT; ++type)
        {
            if ((learnt & (uint64(1) << uint32(type))) == 0)
                continue;
            const GPSkill& skill = SkillPrototype(type);
            const GSkillRangeEffect effect{type, 0, skill.Modifier, 1};
            // The two flags are independent: a skill with both reaches all players, one with
            // neither is filed with nobody.
            const bool allies = (skill.Range & SKILLRANGE_ALLIES) != 0;
            const bool enemies = (skill.Range & SKILLRANGE_ENEMIES) != 0;
            for (int32 p = 0; p < kPlayerCount; ++p)
            {
                const bool allied = World.AreAllies(owner, p);
                if ((allied && allies) || (!allied && enemies))
                    AddSkillRangeEffect(SkillRangeEffects[p], effect, position, i, false);
            }
        }
    }

    // Pass 2: every infantry unit and vehicle takes the best of each kind.
    for (int32 i = 0; i < World.UnitHeap.GetCount(); ++i)
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Player < 0 || unit->Player >= kPlayerCount)
            continue;
        const GPUnit& kind = *unit->GetPrototype();
        if (kind.IsInfantry() || kind.IsVehicle())
            ApplySkillRangeEffects(*unit);
    }
}

// Raises the unit's factors from its player's list and picks the hero shown as its leader. It
// relies on pass 1 having zeroed the factors and filled the lists.
void GGameLogic::ApplySkillRangeEffects(GUnit& unit)
{
    const GPUnit& kind = *unit.GetPrototype();
    const bool infantry = kind.IsInfantry();
    const bool vehicle = kind.IsVehicle();
    const bool free = unit.OwnerUnitIdx < 0;
    const int32 type = kind.UnitType;
    // Points at the live array, so the comparisons with 0 below see what earlier effects in this
    // same loop have raised.
    const float* factors = unit.ReceivedLeaderFactors;

    for (const GSkillRangeEffect& effect : SkillRangeEffects[unit.Player])
    {
        const GPSkill& skill = SkillPrototype(effect.Type);
        // Sources sit in their own player's list too, so without this test a hero would receive a
        // skill not meant for himself.
        if (effect.Source == unit.WorldIdx && (skill.Range & SKILLRANGE_SELF) == 0)
            continue;

        // Handled before the distance test, since the link to the supply unit replaces the radius.
        // The continue also means the repairs case in the switch sees just the zero-valued effects
        // of heroes.
        if (effect.Type == SKILL_REPAIRS_LEADER && effect.Value > 0.0f)
        {
            // A repair centre serves the engineers its own supply unit
            // sends, wherever they are.
            if (infantry && type == UNITTYPE_ENGINEER && free && unit.OwnerSupplyUnitIdx == effect.Source &&
                unit.ForcedRepMod < 0.0f)
                Raise(unit, kRepair, effect.Value);
            continue;
        }

        if (effect.RangeSq > 0.0f)
        {
            const float dx = unit.Pos.x - effect.X;
            const float dz = unit.Pos.z - effect.Z;
            // Measured on the ground plane, ignoring height, and the edge counts as inside: with
            // radius 10, a unit 6 and 8 away gives 100, which is not greater than 100.
            if (dx * dx + dz * dz > effect.RangeSq)
                continue;
        }

        bool lead = false;
        switch (effect.Type)
        {
        case SKILL_RESOURCE_MANAGEMENT:
            if (IsLiveCommandVehicle(unit))
                Raise(unit, kResource, effect.Value);
            break;
        case SKILL_MEDIC_STATION:
            // Value 0 comes from a hero and marks a deployed, crewed command vehicle with 1.0 for
            // the next frame's pass 1. A positive value comes from such a station and goes to
            // wounded infantry.
            if (effect.Value <= 0.0f)
            {
                if (IsLiveCommandVehicle(unit) && IsDeployedCommandVehicle(unit))
                    Raise(unit, kMedic, 1.0f);
            }
            else if (infantry && unit.HP < 1.0f)
                Raise(unit, kMedic, effect.Value);
            break;
        case SKILL_ASSAULT_LEADER:
            if (infantry && !unit.IsHero() && free && type != UNITTYPE_MEDIC && type != UNITTYPE_ENGINEER &&
                type != UNITTYPE_SNIPER)
                lead = Raise(unit, kAssault, effect.Value);
            break;
        case SKILL_TACTIC_LEADER:
            // The leader is ranked assault, then tactic, then spec-op, whatever the list order. If
            // a tactic hero comes first and an assault hero second, the assault hero takes over;
            // the other way round, the tactic factor still rises but the leader stays.
            if (infantry && free)
                lead = Raise(unit, kTactic, effect.Value) && factors[kAssault] == 0.0f;
            break;
        case SKILL_SPECOP_LEADER:
            if (infantry && free && type != UNITTYPE_MEDIC && type != UNITTYPE_ENGINEER)
                lead = Raise(unit, kSpecOp, effect.Value) && factors[kAssault] == 0.0f && factors[kTactic] == 0.0f;
            break;
        case SKILL_TANK_LEADER:
            if (vehicle && !unit.Abandoned && !kind.IsAircraft())
                lead = Raise(unit, kTank, effect.Value) && factors[kAssault] == 0.0f && factors[kSpecOp] == 0.0f &&
                       factors[kTactic] == 0.0f && factors[kRepair] == 0.0f;
            break;
        case SKILL_HELI_LEADER:
            if (vehicle && !unit.Abandoned && kind.IsAircraft())
                lead = Raise(unit, kHeli, effect.Value) && factors[kAssault] == 0.0f && factors[kSpecOp] == 0.0f &&
                       factors[kTactic] == 0.0f && factors[kTank] == 0.0f && factors[kRepair] == 0.0f;
            break;
        case SKILL_REPAIRS_LEADER:
            // The 1.0 is a mark, not a repair rate: the next frame's pass 1 tests it for being
            // positive and files the skill's own modifier.
            if (IsLiveCommandVehicle(unit) && IsDeployedCommandVehicle(unit))
                lead = Raise(unit, kRepair, 1.0f);
            break;
        default:
            break;
        }
        if (lead)
            unit.LeaderHeroIdx = effect.Source;
    }
}
