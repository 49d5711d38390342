// Projectile units and their flight: the five flight laws, hits on units,
// the ground and the map's edge, time bombs, cluster rings, flame jets, a
// gunner's shell landing where it was aimed, and the flight surviving a
// save and load.

#include <cmath>
#include <string>
#include <vector>

#include "CombatTestSupport.h"
#include "WorldStateHash.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/units/drivers/ProjectileDriver.h"

namespace
{
constexpr float kGravity = 0.01635f;

// Fixture for one projectile at a time or a few together. Started() registers the prototypes,
// Fire() puts a unit in the world and launches it, and Frame() steps the world. Tests then look
// the unit up again by its index, since a frame may have removed it.
class ProjectileTest : public CombatTest
{
protected:
    void Started() override
    {
        CombatTest::Started();
        GetGameVariables().Damage_HE_To_HeavyArmour = 1.0f;
        GetGameVariables().Damage_HE_To_LightArmour = 1.0f;
        // The projectile kind itself takes the launches.
        SetUnitKindCombat(nullptr);
        // The returned drivers are kept so that tests can change the tuning
        // (Missile->TargetNearDistTrigger) or take their expected values from it
        // (Cruise->FlightHeight).
        Rocket = &AddProjectile("units/Rocket.unit", PROJECTILE_RPG);
        // One unit of fuel burns per frame, so the rocket test expects nine level frames and the
        // first drop on the tenth.
        Rocket->MaxFuel = 10.0f;
        Rocket->MaxMoveSpeed = 1.0f;
        Missile = &AddProjectile("units/Missile.unit", PROJECTILE_GUIDED);
        Prototype("units/Missile.unit").FakeGravityFactor = 1.0f;
        Missile->MaxMoveSpeed = 1.5f;
        Missile->MaxSpinSpeed = 0.1f;
        Cruise = &AddProjectile("units/Cruise.unit", PROJECTILE_CRUISE);
        Cruise->MaxMoveSpeed = 1.0f;
        Cruise->MaxSpinSpeed = 0.2f;
        Drone = &AddProjectile("units/Drone.unit", PROJECTILE_RECON);
        Drone->MaxMoveSpeed = 0.5f;
        // Speed over turn rate gives the circle the drone flies: 0.5 / 0.05 = 10 units of radius.
        Drone->MaxSpinSpeed = 0.05f;
        auto& cluster = Prototype("units/Cluster.unit");
        AddProjectile("units/Cluster.unit", PROJECTILE_BALLISTIC);
        // A cluster below this height opens on its next step. Fired at 10.5 with a fall of 1.0, it
        // is at about 9.46 after one frame and releases its elements in the second.
        cluster.DeploymentAltitude = 10.0f;
        // Three rings of 3, 6 and 9 elements make the 18 bomblets the cluster test counts.
        cluster.ClusterCount = 3;
        cluster.MaxClusterElementCount = 10;
        cluster.ClusterSpread = 0.3f;
        cluster.ClusterProjectile = "units/Bomblet.unit";
        AddProjectile("units/Bomblet.unit", PROJECTILE_BALLISTIC);
        AddProjectile("units/Charge.unit", PROJECTILE_BALLISTIC);
        // Frames a charge counts down once it has stuck or landed; tests compare Countdown with
        // this 20.
        Prototype("units/Charge.unit").TimeBombCountdown = 20;
        AddProjectile("units/Jet.unit", PROJECTILE_BALLISTIC);
        // Without gravity the jet keeps its height and its speed, so several tests use it as a
        // plain shell whose position is easy to work out.
        Prototype("units/Jet.unit").FakeGravityFactor = 0.0f;
    }

    // Registers the prototype on the first request and hands back the same one afterwards. That is
    // why Started() may call it before or after AddProjectile() for the same name.
    GPProjectileUnit& Prototype(const char* name)
    {
        if (Prototypes.ByName.count(name) == 0)
            Prototypes.Add<GPProjectileUnit>(name, 1.0f, ARMORTYPE_MANPOWER, UNITTYPE_ERROR);
        // The cast is unchecked: the name must belong to a projectile prototype, not to a tank or
        // a soldier registered elsewhere.
        return *static_cast<GPProjectileUnit*>(Prototypes.ByName[name]);
    }
    // Appends a new driver on every call, while Driver() reads only slot 0. Call it once per name,
    // or the tuning of the later driver will not be the one the tests look at.
    GPProjectileDriver& AddProjectile(const char* name, GProjectileType type)
    {
        GPProjectileUnit& prototype = Prototype(name);
        auto* driver = new GPProjectileDriver();
        driver->ProjectileType = type;
        prototype.Drivers.Add(driver);
        return *driver;
    }

    // A projectile of the player at the point with its launch.
    GProjectileUnit& Fire(const char* name, const GPoint3& at, const GVector3& velocity, int32 player = 0,
                          int32 attacker = -1, int32 target = -1)
    {
        // The name must be that of a projectile prototype. Position and owner go in here;
        // everything about the shot itself follows in the launch record.
        const int32 index = World().CreateUnitForPlayer(player, name, at, 0.0f, 1.0f, -1, "");
        auto* projectile = dynamic_cast<GProjectileUnit*>(World().GetUnit(index));
        EXPECT_NE(projectile, nullptr) << name;
        GProjectileLaunch launch;
        launch.Velocity = velocity;
        launch.AttackerUnit = attacker;
        launch.AttackerPosAtShooting = at;
        launch.TargetUnit = target;
        launch.ShootingFrame = Frames.Frame;
        // Expected values elsewhere rest on these two numbers: the jet's final blast is 20, half
        // of 40, with the full radius of 3, and each bomblet carries the whole 40.
        launch.Damage = 40.0f;
        launch.DamageRadius = 3.0f;
        launch.WeaponType = WEAPONTYPE_HE;
        // With the default target of -1 there is no unit to aim at, and TargetPosAtShooting keeps
        // its initial value.
        if (const GUnit* aimed = World().GetUnit(target))
            launch.TargetPosAtShooting = aimed->Pos;
        GetUnitKindCombat().LaunchProjectile(*projectile, launch);
        return *projectile;
    }

    // One logic frame of every unit.
    void Frame()
    {
        // The counter moves first, so the units are refreshed with the number of the new frame.
        ++Frames.Frame;
        World().RefreshUnits(int32(Frames.Frame));
    }
    // Null when the slot is empty and also when it holds something other than a projectile. Loops
    // over the unit heap use this to skip tanks and soldiers.
    GProjectileUnit* Projectile(int32 index) { return dynamic_cast<GProjectileUnit*>(World().GetUnit(index)); }
    // The unit must still exist, and its first driver must be the projectile driver, as the cast
    // does not check it.
    GProjectileDriver& Driver(GProjectileUnit& unit) { return *static_cast<GProjectileDriver*>(unit.GetDriver(0)); }
    // Walks every heap slot and compares the prototype's file name. Units that are dying but still
    // in the world count too.
    int32 CountProjectiles(const char* name)
    {
        int32 count = 0;
        for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
            if (const GUnit* unit = World().GetUnit(i); unit != nullptr && unit->GetPrototype()->FileName == name)
                ++count;
        return count;
    }

    // These point at the drivers of the prototypes, not at those of a fired unit; use Driver() to
    // reach the flight state of a single projectile.
    GPProjectileDriver* Rocket = nullptr;
    GPProjectileDriver* Missile = nullptr;
    GPProjectileDriver* Cruise = nullptr;
    GPProjectileDriver* Drone = nullptr;
};

// --- Flight laws ----------------------------------------------------------------

TEST_F(ProjectileTest, BallisticHeightFollowsTheParabola)
{
    // Chosen so that the ground is reached between two frames: after 20 the height is 5 + 12 -
    // 16.35 = 0.65, after 21 it would be 5 + 12.6 - 18.03 = -0.43.
    const float vy = 0.6f;
    GProjectileUnit& shell = Fire("units/Grenade.unit", GPoint3(20.0f, 5.0f, 20.0f), GVector3(0.2f, vy, 0.0f));
    const int32 index = shell.WorldIdx;
    const float g = 5.0f * kGravity;
    for (int n = 1; n <= 20; ++n)
    {
        Frame();
        GProjectileUnit* flying = Projectile(index);
        ASSERT_NE(flying, nullptr) << n;
        // The height must match the exact parabola on each frame, so a step has to move by the
        // speed less g / 2. Adding the full change of speed first would drift from it by g / 2 per
        // frame.
        const float expected = 5.0f + float(n) * vy - g * float(n * n) / 2.0f;
        ASSERT_NEAR(flying->Pos.y, expected, 1e-3f) << n;
        ASSERT_NEAR(flying->Pos.x, 20.0f + 0.2f * float(n), 1e-3f) << n;
        ASSERT_FALSE(flying->Dying) << n;
    }
    // The 21st step goes below the ground: it comes down on it.
    Frame();
    // The computed height is negative here, so exactly zero shows that the shell was set on the
    // ground and did not stop below it.
    EXPECT_FLOAT_EQ(Projectile(index)->Pos.y, 0.0f);
    EXPECT_TRUE(Projectile(index)->Dying);
}

// The launch is level at one unit a frame, so any change of height can come only from gravity
// setting in.
TEST_F(ProjectileTest, ARocketFliesFlatWhileItsFuelLastsThenFalls)
{
    GProjectileUnit& rocket = Fire("units/Rocket.unit", GPoint3(10.0f, 4.0f, 10.0f), GVector3(0.0f, 0.0f, 1.0f));
    const int32 index = rocket.WorldIdx;
    // Ten frames of fuel: the tenth burns it out and falls.
    for (int n = 1; n <= 9; ++n)
    {
        Frame();
        ASSERT_FLOAT_EQ(Projectile(index)->Pos.y, 4.0f) << n;
    }
    Frame();
    // The fall starts from no vertical speed, so its first step is g / 2, about 0.041, and the
    // rocket is then at about 3.959.
    EXPECT_NEAR(Projectile(index)->Pos.y, 4.0f - 5.0f * kGravity / 2.0f, 1e-5f);
    EXPECT_LT(Projectile(index)->Speed.y, 0.0f);
}

// The launch is slow and rises only slightly, and the missile has to find the tank through its own
// states. The test records each change of state and not every frame, so the order counts and not
// how long each one lasts.
TEST_F(ProjectileTest, AGuidedMissileClimbsThenHomesOnItsTarget)
{
    GUnit& tank = Create("units/Tank.unit", 80.0f, 80.0f, 1);
    GProjectileUnit& missile =
        Fire("units/Missile.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.2f, 0.05f, 0.2f), 0, -1, tank.WorldIdx);
    const int32 index = missile.WorldIdx;
    Frame();
    EXPECT_EQ(Driver(*Projectile(index)).Flight.GuidedState, GUIDEDSTATE_PUSH);
    std::vector<GGuidedState> seen;
    // The limit of 400 frames ends the loop if the missile never arrives; the check of the tank's
    // HP then fails.
    for (int n = 0; n < 400 && Projectile(index) != nullptr && !Projectile(index)->Dying; ++n)
    {
        const GGuidedState state = Driver(*Projectile(index)).Flight.GuidedState;
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        Frame();
    }
    // Pushed out, climbing, then homing; it ends on the tank.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], GUIDEDSTATE_PUSH);
    EXPECT_EQ(seen[1], GUIDEDSTATE_FLYUP);
    EXPECT_EQ(seen[2], GUIDEDSTATE_TOTARGET);
    EXPECT_LT(tank.HP, 1.0f);
}

// Two ways to lose a target end in self-destruction. When the target dies, a frame counter runs up
// to TargetLostDestroyDelay. When the missile flies past, it must first have come within the near
// distance and then be farther away than the far distance.
TEST_F(ProjectileTest, AGuidedMissileSelfDestructsOnceItsTargetIsLostOrMissed)
{
    struct Case
    {
        const char* What;
        bool KillTarget;
        float NearDistance;
        int MaxFrames;
    };
    for (const Case& c : {Case{"target lost", true, 10.0f / 3.0f, 60}, Case{"passed by", false, 4.0f, 200}})
    {
        SCOPED_TRACE(c.What);
        // In the second case the missile flies along z = 20 and the tank stands at z = 23. They
        // pass about three units apart sideways, which is inside the near distance of 4.
        Missile->TargetNearDistTrigger = c.NearDistance;
        // The target stands off the line of flight, out of the hit test's
        // reach, and the missile cannot turn to it.
        Missile->MaxSpinSpeed = c.KillTarget ? 0.1f : 0.0f;
        Logic->HitRadius = 0.0f;
        GUnit& tank = Create("units/Tank.unit", c.KillTarget ? 120.0f : 60.0f, 23.0f, 1);
        GProjectileUnit& missile = Fire("units/Missile.unit", GPoint3(20.0f, 2.0f, 20.0f),
                                        GVector3(1.0f, 0.07f, 0.0f), 0, -1, tank.WorldIdx);
        const int32 index = missile.WorldIdx;
        // One frame with the target alive comes first, so that the missile loses a target it
        // already had.
        Frame();
        if (c.KillTarget)
            tank.StartDying(-1);
        // Starts at one for the frame flown above, which keeps MaxFrames the total for the whole
        // flight.
        int frames = 1;
        while (frames < c.MaxFrames && !Projectile(index)->Dying)
        {
            Frame();
            ++frames;
        }
        EXPECT_TRUE(Projectile(index)->Dying);
        if (c.KillTarget)
        {
            // Counted from the frame the target was lost.
            EXPECT_EQ(Driver(*Projectile(index)).Flight.TargetLostTimeCounter, Missile->TargetLostDestroyDelay);
        }
        else
        {
            const GProjectileFlight& flight = Driver(*Projectile(index)).Flight;
            EXPECT_LT(flight.MinTargetDistance, c.NearDistance);
            const GPoint3& pos = Projectile(index)->Pos;
            const float d = std::sqrt((pos.x - flight.TargetPosition.x) * (pos.x - flight.TargetPosition.x) +
                                      (pos.y - flight.TargetPosition.y) * (pos.y - flight.TargetPosition.y) +
                                      (pos.z - flight.TargetPosition.z) * (pos.z - flight.TargetPosition.z));
            EXPECT_GT(d, Missile->TargetFarDistTrigger);
            // Distance is tested once per frame and the missile moves at most 1.5 in one, so it
            // may overshoot the far distance by a step but not by two units.
            EXPECT_LT(d, Missile->TargetFarDistTrigger + 2.0f);
        }
        // Each case starts in a new world, so the tank and the hits of the last one do not count.
        // Assigning Logic destroys the old object, so the new one has to be registered before
        // anything else uses the combat logic.
        Made.reset();
        Logic = std::make_unique<FakeCombatLogic>(WorldWithMap(128, 128));
        SetCombatLogic(Logic.get());
    }
}

// Launched from height 1 with no speed of its own, the missile must be at FlightHeight after a
// single frame and stay there exactly until its state changes.
TEST_F(ProjectileTest, ACruiseMissileHoldsItsHeightUntilNearThenTurnsIn)
{
    GUnit& tank = Create("units/Tank.unit", 60.0f, 60.0f, 1);
    GProjectileUnit& missile =
        Fire("units/Cruise.unit", GPoint3(10.0f, 1.0f, 30.0f), GVector3(0.0f, 0.0f, 0.0f), 0, -1, tank.WorldIdx);
    const int32 index = missile.WorldIdx;
    Frame();
    const GProjectileFlight& flight = Driver(*Projectile(index)).Flight;
    EXPECT_FLOAT_EQ(Projectile(index)->Pos.y, Cruise->FlightHeight);
    EXPECT_EQ(flight.CruiseState, CRUISESTATE_CLOSERTO);
    while (Projectile(index) != nullptr && !Projectile(index)->Dying &&
           Driver(*Projectile(index)).Flight.CruiseState == CRUISESTATE_CLOSERTO)
    {
        EXPECT_FLOAT_EQ(Projectile(index)->Pos.y, Cruise->FlightHeight);
        Frame();
    }
    ASSERT_NE(Projectile(index), nullptr);
    EXPECT_EQ(Driver(*Projectile(index)).Flight.CruiseState, CRUISESTATE_TOTARGET);
    for (int n = 0; n < 200 && !Projectile(index)->Dying; ++n)
        Frame();
    EXPECT_LT(tank.HP, 1.0f);
}

TEST_F(ProjectileTest, AReconDroneCirclesItsTargetTwiceThenLeavesTowardsItsExit)
{
    GProjectileUnit& drone = Fire("units/Drone.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.0f, 0.0f, 0.0f));
    const int32 index = drone.WorldIdx;
    GTarget* over = new GTarget(TARGET_TASK_MOVE);
    over->SetPoint(GPoint3(60.0f, 0.0f, 60.0f));
    drone.PrimaryTarget = over;
    drone.CurrentTarget = over;
    // Two fields of the drone hold this one target, so the second holder needs a reference of its
    // own.
    over->AddRef();
    GTarget* exit = new GTarget(TARGET_TASK_EXITRECON);
    exit->SetPoint(GPoint3(120.0f, 0.0f, 20.0f));
    // The exit waits in the order queue while the drone circles; it supplies the point the drone
    // turns towards afterwards.
    drone.OrderQueue.Add(exit);
    Logic->HitRadius = 0.0f;
    std::vector<GReconState> seen;
    float circled = 0.0f;
    for (int n = 0; n < 2000 && Projectile(index) != nullptr; ++n)
    {
        Frame();
        if (Projectile(index) == nullptr)
            break;
        const GProjectileFlight& flight = Driver(*Projectile(index)).Flight;
        // Only changes are stored, so four entries mean four different stretches of flight,
        // however many frames each one took.
        if (seen.empty() || seen.back() != flight.ReconState)
        {
            seen.push_back(flight.ReconState);
            // The angle is read on the frame the search for the exit begins, when it holds what
            // was flown on the circle.
            if (flight.ReconState == RECONSTATE_SEARCHEXIT)
                circled = flight.CircleSumAngle;
        }
        EXPECT_FLOAT_EQ(Projectile(index)->Pos.y, Drone->FlightHeight);
        if (flight.ReconState == RECONSTATE_CIRCLE)
        {
            // On its circle round the target (radius speed / turn rate).
            const GPoint3& pos = Projectile(index)->Pos;
            EXPECT_NEAR(std::sqrt((pos.x - 60.0f) * (pos.x - 60.0f) + (pos.z - 60.0f) * (pos.z - 60.0f)),
                        flight.ReconRadius, 1.0f);
        }
        if (flight.ReconState == RECONSTATE_MOVEAWAY)
            break;
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], RECONSTATE_MOVEAWAY);
    EXPECT_GT(circled, 4.0f * 3.14159265f);
    // Two full turns are about 12.566 radians. The drone turns 0.05 a frame, so the sum may pass
    // that by one step; the margin of 1.5 steps leaves room for rounding.
    EXPECT_LT(circled, 4.0f * 3.14159265f + Drone->MaxSpinSpeed * 1.5f);
    // It leaves on the heading that points at the exit best.
    const GProjectileUnit& leaving = *Projectile(index);
    const float heading = std::atan2(leaving.Speed.x, leaving.Speed.z);
    const float wanted = std::atan2(120.0f - leaving.Pos.x, 20.0f - leaving.Pos.z);
    // The remainder brings the difference into the range from -pi to pi. Headings of 3.1 and -3.1
    // then differ by about 0.08 and not by 6.2.
    EXPECT_NEAR(std::remainder(heading - wanted, 2.0 * 3.14159265), 0.0f, 2.0f * Drone->MaxSpinSpeed);
}

// --- Hits -----------------------------------------------------------------------

TEST_F(ProjectileTest, TheMapEndsAtZeroAndBeforeItsWidth)
{
    struct Case
    {
        float X;
        bool Removed;
    };
    // The shell does not move, so each case tests just its starting point. Zero already counts as
    // outside, while 127.999 is still on a map 128 wide.
    for (const Case& c : {Case{0.0f, true}, Case{128.0f - 0.001f, false}, Case{128.0f, true}})
    {
        SCOPED_TRACE(c.X);
        GProjectileUnit& shell = Fire("units/Jet.unit", GPoint3(c.X, 5.0f, 40.0f), GVector3(0.0f, 0.0f, 0.0f));
        const int32 index = shell.WorldIdx;
        Frame();
        // Leaving the map takes the unit out of the world at once, with no dying state in between.
        EXPECT_EQ(World().GetUnit(index) == nullptr, c.Removed);
        if (World().GetUnit(index) != nullptr)
            World().RemoveUnit(index);
    }
}

// The same shot is fired twice from the same place; only the target index differs, so it alone
// decides whether the ally is hit.
TEST_F(ProjectileTest, AShellFliesThroughAnAllyItIsNotMeantForAndHitsItsTarget)
{
    GUnit& ally = Create("units/Tank.unit", 40.0f, 40.0f, 0);
    GUnit& shooter = Create("units/Rifleman.unit", 30.0f, 40.0f, 0);
    struct Case
    {
        bool AsTarget;
        bool Hit;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(c.AsTarget);
        // Restores the ally to full, because the check below reads any value under 1 as a hit.
        ally.HP = 1.0f;
        GProjectileUnit& shell = Fire("units/Jet.unit", GPoint3(39.0f, 1.0f, 40.0f), GVector3(0.5f, 0.0f, 0.0f), 0,
                                      shooter.WorldIdx, c.AsTarget ? ally.WorldIdx : -1);
        const int32 index = shell.WorldIdx;
        // The first step ends inside the tank, the second past its middle.
        for (int n = 0; n < 2 && !Projectile(index)->Dying; ++n)
            Frame();
        ASSERT_NE(Projectile(index), nullptr);
        EXPECT_EQ(Projectile(index)->Dying, c.Hit);
        EXPECT_EQ(ally.HP < 1.0f, c.Hit);
        // Takes the first shell away, or it would fly on beside the second one.
        World().RemoveUnit(index);
    }
}

TEST_F(ProjectileTest, AGrenadeLandsWhereTheGrenadierAimedAndExplodes)
{
    GUnit& grenadier = Create("units/Grenadier.unit", 40.0f, 40.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 40.0f, 55.0f, 1);
    // The victim has to stay passive: no controller gives it orders and it holds its fire, so the
    // only blast recorded is the grenade's.
    World().GetPlayer(1).ControllerType = CONTROLLER_NONE;
    victim.SetHoldFire(true);
    Attack(grenadier, victim);
    // Infantry are not hit by the flying grenade; the blast reaches them.
    for (int n = 0; n < 200 && Logic->AreaHits.empty(); ++n)
        Frame();
    ASSERT_EQ(Logic->AreaHits.size(), 1u);
    const AreaHit& blast = Logic->AreaHits[0];
    // Within the last frame's step of the aim point.
    EXPECT_NEAR(blast.Centre.x, 40.0f, 1.0f);
    EXPECT_NEAR(blast.Centre.z, 55.0f, 1.0f);
    EXPECT_FLOAT_EQ(blast.Centre.y, 0.0f);
    EXPECT_FLOAT_EQ(blast.Radius, 3.0f);
    EXPECT_EQ(blast.Weapon, WEAPONTYPE_HE);
    // The hit is credited to the soldier who threw the grenade, not to the grenade's own index.
    EXPECT_EQ(blast.Attacker, grenadier.WorldIdx);
    EXPECT_LT(victim.HP, 1.0f);
    // The grenadier learnt where its shot came down.
    EXPECT_FLOAT_EQ(grenadier.GetGunners()[0]->LastTargetPos.z, victim.Pos.z);
}

TEST_F(ProjectileTest, AJetBurnsTheGroundOnlyBeyondItsFirstStretch)
{
    GProjectileUnit& jet = Fire("units/Jet.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.0f, 0.0f, 0.3f));
    // The launch record does not carry these three, so they are set by hand before the first
    // frame. Distance flown is measured from StartPos.
    jet.FireProjectile = true;
    jet.StartPos = jet.Pos;
    jet.Range = 5.0f;
    const int32 index = jet.WorldIdx;
    std::vector<int> burnsPerFrame;
    for (int n = 1; n <= 8; ++n)
    {
        const size_t before = Logic->AreaHits.size();
        Frame();
        int burns = 0;
        // Ground burns are told apart by their radius of 0.5 and a centre at height zero; the
        // blast at the end of a jet has the launch radius of 3.
        for (size_t i = before; i < Logic->AreaHits.size(); ++i)
            burns += Logic->AreaHits[i].Radius == 0.5f && Logic->AreaHits[i].Centre.y == 0.0f ? 1 : 0;
        burnsPerFrame.push_back(burns);
    }
    // 0.3 a frame: 0.09, 0.36, ..., 2.56 (five frames) are within
    // sqrt(2.9); the sixth, at 3.24, burns.
    EXPECT_EQ(burnsPerFrame, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));
    // Eight frames cover 2.4 units, less than the range of 5, so the jet must still be flying.
    EXPECT_FALSE(Projectile(index)->Dying);
}

TEST_F(ProjectileTest, AJetEndsAfterItsRangeWithAHalfDamageBlast)
{
    GProjectileUnit& jet = Fire("units/Jet.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.0f, 0.0f, 1.0f));
    jet.FireProjectile = true;
    jet.StartPos = jet.Pos;
    // At one unit a frame the third step ends at 3.0, within the range, and the fourth at 4.0,
    // beyond it.
    jet.Range = 3.5f;
    const int32 index = jet.WorldIdx;
    for (int n = 0; n < 3; ++n)
        Frame();
    EXPECT_FALSE(Projectile(index)->Dying);
    Frame();
    EXPECT_TRUE(Projectile(index)->Dying);
    ASSERT_FALSE(Logic->AreaHits.empty());
    // The last entry is the final blast; burns along the way may stand before it in the list.
    EXPECT_FLOAT_EQ(Logic->AreaHits.back().Amount, 20.0f);
    EXPECT_FLOAT_EQ(Logic->AreaHits.back().Radius, 3.0f);
}

// --- Clusters and time bombs ----------------------------------------------------

TEST_F(ProjectileTest, AClusterReleasesThreeRingsWithTwoDrawsPerElement)
{
    // A known seed lets the test count the draws afterwards by repeating them.
    World().SetRandomSeed(77);
    GProjectileUnit& cluster = Fire("units/Cluster.unit", GPoint3(40.0f, 10.5f, 40.0f), GVector3(0.3f, -1.0f, 0.0f));
    // Its speed when it opens, after one frame's fall.
    const float fallen = 1.0f + 5.0f * kGravity;
    // About 1.123: the square root of 0.09 + 1.170, with a fall of 1.08175 after the first frame.
    const float speed = std::sqrt(0.3f * 0.3f + fallen * fallen);
    const int32 index = cluster.WorldIdx;
    Frame();
    EXPECT_EQ(CountProjectiles("units/Bomblet.unit"), 0);
    Frame();
    EXPECT_TRUE(Projectile(index)->Deployed);
    // 3, 6 and 9 elements, each with two draws of the generator.
    EXPECT_EQ(CountProjectiles("units/Bomblet.unit"), 18);
    // The generator's state must be read before it is seeded again. Then 18 elements times two
    // draws are repeated from the same seed; an extra or a missing draw would leave the two states
    // apart.
    const int32 after = World().GetRandomSeed();
    World().SetRandomSeed(77);
    for (int i = 0; i < 36; ++i)
        World().Random(32768);
    EXPECT_EQ(after, World().GetRandomSeed());
    for (int32 i = 0; i < World().UnitHeap.GetCount(); ++i)
        if (GProjectileUnit* element = Projectile(i); element != nullptr && element->WorldIdx != index)
        {
            // Each element has flown its first step since (later slots
            // take their turn in the frame they are made).
            const GVector3& v = element->Speed;
            // Adding back one frame of gravity gives the vertical speed at release. Spreading
            // turns an element's direction but keeps the cluster's speed.
            const float vy = v.y + 5.0f * kGravity;
            EXPECT_NEAR(std::sqrt(v.x * v.x + vy * vy + v.z * v.z), speed, 1e-4f);
            // Unlike the grenade, whose blast names the soldier, an element names the cluster that
            // released it.
            EXPECT_EQ(element->AttackerUnit, index);
            EXPECT_FLOAT_EQ(element->Damage, 40.0f);
        }
    Frame();
    EXPECT_EQ(CountProjectiles("units/Bomblet.unit"), 18) << "released once";
}

TEST_F(ProjectileTest, ATimeBombSticksToAVehicleAndTheOthersFollowInTheNextFrame)
{
    GUnit& tank = Create("units/Tank.unit", 40.0f, 40.0f, 1);
    // A cast to a reference throws if the tank is not a container, so the test stops here and does
    // not go on with a null pointer.
    auto& container = dynamic_cast<GContainerUnit&>(tank);
    std::vector<int32> bombs;
    for (int i = 0; i < 3; ++i)
    {
        GProjectileUnit& bomb =
            Fire("units/Charge.unit", GPoint3(40.0f, 1.5f, 39.0f), GVector3(0.0f, 0.0f, 0.5f), 0, -1, tank.WorldIdx);
        bombs.push_back(bomb.WorldIdx);
    }
    Frame();
    for (int32 index : bombs)
    {
        EXPECT_EQ(Projectile(index)->VictimUnitIdx, tank.WorldIdx);
        EXPECT_EQ(Projectile(index)->Countdown, 20);
        // With no active driver the bomb no longer flies by itself; it stays with the vehicle it
        // stuck to.
        EXPECT_EQ(Projectile(index)->ActiveDriver, -1);
    }
    EXPECT_EQ(container.TimebombProjectiles.GetCount(), 3);
    // The last one goes off first; the other two follow in the next frame.
    Projectile(bombs[2])->Detonate();
    Frame();
    EXPECT_TRUE(Projectile(bombs[2])->Dying);
    EXPECT_FALSE(Projectile(bombs[0])->Dying);
    EXPECT_FALSE(Projectile(bombs[1])->Dying);
    // The first explosion sets the countdown of the other bombs to zero but does not blow them up
    // within the same frame.
    EXPECT_EQ(Projectile(bombs[0])->Countdown, 0);
    ASSERT_EQ(Logic->AreaHits.size(), 1u);
    // The area hit leaves out the tank that carries the bomb.
    EXPECT_EQ(Logic->AreaHits[0].Excluded, tank.WorldIdx);
    Frame();
    EXPECT_TRUE(Projectile(bombs[0])->Dying);
    EXPECT_TRUE(Projectile(bombs[1])->Dying);
    EXPECT_EQ(Logic->AreaHits.size(), 3u);
    EXPECT_EQ(container.TimebombProjectiles.GetCount(), 0);
}

TEST_F(ProjectileTest, AChargeWithoutAutoDetonationWaitsForItsDetonator)
{
    // From 0.2 above the ground with a fall of 0.5 the charge lands in its first frame, and there
    // its countdown is set.
    GProjectileUnit& charge = Fire("units/Charge.unit", GPoint3(40.0f, 0.2f, 40.0f), GVector3(0.0f, -0.5f, 0.0f));
    charge.AutoDetonation = false;
    const int32 index = charge.WorldIdx;
    Frame();
    EXPECT_EQ(Projectile(index)->Countdown, 20);
    EXPECT_FLOAT_EQ(Projectile(index)->Pos.y, 0.0f);
    // A hundred frames are five times the countdown, so a charge that counted down by itself would
    // have gone off long before.
    for (int n = 0; n < 100; ++n)
    {
        Frame();
        ASSERT_GT(Projectile(index)->Countdown, 0) << n;
    }
    EXPECT_TRUE(Logic->AreaHits.empty());
    Projectile(index)->Detonate();
    Frame();
    EXPECT_TRUE(Projectile(index)->Dying);
    EXPECT_EQ(Logic->AreaHits.size(), 1u);
}

// --- Saved state ----------------------------------------------------------------

TEST_F(ProjectileTest, ProjectilesInFlightSurviveASaveAndLoad)
{
    // Builds the same start for both runs. The seed, the frame number and the order in which units
    // are made must all match, as the order decides their indices and the hashes are compared
    // frame by frame.
    auto launch = [&] {
        Made.reset();
        Logic = std::make_unique<FakeCombatLogic>(WorldWithMap(128, 128));
        SetCombatLogic(Logic.get());
        World().SetRandomSeed(99);
        Frames.Frame = 1000;
        GUnit& tank = Create("units/Tank.unit", 90.0f, 90.0f, 1);
        Fire("units/Rocket.unit", GPoint3(10.0f, 3.0f, 10.0f), GVector3(0.6f, 0.0f, 0.6f));
        Fire("units/Missile.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.2f, 0.05f, 0.2f), 0, -1, tank.WorldIdx);
        Fire("units/Cluster.unit", GPoint3(40.0f, 30.0f, 40.0f), GVector3(0.3f, 0.2f, 0.1f));
        Fire("units/Drone.unit", GPoint3(30.0f, 1.0f, 60.0f), GVector3(0.0f, 0.0f, 0.0f));
    };
    std::vector<uint64> uninterrupted, resumed;
    launch();
    for (int n = 0; n < 120; ++n)
    {
        Frame();
        uninterrupted.push_back(WorldStateHash(World()));
    }
    launch();
    for (int n = 0; n < 40; ++n)
    {
        Frame();
        resumed.push_back(WorldStateHash(World()));
    }
    GStreamBuffer buffer;
    World().SaveUnits(buffer);
    // The random seed is carried over by hand, next to the saved units. Without it the loaded
    // world would draw other numbers than the run that was never saved.
    const int32 seed = World().GetRandomSeed();
    Made.reset();
    Logic = std::make_unique<FakeCombatLogic>(WorldWithMap(128, 128));
    SetCombatLogic(Logic.get());
    World().SetRandomSeed(seed);
    // Reading starts from the front of the buffer, which writing left at its end. The frame
    // counter is not reset, so the loaded game goes on from frame 1040.
    buffer.Seek(0, 0);
    ASSERT_EQ(World().LoadUnits(buffer).GetCount(), 0);
    for (int n = 40; n < 120; ++n)
    {
        Frame();
        resumed.push_back(WorldStateHash(World()));
    }
    // The first 40 hashes show that both runs start alike; from index 40 on they test the loaded
    // world. Stopping at the first difference names the frame where the two part.
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_EQ(resumed[i], uninterrupted[i]) << "frame " << i;
}

TEST_F(ProjectileTest, ADamagedFlightRecordIsRefused)
{
    GProjectileUnit& missile = Fire("units/Missile.unit", GPoint3(20.0f, 1.0f, 20.0f), GVector3(0.2f, 0.0f, 0.2f));
    Frame();
    struct Case
    {
        const char* What;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*Damage)(GProjectileFlight&);
    };
    const Case cases[] = {
        {"fuel", [](GProjectileFlight& f) { f.Fuel = -3; }},
        {"point", [](GProjectileFlight& f) { f.TargetPosition.x = NAN; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        GProjectileDriver& driver = Driver(missile);
        // A copy of the sound record, so that each case damages one value only.
        const GProjectileFlight kept = driver.Flight;
        c.Damage(driver.Flight);
        GStreamBuffer buffer;
        missile.SaveState(buffer);
        // The damage now exists only in the buffer, so the exception must come from what is read
        // and not from what the unit holds.
        driver.Flight = kept;
        buffer.Seek(0, 0);
        EXPECT_THROW(missile.LoadState(buffer), GError);
        // A load that throws may already have replaced part of the record, so it is put back again
        // before the next case.
        driver.Flight = kept;
    }
}
} // namespace
