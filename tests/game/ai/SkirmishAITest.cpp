// The computer player of skirmish slots on a small open world: its start
// (five groups, flags and landing zones, the starting army), its saved
// state, the state it gathers, its hero (skills, adoption, purchase), and
// two computer players giving the same purchases and hashes in two runs.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SkirmishAITestSupport.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/world/base/GameVariables.h"

namespace
{
// --- Start --------------------------------------------------------------------------

TEST_F(SkirmishAITest, InitializeMakesFiveGroupsListsSitesAndTakesTheStartingArmy)
{
    Begin();
    // Team 1 is the team Begin() gives player 0, so player 2 counts as an ally. Player 3 has the
    // same team but SlotState 0, which keeps it out of the count of 2.
    World().GetPlayer(2).Team = 1;
    World().GetPlayer(2).SlotState = 1;
    World().GetPlayer(3).Team = 1;
    World().GetPlayer(3).SlotState = 0;
    const int32 flagA = Flag(200.0f, 40.0f, 1);
    const int32 a = Create(kRifleman, 40.0f, 40.0f);
    const int32 zone = Zone(100.0f, 180.0f, 1);
    const int32 hero = Create(kHero, 60.0f, 40.0f);
    const int32 wreck = Create(kGun, 50.0f, 60.0f);
    // The wreck is made like the army's other gun, so only this mark keeps it out. It must be set
    // before Computer() runs, because Initialize() picks the army there and then.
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
        // Units join only the main slot at the start. The other groups stay empty, so there is no
        // position to average and StartPos stays at zero.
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
    // The start position is the mean of the members: x = (40 + 60 + 50) / 3 = 50 and y = (40 + 40
    // + 50) / 3 = 130 / 3. With the wreck at (50, 60) counted, y would be 47.5.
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
    // The landing kind has CaptureRange 12, and the site stores the square: 12 * 12 = 144.
    EXPECT_FLOAT_EQ(ai.LandingZones[0].rangeSq, 144.0f);
}

TEST_F(SkirmishAITest, TheAIsMakerGivesAComputerPlayerForTheSlot)
{
    InstallAIGroups();
    // The caller owns the player it gets, hence the unique_ptr. Initialize() is a separate step,
    // which this test leaves out.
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
    // The hashes must differ before loading; otherwise the equality after Load() would prove
    // nothing.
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
    // The player loading is number 2, like the one that saved, so here the refusal comes from the
    // value and not from the player.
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
    // Initialize() must list all five sites before any is spent or removed, so that GatherState()
    // has something to strike off.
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
    // GatherState() only thins out the lists that Initialize() made and does not search the world
    // for sites again, so the count stays at 1.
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
    // Cap is the index of the one cap that must be set, or -1 when none may be. The last four rows
    // each turn one condition of the first row the wrong way, so each condition is tested alone.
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
        // The type number also gives the index for SetSupportEnabled() below: 44 - 38 = 6 for the
        // bombardment and 45 - 38 = 7 for the missile strike.
        const int32 type = c.Skill == SKILL_BOMBARDMENT ? 44 : 45;
        // A last use far in the past is recharged under the interval of 10 from Started(); a last
        // use at 0 in a world just begun is not.
        Logic->SupportLastUse[0][GGameLogic::SupportSlot(type)] = c.Charged ? -100000 : 0;
        Mission->SetSupportEnabled(type - 38, c.KindEnabled);
        GSkirmishAI& ai = Computer();
        // The hero starts dying only after Computer() has taken it into the army, so GatherState()
        // itself has to notice the change.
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
        // Each row needs a new world, or the own zone of the first row would still stand in the
        // second and allow the supply.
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
    // With its draw the expected skill scores at least 10 and its rival at most 1 + 2 = 3. The
    // locked and the high-level skill weigh 50, so either would win if it were wrongly let into
    // the choice.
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
        // In branch 2 the skill before this one is learnt, so only the minimum level of 99 keeps
        // it out of the choice.
        add(2, SKILL_TOUGHNESS, false, 99);
        GSkirmishAI& ai = Computer();
        ai.UpdateReinforcements();
        EXPECT_EQ(unit.SkillPoints, 0) << c.What;
        int32 learnt = 0;
        // Index 0 of branches 0 and 2 was given as learnt above and is skipped. The total of 1
        // then rules out a second new skill as well as none.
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
        // Computer() runs before the hero exists, so Initialize() cannot take it; the player
        // learns of it only through HeroUnit, as after a delivery.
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
    // The rows short of money lack 500 of the 1000. Without a landing zone of its own the player
    // saves even with no income from flags; with one, it saves only when the income soon covers
    // the gap.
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
        // This enemy flag is the nearest to the rifleman at (40, 40), about 7 away against 36 for
        // (60, 70) and 226 for (200, 200). A choice that ignored the owner would end here.
        Flag(45.0f, 45.0f, 1);
        if (c.OwnZone)
            Zone(150.0f, 150.0f, 0);
        GSkirmishAI& ai = Computer();
        World().GetPlayer(0).Money = c.Money;
        if (!c.HeroToBuy)
            Logic->PlayerHeroes[0].Hero.UnitName = "";
        ai.GatherState();
        // This is set after GatherState(), so that UpdateReinforcements() reads this value
        // whatever the gathering worked out.
        ai.IncomePerAlly = c.Income;
        // The patience draw: at least one second to wait.
        SeedWhere([](GWorld& world) { return ((Draw(world) * 20) >> 15) >= 1; });
        // This must follow the seeding directly, since another draw in between would use up the
        // chosen number. The scaling gives 0 to 19 seconds, and 1639 is the lowest draw that
        // reaches 1: 1639 * 20 = 32780, just past 32768.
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
        // HeroUnit goes from -1 to -2 with the purchase: the hero is paid for and on order, but
        // has no unit index yet.
        EXPECT_EQ(World().GetPlayer(0).HeroUnit, -2) << c.What;
        EXPECT_EQ(World().GetPlayer(0).Money, c.Money - 1000) << c.What;
        ASSERT_EQ(queue[0].InfantryLines.GetCount(), 1) << c.What;
        EXPECT_STREQ(queue[0].InfantryLines[0].UnitName.CStr(), kHero) << c.What;
        EXPECT_EQ(queue[0].InfantryLines[0].Count, 1) << c.What;
        EXPECT_FLOAT_EQ(queue[0].X, 60.0f) << c.What;
        EXPECT_FLOAT_EQ(queue[0].Y, 70.0f) << c.What;
        // The order names no AI group, so joining the main group is left to the adoption that
        // UpdateReinforcements() does once the hero stands ready.
        EXPECT_EQ(queue[0].AIGroup, -1) << c.What;
    }
}


// --- Two computer players in lock step ----------------------------------------------

class SkirmishAIRunTest : public SkirmishAITest
{
protected:
    // Hashes gets one entry per logic update. Purchases gets one per slot with a pending unit at
    // each turn of a player, so a unit pending over several turns is listed several times. Orders
    // counts the turns that leave a main group with the base combat task.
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
        // The seed is set before units are made, so that draws during the set-up repeat as well.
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
            // Both players take their turn on the same frame, player 0 first, before the logic
            // moves on. This order must stay fixed, because they share the world's random numbers
            // and a swap would change the draws each one gets.
            if (Logic->GetFrame() % 20 == 0)
                for (auto& player : players)
                {
                    player->RunStages();
                    for (const GSkirmishAI::Slot& slot : player->Slots)
                        if (slot.pending >= 0)
                            run.Purchases.push_back(std::to_string(Logic->GetFrame()) + ":" +
                                                    World().GetUnit(slot.pending)->GetPrototype()->FileName.CStr());
                    // Group() is asked directly because SlotGroup() goes through the fixture's AI,
                    // which Begin() has reset and this test does not make again.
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
    // Two idle runs would agree as well, so the first must have bought something and given a
    // combat order.
    EXPECT_FALSE(first.Purchases.empty());
    EXPECT_GT(first.Orders, 0);
    EXPECT_EQ(second.Purchases, first.Purchases);
    ASSERT_EQ(second.Hashes.size(), first.Hashes.size());
    // The assertion stops at the first frame that differs, which is where the runs parted.
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(second.Hashes[i], first.Hashes[i]) << "frame " << i;
}
} // namespace
