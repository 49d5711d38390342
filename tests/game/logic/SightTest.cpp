// Line of sight, fog of war, explosions and deaths of the game logic, over
// the combat world's units.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "SightTestSupport.h"
#include "engine/scene/Model.h"
#include "game/navigation/Obstacles.h"
#include "tools/modelcontent/ModelWriters.h"

TEST_F(SightTest, TerrainAndSmokeBlockTheSightLine)
{
    GWorld& world = World();
    // A ridge 10 high across x = 100..102.
    for (int32 z = 0; z <= world.GetHeight(); ++z)
        for (int32 x = 100; x <= 102; ++x)
            world.Heights.GetData()[z * (world.GetWidth() + 1) + x] = 10.0f;
    GGameLogic& logic = StartLogic();
    const GVector3 west(90, 2, 50), east(110, 2, 50);
    EXPECT_FALSE(logic.LineOfSight(-1, -1, west, east, false, false, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(90, 12, 50), GVector3(110, 12, 50), false, false, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, true, false));
    logic.Smokes.Add({30.0f, 50.0f, 3.0f, 4.0f});
    EXPECT_FALSE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, true, false));
    EXPECT_TRUE(logic.LineOfSight(-1, -1, GVector3(10, 2, 50), GVector3(60, 2, 50), false, false, false))
        << "smoke only counts when asked";
    EXPECT_TRUE(logic.IsPointInSmoke(30, 1, 51));
    // The units read the same list.
    EXPECT_TRUE(GetUnitLogic().IsPointInSmoke(GVector3(30, 1, 51)));
    EXPECT_EQ(GetUnitLogic().GetSmokes(), &logic.Smokes);
    // And keep the logic's clock.
    EXPECT_TRUE(GetUnitLogic().HasGameLogic());
    logic.RefreshLogic();
    EXPECT_GT(logic.GetFrame(), 0);
    EXPECT_EQ(GetUnitLogic().GetFrame(), uint32(logic.GetFrame()));
}

TEST_F(SightTest, UnitSeesUnitWithinRangeAndThroughVisionPointCones)
{
    GUnit& watcher = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& near = Put("units/Squaddie.unit", 75, 50, 1);
    GUnit& far = Put("units/Squaddie.unit", 95, 50, 1);
    GGameLogic& logic = StartLogic();
    Unseen(near);
    Unseen(far);
    EXPECT_TRUE(logic.CanUnitSeeUnit(watcher.WorldIdx, near.WorldIdx)) << "25 of 30 (class 1)";
    EXPECT_FALSE(logic.CanUnitSeeUnit(watcher.WorldIdx, far.WorldIdx)) << "45 of 30";
    near.UnitStateProperties.ActiveState = UNITSTATE_LAY;
    EXPECT_FALSE(logic.CanUnitSeeUnit(watcher.WorldIdx, near.WorldIdx)) << "lying: class 2, 20 units";
    near.UnitStateProperties.ActiveState = UNITSTATE_NORMAL;

    // A building looks out of its vision points, within the 0.38 cone.
    GUnit& house = Put("units/House.unit", 50, 100, 0);
    static_cast<GPBuildingUnit*>(house.GetPrototype())->BuildingType = BUILDINGTYPE_CAPTUREABLE;
    house.GetPrototype()->Sight = 40.0f;
    house.VisionPoints.Add({GPoint3(50, 0, 100), GVector2(1, 0)});
    house.MaxVisionPointDistance = 0.0f;
    GUnit& ahead = Put("units/Squaddie.unit", 70, 103, 1);
    GUnit& aside = Put("units/Squaddie.unit", 52, 125, 1);
    Unseen(ahead);
    Unseen(aside);
    EXPECT_TRUE(logic.CanUnitSeeUnit(house.WorldIdx, ahead.WorldIdx));
    EXPECT_FALSE(logic.CanUnitSeeUnit(house.WorldIdx, aside.WorldIdx)) << "outside the cone";
    static_cast<GPBuildingUnit*>(house.GetPrototype())->BuildingType = BUILDINGTYPE_NORMAL;
    // A unit sees a building when it sees one of its vision points.
    house.VisionPoints[0].Pos = GPoint3(50, 0, 85);
    house.MaxVisionPointDistance = 15.0f;
    GUnit& scout = Put("units/Squaddie.unit", 50, 50, 1);
    EXPECT_TRUE(logic.CanUnitSeeUnit(scout.WorldIdx, house.WorldIdx)) << "the point is 35 away, the centre 50";
}

TEST_F(SightTest, AProjectileHitsTheFirstBodyWithinOneUnitHalfAUnitUp)
{
    GUnit& shooter = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& first = Put("units/Squaddie.unit", 60, 50, 1);
    GUnit& second = Put("units/Squaddie.unit", 60.5f, 50, 1);
    // The shell is a unit of its own; it stands still, so only the bodies'
    // spheres (radius 1, half a unit above the feet) can be hit.
    GUnit& shell = Put("units/Squaddie.unit", 30, 30, 0);
    GGameLogic& logic = StartLogic();
    const float body = first.Pos.y + 0.5f;
    struct Case
    {
        const char* What;
        float X, Y;
        std::vector<int32> Near;
        int32 Shooter, Expected;
    } cases[] = {
        {"inside the body's sphere", 60.0f, body + 0.9f, {first.WorldIdx}, shooter.WorldIdx, first.WorldIdx},
        {"just outside it", 60.0f, body + 1.01f, {first.WorldIdx}, shooter.WorldIdx, -1},
        {"below the raised sphere", 60.0f, body - 1.01f, {first.WorldIdx}, shooter.WorldIdx, -1},
        {"two bodies: the first listed", 60.3f, body, {second.WorldIdx, first.WorldIdx}, shooter.WorldIdx,
         second.WorldIdx},
        {"the shooter is never hit", 60.0f, body, {first.WorldIdx}, first.WorldIdx, -1},
        {"off the map", -1.0f, body, {first.WorldIdx}, shooter.WorldIdx, -1},
    };
    for (const Case& c : cases)
    {
        shell.Pos = GPoint3(c.X, c.Y, 50.0f);
        shell.LastPos = shell.Pos;
        shell.NearUnits.Clear();
        for (int32 index : c.Near)
            shell.NearUnits.Add(index);
        GVector3 hit;
        EXPECT_EQ(logic.FindProjectileHitUnit(c.Shooter, shell.WorldIdx, hit), c.Expected) << c.What;
    }
}

TEST_F(SightTest, VisibilityClassesAsATable)
{
    GUnit& soldier = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& tank = Put("units/Battle Tank.unit", 60, 50, 1);
    GGameLogic& logic = StartLogic();
    struct Case
    {
        const char* what;
        GUnit* unit;
        bool seen, shot, lying, stealth, cloaked;
        int32 expected;
    } cases[] = {
        {"infantry seen", &soldier, true, false, true, false, false, 1},
        {"infantry unseen", &soldier, false, false, false, false, false, 1},
        {"lying", &soldier, false, false, true, false, false, 2},
        {"stealth", &soldier, false, false, false, true, false, 2},
        {"lying but just fired", &soldier, false, true, true, false, false, 1},
        {"vehicle", &tank, false, false, false, false, false, 0},
        {"cloaked vehicle", &tank, false, false, false, false, true, 4},
        {"cloaked vehicle seen", &tank, true, false, false, false, true, 0},
    };
    for (const Case& c : cases)
    {
        Unseen(*c.unit);
        c.unit->SeenByPlayer[0] = c.seen;
        c.unit->HasShooted = c.shot;
        c.unit->UnitStateProperties.ActiveState = c.lying ? UNITSTATE_LAY : UNITSTATE_NORMAL;
        c.unit->Skills.Branches.Clear();
        if (c.stealth)
        {
            GSkill skill;
            skill.Type = SKILL_STEALTH;
            skill.Available = true;
            GSkillTreeBranch branch;
            branch.Skills.Add(skill);
            c.unit->Skills.Branches.Add(branch);
        }
        c.unit->Cloaked = c.cloaked;
        EXPECT_EQ(logic.GetTargetVisibilityClass(0, c.unit->WorldIdx), c.expected) << c.what;
    }
}

TEST_F(SightTest, RefreshMarksSidesMilitiaMinesAndRevealAll)
{
    Teams({1, 2, 2, 0});
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& enemy = Put("units/Squaddie.unit", 70, 50, 1);
    GUnit& hidden = Put("units/Squaddie.unit", 75, 50, 1);
    GUnit& militia = Put("units/Militia.unit", 60, 60, 3);
    GUnit& mine = Put("units/Mine.unit", 52, 52, 1);
    GGameLogic& logic = StartLogic();
    for (int i = 0; i < kPlayerCount; ++i)
        militia.SeemsToBeCivilByPlayer[i] = true;
    militia.MainGunner = 0;
    hidden.Hidden = true;
    logic.RefreshVisibilityAll();
    // The enemy: its own side (players 1 and 2) and player 0 who sees it.
    EXPECT_TRUE(enemy.SeenByPlayer[0]);
    EXPECT_TRUE(enemy.SeenByPlayer[1]);
    EXPECT_TRUE(enemy.SeenByPlayer[2]);
    EXPECT_FALSE(enemy.SeenByPlayer[4]);
    for (int p = 0; p < kPlayerCount; ++p)
        EXPECT_FALSE(hidden.SeenByPlayer[p]) << "hidden: nobody, not even its owner " << p;
    EXPECT_FALSE(militia.SeemsToBeCivilByPlayer[0]) << "his weapon gives him away";
    EXPECT_FALSE(militia.SeemsToBeCivilByPlayer[1]);
    EXPECT_TRUE(militia.SeemsToBeCivilByPlayer[5]) << "nobody of player 5 saw him";
    EXPECT_FALSE(mine.SeenByPlayer[0]) << "without a detector";
    EXPECT_TRUE(mine.SeenByPlayer[1]);
    own.PassiveEquipments.MineDetector = true;
    logic.RefreshVisibilityAll();
    EXPECT_TRUE(mine.SeenByPlayer[0]) << "a detector within 5";
    own.Pos.x = 40.0f;
    logic.RefreshVisibilityAll();
    EXPECT_FALSE(mine.SeenByPlayer[0]) << "a detector beyond 5";

    // Reveal-all: every player sees what stands outside smoke.
    GUnit& lonely = Put("units/Squaddie.unit", 120, 120, 1);
    logic.RevealAll = 1;
    logic.RefreshVisibilityAll();
    EXPECT_TRUE(lonely.SeenByPlayer[7]);
    logic.Smokes.Add({120.0f, 120.0f, 3.0f, 5.0f});
    logic.RefreshVisibilityAll();
    EXPECT_FALSE(lonely.SeenByPlayer[0]) << "in smoke the normal sight tests hold";
    EXPECT_TRUE(lonely.SeenByPlayer[1]);
}

// The first frame refreshes only every tenth unit: the logic's start marks
// what each side sees of every unit, so the first frame's orders and
// reactions see the same world whatever a unit's index.
TEST_F(SightTest, TheLogicsStartMarksWhatEverySideSeesBeforeTheFirstFrame)
{
    Teams({1, 2});
    std::vector<GUnit*> near;
    for (int i = 0; i < 10; ++i)
        near.push_back(&Put("units/Squaddie.unit", 60.0f + float(i), 50, 1));
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& far = Put("units/Squaddie.unit", 110, 110, 1);
    for (GUnit* unit : near)
        Unseen(*unit);
    Unseen(own);
    Unseen(far);
    own.HasShooted = true;
    StartLogic();
    for (const GUnit* enemy : near)
    {
        EXPECT_TRUE(enemy->SeenByPlayer[0]) << "index " << enemy->WorldIdx;
        EXPECT_TRUE(enemy->SeenByPlayer[1]) << "index " << enemy->WorldIdx;
    }
    EXPECT_TRUE(own.SeenByPlayer[1]);
    EXPECT_FALSE(own.HasShooted) << "the refresh ends the shot's mark";
    EXPECT_FALSE(far.SeenByPlayer[0]);
    EXPECT_TRUE(far.SeenByPlayer[1]);
}

TEST_F(SightTest, PartialRefreshTakesEveryTenthUnit)
{
    std::vector<GUnit*> units;
    for (int i = 0; i < 12; ++i)
        units.push_back(&Put("units/Squaddie.unit", 5.0f + 10.0f * float(i), 110, 1));
    GGameLogic& logic = StartLogic();
    for (GUnit* unit : units)
        Unseen(*unit);
    const int32 slot = logic.GetFrame() % 10;
    logic.RefreshVisibilityPartial();
    for (GUnit* unit : units)
        EXPECT_EQ(unit->SeenByPlayer[1], unit->WorldIdx % 10 == slot) << unit->WorldIdx;
}

TEST_F(SightTest, HearingFadesWithRainRadarDoesNot)
{
    Teams({1, 2});
    GUnit& listener = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& noisy = Put("units/Squaddie.unit", 80, 50, 1);
    listener.GetPrototype()->HearingRange = 40.0f;
    listener.GetPrototype()->RadarRange = 40.0f;
    GGameLogic& logic = StartLogic();
    struct Case
    {
        float rain;
        bool heard;
    } cases[] = {
        {0.0f, true}, {10.0f, true} /* 40 x 0.8 = 32 */, {20.0f, false} /* 40 x 0.6 = 24 */, {50.0f, false},
        {80.0f, false}};
    for (const Case& c : cases)
    {
        World().WeatherEffective.Values[GWeatherState::kRain] = c.rain;
        for (int p = 0; p < kPlayerCount; ++p)
            noisy.LastHeardFrame[p] = noisy.LastSpottedByRadarFrame[p] = -1;
        noisy.MadeNoise = noisy.MadeNoiseForRadars = true;
        logic.UpdateUnitHearing(noisy.WorldIdx);
        EXPECT_EQ(noisy.LastHeardFrame[0] == logic.GetFrame(), c.heard) << "rain " << c.rain;
        EXPECT_EQ(noisy.LastSpottedByRadarFrame[0], logic.GetFrame()) << "rain " << c.rain;
        EXPECT_FALSE(noisy.MadeNoise);
    }
}

TEST_F(SightTest, RelationTable)
{
    Teams({1, 1, 2});
    GUnit& own = Put("units/Squaddie.unit", 50, 50, 0);
    GUnit& ally = Put("units/Squaddie.unit", 52, 50, 1);
    GUnit& enemy = Put("units/Squaddie.unit", 54, 50, 2);
    GUnit& abandoned = Put("units/Battle Tank.unit", 60, 50, 2);
    GUnit& allyFlag = Put("units/Flag.unit", 70, 50, 1);
    GUnit& enemyHouse = Put("units/House.unit", 90, 50, 2);
    GUnit& allyHouse = Put("units/House.unit", 110, 50, 1);
    GGameLogic& logic = StartLogic();
    abandoned.Abandoned = true;
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    const int32 freeSlot = World().UnitHeap.GetCount() + 3;
    struct Case
    {
        const char* what;
        int32 unit;
        int32 expected;
    } cases[] = {
        {"own", own.WorldIdx, 1},
        {"ally", ally.WorldIdx, 0},
        {"enemy", enemy.WorldIdx, -1},
        {"abandoned", abandoned.WorldIdx, 3},
        {"an ally's flag counts as own", allyFlag.WorldIdx, 1},
        {"enemy building", enemyHouse.WorldIdx, -1},
        {"ally building", allyHouse.WorldIdx, 0},
        {"free slot", freeSlot, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.GetUnitRelation(c.unit, 0), c.expected) << c.what;
    enemyHouse.SeenByPlayer[0] = false;
    EXPECT_EQ(logic.GetUnitRelation(enemyHouse.WorldIdx, 0), 3) << "an unseen building";
    enemy.SeemsToBeCivilByPlayer[0] = true;
    EXPECT_EQ(logic.GetUnitRelation(enemy.WorldIdx, 0), 3) << "taken for a civilian";
    World().GetPlayer(2).ControllerType = CONTROLLER_NONE;
    enemy.SeemsToBeCivilByPlayer[0] = false;
    EXPECT_EQ(logic.GetUnitRelation(enemy.WorldIdx, 0), 3) << "owner of controller type 2";
}

// --- Explosions ------------------------------------------------------------------------------

TEST_F(SightTest, ExplosionFallsOffLinearlyAndSparesTheRadiusAndTheSource)
{
    GUnit& centre = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& half = Put("units/Squaddie.unit", 55, 50, 1);
    GUnit& edge = Put("units/Squaddie.unit", 60, 50, 1);
    GUnit& source = Put("units/Battle Tank.unit", 50, 45, 1);
    GGameLogic& logic = StartLogic();
    const float before = source.HP;
    for (GUnit* unit : {&centre, &half, &edge})
        unit->Invulnerable = false;
    logic.ApplyExplosion(50.0f, -1, source.WorldIdx, 50, 0, 50, 10.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(centre.HP, half.HP) << "full damage at the centre";
    EXPECT_LT(half.HP, 1.0f);
    EXPECT_FLOAT_EQ(1.0f - half.HP, 0.5f * (1.0f - centre.HP)) << "half way, half the damage";
    EXPECT_EQ(edge.HP, 1.0f) << "exactly at the radius is not hit";
    EXPECT_EQ(source.HP, before) << "never its own explosion";
    // Outside the map nothing happens.
    const float hp = half.HP;
    logic.ApplyExplosion(50.0f, -1, -1, -1.0f, 0, 50, 100.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(half.HP, hp);
}

TEST_F(SightTest, ExplosionHitsBuildingsBySizeAndKeepsInsideAndOutsideApart)
{
    GUnit& house = Put("units/House.unit", 50, 50, 1);
    GUnit& inside = Put("units/Squaddie.unit", 100, 100, 1);
    GUnit& outside = Put("units/Squaddie.unit", 100, 103, 1);
    GGameLogic& logic = StartLogic();
    // The house at 50 has size 5: its edge is 8 - 5 = 3 from the blast.
    const float houseHp = house.HP;
    logic.ApplyExplosion(10.0f, -1, -1, 58, 0, 50, 4.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(house.HP, houseHp) << "the size circle reaches into the radius";
    // An interior around (100, 100).
    GArray<GLineSection> square;
    const float corners[5][2] = {{98, 98}, {102, 98}, {102, 102}, {98, 102}, {98, 98}};
    for (int i = 0; i < 4; ++i)
    {
        GLineSection edge;
        edge.x1 = corners[i][0];
        edge.y1 = corners[i][1];
        edge.x2 = corners[i + 1][0];
        edge.y2 = corners[i + 1][1];
        square.Add(edge);
    }
    World().GetObstacleBlocks().Add(0, 0, 0x400, square);
    logic.ApplyExplosion(10.0f, -1, -1, 100, 0.5f, 101.5f, 5.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(inside.HP, 1.0f) << "a grenade inside hurts the unit inside";
    EXPECT_EQ(outside.HP, 1.0f) << "and not the one next to the wall";
    const float hp = inside.HP;
    logic.ApplyExplosion(10.0f, -1, -1, 100, 0.5f, 104.0f, 5.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(outside.HP, 1.0f);
    EXPECT_EQ(inside.HP, hp) << "a blast outside stays outside";
}

// --- Buildings with models --------------------------------------------------------------------

// The sight fixture with building models: a house and a hangar of size 5,
// each a closed box 8 wide and 3 high with a "*collision" hull of the same
// box; the hangar's model also has a "#Vision" mesh inside, a box 6 long
// along x at heights 0.5 to 1, whose corners are its interior points.
class BuildingSightTest : public SightTest
{
protected:
    void Started() override
    {
        SightTest::Started();
        auto& hangar = Prototypes.Add<GPBuildingUnit>("units/Hangar.unit", 1000.0f, ARMORTYPE_HEAVYARMOURED_VEHICLE,
                                                      UNITTYPE_ERROR);
        hangar.UnitSize = 5.0f;
        hangar.BuildingType = BUILDINGTYPE_HANGAR;
        hangar.ModelHandle = BuildingModel("hangar", true);
        Prototypes.ByName["units/House.unit"]->ModelHandle = BuildingModel("house", false);
    }
    // Sources are authored z-up in 1/150 of a world unit.
    uint32 BuildingModel(const char* name, bool vision)
    {
        G4DPModel model;
        GModelWriters::AddSolidBox(model, {-600, -600, 0, 600, 600, 450}, "grey.mat");
        if (vision)
        {
            GModelWriters::AddNode(model, "#Vision", 0).Mesh = GModelWriters::NewMesh({"grey.mat"});
            GModelWriters::AddBox(*model.Nodes[2].Mesh, {-450, -75, 75, 450, 75, 150});
        }
        std::filesystem::create_directories(Dir / "units");
        const std::string file = std::string("units/") + name + ".4dp";
        EXPECT_TRUE(GModelWriters::Save(Dir / file, model));
        uint32 handle = 0;
        Engine->LoadModelPrototype(handle, file.c_str(), 1.0f / 150.0f, nullptr, 0, false);
        EXPECT_NE(handle, 0u) << name;
        return handle;
    }
};

// Shots take the strict sight line (the units' door to the logic): a unit
// hides a target only beyond its size, so one inside a house is seen; a
// hangar hides whatever it covers.
TEST_F(BuildingSightTest, InStrictModeAUnitHidesOnlyWhatLiesBeyondItsSizeAHangarHidesAll)
{
    GUnit& house = Put("units/House.unit", 60, 40, 2);
    GUnit& hangar = Put("units/Hangar.unit", 60, 80, 2);
    GUnit& atHouse = Put("units/Squaddie.unit", 40, 40, 0);
    GUnit& atHangar = Put("units/Squaddie.unit", 40, 80, 0);
    ASSERT_NE(house.GetModel(), nullptr);
    ASSERT_NE(hangar.GetModel(), nullptr);
    GGameLogic& logic = StartLogic();
    // Buildings reach the near lists through the world's list of units
    // off the grid, made each frame.
    World().RefreshUngriddedUnits();
    for (GUnit* observer : {&atHouse, &atHangar})
        observer->RefreshNearUnits(40.0f);
    struct Case
    {
        const char* what;
        GUnit* observer;
        float x, dz;
        bool strict, clear;
    } cases[] = {
        {"inside the house", &atHouse, 60, 0, true, true},
        {"inside the house, not strict", &atHouse, 60, 0, false, false},
        {"behind its far wall, within its size", &atHouse, 64.5f, 0, true, true},
        {"beyond its size", &atHouse, 66, 0, true, false},
        {"beside the house", &atHouse, 60, 8, true, true},
        {"inside the hangar", &atHangar, 60, 0, true, false},
        {"inside the hangar, not strict", &atHangar, 60, 0, false, false},
        {"beside the hangar", &atHangar, 60, 8, true, true},
    };
    for (const Case& c : cases)
    {
        const GPoint3& at = c.observer->Pos;
        const GVector3 eye(at.x, at.y + 4.0f / 3.0f, at.z), target(c.x, 1.0f, at.z + c.dz);
        EXPECT_EQ(logic.LineOfSight(c.observer->WorldIdx, -1, eye, target, false, false, c.strict), c.clear)
            << c.what;
        if (c.strict)
        {
            EXPECT_EQ(GetCombatLogic().LineOfSight(GPoint3(eye.x, eye.y, eye.z), GPoint3(target.x, target.y, target.z),
                                                   c.observer->WorldIdx, -1),
                      c.clear)
                << c.what << " (the units' door)";
        }
    }
    // The building asked to be ignored, or not among the observer's near
    // units, hides nothing.
    const GVector3 eye(40, 4.0f / 3.0f, 80), inside(60, 1, 80);
    EXPECT_TRUE(logic.LineOfSight(atHangar.WorldIdx, hangar.WorldIdx, eye, inside, false, false, true));
    atHangar.NearUnits.Clear();
    EXPECT_TRUE(logic.LineOfSight(atHangar.WorldIdx, -1, eye, inside, false, false, true));
}

// The hangar's interior points are the corners of its model's "#Vision"
// mesh; an ally sees them over the strict sight line past the hangar's own
// walls, but not past a house between them.
TEST_F(BuildingSightTest, AHangarsInteriorIsSeenThroughItsVisionMeshUnlessAHouseStandsBetween)
{
    Teams({1, 1, 2});
    auto& hangar = static_cast<GBuildingUnit&>(Put("units/Hangar.unit", 60, 80, 0));
    ASSERT_EQ(hangar.InteriorVisionPoints.GetCount(), 8);
    for (const GPoint3& p : hangar.InteriorVisionPoints)
    {
        EXPECT_NEAR(std::fabs(p.x - 60.0f), 3.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(p.z - 80.0f), 0.5f, 1e-3f);
        EXPECT_TRUE(std::fabs(p.y - 0.5f) < 1e-3f || std::fabs(p.y - 1.0f) < 1e-3f) << p.y;
    }
    EXPECT_NEAR(hangar.InteriorVisionRadius, std::sqrt(9.25f), 1e-3f);

    GUnit& ally = Put("units/Squaddie.unit", 40, 80, 1);
    ally.Abandoned = false;
    GGameLogic& logic = StartLogic();
    (void)logic;
    ally.RefreshNearUnits(40.0f);
    EXPECT_TRUE(hangar.IsInteriorSeenBy(0));
    EXPECT_FALSE(hangar.IsInteriorSeenBy(2)) << "nor by an enemy";

    Put("units/House.unit", 48, 80, 2);
    World().RefreshUngriddedUnits();
    ally.RefreshNearUnits(40.0f);
    EXPECT_FALSE(hangar.IsInteriorSeenBy(0)) << "every point lies beyond the house's size";
}

// Of the people inside a vehicle only those in a seat open to fire are hit
// by a blast; a hidden unit outside any container is not hit at all.
TEST_F(SightTest, ABlastReachesAPassengerOnlyInASeatOpenToFire)
{
    GUnit& van = Put("units/Van.unit", 50, 50, 1);
    GUnit& window = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& closed = Put("units/Squaddie.unit", 50, 50, 1);
    GUnit& hidden = Put("units/Squaddie.unit", 51, 50, 1);
    GGameLogic& logic = StartLogic();
    auto& carrier = dynamic_cast<GContainerUnit&>(van);
    for (GUnit* passenger : {&window, &closed})
    {
        GStoredUnitProperties stored;
        stored.Idx = passenger->WorldIdx;
        stored.StorePositionIdx = carrier.StorePositions.GetCount();
        GStorePositionProperties seat;
        seat.StoredUnitIdx = carrier.StoredUnits.GetCount();
        seat.Active = true;
        seat.ShootablePosition = passenger == &window;
        carrier.StoredUnits.Add(stored);
        carrier.StorePositions.Add(seat);
        passenger->OwnerUnitIdx = van.WorldIdx;
        passenger->Hidden = true;
    }
    hidden.Hidden = true;
    for (GUnit* unit : {&van, &window, &closed, &hidden})
        unit->Invulnerable = false;
    logic.ApplyExplosion(50.0f, -1, -1, 50, 0, 50, 10.0f, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_LT(window.HP, 1.0f) << "the seat open to fire";
    EXPECT_EQ(closed.HP, 1.0f) << "a closed seat";
    EXPECT_EQ(hidden.HP, 1.0f) << "hidden outside any container";
}

// --- Deaths and the media ratings ------------------------------------------------------------

TEST_F(SightTest, DeathCountsOnceCiviliansByAlliesAndMediaVans)
{
    Teams({1, 1, 2});
    GGameVariables& v = GetGameVariables();
    v.Media_EnemyVehicleKillFactor = 0.0002f;
    v.Media_AllyVehicleKillFactor = -0.0003f;
    v.Media_CivilKill = -0.3f;
    GUnit& vanA = Put("units/Van.unit", 50, 60, 0);
    GUnit& vanB = Put("units/Van.unit", 50, 40, 2);
    GUnit& tank = Put("units/Battle Tank.unit", 50, 50, 2);
    GUnit& civilian = Put("units/Civilian.unit", 150, 150, 5);
    GUnit& civilian2 = Put("units/Civilian.unit", 160, 150, 5);
    GUnit& ally = Put("units/Squaddie.unit", 150, 160, 1);
    GUnit& enemy = Put("units/Squaddie.unit", 160, 160, 2);
    GGameLogic& logic = StartLogic();
    for (int p = 0; p < kPlayerCount; ++p)
        World().GetPlayer(p).IncomeFactor = 1.0f;

    // An enemy tank by two vans: the vehicle factor twice, 1000 x 0.0002 each.
    logic.OnUnitKilled(tank.WorldIdx, -1);
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.4f);
    EXPECT_FLOAT_EQ(World().GetPlayer(2).IncomeFactor, 0.5f) << "its own side: clamped at 0.5";
    logic.OnUnitKilled(tank.WorldIdx, -1);
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.4f) << "once per unit";
    // The rating never passes 1.5.
    tank.UnitDiedEventStarted = false;
    logic.OnUnitKilled(tank.WorldIdx, -1);
    EXPECT_FLOAT_EQ(World().GetPlayer(0).IncomeFactor, 1.5f);

    const int32 killed = logic.CiviliansKilled;
    logic.OnUnitKilled(civilian.WorldIdx, enemy.WorldIdx);
    EXPECT_EQ(logic.CiviliansKilled, killed) << "killed by an enemy of the local player";
    logic.OnUnitKilled(civilian2.WorldIdx, ally.WorldIdx);
    EXPECT_EQ(logic.CiviliansKilled, killed + 1) << "killed by an ally";

    logic.OnUnitKilled(vanA.WorldIdx, -1);
    for (int p = 0; p < kPlayerCount; ++p)
        EXPECT_EQ(World().GetPlayer(p).IncomeFactor, 0.5f) << "a killed van resets the rating " << p;
    (void)vanB;
}

