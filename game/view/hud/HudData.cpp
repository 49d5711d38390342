#include "game/view/mission/HudData.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/dstruct/Localizer.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Gunner.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/Objective.h"
#include "game/world/base/World.h"

namespace
{
// Commands every selected unit must be able to carry out: they start
// available and any unit that cannot clears them.
constexpr int32 kAllMust[] = {HudCommand::kMove, HudCommand::kMoveBack, HudCommand::kStop, HudCommand::kHoldMove,
                              HudCommand::kHoldFire, HudCommand::kProne};

// The special weapons by the gunner type whose count they show.
struct GToolCommand
{
    int32 Command;
    GGunnerType Type;
};
constexpr GToolCommand kToolCommands[] = {
    {HudCommand::kHandGrenade, GUNNERTYPE_HAND_GRENADE}, {HudCommand::kAntiTank, GUNNERTYPE_AT_MISSILE},
    {HudCommand::kAntiAircraft, GUNNERTYPE_AA_MISSILE}, {HudCommand::kGrenadeLauncher, GUNNERTYPE_GRENADE_LAUNCHER},
    {HudCommand::kC4, GUNNERTYPE_C4},                    {HudCommand::kThermite, GUNNERTYPE_THERMITE},
    {HudCommand::kGasGrenade, GUNNERTYPE_GAS_GRENADE},   {HudCommand::kMolotov, GUNNERTYPE_MOLOTOV},
    {HudCommand::kTankMine, GUNNERTYPE_TANKMINE},
};

// The commands whose automatic mode a unit may have (the unit options of
// command 14): the medic's kit, supply, the fire position, smoke and the
// special weapons but the tank mine.
constexpr int32 kFirePosition = 18;
constexpr int32 kAutoModeCommands[] = {HudCommand::kTreat, HudCommand::kSupply, kFirePosition, HudCommand::kSmoke,
                                       24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

// Per command, how many selected units have its automatic mode and how
// many of them have it on.
struct GAutoModeCount
{
    int32 With[GHudState::kToggleCount] = {};
    int32 On[GHudState::kToggleCount] = {};
};

bool HasGunnerOfType(const GUnit& unit, int32 type)
{
    for (const GGunner* gunner : unit.GetGunners())
        if (gunner->GetGunnerType() == type)
            return true;
    return false;
}

// The unit's automatic mode of a command: -1 when the unit has none, else
// 0 off or 1 on.
int32 UnitAutoMode(const GUnit& unit, int32 command)
{
    switch (command)
    {
    case HudCommand::kSmoke:
    {
        float readiness = 0.0f;
        return unit.CanCastSmoke(readiness) ? int32(unit.SmokeAutoCast) : -1;
    }
    case HudCommand::kSupply:
    {
        const auto* container = dynamic_cast<const GContainerUnit*>(&unit);
        return container != nullptr && HasGunnerOfType(unit, GUNNERTYPE_SUPPLY) ? int32(container->AutoSupply) : -1;
    }
    case kFirePosition:
        return unit.GetPrototype()->IsVehicle() ? int32(unit.IsAutoFirePosition()) : -1;
    default:
        break;
    }
    const int32 type = command == HudCommand::kTreat ? int32(GUNNERTYPE_MEDIC) : WeaponCommandGunnerType(command);
    if (type < 0 || !HasGunnerOfType(unit, type))
        return -1;
    return unit.GetGunnerAutoUsage(GGunnerType(type)) ? 1 : 0;
}

uint8 AddSaturated(uint8 sum, int32 amount)
{
    if (amount <= 0)
        return sum;
    const int32 total = int32(sum) + amount;
    return uint8(total > 255 ? 255 : total);
}

// The weapon category the info panel shows a weapon kind under; -1 none.
int32 WeaponCategory(GWeaponType type)
{
    switch (type)
    {
    case WEAPONTYPE_BULLET:
        return 0;
    case WEAPONTYPE_HB:
    case WEAPONTYPE_SNIPER:
        return 1;
    case WEAPONTYPE_AP:
        return 2;
    case WEAPONTYPE_HE:
        return 3;
    default:
        return -1;
    }
}

const GHeroInfo* FindRosterEntry(int32 unit)
{
    const GCampaign* campaign = GetCurrentCampaign();
    const GArray<GHeroInfo>* roster = campaign != nullptr ? campaign->GetRoster() : nullptr;
    if (roster == nullptr)
        return nullptr;
    for (int32 i = 0; i < roster->GetCount(); ++i)
        if ((*roster)[i].Active && (*roster)[i].ActiveIndex == unit)
            return &(*roster)[i];
    return nullptr;
}

// A row's text, assigned only when it changed: the rows are refilled in
// place every frame and their texts rarely change, so most frames make no
// allocation for them.
template <typename T> void SetText(GBaseString<T>& to, const GBaseString<T>& from)
{
    if (!(to == from))
        to = from;
}

template <typename T> void ClearText(GBaseString<T>& text)
{
    if (!text.IsEmpty())
        text.Empty();
}

// Fills a row for the unit over whatever the row held before (a fresh row
// or last frame's): every field is set, the lists are emptied keeping their
// blocks, and a fresh row comes out the same.
void FillStat(GUnitGUIStat& stat, const GWorld& world, const GUnit& unit, bool withHeroName)
{
    const GPUnit& prototype = *unit.GetPrototype();
    stat.StatKind = unit.IsHero() ? GUnitGUIStat::KindHero : GUnitGUIStat::KindUnit;
    stat.Unit = unit.WorldIdx;
    SetText(stat.Name, prototype.DisplayName);
    SetText(stat.PrototypeName, prototype.FileName);
    stat.Level = unit.GetLevel();
    stat.Rank = 0;
    stat.Health = unit.HP; // already a fraction of the maximum
    stat.MaxHitPoints = prototype.HP;
    stat.Experience = unit.XP;
    stat.ArmourType = int32(prototype.ArmorType);
    stat.SkillPoints = unit.SkillPoints;
    SetText(stat.ScriptID, unit.ScriptID);
    stat.KeyFigure = false;
    stat.MaxSupply = 0;
    stat.Supply = 0;
    stat.Seats.Resize(0);
    // Heroes show their photograph, everyone else the unit's icon.
    stat.Icon = unit.IsHero() && prototype.HeroPicture >= 0 ? prototype.HeroPicture : prototype.UnitIcon;
    int32 names = 0;
    if (prototype.IsInfantry())
        for (const GBaseString<char>& name : prototype.Equipments.Mods)
        {
            if (names < stat.EquipmentNames.GetCount())
                SetText(stat.EquipmentNames[names], name);
            else
                stat.EquipmentNames.Add(name);
            ++names;
        }
    stat.EquipmentNames.Resize(names);
    if (prototype.IsEquipment())
        stat.StatKind = GUnitGUIStat::KindItem;
    if (const GUnit* item = world.GetUnit(unit.EquipmentUnitIdx))
        SetText(stat.LinkedItem, item->GetPrototype()->FileName);
    else
        ClearText(stat.LinkedItem);
    bool secondName = false;
    if (withHeroName && prototype.IsInfantry())
    {
        stat.Rank = world.GetHeroRank(unit);
        const GHeroInfo* entry = FindRosterEntry(unit.WorldIdx);
        if (entry != nullptr)
        {
            stat.KeyFigure = entry->KeyFigure;
            SetText(stat.SecondName, GLocalizer::Get().Lookup(GBaseString<char>(entry->Hero.HeroName).CStr()));
            secondName = true;
        }
        else if (prototype.IsHero())
        {
            SetText(stat.SecondName,
                    GLocalizer::Get().Lookup(
                        GBaseString<char>(static_cast<const GPInfantryUnit&>(prototype).DefaultHeroName).CStr()));
            secondName = true;
        }
    }
    if (!secondName)
        ClearText(stat.SecondName);
    for (GUnitGUIStat::GWeapon& weapon : stat.Weapons)
    {
        weapon.MaxAmmo = 0;
        weapon.Ammo = 0;
        weapon.Flags = 0;
        weapon.Damage.Resize(0);
        weapon.DamageBonus.Resize(0);
    }
    for (const GGunner* gunner : unit.GetGunners())
    {
        if (!gunner->IsWeapon())
            continue;
        const int32 category = WeaponCategory(gunner->GetOwnPrototype()->WeaponType);
        if (category < 0)
            continue;
        GUnitGUIStat::GWeapon& weapon = stat.Weapons[category];
        const GPGunner& own = *gunner->GetOwnPrototype();
        const float base = own.Damage;
        weapon.Damage.Add(base);
        weapon.DamageBonus.Add(base > 0.0f ? gunner->GetDamage(stat.Level) / base - 1.0f : 0.0f);
        if (own.InfiniteAmmo || gunner->Ammo > 0.0f)
            weapon.Flags = 1;
        if (own.InfiniteAmmo)
            weapon.MaxAmmo = -1;
        else if (weapon.MaxAmmo >= 0)
        {
            weapon.MaxAmmo += own.Ammo;
            weapon.Ammo += int32(float(own.Ammo) * gunner->Ammo + 0.5f);
        }
    }
    if (prototype.UnitType == UNITTYPE_TCS)
    {
        stat.MaxSupply = prototype.Price;
        stat.Supply = unit.CarriedCargo;
    }
}

// The next row of a list refilled in place: last frame's row at used, or a
// new one.
GUnitGUIStat& NextRow(GArray<GUnitGUIStat>& rows, int32& used)
{
    if (used == rows.GetCount())
        rows.AddEmpty();
    return rows[used++];
}

// Moves an array's block into an empty array (arrays are relocatable:
// moved byte by byte, all-zero is empty).
template <typename T> void MoveArray(GArray<T>& to, GArray<T>& from)
{
    GMoveSlots(&to, &from, 1);
    GZeroSlots(&from, 1);
}

// What one selected unit adds to the command flags, tool counts,
// automatic modes and smoke readiness.
void AddSelectedUnit(const GUnit& unit, GHudState& state, GAutoModeCount& autoModes, float& smokeReadiness)
{
    for (int32 command : kAutoModeCommands)
        if (const int32 mode = UnitAutoMode(unit, command); mode >= 0)
        {
            ++autoModes.With[command];
            autoModes.On[command] += mode;
        }
    // The smoke button waits for the readiest unit that can cast.
    float readiness = 0.0f;
    if (unit.CanCastSmoke(readiness))
        smokeReadiness = std::max(smokeReadiness, readiness);
    const GPUnit& prototype = *unit.GetPrototype();
    const bool canMove = unit.CanMoveOnItsOwn();
    if (!canMove)
    {
        state.Availability[HudCommand::kMove] = 0;
        state.Availability[HudCommand::kMoveBack] = 0;
        state.Availability[HudCommand::kHoldMove] = 0;
    }
    if (!prototype.IsInfantry())
        state.Availability[HudCommand::kProne] = 0;
    bool armed = false;
    for (const GGunner* gunner : unit.GetGunners())
    {
        const GGunnerType type = gunner->GetGunnerType();
        if (type >= 0 && type < GHudState::kToolCount && type != GUNNERTYPE_DEFAULT)
            state.Tools[type] = AddSaturated(state.Tools[type], unit.GetGunnerAmmoCount(type));
        if (gunner->IsWeapon() && type == GUNNERTYPE_DEFAULT)
            armed = true;
        if (type == GUNNERTYPE_MEDIC)
            state.Availability[HudCommand::kTreat] = 255;
        if (type == GUNNERTYPE_SUPPLY)
            state.Availability[HudCommand::kSupply] = 255;
    }
    if (!armed)
        state.Availability[HudCommand::kHoldFire] = 0;
    if (armed)
    {
        state.Availability[HudCommand::kAttack] = 255;
        if (unit.HasGroundAttackGunnerOfType(GUNNERTYPE_DEFAULT))
            state.Availability[HudCommand::kAttackGround] = 255;
    }
    if (prototype.IsContainer())
    {
        const GWorld& world = unit.GetWorld();
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (world.UnitHeap[i]->OwnerUnitIdx == unit.WorldIdx && world.UnitHeap[i]->Stored)
            {
                state.Availability[HudCommand::kUnloadAll] = 255;
                state.Availability[HudCommand::kUnloadPassengers] = 255;
                break;
            }
    }
    if (prototype.IsInfantry() && unit.EquipmentUnitIdx >= 0)
        state.Availability[HudCommand::kDropGear] = 255;
    if (unit.IsHero() && unit.SkillPoints > 0)
        state.Availability[HudCommand::kLearnSkills] = 255;
    if (prototype.UnitType == UNITTYPE_TRANSPORT_HELICOPTER || prototype.UnitType == UNITTYPE_ASSAULT_HELICOPTER)
    {
        state.Availability[HudCommand::kLand] = 255;
        if (unit.InTheAir)
            state.SecondState[HudCommand::kLand] = 1;
    }
    if (prototype.UnitType == UNITTYPE_TCS)
        state.Availability[HudCommand::kReinforcements] = 255;
    state.Availability[HudCommand::kSmoke] = AddSaturated(state.Availability[HudCommand::kSmoke], unit.SmokeGrenadeCount);
    if (unit.Behavior == UNIT_BEHAVIOR_HOLDMOVE)
        state.SecondState[HudCommand::kHoldMove] = 1;
    if (unit.IsHoldFire())
        state.SecondState[HudCommand::kHoldFire] = 1;
    state.MovementMask &= unit.MovementMask;
    state.SkillPoints += unit.IsHero() ? unit.SkillPoints : 0;
}

// A single selected building that its side may buy at replaces the heroes'
// offers with its own buy list.
void CollectBuildingOffers(const GWorld& world, int32 local, GHudState& state,
                           GArray<GBuildingUnit::GBuyEntry>& entries)
{
    if (state.SelectedCount != 1)
        return;
    const GUnit* selected = world.GetUnit(state.SelectedUnit);
    if (selected == nullptr || !selected->GetPrototype()->IsBuilding() || selected->Dying ||
        !world.AreAllies(selected->Player, local))
        return;
    const auto& building = static_cast<const GBuildingUnit&>(*selected);
    GArray<GBuildingUnit::GBuyEntry> sold;
    float discount = state.DeliveryDiscount;
    if (!building.FillBuyList(local, sold, discount) || sold.IsEmpty())
        return;
    entries = sold;
    state.DeliveryDiscount = discount;
    state.BuyingAt = building.WorldIdx;
    state.PurchaseMode = sold[0].HeroName.IsEmpty() ? 1 : 2;
    const GPoint3 centre = building.GetCenterPosition();
    state.PlacementCenter[0] = centre.x;
    state.PlacementCenter[1] = centre.z;
}

// What the local player's heroes let it buy, merged (the lower price and
// the higher readiness of one unit and filling), and the supports their
// skills call; their readiness is the support's recharge.
void CollectOffers(const GWorld& world, const GGameLogic* logic, int32 local, GHudState& state)
{
    GArray<GBuildingUnit::GBuyEntry> entries;
    GHeroBuyTerms terms;
    bool knows[5] = {};
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player != local || !unit.IsHero() || unit.Dying)
            continue;
        const int32 offered = entries.GetCount();
        GetHeroPurchases().FillHeroBuyList(unit, local, entries);
        ApplyHeroBuyTerms(unit, terms);
        const GPUnit* kind = unit.GetPrototype();
        const float range = kind->IsInfantry() ? static_cast<const GPInfantryUnit*>(kind)->OrderRange : 0.0f;
        if (entries.GetCount() > offered && range > state.DropRadius)
        {
            state.DropRadius = range;
            state.PlacementCenter[0] = unit.Pos.x;
            state.PlacementCenter[1] = unit.Pos.z;
        }
        for (int32 type = 42; type <= 46; ++type)
            knows[type - 42] = knows[type - 42] || HasAvailableSkill(unit.Skills, SupportTypeToSkillType(type));
    }
    state.DeliveryDiscount = terms.DeliveryDiscount;
    state.EquipmentDiscount = terms.EquipmentDiscount;
    CollectBuildingOffers(world, local, state, entries);
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    for (const GBuildingUnit::GBuyEntry& entry : entries)
    {
        GReinforcement& offer = state.Reinforcements[state.Reinforcements.AddEmpty()];
        offer.UnitName = entry.Unit;
        offer.Price = entry.Price;
        offer.Icon = entry.Icon;
        offer.Filled = entry.Filled ? 1 : 0;
        offer.UnitsPerItem = entry.Slots > 0 ? entry.Slots : 1;
        offer.Progress = entry.Availability;
        if (const GPUnit* unit = prototypes != nullptr ? prototypes->FindPrototype(entry.Unit.CStr(), true, false)
                                                        : nullptr)
        {
            offer.DisplayName = unit->DisplayName;
            offer.Infantry = unit->IsInfantry() ? 1 : 0;
        }
        if (!entry.HeroName.IsEmpty())
            offer.DisplayName = entry.HeroName;
    }
    if (logic == nullptr || prototypes == nullptr)
        return;
    for (int32 type = 42; type <= 46; ++type)
    {
        if (!knows[type - 42] || !logic->IsUnitTypeAllowed(type - 38, nullptr))
            continue;
        const GPUnit* unit = prototypes->FindPrototype(logic->GetSupportUnitName(type, local).CStr(), true, false);
        if (unit == nullptr)
            continue;
        GSupport& support = state.Supports[state.Supports.AddEmpty()];
        support.Name = unit->FileName;
        support.DisplayName = unit->DisplayName;
        support.Price = unit->Price;
        support.Icon = unit->UnitIcon;
        support.Command = type;
        support.Progress = logic->GetSupportRechargeRatio(local, type);
    }
}

// The order's chosen equipment, priced with the offering heroes' equipment
// discount (truncated, as the choice row prices it); each infantry offer of
// the order counts the units one item adds that can take it. A filled
// entry's men come as they are, and other kinds take none.
void PriceEquipment(GPurchaseRecord& record, GHudState& state)
{
    record.PriceFactor = state.EquipmentDiscount;
    record.EquipmentPrice = 0;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GPUnit* item = prototypes != nullptr && !record.EquipmentName.IsEmpty()
                             ? prototypes->FindPrototype(record.EquipmentName.CStr(), true, false)
                             : nullptr;
    if (item == nullptr)
        return;
    record.EquipmentPrice = int32(float(item->Price) * record.PriceFactor);
    if (state.PurchaseMode != GPurchaseRecord::ModeOrder)
        return;
    for (GReinforcement& offer : state.Reinforcements)
    {
        if (offer.Infantry == 0 || offer.Filled != 0)
            continue;
        const GPUnit* unit = prototypes->FindPrototype(offer.UnitName.CStr(), true, false);
        if (unit != nullptr && unit->CanUseEquipment(item))
            offer.EquipmentCount = offer.UnitsPerItem;
    }
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower(uint8(*a)) != std::tolower(uint8(*b)))
            return false;
    return *a == *b;
}
} // namespace

void GHudState::Reset() { *this = GHudState(); }

bool CompareStatsUnits(const GUnitGUIStat& a, const GUnitGUIStat& b)
{
    const bool aFirst = EqualsNoCase(a.ScriptID.CStr(), "hero 0");
    const bool bFirst = EqualsNoCase(b.ScriptID.CStr(), "hero 0");
    if (aFirst != bFirst)
        return aFirst;
    return a.KeyFigure && !b.KeyFigure;
}

void CollectHudData(const GHudSources& sources, GHudState& state, GArray<GMissionObjectiveInfo>& objectives,
                    int32& count)
{
    // The rows are refilled in place: their blocks, texts and lists outlive
    // the reset, which would otherwise free and make again some ten blocks
    // per selected unit every frame.
    GArray<GUnitGUIStat> heroes, selection;
    MoveArray(heroes, state.Heroes);
    MoveArray(selection, state.Selection);
    state.Reset();
    MoveArray(state.Heroes, heroes);
    MoveArray(state.Selection, selection);
    int32 heroRows = 0, selectionRows = 0;
    count = 0;
    if (sources.World == nullptr)
    {
        state.Heroes.Clear();
        state.Selection.Clear();
        return;
    }
    const GWorld& world = *sources.World;
    const int32 local = world.GetLocalPlayer();
    for (int32 command : kAllMust)
        state.Availability[command] = 255;
    for (uint8& shown : state.Shown)
        shown = 1;

    int32 formation = -2;
    int32 marked = 0;
    GAutoModeCount autoModes;
    float smokeReadiness = -1.0f;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == local && unit.IsHero() && !unit.Dying)
            FillStat(NextRow(state.Heroes, heroRows), world, unit, true);
        if (unit.DirectController == local)
            state.SpecialUnit = i;
        if ((unit.ClientSelection & 1) != 0)
        {
            ++state.SelectedCount;
            FillStat(NextRow(state.Selection, selectionRows), world, unit, unit.GetPrototype()->IsInfantry());
            AddSelectedUnit(unit, state, autoModes, smokeReadiness);
            formation = formation == -2 || formation == unit.FormationType ? unit.FormationType : -1;
        }
        if ((unit.ClientSelection & 2) != 0)
        {
            ++state.GroupMemberCount;
            if (++marked == 1)
                state.RangeUnit = i;
        }
    }
    state.Heroes.Resize(heroRows);
    state.Selection.Resize(selectionRows);
    // A command's automatic mode shows on when every selected unit that has
    // it has it on.
    for (int32 command : kAutoModeCommands)
        state.AutoMode[command] = autoModes.With[command] > 0 && autoModes.On[command] == autoModes.With[command];
    state.SmokeRecharge = smokeReadiness >= 0.0f ? smokeReadiness : 1.0f;
    std::sort(state.Heroes.begin(), state.Heroes.end(), CompareStatsUnits);
    // A rectangle's preview marks many units: no one of them is pointed at.
    const GUnit* pointed = marked == 1 ? world.GetUnit(state.RangeUnit) : nullptr;
    state.RangeFlag = pointed != nullptr && pointed->IsKnownToLocalPlayer();
    if (!state.RangeFlag)
        state.RangeUnit = -1;

    if (state.SelectedCount == 0)
    {
        for (uint8& available : state.Availability)
            available = 0;
        state.MovementMask = 0x43;
    }
    else
    {
        for (const GToolCommand& tool : kToolCommands)
            state.Availability[tool.Command] = state.Tools[tool.Type];
        // Gear drops only when no passengers are to unload in its cell.
        if (state.Availability[HudCommand::kUnloadAll] != 0)
            state.Shown[HudCommand::kDropGear] = 0;
    }
    if (state.SelectedCount == 1)
    {
        state.SelectedUnit = state.Selection[0].Unit;
        state.SingleSelection = true;
        state.SelectedHero = state.Selection[0].StatKind == GUnitGUIStat::KindHero;
        // A container's seats, and after its row the rows of the units in
        // them, in seat order.
        if (const GUnit* selected = world.GetUnit(state.SelectedUnit))
        {
            if (state.SelectedHero)
            {
                state.Skills.Hero = state.SelectedUnit;
                state.Skills.Tree = selected->Skills;
                state.Skills.Points = selected->SkillPoints;
                state.Skills.Level = selected->GetHeroLevel();
            }
            GArray<int32> occupants;
            FillStoreInfos(*selected, state.Selection[0].Seats, occupants);
            for (int32 occupant : occupants)
                if (const GUnit* inside = world.GetUnit(occupant))
                    FillStat(NextRow(state.Selection, selectionRows), world, *inside,
                             inside->GetPrototype()->IsInfantry());
        }
    }
    if (state.SelectedCount >= 2 && formation >= 0)
    {
        state.GroupFormation = true;
        state.Formation = formation;
    }
    // A group can be given a formation; the button of the one it keeps is lit.
    if (state.SelectedCount >= 2)
        for (int32 command = HudCommand::kFormationLine; command <= HudCommand::kFormationFree; ++command)
        {
            state.Availability[command] = 255;
            state.ActiveOrder[command] =
                state.GroupFormation && state.Formation == HudCommand::kFormationFree - command ? 1 : 0;
        }
    if (local >= 0 && local < kPlayerCount)
        state.Money = world.GetPlayer(local).Money;
    CollectOffers(world, sources.Logic, local, state);
    if (sources.Purchase != nullptr)
        PriceEquipment(*sources.Purchase, state);
    if (sources.Logic != nullptr)
    {
        state.Availability[HudCommand::kNotify] = sources.Logic->IsMultiplayer() ? 255 : 0;
        state.Versus = sources.Logic->IsMultiplayer() && !sources.Logic->IsCooperative() && !sources.Skirmish;
    }

    if (sources.ObjectivesChanged != nullptr && *sources.ObjectivesChanged != 0)
    {
        objectives.Clear();
        const auto& list = world.Objectives;
        for (int32 i = list.FindNextUsed(-1); i >= 0; i = list.FindNextUsed(i))
        {
            const GWObjective& objective = list[i];
            if (objective.Status < 1 || objective.Status > 3)
                continue;
            GMissionObjectiveInfo info;
            info.Name = objective.LocalizedShortName;
            info.Description = objective.LocalizedDescription;
            info.State = objective.Status;
            info.Primary = objective.Type == 1;
            info.Secondary = objective.Type >= 2 && objective.Type <= 4;
            objectives.Add(info);
        }
        *sources.ObjectivesChanged = 0;
    }
    count = state.SelectedCount;
}
