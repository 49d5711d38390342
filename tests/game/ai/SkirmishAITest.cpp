// The computer player of skirmish slots on a small open world: its start
// (five groups, flags and landing zones, the starting army), the state it
// gathers, its hero (skills, adoption, purchase), the orders of its idle
// groups and the supports onto threatened flags, purchases for its groups
// at landing zones and through its hero, the supply vehicle, the support
// kinds' verdict it obeys, and two computer players giving the same
// purchases and hashes in two runs.

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "AIGroupTestSupport.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/ai/SkirmishAI.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/world/base/GameVariables.h"

namespace
{
const char* const kRifleman = "units/Rifleman.unit";
const char* const kGun = "units/Gun.unit";
const char* const kSupply = "units/Supply.unit";
const char* const kLanding = "units/Landing.unit";
const char* const kHouse = "units/House.unit";
const char* const kFlag = "units/Flag.unit";
const char* const kHero = "units/Hero.unit";
const char* const kTank = "units/Tank.unit";
const char* const kHowitzer = "units/Howitzer.unit";
const char* const kCrew = "units/Crew.unit";
const char* const kPilot = "units/Pilot.unit";
const char* const kHeli = "units/Heli.unit";
const char* const kPlane = "units/Plane.unit";
const char* const kBomber = "units/Bomber.unit";

// The hero's offers, set by the test.
class FakeHeroPurchases : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit&, int32, GArray<GBuildingUnit::GBuyEntry>& entries) override
    {
        for (const GBuildingUnit::GBuyEntry& offer : Offers)
            entries.Add(offer);
    }
    std::vector<GBuildingUnit::GBuyEntry> Offers;
};

GBuildingUnit::GBuyEntry Offer(const char* unit, int32 price, bool filled = false, int32 slots = 1)
{
    GBuildingUnit::GBuyEntry entry;
    entry.Unit = unit;
    entry.Price = price;
    entry.Filled = filled;
    entry.Slots = slots;
    return entry;
}

class SkirmishAITest : public AIGroupTest
{
protected:
    void Started() override
    {
        AIGroupTest::Started();
        AddFlagKind(kFlag, 1900);
        GPBuildingUnit& landing = static_cast<GPBuildingUnit&>(*Prototypes.ByName[kLanding]);
        landing.CaptureRange = 12.0f;
        for (GArray<GBuyOption>* list : {&landing.SOVBuyOptions, &landing.TerrorBuyOptions, &landing.QZRBuyOptions})
            for (auto [unit, filled] : {std::pair{kTank, false}, {kTank, true}, {kSupply, false}, {kGun, false}})
            {
                GBuyOption& option = (*list)[list->AddEmpty()];
                option.Unit = unit;
                option.Filled = filled;
            }
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        for (const char* name : {kCrew, kPilot})
            Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f).UnitType = UNITTYPE_RANGER;
        GPVehicleUnit& tank = Vehicle(kTank, UNITTYPE_TANK, 300);
        tank.FilledPrice = 400;
        tank.CrewCount = 1;
        Vehicle(kHowitzer, UNITTYPE_SF_ARTILLERY, 500);
        Vehicle(kHeli, UNITTYPE_TRANSPORT_HELICOPTER, 0).StorageCapacity = 10;
        Vehicle(kPlane, UNITTYPE_TRANSPORT_AIRPLANE, 0).StorageCapacity = 3;
        static_cast<GPVehicleUnit&>(*Prototypes.ByName[kPlane]).VehicleStorageCapacity = 1;
        Vehicle(kBomber, UNITTYPE_ASSAULT_AIRPLANE, 700);
        for (const char* name : {kGun, kSupply})
        {
            Prototypes.ByName[name]->Price = 200;
            static_cast<GPVehicleUnit&>(*Prototypes.ByName[name]).CrewCount = 1;
        }

        GGameVariables& v = GetGameVariables();
        for (int32 race = 0; race < kRaceCount; ++race)
        {
            v.Crew[race] = v.MultiCrew[race] = kCrew;
            v.Pilot[race] = v.MultiPilot[race] = kPilot;
            v.TransportHeli[race] = v.MultiTransportHeli[race] = kHeli;
            v.TransportPlane[race] = v.MultiTransportPlane[race] = kPlane;
            v.AirStrike[race] = v.MultiAirStrike[race] = kBomber;
            v.Bombardment[race] = v.MultiBombardment[race] = kBomber;
            v.MissileStrike[race] = v.MultiMissileStrike[race] = kBomber;
            v.Recon[race] = v.MultiRecon[race] = kBomber;
        }
        v.HeliDeliveryDelay = 400;
        int32* levels[] = {&v.HeroXpLevel_1, &v.HeroXpLevel_2, &v.HeroXpLevel_3, &v.HeroXpLevel_4, &v.HeroXpLevel_5,
                           &v.HeroXpLevel_6, &v.HeroXpLevel_7, &v.HeroXpLevel_8, &v.HeroXpLevel_9};
        for (int32 level = 0; level < 9; ++level)
            *levels[level] = 1000 * (level + 1);
        v.AIGRoupDefenseRadius = 120.0f;
        v.AirSupportInterval = 10;
        v.BombardmentInterval = 10;
        v.MissileInterval = 10;
        v.FlagIncome = 25;
        v.HeroBasePrice = 1000;
        v.HeroLevelPrice = 250;
        v.MultiTCSs.Clear();
        SetHeroPurchases(&HeroOffers);
    }
    void TearDown() override
    {
        SetHeroPurchases(nullptr);
        SetComputerPlayerMaker(nullptr);
        AI.reset();
        Mission.reset();
        Logic.reset();
        AIGroupTest::TearDown();
    }
    GPVehicleUnit& Vehicle(const char* name, GUnitType type, int32 price)
    {
        GPVehicleUnit& kind = Prototypes.Add<GPVehicleUnit>(name, 3.0f);
        kind.UnitType = type;
        kind.Price = price;
        kind.FilledPrice = price;
        return kind;
    }
    // The world of AIGroupTest with players 0 (team 1) and 1 (team 2)
    // playing, optionally with a frame exchange (the unit cap applies).
    void Begin(GIFrameExchange* exchange = nullptr)
    {
        AI.reset();
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        WorldWithMap(256, 256);
        Logic = std::make_unique<GGameLogic>(World(), exchange, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        for (int32 p = 0; p < 2; ++p)
        {
            GPlayer& player = World().GetPlayer(p);
            player.ControllerType = CONTROLLER_COMPUTER;
            player.Team = p + 1;
            player.SlotState = 1;
            player.Money = 5000;
        }
        Logic->PlayerHeroes[0].Hero.UnitName = kHero;
    }
    GSkirmishAI& Computer(int32 player = 0)
    {
        AI = std::make_unique<GSkirmishAI>(player);
        AI->Initialize();
        return *AI;
    }
    GWAIGroup& SlotGroup(int32 slot) { return Group(AI->Slots[slot].group); }
    int32 Flag(float x, float z, int32 owner, bool abandoned = false)
    {
        const int32 index = Create(kFlag, x, z, owner);
        Unit(index).Abandoned = abandoned;
        return index;
    }
    // A landing zone held by the owner (an empty building counts as
    // abandoned until someone captures it).
    int32 Zone(float x, float z, int32 owner)
    {
        const int32 index = Create(kLanding, x, z, owner);
        Unit(index).Abandoned = false;
        return index;
    }
    GBuildingUnit& Building(int32 index) { return dynamic_cast<GBuildingUnit&>(Unit(index)); }
    // The first seed from 1 on whose draws satisfy the test, then set.
    void SeedWhere(const std::function<bool(GWorld&)>& draws)
    {
        for (int32 seed = 1; seed < 100000; ++seed)
        {
            World().SetRandomSeed(seed);
            if (draws(World()))
            {
                World().SetRandomSeed(seed);
                return;
            }
        }
        FAIL() << "no seed gives the draws";
    }
    static int32 Draw(GWorld& world) { return int32(world.Random(32768)); }

    FakeHeroPurchases HeroOffers;
    std::unique_ptr<GSkirmishAI> AI;
};

// --- Start --------------------------------------------------------------------------

TEST_F(SkirmishAITest, InitializeMakesFiveGroupsListsSitesAndTakesTheStartingArmy)
{
    Begin();
    World().GetPlayer(2).Team = 1;
    World().GetPlayer(2).SlotState = 1;
    World().GetPlayer(3).Team = 1;
    World().GetPlayer(3).SlotState = 0;
    const int32 flagA = Flag(200.0f, 40.0f, 1);
    const int32 a = Create(kRifleman, 40.0f, 40.0f);
    const int32 zone = Zone(100.0f, 180.0f, 1);
    const int32 hero = Create(kHero, 60.0f, 40.0f);
    const int32 wreck = Create(kGun, 50.0f, 60.0f);
    Unit(wreck).Abandoned = true;
    const int32 gun = Create(kGun, 50.0f, 50.0f);
    const int32 enemy = Create(kRifleman, 90.0f, 90.0f, 1);
    const int32 flagB = Flag(20.0f, 220.0f, 0, true);
    Create(kHouse, 120.0f, 120.0f);

    GSkirmishAI& ai = Computer();
    EXPECT_EQ(ai.AlliedPlayers, 2) << "itself and player 2; player 3 is not playing";
    struct Settings
    {
        int32 Tactic;
        uint32 HelpTypes;
        bool Usage;
    };
    const Settings expected[GSkirmishAI::kSlots] = {
        {2, 0x26, true}, {3, 0x05, false}, {4, 0, true}, {1, 0x07, true}, {1, 0x07, true}};
    for (int32 s = 0; s < GSkirmishAI::kSlots; ++s)
    {
        const GWAIGroup& group = SlotGroup(s);
        EXPECT_EQ(group.WorldIndex, ai.Slots[s].group) << s;
        EXPECT_EQ(group.Tactic, expected[s].Tactic) << s;
        EXPECT_EQ(group.HelpTypes, expected[s].HelpTypes) << s;
        EXPECT_EQ(group.EnableAdvancedVehicleUsage, expected[s].Usage) << s;
        EXPECT_EQ(group.EnableAdvancedBuildingUsage, expected[s].Usage) << s;
        EXPECT_FLOAT_EQ(group.MaxDefenseRange, 120.0f) << s;
        EXPECT_FLOAT_EQ(group.MaxHelpRange, 400.0f) << s;
        EXPECT_EQ(group.MaxHelpCount, 0) << s;
        for (bool cap : group.Caps)
            EXPECT_FALSE(cap) << s;
        if (s > 0)
        {
            EXPECT_TRUE(group.Members.IsEmpty()) << s;
            EXPECT_FLOAT_EQ(group.StartPos.x, 0.0f) << s;
        }
    }
    const GWAIGroup& main = SlotGroup(GSkirmishAI::kMainSlot);
    ASSERT_EQ(main.Members.GetCount(), 3);
    EXPECT_EQ(main.Members[0], a);
    EXPECT_EQ(main.Members[1], hero);
    EXPECT_EQ(main.Members[2], gun);
    EXPECT_EQ(Unit(wreck).AIGroup, -1);
    EXPECT_EQ(Unit(enemy).AIGroup, -1);
    EXPECT_EQ(ai.Hero, hero);
    EXPECT_FLOAT_EQ(main.StartPos.x, 50.0f);
    EXPECT_FLOAT_EQ(main.StartPos.y, 130.0f / 3.0f);
    EXPECT_EQ(main.Task.task, AIC_SET_BASE);

    ASSERT_EQ(ai.CaptureFlags.GetCount(), 2);
    EXPECT_EQ(ai.CaptureFlags[0].unit, flagA);
    EXPECT_EQ(ai.CaptureFlags[1].unit, flagB);
    EXPECT_FLOAT_EQ(ai.CaptureFlags[0].rangeSq, 100.0f);
    EXPECT_FLOAT_EQ(ai.CaptureFlags[1].x, 20.0f);
    EXPECT_FLOAT_EQ(ai.CaptureFlags[1].z, 220.0f);
    ASSERT_EQ(ai.LandingZones.GetCount(), 1);
    EXPECT_EQ(ai.LandingZones[0].unit, zone);
    EXPECT_FLOAT_EQ(ai.LandingZones[0].rangeSq, 144.0f);
}

TEST_F(SkirmishAITest, TheAIsMakerGivesAComputerPlayerForTheSlot)
{
    InstallAIGroups();
    std::unique_ptr<GIComputerPlayer> made(MakeComputerPlayer(3));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPlayer(), 3);
    EXPECT_NE(dynamic_cast<GSkirmishAI*>(made.get()), nullptr);
}

// A saved game keeps the computer player whole: loaded into the player the
// set-up makes again, it hashes as before; a save of another player or a
// damaged one is refused.
TEST_F(SkirmishAITest, ItsStateGoesThroughASavedGameAndIntoTheHash)
{
    GSkirmishAI ai(2);
    ai.AlliedPlayers = 2;
    ai.IncomePerAlly = 12.5f;
    GSkirmishAI::GSiteInfo flag;
    flag.unit = 7;
    flag.owner = 3;
    flag.abandoned = true;
    flag.value = 0.5f;
    flag.delta = -0.25f;
    flag.x = 30.0f;
    flag.z = 40.0f;
    flag.rangeSq = 100.0f;
    ai.CaptureFlags.Add(flag);
    flag.unit = 9;
    ai.LandingZones.Add(flag);
    ai.Slots[0].group = 4;
    ai.Slots[1].pending = 11;
    ai.TCSAtLandingZone = true;
    ai.Hero = 5;
    ai.SavingMoney = true;
    ai.LastSupportFrame = 400;
    ai.LastPurchaseFrame = 420;
    GStreamBuffer saved;
    ai.Save(saved);

    GSkirmishAI again(2);
    EXPECT_NE(again.Hash(1), ai.Hash(1));
    saved.Rewind();
    again.Load(saved);
    EXPECT_EQ(again.Hash(1), ai.Hash(1));
    EXPECT_EQ(again.Slots[0].group, 4);
    EXPECT_EQ(again.Slots[1].pending, 11);
    ASSERT_EQ(again.LandingZones.GetCount(), 1);
    EXPECT_EQ(again.LandingZones[0].unit, 9);
    EXPECT_EQ(again.LastPurchaseFrame, 420);
    // Each field counts in the hash.
    again.LastSupportFrame = 401;
    EXPECT_NE(again.Hash(1), ai.Hash(1));

    GSkirmishAI other(3);
    saved.Rewind();
    EXPECT_THROW(other.Load(saved), GError);
    // The income of a flag as not a number.
    ai.IncomePerAlly = std::numeric_limits<float>::quiet_NaN();
    GStreamBuffer damaged;
    ai.Save(damaged);
    damaged.Rewind();
    EXPECT_THROW(again.Load(damaged), GError);
}

// --- State --------------------------------------------------------------------------

TEST_F(SkirmishAITest, GatherStateDropsSpentAndLostSitesForGood)
{
    Begin();
    Create(kRifleman, 40.0f, 40.0f);
    const int32 spent = Flag(100.0f, 100.0f, 1);
    const int32 kept = Flag(120.0f, 100.0f, 1);
    const int32 destroyed = Flag(140.0f, 100.0f, 1);
    const int32 zoneLost = Zone(60.0f, 60.0f, 0);
    const int32 zoneKept = Zone(80.0f, 60.0f, 1);
    GSkirmishAI& ai = Computer();
    Unit(spent).Cargo = 0;
    World().RemoveUnit(destroyed);
    World().RemoveUnit(zoneLost);
    ai.GatherState();
    ASSERT_EQ(ai.CaptureFlags.GetCount(), 1);
    EXPECT_EQ(ai.CaptureFlags[0].unit, kept);
    ASSERT_EQ(ai.LandingZones.GetCount(), 1);
    EXPECT_EQ(ai.LandingZones[0].unit, zoneKept);
    // Fuel again does not bring the flag back.
    Unit(spent).Cargo = 100;
    ai.GatherState();
    EXPECT_EQ(ai.CaptureFlags.GetCount(), 1);
}

TEST_F(SkirmishAITest, GatherStateGivesTheMainGroupTheHerosChargedAllowedSupports)
{
    struct Case
    {
        const char* What;
        GSkillType Skill;
        bool Learnt;
        bool Charged;
        bool KindEnabled;
        bool Dying;
        int32 Cap;
    };
    const Case cases[] = {
        {"bombardment learnt and charged", SKILL_BOMBARDMENT, true, true, true, false, 2},
        {"missile strike learnt and charged", SKILL_MISSILE_STRIKE, true, true, true, false, 3},
        {"skill in the tree but not learnt", SKILL_BOMBARDMENT, false, true, true, false, -1},
        {"still recharging", SKILL_BOMBARDMENT, true, false, true, false, -1},
        {"support kind switched off", SKILL_BOMBARDMENT, true, true, false, false, -1},
        {"hero dying", SKILL_BOMBARDMENT, true, true, true, true, -1},
    };
    for (const Case& c : cases)
    {
        Begin();
        const int32 hero = Create(kHero, 40.0f, 40.0f);
        GUnit& unit = Unit(hero);
        if (unit.Skills.Branches.IsEmpty())
            unit.Skills.Branches.AddEmpty();
        GSkill& skill = unit.Skills.Branches[0].Skills[unit.Skills.Branches[0].Skills.AddEmpty()];
        skill.Type = c.Skill;
        skill.Available = c.Learnt;
        const int32 type = c.Skill == SKILL_BOMBARDMENT ? 44 : 45;
        Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] = c.Charged ? -100000 : 0;
        Mission->SetSupportEnabled(type - 38, c.KindEnabled);
        GSkirmishAI& ai = Computer();
        unit.Dying = c.Dying;
        ai.GatherState();
        for (int32 cap = 0; cap < 4; ++cap)
            EXPECT_EQ(SlotGroup(0).Caps[cap], cap == c.Cap) << c.What << ", cap " << cap;
    }
}

TEST_F(SkirmishAITest, SupplyAtLandingZonesNeedsAZoneOfTheTeamAndTheKindAllowed)
{
    struct Case
    {
        const char* What;
        int32 ZoneOwner;
        bool KindEnabled;
        bool Expected;
    };
    const Case cases[] = {
        {"own zone", 0, true, true},
        {"enemy zone", 1, true, false},
        {"own zone, kind switched off", 0, false, false},
    };
    for (const Case& c : cases)
    {
        Begin();
        Zone(60.0f, 60.0f, c.ZoneOwner);
        Mission->SetSupportEnabled(3, c.KindEnabled);
        GSkirmishAI& ai = Computer();
        ai.GatherState();
        EXPECT_EQ(ai.TCSAtLandingZone, c.Expected) << c.What;
    }
}

// --- Hero ---------------------------------------------------------------------------

TEST_F(SkirmishAITest, TheHeroLearnsTheHeaviestSkillItMayLearn)
{
    // Weights differ by more than a draw adds (0 to 2), so the draws
    // cannot reorder them.
    struct Case
    {
        const char* What;
        float WeightNext;
        float WeightLocked;
        float WeightHighLevel;
        float WeightOtherBranch;
        int32 Branch;
        int32 Index;
    };
    const Case cases[] = {
        {"the skill after a learnt one", 10.0f, 50.0f, 50.0f, 1.0f, 0, 1},
        {"the first skill of another branch", 1.0f, 50.0f, 50.0f, 10.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        Begin();
        GGameVariables& v = GetGameVariables();
        v.SkillPrototypes[SKILL_PERCEPTION].SkillWeight = 0.0f;
        v.SkillPrototypes[SKILL_HEADSHOT].SkillWeight = c.WeightNext;
        v.SkillPrototypes[SKILL_STEALTH].SkillWeight = c.WeightLocked;
        v.SkillPrototypes[SKILL_TOUGHNESS].SkillWeight = c.WeightHighLevel;
        v.SkillPrototypes[SKILL_REGENERATION].SkillWeight = c.WeightOtherBranch;
        const int32 hero = Create(kHero, 40.0f, 40.0f);
        GUnit& unit = Unit(hero);
        unit.SkillPoints = 1;
        // Branch 0: learnt, next, locked behind the next. Branch 1: a
        // first skill, one needing level 99 after a learnt one.
        auto add = [&](int32 branch, GSkillType type, bool learnt, int32 level)
        {
            while (unit.Skills.Branches.GetCount() <= branch)
                unit.Skills.Branches.AddEmpty();
            GArray<GSkill>& skills = unit.Skills.Branches[branch].Skills;
            GSkill& skill = skills[skills.AddEmpty()];
            skill.Type = type;
            skill.Available = learnt;
            skill.MinimumHeroLevel = level;
        };
        unit.Skills.Branches.Clear();
        add(0, SKILL_PERCEPTION, true, 0);
        add(0, SKILL_HEADSHOT, false, 0);
        add(0, SKILL_STEALTH, false, 0);
        add(1, SKILL_REGENERATION, false, 0);
        add(2, SKILL_PERCEPTION, true, 0);
        add(2, SKILL_TOUGHNESS, false, 99);
        GSkirmishAI& ai = Computer();
        ai.UpdateReinforcements();
        EXPECT_EQ(unit.SkillPoints, 0) << c.What;
        int32 learnt = 0;
        for (int32 b = 0; b < unit.Skills.Branches.GetCount(); ++b)
            for (int32 i = 0; i < unit.Skills.Branches[b].Skills.GetCount(); ++i)
                if (unit.Skills.Branches[b].Skills[i].Available &&
                    !((b == 0 || b == 2) && i == 0))
                {
                    ++learnt;
                    EXPECT_EQ(b, c.Branch) << c.What;
                    EXPECT_EQ(i, c.Index) << c.What;
                }
        EXPECT_EQ(learnt, 1) << c.What << ": one skill a second";
    }
}

TEST_F(SkirmishAITest, ADeliveredHeroIsAdoptedIntoTheMainGroup)
{
    struct Case
    {
        const char* What;
        bool Ordered;
        bool Stored;
        bool Adopted;
    };
    const Case cases[] = {
        {"standing ready", false, false, true},
        {"still walking to its point", true, false, false},
        {"still in the transport", false, true, false},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        const int32 hero = Create(kHero, 60.0f, 60.0f);
        World().GetPlayer(0).HeroUnit = hero;
        if (c.Ordered)
        {
            GTarget* move = new GTarget(TARGET_TASK_MOVE);
            Unit(hero).AssignTarget(move, false);
            move->Release();
        }
        if (c.Stored)
            Unit(hero).OwnerUnitIdx = 0;
        ai.UpdateReinforcements();
        EXPECT_EQ(ai.Hero, c.Adopted ? hero : -1) << c.What;
        EXPECT_EQ(Unit(hero).AIGroup, c.Adopted ? ai.Slots[0].group : -1) << c.What;
        Unit(hero).OwnerUnitIdx = -1;
        Unit(hero).ClearPrimaryTarget();
    }
}

TEST_F(SkirmishAITest, TheHeroIsBoughtToTheNearestFlagOfTheTeamOrMoneyIsSaved)
{
    struct Case
    {
        const char* What;
        int32 Money;
        bool OwnFlags;
        bool OwnZone;
        float Income;
        bool Bought;
        bool Saving;
        bool HeroToBuy = true;
    };
    // The hero costs 1000 at level 0.
    const Case cases[] = {
        {"money and a flag of the team", 5000, true, false, 0.0f, true, false},
        {"money but no flag of the team", 5000, false, false, 0.0f, false, false},
        {"short of money, no supply at a landing zone", 500, true, false, 0.0f, false, true},
        {"short of money, no income from flags", 500, true, true, 0.0f, false, false},
        {"short of money, income soon pays", 500, true, true, 10000.0f, false, true},
        {"no hero for the player", 5000, true, false, 0.0f, false, false, false},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        Flag(200.0f, 200.0f, c.OwnFlags ? 0 : 1);
        Flag(60.0f, 70.0f, c.OwnFlags ? 0 : 1);
        Flag(45.0f, 45.0f, 1);
        if (c.OwnZone)
            Zone(150.0f, 150.0f, 0);
        GSkirmishAI& ai = Computer();
        World().GetPlayer(0).Money = c.Money;
        if (!c.HeroToBuy)
            Logic->PlayerHeroes[0].Hero.UnitName = "";
        ai.GatherState();
        ai.IncomePerAlly = c.Income;
        // The patience draw: at least one second to wait.
        SeedWhere([](GWorld& world) { return ((Draw(world) * 20) >> 15) >= 1; });
        ai.UpdateReinforcements();
        const GArray<GAcceptedOrder>& queue = Logic->OrderQueues[0];
        EXPECT_EQ(ai.SavingMoney, c.Saving) << c.What;
        if (!c.Bought)
        {
            EXPECT_TRUE(queue.IsEmpty()) << c.What;
            EXPECT_EQ(World().GetPlayer(0).HeroUnit, -1) << c.What;
            EXPECT_EQ(World().GetPlayer(0).Money, c.Money) << c.What;
            continue;
        }
        ASSERT_EQ(queue.GetCount(), 1) << c.What;
        EXPECT_EQ(World().GetPlayer(0).HeroUnit, -2) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, c.Money - 1000) << c.What;
        ASSERT_EQ(queue[0].InfantryLines.GetCount(), 1) << c.What;
        EXPECT_STREQ(queue[0].InfantryLines[0].UnitName.CStr(), kHero) << c.What;
        EXPECT_EQ(queue[0].InfantryLines[0].Count, 1) << c.What;
        EXPECT_FLOAT_EQ(queue[0].X, 60.0f) << c.What;
        EXPECT_FLOAT_EQ(queue[0].Y, 70.0f) << c.What;
        EXPECT_EQ(queue[0].AIGroup, -1) << c.What;
    }
}

// --- Orders -------------------------------------------------------------------------

TEST_F(SkirmishAITest, IdleGroupsConquerDefendOrWaitAtTheirSites)
{
    struct Site
    {
        bool Zone;
        float X, Z;
        int32 Owner;
        bool Abandoned;
        // Lowered from fully raised since the last second.
        float Height;
    };
    struct Case
    {
        const char* What;
        std::vector<Site> Sites;
        GAICommand Task;
        float X, Z;
    };
    // The main group stands at (40, 40); its start order is AIC_SET_BASE.
    const std::vector<Case> cases = {
        {"open flag conquered", {{false, 150.0f, 150.0f, 1, false, 1.0f}}, AIC_SET_BASE_COMBAT, 150.0f, 150.0f},
        {"abandoned flag conquered", {{false, 150.0f, 40.0f, 0, true, 1.0f}}, AIC_SET_BASE_COMBAT, 150.0f, 40.0f},
        {"waits at a flag in range until it is raised",
         {{false, 45.0f, 42.0f, 1, false, 1.0f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE,
         40.0f,
         40.0f},
        {"moves on from a raised flag of its own",
         {{false, 45.0f, 42.0f, 0, false, 1.0f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         150.0f,
         150.0f},
        {"a near open landing zone wins over a far flag",
         {{true, 70.0f, 40.0f, 1, false, 1.0f}, {false, 240.0f, 240.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         70.0f,
         40.0f},
        {"a near threatened flag draws the group in",
         {{false, 60.0f, 50.0f, 0, false, 0.5f}, {false, 150.0f, 150.0f, 1, false, 1.0f}},
         AIC_SET_BASE_COMBAT,
         60.0f,
         50.0f},
        {"a far threatened flag with nothing left to conquer",
         {{false, 220.0f, 220.0f, 0, false, 0.5f}},
         AIC_SET_BASE_COMBAT,
         220.0f,
         220.0f},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 38.0f, 40.0f);
        Create(kRifleman, 42.0f, 40.0f);
        std::vector<int32> units;
        for (const Site& site : c.Sites)
        {
            const int32 unit = site.Zone ? Zone(site.X, site.Z, site.Owner)
                                         : Flag(site.X, site.Z, site.Owner, site.Abandoned);
            Unit(unit).Abandoned = site.Abandoned;
            units.push_back(unit);
        }
        GSkirmishAI& ai = Computer();
        // Fully raised at the last second.
        for (GArray<GSkirmishAI::GSiteInfo>* list : {&ai.CaptureFlags, &ai.LandingZones})
            for (GSkirmishAI::GSiteInfo& site : *list)
                site.value = 1.0f;
        for (size_t i = 0; i < units.size(); ++i)
            Building(units[i]).FlagHeight = c.Sites[i].Height;
        ai.UpdateOrders();
        const GWAIGroup& main = SlotGroup(0);
        EXPECT_EQ(main.Task.task, c.Task) << c.What;
        EXPECT_FLOAT_EQ(main.Task.target.x, c.X) << c.What;
        EXPECT_FLOAT_EQ(main.Task.target.y, c.Z) << c.What;
    }
}

TEST_F(SkirmishAITest, AFarThreatenedFlagUsuallyBringsSupportsInsteadOfTheGroup)
{
    struct Case
    {
        const char* What;
        bool SupportDraw;
        bool SupportsCalled;
        GAICommand Task;
    };
    const Case cases[] = {
        {"supports (79 in 100)", true, true, AIC_SET_BASE},
        {"no supports: the group goes conquering", false, false, AIC_SET_BASE_COMBAT},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 38.0f, 40.0f);
        Create(kRifleman, 42.0f, 40.0f);
        const int32 own = Flag(220.0f, 220.0f, 0);
        Flag(40.0f, 200.0f, 1);
        GSkirmishAI& ai = Computer();
        for (GSkirmishAI::GSiteInfo& site : ai.CaptureFlags)
            site.value = 1.0f;
        Building(own).FlagHeight = 0.5f;
        ai.LastSupportFrame = -100000;
        const bool support = c.SupportDraw;
        SeedWhere(
            [support](GWorld& world)
            {
                Draw(world);
                return (((Draw(world) * 100) >> 15) >= 21) == support;
            });
        ai.UpdateOrders();
        EXPECT_EQ(ai.LastSupportFrame == 0, c.SupportsCalled) << c.What;
        EXPECT_EQ(SlotGroup(0).Task.task, c.Task) << c.What;
    }
}

TEST_F(SkirmishAITest, FlagIncomeIsSharedByThePlayingAllies)
{
    Begin();
    World().GetPlayer(2).Team = 1;
    World().GetPlayer(2).SlotState = 1;
    Create(kRifleman, 40.0f, 40.0f);
    Flag(100.0f, 100.0f, 0);
    Flag(120.0f, 100.0f, 2);
    Flag(140.0f, 100.0f, 0, true);
    Flag(160.0f, 100.0f, 1);
    GSkirmishAI& ai = Computer();
    ai.GatherState();
    ai.UpdateOrders();
    EXPECT_FLOAT_EQ(ai.IncomePerAlly, 25.0f) << "two flags of the team at 25 for two allies";
}

TEST_F(SkirmishAITest, SupportsAreCalledOnlyWhenAllowedAffordableAndDue)
{
    struct Case
    {
        const char* What;
        bool Saving;
        int32 Slot;
        int64 LastCall;
        int32 Money;
        bool KindEnabled;
        int32 Calls;
    };
    // Caps 2 and 3 (bombardment, missile strike) at 700 each.
    const Case cases[] = {
        {"both", false, 0, -100000, 5000, true, 2},
        {"only one affordable", false, 0, -100000, 1000, true, 1},
        {"saving for the hero", true, 0, -100000, 5000, true, 0},
        {"the supply base never calls", false, 1, -100000, 5000, true, 0},
        {"interval not passed", false, 0, -10, 5000, true, 0},
        {"kind switched off", false, 0, -100000, 5000, false, 1},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        const int32 supply = Create(kSupply, 60.0f, 60.0f);
        SetUnitAIGroup(supply, ai.Slots[1].group);
        for (int32 s : {0, 1})
        {
            SlotGroup(s).Caps[2] = true;
            SlotGroup(s).Caps[3] = true;
        }
        for (int32 type : {44, 45})
            Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] = -100000;
        Mission->SetSupportEnabled(6, c.KindEnabled);
        World().GetPlayer(0).Money = c.Money;
        ai.SavingMoney = c.Saving;
        ai.LastSupportFrame = c.LastCall;
        ai.CallSupports(c.Slot, GVector2(100.0f, 100.0f));
        int32 calls = 0;
        for (int32 type : {44, 45})
            calls += Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] == 0 ? 1 : 0;
        EXPECT_EQ(calls, c.Calls) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, c.Money - 700 * c.Calls) << c.What;
    }
}

// --- Purchases ----------------------------------------------------------------------

// The fixture's units are made without their animation resources; a drop
// from a transport aeroplane runs on the vehicle's animation.
struct VehicleAnimationOf : GUnit
{
    static void Install(GUnit& unit, GUnitAnimation* animation) { unit.*(&VehicleAnimationOf::Animation) = animation; }
};

TEST_F(SkirmishAITest, BoughtUnitsJoinTheirGroupOnceDelivered)
{
    static GPVehicleAnimation vehicleAnimation;
    struct Case
    {
        const char* What;
        const char* Kind;
        bool Stored;
        bool Removed;
        int32 Slot;
        int32 JoinsSlot;
        bool UnderCanopy = false;
    };
    const Case cases[] = {
        {"tank for the main group", kTank, false, false, 0, 0},
        {"tank for a follow-up group", kTank, false, false, 3, 3},
        {"artillery goes to the artillery group", kHowitzer, false, false, 3, 2},
        {"still in the plane", kTank, true, false, 0, -1},
        {"lost on the way", kTank, false, true, 0, -1},
        {"out of the plane, still under its canopy", kTank, false, false, 0, -1, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        const int32 bought = Create(c.Kind, 60.0f, 60.0f);
        ai.Slots[c.Slot].pending = bought;
        if (c.Stored)
            Unit(bought).OwnerUnitIdx = 0;
        GVehicleUnit& vehicle = dynamic_cast<GVehicleUnit&>(Unit(bought));
        if (vehicle.GetVehicleAnimation() == nullptr)
            VehicleAnimationOf::Install(vehicle, new GVehicleAnimation(&vehicle, &vehicleAnimation));
        GVehicleAnimation* drop = vehicle.GetVehicleAnimation();
        drop->ParachuteActive = c.UnderCanopy;
        if (c.Removed)
            World().RemoveUnit(bought);
        ai.LastPurchaseFrame = -100000;
        const int32 money = World().GetPlayer(0).Money;
        ai.UpdateGroupSlot(c.Slot);
        EXPECT_EQ(World().GetPlayer(0).Money, money) << c.What << ": nothing else bought in that second";
        const bool waits = c.Stored || c.UnderCanopy;
        EXPECT_EQ(ai.Slots[c.Slot].pending, waits ? bought : -1) << c.What;
        if (c.Removed)
            continue;
        EXPECT_EQ(Unit(bought).AIGroup, c.JoinsSlot >= 0 ? ai.Slots[c.JoinsSlot].group : -1) << c.What;
        if (c.Kind == kHowitzer)
        {
            const GUnit& unit = Unit(bought);
            ASSERT_EQ(unit.OrderQueue.GetCount(), 1) << c.What << ": appended to its orders";
            EXPECT_EQ(unit.OrderQueue[0]->Task, TARGET_TASK_CHANGE_UNITSTATE) << c.What;
            EXPECT_EQ(unit.OrderQueue[0]->UnitState, UNITSTATE_FIREPOSITION) << c.What;
            EXPECT_TRUE(dynamic_cast<const GVehicleUnit&>(unit).AutoFirePosition) << c.What;
        }
        Unit(bought).OwnerUnitIdx = -1;
        drop->ParachuteActive = false;
    }
}

TEST_F(SkirmishAITest, GroupsBuyAtTheNearestAlliedLandingZone)
{
    // Offers: tank (300), tank filled (400), supply vehicle, gun (200).
    // The supply vehicle is the supply base's and the unfilled tank gives
    // way to the filled one.
    std::vector<int32> seeds;
    for (int32 seed = 1; seeds.size() < 8; ++seed)
    {
        World().SetRandomSeed(seed);
        if (World().RandomFloat(100.0f) < 20.0f)
            seeds.push_back(seed);
    }
    for (int32 seed : seeds)
    {
        Begin();
        Create(kRifleman, 40.0f, 40.0f);
        Zone(200.0f, 200.0f, 0);
        const int32 near = Zone(60.0f, 60.0f, 0);
        Zone(45.0f, 45.0f, 1);
        GSkirmishAI& ai = Computer();
        ai.LastPurchaseFrame = -100000;
        World().SetRandomSeed(seed);
        ai.UpdateGroupSlot(0);
        EXPECT_EQ(ai.LastPurchaseFrame, 0);
        const int32 bought = ai.Slots[0].pending;
        ASSERT_GE(bought, 0) << "seed " << seed;
        const std::string kind = Unit(bought).GetPrototype()->FileName.CStr();
        const int32 paid = 5000 - World().GetPlayer(0).Money;
        EXPECT_TRUE((kind == kTank && paid == 400) || (kind == kGun && paid == 200)) << kind << " for " << paid;
        EXPECT_GT(Building(near).Delay, 0) << "bought at the nearest allied zone";
    }
}

TEST_F(SkirmishAITest, NoPurchaseWhileWaitingSavingFullOrUnlucky)
{
    struct Case
    {
        const char* What;
        int64 LastPurchase;
        bool Saving;
        int32 Members;
        bool Lucky;
        bool Stamped;
    };
    const Case cases[] = {
        {"within three seconds of the last", -30, false, 1, true, false},
        {"saving for the hero", -100000, true, 1, true, false},
        {"group full", -100000, false, 20, true, false},
        {"the draw says no", -100000, false, 1, false, false},
        {"19 members buy", -100000, false, 19, true, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        for (int32 i = 0; i < c.Members; ++i)
            Create(kRifleman, 30.0f + float(i), 40.0f);
        Zone(60.0f, 60.0f, 0);
        GSkirmishAI& ai = Computer();
        ai.LastPurchaseFrame = c.LastPurchase;
        ai.SavingMoney = c.Saving;
        const bool lucky = c.Lucky;
        SeedWhere([lucky](GWorld& world) { return (world.RandomFloat(100.0f) < 20.0f) == lucky; });
        ai.UpdateGroupSlot(0);
        EXPECT_EQ(ai.LastPurchaseFrame == 0, c.Stamped) << c.What;
        EXPECT_EQ(ai.Slots[0].pending >= 0, c.Stamped) << c.What;
    }
}

TEST_F(SkirmishAITest, TheUnitCapRefusingEveryOfferBuysNothingButStampsTheFrame)
{
    GLocalFrameExchange exchange(0);
    Begin(&exchange);
    Create(kRifleman, 40.0f, 40.0f);
    Zone(60.0f, 60.0f, 0);
    GSkirmishAI& ai = Computer();
    Logic->CountedUnits[0] = GGameLogic::kUnitCap;
    ai.LastPurchaseFrame = -100000;
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 20.0f; });
    ai.UpdateGroupSlot(0);
    EXPECT_EQ(ai.LastPurchaseFrame, 0);
    EXPECT_EQ(ai.Slots[0].pending, -1);
    EXPECT_EQ(World().GetPlayer(0).Money, 5000);
}

TEST_F(SkirmishAITest, WithoutALandingZoneTheHeroOrdersVehicles)
{
    struct Case
    {
        const char* What;
        std::vector<GBuildingUnit::GBuyEntry> Offers;
        int32 Queued;
        bool Aircraft;
    };
    const std::vector<Case> cases = {
        {"a vehicle line", {Offer(kTank, 300, false, 2)}, 1, false},
        {"an aircraft line", {Offer(kBomber, 700, false, 1)}, 1, true},
        {"infantry is not a vehicle", {Offer(kRifleman, 100)}, 0, false},
        {"a free offer is never bought", {Offer(kTank, 0, false, 2)}, 0, false},
        {"a queue of two waits", {Offer(kTank, 300, false, 2)}, -1, false},
    };
    for (const Case& c : cases)
    {
        Begin();
        const int32 hero = Create(kHero, 40.0f, 40.0f);
        GSkirmishAI& ai = Computer();
        HeroOffers.Offers = c.Offers;
        if (c.Queued < 0)
            for (int32 i = 0; i < 2; ++i)
                Logic->OrderQueues[0].AddEmpty();
        const int32 before = Logic->OrderQueues[0].GetCount();
        ai.LastPurchaseFrame = -100000;
        // The purchase draw, the option, then a count of at least 1.
        SeedWhere(
            [](GWorld& world)
            {
                if (!(world.RandomFloat(100.0f) < 20.0f))
                    return false;
                world.Random(1);
                return world.Random(5) > 0;
            });
        ai.UpdateGroupSlot(0);
        const GArray<GAcceptedOrder>& queue = Logic->OrderQueues[0];
        if (c.Queued <= 0)
        {
            EXPECT_EQ(queue.GetCount(), before) << c.What;
            EXPECT_EQ(World().GetPlayer(0).Money, 5000) << c.What;
            continue;
        }
        ASSERT_EQ(queue.GetCount(), 1) << c.What;
        const GAcceptedOrder& order = queue[0];
        EXPECT_EQ(order.AIGroup, ai.Slots[0].group) << c.What;
        EXPECT_FLOAT_EQ(order.X, Unit(hero).Pos.x) << c.What;
        EXPECT_FLOAT_EQ(order.Y, Unit(hero).Pos.z) << c.What;
        const GArray<GOrderElement>& lines = c.Aircraft ? order.AircraftLines : order.VehicleLines;
        ASSERT_EQ(lines.GetCount(), 1) << c.What;
        EXPECT_TRUE(order.InfantryLines.IsEmpty()) << c.What;
        const int32 count = lines[0].Count;
        const int32 price = c.Offers[0].Price;
        EXPECT_GE(count, 1) << c.What;
        EXPECT_LT(count, 5000 / price) << c.What;
        EXPECT_EQ(lines[0].Filled, 0) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, 5000 - count * price) << c.What << ": every unit paid";
    }
}

TEST_F(SkirmishAITest, FollowUpGroupsBuyOnlyOnceTheGroupBeforeIsLarge)
{
    // One purchase decision every three seconds: the second follow-up
    // group buys in a second where the first is waiting for its unit.
    struct Case
    {
        int32 MainMembers;
        int32 FirstMembers;
        bool FirstWaiting;
        bool FirstBuys;
        bool SecondBuys;
    };
    const Case cases[] = {
        {14, 0, false, false, false},
        {15, 0, false, true, false},
        {15, 14, true, false, false},
        {15, 15, true, false, true},
    };
    for (const Case& c : cases)
    {
        Begin();
        for (int32 i = 0; i < c.MainMembers; ++i)
            Create(kRifleman, 30.0f + float(i), 40.0f);
        Zone(60.0f, 60.0f, 0);
        GSkirmishAI& ai = Computer();
        for (int32 i = 0; i < c.FirstMembers; ++i)
            SetUnitAIGroup(Create(kRifleman, 30.0f + float(i), 80.0f), ai.Slots[3].group);
        int32 waiting = -1;
        if (c.FirstWaiting)
        {
            waiting = Create(kTank, 80.0f, 80.0f);
            Unit(waiting).OwnerUnitIdx = 0;
            ai.Slots[3].pending = waiting;
        }
        ai.LastPurchaseFrame = -100000;
        SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 20.0f; });
        ai.UpdateFollowUpGroups();
        EXPECT_EQ(ai.Slots[3].pending >= 0 && ai.Slots[3].pending != waiting, c.FirstBuys)
            << c.MainMembers << "/" << c.FirstMembers;
        EXPECT_EQ(ai.Slots[4].pending >= 0, c.SecondBuys) << c.MainMembers << "/" << c.FirstMembers;
        if (waiting >= 0)
            Unit(waiting).OwnerUnitIdx = -1;
    }
}

TEST_F(SkirmishAITest, TheSupplyBaseBuysItsSupplyVehicleAndTakesItOnDelivery)
{
    Begin();
    Create(kRifleman, 40.0f, 40.0f);
    Zone(60.0f, 60.0f, 0);
    GSkirmishAI& ai = Computer();
    ai.LastPurchaseFrame = -100000;
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 10.0f; });
    ai.UpdateUnits();
    const int32 bought = ai.Slots[1].pending;
    ASSERT_GE(bought, 0);
    EXPECT_STREQ(Unit(bought).GetPrototype()->FileName.CStr(), kSupply);
    EXPECT_EQ(ai.LastPurchaseFrame, 0);
    // In the plane it waits.
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, bought);
    const int32 plane = Unit(bought).OwnerUnitIdx;
    ASSERT_GE(plane, 0);
    Unit(bought).OwnerUnitIdx = -1;
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, -1);
    EXPECT_EQ(Unit(bought).AIGroup, ai.Slots[1].group);
    EXPECT_EQ(SlotGroup(1).TCSMember, bought);
    // With a supply member no second one is bought.
    ai.LastPurchaseFrame = -100000;
    SeedWhere([](GWorld& world) { return world.RandomFloat(100.0f) < 10.0f; });
    ai.UpdateUnits();
    EXPECT_EQ(ai.Slots[1].pending, -1);
    Unit(bought).OwnerUnitIdx = plane;
}

// --- Support kinds ------------------------------------------------------------------

TEST_F(SkirmishAITest, TheSupportKindsVerdictListsOverruleTheFlag)
{
    struct Case
    {
        const char* What;
        bool Enabled;
        bool Allowed;
        bool Denied;
        const char* Name;
        bool Expected;
        int32 Kind = 3;
    };
    const Case cases[] = {
        {"flag on", true, false, false, "units/a.unit", true},
        {"flag off", false, false, false, "units/a.unit", false},
        {"allowed beats the flag", false, true, false, "UNITS/A.UNIT", true},
        {"denied beats the flag", true, false, true, "units/a.unit", false},
        {"denied beats allowed", true, true, true, "units/a.unit", false},
        {"no name: the flag", false, true, false, nullptr, false},
        {"a kind outside the table", true, false, false, "units/a.unit", false, 11},
    };
    for (const Case& c : cases)
    {
        Begin();
        Mission->SetSupportEnabled(3, c.Enabled);
        if (c.Allowed)
            Mission->SetSupportUnitAllowed("units/a.unit", 3, true);
        if (c.Denied)
            Mission->SupportDenied[3].push_back("units/a.unit");
        EXPECT_EQ(Logic->IsUnitTypeAllowed(c.Kind, c.Name), c.Expected) << c.What;
    }
}

// --- Two computer players in lock step ----------------------------------------------

class SkirmishAIRunTest : public SkirmishAITest
{
protected:
    struct Run
    {
        std::vector<uint64> Hashes;
        std::vector<std::string> Purchases;
        int32 Orders = 0;
    };
    Run Play(int32 frames)
    {
        Run run;
        Begin();
        World().SetRandomSeed(7);
        for (int32 p = 0; p < 2; ++p)
        {
            const float x = p == 0 ? 40.0f : 210.0f;
            for (int32 i = 0; i < 4; ++i)
                Create(kRifleman, x + 2.0f * float(i), 40.0f + 3.0f * float(i), p);
            Zone(x, 80.0f, p);
        }
        Flag(128.0f, 128.0f, 1, true);
        Flag(60.0f, 200.0f, 0);
        Flag(190.0f, 200.0f, 1);
        std::vector<std::unique_ptr<GSkirmishAI>> players;
        for (int32 p = 0; p < 2; ++p)
        {
            players.push_back(std::make_unique<GSkirmishAI>(p));
            players.back()->Initialize();
        }
        for (int32 frame = 0; frame < frames; ++frame)
        {
            if (Logic->GetFrame() % 20 == 0)
                for (auto& player : players)
                {
                    player->RunStages();
                    for (const GSkirmishAI::Slot& slot : player->Slots)
                        if (slot.pending >= 0)
                            run.Purchases.push_back(std::to_string(Logic->GetFrame()) + ":" +
                                                    World().GetUnit(slot.pending)->GetPrototype()->FileName.CStr());
                    run.Orders += Group(player->Slots[0].group).Task.task == AIC_SET_BASE_COMBAT ? 1 : 0;
                }
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
            run.Hashes.push_back(Logic->HashState());
        }
        return run;
    }
};

TEST_F(SkirmishAIRunTest, TwoComputerPlayersBuyAndOrderAlikeInTwoRuns)
{
    constexpr int32 kFrames = 400;
    const Run first = Play(kFrames);
    const Run second = Play(kFrames);
    EXPECT_FALSE(first.Purchases.empty());
    EXPECT_GT(first.Orders, 0);
    EXPECT_EQ(second.Purchases, first.Purchases);
    ASSERT_EQ(second.Hashes.size(), first.Hashes.size());
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(second.Hashes[i], first.Hashes[i]) << "frame " << i;
}
} // namespace
