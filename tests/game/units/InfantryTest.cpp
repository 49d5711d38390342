// Infantry and heroes on units made in code: stance orders and their script
// events, the stance rules of civilians and militia, bonuses by level and
// skill, experience shared with a leading hero and skill points, cover
// points, militia activation, default orders, regeneration, the automatic
// stance of units that dig in, and a stance scenario that runs in
// lock-step and through a save in the middle.

#include <cmath>
#include <string>
#include <vector>

#include "OrdersTestSupport.h"
#include "WorldStateHash.h"
#include "core/io/Stream.h"
#include "game/units/unit/UnitOrderHelpers.h"

namespace
{
struct RaisedEvent
{
    uint32 Kind;
    int32 Unit;
    uint32 Frame;
};

// The game logic's clock that also records the trigger-script events the
// units raise.
class ScriptClock : public FakeLogic
{
public:
    void RaiseUnitEvent(uint32 kind, int32 unitIdx) override { Events.push_back({kind, unitIdx, Frame}); }
    std::vector<RaisedEvent> Events;
};

GSkill Skill(GSkillType type, bool available = false)
{
    GSkill skill;
    skill.Type = type;
    skill.Available = available;
    return skill;
}

class InfantryTest : public OrdersTest
{
protected:
    void Started() override
    {
        OrdersTest::Started();
        SetUnitLogic(&Script);
        GGameVariables& variables = GetGameVariables();
        const int32 heroLevels[9] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
        int32* heroThresholds[9] = {&variables.HeroXpLevel_1, &variables.HeroXpLevel_2, &variables.HeroXpLevel_3,
                                    &variables.HeroXpLevel_4, &variables.HeroXpLevel_5, &variables.HeroXpLevel_6,
                                    &variables.HeroXpLevel_7, &variables.HeroXpLevel_8, &variables.HeroXpLevel_9};
        for (int i = 0; i < 9; ++i)
            *heroThresholds[i] = heroLevels[i];
        for (int level = 0; level < 15; ++level)
            variables.HPBonusLevel[level] = 1.0f;
        variables.RangerXPModifier = 1.0f;
        variables.SniperXPModifier = 1.5f;
        variables.XPToDonorHero = 0.1f;
        variables.SkillPrototypes[SKILL_MARKSMANSHIP].Modifier = 1.2f;
        variables.SkillPrototypes[SKILL_WEAPON_MASTERY].Modifier = 1.3f;
        variables.SkillPrototypes[SKILL_TOUGHNESS].Modifier = 25.0f;
        variables.SkillPrototypes[SKILL_REGENERATION].Modifier = 0.5f;

        auto& soldier = static_cast<GPInfantryUnit&>(Walker("units/Soldier.unit", UNITTYPE_RANGER, true));
        soldier.AdvancedPrecision = 0.1f;
        soldier.AdvancedStamina = 10.0f;
        Walker("units/Sniper.unit", UNITTYPE_SNIPER, true);
        Walker("units/Civilian.unit", UNITTYPE_CIVIL, false);
        Walker("units/Militia.unit", UNITTYPE_MILITIA, true);

        auto& hero = static_cast<GPInfantryUnit&>(Walker("units/Hero.unit", UNITTYPE_RANGER, true));
        hero.HeroPicture = 3;
        hero.AdvancedPrecision = 0.1f;
        hero.AdvancedDamage = 0.05f;
        GSkillTreeBranch& branch = hero.Skills.Branches[hero.Skills.Branches.AddEmpty()];
        for (GSkillType type : {SKILL_MARKSMANSHIP, SKILL_WEAPON_MASTERY, SKILL_TOUGHNESS, SKILL_REGENERATION})
            branch.Skills.Add(Skill(type));
        AddGunner(hero, WEAPONTYPE_BULLET, 5.0f, 20.0f);

        auto& kneeling = Prototypes.Add<GPCoverpointUnit>("units/Kneeling Cover.unit", 10.0f, ARMORTYPE_MANPOWER,
                                                          UNITTYPE_ERROR);
        kneeling.KneelingCover = true;
        auto& box = Prototypes.Add<GPEquipmentUnit>("units/Gas Mask.unit", 10.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        box.EquipmentType = EQUIPMENT_TYPE_GASMASK;
    }

    // A logic frame with the script clock kept in step.
    void Step()
    {
        Script.Frame = Clock.Frame;
        Frame();
    }

    GInfantryUnit& Soldier(const char* name, float x, float z, int32 player = 0)
    {
        return dynamic_cast<GInfantryUnit&>(Make(name, x, z, player));
    }

    static GTarget* StanceOrder(GUnitState state)
    {
        GTarget* order = new GTarget(TARGET_TASK_CHANGE_UNITSTATE);
        order->UnitState = state;
        return order;
    }

    // Learns every skill of the hero's tree that is of the type.
    static void Learn(GInfantryUnit& hero, GSkillType type)
    {
        for (GSkillTreeBranch& branch : hero.Skills.Branches)
            for (GSkill& skill : branch.Skills)
                if (skill.Type == type)
                    skill.Available = true;
    }

    ScriptClock Script;
};

// --- Stances ----------------------------------------------------------------------

TEST_F(InfantryTest, AStanceOrderEndsWithItsEventAndTheInterruptedOrderResumes)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    Give(soldier, PointOrder(TARGET_TASK_MOVE, 90.0f, 50.0f));
    Step();
    ASSERT_NE(soldier.PrimaryTarget, nullptr);
    EXPECT_EQ(soldier.PrimaryTarget->Task, TARGET_TASK_MOVE);

    // Lying down interrupts the move; with no transition to play (no
    // model) the change ends in the frame it starts.
    Give(soldier, StanceOrder(UNITSTATE_LAY));
    Step();
    const GUnitStateProperties& states = soldier.UnitStateProperties;
    EXPECT_EQ(states.ActiveState, UNITSTATE_LAY);
    EXPECT_EQ(states.OldState, UNITSTATE_NORMAL);
    EXPECT_EQ(states.BackupState, UNITSTATE_LAY);
    EXPECT_FALSE(states.StateChanging);
    EXPECT_FALSE(states.StartStateChanging);
    ASSERT_EQ(Script.Events.size(), 1u);
    EXPECT_EQ(Script.Events[0].Kind, 9u);
    EXPECT_EQ(Script.Events[0].Unit, soldier.WorldIdx);
    // The stance order is done; the move it interrupted comes back from
    // the queue in the next frame.
    EXPECT_TRUE(soldier.PrimaryTarget == nullptr || soldier.PrimaryTarget->Task != TARGET_TASK_CHANGE_UNITSTATE);
    Step();
    ASSERT_NE(soldier.CurrentTarget, nullptr);
    EXPECT_EQ(soldier.CurrentTarget->Task, TARGET_TASK_MOVE);

    // Standing up raises the other event.
    Give(soldier, StanceOrder(UNITSTATE_NORMAL));
    Step();
    ASSERT_EQ(Script.Events.size(), 2u);
    EXPECT_EQ(Script.Events[1].Kind, 10u);

    // Asking for the stance it is in completes the order at once, with no
    // change and no event.
    Give(soldier, StanceOrder(UNITSTATE_NORMAL));
    EXPECT_FALSE(states.StartStateChanging);
    Step();
    EXPECT_EQ(Script.Events.size(), 2u);
    EXPECT_TRUE(soldier.CurrentTarget == nullptr || soldier.CurrentTarget->Task != TARGET_TASK_CHANGE_UNITSTATE);
}

TEST_F(InfantryTest, AChangeWaitsForItsDelayAndRaisesItsEventOnlyAtTheEnd)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    soldier.ChangeUnitStateDelay = 2;
    soldier.ChangeUnitState(UNITSTATE_LAY, false);
    // Asked: the stance is already the new one, the change waits while the
    // delay lasts (the walker counts it down).
    EXPECT_EQ(soldier.UnitStateProperties.ActiveState, UNITSTATE_LAY);
    for (int frame = 0; frame < 2; ++frame)
    {
        soldier.RefreshStateChange();
        EXPECT_TRUE(soldier.UnitStateProperties.StartStateChanging);
        --soldier.ChangeUnitStateDelay;
    }
    EXPECT_TRUE(Script.Events.empty());
    soldier.RefreshStateChange();
    ASSERT_EQ(Script.Events.size(), 1u);
    EXPECT_EQ(Script.Events[0].Kind, 9u);

    // A transition under way (as a saved game holds it) runs its frames
    // out before it ends with the event.
    soldier.ChangeUnitState(UNITSTATE_NORMAL, false);
    soldier.UnitStateProperties.StartStateChanging = false;
    soldier.UnitStateProperties.StateChanging = true;
    soldier.UnitStateProperties.StateChangeCounter = 3;
    for (int frame = 0; frame < 3; ++frame)
    {
        soldier.RefreshStateChange();
        EXPECT_EQ(Script.Events.size(), 1u) << frame;
    }
    soldier.RefreshStateChange();
    ASSERT_EQ(Script.Events.size(), 2u);
    EXPECT_EQ(Script.Events[1].Kind, 10u);
    EXPECT_FALSE(soldier.UnitStateProperties.StateChanging);
}

TEST_F(InfantryTest, WhoMayLieDown)
{
    WorldWithMap(256, 256);
    GInfantryUnit& civilian = Soldier("units/Civilian.unit", 40.0f, 40.0f);
    GInfantryUnit& militia = Soldier("units/Militia.unit", 50.0f, 40.0f);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 60.0f, 40.0f);
    struct Case
    {
        const char* Name;
        GInfantryUnit* Unit;
        bool Active;
        GUnitState Expected;
    };
    const Case cases[] = {
        {"a civilian never", &civilian, false, UNITSTATE_NORMAL},
        {"an unarmed militia man not yet", &militia, false, UNITSTATE_NORMAL},
        {"an armed militia man may", &militia, true, UNITSTATE_LAY},
        {"a soldier may", &soldier, false, UNITSTATE_LAY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Unit->SetUnitStateImmediately(UNITSTATE_NORMAL);
        c.Unit->IsActiveMilitia = c.Active;
        c.Unit->ChangeUnitState(UNITSTATE_LAY, false);
        EXPECT_EQ(c.Unit->UnitStateProperties.ActiveState, c.Expected);
        EXPECT_EQ(c.Unit->UnitStateProperties.BackupState, c.Expected);
    }
    // A temporary stance keeps the chosen one to come back to.
    soldier.ChangeUnitState(UNITSTATE_NORMAL, true);
    EXPECT_EQ(soldier.UnitStateProperties.ActiveState, UNITSTATE_NORMAL);
    EXPECT_EQ(soldier.UnitStateProperties.BackupState, UNITSTATE_LAY);
    // Not while repairing, nor standing in water.
    GTarget* repair = new GTarget(TARGET_TASK_REPAIR);
    HoldTarget(soldier.CurrentTarget, repair);
    repair->Release();
    EXPECT_FALSE(soldier.CanLieDown());
    soldier.ClearCurrentTarget();
    EXPECT_TRUE(soldier.CanLieDown());
}

TEST_F(InfantryTest, SettingAStanceAtOnceClearsTheChangeAndTheSeat)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    soldier.ChangeUnitState(UNITSTATE_LAY, false);
    soldier.UnitStateProperties.GunMountAngle = 0.5f;
    soldier.UnitStateProperties.StateChangeCounter = 4;
    soldier.SubStateString = "_kneel";
    soldier.SetUnitStateImmediately(UNITSTATE_KNEEL);
    const GUnitStateProperties& states = soldier.UnitStateProperties;
    EXPECT_EQ(states.ActiveState, UNITSTATE_KNEEL);
    EXPECT_EQ(states.BackupState, UNITSTATE_KNEEL);
    EXPECT_EQ(states.OldState, UNITSTATE_NORMAL);
    EXPECT_EQ(states.NeededState, UNITSTATE_NORMAL);
    EXPECT_FALSE(states.StartStateChanging);
    EXPECT_FALSE(states.StateChanging);
    EXPECT_EQ(states.StateChangeCounter, 0);
    EXPECT_EQ(states.GunMountAngle, 0.0f);
    // Outside the vehicle stance the seat is forgotten.
    EXPECT_TRUE(soldier.SubStateString.IsEmpty());
}

TEST_F(InfantryTest, APlacedSoldierTakesItsStanceAtOnceAndAStrangeOneStands)
{
    WorldWithMap(256, 256);
    const std::pair<int32, GUnitState> cases[] = {
        {UNITSTATE_LAY, UNITSTATE_LAY}, {UNITSTATE_KNEEL, UNITSTATE_KNEEL}, {99, UNITSTATE_NORMAL}, {-5, UNITSTATE_NORMAL}};
    for (const auto& [given, expected] : cases)
    {
        SCOPED_TRACE(given);
        GAUnit descriptor;
        descriptor.Name = "units/Soldier.unit";
        descriptor.Pos = GPoint2(50.0f, 50.0f);
        descriptor.ActiveUnitState = given;
        const GUnit* unit = World().GetUnit(World().CreateUnit(descriptor));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->UnitStateProperties.ActiveState, expected);
        EXPECT_EQ(unit->UnitStateProperties.BackupState, expected);
        EXPECT_FALSE(unit->UnitStateProperties.StartStateChanging);
    }
}

TEST_F(InfantryTest, AUnitDugInStandsUpForATargetOutOfReachUnlessPutThereByHand)
{
    // The earth mound of the dug-in stance is the project's model.
    UseProjectData();
    WorldWithMap(256, 256);
    GUnit& tank = Make("units/Battle Tank.unit", 60.0f, 60.0f, 0);
    GUnit& enemy = Make("units/Battle Tank.unit", 200.0f, 60.0f, 1);
    struct Case
    {
        const char* Name;
        GUnitState Stance;
        GTargetRange Range;
        GUnitState Expected;
    };
    const Case cases[] = {
        {"dug in, target too far", UNITSTATE_DUG_IN_GROUND, TARGET_RANGE_TOOFAR, UNITSTATE_NORMAL},
        {"dug in, target in reach", UNITSTATE_DUG_IN_GROUND, TARGET_RANGE_OK, UNITSTATE_DUG_IN_GROUND},
        {"fire position by hand", UNITSTATE_FIREPOSITION, TARGET_RANGE_TOOFAR, UNITSTATE_FIREPOSITION},
        {"standing, target too far", UNITSTATE_NORMAL, TARGET_RANGE_TOOFAR, UNITSTATE_NORMAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        tank.SetUnitStateImmediately(c.Stance);
        GTarget* attack = UnitOrder(TARGET_TASK_ATTACK, enemy);
        attack->TargetRange = c.Range;
        HoldTarget(tank.PrimaryTarget, attack);
        HoldTarget(tank.CurrentTarget, attack);
        attack->Release();
        tank.RefreshAutoStance();
        EXPECT_EQ(tank.UnitStateProperties.ActiveState, c.Expected);
        EXPECT_EQ(tank.UnitStateProperties.StartStateChanging, c.Expected != c.Stance);
        tank.ClearPrimaryTarget();
    }
}

// --- Bonuses, experience and skills ------------------------------------------------

TEST_F(InfantryTest, BonusesFollowLevelAndSkills)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    GGameVariables& variables = GetGameVariables();
    variables.HPBonusLevel[0] = 0.7f;
    variables.HPBonusLevel[2] = 1.0f;
    struct Case
    {
        float XP;
        float Precision;
        float MaxHP;
    };
    // k = min(level - 1, 3): -1 at level 0, 1 at level 2.
    const Case cases[] = {{0.0f, -0.1f, 0.7f * (100.0f - 10.0f)}, {250.0f, 0.1f, 1.0f * (100.0f + 10.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.XP);
        soldier.XP = c.XP;
        EXPECT_FLOAT_EQ(soldier.GetPrecisionBonus(), c.Precision);
        EXPECT_FLOAT_EQ(soldier.GetMaxHP(), c.MaxHP);
    }
    // Every hero counts three steps.
    EXPECT_FLOAT_EQ(hero.GetPrecisionBonus(), 0.3f);
    EXPECT_EQ(hero.GetHeroLevel(), 0);
    EXPECT_EQ(soldier.GetHeroLevel(), -1);
    // Toughness adds its modifier to the base before the level's factor.
    variables.HPBonusLevel[5] = 1.5f;
    Learn(hero, SKILL_TOUGHNESS);
    EXPECT_FLOAT_EQ(hero.GetMaxHP(), 1.5f * (100.0f + 25.0f));

    // The main weapon: an assault leader's area, marksmanship and three
    // steps of AdvancedDamage 0.05.
    hero.ReceivedLeaderFactors[0] = 1.1f;
    Learn(hero, SKILL_MARKSMANSHIP);
    EXPECT_NEAR(hero.GetWeaponSkillModifier(0), 1.1f * 1.2f * 1.15f, 1e-5f);
    EXPECT_NEAR(hero.GetDamageModifier(WEAPONTYPE_BULLET, 0), 1.518f, 1e-5f);
    // Other weapons: 1.0 until weapon mastery is learnt.
    EXPECT_FLOAT_EQ(hero.GetWeaponSkillModifier(1), 1.0f);
    Learn(hero, SKILL_WEAPON_MASTERY);
    EXPECT_FLOAT_EQ(hero.GetWeaponSkillModifier(1), 1.3f);
    // Without skills or a heal skill the heal bonus is the level's alone.
    EXPECT_FLOAT_EQ(soldier.GetHealBonus(), 1.0f);
}

TEST_F(InfantryTest, ASkillIsKnownOnlyOnceLearntAndTheRulesPriceIt)
{
    WorldWithMap(256, 256);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    GetGameVariables().SkillPrototypes[SKILL_HEADSHOT].Modifier = 1.4f;
    // The tree's own modifier differs from the rules' table: the table wins.
    for (GSkillTreeBranch& branch : hero.Skills.Branches)
        for (GSkill& skill : branch.Skills)
            skill.Modifier = 9.0f;
    struct Case
    {
        GSkillType Type;
        bool Learnt;
        bool Available;
        float Modifier;
    };
    const Case cases[] = {
        {SKILL_MARKSMANSHIP, false, false, 1.2f}, // in the tree, not learnt
        {SKILL_MARKSMANSHIP, true, true, 1.2f},
        {SKILL_HEADSHOT, false, false, 1.4f},     // not in the tree at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.Type));
        if (c.Learnt)
            Learn(hero, c.Type);
        const GSkill skill = hero.Skills.GetSkill(c.Type);
        EXPECT_EQ(skill.Type, c.Type);
        EXPECT_EQ(skill.MinimumHeroLevel, 0);
        EXPECT_EQ(skill.Available, c.Available);
        EXPECT_FLOAT_EQ(skill.Modifier, c.Modifier);
        float modifier = 0.0f;
        EXPECT_EQ(hero.KnowsSkill(c.Type, &modifier), c.Available);
        if (c.Available)
        {
            EXPECT_FLOAT_EQ(modifier, c.Modifier);
        }
    }
}

// A learnt headshot kills any infantry victim but a hero outright; a hero
// takes the hit times the skill's modifier in the rules' table, whatever
// the attacker's tree entry says.
TEST_F(InfantryTest, AHeadshotKillsASoldierAndHurtsAHeroByTheRulesModifier)
{
    WorldWithMap(256, 256);
    GetGameVariables().SkillPrototypes[SKILL_HEADSHOT].Modifier = 1.4f;
    GInfantryUnit& marksman = Soldier("units/Hero.unit", 60.0f, 50.0f);
    GInfantryUnit& plain = Soldier("units/Hero.unit", 60.0f, 70.0f);
    GSkill headshot;
    headshot.Type = SKILL_HEADSHOT;
    headshot.Modifier = 9.0f;
    headshot.Available = true;
    marksman.Skills.Branches[0].Skills.Add(headshot);

    GInfantryUnit& hitHero = Soldier("units/Hero.unit", 50.0f, 50.0f, 1);
    GInfantryUnit& otherHero = Soldier("units/Hero.unit", 50.0f, 70.0f, 1);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 90.0f, 1);
    // Side 2 is neither the top nor a facing: no armour.
    hitHero.TakeDamage(1.0f, WEAPONTYPE_BULLET, marksman.WorldIdx, 0, marksman.Pos, 2, 1.0f);
    otherHero.TakeDamage(1.0f, WEAPONTYPE_BULLET, plain.WorldIdx, 0, plain.Pos, 2, 1.0f);
    const float plainLoss = 1.0f - otherHero.HP;
    ASSERT_GT(plainLoss, 0.0f);
    EXPECT_NEAR(1.0f - hitHero.HP, 1.4f * plainLoss, 1e-5f);
    soldier.TakeDamage(1.0f, WEAPONTYPE_BULLET, marksman.WorldIdx, 0, marksman.Pos, 2, 1.0f);
    EXPECT_LE(soldier.HP, 0.0f);
}

TEST_F(InfantryTest, ExperienceIsSharedWithTheLeadingHeroAndScaledByType)
{
    WorldWithMap(256, 256);
    GInfantryUnit& sniper = Soldier("units/Sniper.unit", 50.0f, 50.0f);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    sniper.LeaderHeroIdx = hero.WorldIdx;
    sniper.AddExperience(100.0f);
    EXPECT_FLOAT_EQ(hero.XP, 10.0f);
    EXPECT_FLOAT_EQ(sniper.XP, 135.0f);
    // A quiet gain is not scaled.
    sniper.AddExperience(10.0f, true);
    EXPECT_FLOAT_EQ(sniper.XP, 144.0f);
    // A hero that is gone takes no share.
    sniper.LeaderHeroIdx = 200;
    sniper.AddExperience(10.0f);
    EXPECT_FLOAT_EQ(sniper.XP, 159.0f);
}

// The unit the player's record names (HeroUnit) gets each scaled gain too;
// a quiet gain, the named unit itself, and a name of no live unit give none.
TEST_F(InfantryTest, ThePlayersNamedUnitSharesEveryScaledGain)
{
    GWorld& world = WorldWithMap(256, 256);
    GInfantryUnit& sniper = Soldier("units/Sniper.unit", 50.0f, 50.0f);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    world.GetPlayer(sniper.Player).HeroUnit = hero.WorldIdx;
    sniper.AddExperience(100.0f);
    EXPECT_FLOAT_EQ(sniper.XP, 150.0f);
    EXPECT_FLOAT_EQ(hero.XP, 150.0f);
    sniper.AddExperience(10.0f, true);
    EXPECT_FLOAT_EQ(sniper.XP, 160.0f);
    EXPECT_FLOAT_EQ(hero.XP, 150.0f);
    // The named unit's own gains are not doubled.
    hero.AddExperience(20.0f);
    EXPECT_FLOAT_EQ(hero.XP, 170.0f);
    world.GetPlayer(sniper.Player).HeroUnit = 200;
    sniper.AddExperience(10.0f);
    EXPECT_FLOAT_EQ(sniper.XP, 175.0f);
    EXPECT_FLOAT_EQ(hero.XP, 170.0f);
}

TEST_F(InfantryTest, AHeroPassingTwoLevelsGainsTwoPointsAndSpendsThem)
{
    WorldWithMap(256, 256);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    hero.AddExperience(2500.0f);
    EXPECT_EQ(hero.GetHeroLevel(), 2);
    EXPECT_EQ(hero.SkillPoints, 2);
    EXPECT_EQ(hero.Rank, 1);
    hero.LearnSkill(0, 2);
    EXPECT_EQ(hero.SkillPoints, 1);
    EXPECT_TRUE(hero.Skills.Branches[0].Skills[2].Available);
    EXPECT_TRUE(hero.KnowsSkill(SKILL_TOUGHNESS));
    // The prototype's tree is not the hero's.
    auto* prototype = static_cast<GPInfantryUnit*>(hero.GetPrototype());
    EXPECT_FALSE(prototype->Skills.Branches[0].Skills[2].Available);
    // Outside the tree nothing is spent.
    hero.LearnSkill(3, 0);
    EXPECT_EQ(hero.SkillPoints, 1);
}

TEST_F(InfantryTest, AWoundedHeroRegeneratesToFullAndNoFurther)
{
    WorldWithMap(256, 256);
    GInfantryUnit& hero = Soldier("units/Hero.unit", 60.0f, 50.0f);
    hero.HP = 0.5f;
    hero.RefreshMisc();
    EXPECT_FLOAT_EQ(hero.HP, 0.5f);
    Learn(hero, SKILL_REGENERATION);
    hero.RefreshMisc();
    EXPECT_FLOAT_EQ(hero.HP, 0.5f + 0.1f / 100.0f);
    hero.HP = 0.99995f;
    hero.RefreshMisc();
    EXPECT_EQ(hero.HP, 1.0f);
    // A medic station's area heals a plain soldier too.
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    soldier.HP = 0.5f;
    soldier.ReceivedLeaderFactors[7] = 1.0f;
    soldier.RefreshMisc();
    EXPECT_GT(soldier.HP, 0.5f);
}

// --- Cover, militia and default orders ------------------------------------------------

TEST_F(InfantryTest, KneelingCoverIsTakenAndLeftWithItsStance)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    GInfantryUnit& other = Soldier("units/Soldier.unit", 55.0f, 50.0f);
    GInfantryUnit& enemy = Soldier("units/Soldier.unit", 60.0f, 50.0f, 1);
    auto& cover = dynamic_cast<GCoverpointUnit&>(Make("units/Kneeling Cover.unit", 52.0f, 52.0f, 0));
    EXPECT_EQ(soldier.GetDefaultTaskOnUnit(cover.WorldIdx), TARGET_TASK_MOVE_TO_COVER);
    EXPECT_FALSE(cover.IsFreeFor(enemy.WorldIdx));

    soldier.EnterCover(cover.WorldIdx);
    EXPECT_EQ(soldier.CoverUnitIdx, cover.WorldIdx);
    EXPECT_EQ(cover.OccupantUnitIdx, soldier.WorldIdx);
    // Chosen lying, kneeling behind the cover for now.
    EXPECT_EQ(soldier.UnitStateProperties.BackupState, UNITSTATE_LAY);
    EXPECT_EQ(soldier.UnitStateProperties.ActiveState, UNITSTATE_NORMAL);
    // Taken: nobody else gets in.
    EXPECT_FALSE(cover.IsFreeFor(other.WorldIdx));
    other.EnterCover(cover.WorldIdx);
    EXPECT_EQ(other.CoverUnitIdx, -1);
    EXPECT_NE(other.GetDefaultTaskOnUnit(cover.WorldIdx), TARGET_TASK_MOVE_TO_COVER);

    soldier.LeaveCover();
    EXPECT_EQ(soldier.CoverUnitIdx, -1);
    EXPECT_EQ(cover.OccupantUnitIdx, -1);
    EXPECT_EQ(soldier.UnitStateProperties.BackupState, UNITSTATE_NORMAL);
    EXPECT_TRUE(cover.IsFreeFor(other.WorldIdx));

    // Walking too far from the cover leaves it.
    GetGameVariables().CoverLeavingDistance = 4.0f;
    other.EnterCover(cover.WorldIdx);
    ASSERT_EQ(other.CoverUnitIdx, cover.WorldIdx);
    other.Pos.x += 10.0f;
    Step();
    EXPECT_EQ(other.CoverUnitIdx, -1);
    EXPECT_EQ(cover.OccupantUnitIdx, -1);
}

TEST_F(InfantryTest, MilitiaTakesUpArmsOnceStandingStillThenResumesItsOrder)
{
    WorldWithMap(256, 256);
    GInfantryUnit& militia = Soldier("units/Militia.unit", 50.0f, 50.0f);
    Give(militia, PointOrder(TARGET_TASK_MOVE, 52.0f, 50.0f));
    militia.ActivateMilitia();
    ASSERT_NE(militia.CurrentTarget, nullptr);
    EXPECT_EQ(militia.CurrentTarget->Task, TARGET_TASK_ACTIVATE_MILITIA);
    // Still moving: nothing yet.
    militia.MoveSpeed = 0.1f;
    militia.RefreshMilitiaActivation();
    EXPECT_FALSE(militia.IsActiveMilitia);
    militia.MoveSpeed = 0.0f;
    militia.RefreshMilitiaActivation();
    EXPECT_TRUE(militia.IsActiveMilitia);
    EXPECT_EQ(militia.MilitiaActivatingCounter, 0);
    EXPECT_EQ(militia.CurrentTarget->Task, TARGET_TASK_ACTIVATE_MILITIA);
    militia.RefreshMilitiaActivation();
    ASSERT_NE(militia.CurrentTarget, nullptr);
    EXPECT_EQ(militia.CurrentTarget->Task, TARGET_TASK_MOVE);
    // Once only.
    militia.ActivateMilitia();
    EXPECT_EQ(militia.CurrentTarget->Task, TARGET_TASK_MOVE);
}

TEST_F(InfantryTest, TheDefaultOrderOnAClickedUnit)
{
    WorldWithMap(256, 256);
    GInfantryUnit& soldier = Soldier("units/Soldier.unit", 50.0f, 50.0f);
    GInfantryUnit& engineer = Soldier("units/Engineer.unit", 52.0f, 50.0f);
    GInfantryUnit& civilian = Soldier("units/Civilian.unit", 54.0f, 50.0f);
    GUnit& mask = Make("units/Gas Mask.unit", 60.0f, 60.0f, 0);
    GUnit& mine = Make("units/Mine.unit", 70.0f, 60.0f, 1);
    GUnit& friendly = Make("units/Soldier.unit", 40.0f, 60.0f, 0);
    struct Case
    {
        const char* Name;
        GInfantryUnit* Unit;
        int32 Clicked;
        GTargetTask Task;
    };
    const Case cases[] = {
        {"equipment the soldier can use", &soldier, mask.WorldIdx, TARGET_TASK_PICKUP_EQUIPMENT},
        {"a civilian uses no equipment", &civilian, mask.WorldIdx, TARGET_TASK_MOVE},
        {"an engineer clears a mine", &engineer, mine.WorldIdx, TARGET_TASK_DEACTIVATE},
        {"a friend is walked to", &soldier, friendly.WorldIdx, TARGET_TASK_MOVE},
        {"nothing there", &soldier, 999, TARGET_TASK_UNSPECIFIED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Unit->GetDefaultTaskOnUnit(c.Clicked), c.Task);
    }
    EXPECT_NE(soldier.GetDefaultTaskOnUnit(mine.WorldIdx), TARGET_TASK_DEACTIVATE);
}

// --- Lock-step and saved games ----------------------------------------------------------

TEST_F(InfantryTest, AStanceScenarioRunsInLockStepAndThroughASave)
{
    // Soldiers lie down and stand up under orders while walking, a hero
    // regenerates and a militia man takes up arms.
    auto start = [&] {
        GWorld& world = FreshWorld();
        world.SetRandomSeed(777);
        Clock.Frame = Script.Frame = 1000;
        for (int i = 0; i < 6; ++i)
        {
            GInfantryUnit& soldier = Soldier(i == 5 ? "units/Hero.unit" : "units/Soldier.unit",
                                             40.0f + 8.0f * float(i), 40.0f);
            Give(soldier, PointOrder(TARGET_TASK_MOVE, 40.0f + 8.0f * float(i), 120.0f));
        }
        auto& hero = dynamic_cast<GInfantryUnit&>(*world.GetUnit(5));
        Learn(hero, SKILL_REGENERATION);
        hero.HP = 0.4f;
        hero.AddExperience(1500.0f);
        Soldier("units/Militia.unit", 100.0f, 40.0f).ActivateMilitia();
    };
    auto orders = [&](int frame) {
        GWorld& world = World();
        for (int i = 0; i < 5; ++i)
            if (frame % 37 == i * 5)
                Give(*world.GetUnit(i),
                     StanceOrder(world.GetUnit(i)->UnitStateProperties.ActiveState == UNITSTATE_LAY
                                     ? UNITSTATE_NORMAL
                                     : UNITSTATE_LAY));
    };
    std::vector<uint64> uninterrupted, resumed;
    start();
    for (int frame = 0; frame < 200; ++frame)
    {
        orders(frame);
        Step();
        uninterrupted.push_back(WorldStateHash(World()));
    }
    // Stances did change and the militia man is armed.
    EXPECT_GE(Script.Events.size(), 4u);
    ASSERT_NE(World().GetUnit(6), nullptr);
    EXPECT_TRUE(World().GetUnit(6)->IsActiveMilitia);
    ASSERT_NE(World().GetUnit(5), nullptr);
    EXPECT_GT(World().GetUnit(5)->HP, 0.4f);

    start();
    for (int frame = 0; frame < 100; ++frame)
    {
        orders(frame);
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    GStreamBuffer saved;
    World().SaveUnits(saved);
    const int32 seed = World().GetRandomSeed();
    const GUnit& heroBefore = *World().GetUnit(5);
    const int32 points = heroBefore.SkillPoints;
    GWorld& loaded = FreshWorld();
    loaded.SetRandomSeed(seed);
    saved.Seek(0, 0);
    ASSERT_EQ(loaded.LoadUnits(saved).GetCount(), 0);
    EXPECT_EQ(WorldStateHash(loaded), resumed.back());
    // The hero's learnt skills and points came back with it.
    auto& hero = dynamic_cast<GInfantryUnit&>(*loaded.GetUnit(5));
    EXPECT_EQ(hero.SkillPoints, points);
    EXPECT_TRUE(hero.KnowsSkill(SKILL_REGENERATION));
    for (int frame = 100; frame < 200; ++frame)
    {
        orders(frame);
        Step();
        resumed.push_back(WorldStateHash(World()));
    }
    ASSERT_EQ(resumed.size(), uninterrupted.size());
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
}
} // namespace
