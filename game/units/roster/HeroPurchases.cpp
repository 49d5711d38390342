/*
 * Builds the list of units and boxes a hero offers for sale and merges the hero's discounts into
 * the buy panel's terms. Both paths pass the same gate, GrantedOptions, first, so a hero it
 * refuses contributes neither offers nor discounts. A hero that passes may still offer nothing,
 * because each option is then checked against his skills and the mission's allowance. The pointer
 * Current decides whether callers of GetHeroPurchases reach an installed replacement or the
 * built-in list.
 */
#include "game/units/roster/HeroPurchases.h"

#include <cmath>

#include "game/units/unit/PUnit.h"
#include "game/units/unit/SupportSkills.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/UnitLogic.h"
#include "game/world/base/World.h"

namespace
{
// Purchase kinds of the mission's allowance lists.
enum : int32
{
    // These values go to IsUnitTypeAllowed unchanged, so they must keep the mission's numbering,
    // gap included.
    kBuyInfantry = 0,
    kBuyGround = 1,
    kBuyAircraft = 2,
    kBuySupplyBox = 8,
    kBuyEquipmentBox = 9,
};

GIHeroPurchases* Current = nullptr;

// The hero's buy list when he grants buy options at all, else null.
const GArray<GBuyOption>* GrantedOptions(const GUnit& hero)
{
    const GPUnit* kind = hero.GetPrototype();
    if (kind == nullptr || !kind->IsInfantry() || hero.OrderingAllowed == 0)
        return nullptr;
    // Only a player whose purchase mode is 1 buys through heroes.
    const GWorld& world = hero.GetWorld();
    // The range test comes before GetPlayer, so an index outside 0 to kPlayerCount - 1 is refused
    // without a lookup.
    if (hero.Player < 0 || hero.Player >= kPlayerCount || world.GetPlayer(hero.Player).PurchaseMode != 1)
        return nullptr;
    // The cast relies on the IsInfantry test above; keep that test ahead of it.
    const auto& soldier = static_cast<const GPInfantryUnit&>(*kind);
    const GArray<GBuyOption>& options =
        GetMissionVariables().GreenUnitsInsteadOfDesert ? soldier.GreenBuyOptions : soldier.DesertBuyOptions;
    // Vehicle and aircraft skills alone grant nothing.
    const GSkillTree& skills = hero.Skills;
    if (options.IsEmpty() || !(HasAvailableSkill(skills, SKILL_BUY_EQUIPMENT) ||
                               HasAvailableSkill(skills, SKILL_BUY_SUPPLY) || HasAvailableSkill(skills, SKILL_BUY_TROOPS)))
        return nullptr;
    return &options;
}
} // namespace

bool ApplyHeroBuyTerms(const GUnit& hero, GHeroBuyTerms& terms)
{
    if (GrantedOptions(hero) == nullptr)
        return false;
    const auto& soldier = static_cast<const GPInfantryUnit&>(*hero.GetPrototype());
    // terms is read as well as written, so one object can be passed over several heroes: from 1.0,
    // discounts of 0.9 and 0.7 leave 0.7 in either order.
    terms.DeliveryDiscount = std::fmin(terms.DeliveryDiscount, soldier.DeliveryDiscount);
    terms.EquipmentDiscount = std::fmin(terms.EquipmentDiscount, soldier.EquipmentDiscount);
    return true;
}

void GHeroBuyList::FillHeroBuyList(const GUnit& hero, int32, GArray<GBuildingUnit::GBuyEntry>& entries)
{
    const GArray<GBuyOption>* granted = GrantedOptions(hero);
    if (granted == nullptr)
        return;
    const GArray<GBuyOption>& options = *granted;
    auto knows = [&hero](GSkillType type, float* modifier = nullptr) {
        return HasAvailableSkill(hero.Skills, type, modifier);
    };
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    GIUnitLogic& logic = GetUnitLogic();
    for (const GBuyOption& option : options)
    {
        const GPUnit* unit = prototypes != nullptr ? prototypes->FindPrototype(option.Unit.CStr(), true, true) : nullptr;
        if (unit == nullptr)
            continue;
        GSkillType skill = SKILL_BUY_VEHICLE;
        int32 purchaseKind = kBuyGround;
        if (unit->IsInfantry())
        {
            skill = SKILL_BUY_TROOPS;
            purchaseKind = kBuyInfantry;
        }
        else if (unit->IsAircraft())
        {
            skill = SKILL_BUY_AIRCRAFT;
            purchaseKind = kBuyAircraft;
        }
        else if (unit->UnitType == UNITTYPE_SUPPLYBOX)
        {
            // The fallback counts only when the first skill is missing. A hero with both is priced
            // by the supply modifier, even if the vehicle one is lower.
            skill = knows(SKILL_BUY_SUPPLY) ? SKILL_BUY_SUPPLY : SKILL_BUY_VEHICLE;
            purchaseKind = kBuySupplyBox;
        }
        else if (unit->UnitType == UNITTYPE_EQBOX)
        {
            skill = knows(SKILL_BUY_EQUIPMENT) ? SKILL_BUY_EQUIPMENT : SKILL_BUY_TROOPS;
            purchaseKind = kBuyEquipmentBox;
        }
        // Starts at 1.0 so that the price factor is defined whatever the skill lookup writes.
        float modifier = 1.0f;
        if (!knows(skill, &modifier) || !logic.IsUnitTypeAllowed(purchaseKind, option.Unit.CStr()))
            continue;
        GBuildingUnit::AddBuyEntry(entries, option, *unit, modifier, 1.0f);
    }
}

GIHeroPurchases& GetHeroPurchases()
{
    static GHeroBuyList own;
    return Current != nullptr ? *Current : own;
}

void SetHeroPurchases(GIHeroPurchases* purchases)
{
    // Only the pointer is kept, so the installer still owns the object and must put null back
    // before destroying it.
    Current = purchases;
}
