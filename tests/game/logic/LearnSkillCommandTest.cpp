// Command 11 (a hero learns a skill) as the frames carry it: the hero's own
// player spends his points, in the order his tree allows; a peer's command
// for another player's hero, or for a skill his tree refuses, changes
// nothing, and the frame stays aligned behind it.

#include <cstring>

#include "LogicTestSupport.h"
#include "../units/FakeUnitPrototypes.h"
#include "game/entities/Descriptors.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr const char* kHero = "units/Hero.unit";

std::vector<uint8> Learn(uint32 hero, uint32 skill) { return Cat({{11}, U32(hero), U32(skill)}); }

class LearnSkillCommandTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        // One branch of two skills, both open from hero level 0.
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        hero.HeroPicture = 0;
        GSkillTreeBranch& branch = hero.Skills.Branches[hero.Skills.Branches.AddEmpty()];
        for (GSkillType type : {SKILL_PERCEPTION, SKILL_TOUGHNESS})
        {
            GSkill& skill = branch.Skills[branch.Skills.AddEmpty()];
            skill.Type = type;
            skill.MinimumHeroLevel = 0;
        }
    }
    void TearDown() override
    {
        Logic.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    GUnit& Make(int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = kHero;
        descriptor.Pos = GPoint2(2.0f + float(player), 4.0f);
        descriptor.Player = player;
        GUnit* unit = World().GetUnit(World().CreateUnit(descriptor));
        EXPECT_NE(unit, nullptr);
        EXPECT_TRUE(unit->IsHero());
        unit->SkillPoints = 2;
        return *unit;
    }
    static bool Knows(const GUnit& hero, int32 place) { return hero.Skills.Branches[0].Skills[place].Available; }

    FakePrototypes Prototypes;
};
} // namespace

TEST_F(LearnSkillCommandTest, OnlyTheHerosOwnPlayerSpendsHisPointsInTheTreesOrder)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.SetLatency(0);
    MakeLogic(&exchange);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    GUnit& mine = Make(0);
    GUnit& theirs = Make(1);
    // The peer: the second skill before the first (refused), both of our
    // hero's skills (not theirs to spend), their own hero's first, and a
    // unit that is not there.
    std::vector<uint8> frame;
    for (const auto& command : {Learn(uint32(theirs.WorldIdx), 1), Learn(uint32(mine.WorldIdx), 0),
                                Learn(uint32(mine.WorldIdx), 1), Learn(uint32(theirs.WorldIdx), 0), Learn(999u, 0)})
        frame.insert(frame.end(), command.begin(), command.end());
    exchange.SetPeerCommands(1, 0, frame);
    // This machine: our hero's first skill.
    Logic->CmdLearnSkill(uint32(mine.WorldIdx), 0);
    Logic->CmdSetShareVision(true);
    Logic->Update(50000);

    EXPECT_TRUE(Knows(theirs, 0));
    EXPECT_FALSE(Knows(theirs, 1));
    EXPECT_EQ(theirs.SkillPoints, 1);
    EXPECT_TRUE(Knows(mine, 0)) << "learnt by its own player";
    EXPECT_FALSE(Knows(mine, 1)) << "the peer spent none of our points";
    EXPECT_EQ(mine.SkillPoints, 1);
    EXPECT_EQ(World().GetPlayer(0).SharedControl, 1) << "the local frame after the peer's was read";
}

// What a hero learnt and his points are part of the state hash, so a learn
// command applied on one machine only parts the peers at once.
TEST_F(LearnSkillCommandTest, LearntSkillsAndPointsEnterTheStateHash)
{
    MakeLogic(nullptr);
    GUnit& hero = Make(0);
    const uint64 before = Logic->HashState();
    hero.Skills.Branches[0].Skills[0].Available = true;
    const uint64 learnt = Logic->HashState();
    EXPECT_NE(learnt, before);
    --hero.SkillPoints;
    const uint64 spent = Logic->HashState();
    EXPECT_NE(spent, learnt);
    hero.XP += 10.0f;
    EXPECT_NE(Logic->HashState(), spent);
}
