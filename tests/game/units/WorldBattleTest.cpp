// The world's battle estimates, kill records, experience and hero ranks,
// and a short firefight that must run the same twice.

#include "game/units/CombatTestSupport.h"
#include "game/units/WorldStateHash.h"

namespace
{
// Runs the world's combat bookkeeping on small hand-placed groups of units and compares the
// results with numbers worked out by hand. The fixture first clears the damage table and fills in
// two pairs, so the firepower figures in the tests follow from those two factors. List turns units
// into the index arrays that the estimate calls take. Firefight seeds the generator, creates both
// sides, then each frame gives idle units a target through Nearest, steps the world and stores a
// state hash. The last test compares two such hash series frame by frame.
class WorldBattleTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        GWorld& world = World();
        for (int row = 0; row < kDamageRows; ++row)
            for (int column = 0; column < kDamageColumns; ++column)
                world.DamageTable[row][column] = 0.0f;
        // Bullets hurt manpower at factor 1 and AP hurts heavy armour at factor 2; every other
        // pair stays 0. A test that needs another weapon or armour type must add its own entry.
        world.DamageTable[ARMORTYPE_MANPOWER][WEAPONTYPE_BULLET] = 1.0f;
        world.DamageTable[ARMORTYPE_HEAVYARMOURED_VEHICLE][WEAPONTYPE_AP] = 2.0f;
    }
    // Two squads of three and a tank each, every unit shooting at the
    // nearest enemy: the state hash after each frame.
    std::vector<uint64> Firefight(int frames)
    {
        GWorld& world = World();
        // Seeded before the units are created, so that any random draws during creation repeat as
        // well.
        world.SetRandomSeed(4321);
        // Both runs start at the same logic frame: units stamp frames into
        // their records.
        Frames.Frame = 1000;
        const char* squad[] = {"units/Rifleman.unit", "units/Machine Gunner.unit", "units/Grenadier.unit",
                               "units/Tank.unit"};
        // Each side stands in a row at x = 40, 46, 52 and 58, with 25 between the rows. The
        // creation order is fixed, since the state hash walks the heap slot by slot.
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 4; ++i)
                Create(squad[i], 40.0f + 6.0f * float(i), side == 0 ? 30.0f : 55.0f, side);
        std::vector<uint64> hashes;
        for (int frame = 0; frame < frames; ++frame)
        {
            for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
            {
                GUnit* unit = world.GetUnit(i);
                // Only a living unit whose first gunner has no target gets an order, so an attack
                // under way is not restarted. The empty check must come before gunner 0 is read.
                if (unit != nullptr && !unit->Dying && !unit->GetGunners().IsEmpty() &&
                    unit->GetGunners()[0]->ShotTarget == nullptr)
                    if (const GUnit* enemy = Nearest(*unit))
                        Attack(*unit, *enemy);
            }
            Step();
            // Hashed after the step, so entry 0 is the state at the end of the first frame, not
            // the starting position.
            hashes.push_back(WorldStateHash(world));
        }
        return hashes;
    }
    // Scans the whole heap and returns null when no enemy is left. The comparison is strict, so of
    // two equally near enemies the lower slot wins and the choice repeats between runs. Teams are
    // not looked at: any other player's unit is an enemy.
    const GUnit* Nearest(const GUnit& unit)
    {
        const GUnit* best = nullptr;
        float bestDistance = 1.0e9f;
        for (int32 j = 0; j < World().UnitHeap.GetCount(); ++j)
        {
            const GUnit* enemy = World().GetUnit(j);
            // Projectiles share the heap with the other units and have to be passed over as
            // targets.
            if (enemy == nullptr || enemy->Dying || enemy->Player == unit.Player ||
                enemy->GetPrototype()->IsProjectile())
                continue;
            // Distances are compared squared and on the ground plane; height plays no part.
            const float dx = enemy->Pos.x - unit.Pos.x, dz = enemy->Pos.z - unit.Pos.z;
            if (dx * dx + dz * dz < bestDistance)
            {
                bestDistance = dx * dx + dz * dz;
                best = enemy;
            }
        }
        return best;
    }
    GArray<int32> List(std::initializer_list<const GUnit*> units)
    {
        GArray<int32> list;
        for (const GUnit* unit : units)
            list.Add(unit->WorldIdx);
        return list;
    }
};
} // namespace

TEST_F(WorldBattleTest, FirepowerCountsShotsPerCycleAndNeedsAmmunition)
{
    GGameVariables& variables = GetGameVariables();
    // A burst of 20 frames at one shot every 2 frames gives the 10 shots expected below; the
    // reload of 10 makes the cycle 30 frames, or 2 damage per frame.
    variables.ContinuousShotPeriod = 20.0f;
    GPGunner& gun = *Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0];
    gun.ContinuousShot = true;
    gun.ReshotTime = 2;
    gun.ReloadTime = 10;
    gun.ShotDelay = 0;
    gun.Damage = 6.0f;
    GUnit& gunner = Create("units/Machine Gunner.unit", 10.0f, 10.0f, 0);
    // Left unset on purpose of the check: GetFirepower has to write the rows, not add to what they
    // hold.
    float firepower[kDamageRows];
    World().GetFirepower(List({&gunner}), firepower, false, false, false);
    // 10 shots of 6 every 2 x 10 + 10 frames.
    EXPECT_FLOAT_EQ(firepower[ARMORTYPE_MANPOWER], 10.0f * 6.0f / 30.0f);
    EXPECT_FLOAT_EQ(firepower[ARMORTYPE_HEAVYARMOURED_VEHICLE], 0.0f);

    GUnit& tank = Create("units/Tank.unit", 20.0f, 10.0f, 0);
    World().GetFirepower(List({&gunner, &tank}), firepower, false, false, false);
    // Table factor 2 times 40 damage per 30 frames, about 2.67. The gunner in the list adds
    // nothing to this row, because bullets have factor 0 against it.
    EXPECT_FLOAT_EQ(firepower[ARMORTYPE_HEAVYARMOURED_VEHICLE], 2.0f * 40.0f / 30.0f);

    gunner.GetGunners()[0]->Ammo = 0.0f;
    World().GetFirepower(List({&gunner}), firepower, false, false, false);
    // The array still held 2 from the call before, so a 0 here also shows that old results are
    // overwritten.
    EXPECT_FLOAT_EQ(firepower[ARMORTYPE_MANPOWER], 0.0f);
    // Hidden units count only when asked for; dying ones never.
    tank.Hidden = true;
    World().GetFirepower(List({&tank}), firepower, false, false, false);
    EXPECT_FLOAT_EQ(firepower[ARMORTYPE_HEAVYARMOURED_VEHICLE], 0.0f);
    // The first of the three flags is the one that lets hidden units count.
    World().GetFirepower(List({&tank}), firepower, true, false, false);
    EXPECT_GT(firepower[ARMORTYPE_HEAVYARMOURED_VEHICLE], 0.0f);
}

TEST_F(WorldBattleTest, StrengthAndBestFirepowerAgainstEnemies)
{
    GUnit& tank = Create("units/Tank.unit", 20.0f, 10.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 30.0f, 10.0f, 1);
    GUnit& enemyTank = Create("units/Tank.unit", 40.0f, 10.0f, 1);
    // Half health lowers the tank's strength below but not its head count: it still counts as one
    // whole unit.
    enemyTank.HP = 0.5f;
    float counts[kDamageRows];
    World().CountUnitsByArmorType(counts, List({&soldier, &enemyTank, &tank}));
    EXPECT_FLOAT_EQ(counts[ARMORTYPE_HEAVYARMOURED_VEHICLE], 2.0f);
    EXPECT_FLOAT_EQ(counts[ARMORTYPE_MANPOWER], 1.0f);

    float firepower[kDamageRows] = {};
    float strength[kDamageRows] = {};
    World().GetSideStrength(List({&tank}), List({&soldier, &enemyTank}), firepower, strength, false, false, false);
    EXPECT_FLOAT_EQ(strength[ARMORTYPE_MANPOWER], 100.0f);
    EXPECT_FLOAT_EQ(strength[ARMORTYPE_HEAVYARMOURED_VEHICLE], 500.0f);
    const GBattleEstimate estimate = World().EstimateBattle(List({&tank}), List({&soldier, &enemyTank}), false, false);
    // The sum of the two enemy strengths above, 100 + 500.
    EXPECT_FLOAT_EQ(estimate.Unhurtable, 600.0f);

    // The tank's gun only hurts the enemy tank; the AI's bravery for the
    // weapon class scales it.
    GetGameVariables().AIGroupWeaponBravery[WEAPONTYPE_AP] = 0.5f;
    // The 20 is the gun's 40 damage scaled by the bravery of 0.5; the leading 2 is the table's
    // factor for AP against heavy armour.
    EXPECT_FLOAT_EQ(World().GetBestFirepowerAgainst(tank.WorldIdx, List({&soldier, &enemyTank}), 2.0f),
                    2.0f * 20.0f / 30.0f / 2.0f);
    enemyTank.Hidden = true;
    soldier.Dying = true;
    // With one enemy hidden and the other dying, nobody in the list is left to shoot at.
    EXPECT_FLOAT_EQ(World().GetBestFirepowerAgainst(tank.WorldIdx, List({&soldier, &enemyTank}), 2.0f), 0.0f);
}

// The AI weighs one unit by its own armour row of two per-row vectors; an
// index that names no live unit weighs nothing.
TEST_F(WorldBattleTest, ArmorTypeRatioReadsTheUnitsRow)
{
    GUnit& tank = Create("units/Tank.unit", 20.0f, 10.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 30.0f, 10.0f, 1);
    float a[kDamageRows] = {};
    float b[kDamageRows] = {};
    for (int32 row = 0; row < kDamageRows; ++row)
    {
        // Row r holds r + 1 in one vector and 4 in the other, so each row has its own ratio, (r +
        // 1) / 4, and reading a wrong row shows.
        a[row] = float(row + 1);
        b[row] = 4.0f;
    }
    const struct
    {
        int32 Index;
        float Ratio;
    } cases[] = {
        {tank.WorldIdx, float(ARMORTYPE_HEAVYARMOURED_VEHICLE + 1) / 4.0f},
        {soldier.WorldIdx, float(ARMORTYPE_MANPOWER + 1) / 4.0f},
        {-1, 0.0f},
        {soldier.WorldIdx + 100, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(World().GetArmorTypeRatio(c.Index, a, b), c.Ratio) << c.Index;
}

TEST_F(WorldBattleTest, KillsCountOnlyAgainstEnemiesAndOwnVehicles)
{
    GWorld& world = World();
    // Players 1 and 2 share a team and player 0 stands against them. The victim is player 1's in
    // each case, so a killer of player 2 is an ally.
    world.GetPlayer(0).Team = 1;
    world.GetPlayer(1).Team = 2;
    world.GetPlayer(2).Team = 2;
    const struct
    {
        const char* Victim;
        int32 Killer, LastController;
        int32 InfantryKilled, InfantryLost, VehiclesKilled, VehiclesLost;
    } cases[] = {
        {"units/Rifleman.unit", 0, 1, 1, 1, 0, 0},
        {"units/Rifleman.unit", 2, 1, 0, 1, 0, 0},  // an ally
        {"units/Rifleman.unit", -1, 1, 0, 1, 0, 0}, // nobody
        {"units/Tank.unit", 0, 1, 0, 0, 1, 1},
        {"units/Tank.unit", 0, 0, 0, 0, 0, 0}, // captured
    };
    for (const auto& c : cases)
    {
        // The counters add up over kills, so they are cleared before each case to let the table
        // hold plain counts.
        for (int player = 0; player < 3; ++player)
            world.GetPlayer(player).InfantryKilled = world.GetPlayer(player).InfantryLost =
                world.GetPlayer(player).VehiclesKilled = world.GetPlayer(player).VehiclesLost = 0;
        GUnit& victim = Create(c.Victim, 30.0f, 30.0f, 1);
        // This decides the last case: a tank last controlled by its killer's own player counts
        // neither as a kill nor as a loss.
        victim.LastControllingPlayer = c.LastController;
        GUnit* killer = c.Killer >= 0 ? &Create("units/Rifleman.unit", 40.0f, 30.0f, c.Killer) : nullptr;
        world.RecordKill(killer != nullptr ? killer->WorldIdx : -1, victim.WorldIdx);
        // With no killer, player 0's counters are read instead and must have stayed at 0.
        const int32 killerPlayer = c.Killer >= 0 ? c.Killer : 0;
        EXPECT_EQ(world.GetPlayer(killerPlayer).InfantryKilled, c.InfantryKilled) << c.Victim << c.Killer;
        EXPECT_EQ(world.GetPlayer(1).InfantryLost, c.InfantryLost) << c.Victim << c.Killer;
        EXPECT_EQ(world.GetPlayer(killerPlayer).VehiclesKilled, c.VehiclesKilled) << c.Victim << c.Killer;
        EXPECT_EQ(world.GetPlayer(1).VehiclesLost, c.VehiclesLost) << c.Victim << c.Killer;
        world.RemoveUnit(victim.WorldIdx);
        if (killer != nullptr)
            world.RemoveUnit(killer->WorldIdx);
    }
    // An index with no unit behind it: the call only has to return.
    world.RecordKill(0, 999);
}

TEST_F(WorldBattleTest, ExperienceGoesOnlyToEnemiesOfTheVictim)
{
    GWorld& world = World();
    // Players 0 and 1 are allies here; player 2 is given no team and serves as the enemy.
    world.GetPlayer(0).Team = 1;
    world.GetPlayer(1).Team = 1;
    // Infantry scales what it earns by its type's factor.
    GetGameVariables().RangerXPModifier = 1.0f;
    GUnit& attacker = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GUnit& ally = Create("units/Rifleman.unit", 20.0f, 10.0f, 1);
    GUnit& enemy = Create("units/Rifleman.unit", 30.0f, 10.0f, 2);
    world.AwardExperience(attacker.WorldIdx, ally.WorldIdx, 30.0f);
    EXPECT_FLOAT_EQ(attacker.XP, 0.0f);
    world.AwardExperience(attacker.WorldIdx, enemy.WorldIdx, 30.0f);
    EXPECT_FLOAT_EQ(attacker.XP, 30.0f);
    // An abandoned unit earns its attacker nothing even when it is an enemy's, so the total stays
    // at 30.
    enemy.Abandoned = true;
    world.AwardExperience(attacker.WorldIdx, enemy.WorldIdx, 30.0f);
    EXPECT_FLOAT_EQ(attacker.XP, 30.0f);
    // A hit awards the hit points taken.
    enemy.Abandoned = false;
    enemy.TakeDamage(25.0f, WEAPONTYPE_BULLET, attacker.WorldIdx, 0, attacker.Pos, 0, 1.0f);
    // 30 from the direct award plus 25 for the damage dealt.
    EXPECT_NEAR(attacker.XP, 55.0f, 1e-4f);
}

TEST_F(WorldBattleTest, HeroRankByKnownSkillsAndPoints)
{
    auto& hero = Prototypes.Add<GPInfantryUnit>("units/Hero.unit", 200.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
    hero.HeroPicture = 1;
    hero.Skills.Branches.Add(GSkillTreeBranch());
    GUnit& unit = Create("units/Hero.unit", 10.0f, 10.0f, 0);
    // The hero starts with a copy of its prototype's tree; this one is
    // built here.
    unit.Skills.Branches.Clear();
    // Three branches of three skills, nine in all.
    for (int b = 0; b < 3; ++b)
    {
        GSkillTreeBranch branch;
        for (int s = 0; s < 3; ++s)
            branch.Skills.Add(GSkill{SKILL_PERCEPTION, 1, 1.0f, false});
        unit.Skills.Branches.Add(branch);
    }
    const struct
    {
        // Known skills and unspent points count alike. The results fit 1 + (known + points) / 3,
        // rounded down: 4 + 1 gives rank 2, and 8 + 1 gives rank 4, the same as 9 + 0.
        int Known, Points, Rank;
    } cases[] = {{0, 0, 1}, {2, 0, 1}, {4, 1, 2}, {6, 0, 3}, {8, 0, 3}, {8, 1, 4}, {9, 0, 4}};
    for (const auto& c : cases)
    {
        // Marks the first Known skills in branch order: index 5 is skill 2 of branch 1.
        for (int i = 0; i < 9; ++i)
            unit.Skills.Branches[i / 3].Skills[i % 3].Available = i < c.Known;
        unit.SkillPoints = c.Points;
        EXPECT_EQ(World().GetHeroRank(unit), c.Rank) << c.Known << "+" << c.Points;
    }
    // A vehicle has the best rank of those it carries; a soldier none.
    GUnit& tank = Create("units/Tank.unit", 20.0f, 10.0f, 0);
    EXPECT_EQ(World().GetHeroRank(tank), 0);
    // Setting the passenger's owner index is enough to count as carried. The hero still has the
    // nine known skills of the last case, hence rank 4.
    unit.OwnerUnitIdx = tank.WorldIdx;
    EXPECT_EQ(World().GetHeroRank(tank), 4);
    EXPECT_EQ(World().GetHeroRank(Create("units/Rifleman.unit", 30.0f, 10.0f, 0)), 0);
}

TEST_F(WorldBattleTest, AlertReachesTheMembersGroup)
{
    GUnit& member = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GUnit& other = Create("units/Rifleman.unit", 20.0f, 10.0f, 1);
    World().AlertAIGroup(member.WorldIdx, other.WorldIdx);
    // The member has been given no AI group yet, so there is nobody to alert.
    EXPECT_TRUE(Logic->Marked.empty());
    member.AIGroup = 3;
    World().AlertAIGroup(member.WorldIdx, other.WorldIdx);
    ASSERT_EQ(Logic->Marked.size(), 1u);
    // The mark pairs the member's group with the index of the other unit, not with the member's
    // own.
    EXPECT_EQ(Logic->Marked[0], std::make_pair(3, other.WorldIdx));
}

TEST_F(WorldBattleTest, FirefightRunsTheSameTwice)
{
    // Scatter and spread are turned up so that the shooting depends on the random generator;
    // without that, a wrongly restored seed could pass unnoticed.
    GetGameVariables().OptimumRangeScatter = 0.3f;
    Prototypes.ByName["units/Rifleman.unit"]->Gunners[0]->ShotSpread = 2.0f;
    const std::vector<uint64> first = Firefight(150);
    // Counted before the world is emptied for the second run. Every filled slot counts, dying
    // units and projectiles included.
    const int32 survivors = [&] {
        int32 count = 0;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            count += World().GetUnit(i) != nullptr;
        return count;
    }();
    // The second run must start from an empty heap, or leftover units would join the fight and
    // change the hashes.
    World().RemoveAllUnits();
    Kinds.Launched.clear();
    const std::vector<uint64> second = Firefight(150);
    // Checked first because the loop below indexes both series by the length of the first.
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first differing frame, which is where the two runs began to drift apart.
    for (size_t frame = 0; frame < first.size(); ++frame)
        ASSERT_EQ(first[frame], second[frame]) << "frame " << frame;
    // Something happened: units were hurt or died.
    EXPECT_NE(first.front(), first.back());
    EXPECT_GT(survivors, 0);
}
