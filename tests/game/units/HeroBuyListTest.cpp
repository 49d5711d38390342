// What a hero lets its player buy: each option needs its kind's buy skill,
// whose modifier in the game's skill table prices it, and the mission's allowance; heroes that know
// only the vehicle or aircraft skills, or whose ordering is barred, offer
// nothing.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrdersTestSupport.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/world/base/GameVariables.h"
#include "game/world/map/MissionVariables.h"

namespace
{
// The mission's allowance: kinds and names it denies.
class AllowanceLogic : public FakeLogic
{
public:
    bool IsUnitTypeAllowed(int32 kind, const char* name) override
    {
        Asked.push_back({kind, name});
        return DeniedKinds.count(kind) == 0;
    }
    std::set<int32> DeniedKinds;
    std::vector<std::pair<int32, std::string>> Asked;
};

class HeroBuyListTest : public OrdersTest
{
protected:
    void Started() override
    {
        OrdersTest::Started();
        SetUnitLogic(&Allowance);
        GPUnit& captain = Walker("units/Captain.unit", UNITTYPE_RANGER, false);
        auto& hero = static_cast<GPInfantryUnit&>(captain);
        Option(hero.DesertBuyOptions, "units/Squaddie.unit", 1.0f);
        Option(hero.DesertBuyOptions, "units/Battle Tank.unit", 0.5f);
        Option(hero.DesertBuyOptions, "units/Attack Plane.unit", 1.0f);
        Option(hero.DesertBuyOptions, "units/Crate.unit", 1.0f);
        Option(hero.DesertBuyOptions, "units/Gear Box.unit", 1.0f);
        // The same unit again, cheaper: the lower price stands.
        Option(hero.DesertBuyOptions, "units/Squaddie.unit", 0.5f);
        Option(hero.DesertBuyOptions, "units/Missing.unit", 1.0f);
        Option(hero.GreenBuyOptions, "units/Engineer.unit", 1.0f);
        Prototypes.ByName["units/Attack Plane.unit"]->Price = 2000;
        Prototypes.Add<GPVehicleUnit>("units/Crate.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_SUPPLYBOX).Price = 200;
        Prototypes.Add<GPVehicleUnit>("units/Gear Box.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_EQBOX).Price = 300;
    }
    void TearDown() override
    {
        GetMissionVariables().GreenUnitsInsteadOfDesert = false;
        OrdersTest::TearDown();
    }
    static void Option(GArray<GBuyOption>& list, const char* unit, float discount)
    {
        GBuyOption option;
        option.Unit = unit;
        option.Discount = discount;
        list.Add(option);
    }
    // A captain who knows the skills, each with its modifier in the game's
    // skill table; the tree's own entries hold another that must not count.
    GUnit& Captain(std::vector<std::pair<GSkillType, float>> skills)
    {
        GUnit& unit = Create("units/Captain.unit", 50.0f, 50.0f, 0);
        GSkillTreeBranch& branch = unit.Skills.Branches[unit.Skills.Branches.AddEmpty()];
        for (const auto& [type, modifier] : skills)
        {
            GetGameVariables().SkillPrototypes[type].Modifier = modifier;
            GSkill skill;
            skill.Type = type;
            skill.Modifier = 9.0f;
            skill.Available = true;
            branch.Skills.Add(skill);
        }
        // A skill not learnt grants nothing.
        GSkill unlearnt;
        unlearnt.Type = SKILL_BUY_AIRCRAFT;
        branch.Skills.Add(unlearnt);
        return unit;
    }
    static std::vector<std::pair<std::string, int32>> OffersOf(const GUnit& hero)
    {
        GArray<GBuildingUnit::GBuyEntry> entries;
        GetHeroPurchases().FillHeroBuyList(hero, 0, entries);
        std::vector<std::pair<std::string, int32>> offers;
        for (const GBuildingUnit::GBuyEntry& entry : entries)
            offers.push_back({entry.Unit.CStr(), entry.Price});
        return offers;
    }

    AllowanceLogic Allowance;
};

using Offers = std::vector<std::pair<std::string, int32>>;

TEST_F(HeroBuyListTest, EachOptionNeedsItsKindsSkillWhoseModifierPricesIt)
{
    struct Case
    {
        const char* What;
        std::vector<std::pair<GSkillType, float>> Skills;
        Offers Expected;
    };
    const Case cases[] = {
        {"troops: soldiers, and equipment boxes without the equipment skill",
         {{SKILL_BUY_TROOPS, 0.9f}},
         {{"units/Squaddie.unit", 45}, {"units/Gear Box.unit", 270}}},
        {"vehicle and aircraft skills alone grant nothing",
         {{SKILL_BUY_VEHICLE, 1.0f}, {SKILL_BUY_AIRCRAFT, 1.0f}},
         {}},
        {"supply boxes fall back on the vehicle skill",
         {{SKILL_BUY_TROOPS, 1.0f}, {SKILL_BUY_VEHICLE, 0.8f}},
         {{"units/Squaddie.unit", 50}, {"units/Battle Tank.unit", 400}, {"units/Crate.unit", 160},
          {"units/Gear Box.unit", 300}}},
        {"every skill, each kind priced by its own",
         {{SKILL_BUY_SUPPLY, 0.5f},
          {SKILL_BUY_EQUIPMENT, 0.7f},
          {SKILL_BUY_TROOPS, 1.0f},
          {SKILL_BUY_VEHICLE, 0.8f},
          {SKILL_BUY_AIRCRAFT, 0.75f}},
         {{"units/Squaddie.unit", 50},
          {"units/Battle Tank.unit", 400},
          {"units/Attack Plane.unit", 1500},
          {"units/Crate.unit", 100},
          {"units/Gear Box.unit", 210}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OffersOf(Captain(c.Skills)), c.Expected) << c.What;
}

TEST_F(HeroBuyListTest, TheMissionsAllowanceTheGreenListAndBarredOrderingDecide)
{
    GUnit& hero = Captain({{SKILL_BUY_TROOPS, 1.0f}, {SKILL_BUY_VEHICLE, 1.0f}, {SKILL_BUY_AIRCRAFT, 1.0f}});
    // Each option is asked in its purchase kind: infantry 0, ground 1,
    // aircraft 2, supply boxes 8, equipment boxes 9.
    Allowance.DeniedKinds = {2, 8};
    EXPECT_EQ(OffersOf(hero), (Offers{{"units/Squaddie.unit", 50}, {"units/Battle Tank.unit", 500},
                                    {"units/Gear Box.unit", 300}}));
    std::set<std::pair<int32, std::string>> asked(Allowance.Asked.begin(), Allowance.Asked.end());
    EXPECT_EQ(asked, (std::set<std::pair<int32, std::string>>{{0, "units/Squaddie.unit"},
                                                              {1, "units/Battle Tank.unit"},
                                                              {2, "units/Attack Plane.unit"},
                                                              {8, "units/Crate.unit"},
                                                              {9, "units/Gear Box.unit"}}));

    GetMissionVariables().GreenUnitsInsteadOfDesert = true;
    EXPECT_EQ(OffersOf(hero), (Offers{{"units/Engineer.unit", 100}}));
    hero.OrderingAllowed = 0;
    EXPECT_EQ(OffersOf(hero), Offers{});
    // A soldier without a buy list offers nothing.
    EXPECT_EQ(OffersOf(Create("units/Squaddie.unit", 60.0f, 60.0f, 0)), Offers{});
}

TEST_F(HeroBuyListTest, AHeroWhoGrantsBuyOptionsLowersTheDiscounts)
{
    auto& kind = static_cast<GPInfantryUnit&>(*Prototypes.ByName["units/Captain.unit"]);
    kind.DeliveryDiscount = 0.75f;
    kind.EquipmentDiscount = 0.5f;
    GUnit& hero = Captain({{SKILL_BUY_TROOPS, 1.0f}});
    GHeroBuyTerms terms;
    terms.EquipmentDiscount = 0.25f;
    // The lower discount of each kind stands.
    EXPECT_TRUE(ApplyHeroBuyTerms(hero, terms));
    EXPECT_FLOAT_EQ(terms.DeliveryDiscount, 0.75f);
    EXPECT_FLOAT_EQ(terms.EquipmentDiscount, 0.25f);
    EXPECT_FALSE(OffersOf(hero).empty());

    // Heroes who grant nothing leave the terms as they were: one who knows
    // only the vehicle skill, and one whose ordering is barred.
    GHeroBuyTerms untouched;
    EXPECT_FALSE(ApplyHeroBuyTerms(Captain({{SKILL_BUY_VEHICLE, 1.0f}}), untouched));
    hero.OrderingAllowed = 0;
    EXPECT_FALSE(ApplyHeroBuyTerms(hero, untouched));
    EXPECT_FLOAT_EQ(untouched.DeliveryDiscount, 1.0f);
    EXPECT_FLOAT_EQ(untouched.EquipmentDiscount, 1.0f);
}
TEST_F(HeroBuyListTest, OnlyAPlayerWhosePurchaseModeIsOneBuysThroughHeroes)
{
    GUnit& hero = Captain({{SKILL_BUY_TROOPS, 1.0f}});
    EXPECT_EQ(World().GetPlayer(hero.Player).PurchaseMode, 1);
    for (const int32 mode : {1, 0, 2})
    {
        World().GetPlayer(hero.Player).PurchaseMode = mode;
        GHeroBuyTerms terms;
        terms.DeliveryDiscount = 0.9f;
        EXPECT_EQ(ApplyHeroBuyTerms(hero, terms), mode == 1) << mode;
        EXPECT_EQ(OffersOf(hero).empty(), mode != 1) << mode;
        // A player who does not buy through heroes keeps his terms.
        if (mode != 1)
        {
            EXPECT_FLOAT_EQ(terms.DeliveryDiscount, 0.9f) << mode;
        }
    }
}
} // namespace
