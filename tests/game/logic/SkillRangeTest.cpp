// Skill range effects: heroes' leadership areas and deployed command
// vehicles' services, their best-of rules, leaders, ranges and the factors
// that carry from one frame into the next (and through a save).

#include <vector>

#include "LogicTestSupport.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"

namespace
{
const char* const kSoldier = "units/Soldier.unit";
const char* const kSniper = "units/Sniper.unit";
const char* const kEngineer = "units/Engineer.unit";
const char* const kLeader = "units/Leader.unit";
const char* const kMedicHero = "units/Medic Hero.unit";
const char* const kTank = "units/Tank.unit";
const char* const kHeli = "units/Gunship.unit";
const char* const kTCS = "units/TCS.unit";

// Indices of the received leader factors.
constexpr int32 kAssault = 0;
constexpr int32 kTactic = 1;
constexpr int32 kTankLeader = 3;
constexpr int32 kHeliLeader = 4;
constexpr int32 kRepair = 6;
constexpr int32 kMedic = 7;

class SkillRangeTest : public LogicTest
{
protected:
    void Started() override
    {
        LogicTest::Started();
        SavedVariables = GetGameVariables();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPInfantryUnit>(kSoldier).UnitType = UNITTYPE_RANGER;
        Prototypes.Add<GPInfantryUnit>(kSniper).UnitType = UNITTYPE_SNIPER;
        Prototypes.Add<GPInfantryUnit>(kEngineer).UnitType = UNITTYPE_ENGINEER;
        const std::pair<const char*, std::vector<GSkillType>> heroes[] = {
            {kLeader, {SKILL_ASSAULT_LEADER, SKILL_TACTIC_LEADER, SKILL_TANK_LEADER}},
            {kMedicHero, {SKILL_MEDIC_STATION, SKILL_REPAIRS_LEADER}},
        };
        for (const auto& [name, skills] : heroes)
        {
            GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(name);
            hero.UnitType = UNITTYPE_RANGER;
            hero.HeroPicture = 0;
            GSkillTreeBranch& branch = hero.Skills.Branches[hero.Skills.Branches.AddEmpty()];
            for (GSkillType type : skills)
            {
                GSkill skill;
                skill.Type = type;
                branch.Skills.Add(skill);
            }
        }
        Prototypes.Add<GPVehicleUnit>(kTank, 3.0f).UnitType = UNITTYPE_TANK;
        Prototypes.Add<GPVehicleUnit>(kHeli, 3.0f).UnitType = UNITTYPE_ASSAULT_HELICOPTER;
        Prototypes.Add<GPVehicleUnit>(kTCS, 3.0f).UnitType = UNITTYPE_TCS;

        for (GPSkill& skill : GetGameVariables().SkillPrototypes)
            skill = GPSkill();
        Skill(SKILL_ASSAULT_LEADER, SKILLRANGE_ALLIES, 1.2f, 20.0f);
        Skill(SKILL_TACTIC_LEADER, SKILLRANGE_SELF_AND_ALLIES, 1.1f, 20.0f);
        Skill(SKILL_TANK_LEADER, SKILLRANGE_ALLIES, 1.5f, 0.0f);
        Skill(SKILL_MEDIC_STATION, SKILLRANGE_ALLIES, 0.02f, 15.0f);
        Skill(SKILL_REPAIRS_LEADER, SKILLRANGE_ALLIES, 1.4f, 15.0f);
    }
    void TearDown() override
    {
        Logic.reset();
        SetUnitPrototypes(nullptr);
        GetGameVariables() = SavedVariables;
        LogicTest::TearDown();
    }
    static void Skill(GSkillType type, GSkillRange range, float modifier, float radius)
    {
        GPSkill& skill = GetGameVariables().SkillPrototypes[type];
        skill.Type = type;
        skill.Range = range;
        skill.Modifier = modifier;
        skill.EffectRadius = radius;
    }
    // Players 0 and 1 are team mates, player 2 their enemy.
    GGameLogic& Start()
    {
        Logic.reset();
        Made.reset();
        WorldWithMap(128, 128);
        World().GetPlayer(0).Team = 1;
        World().GetPlayer(1).Team = 1;
        World().GetPlayer(2).Team = 2;
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        return *Logic;
    }
    int32 Create(const char* kind, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    // A hero who has learnt every skill of his tree.
    int32 Hero(const char* kind, float x, float z, int32 player = 0)
    {
        const int32 index = Create(kind, x, z, player);
        for (GSkillTreeBranch& branch : Unit(index).Skills.Branches)
            for (GSkill& skill : branch.Skills)
                skill.Available = true;
        return index;
    }
    float Factor(int32 index, int32 factor) { return Unit(index).ReceivedLeaderFactors[factor]; }

    FakePrototypes Prototypes;
    GGameVariables SavedVariables;
};

TEST_F(SkillRangeTest, LeadersStrengthenTheAlliesInTheirArea)
{
    GGameLogic& logic = Start();
    const int32 first = Hero(kLeader, 40.0f, 40.0f);
    const int32 second = Hero(kLeader, 44.0f, 40.0f, 1);
    const int32 squad = Create(kSoldier, 42.0f, 42.0f);
    const int32 sniper = Create(kSniper, 42.0f, 44.0f);
    const int32 far = Create(kSoldier, 90.0f, 90.0f);
    const int32 enemy = Create(kSoldier, 42.0f, 41.0f, 2);
    const int32 tank = Create(kTank, 100.0f, 100.0f);
    const int32 heli = Create(kHeli, 100.0f, 110.0f);
    logic.ComputeSkillRangeEffects();

    // Both heroes' areas reach the squad with the same value: the first
    // that gave it leads.
    EXPECT_FLOAT_EQ(Factor(squad, kAssault), 1.2f);
    EXPECT_FLOAT_EQ(Factor(squad, kTactic), 1.1f);
    EXPECT_EQ(Unit(squad).LeaderHeroIdx, first);
    // A sniper takes tactics but no assault bonus, and the tactic leader
    // leads him.
    EXPECT_FLOAT_EQ(Factor(sniper, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(sniper, kTactic), 1.1f);
    EXPECT_EQ(Unit(sniper).LeaderHeroIdx, first);
    // Heroes take no assault bonus; tactics reach their own source (self).
    EXPECT_FLOAT_EQ(Factor(first, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(first, kTactic), 1.1f);
    EXPECT_EQ(Unit(first).LeaderHeroIdx, first);
    EXPECT_FLOAT_EQ(Factor(second, kTactic), 1.1f);
    // Out of range, and enemies: nothing.
    EXPECT_FLOAT_EQ(Factor(far, kAssault), 0.0f);
    EXPECT_EQ(Unit(far).LeaderHeroIdx, -1);
    EXPECT_FLOAT_EQ(Factor(enemy, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(enemy, kTactic), 0.0f);
    // A radius of 0 reaches the whole map: the tank, never the aircraft.
    EXPECT_FLOAT_EQ(Factor(tank, kTankLeader), 1.5f);
    EXPECT_EQ(Unit(tank).LeaderHeroIdx, first);
    EXPECT_FLOAT_EQ(Factor(heli, kTankLeader), 0.0f);
    EXPECT_FLOAT_EQ(Factor(heli, kHeliLeader), 0.0f);

    // Each frame starts afresh: without the leaders the factors are gone.
    World().RemoveUnit(first);
    World().RemoveUnit(second);
    logic.ComputeSkillRangeEffects();
    EXPECT_FLOAT_EQ(Factor(squad, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(tank, kTankLeader), 0.0f);
    EXPECT_EQ(Unit(squad).LeaderHeroIdx, -1);
}

// A hero's tree lists what he may learn; only the skills learnt reach out.
TEST_F(SkillRangeTest, OnlyTheLearntSkillsOfATreeReachTheArea)
{
    GGameLogic& logic = Start();
    const int32 hero = Create(kLeader, 40.0f, 40.0f);
    const int32 squad = Create(kSoldier, 42.0f, 42.0f);
    const int32 tank = Create(kTank, 100.0f, 100.0f);
    logic.ComputeSkillRangeEffects();
    EXPECT_FLOAT_EQ(Factor(squad, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(squad, kTactic), 0.0f);
    EXPECT_FLOAT_EQ(Factor(tank, kTankLeader), 0.0f);
    EXPECT_EQ(Unit(squad).LeaderHeroIdx, -1);

    // The tactic and tank skills learnt: each reaches out, the assault
    // skill, listed first, still does not.
    for (GSkillTreeBranch& branch : Unit(hero).Skills.Branches)
        for (GSkill& skill : branch.Skills)
            skill.Available = skill.Type == SKILL_TACTIC_LEADER || skill.Type == SKILL_TANK_LEADER;
    logic.ComputeSkillRangeEffects();
    EXPECT_FLOAT_EQ(Factor(squad, kAssault), 0.0f);
    EXPECT_FLOAT_EQ(Factor(squad, kTactic), 1.1f);
    EXPECT_FLOAT_EQ(Factor(tank, kTankLeader), 1.5f);
    EXPECT_EQ(Unit(squad).LeaderHeroIdx, hero);
}

// A medic hero turns a deployed command vehicle into a medic station and a
// repair centre; from the next frame the vehicle heals and serves.
struct StationRun
{
    int32 Hero, Station, Wounded, Healthy, Engineer, Enemy;
};

class SkillRangeStationTest : public SkillRangeTest
{
protected:
    StationRun Build()
    {
        StationRun run;
        run.Hero = Hero(kMedicHero, 40.0f, 40.0f);
        run.Station = Create(kTCS, 45.0f, 40.0f);
        Unit(run.Station).UnitStateProperties.ActiveState = UNITSTATE_SUPPLYMODE;
        run.Wounded = Create(kSoldier, 50.0f, 40.0f);
        Unit(run.Wounded).HP = 0.5f;
        run.Healthy = Create(kSoldier, 50.0f, 42.0f);
        run.Engineer = Create(kEngineer, 120.0f, 120.0f);
        Unit(run.Engineer).OwnerSupplyUnitIdx = run.Station;
        run.Enemy = Create(kSoldier, 48.0f, 40.0f, 2);
        Unit(run.Enemy).HP = 0.5f;
        return run;
    }
    std::vector<float> Factors()
    {
        std::vector<float> all;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (GUnit* unit = World().GetUnit(i))
            {
                all.insert(all.end(), unit->ReceivedLeaderFactors, unit->ReceivedLeaderFactors + 8);
                all.push_back(float(unit->LeaderHeroIdx));
            }
        return all;
    }
};

TEST_F(SkillRangeStationTest, ADeployedCommandVehicleServesFromTheFrameAfterAHeroReachesIt)
{
    GGameLogic& logic = Start();
    const StationRun run = Build();

    // Frame 1: the hero's own medic and repair areas carry no value; they
    // only make the vehicle a station.
    logic.ComputeSkillRangeEffects();
    EXPECT_FLOAT_EQ(Factor(run.Station, kMedic), 1.0f);
    EXPECT_FLOAT_EQ(Factor(run.Station, kRepair), 1.0f);
    EXPECT_EQ(Unit(run.Station).LeaderHeroIdx, run.Hero);
    EXPECT_FLOAT_EQ(Factor(run.Wounded, kMedic), 0.0f);

    // Frame 2: the station heals wounded allies in its area only, and its
    // repair factor reaches its own engineer anywhere on the map.
    logic.ComputeSkillRangeEffects();
    EXPECT_FLOAT_EQ(Factor(run.Wounded, kMedic), 0.02f);
    EXPECT_FLOAT_EQ(Factor(run.Healthy, kMedic), 0.0f);
    EXPECT_FLOAT_EQ(Factor(run.Enemy, kMedic), 0.0f);
    EXPECT_FLOAT_EQ(Factor(run.Engineer, kRepair), 1.4f);
    EXPECT_FLOAT_EQ(Factor(run.Station, kMedic), 1.0f);

    // What does not serve, each changed after frame 1.
    struct Case
    {
        const char* What;
        void (*Change)(GUnit& engineer, GUnit& station);
    };
    const Case cases[] = {
        {"an engineer inside another unit", [](GUnit& e, GUnit& s) { e.OwnerUnitIdx = s.WorldIdx; }},
        {"an engineer carrying a load", [](GUnit& e, GUnit&) { e.ForcedRepMod = 1.0f; }},
        {"an engineer of no supply unit", [](GUnit& e, GUnit&) { e.OwnerSupplyUnitIdx = -1; }},
        {"a station that packed up", [](GUnit&, GUnit& s) { s.UnitStateProperties.ActiveState = UNITSTATE_NORMAL; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Start();
        const StationRun again = Build();
        Logic->ComputeSkillRangeEffects();
        c.Change(Unit(again.Engineer), Unit(again.Station));
        Logic->ComputeSkillRangeEffects();
        EXPECT_FLOAT_EQ(Factor(again.Engineer, kRepair), 0.0f);
        Unit(again.Engineer).OwnerUnitIdx = -1;
    }
}

TEST_F(SkillRangeStationTest, AStationKeepsServingAcrossASave)
{
    // Uninterrupted: three frames.
    GGameLogic& logic = Start();
    Build();
    for (int i = 0; i < 3; ++i)
        logic.ComputeSkillRangeEffects();
    const std::vector<float> uninterrupted = Factors();

    // Saved after two frames and loaded into a fresh world: the third frame
    // gives the same factors, the station's coming from the second.
    Start();
    Build();
    for (int i = 0; i < 2; ++i)
        Logic->ComputeSkillRangeEffects();
    GStreamBuffer saved;
    World().SaveUnits(saved);
    Start();
    saved.Rewind();
    World().LoadUnits(saved);
    Logic->ComputeSkillRangeEffects();
    EXPECT_EQ(Factors(), uninterrupted);
}

} // namespace
