// The HUD data collection over a world of armed units: what the selection
// may do, its tool counts, the hero order and the objectives list.

#include <gtest/gtest.h>

#include "../units/CombatTestSupport.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/PDriver.h"
#include "game/view/hud/BuyPanel.h"
#include "game/view/mission/HudData.h"
#include "game/world/state/Campaign.h"

namespace
{
class HudDataTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        auto& hero = Prototypes.Add<GPInfantryUnit>("units/Hero.unit", 200.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
        hero.HeroPicture = 1;
        hero.Skills.Branches.Add(GSkillTreeBranch());
        hero.OrderRange = 40.0f;
    }
    void TearDown() override
    {
        SetHeroPurchases(nullptr);
        ReplaceCurrentCampaign(nullptr);
        CombatTest::TearDown();
    }
    GHudState Collect()
    {
        GHudSources sources;
        sources.World = &World();
        sources.ObjectivesChanged = &ObjectivesChanged;
        GHudState state;
        int32 count = -1;
        CollectHudData(sources, state, Objectives, count);
        EXPECT_EQ(count, state.SelectedCount);
        return state;
    }
    static void Select(GUnit& unit) { unit.ClientSelection |= 1; }

    uint8 ObjectivesChanged = 0;
    GArray<GMissionObjectiveInfo> Objectives;
};

TEST_F(HudDataTest, NothingSelectedOffersNothing)
{
    Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    const GHudState state = Collect();
    EXPECT_EQ(state.MovementMask, 0x43);
    EXPECT_EQ(state.SelectedCount, 0);
    EXPECT_EQ(state.SelectedUnit, -1);
    EXPECT_FALSE(state.SingleSelection);
    EXPECT_EQ(state.Selection.GetCount(), 0);
    for (int32 command = 0; command < GHudState::kCommandCount; ++command)
        EXPECT_EQ(state.Availability[command], 0) << command;
}

TEST_F(HudDataTest, OneSelectedUnitGivesItsDetails)
{
    Create("units/Tank.unit", 30.0f, 30.0f, 0);
    GUnit& gunner = Create("units/Machine Gunner.unit", 10.0f, 10.0f, 0);
    gunner.MovementMask = 0x0123;
    gunner.GetGunners()[0]->Ammo = 0.5f;
    Select(gunner);
    const GHudState state = Collect();
    EXPECT_EQ(state.SelectedUnit, gunner.WorldIdx);
    EXPECT_TRUE(state.SingleSelection);
    EXPECT_EQ(state.MovementMask, 0x0123);
    ASSERT_EQ(state.Selection.GetCount(), 1);
    const GUnitGUIStat& row = state.Selection[0];
    EXPECT_EQ(row.Unit, gunner.WorldIdx);
    EXPECT_FLOAT_EQ(row.Health, 1.0f);
    // The machine gun: 15 of its 30 rounds, in the bullet category.
    EXPECT_EQ(row.Weapons[0].MaxAmmo, 30);
    EXPECT_EQ(row.Weapons[0].Ammo, 15);
    ASSERT_EQ(row.Weapons[0].Damage.GetCount(), 1);
    EXPECT_GT(row.Weapons[0].Damage[0], 0.0f);
    EXPECT_EQ(row.Weapons[0].DamageBonus.GetCount(), 1);
    EXPECT_EQ(row.Weapons[2].MaxAmmo, 0);
}

// A command every selected unit must manage is cleared by one that cannot;
// one that any unit may carry out is offered when one can.
TEST_F(HudDataTest, CommandsFollowTheWholeSelection)
{
    const struct
    {
        const char* Units[2];
        int32 Command;
        uint8 Expected;
    } cases[] = {
        {{"units/Rifleman.unit", nullptr}, HudCommand::kProne, 255},
        {{"units/Rifleman.unit", "units/Tank.unit"}, HudCommand::kProne, 0},
        {{"units/Rifleman.unit", "units/Tank.unit"}, HudCommand::kStop, 255},
        {{"units/Rifleman.unit", nullptr}, HudCommand::kAttack, 255},
        {{"units/Helicopter.unit", nullptr}, HudCommand::kAttack, 0},
        {{"units/Helicopter.unit", "units/Rifleman.unit"}, HudCommand::kAttack, 255},
        {{"units/Helicopter.unit", nullptr}, HudCommand::kLand, 255},
        {{"units/Tank.unit", nullptr}, HudCommand::kLand, 0},
        {{"units/Grenadier.unit", nullptr}, HudCommand::kHandGrenade, 3},
        {{"units/Rifleman.unit", nullptr}, HudCommand::kHandGrenade, 0},
    };
    for (const auto& c : cases)
    {
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(-1))
            World().RemoveUnit(i);
        for (const char* name : c.Units)
            if (name != nullptr)
                Select(Create(name, 10.0f, 10.0f, 0));
        const GHudState state = Collect();
        EXPECT_EQ(state.Availability[c.Command], c.Expected) << c.Units[0] << " + "
                                                             << (c.Units[1] ? c.Units[1] : "") << " command "
                                                             << c.Command;
    }
}

TEST_F(HudDataTest, ToolCountsSaturateAt255)
{
    const struct
    {
        int32 Grenadiers;
        int32 Each;
        uint8 Shown;
    } cases[] = {{1, 3, 3}, {2, 40, 80}, {5, 40, 200}, {4, 50, 200}, {5, 52, 255}, {10, 20, 200}, {8, 40, 255}};
    for (const auto& c : cases)
    {
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(-1))
            World().RemoveUnit(i);
        Prototypes.ByName["units/Grenadier.unit"]->Gunners[0]->Ammo = c.Each;
        for (int32 n = 0; n < c.Grenadiers; ++n)
            Select(Create("units/Grenadier.unit", 10.0f + float(n), 10.0f, 0));
        const GHudState state = Collect();
        EXPECT_EQ(state.Tools[GUNNERTYPE_HAND_GRENADE], c.Shown) << c.Grenadiers << " x " << c.Each;
        EXPECT_EQ(state.Availability[HudCommand::kHandGrenade], c.Shown) << c.Grenadiers << " x " << c.Each;
    }
}

// The command panel's corner shows a command's automatic mode on when
// every selected unit that has the mode has it on, so that a right press
// switches a mixed selection on and a wholly switched one off; units
// without the mode have no say. The smoke clock follows the readiest unit
// that can cast.
TEST_F(HudDataTest, AutomaticModesAndTheSmokeClockFollowTheSelection)
{
    GetGameVariables().SmokeCasterReloadTime = 10; // 200 logic frames
    Prototypes.ByName["units/Tank.unit"]->SmokeGrenadeUnit = "units/Smoke.unit";
    GUnit& first = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GUnit& second = Create("units/Grenadier.unit", 12.0f, 10.0f, 0);
    GUnit& rifleman = Create("units/Rifleman.unit", 14.0f, 10.0f, 0);
    GUnit& fresh = Create("units/Tank.unit", 30.0f, 10.0f, 0);
    GUnit& waiting = Create("units/Tank.unit", 40.0f, 10.0f, 0);
    GUnit& empty = Create("units/Tank.unit", 50.0f, 10.0f, 0);
    for (GUnit* tank : {&fresh, &waiting})
        tank->SmokeGrenadeCount = 2;
    fresh.LastSmokerFrame = int32(Frames.Frame) - 150;
    waiting.LastSmokerFrame = int32(Frames.Frame) - 50;
    fresh.SmokeAutoCast = true;
    empty.SmokeAutoCast = false; // no grenades: no say
    struct Case
    {
        const char* What;
        std::vector<GUnit*> Selected;
        bool SecondThrowsOnItsOwn;
        uint8 Grenades, Smoke;
        float SmokeClock;
    } const cases[] = {
        {"both grenadiers throw on their own", {&first, &second}, true, 1, 0, 1.0f},
        {"one of them does not", {&first, &second}, false, 0, 0, 1.0f},
        {"the one who does, and a rifleman without grenades", {&first, &rifleman}, false, 1, 0, 1.0f},
        {"nobody with grenades", {&rifleman}, false, 0, 0, 1.0f},
        {"a caster a quarter ready, switched off", {&waiting}, true, 0, 0, 0.25f},
        {"and one three quarters ready, switched on", {&waiting, &fresh}, true, 0, 0, 0.75f},
        {"the switched-on caster and a tank without grenades", {&fresh, &empty}, true, 0, 1, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        second.SetGunnerTypeAutoUse(GUNNERTYPE_HAND_GRENADE, c.SecondThrowsOnItsOwn);
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            World().UnitHeap[i]->ClientSelection = 0;
        for (GUnit* unit : c.Selected)
            Select(*unit);
        const GHudState state = Collect();
        EXPECT_EQ(state.AutoMode[HudCommand::kHandGrenade], c.Grenades);
        EXPECT_EQ(state.AutoMode[HudCommand::kSmoke], c.Smoke);
        EXPECT_FLOAT_EQ(state.SmokeRecharge, c.SmokeClock);
    }
}

TEST_F(HudDataTest, HeroZeroFirstThenKeyFigures)
{
    GUnit& plain = Create("units/Hero.unit", 10.0f, 10.0f, 0);
    GUnit& key = Create("units/Hero.unit", 12.0f, 10.0f, 0);
    GUnit& first = Create("units/Hero.unit", 14.0f, 10.0f, 0);
    GUnit& enemy = Create("units/Hero.unit", 16.0f, 10.0f, 1);
    GUnit& dying = Create("units/Hero.unit", 18.0f, 10.0f, 0);
    Create("units/Rifleman.unit", 20.0f, 10.0f, 0);
    first.ScriptID = "HERO 0";
    dying.Dying = true;
    auto* campaign = new GSinglePlayerCampaign("maps/campaign/first.map");
    GHeroInfo entry;
    entry.KeyFigure = true;
    entry.Active = true;
    entry.ActiveIndex = key.WorldIdx;
    campaign->HeroRoster.Add(entry);
    ReplaceCurrentCampaign(campaign);

    const GHudState state = Collect();
    ASSERT_EQ(state.Heroes.GetCount(), 3);
    EXPECT_EQ(state.Heroes[0].Unit, first.WorldIdx);
    EXPECT_EQ(state.Heroes[1].Unit, key.WorldIdx);
    EXPECT_EQ(state.Heroes[2].Unit, plain.WorldIdx);
    for (const GUnitGUIStat& row : state.Heroes)
    {
        EXPECT_NE(row.Unit, enemy.WorldIdx);
        EXPECT_EQ(row.StatKind, GUnitGUIStat::KindHero);
    }
}

// The skill page reads the one selected hero's tree, points and level; a
// soldier, or a hero among others, gives no skill record.
TEST_F(HudDataTest, TheOneSelectedHeroGivesHisSkillRecord)
{
    GUnit& hero = Create("units/Hero.unit", 10.0f, 10.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 12.0f, 10.0f, 0);
    hero.Skills.Branches[0].Skills.Add(GSkill());
    hero.SkillPoints = 3;
    Select(hero);
    GHudState state = Collect();
    EXPECT_EQ(state.Skills.Hero, hero.WorldIdx);
    EXPECT_EQ(state.Skills.Points, 3);
    EXPECT_EQ(state.Skills.Level, hero.GetHeroLevel());
    ASSERT_EQ(state.Skills.Tree.Branches.GetCount(), 1);
    EXPECT_EQ(state.Skills.Tree.Branches[0].Skills.GetCount(), 1);
    Select(soldier);
    EXPECT_EQ(Collect().Skills.Hero, -1);
    hero.ClientSelection = 0;
    state = Collect();
    EXPECT_EQ(state.Skills.Hero, -1);
    EXPECT_TRUE(state.Skills.Tree.Branches.IsEmpty());
}

TEST_F(HudDataTest, ObjectivesRebuiltOnlyAfterAChange)
{
    GWorld& world = World();
    const struct
    {
        int32 Type, Status;
    } objectives[] = {{1, 1}, {2, 2}, {3, 0}, {4, 3}, {1, 4}};
    for (const auto& o : objectives)
    {
        GWObjective& objective = world.Objectives[world.Objectives.Add()];
        objective.Type = o.Type;
        objective.Status = o.Status;
        objective.LocalizedShortName = u"name";
    }
    Collect();
    EXPECT_EQ(Objectives.GetCount(), 0) << "no change flagged yet";

    ObjectivesChanged = 1;
    Collect();
    EXPECT_EQ(ObjectivesChanged, 0);
    ASSERT_EQ(Objectives.GetCount(), 3);
    EXPECT_TRUE(Objectives[0].Primary);
    EXPECT_FALSE(Objectives[0].Secondary);
    EXPECT_EQ(Objectives[1].State, 2);
    EXPECT_TRUE(Objectives[1].Secondary);
    EXPECT_TRUE(Objectives[2].Secondary);
    EXPECT_EQ(Objectives[2].State, 3);

    // A later change in the world shows only once it is flagged.
    world.Objectives[2].Status = 1;
    Collect();
    EXPECT_EQ(Objectives.GetCount(), 3);
    ObjectivesChanged = 1;
    Collect();
    EXPECT_EQ(Objectives.GetCount(), 4);
}
} // namespace

// A container selected alone brings its seats, and after its own row the
// rows of the units in them in seat order; in a group it brings none.
TEST_F(HudDataTest, SelectedContainerListsItsSeatsAndPassengers)
{
    auto& jeep = Prototypes.Add<GPVehicleUnit>("units/Jeep.unit", 200.0f, ARMORTYPE_SOFT_VEHICLE,
                                               UNITTYPE_CIVIL_VEHICLE);
    jeep.Drivers.Add(new GPTurnInAngleDriver());
    jeep.StorageCapacity = 3;
    jeep.StorageType = STORAGETYPE_INFANTRY;
    GUnit& car = Create("units/Jeep.unit", 30.0f, 30.0f, 0);
    GUnit& first = Create("units/Rifleman.unit", 28.0f, 28.0f, 0);
    GUnit& second = Create("units/Grenadier.unit", 29.0f, 28.0f, 0);
    ASSERT_TRUE(car.StoreUnit(first.WorldIdx));
    ASSERT_TRUE(car.StoreUnit(second.WorldIdx));
    Select(car);
    GHudState state = Collect();
    EXPECT_EQ(state.SelectedCount, 1);
    ASSERT_EQ(state.Selection.GetCount(), 3);
    const GUnitGUIStat& row = state.Selection[0];
    EXPECT_EQ(row.Unit, car.WorldIdx);
    ASSERT_EQ(row.Seats.GetCount(), static_cast<GContainerUnit&>(car).StorePositions.GetCount());
    int32 occupied = 0;
    for (const GStoreInfo& seat : row.Seats)
        occupied += seat.Occupied ? 1 : 0;
    EXPECT_EQ(occupied, 2);
    // The passengers' rows in seat order.
    std::vector<int32> seated;
    for (const GStorePositionProperties& seat : static_cast<GContainerUnit&>(car).StorePositions)
        if (seat.Active && seat.StoredUnitIdx >= 0)
            seated.push_back(static_cast<GContainerUnit&>(car).StoredUnits[seat.StoredUnitIdx].Idx);
    ASSERT_EQ(seated.size(), 2u);
    EXPECT_EQ(state.Selection[1].Unit, seated[0]);
    EXPECT_EQ(state.Selection[2].Unit, seated[1]);

    // With a second unit selected: two rows, no seats.
    Select(Create("units/Rifleman.unit", 10.0f, 10.0f, 0));
    state = Collect();
    EXPECT_EQ(state.Selection.GetCount(), 2);
    EXPECT_EQ(state.Selection[0].Seats.GetCount(), 0);
}

// The formation buttons: offered to a group, the one the whole group keeps
// lit (line is formation 2, block 1, free 0); never to a single unit.
TEST_F(HudDataTest, FormationButtonsFollowTheGroup)
{
    const struct
    {
        int32 Units;
        int32 Formations[2];
        uint8 Available;
        uint8 Active[3];
    } cases[] = {
        {1, {1, 1}, 0, {0, 0, 0}},
        {2, {1, 1}, 255, {0, 1, 0}},
        {2, {2, 2}, 255, {1, 0, 0}},
        {2, {0, 2}, 255, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(-1))
            World().RemoveUnit(i);
        for (int32 u = 0; u < c.Units; ++u)
        {
            GUnit& unit = Create("units/Rifleman.unit", 10.0f + 2.0f * float(u), 10.0f, 0);
            unit.FormationType = c.Formations[u];
            Select(unit);
        }
        const GHudState state = Collect();
        for (int32 j = 0; j < 3; ++j)
        {
            EXPECT_EQ(state.Availability[HudCommand::kFormationLine + j], c.Available) << c.Units << " " << j;
            EXPECT_EQ(state.ActiveOrder[HudCommand::kFormationLine + j], c.Active[j])
                << c.Formations[0] << c.Formations[1] << " " << j;
        }
    }
}

namespace
{
// The range unit is the one unit under the pointer (name mark, bit 1) that
// the local player knows; a rectangle's preview of several gives none.
TEST_F(HudDataTest, RangeUnitIsTheOnePointedUnitTheLocalPlayerKnows)
{
    GWorld& world = World();
    world.RevealAll = false;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    GUnit& tank = Create("units/Tank.unit", 30.0f, 30.0f, 0);
    GUnit& rifleman = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GUnit& enemy = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    tank.SeenByPlayer[0] = true;
    rifleman.SeenByPlayer[0] = true;

    GHudState state = Collect();
    EXPECT_FALSE(state.RangeFlag);
    EXPECT_EQ(state.RangeUnit, -1);

    tank.ClientSelection = 2;
    state = Collect();
    EXPECT_TRUE(state.RangeFlag);
    EXPECT_EQ(state.RangeUnit, tank.WorldIdx);

    rifleman.ClientSelection = 3; // selected and marked too
    state = Collect();
    EXPECT_FALSE(state.RangeFlag);
    EXPECT_EQ(state.RangeUnit, -1);

    // A hidden enemy whose model does not show stays unknown.
    tank.ClientSelection = 0;
    rifleman.ClientSelection = 0;
    enemy.ClientSelection = 2;
    enemy.Hidden = true;
    state = Collect();
    EXPECT_FALSE(state.RangeFlag);
    EXPECT_EQ(state.RangeUnit, -1);
    enemy.Hidden = false;
    enemy.SeenByPlayer[0] = true;
    state = Collect();
    EXPECT_TRUE(state.RangeFlag);
    EXPECT_EQ(state.RangeUnit, enemy.WorldIdx);
}

// Every hero offers riflemen, still half prepared.
class RiflemenOnOffer : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit&, int32, GArray<GBuildingUnit::GBuyEntry>& entries) override
    {
        GBuildingUnit::GBuyEntry& entry = entries[entries.AddEmpty()];
        entry.Unit = "units/Rifleman.unit";
        entry.Icon = 4;
        entry.Price = 30;
        entry.Availability = 0.5f;
        entry.Slots = 1;
    }
};

TEST_F(HudDataTest, HeroesOfferReinforcementsRoundTheirOrderRange)
{
    RiflemenOnOffer offers;
    SetHeroPurchases(&offers);
    Create("units/Hero.unit", 60.0f, 20.0f, 1);
    Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GHudState state = Collect();
    // No hero of the local player: nothing on offer, no drop circle.
    EXPECT_TRUE(state.Reinforcements.IsEmpty());
    EXPECT_FLOAT_EQ(state.DropRadius, 0.0f);

    Create("units/Hero.unit", 12.0f, 34.0f, 0);
    state = Collect();
    ASSERT_EQ(state.Reinforcements.GetCount(), 1);
    const GReinforcement& offer = state.Reinforcements[0];
    EXPECT_STREQ(offer.UnitName.CStr(), "units/Rifleman.unit");
    EXPECT_EQ(offer.Price, 30);
    EXPECT_EQ(offer.Icon, 4);
    EXPECT_EQ(offer.Infantry, 1);
    EXPECT_EQ(offer.UnitsPerItem, 1);
    EXPECT_FLOAT_EQ(offer.Progress, 0.5f);
    EXPECT_FLOAT_EQ(state.DropRadius, 40.0f);
    EXPECT_FLOAT_EQ(state.PlacementCenter[0], 12.0f);
    EXPECT_FLOAT_EQ(state.PlacementCenter[1], 34.0f);
    // Without a game logic no support is offered.
    EXPECT_TRUE(state.Supports.IsEmpty());
}

// A landing zone of the local player's side, selected alone, sells its own
// buy list in the buying mode; anyone else's building, or one not yet held,
// leaves the heroes' reinforcement order on offer.
TEST_F(HudDataTest, ASelectedBuildingOfTheSideSellsItsBuyListInsteadOfTheHeroesOrder)
{
    RiflemenOnOffer offers;
    SetHeroPurchases(&offers);
    Create("units/Hero.unit", 12.0f, 34.0f, 0);
    auto& zone = Prototypes.Add<GPBuildingUnit>("buildings/Zone.unit", 500.0f, ARMORTYPE_STONE, UNITTYPE_ERROR);
    zone.BuildingType = BUILDINGTYPE_LANDING;
    zone.DeliveryDiscount = 0.7f;
    GBuyOption option;
    option.Unit = "units/Tank.unit";
    option.Discount = 0.5f;
    zone.SOVBuyOptions.Add(option);
    Prototypes.ByName["units/Tank.unit"]->Price = 800;
    for (int32 player : {0, 1})
    {
        World().GetPlayer(player).SlotState = 1;
        World().GetPlayer(player).Race = 2;
    }
    auto& building = static_cast<GBuildingUnit&>(Create("buildings/Zone.unit", 50.0f, 40.0f, 0));
    building.Abandoned = false;
    Select(building);

    GHudState state = Collect();
    ASSERT_EQ(state.Reinforcements.GetCount(), 1);
    EXPECT_STREQ(state.Reinforcements[0].UnitName.CStr(), "units/Tank.unit");
    EXPECT_EQ(state.Reinforcements[0].Price, 400);
    EXPECT_EQ(state.PurchaseMode, GPurchaseRecord::ModeBuying);
    EXPECT_EQ(state.BuyingAt, building.WorldIdx);
    EXPECT_FLOAT_EQ(state.DeliveryDiscount, 0.7f);
    EXPECT_FLOAT_EQ(state.PlacementCenter[0], 50.0f);
    EXPECT_FLOAT_EQ(state.PlacementCenter[1], 40.0f);

    struct Case
    {
        const char* What;
        int32 Owner;
        bool Abandoned;
    };
    for (const Case& c : {Case{"an enemy's", 1, false}, Case{"one not yet held", 0, true}})
    {
        SCOPED_TRACE(c.What);
        building.Player = c.Owner;
        building.Abandoned = c.Abandoned;
        state = Collect();
        ASSERT_EQ(state.Reinforcements.GetCount(), 1);
        EXPECT_STREQ(state.Reinforcements[0].UnitName.CStr(), "units/Rifleman.unit");
        EXPECT_EQ(state.PurchaseMode, GPurchaseRecord::ModeOrder);
        EXPECT_EQ(state.BuyingAt, -1);
    }
}

TEST_F(HudDataTest, TheLowestDiscountsOfTheHeroesWhoGrantBuyOptionsReachTheBuyPanel)
{
    // Heroes with a buy list, each with his own discounts.
    auto hero = [this](const char* name, float delivery, float equipment, bool troops) -> GUnit& {
        auto& kind = Prototypes.Add<GPInfantryUnit>(name, 200.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
        kind.HeroPicture = 1;
        kind.Skills.Branches.Add(GSkillTreeBranch());
        kind.DeliveryDiscount = delivery;
        kind.EquipmentDiscount = equipment;
        GBuyOption option;
        option.Unit = "units/Rifleman.unit";
        kind.DesertBuyOptions.Add(option);
        GUnit& unit = Create(name, 20.0f, 20.0f, 0);
        GSkill skill;
        skill.Type = troops ? SKILL_BUY_TROOPS : SKILL_BUY_VEHICLE;
        skill.Available = true;
        unit.Skills.Branches[unit.Skills.Branches.AddEmpty()].Skills.Add(skill);
        return unit;
    };
    hero("units/Quartermaster.unit", 0.8f, 0.6f, true);
    hero("units/Sergeant.unit", 0.5f, 0.9f, true);
    // A hero who knows only the vehicle skill grants nothing, nor his terms.
    hero("units/Driver.unit", 0.1f, 0.1f, false);
    GHudState state = Collect();
    EXPECT_FLOAT_EQ(state.DeliveryDiscount, 0.5f);
    EXPECT_FLOAT_EQ(state.EquipmentDiscount, 0.6f);
}
// A hero's order offers a rifleman, a medic, a filled rifleman's squad and
// a tank, each at 30.
class MixedOrder : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit&, int32, GArray<GBuildingUnit::GBuyEntry>& entries) override
    {
        for (const auto& [name, filled] : {std::pair{"units/Rifleman.unit", false}, std::pair{"units/Medic.unit", false},
                                           std::pair{"units/Rifleman.unit", true}, std::pair{"units/Tank.unit", false}})
        {
            GBuildingUnit::GBuyEntry& entry = entries[entries.AddEmpty()];
            entry.Unit = name;
            entry.Icon = 4;
            entry.Price = 30;
            entry.Filled = filled;
            entry.Availability = 1.0f;
            entry.Slots = 1;
        }
    }
};

// The equipment chosen for an order is priced with the lowest equipment
// discount of the heroes who grant buy options, truncated; the soldiers who
// can carry it count it, and the buy panel greys the one whose price and
// equipment the money does not pay.
TEST_F(HudDataTest, TheHeroesEquipmentDiscountPricesTheOrdersChosenEquipment)
{
    MixedOrder offers;
    SetHeroPurchases(&offers);
    Prototypes.Add<GPInfantryUnit>("units/Medic.unit", 100.0f, ARMORTYPE_MANPOWER, UNITTYPE_MEDIC);
    auto& launcher = Prototypes.Add<GPEquipmentUnit>("units/AT Launcher.unit", 10.0f, ARMORTYPE_MANPOWER,
                                                     UNITTYPE_ERROR);
    launcher.EquipmentType = EQUIPMENT_TYPE_AT_MISSILE;
    launcher.Price = 45;
    auto& kind = static_cast<GPInfantryUnit&>(*Prototypes.ByName["units/Hero.unit"]);
    kind.EquipmentDiscount = 0.75f;
    GBuyOption option;
    option.Unit = "units/Rifleman.unit";
    kind.DesertBuyOptions.Add(option);
    GUnit& hero = Create("units/Hero.unit", 20.0f, 20.0f, 0);
    GSkill troops;
    troops.Type = SKILL_BUY_TROOPS;
    troops.Available = true;
    hero.Skills.Branches[hero.Skills.Branches.AddEmpty()].Skills.Add(troops);

    auto collect = [this](GPurchaseRecord& record) {
        GHudSources sources;
        sources.World = &World();
        sources.Purchase = &record;
        GHudState state;
        int32 count = 0;
        CollectHudData(sources, state, Objectives, count);
        return state;
    };
    GPurchaseRecord record;
    record.EquipmentName = "units/AT Launcher.unit";
    GHudState state = collect(record);
    EXPECT_FLOAT_EQ(record.PriceFactor, 0.75f);
    // 45 x 0.75 = 33.75.
    EXPECT_EQ(record.EquipmentPrice, 33);
    ASSERT_EQ(state.Reinforcements.GetCount(), 4);
    // The rifleman carries it; a medic cannot, a filled squad's men come as
    // they are and a tank takes none.
    const int32 counts[] = {1, 0, 0, 0};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(state.Reinforcements[i].EquipmentCount, counts[i]) << i;

    struct Case
    {
        int32 Money;
        bool RiflemanGreyed, MedicGreyed;
    } cases[] = {{63, false, false}, {62, true, false}, {29, true, true}};
    for (const Case& c : cases)
    {
        state.Money = c.Money;
        int32 units = 0;
        record.Match(state.Reinforcements, units);
        const BuyGrid::GBuyPlan plan = BuyGrid::Plan(state, record, BuyGrid::GTeams(), BuyGrid::GOrderRule(),
                                                     BuyGrid::GTexts());
        EXPECT_EQ(plan.Cells[0].Unavailable, c.RiflemanGreyed) << c.Money;
        EXPECT_EQ(plan.Cells[1].Unavailable, c.MedicGreyed) << c.Money;
    }

    // Nothing chosen: no price and nobody counts it; the factor stays.
    record.EquipmentName.Empty();
    state = collect(record);
    EXPECT_EQ(record.EquipmentPrice, 0);
    EXPECT_FLOAT_EQ(record.PriceFactor, 0.75f);
    for (const GReinforcement& offer : state.Reinforcements)
        EXPECT_EQ(offer.EquipmentCount, 0);
}
} // namespace

// The view keeps its HUD state from frame to frame and the rows are refilled
// in place: whatever a row held the frame before (a container's seats, a
// hero's names, other weapons, equipment), the rows come out exactly as a
// fresh collection gives them, through a sequence of selections.
TEST_F(HudDataTest, RowsRefilledFromTheLastFrameEqualAFreshCollection)
{
    auto& jeep = Prototypes.Add<GPVehicleUnit>("units/Jeep.unit", 200.0f, ARMORTYPE_SOFT_VEHICLE,
                                               UNITTYPE_CIVIL_VEHICLE);
    jeep.Drivers.Add(new GPTurnInAngleDriver());
    jeep.StorageCapacity = 3;
    jeep.StorageType = STORAGETYPE_INFANTRY;
    static_cast<GPInfantryUnit*>(Prototypes.ByName["units/Rifleman.unit"])->Equipments.Mods.Add("units/Medkit.unit");
    GUnit& car = Create("units/Jeep.unit", 30.0f, 30.0f, 0);
    GUnit& rider = Create("units/Machine Gunner.unit", 28.0f, 28.0f, 0);
    ASSERT_TRUE(car.StoreUnit(rider.WorldIdx));
    GUnit& hero = Create("units/Hero.unit", 10.0f, 10.0f, 0);
    GUnit& key = Create("units/Hero.unit", 12.0f, 10.0f, 0);
    hero.ScriptID = "hero 0";
    GUnit& rifleman = Create("units/Rifleman.unit", 14.0f, 10.0f, 0);
    GUnit& tank = Create("units/Tank.unit", 40.0f, 40.0f, 0);
    GUnit& grenadier = Create("units/Grenadier.unit", 16.0f, 10.0f, 0);
    grenadier.GetGunners()[0]->Ammo = 0.25f;
    auto* campaign = new GSinglePlayerCampaign("maps/campaign/first.map");
    GHeroInfo entry;
    entry.KeyFigure = true;
    entry.Active = true;
    entry.ActiveIndex = key.WorldIdx;
    entry.Hero.HeroName = GBaseString<GWChar>(GBaseString<char>("KEY_Hero_Name"));
    campaign->HeroRoster.Add(entry);
    ReplaceCurrentCampaign(campaign);

    auto sameRow = [](const GUnitGUIStat& a, const GUnitGUIStat& b) {
        bool same = a.StatKind == b.StatKind && a.Name == b.Name && a.SecondName == b.SecondName &&
                    a.Level == b.Level && a.Rank == b.Rank && a.Unit == b.Unit && a.Icon == b.Icon &&
                    a.Health == b.Health && a.MaxHitPoints == b.MaxHitPoints && a.PrototypeName == b.PrototypeName &&
                    a.LinkedItem == b.LinkedItem && a.SkillPoints == b.SkillPoints && a.MaxSupply == b.MaxSupply &&
                    a.Supply == b.Supply && a.ArmourType == b.ArmourType && a.Experience == b.Experience &&
                    a.ScriptID == b.ScriptID && a.KeyFigure == b.KeyFigure &&
                    a.EquipmentNames.GetCount() == b.EquipmentNames.GetCount() &&
                    a.Seats.GetCount() == b.Seats.GetCount();
        for (int32 i = 0; same && i < a.EquipmentNames.GetCount(); ++i)
            same = a.EquipmentNames[i] == b.EquipmentNames[i];
        for (int32 i = 0; same && i < a.Seats.GetCount(); ++i)
            same = a.Seats[i].Occupied == b.Seats[i].Occupied && a.Seats[i].PositionType == b.Seats[i].PositionType;
        for (int32 w = 0; same && w < 4; ++w)
        {
            const GUnitGUIStat::GWeapon& x = a.Weapons[w];
            const GUnitGUIStat::GWeapon& y = b.Weapons[w];
            same = x.MaxAmmo == y.MaxAmmo && x.Ammo == y.Ammo && x.Flags == y.Flags &&
                   x.Damage.GetCount() == y.Damage.GetCount() && x.DamageBonus.GetCount() == y.DamageBonus.GetCount();
            for (int32 i = 0; same && i < x.Damage.GetCount(); ++i)
                same = x.Damage[i] == y.Damage[i] && x.DamageBonus[i] == y.DamageBonus[i];
        }
        return same;
    };
    auto sameRows = [&](const GArray<GUnitGUIStat>& a, const GArray<GUnitGUIStat>& b) {
        bool same = a.GetCount() == b.GetCount();
        for (int32 i = 0; same && i < a.GetCount(); ++i)
            same = sameRow(a[i], b[i]);
        return same;
    };

    // Each step's selection; the kept state saw every step before it.
    const std::vector<std::vector<GUnit*>> steps = {
        {&car},                      // a container row with its seat and passenger
        {&key, &tank, &grenadier},   // a key figure's names where the seats were
        {&rifleman},                 // equipment, no second name, where the hero was
        {&tank, &hero, &rifleman},   // other weapons where equipment was
        {},                          // nothing
        {&grenadier, &car},          // rows come back after an empty frame
    };
    GHudSources sources;
    sources.World = &World();
    GHudState kept;
    for (size_t step = 0; step < steps.size(); ++step)
    {
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            World().UnitHeap[i]->ClientSelection = 0;
        for (GUnit* unit : steps[step])
            Select(*unit);
        int32 count = 0;
        CollectHudData(sources, kept, Objectives, count);
        const GHudState fresh = Collect();
        EXPECT_EQ(count, int32(steps[step].size())) << "step " << step;
        EXPECT_EQ(kept.Selection.GetCount(), fresh.Selection.GetCount()) << "step " << step;
        EXPECT_TRUE(sameRows(kept.Selection, fresh.Selection)) << "step " << step;
        EXPECT_TRUE(sameRows(kept.Heroes, fresh.Heroes)) << "step " << step;
        EXPECT_EQ(kept.Heroes.GetCount(), 2) << "step " << step;
    }
    // The key figure's second name and the container's seats did reach the
    // rows along the way (the comparison is not between empty rows).
    grenadier.ClientSelection = 0;
    int32 count = 0;
    CollectHudData(sources, kept, Objectives, count);
    ASSERT_EQ(kept.Selection.GetCount(), 2);
    EXPECT_EQ(kept.Selection[0].Unit, car.WorldIdx);
    EXPECT_GT(kept.Selection[0].Seats.GetCount(), 0);
    EXPECT_EQ(kept.Heroes[1].Unit, key.WorldIdx);
    EXPECT_TRUE(kept.Heroes[1].KeyFigure);
    EXPECT_FALSE(kept.Heroes[1].SecondName.IsEmpty());
}
