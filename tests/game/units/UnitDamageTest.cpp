// The damage model: armour by the side hit, the floor that always gets
// through, shares of a burst, the received-damage caps, wrecks and
// non-usable vehicles, the damage and kill rates, dying, and gunner
// changes and the braking driver.

#include "game/units/CombatTestSupport.h"
#include "game/world/state/Campaign.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/UnitLogic.h"

namespace
{
constexpr float kDegree = 0.017453292f;

// Fixture shared by the tests below. It builds on CombatTest for the world, the prototypes and the
// recording Logic, and adds one helper that turns a hit into a number of hit points. Tests set
// global game variables and edit shared prototypes before they create units, so the order of those
// steps matters within each test.
class UnitDamageTest : public CombatTest
{
protected:
    // Hit points lost by the unit for one hit.
    float Lost(GUnit& unit, float damage, GWeaponType weapon, int32 attacker, const GPoint3& from, int32 side,
               float share = 1.0f)
    {
        // HP is a fraction of the unit's maximum, not a count of hit points, so the loss is the
        // difference of two fractions scaled by GetMaxHP. A tank of 1000 hit points going from 1.0
        // to 0.87 has lost 130. The loss reflects what was really taken off HP, so a hit that
        // turns the unit into a wreck or kills it would not show the plain damage here.
        const float before = unit.HP;
        unit.TakeDamage(damage, weapon, attacker, -1, from, side, share);
        return (before - unit.HP) * unit.GetMaxHP();
    }
};
} // namespace

TEST_F(UnitDamageTest, ArmourOfTheSideHit)
{
    // With the floor switched off, only the armour can change the result: 150 received less 20 at
    // the front gives 130, less 5 at the back gives 145. The last argument group of each case is
    // the Side passed on: 0 lets the hit point decide, 1 means the top, and 2 skips armour
    // altogether.
    GetGameVariables().ZeroDamageFactor = 0.0f;
    // Damage 100 AP (x 1.5 = 150) at a tank facing +z at (50, 50); armour
    // front 20, side 10, back 5, top 3.
    const struct
    {
        const char* Name;
        GPoint3 From;
        int32 Side;
        float Lost;
    } cases[] = {
        {"front", {50.0f, 0.0f, 60.0f}, 0, 130.0f},
        {"back", {50.0f, 0.0f, 40.0f}, 0, 145.0f},
        {"side", {60.0f, 0.0f, 50.0f}, 0, 140.0f},
        {"just inside the front arc", {50.0f + 9.9f, 0.0f, 60.0f}, 0, 130.0f},
        {"exactly 45 degrees", {50.0f + 10.0f, 0.0f, 60.0f}, 0, 140.0f},
        {"top", {60.0f, 0.0f, 50.0f}, 1, 147.0f},
        {"no direction", {50.0f, 0.0f, 60.0f}, 2, 150.0f},
    };
    // The two arc cases pin the boundary. Ten units ahead and 9.9 to the side is slightly less
    // than 45 degrees and meets the front armour of 20; ten and ten is exactly 45 degrees and
    // already meets the side armour of 10.
    for (const auto& c : cases)
    {
        // Each case gets a fresh tank at full health and removes it afterwards, so the losses do
        // not add up from case to case and no earlier tank stands on the same spot.
        GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
        EXPECT_NEAR(Lost(tank, 100.0f, WEAPONTYPE_AP, -1, c.From, c.Side), c.Lost, 1e-2f) << c.Name;
        World().RemoveUnit(tank.WorldIdx);
    }
}

TEST_F(UnitDamageTest, FloorAndSharesOfTheArmour)
{
    // A factor of 1 makes received damage equal to the damage dealt, so the table can be checked
    // by hand. Front armour of 50 is more than the first hit can beat, which is what brings the
    // floor into play.
    GetGameVariables().Damage_AP_To_HeavyArmour = 1.0f;
    Prototypes.ByName["units/Tank.unit"]->FrontArmor = 50.0f;
    const GPoint3 front(50.0f, 0.0f, 60.0f);
    // The share scales the armour as well as the damage. For 100 at a share of 0.25, 25 arrive and
    // meet 50 x 0.25 = 12.5 of armour, leaving 12.5. Against the full armour of 50 only the floor
    // of 2.5 would get through. The floor is a part of the received damage, so a weapon with a
    // factor of 0 still does nothing.
    const struct
    {
        float Damage, Share;
        GWeaponType Weapon;
        float Lost;
    } cases[] = {
        {10.0f, 1.0f, WEAPONTYPE_AP, 1.0f},     // ZeroDamageFactor 0.1 of 10
        {100.0f, 0.25f, WEAPONTYPE_AP, 12.5f},  // 25 received, armour 12.5
        {40.0f, 1.0f, WEAPONTYPE_FIRE, 0.0f},   // no fire in the table
        {40.0f, 1.0f, WEAPONTYPE_BULLET, 0.0f}, // nor bullets against heavy armour
    };
    for (const auto& c : cases)
    {
        GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
        EXPECT_NEAR(Lost(tank, c.Damage, c.Weapon, -1, front, 0, c.Share), c.Lost, 1e-3f) << c.Damage;
        World().RemoveUnit(tank.WorldIdx);
    }
    // Fire and wrecks ignore armour.
    GetGameVariables().Damage_Incendiary_To_HeavyArmour = 1.0f;
    // One tank takes both hits, because Lost measures from the HP it finds: the first 40 come off
    // a full tank and the next 40 off what is left. Front armour is still 50 here, so any use of
    // it would cut both losses to the floor of 4.
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
    EXPECT_NEAR(Lost(tank, 40.0f, WEAPONTYPE_FIRE, -1, front, 0), 40.0f, 1e-3f);
    // The flag is set by hand to reach the wreck rule alone, without the damage and the HP changes
    // that normally lead to it.
    tank.IsWreck = true;
    EXPECT_NEAR(Lost(tank, 40.0f, WEAPONTYPE_AP, -1, front, 0), 40.0f, 1e-3f);
}

TEST_F(UnitDamageTest, ReceivedDamageCaps)
{
    // ComputeReceivedDamage only returns a figure and leaves HP as it is, so one soldier serves
    // for the whole sequence. His state does carry over from step to step, which makes the order
    // of the assignments part of the test.
    GGameVariables& variables = GetGameVariables();
    variables.DamageMultiplier_ProneInfantry = 0.5f;
    variables.Damage_Gas_To_ManPower = 1.0f;
    GUnit& soldier = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    const GPoint3 from(50.0f, 0.0f, 60.0f);
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, -1, 0), 10.0f);
    // Lying halves bullets and gas through the prone multiplier of 0.5, while HE keeps its full
    // 10. The gas mask then brings gas from 5 down to 0, whatever the posture does.
    soldier.UnitStateProperties.ActiveState = UNITSTATE_LAY;
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, -1, 0), 5.0f);
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_HE, from, -1, 0), 10.0f);
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_GAS, from, -1, 0), 5.0f);
    soldier.PassiveEquipments.GasMask = true;
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_GAS, from, -1, 0), 0.0f);
    // An attacker with the precise shot skill is not capped by a crew seat.
    auto& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 200.0f, ARMORTYPE_SOFT_VEHICLE, UNITTYPE_APC);
    // The crew factor of 0.25 turns 10 into 2.5 for a soldier whose owner is this vehicle.
    truck.DamageModifierOfExposedCrew = 0.25f;
    GUnit& carrier = Create("units/Truck.unit", 50.0f, 50.0f, 1);
    // He has to stand up first. Left lying, the prone multiplier would also apply to the bullet
    // and the crew factor could not be seen alone.
    soldier.UnitStateProperties.ActiveState = UNITSTATE_NORMAL;
    soldier.OwnerUnitIdx = carrier.WorldIdx;
    GUnit& sniper = Create("units/Rifleman.unit", 50.0f, 70.0f, 0);
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, sniper.WorldIdx, 0), 2.5f);
    // The skill is added to the sniper already in the world, and the same query is repeated with
    // nothing else changed. The step from 2.5 to 10 is therefore due to the skill alone.
    GSkillTreeBranch branch;
    branch.Skills.Add(GSkill{SKILL_PRECISE_SHOT, 1, 1.0f, true});
    sniper.Skills.Branches.Add(branch);
    EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, sniper.WorldIdx, 0), 10.0f);
}

// A soldier in a cover point takes at most the cover's reduction factor
// (plus the attacker's precision bonus) of what strikes from within the
// protected arc; a heavy bullet is judged by where its shooter stands; a
// precise shot and anything from behind pass untouched.
TEST_F(UnitDamageTest, ACoverPointCapsWhatComesFromItsFront)
{
    // The cover is a unit like any other and belongs to no player (-1). Its prototype carries the
    // reduction factor, while the front point sits on the unit itself.
    auto& prototype = Prototypes.Add<GPCoverpointUnit>("units/Cover.unit", 1.0f, ARMORTYPE_CONCRETE, UNITTYPE_ERROR);
    prototype.DamageReductionFactor = 0.2f;
    GetGameVariables().Damage_HB_To_ManPower = 1.0f;
    // Facing +z: the protected arc is everything in front of its front
    // point.
    auto& cover = dynamic_cast<GCoverpointUnit&>(Create("units/Cover.unit", 50.0f, 50.0f, -1, 0.0f));
    // The front point is placed by hand, two units ahead of the cover along +z. Points at z = 60
    // and z = 80 lie beyond it and count as in front; z = 40 and z = 20 lie behind.
    cover.CoverFrontPosition = GPoint3(50.0f, 0.0f, 52.0f);
    GUnit& soldier = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    GUnit& front = Create("units/Rifleman.unit", 50.0f, 80.0f, 0);
    GUnit& behind = Create("units/Rifleman.unit", 50.0f, 20.0f, 0);
    GUnit& precise = Create("units/Rifleman.unit", 52.0f, 80.0f, 0);
    GSkillTreeBranch branch;
    branch.Skills.Add(GSkill{SKILL_PRECISE_SHOT, 1, 1.0f, true});
    precise.Skills.Branches.Add(branch);
    const GPoint3 inFront(50.0f, 0.0f, 60.0f), atTheBack(50.0f, 0.0f, 40.0f);
    // The bonus is read from the attacker instead of being written as a number, so the expectation
    // follows the unit's real precision. If it were 0.1, the cap would be 10 x (0.2 + 0.1) = 3.
    const float bonus = front.GetPrecisionBonus();
    const float capped = 10.0f * (0.2f + bonus);
    // Were the factor plus the bonus 1 or more, the capped and the untouched results would both be
    // 10 and the table would prove nothing. The assertion stops the test in that event.
    ASSERT_LT(0.2f + bonus, 1.0f) << "the cap must bite";
    struct Case
    {
        const char* What;
        bool InCover;
        GWeaponType Weapon;
        GPoint3 Point;
        const GUnit* Attacker;
        float Expected;
    };
    // The heavy bullet cases put the hit point and the shooter on opposite sides on purpose.
    // Judging by the hit point would swap their results, so they show that the shooter's position
    // decides. In the last case the cap is 0.2 + 1 = 1.2, above the whole damage, so all 10
    // arrive.
    const Case cases[] = {
        {"no cover", false, WEAPONTYPE_BULLET, inFront, &front, 10.0f},
        {"a hit in front", true, WEAPONTYPE_BULLET, inFront, &front, capped},
        {"a hit at the back", true, WEAPONTYPE_BULLET, atTheBack, &front, 10.0f},
        {"a heavy bullet from a shooter in front", true, WEAPONTYPE_HB, atTheBack, &front, capped},
        {"a heavy bullet from a shooter behind", true, WEAPONTYPE_HB, inFront, &behind, 10.0f},
        {"a precise shot", true, WEAPONTYPE_BULLET, inFront, &precise, 10.0f},
        {"no attacker: a bonus of 1 lifts the cap above the factor", true, WEAPONTYPE_BULLET, inFront, nullptr, 10.0f},
    };
    for (const Case& c : cases)
    {
        // An index of -1 takes the soldier out of cover. He does not move, so being near a cover
        // point is not enough: only CoverUnitIdx links him to it.
        soldier.CoverUnitIdx = c.InCover ? cover.WorldIdx : -1;
        const int32 attacker = c.Attacker != nullptr ? c.Attacker->WorldIdx : -1;
        EXPECT_FLOAT_EQ(soldier.ComputeReceivedDamage(10.0f, c.Weapon, c.Point, attacker, 0), c.Expected) << c.What;
    }
}

// The running campaign's difficulty scales the damage the local player's
// units take: easy and hard by their game variables, normal not at all,
// other players' units never, and nothing without a campaign.
TEST_F(UnitDamageTest, TheCampaignsDifficultyScalesOnlyTheLocalSidesDamage)
{
    // The two multipliers differ from 1 and from each other, so each difficulty gives its own
    // figure for 10 damage: 5 on easy, 10 on normal, 20 on hard.
    GGameVariables& variables = GetGameVariables();
    variables.DamageMultiplier_Easy = 0.5f;
    variables.DamageMultiplier_Hard = 2.0f;
    GUnit& mine = Create("units/Rifleman.unit", 50.0f, 50.0f, 0);
    GUnit& theirs = Create("units/Rifleman.unit", 60.0f, 50.0f, 1);
    // Player 0 is made a person and the local player, which is what puts "mine" under the
    // difficulty. Player 1 is set up as neither, and "theirs" must stay at 10 in every row.
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().SetLocalPlayer(0);
    const GPoint3 from(50.0f, 0.0f, 60.0f);
    struct Case
    {
        int32 Difficulty; // -1: no campaign
        float Mine;
        float Theirs;
    };
    const Case cases[] = {{-1, 10.0f, 10.0f}, {0, 5.0f, 10.0f}, {1, 10.0f, 10.0f}, {2, 20.0f, 10.0f}};
    for (const Case& c : cases)
    {
        GCampaign* campaign = nullptr;
        // The first case passes null, so the damage is computed with no campaign at all. It
        // expects the same figures as normal difficulty.
        if (c.Difficulty >= 0)
        {
            campaign = new GSinglePlayerCampaign("maps/campaign/first.map");
            campaign->SetDifficulty(c.Difficulty);
        }
        ReplaceCurrentCampaign(campaign);
        EXPECT_FLOAT_EQ(mine.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, -1, 0), c.Mine) << c.Difficulty;
        EXPECT_FLOAT_EQ(theirs.ComputeReceivedDamage(10.0f, WEAPONTYPE_BULLET, from, -1, 0), c.Theirs)
            << c.Difficulty;
    }
    // Leaves no campaign running, so no difficulty keeps scaling damage after this test.
    ReplaceCurrentCampaign(nullptr);
}

TEST_F(UnitDamageTest, VehicleBecomesNonUsableThenAWreckThenDies)
{
    // Factor 1 and a floor of 1 let the whole damage through, so the numbers below convert
    // directly: on 1000 hit points, 970 leave a fraction of 0.03.
    GetGameVariables().Damage_AP_To_HeavyArmour = 1.0f;
    GetGameVariables().ZeroDamageFactor = 1.0f;
    GetGameVariables().HardcoreCriticalHP = 0.2f;
    const GPoint3 top(50.0f, 0.0f, 50.0f);
    // A person's tank at 3 % (above HardcoreCriticalHP 10 of 1000 HP)
    // becomes non-usable; a computer player's stays usable.
    for (int32 controller : {CONTROLLER_HUMAN, CONTROLLER_COMPUTER})
    {
        World().GetPlayer(1).ControllerType = controller;
        GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
        tank.TakeDamage(970.0f, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
        EXPECT_NEAR(tank.HP, 0.03f, 1e-5f);
        EXPECT_EQ(tank.NonUsable, controller == CONTROLLER_HUMAN);
        EXPECT_FALSE(tank.IsWreck);
        World().RemoveUnit(tank.WorldIdx);
    }
    // Down to half a hit point: a wreck at 0; a wreck dies only below the
    // negative reserve (0.2 of the maximum).
    World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
    // The index is kept because the tank is gone after Step. From then on it may only be looked up
    // by index, not used through the reference.
    const int32 index = tank.WorldIdx;
    // 1000 - 999.5 leaves half a hit point. Less than one whole point counts as destroyed, so HP
    // is set to 0 and the tank becomes a wreck instead of dying.
    tank.TakeDamage(999.5f, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
    EXPECT_TRUE(tank.IsWreck);
    EXPECT_EQ(tank.HP, 0.0f);
    EXPECT_FALSE(tank.Dying);
    // The wreck goes on taking damage below zero: 100 of 1000 brings it to -0.1, still inside the
    // reserve of 0.2. The next 150 would bring it to -0.25, past the reserve, and only then does
    // it start dying.
    tank.TakeDamage(100.0f, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
    EXPECT_NEAR(tank.HP, -0.1f, 1e-5f);
    EXPECT_FALSE(tank.Dying);
    tank.TakeDamage(150.0f, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
    EXPECT_TRUE(tank.Dying);
    EXPECT_EQ(tank.DyingCounter, 0);
    // Dying is only a mark until the world advances. With a counter of 0, one step is enough to
    // remove the unit.
    Step();
    EXPECT_EQ(World().GetUnit(index), nullptr);
}

TEST_F(UnitDamageTest, DeathAtZeroHitPointsPaysTheKillerOnce)
{
    GetGameVariables().Damage_Bullet_To_ManPower = 1.0f;
    // Players 0 and 2 are allies and player 1 is their enemy. The victim belongs to player 2, so
    // the three killers are an enemy, an ally and the victim's own side; only the enemy earns the
    // 50 money and the kill.
    World().GetPlayer(0).Team = 1;
    World().GetPlayer(1).Team = 2;
    World().GetPlayer(2).Team = 1;
    const struct
    {
        int32 KillerPlayer;
        int32 Money, Kills;
    } cases[] = {{1, 50, 1}, {0, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases)
    {
        GUnit& killer = Create("units/Rifleman.unit", 50.0f, 60.0f, c.KillerPlayer);
        GUnit& victim = Create("units/Rifleman.unit", 50.0f, 50.0f, 2);
        const int32 victimIdx = victim.WorldIdx;
        // Players and their totals outlive the cases, so the test compares differences. Player 2's
        // losses rise by one in every case, whoever fired.
        const int32 money = World().GetPlayer(c.KillerPlayer).Money;
        const int32 kills = World().GetPlayer(c.KillerPlayer).InfantryKilled;
        const int32 lost = World().GetPlayer(2).InfantryLost;
        // A rifleman has 100 hit points, so 99.5 leaves half a point. Unlike the tank, he has no
        // wreck stage: less than one point means HP 0 and dying at once.
        victim.TakeDamage(99.5f, WEAPONTYPE_BULLET, killer.WorldIdx, 0, killer.Pos, 0, 1.0f);
        EXPECT_TRUE(victim.Dying);
        EXPECT_EQ(victim.HP, 0.0f);
        // Further hits, and a second kill, count nothing more.
        victim.TakeDamage(50.0f, WEAPONTYPE_BULLET, killer.WorldIdx, 0, killer.Pos, 0, 1.0f);
        // Both ways into death are tried again, a further hit and a direct StartDying. Without a
        // guard on units that are already dying, either could pay the killer or count the loss
        // twice.
        victim.StartDying(killer.WorldIdx);
        EXPECT_EQ(World().GetPlayer(c.KillerPlayer).Money - money, c.Money) << c.KillerPlayer;
        EXPECT_EQ(World().GetPlayer(c.KillerPlayer).InfantryKilled - kills, c.Kills) << c.KillerPlayer;
        EXPECT_EQ(World().GetPlayer(2).InfantryLost - lost, 1);
        Step();
        EXPECT_EQ(World().GetUnit(victimIdx), nullptr);
        World().RemoveUnit(killer.WorldIdx);
    }
    // Three victims give three entries, although each was hit again and told to die again. The
    // assertion also guards the access to the first entry below.
    ASSERT_EQ(Logic->Killed.size(), 3u);
    EXPECT_EQ(Logic->Killed[0].second, 0) << "the first killer";
}

TEST_F(UnitDamageTest, ScriptCheatsShieldTheVictimsSideAndLetTheAttackersSideKillAtOnce)
{
    GetGameVariables().Damage_Bullet_To_ManPower = 1.0f;
    // The three results a case can expect. Hurt stands for the loss of a plain hit, Unhurt for no
    // loss, and Killed for HP 0 and dying from a hit of only 10.
    enum Outcome
    {
        Hurt,
        Unhurt,
        Killed
    };
    // Shielded and OneShotKill name a player, with -1 for nobody. The attacker belongs to player 1
    // and the victim to player 2, so each cheat is tried on the side it should help and on the
    // other one. The last case sets both and shows that the shield wins.
    const struct
    {
        const char* What;
        int32 Shielded, OneShotKill;
        bool Abandoned, WithAttacker;
        Outcome Result;
    } cases[] = {
        {"no cheat", -1, -1, false, true, Hurt},
        {"the victim's side shielded", 2, -1, false, true, Unhurt},
        {"an abandoned unit is not shielded", 2, -1, true, true, Hurt},
        {"the attacker's side shielded", 1, -1, false, true, Hurt},
        {"the attacker's side kills at once", -1, 1, false, true, Killed},
        {"the victim's side kills at once", -1, 2, false, true, Hurt},
        {"no attacker, no one-shot kill", -1, 1, false, false, Hurt},
        {"shield before one-shot kill", 2, 1, false, true, Unhurt},
    };
    // The first case's loss is the plain hit's.
    float plain = -1.0f;
    for (const auto& c : cases)
    {
        // Both cheats are written in every case, -1 included, so none is left over from the case
        // before.
        Logic->ShieldedPlayer = c.Shielded;
        Logic->OneShotKillPlayer = c.OneShotKill;
        GUnit& attacker = Create("units/Rifleman.unit", 50.0f, 60.0f, 1);
        GUnit& victim = Create("units/Rifleman.unit", 50.0f, 50.0f, 2);
        victim.Abandoned = c.Abandoned;
        // Starting from -1, a match with the current frame below can only come from this hit.
        victim.LastScriptAttackFrame = -1;
        const int32 from = c.WithAttacker ? attacker.WorldIdx : -1;
        const float lost = Lost(victim, 10.0f, WEAPONTYPE_BULLET, from, attacker.Pos, 2);
        // The row without cheats must stay first, because its loss becomes the measure for all
        // Hurt rows. It also has to be above 0: otherwise Hurt and Unhurt would expect the same
        // thing.
        if (plain < 0.0f)
            plain = lost;
        EXPECT_GT(plain, 0.0f);
        EXPECT_EQ(victim.Dying, c.Result == Killed) << c.What;
        if (c.Result == Killed)
            EXPECT_EQ(victim.HP, 0.0f) << c.What;
        else
            EXPECT_NEAR(lost, c.Result == Hurt ? plain : 0.0f, 1e-3f) << c.What;
        // A shielded unit is still marked as attacked for the scripts.
        EXPECT_EQ(victim.LastScriptAttackFrame, int32(GetUnitLogic().GetFrame())) << c.What;
        World().RemoveUnit(victim.WorldIdx);
        World().RemoveUnit(attacker.WorldIdx);
    }
}

TEST_F(UnitDamageTest, TankAtTheHardcoreLimitKeepsItsHitPointsWhenItDies)
{
    // StartDying is called directly, with HP on either side of the limit. On 1000 hit points, 0.5
    // is 500 and is emptied to 0; 0.005 is 5, already under the limit, and is kept as it is.
    const struct
    {
        float HP;
        float After;
    } cases[] = {{0.5f, 0.0f}, {0.005f, 0.005f}};
    for (const auto& c : cases)
    {
        GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
        tank.HP = c.HP;
        // Any value other than 0 would do. It makes visible whether StartDying resets the counter:
        // the emptied tank keeps its 7, the one at the limit goes to 0.
        tank.DyingCounter = 7;
        tank.StartDying(-1);
        EXPECT_FLOAT_EQ(tank.HP, c.After);
        EXPECT_EQ(tank.DyingCounter, c.After == 0.0f ? 7 : 0);
        // Vehicles are counted when they become wrecks, not here.
        EXPECT_EQ(World().GetPlayer(1).VehiclesLost, 0);
        World().RemoveUnit(tank.WorldIdx);
    }
}

TEST_F(UnitDamageTest, BlastOnDestructionSparesTheUnitItself)
{
    // The blast comes from the prototype: 80 damage with a radius of 6. The soldier stands 3 away,
    // half the radius, and loses half the damage, 40 of his 100 hit points.
    auto& depot = Prototypes.Add<GPBuildingUnit>("buildings/Depot.unit", 500.0f, ARMORTYPE_CONCRETE, UNITTYPE_ERROR);
    depot.DamageAtDestroy = 80.0f;
    depot.DamageAtDestroyRadius = 6.0f;
    GUnit& building = Create("buildings/Depot.unit", 50.0f, 50.0f, 1);
    GUnit& soldier = Create("units/Rifleman.unit", 53.0f, 50.0f, 0);
    GetGameVariables().Damage_HE_To_ManPower = 1.0f;
    // The building dies without being hit and without a killer, so the blast must come from dying
    // itself. Excluding its own index keeps the blast from striking the unit that causes it.
    building.StartDying(-1);
    ASSERT_EQ(Logic->AreaHits.size(), 1u);
    EXPECT_EQ(Logic->AreaHits[0].Excluded, building.WorldIdx);
    EXPECT_EQ(Logic->AreaHits[0].Weapon, WEAPONTYPE_HE);
    EXPECT_EQ(Logic->AreaHits[0].Mode, 0);
    EXPECT_NEAR(soldier.HP, 1.0f - 40.0f / 100.0f, 1e-5f);
}

TEST_F(UnitDamageTest, DamageAndKillRates)
{
    GGameVariables& variables = GetGameVariables();
    variables.Damage_AP_To_HeavyArmour = 1.0f;
    // The damage rate is loss per frame: 10 every 20 frames is 0.5, and a burst of 3 deals 30 in 3
    // x 2 + 20 = 26 frames, 1.1538. The kill rate is 4000 divided by the frames needed: ten shots
    // of 20 frames give 4000 / 200 = 20, and the burst's 40.8163 is 4000 / 98.
    const struct
    {
        const char* Name;
        const char* Victim;
        GWeaponType Weapon;
        int32 Burst, Reshot, Reload, Delay;
        float Armour;
        float DamageRate, KillRate;
    } cases[] = {
        {"single shot", "units/Rifleman.unit", WEAPONTYPE_BULLET, 0, 0, 20, 0, 0.0f, 0.5f, 20.0f},
        {"burst of 3", "units/Rifleman.unit", WEAPONTYPE_BULLET, 3, 2, 20, 0, 0.0f, 1.153846f, 40.8163f},
        {"against armour 50", "units/Tank.unit", WEAPONTYPE_AP, 0, 0, 20, 0, 50.0f, 0.05f, 2.0f},
        {"no time and no loss", "units/Tank.unit", WEAPONTYPE_BULLET, 0, 0, 0, 0, 50.0f, 0.0f, 0.0f},
    };
    // With 100 hit points the tank case stays easy to follow. Armour 50 stops all but the floor of
    // 1 per shot, so it takes 100 shots of 20 frames, and 4000 / 2000 = 2. The last case has
    // neither loss nor time and must give 0 instead of dividing by zero.
    Prototypes.ByName["units/Tank.unit"]->HP = 100.0f;
    for (const auto& c : cases)
    {
        // The weapon is changed in the prototype, before the attacker is created from it. Every
        // field in the table is written each time, since the prototype keeps the values of the
        // case before.
        GPGunner& weapon = *Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0];
        weapon.WeaponType = c.Weapon;
        weapon.Damage = 10.0f;
        weapon.BurstShot = c.Burst;
        weapon.ReshotTime = c.Reshot;
        weapon.ReloadTime = c.Reload;
        weapon.ShotDelay = c.Delay;
        GPUnit& victimPrototype = *Prototypes.ByName[c.Victim];
        // All three sides get the same armour, so the facing of the victim cannot affect the
        // rates.
        victimPrototype.FrontArmor = victimPrototype.SideArmor = victimPrototype.BackArmor = c.Armour;
        GUnit& attacker = Create("units/Machine Gunner.unit", 50.0f, 70.0f, 0);
        GUnit& victim = Create(c.Victim, 50.0f, 50.0f, 1);
        EXPECT_NEAR(victim.GetDamageRateFrom(attacker.Pos, attacker.WorldIdx, nullptr), c.DamageRate, 1e-4f)
            << c.Name;
        EXPECT_NEAR(victim.GetKillRateFrom(attacker.Pos, attacker.WorldIdx, nullptr), c.KillRate, 1e-3f) << c.Name;
        World().RemoveUnit(attacker.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(UnitDamageTest, GunnerChangeKeepsTheUnitArmed)
{
    auto& soldier = Prototypes.Add<GPInfantryUnit>("units/Soldier.unit", 100.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
    AddGunner(soldier, WEAPONTYPE_BULLET, 10.0f, 40.0f).InfiniteAmmo = true;
    AddGunner(soldier, WEAPONTYPE_HE, 50.0f, 20.0f).GunnerType = GUNNERTYPE_HAND_GRENADE;
    GUnit& unit = Create("units/Soldier.unit", 50.0f, 50.0f, 0);
    ASSERT_EQ(unit.MainGunner, 0);
    // Asks for a change to gunner 1 with a duration of 6. Until it is over MainGunner is -1, yet
    // the unit must still count as armed, or code that asks HasUsableWeapon would take it for
    // defenceless in the meantime.
    unit.StartGunnerChange(1, 6, false);
    int frames = 0;
    // The limit of 20 ends the loop if the change never finishes, so the test fails on the frame
    // count instead of hanging. A duration of 6 takes 7 refreshes.
    while (unit.GunnerChangeState.IsChanging && frames < 20)
    {
        EXPECT_EQ(unit.MainGunner, -1);
        EXPECT_TRUE(unit.HasUsableWeapon());
        unit.RefreshGunnerChanging();
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(unit.MainGunner, 1);
    // A duration of 0 changes at once; the held gunner is asked again.
    unit.StartGunnerChange(0, 0, false);
    EXPECT_FALSE(unit.GunnerChangeState.IsChanging);
    EXPECT_EQ(unit.MainGunner, 0);
    unit.StartGunnerChange(0, 5, false);
    EXPECT_FALSE(unit.GunnerChangeState.IsChanging) << "already held";
    // Tanks are not single-gunner units.
    GUnit& tank = Create("units/Tank.unit", 20.0f, 20.0f, 0);
    // The request is ignored for a tank even with a duration of 0, so no change is left in
    // progress.
    tank.StartGunnerChange(0, 0, true);
    EXPECT_FALSE(tank.GunnerChangeState.IsChanging);
}

TEST_F(UnitDamageTest, OnlyAMovingGroundVehicleKeepsBraking)
{
    // DeceleraterDriver is the driver that goes on braking after the release, or -1 for none. Only
    // the tank that is moving hands driver 0 over; standing still, walking or flying leaves it at
    // -1.
    const struct
    {
        const char* Name;
        int32 MoveState;
        int32 Decelerater;
    } cases[] = {
        {"units/Tank.unit", MOVESTATE_MOVING, 0},
        {"units/Tank.unit", MOVESTATE_IDLE, -1},
        {"units/Rifleman.unit", MOVESTATE_MOVING, -1},
        {"units/Helicopter.unit", MOVESTATE_MOVING, -1},
    };
    for (const auto& c : cases)
    {
        GUnit& unit = Create(c.Name, 50.0f, 50.0f, 0);
        unit.ActiveDriver = 0;
        unit.MoveState = c.MoveState;
        // In all cases the release clears ActiveDriver and remembers it in LastActiveDriver. Only
        // the braking depends on the kind of unit and on its movement.
        unit.ReleaseActiveDriver();
        EXPECT_EQ(unit.DeceleraterDriver, c.Decelerater) << c.Name << " " << c.MoveState;
        EXPECT_EQ(unit.ActiveDriver, -1);
        EXPECT_EQ(unit.LastActiveDriver, 0);
        World().RemoveUnit(unit.WorldIdx);
    }
}

TEST_F(UnitDamageTest, SetActiveDriverKeepsTheLastOneAndRefusesAMissingDriver)
{
    // The driver is added to the prototype before the tank is created. It gives the tank index 0
    // as its only valid driver, which makes index 1 the missing one further down.
    Prototypes.ByName["units/Tank.unit"]->Drivers.Add(new GPDriver());
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 0);
    // A braking driver is set beforehand to show that taking an active driver ends the braking.
    // LastActiveDriver becomes the driver held before, which is still -1 at this point, and turns
    // to 0 only when driver 0 is let go.
    tank.DeceleraterDriver = 0;
    tank.SetActiveDriver(0);
    EXPECT_EQ(tank.ActiveDriver, 0);
    EXPECT_EQ(tank.LastActiveDriver, -1);
    EXPECT_EQ(tank.DeceleraterDriver, -1);
    tank.SetActiveDriver(-1);
    EXPECT_EQ(tank.LastActiveDriver, 0);
    // Accepts -1 but treats an index past the drivers as a fatal error. The death test runs the
    // call in a child process, so the tank of this process is not changed by it.
    EXPECT_DEATH(tank.SetActiveDriver(1), "Invalid value");
}

TEST_F(UnitDamageTest, SoldierRunOverByAnEnemyTank)
{
    GUnit& tank = Create("units/Tank.unit", 50.0f, 52.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    // Being run over kills outright, with no damage figure involved. The death is recorded as if
    // by a bullet from the tank's own position (z = 52), and the tank's player is paid and
    // credited as for any other kill of an enemy soldier.
    soldier.RunOverBy(tank);
    EXPECT_TRUE(soldier.Dying);
    EXPECT_EQ(soldier.HP, 0.0f);
    EXPECT_EQ(soldier.KillerWeaponType, WEAPONTYPE_BULLET);
    EXPECT_FLOAT_EQ(soldier.KillerInflictorPoint.z, 52.0f);
    EXPECT_EQ(World().GetPlayer(0).Money, 50);
    EXPECT_EQ(World().GetPlayer(0).InfantryKilled, 1);
}

TEST_F(UnitDamageTest, GunnerQueries)
{
    // Gunner indices follow the order of adding: rifle 0, grenade 1, medic 2. All prototype fields
    // are set before the unit is created; the later changes go to the unit's own gunners.
    auto& soldier = Prototypes.Add<GPInfantryUnit>("units/Soldier.unit", 100.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
    GPGunner& rifle = AddGunner(soldier, WEAPONTYPE_BULLET, 10.0f, 40.0f);
    GPGunner& grenade = AddGunner(soldier, WEAPONTYPE_HE, 50.0f, 20.0f);
    grenade.GunnerType = GUNNERTYPE_HAND_GRENADE;
    grenade.Ammo = 4;
    grenade.CanAttackGround = true;
    GPGunner& medic = AddGunner(soldier, WEAPONTYPE_MISC, 0.0f, 2.0f);
    medic.GunnerType = GUNNERTYPE_MEDIC;
    (void)rifle;
    GUnit& unit = Create("units/Soldier.unit", 50.0f, 50.0f, 0);
    GUnit& tank = Create("units/Tank.unit", 60.0f, 50.0f, 1);
    // The unit's Ammo is a fraction of the prototype's, so 0.5 of 4 grenades is reported as a
    // count of 2.
    unit.GetGunners()[1]->Ammo = 0.5f;
    // The reported range is 0.1 more than the 40 of the weapon. A gunner index that does not exist
    // gives 0, so callers may ask without checking it first.
    EXPECT_FLOAT_EQ(unit.GetGunnerMaxRange(0), 40.1f);
    EXPECT_FLOAT_EQ(unit.GetGunnerMaxRange(7), 0.0f);
    // A disabled gunner has no range, but it is still found by its type just below.
    // HasGunnerOfType therefore says what the unit carries, not what it can use now.
    unit.GetGunners()[2]->Enabled = 0;
    EXPECT_FLOAT_EQ(unit.GetGunnerMaxRange(2), 0.0f);
    EXPECT_TRUE(unit.HasGunnerOfType(GUNNERTYPE_MEDIC));
    EXPECT_FALSE(unit.HasGunnerOfType(GUNNERTYPE_C4));
    EXPECT_TRUE(unit.HasGroundAttackGunnerOfType(GUNNERTYPE_HAND_GRENADE));
    EXPECT_FALSE(unit.HasGroundAttackGunnerOfType(GUNNERTYPE_DEFAULT));
    EXPECT_EQ(unit.GetGunnerAmmoCount(GUNNERTYPE_HAND_GRENADE), 2);
    EXPECT_EQ(unit.GetGunnerAmmoCount(GUNNERTYPE_C4), 0);

    // Bullets do nothing to the tank; the grenade's HE would, given the
    // table.
    GTarget* onTank = AttackTarget(tank);
    EXPECT_FALSE(unit.CanAttackTarget(onTank));
    // The grenade's range is 20 and the tank is 10 away, so only the missing table entry held the
    // attack back. Once HE has a factor against heavy armour the target becomes attackable, and
    // taking the grenade's ammunition rules it out again.
    GetGameVariables().Damage_HE_To_HeavyArmour = 1.0f;
    EXPECT_TRUE(unit.CanAttackTarget(onTank));
    unit.GetGunners()[1]->Ammo = 0.0f;
    EXPECT_FALSE(unit.CanAttackTarget(onTank));
    // The target is reference counted, and the test gives up its reference once the last query is
    // done.
    onTank->Release();
    // Smoke alone makes HasUsableWeapon answer no, whichever weapons the unit carries.
    unit.IsInSmoke = true;
    EXPECT_FALSE(unit.HasUsableWeapon());
}

TEST_F(UnitDamageTest, ParallelWeaponAddsItsFactorAndAStoredShooterCreditsItsCarrier)
{
    GGameVariables& variables = GetGameVariables();
    variables.Damage_Bullet_To_ManPower = 0.8f;
    variables.Damage_AP_To_ManPower = 0.5f;
    GPGunner& cannon = *Prototypes.ByName["units/Tank.unit"]->Gunners[0];
    GPGunner* coaxial = new GPGunner();
    coaxial->WeaponType = WEAPONTYPE_BULLET;
    coaxial->Damage = 5.0f;
    // The link must be made before the tank is created. Creation then gives the unit a second
    // gunner, and the first one points to it through ParallelGunnerIdx.
    cannon.ParallelPrototype = coaxial; // the prototype's own from here
    GUnit& tank = Create("units/Tank.unit", 50.0f, 70.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    ASSERT_EQ(tank.GetGunners().GetCount(), 2);
    EXPECT_EQ(tank.GetGunners()[0]->ParallelGunnerIdx, 1);
    // Both weapons count against a soldier: 0.5 for the cannon's AP plus 0.8 for the bullets, 1.3
    // in all.
    EXPECT_FLOAT_EQ(soldier.GetWeaponFactorFrom(tank.Pos, tank.WorldIdx, nullptr), 0.5f + 0.8f);
    // The kill rate adds the parallel weapon's factor, not its kill rate.
    // 40 x 0.5 = 20 a shot: 5 shots of 30 frames.
    EXPECT_NEAR(soldier.GetKillRateFrom(tank.Pos, tank.WorldIdx, nullptr), 4000.0f / 150.0f + 0.8f, 1e-3f);

    // A soldier firing from inside the tank: the tank gets the experience.
    GUnit& rider = Create("units/Rifleman.unit", 50.0f, 70.0f, 0);
    // The rider is put inside by hand: Stored together with the owner's index. The hit of 10
    // bullets x 0.8 earns 8 experience, which goes to the tank, and the rider's own stays at 0.
    rider.Stored = true;
    rider.OwnerUnitIdx = tank.WorldIdx;
    soldier.TakeDamage(10.0f, WEAPONTYPE_BULLET, rider.WorldIdx, 0, rider.Pos, 0, 1.0f);
    EXPECT_NEAR(tank.XP, 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rider.XP, 0.0f);
}

TEST_F(UnitDamageTest, AttackNoticesAreSpacedOut)
{
    GUnit& attacker = Create("units/Rifleman.unit", 50.0f, 60.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    // Frames of the hits since the first: blinks after more than 40 frames,
    // the attacked event after more than 100 since the last hit.
    const struct
    {
        uint32 Frame;
        bool Blink, Event;
    } hits[] = {{0, true, true}, {30, false, false}, {131, true, true}, {172, true, false}, {173, false, false}};
    const uint32 start = Frames.Frame;
    for (const auto& hit : hits)
    {
        // The clock is moved by hand and the world does not step in between, so the gaps between
        // hits are exactly those of the table. The victim is the same throughout, because the
        // times are counted across its hits.
        Frames.Frame = start + hit.Frame;
        const size_t blinks = Logic->Blinked.size(), events = Logic->Attacked.size();
        victim.TakeDamage(1.0f, WEAPONTYPE_BULLET, attacker.WorldIdx, 0, attacker.Pos, 0, 1.0f);
        EXPECT_EQ(Logic->Blinked.size() - blinks, hit.Blink ? 1u : 0u) << hit.Frame;
        EXPECT_EQ(Logic->Attacked.size() - events, hit.Event ? 1u : 0u) << hit.Frame;
    }
    EXPECT_EQ(Logic->Attacked[0], std::make_pair(victim.WorldIdx, attacker.WorldIdx));
    // The local player's shooter announces the kill.
    World().SetLocalPlayer(0);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    // 500 is far more than the victim's 100 hit points. The announcement comes from the unit that
    // fired, as its index in the speech entry shows.
    victim.TakeDamage(500.0f, WEAPONTYPE_BULLET, attacker.WorldIdx, 0, attacker.Pos, 0, 1.0f);
    ASSERT_EQ(Logic->Speech.size(), 1u);
    EXPECT_EQ(Logic->Speech[0], std::make_pair(attacker.WorldIdx, std::string("TargetDestroyed")));
}

// An enemy's hit tells the victim and, from its near-units list, its own
// side's units within the attack alarm range and civilians within the
// civilian alarm range; others, the attacker and an ally's hits alarm
// nobody.
TEST_F(UnitDamageTest, AnEnemysHitAlarmsTheVictimAndThoseNearIt)
{
    GetGameVariables().AttackAlarmRange = 10.0f;
    GetMissionVariables().CivilAttackAlarmRange = 20.0f;
    World().SetLocalPlayer(0);
    // Every player gets a team of its own, so all are enemies at first. The attacker's player
    // joins the victim's team only in the second round.
    for (int32 player = 0; player < 4; ++player)
        World().GetPlayer(player).Team = player + 1;
    GUnit& attacker = Create("units/Rifleman.unit", 50.0f, 90.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 50.0f, 50.0f, 1);
    // The distances fall on either side of the two ranges, 10 for comrades and 20 for civilians.
    // At 15 a comrade hears nothing while a civilian does, and the stranger at 5 shows that being
    // close is not enough.
    const struct
    {
        const char* Name;
        float X, Z;
        int32 Player;
        bool Civilian;
        bool Told;
    } near[] = {
        {"a comrade at 8", 58.0f, 50.0f, 1, false, true},
        {"a comrade at 15", 65.0f, 50.0f, 1, false, false},
        {"a civilian at 15", 50.0f, 65.0f, 2, true, true},
        {"a civilian at 25", 50.0f, 25.0f, 2, true, false},
        {"a stranger at 5", 45.0f, 50.0f, 3, false, false},
    };
    std::vector<GUnit*> units;
    for (const auto& n : near)
    {
        GUnit& unit = Create("units/Rifleman.unit", n.X, n.Z, n.Player);
        // Looking civilian is kept per player. The flag is set for player 0, who is both the
        // attacker's owner and the local player here.
        unit.SeemsToBeCivilByPlayer[0] = n.Civilian;
        units.push_back(&unit);
    }
    // The alarm goes through the victim's near-units list, so the list has to be built after all
    // the others exist. A radius of 100 takes in everyone in the table and leaves the selection to
    // the alarm ranges.
    victim.RefreshNearUnits(100.0f);
    for (const bool allied : {false, true})
    {
        SCOPED_TRACE(allied ? "an ally's hit" : "an enemy's hit");
        World().GetPlayer(0).Team = allied ? 2 : 1;
        // The marks of the first round are wiped before the second hit. Otherwise the ally's hit
        // would seem to alarm the units the enemy's hit had told. The units are stored in table
        // order, so index i below means the same entry in both.
        for (GUnit* unit : units)
            unit->LastAttackerUnitIdx = -1;
        victim.LastAttackerUnitIdx = attacker.LastAttackerUnitIdx = -1;
        victim.TakeDamage(1.0f, WEAPONTYPE_BULLET, attacker.WorldIdx, 0, attacker.Pos, 0, 1.0f);
        EXPECT_EQ(victim.LastAttackerUnitIdx, allied ? -1 : attacker.WorldIdx);
        EXPECT_EQ(attacker.LastAttackerUnitIdx, -1);
        for (size_t i = 0; i < units.size(); ++i)
            EXPECT_EQ(units[i]->LastAttackerUnitIdx, near[i].Told && !allied ? attacker.WorldIdx : -1) << near[i].Name;
    }
    EXPECT_TRUE(victim.IsAttacked);
    // Leaves the civilian range at 0 instead of 20 for whatever runs after this test.
    GetMissionVariables().CivilAttackAlarmRange = 0.0f;
}

// The vehicle kind's own wreck (not the fake's flag): a new wreck keeps half
// its reserve below zero, so it takes another half reserve to destroy it.
TEST_F(UnitDamageTest, ANewWreckStartsAtHalfItsReserveBelowZero)
{
    // Drops the fake unit kind, so the vehicle's real wreck rules run. That is why HP starts below
    // zero here, while the fake leaves a new wreck at exactly 0.
    SetUnitKindCombat(nullptr);
    GetGameVariables().Damage_AP_To_SoftVehicle = 1.0f;
    GetGameVariables().HardcoreCriticalHP = 0.2f;
    Prototypes.Add<GPVehicleUnit>("units/Jeep.unit", 100.0f, ARMORTYPE_SOFT_VEHICLE, UNITTYPE_RECON);
    const GPoint3 top(50.0f, 0.0f, 50.0f);
    const struct
    {
        const char* Name;
        float Factor;  // AP against its armour
        float Reserve; // WreckReserveHP 0.2, for soft vehicles 0.1
    } cases[] = {{"units/Tank.unit", 1.5f, 0.2f}, {"units/Jeep.unit", 1.0f, 0.1f}};
    for (const auto& c : cases)
    {
        GUnit& vehicle = Create(c.Name, 50.0f, 50.0f, 1);
        // Damages are divided by the weapon factor so that the received amount is the same part of
        // the maximum for both vehicles. For the tank, 999.5 / 1.5 dealt is 999.5 received, and
        // its HP becomes -0.5 x 0.2 = -0.1.
        const float maxHP = vehicle.GetMaxHP();
        // Half a hit point left: less than one, so a wreck.
        vehicle.TakeDamage((maxHP - 0.5f) / c.Factor, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
        ASSERT_TRUE(vehicle.IsWreck) << c.Name;
        EXPECT_NEAR(vehicle.HP, -0.5f * c.Reserve, 1e-6f) << c.Name;
        EXPECT_FALSE(vehicle.Dying) << c.Name;
        // Just short of the rest of the reserve it stands; past it, it dies.
        vehicle.TakeDamage(0.49f * c.Reserve * maxHP / c.Factor, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
        EXPECT_FALSE(vehicle.Dying) << c.Name;
        vehicle.TakeDamage(0.02f * c.Reserve * maxHP / c.Factor, WEAPONTYPE_AP, -1, -1, top, 2, 1.0f);
        EXPECT_TRUE(vehicle.Dying) << c.Name;
    }
}

// Smoke on being hit: the caster's reload, the player's interval, how badly
// the unit is hurt or how heavy the hit was, chance, and who allowed it.
TEST_F(UnitDamageTest, AHitUnitThrowsSmokeWhenItsRulesAllow)
{
    // The times are set in seconds at 20 frames each, as the frame counts beside them show. With a
    // random range of 100, a limit of 100 lets every draw pass and a limit of 0 none, so chance is
    // under control in each case.
    GGameVariables& variables = GetGameVariables();
    variables.SmokeCasterReloadTime = 10;  // 200 frames
    variables.SmokeAutocastInterval = 5;   // 100 frames
    variables.SmokeAutocastHPThreshhold = 0.5f;
    variables.SmokeAutocastDamageThreshhold = 0.2f;
    variables.SmokeAutocastRandomRange = 100.0f;
    auto& smoke = Prototypes.Add<GPWasterUnit>("units/Smoke.unit", 1.0f, ARMORTYPE_MANPOWER, UNITTYPE_SMOKE_GRENADE);
    smoke.LifeTime = 160;
    GPUnit& tankKind = *Prototypes.ByName["units/Tank.unit"];
    tankKind.SmokeGrenadeUnit = "units/Smoke.unit";
    tankKind.SmokeCasterCount = 2;
    const GPoint3 from(50.0f, 0.0f, 60.0f);
    const uint32 now = Frames.Frame;

    // 600 AP takes 900 of 1000 hit points and leaves 0.1, well under the threshold of 0.5. 200 AP
    // takes 300, which leaves the tank healthy but is 0.3 of its maximum, above the heavy-hit
    // threshold of 0.2. 10 AP takes 15 and meets neither. A last cast of -10000 lies far enough
    // back to block nothing.
    const struct
    {
        const char* Name;
        int32 Controller;
        bool Allowed;       // the unit's SmokeAutoCast
        float Damage;       // AP, no armour: 1.5 hit points each
        float Limit;        // SmokeAutocastRandomLimit of the range 100
        int64 PlayerLast;   // the player's last smoke on being hit
        int32 UnitLast;     // the unit's last smoke cast
        bool Casts;
    } cases[] = {
        {"computer, badly hurt", CONTROLLER_COMPUTER, false, 600.0f, 100.0f, -10000, -10000, true},
        {"person who allowed it", CONTROLLER_HUMAN, true, 600.0f, 100.0f, -10000, -10000, true},
        {"person who did not", CONTROLLER_HUMAN, false, 600.0f, 100.0f, -10000, -10000, false},
        {"nobody's unit", CONTROLLER_NONE, true, 600.0f, 100.0f, -10000, -10000, false},
        {"a heavy hit on a healthy unit", CONTROLLER_COMPUTER, false, 200.0f, 100.0f, -10000, -10000, true},
        {"a scratch", CONTROLLER_COMPUTER, false, 10.0f, 100.0f, -10000, -10000, false},
        {"chance says no", CONTROLLER_COMPUTER, false, 600.0f, 0.0f, -10000, -10000, false},
        {"the player cast 100 frames ago", CONTROLLER_COMPUTER, false, 600.0f, 100.0f, now - 100, -10000, false},
        {"the player cast 101 frames ago", CONTROLLER_COMPUTER, false, 600.0f, 100.0f, now - 101, -10000, true},
        {"the caster is reloading", CONTROLLER_COMPUTER, false, 600.0f, 100.0f, -10000, int32(now) - 199, false},
    };
    for (const auto& c : cases)
    {
        World().GetPlayer(1).ControllerType = c.Controller;
        variables.SmokeAutocastRandomLimit = c.Limit;
        // The last frame is kept per player in Logic and per unit in LastSmokerFrame, and either
        // can block a cast. The player's must be more than 100 frames old: 100 is refused, 101
        // accepted. The cases subtract from an unsigned frame number, so the starting frame has to
        // be at least 101.
        Logic->LastSmokeAutocast[1] = c.PlayerLast;
        GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
        tank.SmokeGrenadeCount = 2;
        tank.SmokeAutoCast = c.Allowed;
        tank.LastSmokerFrame = c.UnitLast;
        // The smoke is a unit of its own, so a cast shows in the number of used places in the heap
        // as well as in the tank's grenades.
        const int32 unitsBefore = World().UnitHeap.GetUsedCount();
        tank.TakeDamage(c.Damage, WEAPONTYPE_AP, -1, -1, from, 2, 1.0f);
        EXPECT_EQ(tank.SmokeGrenadeCount, c.Casts ? 1 : 2) << c.Name;
        EXPECT_EQ(World().UnitHeap.GetUsedCount(), unitsBefore + (c.Casts ? 1 : 0)) << c.Name;
        // A cast stamps the player's clock with the current frame; a refusal must leave it as it
        // was, or hits that cast nothing would keep putting off the next smoke.
        EXPECT_EQ(Logic->LastSmokeAutocast[1], c.Casts ? int64(now) : c.PlayerLast) << c.Name;
        if (c.Casts)
        {
            EXPECT_EQ(tank.LastSmokerFrame, int32(now)) << c.Name;
        }
        // Clears the whole heap, since the test has no index for the smoke unit that a cast
        // created. Each search goes on from the index just removed.
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            World().RemoveUnit(i);
    }

    // One cast per player and interval: a second tank of the same player hit
    // in the same frame keeps its smoke.
    World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    variables.SmokeAutocastRandomLimit = 100.0f;
    // The cases above leave their own times in the player's clock, so it is set back before the
    // two tanks are hit.
    Logic->LastSmokeAutocast[1] = -10000;
    GUnit& first = Create("units/Tank.unit", 50.0f, 50.0f, 1);
    GUnit& second = Create("units/Tank.unit", 60.0f, 50.0f, 1);
    first.SmokeGrenadeCount = second.SmokeGrenadeCount = 2;
    // The order matters: the first tank casts and stamps player 1's clock with this frame. The
    // second is hurt just as badly and has its own grenades, but finds the interval not yet over.
    first.TakeDamage(600.0f, WEAPONTYPE_AP, -1, -1, from, 2, 1.0f);
    second.TakeDamage(600.0f, WEAPONTYPE_AP, -1, -1, from, 2, 1.0f);
    EXPECT_EQ(first.SmokeGrenadeCount, 1);
    EXPECT_EQ(second.SmokeGrenadeCount, 2);
}

// The draws of the smoke rules come from the world's generator in their
// order, and only as far as the rules get: a badly hurt unit draws its
// margin and the chance, never the heavy-hit margin.
TEST_F(UnitDamageTest, SmokeOnBeingHitDrawsTheWorldsGeneratorInOrder)
{
    GGameVariables& variables = GetGameVariables();
    variables.SmokeAutocastHPThreshhold = 0.5f;
    variables.SmokeAutocastDamageThreshhold = 0.2f;
    variables.SmokeAutocastRandomRange = 100.0f;
    variables.SmokeAutocastRandomLimit = 100.0f;
    Prototypes.Add<GPWasterUnit>("units/Smoke.unit", 1.0f, ARMORTYPE_MANPOWER, UNITTYPE_SMOKE_GRENADE);
    GPUnit& tankKind = *Prototypes.ByName["units/Tank.unit"];
    tankKind.SmokeGrenadeUnit = "units/Smoke.unit";
    tankKind.SmokeCasterCount = 1;
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 1);
    tank.SmokeGrenadeCount = 1;
    // The expected draws are rehearsed first: the same seed, the margin of the HP threshold, then
    // the chance. The state of the generator afterwards is what the real hit must reproduce.
    World().SetRandomSeed(777);
    const float margin = World().RandomFloatSigned(0.2f);
    const float chance = World().RandomFloat(100.0f);
    const int32 expected = World().GetRandomSeed();
    (void)margin;
    (void)chance;
    // Restarting from the same seed makes the two runs comparable. One draw more or less during
    // the hit would leave another state, and everything drawn later in the game would shift with
    // it.
    World().SetRandomSeed(777);
    tank.TakeDamage(600.0f, WEAPONTYPE_AP, -1, -1, GPoint3(50.0f, 0.0f, 60.0f), 2, 1.0f);
    EXPECT_EQ(tank.SmokeGrenadeCount, 0);
    EXPECT_EQ(World().GetRandomSeed(), expected);
}

// Gas on a lying soldier of the local player: he stands up, and "under gas
// attack" is heard at most once in 200 frames, only by the local side and
// only for gas that hurts; a bullet leaves him lying.
TEST_F(UnitDamageTest, GasMakesASoldierStandAndTheLocalSideHearsIt)
{
    GetGameVariables().Damage_Gas_To_ManPower = 1.0f;
    // Lying soldiers take the gas in full.
    GetGameVariables().DamageMultiplier_ProneInfantry = 1.0f;
    // Player 1 is the local side, and a person. The soldier of player 2 at frame 500 stands up in
    // the gas all the same, but nothing is heard for him.
    World().SetLocalPlayer(1);
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    // Any armed attacker will do; a soldier's own weapon skills would scale
    // the damage.
    GUnit& thrower = Create("units/Tank.unit", 50.0f, 70.0f, 0);
    // The announcement needs more than 200 frames since the last one: 200 is still silent, 201 is
    // heard. The last case is gas with negative damage, which neither raises the soldier nor is
    // announced.
    const struct
    {
        uint32 Frame;
        int32 Player;
        GWeaponType Weapon;
        float Damage;
        bool Stands, Heard;
    } hits[] = {
        {0, 1, WEAPONTYPE_GAS, 1.0f, true, true},     {150, 1, WEAPONTYPE_GAS, 1.0f, true, false},
        {200, 1, WEAPONTYPE_GAS, 1.0f, true, false},  {201, 1, WEAPONTYPE_GAS, 1.0f, true, true},
        {500, 2, WEAPONTYPE_GAS, 1.0f, true, false},  {800, 1, WEAPONTYPE_BULLET, 1.0f, false, false},
        {900, 1, WEAPONTYPE_GAS, -1.0f, false, false},
    };
    const uint32 start = Frames.Frame;
    for (const auto& hit : hits)
    {
        Frames.Frame = start + hit.Frame;
        // Every hit strikes a newly created soldier, yet the hit at 150 stays silent after the one
        // at 0. The interval is therefore not kept by the soldier who was hit.
        GUnit& soldier = Create("units/Rifleman.unit", 50.0f, 50.0f, hit.Player);
        soldier.ChangeUnitState(UNITSTATE_LAY, false);
        const size_t heard = Logic->Speech.size();
        soldier.TakeDamage(hit.Damage, hit.Weapon, thrower.WorldIdx, 0, thrower.Pos, 0, 1.0f);
        // NeededState is the posture the soldier is asked to take, so the order to stand can be
        // checked at once, without waiting for him to get up.
        EXPECT_EQ(soldier.UnitStateProperties.NeededState, hit.Stands ? UNITSTATE_NORMAL : UNITSTATE_LAY)
            << hit.Frame;
        // This has to stop the test on failure, because the last speech entry is read right after
        // it and may not exist. The -1 expected there means that no unit speaks the line.
        ASSERT_EQ(Logic->Speech.size() - heard, hit.Heard ? 1u : 0u) << hit.Frame;
        if (hit.Heard)
        {
            EXPECT_EQ(Logic->Speech.back(), std::make_pair(-1, std::string("UnderGasAttack")));
        }
        World().RemoveUnit(soldier.WorldIdx);
    }
}
