// The firing cycle: reload timing, bursts, ammunition running out, the
// shot delay of a lying grenadier, keeping or dropping a target that moved
// out of reach, hits that go to the ground under a soldier, and projectile
// shots (carried to the projectile's creation).

#include "game/units/CombatTestSupport.h"

namespace
{
class GunnerShootingTest : public CombatTest
{
protected:
    // The frames (from 0) in which the victim lost hit points.
    std::vector<int> HitFrames(GUnit& victim, int frames)
    {
        std::vector<int> hits;
        for (int frame = 0; frame < frames; ++frame)
        {
            // HP is a fraction of the prototype's HP, 1 when unhurt. Comparing before and after a
            // step finds a hit without asking the gun, and several hits in one frame count once.
            // The victim has to outlive the run, since the reference is read in each frame.
            const float before = victim.HP;
            Step();
            if (victim.HP < before)
                hits.push_back(frame);
        }
        return hits;
    }
};
} // namespace

TEST_F(GunnerShootingTest, ShotsFollowTheReloadAndBurstTimers)
{
    struct Case
    {
        const char* Shooter;
        // Frames in which hits are expected, in ascending order. The last entry also sets how long
        // the test runs.
        std::vector<int> Frames;
    };
    // A rifle reloads for 10 frames and loads in the 11th; a burst of 3
    // with ReshotTime 2 fires on frames 0, 2 and 4, then waits for the
    // reload (20) and the next burst.
    const Case cases[] = {
        {"units/Rifleman.unit", {0, 11, 22, 33}},
        {"units/Machine Gunner.unit", {0, 2, 4, 25, 27, 29}},
    };
    for (const Case& c : cases)
    {
        GUnit& shooter = Create(c.Shooter, 10.0f, 10.0f, 0);
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 30.0f, 1);
        // Raises the full strength so far that no shot kills the victim during the run. The
        // prototype is shared by all riflemen, so it is set back to 100 before the next case.
        Prototypes.ByName["units/Rifleman.unit"]->HP = 1.0e6f;
        // Keeps the victim from shooting back.
        victim.GetGunners()[0]->Enabled = 0;
        Attack(shooter, victim);
        // Runs up to and including the last expected frame, 33 + 1 = 34 frames for the rifle. An
        // early, missing or additional hit in that span makes the lists differ.
        EXPECT_EQ(HitFrames(victim, int(c.Frames.back()) + 1), c.Frames) << c.Shooter;
        Prototypes.ByName["units/Rifleman.unit"]->HP = 100.0f;
        World().RemoveUnit(shooter.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(GunnerShootingTest, AmmunitionEmptiesExactlyAndTheNextReloadDropsTheTarget)
{
    GPGunner& machineGun = *Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0];
    machineGun.Ammo = 3;
    // No bursts, so the three rounds go out as single shots, each after its own reload.
    machineGun.BurstShot = 0;
    GUnit& shooter = Create("units/Machine Gunner.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Tank.unit", 10.0f, 30.0f, 1);
    // The target is a tank and the weapon a machine gun, so the shooter is told to go on even
    // where its bullets do no harm.
    shooter.ShootAtInvulnerableEnemies = true;
    GGunner& gun = *shooter.GetGunners()[0];
    Attack(shooter, victim);
    std::vector<float> ammo;
    // Ends when the gun gives up its target, which happens after the last shot at the next reload.
    // The 80 frames are only a bound.
    for (int frame = 0; frame < 80 && gun.ShotTarget != nullptr; ++frame)
    {
        const float before = gun.Ammo;
        Step();
        // Ammo is the fraction of the full load that is left, so each of the 3 rounds takes off a
        // third. Recording changes alone leaves out the reload frames.
        if (gun.Ammo != before)
            ammo.push_back(gun.Ammo);
    }
    ASSERT_EQ(ammo.size(), 3u);
    EXPECT_NEAR(ammo[0], 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(ammo[1], 1.0f / 3.0f, 1e-6f);
    // Compared exactly. A rounding remainder from taking off a third three times would look like
    // ammunition still on hand.
    EXPECT_EQ(ammo[2], 0.0f);
    EXPECT_EQ(gun.ShotTarget, nullptr);
    EXPECT_FALSE(shooter.HasUsableWeapon());
}

TEST_F(GunnerShootingTest, LyingGrenadierWaitsSeventyPercentOfTheShotDelay)
{
    const struct
    {
        GUnitState State;
        // The full delay of 20 applies when standing; lying down leaves 20 x 0.7 = 14.
        int32 Delay;
    } cases[] = {{UNITSTATE_NORMAL, 20}, {UNITSTATE_LAY, 14}};
    for (const auto& c : cases)
    {
        GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
        grenadier.UnitStateProperties.ActiveState = c.State;
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
        Attack(grenadier, victim);
        // One step starts the delay. The counter still shows its full value afterwards, so
        // counting down begins with the next step.
        Step();
        const GGunner& gun = *grenadier.GetGunners()[0];
        EXPECT_TRUE(gun.ShotDelayStarted);
        EXPECT_EQ(gun.ShotDelayCounter, c.Delay) << c.State;
        World().RemoveUnit(grenadier.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(GunnerShootingTest, ProjectileShotIsLaunchedAfterTheDelay)
{
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
    Attack(grenadier, victim);
    // The first step starts the delay at 20 and twenty more run it out, so the launch falls in
    // step 21.
    for (int frame = 0; frame < 21; ++frame)
        Step();
    ASSERT_EQ(Kinds.Launched.size(), 1u);
    // Each launch is a pair: the world index of the projectile created and the data it was
    // launched with.
    const GProjectileLaunch& launch = Kinds.Launched[0].second;
    EXPECT_EQ(launch.AttackerUnit, grenadier.WorldIdx);
    EXPECT_EQ(launch.TargetUnit, victim.WorldIdx);
    EXPECT_FLOAT_EQ(launch.Damage, 50.0f);
    EXPECT_EQ(launch.WeaponType, WEAPONTYPE_HE);
    // Due north: a velocity with no x component and no lead, finite.
    EXPECT_EQ(launch.Velocity.x, 0.0f);
    // The victim stands at z 20 and the thrower at z 10, so the grenade has to fly towards larger
    // z.
    EXPECT_GT(launch.Velocity.z, 0.0f);
    EXPECT_TRUE(grenadier.MadeNoiseForRadars);
    GUnit* projectile = World().GetUnit(Kinds.Launched[0].first);
    ASSERT_NE(projectile, nullptr);
    EXPECT_TRUE(projectile->GetPrototype()->IsProjectile());
    // The projectile belongs to the thrower's player.
    EXPECT_EQ(projectile->Player, 0);
}

TEST_F(GunnerShootingTest, AHumanPlayersChargeWaitsForHisDetonationOrder)
{
    auto& sapper = Prototypes.Add<GPInfantryUnit>("units/Sapper.unit", 100.0f, ARMORTYPE_MANPOWER, UNITTYPE_RANGER);
    GPGunner& charge = AddGunner(sapper, WEAPONTYPE_HE, 80.0f, 20.0f);
    charge.GunnerType = GUNNERTYPE_C4;
    charge.DirectDamage = false;
    charge.Ballistic = true;
    charge.ShotAngle = 0.7853982f;
    charge.ReloadTime = 40;
    charge.Ammo = 2;
    charge.ProjectileNames.Add("units/Grenade.unit");
    // The computer goes first, then the human. The controller type is set before the charge is
    // laid, since it decides how the charge will behave.
    for (const bool human : {false, true})
    {
        // The record outlasts a round. An old entry would end the waiting loop at once and be
        // taken for the new charge.
        Kinds.Launched.clear();
        World().GetPlayer(0).ControllerType = human ? CONTROLLER_HUMAN : CONTROLLER_COMPUTER;
        GUnit& thrower = Create("units/Sapper.unit", 10.0f, 10.0f, 0);
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 14.0f, 1);
        // A charge is laid only for the order in reach.
        GTarget* order = AttackTarget(victim);
        order->TargetRange = TARGET_RANGE_OK;
        thrower.CurrentTarget = order;
        Attack(thrower, victim);
        for (int frame = 0; frame < 30 && Kinds.Launched.empty(); ++frame)
            Step();
        ASSERT_EQ(Kinds.Launched.size(), 1u) << human;
        auto* placed = dynamic_cast<GProjectileUnit*>(World().GetUnit(Kinds.Launched[0].first));
        ASSERT_NE(placed, nullptr);
        // The thrower keeps the index of the charge it laid.
        EXPECT_EQ(thrower.C4ProjectileIdx, placed->WorldIdx);
        // The computer's charge goes off by itself, while the human's waits for the order.
        EXPECT_EQ(placed->AutoDetonation, !human) << human;

        // The order sets the charge off; once the charge is going, another
        // order changes nothing.
        auto detonate = [&thrower]() {
            GTarget* order = new GTarget(TARGET_TASK_DETONATE_C4);
            thrower.ApplyTarget(order);
            // Gives up the reference held since the order was created. If the unit keeps the
            // order, it needs a reference of its own.
            order->Release();
        };
        detonate();
        // A countdown of 0 makes the charge due. The order works this way in both rounds, even
        // where the charge would go off by itself.
        EXPECT_EQ(placed->Countdown, 0);
        // 7 is just a value that differs from 0: had the second order any effect on a dying
        // charge, the countdown would jump back to 0.
        placed->Countdown = 7;
        placed->Dying = true;
        detonate();
        EXPECT_EQ(placed->Countdown, 7);
        // The order is carried out at once and does not stay behind as the thrower's primary
        // target.
        EXPECT_EQ(thrower.PrimaryTarget, nullptr);
        World().RemoveUnit(placed->WorldIdx);
        World().RemoveUnit(thrower.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(GunnerShootingTest, MovingTargetDueNorthGetsNoLeadOnTheStillAxis)
{
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
    // Moving east, straight north of the thrower.
    victim.PreLastPos = GPoint3(9.0f, 0.0f, 20.0f);
    Attack(grenadier, victim);
    for (int frame = 0; frame < 21; ++frame)
        Step();
    ASSERT_EQ(Kinds.Launched.size(), 1u);
    const GVector3 v = Kinds.Launched[0].second.Velocity;
    // The x offset to the victim is 10 - 10 = 0. A lead found by dividing by that offset would be
    // infinite or not a number, and would spoil the whole velocity.
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    // The victim has moved from x 9 to x 10, yet the throw goes straight north.
    EXPECT_EQ(v.x, 0.0f);
}

TEST_F(GunnerShootingTest, MissingProjectilePrototypeDropsTheShot)
{
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
    // No prototype is registered under this name. The rest of the gunner is unchanged, so the shot
    // runs its normal course up to the creation of the projectile.
    Prototypes.ByName["units/Grenadier.unit"]->Gunners[0]->ProjectileNames[0] = "units/Nothing.unit";
    // Counted after both soldiers exist, so an equal count at the end shows that the failed shot
    // left no unit in the heap.
    const int32 units = World().UnitHeap.GetCount();
    Attack(grenadier, victim);
    for (int frame = 0; frame < 21; ++frame)
        Step();
    EXPECT_TRUE(Kinds.Launched.empty());
    EXPECT_EQ(World().UnitHeap.GetCount(), units);
    EXPECT_NE(Log().find("cannot be created"), std::string::npos);
}

TEST_F(GunnerShootingTest, OutOfReachTargetIsKeptOnlyWhenItIsTheOrder)
{
    for (bool ordered : {false, true})
    {
        GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
        // The victim is 90 away, out of the rifle's reach.
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 100.0f, 1);
        GGunner& gun = *shooter.GetGunners()[0];
        Attack(shooter, victim);
        if (ordered)
            shooter.CurrentTarget = AttackTarget(victim);
        // CanFireNow is more than a query: when it finds the target out of reach, it also drops
        // it, unless the unit's current order is to attack it. The answer is false in both rounds,
        // and only the target kept by the gun differs.
        EXPECT_FALSE(gun.CanFireNow());
        EXPECT_EQ(gun.ShotTarget != nullptr, ordered);
        World().RemoveUnit(shooter.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(GunnerShootingTest, ArmourPiercingShotAtASoldierHitsTheGround)
{
    GUnit& tank = Create("units/Tank.unit", 10.0f, 10.0f, 0);
    GUnit& soldier = Create("units/Rifleman.unit", 10.0f, 40.0f, 1);
    soldier.GetGunners()[0]->Enabled = 0;
    GGunner& gun = *tank.GetGunners()[0];
    Attack(tank, soldier);
    // Stops at the first area hit, so the checks below see the result of a single shot.
    for (int frame = 0; frame < 40 && Logic->AreaHits.empty(); ++frame)
        Step();
    EXPECT_TRUE(gun.ShootToGroundUnderUnit);
    ASSERT_EQ(Logic->AreaHits.size(), 1u);
    const AreaHit& hit = Logic->AreaHits[0];
    // -1 means the blast spares no unit. The soldier is not hit directly, so he must not be left
    // out here.
    EXPECT_EQ(hit.Excluded, -1);
    EXPECT_EQ(hit.Attacker, tank.WorldIdx);
    EXPECT_FLOAT_EQ(hit.Centre.z, 40.0f);
    EXPECT_FLOAT_EQ(hit.Radius, 2.0f);
    // Only the blast around his feet hurt him: full damage at the centre.
    EXPECT_NEAR(soldier.HP, 1.0f - 40.0f / 100.0f, 1e-5f);
}

// Which shots at a unit go to the ground at its feet: armour-piercing,
// explosive and fire at a soldier; a bullet at him, or an explosive shell
// at a tank, hits the unit itself (the blast then spares the unit hit).
TEST_F(GunnerShootingTest, ExplosiveAndFireShotsAtInfantryHitTheGroundAtItsFeet)
{
    // With both factors at 1, fire does its full damage to soldiers and explosive shells to heavy
    // armour, so these rows have a shot worth firing.
    GetGameVariables().Damage_Incendiary_To_ManPower = 1.0f;
    GetGameVariables().Damage_HE_To_HeavyArmour = 1.0f;
    GPGunner& cannon = *Prototypes.ByName["units/Tank.unit"]->Gunners[0];
    const struct
    {
        GWeaponType Weapon;
        const char* Victim;
        bool Ground;
        int32 Mode;
    } cases[] = {
        {WEAPONTYPE_AP, "units/Rifleman.unit", true, 0},   {WEAPONTYPE_HE, "units/Rifleman.unit", true, 0},
        {WEAPONTYPE_FIRE, "units/Rifleman.unit", true, 2}, {WEAPONTYPE_BULLET, "units/Rifleman.unit", false, 0},
        {WEAPONTYPE_HE, "units/Tank.unit", false, 0},
    };
    for (const auto& c : cases)
    {
        // The weapon type is changed on the shared prototype before the round's tank is created.
        cannon.WeaponType = c.Weapon;
        Logic->AreaHits.clear();
        GUnit& tank = Create("units/Tank.unit", 10.0f, 10.0f, 0);
        GUnit& victim = Create(c.Victim, 10.0f, 40.0f, 1);
        // Kept because the victim may be killed and removed during the steps. After that its
        // reference must not be used, and only the index can tell whether it still exists.
        const int32 victimIdx = victim.WorldIdx;
        victim.GetGunners()[0]->Enabled = 0;
        GGunner& gun = *tank.GetGunners()[0];
        Attack(tank, victim);
        for (int frame = 0; frame < 40 && Logic->AreaHits.empty(); ++frame)
            Step();
        SCOPED_TRACE(testing::Message() << c.Weapon << " at " << c.Victim);
        EXPECT_EQ(gun.ShootToGroundUnderUnit, c.Ground);
        // Each row gives one area hit, also the bullet and the shell that strike the unit itself.
        ASSERT_EQ(Logic->AreaHits.size(), 1u);
        const AreaHit& hit = Logic->AreaHits[0];
        EXPECT_EQ(hit.Weapon, c.Weapon);
        EXPECT_EQ(hit.Mode, c.Mode);
        EXPECT_FLOAT_EQ(hit.Centre.z, 40.0f);
        // A ground shot spares nobody but the fire's own target; a hit on
        // the unit spares the unit.
        EXPECT_EQ(hit.Excluded, c.Ground && c.Weapon != WEAPONTYPE_FIRE ? -1 : victimIdx);
        World().RemoveUnit(tank.WorldIdx);
        if (World().GetUnit(victimIdx) != nullptr)
            World().RemoveUnit(victimIdx);
    }
}

// The scatter of a shot's impact on the ground is drawn from the world's
// generator by the shot itself (two draws, x first), before the effects are
// handed on, so machines that show no effects stay in step.
TEST_F(GunnerShootingTest, GroundImpactScatterDrawsTheGeneratorWhateverIsShown)
{
    class ImpactLogic : public FakeCombatLogic
    {
    public:
        using FakeCombatLogic::FakeCombatLogic;
        // Only records the point passed on. The scatter must already be in it, since nothing here
        // draws from the generator.
        void StartImpactEffects(int32, int32, const GPoint3& point, bool) override { Impacts.push_back(point); }
        std::vector<GPoint3> Impacts;
    } logic(World());
    // Replaces the fixture's logic with a local object. It has to be put back before this function
    // returns, or the pointer would outlive the object.
    SetCombatLogic(&logic);
    GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    rifle.ProjectileNames.Add("units/Grenade.unit");
    rifle.CanAttackGround = true;
    // State of the generator after the shot without spread. The second round replays its draws
    // from here, so the round with spread 0 has to come first.
    int32 seedAfterPlainShot = 0;
    for (float spread : {0.0f, 2.0f})
    {
        SCOPED_TRACE(spread);
        rifle.IncidenceEffectSpread = spread;
        GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
        GTarget* ground = new GTarget(TARGET_TASK_ATTACK);
        ground->SetPoint(GPoint3(10.0f, 0.0f, 30.0f));
        shooter.GetGunners()[0]->SetTarget(ground);
        // The gunner took its own reference in SetTarget, so the order lives on until the step
        // below fires at it.
        ground->Release();
        // Both rounds start from the same seed, so a difference in the final state can only come
        // from the spread.
        World().SetRandomSeed(77);
        logic.Impacts.clear();
        Step();
        ASSERT_EQ(logic.Impacts.size(), 1u);
        if (spread == 0.0f)
        {
            seedAfterPlainShot = World().GetRandomSeed();
            EXPECT_FLOAT_EQ(logic.Impacts[0].x, 10.0f);
            EXPECT_FLOAT_EQ(logic.Impacts[0].z, 30.0f);
        }
        else
        {
            // Saved before the next line overwrites the generator's state.
            const int32 seed = World().GetRandomSeed();
            World().SetRandomSeed(seedAfterPlainShot);
            // A draw from 0 to 32767 is mapped to -spread up to just under +spread. With spread 2,
            // a draw of 0 gives -2 and 16384 gives 0. The x draw must come before the z draw, as
            // in the shot.
            const float dx = (float(World().Random(32768)) / 32768.0f - 0.5f) * 2.0f * spread;
            const float dz = (float(World().Random(32768)) / 32768.0f - 0.5f) * 2.0f * spread;
            // Equal states show that the shot with spread used exactly two draws more than the
            // plain one, no matter what was displayed.
            EXPECT_EQ(seed, World().GetRandomSeed());
            EXPECT_FLOAT_EQ(logic.Impacts[0].x, 10.0f + dx);
            EXPECT_FLOAT_EQ(logic.Impacts[0].z, 30.0f + dz);
        }
        World().RemoveUnit(shooter.WorldIdx);
    }
    SetCombatLogic(Logic.get());
}

TEST_F(GunnerShootingTest, TurretTurnsOntoATargetBehindBeforeFiring)
{
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 0);
    // The enemy is at z 20 and the tank at z 50 facing larger z, so the turret has to turn half a
    // circle.
    GUnit& enemy = Create("units/Tank.unit", 50.0f, 20.0f, 1);
    enemy.GetGunners()[0]->Enabled = 0;
    GGunner& gun = *tank.GetGunners()[0];
    Attack(tank, enemy);
    int firstHit = -1;
    for (int frame = 0; frame < 200 && firstHit < 0; ++frame)
    {
        const float before = enemy.HP;
        Step();
        if (enemy.HP < before)
            firstHit = frame;
    }
    ASSERT_GT(firstHit, 10) << "the turret needs time to turn round";
    // Half a circle can be reached from either side, as plus or minus pi, hence the absolute
    // value. The tolerance lets the gun fire slightly before it is fully aligned.
    EXPECT_NEAR(std::fabs(gun.TurretDir), 3.14159265f, 0.06f);
    // From the front: AP 40 x 1.5 against front armour 20 costs 40 HP.
    EXPECT_NEAR(enemy.HP, 1.0f - 40.0f / 1000.0f, 1e-5f);
}

TEST_F(GunnerShootingTest, UncancellableBurstFinishesAtTheLastPoint)
{
    for (bool cancellable : {false, true})
    {
        Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0]->CanCancelBurstShot = cancellable;
        GUnit& shooter = Create("units/Machine Gunner.unit", 10.0f, 10.0f, 0);
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 30.0f, 1);
        GGunner& gun = *shooter.GetGunners()[0];
        Attack(shooter, victim);
        Step();
        // One step has fired the first of three shots, so the stop below comes in the middle of
        // the burst.
        ASSERT_TRUE(gun.BurstShootingStarted);
        gun.StopShooting();
        // A burst that cannot be cancelled goes on at a fixed point in place of the target it has
        // lost.
        EXPECT_EQ(gun.PendingPointTarget != nullptr, !cancellable);
        // Frames 1 to 7 include 2 and 4, when the other two shots of the burst would be due.
        for (int frame = 1; frame < 8; ++frame)
            Step();
        // The full load is 30 rounds: one shot leaves 29 / 30, a finished burst of three leaves 27
        // / 30.
        EXPECT_NEAR(gun.Ammo, cancellable ? 29.0f / 30.0f : 27.0f / 30.0f, 1e-5f) << cancellable;
        EXPECT_EQ(gun.PendingPointTarget, nullptr);
        EXPECT_FALSE(gun.BurstShootingStarted);
        World().RemoveUnit(shooter.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
}

TEST_F(GunnerShootingTest, ZeroingRestartsAtCycleTwoWhenTheTargetMoved)
{
    Prototypes.ByName["units/Grenadier.unit"]->Gunners[0]->CanZeroTarget = true;
    for (bool moved : {false, true})
    {
        GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
        GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
        GGunner& gun = *grenadier.GetGunners()[0];
        Attack(grenadier, victim);
        // Set after Attack, so that giving the gun its target cannot overwrite the prepared cycle.
        gun.ZeroingCycle = 3;
        // The origin is far from the victim at x 10, z 20 and counts as a move; the victim's own
        // position counts as standing still.
        gun.LastTargetPos = moved ? GPoint3(0.0f, 0.0f, 0.0f) : victim.Pos;
        for (int frame = 0; frame < 21; ++frame)
            Step();
        // Read after the shot: an unmoved target keeps cycle 3, a moved one falls back to 2, not
        // to the start.
        EXPECT_EQ(gun.ZeroingCycle, moved ? 2 : 3);
        World().RemoveUnit(grenadier.WorldIdx);
        World().RemoveUnit(victim.WorldIdx);
    }
    // One launch from each round, since the record is not cleared between them.
    ASSERT_EQ(Kinds.Launched.size(), 2u);
}

TEST_F(GunnerShootingTest, AssaultAeroplaneFiresOnlyTheCountedGunnerOnce)
{
    auto& plane = Prototypes.Add<GPVehicleUnit>("units/Attacker.unit", 300.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                UNITTYPE_ASSAULT_AIRPLANE);
    for (int i = 0; i < 4; ++i)
    {
        GPGunner& rocket = AddGunner(plane, WEAPONTYPE_HE, 30.0f, 60.0f);
        rocket.DamageRadius = 1.0f;
        rocket.Ammo = 4;
    }
    GUnit& unit = Create("units/Attacker.unit", 50.0f, 50.0f, 0);
    GTarget* run = new GTarget(TARGET_TASK_ATTACK);
    run->SetPoint(GPoint3(50.0f, 0.0f, 70.0f));
    // The counter selects the gunner: at 2 the second one fires, index 1 in the ammo table below.
    run->Counter = 2;
    unit.CurrentTarget = run;
    // All four gunners share the same target object, so the counter one of them uses up is seen by
    // the others.
    for (GGunner* gun : unit.GetGunners())
        gun->SetTarget(run);
    for (int frame = 0; frame < 10; ++frame)
        Step();
    // Ten frames pass, but the counter reaches 0 with the first shot and nobody fires again.
    ASSERT_EQ(Logic->AreaHits.size(), 1u);
    EXPECT_EQ(run->Counter, 0);
    // The gunner that fired has used one of its 4 rounds, which leaves 0.75.
    const float ammo[] = {1.0f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(unit.GetGunners()[i]->Ammo, ammo[i]) << i;
}

TEST_F(GunnerShootingTest, HiddenOuterGunnerStopsMidBurstAndHoldsFire)
{
    // Lets hiding break off the burst; otherwise the remaining shots would still be fired at the
    // last point.
    Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0]->CanCancelBurstShot = true;
    GUnit& shooter = Create("units/Machine Gunner.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 30.0f, 1);
    GGunner& gun = *shooter.GetGunners()[0];
    EXPECT_FALSE(gun.HideOuterGunner()) << "no inner position";
    Prototypes.ByName["units/Machine Gunner.unit"]->Gunners[0]->HasInnerPassengerPosition = true;
    Attack(shooter, victim);
    Step();
    ASSERT_TRUE(gun.BurstShootingStarted);
    // The return value tells whether the state changed, so a second call in a row gives false.
    // Unhiding follows the same rule.
    EXPECT_TRUE(gun.HideOuterGunner());
    EXPECT_FALSE(gun.HideOuterGunner()) << "already hidden";
    EXPECT_FALSE(gun.BurstShootingStarted);
    EXPECT_EQ(gun.BurstShotCounter, 0);
    EXPECT_EQ(gun.ShotTarget, nullptr);
    const float ammo = gun.Ammo;
    // The gun accepts a target while hidden and keeps it, so firing can resume later without a new
    // order.
    Attack(shooter, victim);
    for (int frame = 0; frame < 30; ++frame)
        Step();
    EXPECT_EQ(gun.Ammo, ammo) << "a hidden mount does not fire";
    EXPECT_TRUE(gun.UnhideOuterGunner());
    EXPECT_FALSE(gun.UnhideOuterGunner());
    // The reload, frozen while hidden, runs out first.
    for (int frame = 0; frame < 25; ++frame)
        Step();
    // The reload takes 20 frames, so the first shot after unhiding falls within the 25 steps.
    EXPECT_LT(gun.Ammo, ammo);
}

TEST_F(GunnerShootingTest, LocalPlayerUnderGrenadeFireIsWarnedEveryThreeHundredFrames)
{
    // The warning is for the player at this machine, so the victim's player is made the local one
    // and human.
    World().SetLocalPlayer(1);
    World().GetPlayer(1).ControllerType = CONTROLLER_HUMAN;
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 10.0f, 20.0f, 1);
    victim.GetGunners()[0]->Enabled = 0;
    // Keeps the attack going for all 700 frames; with a limited load it would end early.
    Prototypes.ByName["units/Grenadier.unit"]->Gunners[0]->InfiniteAmmo = true;
    Attack(grenadier, victim);
    std::vector<uint32> warned;
    const uint32 start = Frames.Frame;
    for (int frame = 0; frame < 700; ++frame)
    {
        const size_t before = Logic->Speech.size();
        Step();
        if (Logic->Speech.size() > before)
        {
            EXPECT_EQ(Logic->Speech.back(), std::make_pair(victim.WorldIdx, std::string("FC_Grenade")));
            // The step has already advanced the frame counter, so 1 is taken off to get the frame
            // in which the warning was given.
            warned.push_back(Frames.Frame - 1 - start);
        }
    }
    // The first warning comes in frame 0, long before the first grenade leaves. Each later one
    // needs more than 300 frames since the last, hence 301 and 602.
    EXPECT_EQ(warned, (std::vector<uint32>{0, 301, 602}));
}

TEST_F(GunnerShootingTest, CancelledAttacksStopTheGunsOnTheTargetOnly)
{
    GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GUnit& victim = Create("units/Tank.unit", 10.0f, 30.0f, 1);
    GUnit& other = Create("units/Tank.unit", 30.0f, 10.0f, 1);
    shooter.ShootAtInvulnerableEnemies = true;
    GGunner& gun = *shooter.GetGunners()[0];
    Attack(shooter, other);
    ASSERT_NE(gun.ShotTarget, nullptr);
    // The gun is aiming at the other tank, so cancelling attacks on this one must leave it alone.
    World().CancelAttacksOnUnit(victim.WorldIdx, -1);
    EXPECT_NE(gun.ShotTarget, nullptr); // another target: firing on
    Attack(shooter, victim);
    ASSERT_NE(gun.ShotTarget, nullptr);
    World().CancelAttacksOnUnit(victim.WorldIdx, 0);
    EXPECT_EQ(gun.ShotTarget, nullptr);
    // Besides losing its target, the gun is left in the state in which it only aims.
    EXPECT_TRUE(gun.AimOnly);
}
