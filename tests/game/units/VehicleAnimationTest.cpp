// The vehicle animation on the authored tank and its model: the body fitted
// to the ground from six samples, the springs and their limit, the turret
// and gun nodes following the gunner, the crew riding at their seat nodes,
// node lists rebuilt on a new model, the supply truck's rack, and a tank
// firing on the move across a slope in lock step and through a save in the
// middle, the push a surviving vehicle takes from a hit (shown from its
// next refresh, a load between included), and a soldier stepping out of a
// tank's gas.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VehicleWorldTestSupport.h"
#include "core/io/Stream.h"
#include "engine/scene/Model.h"
#include "game/entities/Descriptors.h"
#include "game/units/animation/AircraftAnimation.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/units/WorldStateHash.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/RouteServices.h"

using namespace VehicleWorld;

class VehicleAnimationTest : public VehicleWorldTest
{
};

TEST_F(VehicleAnimationTest, LevelGroundGivesNoTiltAndTheGroundHeight)
{
    FreshWorld(3.0f, 0.0f, 0.0f);
    GUnit& tank = Make(kTank, 60.0f, 60.0f, 0.7f);
    GVehicleAnimation& animation = Animation(tank);
    const GVehicleAnimation::GroundFit fit = animation.FitToGround(60.0f, 60.0f, 0.7f);
    EXPECT_EQ(fit.A, 0.0f);
    EXPECT_EQ(fit.B, 0.0f);
    EXPECT_FLOAT_EQ(fit.Height, 3.0f);
    tank.Pos.y = 10.0f;
    tank.RefreshAnimation();
    EXPECT_FLOAT_EQ(tank.Pos.y, 3.0f);
}

TEST_F(VehicleAnimationTest, OnASlopeTheBodyTiltsWithItAndNeverSinksBelowASample)
{
    struct Case
    {
        float Gx, Gz, Dir;
    };
    const Case cases[] = {{0.0f, 0.2f, 0.0f},  {0.0f, 0.2f, kPi},      {0.3f, 0.0f, 0.0f},
                          {0.3f, 0.0f, 1.2f},  {-0.1f, 0.25f, -2.0f}, {0.15f, -0.15f, kPi * 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slope " << c.Gx << "," << c.Gz << " heading " << c.Dir);
        GWorld& world = FreshWorld(20.0f, c.Gx, c.Gz);
        GUnit& tank = Make(kTank, 60.0f, 60.0f, c.Dir);
        const GVehicleAnimation::GroundFit fit = Animation(tank).FitToGround(60.0f, 60.0f, c.Dir);
        // The body's up vector leans against the slope, as the plane's
        // normal does, across the heading as well as along it.
        EXPECT_NEAR(fit.A, -c.Gx, 1e-3f);
        EXPECT_NEAR(fit.B, -c.Gz, 1e-3f);
        // The floor of the tilted body at each sample is on or above it.
        const GPUnit& proto = *tank.GetPrototype();
        const float l = 0.65f * proto.UnitLength, w = 0.9f * proto.UnitWidth;
        const float cs = std::cos(c.Dir), sn = std::sin(c.Dir);
        float lowest = 1.0e9f;
        for (int i = -1; i <= 1; ++i)
            for (int j = 0; j <= 1; ++j)
            {
                const float x = 60.0f + float(i) * sn * l * 0.5f + (float(j) - 0.5f) * cs * w;
                const float z = 60.0f + float(i) * cs * l * 0.5f - (float(j) - 0.5f) * sn * w;
                const float floor = fit.Height - fit.A * (x - 60.0f) - fit.B * (z - 60.0f);
                const float gap = floor - world.GetGroundHeight(x, z);
                EXPECT_GE(gap, -1e-3f) << "sample " << i << "," << j;
                lowest = std::fmin(lowest, gap);
            }
        // ... and touches the ground at one of them.
        EXPECT_LT(lowest, 1e-2f);
        tank.RefreshAnimation();
        EXPECT_FLOAT_EQ(tank.Pos.y, fit.Height);
    }
}

TEST_F(VehicleAnimationTest, TurretAndGunPointWhereTheGunnerAims)
{
    struct Case
    {
        float Dir, Turret, Elevation;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f},   {0.0f, kPi * 0.5f, 0.0f}, {0.0f, -1.0f, 0.2f},
                          {1.1f, 2.5f, 0.1f},   {-2.0f, 0.6f, -0.1f},    {kPi * 0.5f, kPi, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "heading " << c.Dir << " turret " << c.Turret << " up " << c.Elevation);
        FreshWorld(5.0f, 0.0f, 0.0f);
        GUnit& tank = Make(kTank, 60.0f, 60.0f, c.Dir);
        GGunner& gunner = *tank.GetGunners()[0];
        gunner.TurretDir = c.Turret;
        gunner.Vertical_TurretDir = c.Elevation;
        tank.RefreshAnimation();
        const GVector3 pivot = Node(tank, "gun0v");
        const GVector3 muzzle = Node(tank, "gun0m0");
        const float dx = muzzle.x - pivot.x, dy = muzzle.y - pivot.y, dz = muzzle.z - pivot.z;
        const float heading = std::atan2(dx, dz);
        EXPECT_NEAR(GUnit::WrapHeading(heading - gunner.GetBaseHeading() - c.Turret), 0.0f, 1e-3f);
        EXPECT_NEAR(std::atan2(dy, std::sqrt(dx * dx + dz * dz)), c.Elevation, 1e-3f);
    }
}

TEST_F(VehicleAnimationTest, OnASlopeTheGunKeepsItsElevationInTheWorldWithinItsLimits)
{
    // Facing up the slope with the turret ahead the hull leans back by
    // atan(slope); the gun turns down against it as far as its lowest
    // angle (-8 degrees) allows.
    const float lowest = -8.0f * kPi / 180.0f;
    for (const float slope : {0.1f, 0.2f})
    {
        SCOPED_TRACE(slope);
        FreshWorld(5.0f, 0.0f, slope);
        GUnit& tank = Make(kTank, 60.0f, 60.0f, 0.0f);
        tank.RefreshAnimation();
        const GVector3 pivot = Node(tank, "gun0v");
        const GVector3 muzzle = Node(tank, "gun0m0");
        const float dx = muzzle.x - pivot.x, dy = muzzle.y - pivot.y, dz = muzzle.z - pivot.z;
        const float expected = std::fmax(0.0f, std::atan(slope) + lowest);
        EXPECT_NEAR(std::atan2(dy, std::sqrt(dx * dx + dz * dz)), expected, 0.01f);
        // The hull itself leans with the slope.
        EXPECT_GT(Node(tank, "man0_driver").y, tank.Pos.y);
    }
}

TEST_F(VehicleAnimationTest, ASuddenStopThrowsTheBodyNoFurtherThanItsLimit)
{
    GUnit& tank = Make(kTank, 60.0f, 60.0f, 0.0f);
    GVehicleAnimation& animation = Animation(tank);
    const auto& proto = *static_cast<const GPVehicleAnimation*>(tank.GetPrototype()->Animation);
    tank.RefreshAnimation(); // placing only
    // Drive at 0.5 a frame, then stand still.
    double largest = 0.0;
    bool limited = false;
    for (int frame = 0; frame < 80; ++frame)
    {
        tank.LastPos = tank.Pos;
        if (frame < 30)
            tank.Pos.z += 0.5f;
        tank.RefreshAnimation();
        const double* body = animation.BodySpring;
        const double offset = std::sqrt(body[0] * body[0] + body[1] * body[1]);
        largest = std::fmax(largest, offset);
        ASSERT_LE(offset, double(proto.MaxSpringOffset) + 1e-6) << frame;
        // The first frame of the drive hits the stop: the spring rebounds
        // with the last move.
        if (frame == 0)
        {
            limited = body[3] == -0.5 * -30.0;
            EXPECT_TRUE(limited) << body[3];
        }
    }
    EXPECT_GT(largest, 0.0);
    // At rest on level ground it settles.
    const double* body = animation.BodySpring;
    EXPECT_LT(std::fabs(body[0]) + std::fabs(body[1]), 1e-3);
}

TEST_F(VehicleAnimationTest, AHitThatLeavesTheVehicleAlivePushesItsBodyTowardsThePointOfTheHit)
{
    // The push is the damage share of the vehicle's hit points times 20,
    // along the direction to the inflictor; fire, gas and hits from above
    // (side 2) do not push.
    struct Case
    {
        GWeaponType Weapon;
        float Dx, Dz;
        int32 Side;
        bool Pushed;
    };
    const Case cases[] = {
        {WEAPONTYPE_AP, 30.0f, 0.0f, 0, true},
        {WEAPONTYPE_HE, -6.0f, 8.0f, 1, true},
        {WEAPONTYPE_FIRE, 30.0f, 0.0f, 0, false},
        {WEAPONTYPE_AP, 30.0f, 0.0f, 2, false},
    };
    // The world reads its damage table when it is made.
    const GGameVariables kept = GetGameVariables();
    GGameVariables& variables = GetGameVariables();
    variables.Damage_AP_To_HeavyArmour = variables.Damage_HE_To_HeavyArmour = 1.0f;
    variables.Damage_Incendiary_To_HeavyArmour = 1.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "weapon " << int(c.Weapon) << " side " << c.Side);
        FreshWorld(3.0f, 0.0f, 0.0f);
        GUnit& tank = Make(kTank, 60.0f, 60.0f);
        GVehicleAnimation& animation = Animation(tank);
        const float before = tank.HP;
        tank.TakeDamage(0.05f * tank.GetMaxHP(), c.Weapon, -1, -1,
                        GPoint3(tank.Pos.x + c.Dx, tank.Pos.y, tank.Pos.z + c.Dz), c.Side, 1.0f);
        const float share = before - tank.HP;
        EXPECT_GT(share, 0.0f);
        EXPECT_GT(tank.HP, 0.0f);
        const double length = std::sqrt(double(c.Dx) * c.Dx + double(c.Dz) * c.Dz);
        const double push = c.Pushed ? double(share) * 20.0 / length : 0.0;
        // The body spring takes the push as an offset the other way round
        // and springs back from there.
        EXPECT_NEAR(animation.BodySpring[0], -c.Dx * push, 1e-5);
        EXPECT_NEAR(animation.BodySpring[1], -c.Dz * push, 1e-5);
    }
    variables = kept;
}

TEST_F(VehicleAnimationTest, GasFromATankMakesASoldierStandAndStepAsideUnlessAlreadyOnHisWay)
{
    const GGameVariables kept = GetGameVariables();
    GGameVariables& variables = GetGameVariables();
    variables.Damage_Gas_To_ManPower = 1.0f;
    variables.DamageMultiplier_ProneInfantry = 1.0f;
    FreshWorld(3.0f, 0.0f, 0.0f);
    GUnit& tank = Make(kTank, 60.0f, 60.0f);
    GUnit& soldier = Make(kCrew, 61.0f, 63.0f);
    soldier.ChangeUnitState(UNITSTATE_LAY, false);
    soldier.TakeDamage(0.01f * soldier.GetMaxHP(), WEAPONTYPE_GAS, tank.WorldIdx, -1, tank.Pos, 0, 1.0f);
    EXPECT_EQ(soldier.UnitStateProperties.NeededState, UNITSTATE_NORMAL);
    EXPECT_TRUE(soldier.IsSteppingAside());
    // A second breath of gas keeps the way already taken.
    const GTarget* first = soldier.GetActiveDriver() ? soldier.GetActiveDriver()->GetMoveTarget() : nullptr;
    soldier.TakeDamage(0.01f * soldier.GetMaxHP(), WEAPONTYPE_GAS, tank.WorldIdx, -1, tank.Pos, 0, 1.0f);
    EXPECT_EQ(soldier.GetActiveDriver() ? soldier.GetActiveDriver()->GetMoveTarget() : nullptr, first);
    variables = kept;
}

TEST_F(VehicleAnimationTest, ANewModelGetsItsNodeListsAfresh)
{
    GUnit& tank = Make(kTank, 60.0f, 60.0f);
    GVehicleAnimation& animation = Animation(tank);
    const int32 body = animation.BodyNode;
    EXPECT_GE(body, 0);
    const int32 antennas = animation.AntennaNodes.GetCount();
    // The wreck model and back: each Start lists the nodes of the model it
    // is given, never adding to the last one's.
    tank.UseWreckModel();
    EXPECT_EQ(animation.BodyNode, -1);
    tank.UseIntactModel();
    tank.UseIntactModel();
    EXPECT_EQ(animation.BodyNode, body);
    EXPECT_EQ(animation.AntennaNodes.GetCount(), antennas);
}

TEST_F(VehicleAnimationTest, TheCrewRidesAtItsSeatNodes)
{
    FreshWorld(5.0f, 0.1f, 0.0f);
    GUnit& tank = Make(kTank, 60.0f, 60.0f, 0.4f);
    auto& container = dynamic_cast<GContainerUnit&>(tank);
    GUnit& driver = Make(kCrew, 50.0f, 50.0f);
    ASSERT_TRUE(container.StoreUnit(driver.WorldIdx));
    for (int frame = 0; frame < 3; ++frame)
        Step();
    const GVector3 seat = Node(tank, "man0_driver");
    EXPECT_NEAR(driver.Pos.x, seat.x, 1e-3f);
    EXPECT_NEAR(driver.Pos.y, seat.y, 1e-3f);
    EXPECT_NEAR(driver.Pos.z, seat.z, 1e-3f);
}

TEST_F(VehicleAnimationTest, AHitAfterTheTanksRefreshSwaysItsCrewOnlyFromTheNextOneThroughASave)
{
    // A tank hit after its own refresh in a frame (by a shot of a unit that
    // comes later) takes the push on its body spring at once, but its model
    // shows it only at its next refresh: until then the crew at the seat
    // nodes ride where they did. A load between the two must show the same.
    struct Run
    {
        std::vector<GPoint3> Crew;
        uint64 Hash = 0;
    };
    const GGameVariables kept = GetGameVariables();
    GetGameVariables().Damage_AP_To_HeavyArmour = 1.0f;
    auto start = [&]() -> GUnit& {
        FreshWorld(3.0f, 0.0f, 0.0f);
        Logic.Frame = 1000;
        GUnit& tank = Make(kTank, 60.0f, 60.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(dynamic_cast<GContainerUnit&>(tank).StoreUnit(Make(kCrew, 50.0f, 50.0f).WorldIdx));
        for (int frame = 0; frame < 3; ++frame)
            Step();
        return tank;
    };
    auto hit = [](GUnit& tank) {
        tank.TakeDamage(0.05f * tank.GetMaxHP(), WEAPONTYPE_AP, -1, -1,
                        GPoint3(tank.Pos.x + 20.0f, tank.Pos.y, tank.Pos.z + 10.0f), 0, 1.0f);
    };
    auto finish = [&](Run& run) {
        Step();
        for (int32 i = 1; i <= 3; ++i)
            run.Crew.push_back(World().GetUnit(i)->Pos);
        run.Hash = WorldStateHash(World());
    };

    Run uninterrupted, loaded;
    {
        GUnit& tank = start();
        const GVector3 seat = Node(tank, "man0_driver");
        hit(tank);
        const double* body = Animation(tank).BodySpring;
        EXPECT_GT(std::fabs(body[0]) + std::fabs(body[1]), 0.1);
        const GVector3 after = Node(tank, "man0_driver");
        EXPECT_EQ(after.x, seat.x);
        EXPECT_EQ(after.y, seat.y);
        EXPECT_EQ(after.z, seat.z);
        finish(uninterrupted);
    }
    {
        GUnit& tank = start();
        const GVector3 seat = Node(tank, "man0_driver");
        hit(tank);
        SaveAndReloadUnits(3.0f, 0.0f, 0.0f);
        const GVector3 shown = Node(*World().GetUnit(0), "man0_driver");
        EXPECT_EQ(shown.x, seat.x);
        EXPECT_EQ(shown.y, seat.y);
        EXPECT_EQ(shown.z, seat.z);
        finish(loaded);
    }
    ASSERT_EQ(loaded.Crew.size(), uninterrupted.Crew.size());
    for (size_t i = 0; i < loaded.Crew.size(); ++i)
    {
        EXPECT_EQ(loaded.Crew[i].x, uninterrupted.Crew[i].x) << "crew " << i;
        EXPECT_EQ(loaded.Crew[i].y, uninterrupted.Crew[i].y) << "crew " << i;
        EXPECT_EQ(loaded.Crew[i].z, uninterrupted.Crew[i].z) << "crew " << i;
    }
    EXPECT_EQ(loaded.Hash, uninterrupted.Hash);
    GetGameVariables() = kept;
}

TEST_F(VehicleAnimationTest, ATankFiringOnTheMoveAcrossASlopeRunsTheSameAndThroughASave)
{
    constexpr int kFrames = 160;
    constexpr int kSaveAt = 70;
    struct Run
    {
        std::vector<uint64> Hashes;
        int EnemyDamage = 0;
        float TurretMoved = 0.0f;
        float Climbed = 0.0f;
    };
    auto order = [](GUnit& tank, float x, float z) {
        GTarget* move = new GTarget(TARGET_TASK_MOVE);
        move->SetPoint(GPoint3(x, 0.0f, z));
        tank.AssignTarget(move, false);
        move->Release();
    };
    auto start = [&]() -> GUnit& {
        GWorld& world = FreshWorld(4.0f, 0.05f, 0.12f);
        world.SetRandomSeed(4242);
        Logic.Frame = 1000;
        GUnit& tank = Make(kTank, 30.0f, 30.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(dynamic_cast<GContainerUnit&>(tank).StoreUnit(Make(kCrew, 28.0f, 28.0f).WorldIdx));
        EXPECT_NE(tank.GetActiveDriver(), nullptr);
        order(tank, 30.0f, 100.0f);
        // An enemy off to the right, in range all the way.
        GUnit& enemy = Make(kTank, 60.0f, 60.0f, 0.0f, 1);
        // Seen by everyone (no game logic refreshes sight here).
        for (bool& seen : enemy.SeenByPlayer)
            seen = true;
        GTarget* attack = new GTarget(TARGET_TASK_ATTACK);
        attack->SetUnit(enemy.WorldIdx);
        attack->Point = enemy.Pos;
        tank.GetGunners()[0]->SetTarget(attack);
        attack->Release();
        return tank;
    };
    auto frames = [&](Run& run, int from, int to) {
        for (int frame = from; frame < to; ++frame)
        {
            Step();
            run.Hashes.push_back(WorldStateHash(World()));
        }
    };
    auto measure = [&](Run& run, float startY) {
        GUnit& tank = *World().GetUnit(0);
        // Shots that hit: the enemy tank is hurt.
        const GUnit* enemy = World().GetUnit(4);
        run.EnemyDamage = enemy != nullptr ? int((1.0f - enemy->HP) * 1000.0f) : 1000;
        run.TurretMoved = std::fabs(tank.GetGunners()[0]->TurretDir);
        run.Climbed = tank.Pos.y - startY;
    };

    Run first, second, resumed;
    for (Run* run : {&first, &second})
    {
        GUnit& tank = start();
        const float startY = tank.Pos.y;
        frames(*run, 0, kFrames);
        measure(*run, startY);
    }
    ASSERT_EQ(first.Hashes.size(), size_t(kFrames));
    for (size_t i = 0; i < first.Hashes.size(); ++i)
        ASSERT_EQ(first.Hashes[i], second.Hashes[i]) << "frame " << i;
    // The tank did drive up the slope, turned its turret to the enemy and
    // fired on the way.
    EXPECT_GT(first.Climbed, 3.0f);
    EXPECT_GT(first.TurretMoved, 0.5f);
    EXPECT_GT(first.EnemyDamage, 0);

    GUnit& tank = start();
    const float startY = tank.Pos.y;
    frames(resumed, 0, kSaveAt);
    GWorld& loaded = SaveAndReloadUnits(4.0f, 0.05f, 0.12f);
    EXPECT_EQ(WorldStateHash(loaded), resumed.Hashes.back());
    frames(resumed, kSaveAt, kFrames);
    measure(resumed, startY);
    ASSERT_EQ(resumed.Hashes.size(), first.Hashes.size());
    for (size_t i = 0; i < resumed.Hashes.size(); ++i)
        ASSERT_EQ(resumed.Hashes[i], first.Hashes[i]) << "frame " << i;
    EXPECT_EQ(resumed.EnemyDamage, first.EnemyDamage);
}

// --- Vehicle stances ----------------------------------------------------------

TEST_F(VehicleAnimationTest, AFieldGunTakesItsFirePositionStepByStepAndLeavesIt)
{
    GUnit& gun = Make(kFieldGun, 60.0f, 60.0f);
    auto& vehicle = dynamic_cast<GVehicleUnit&>(gun);
    ASSERT_TRUE(vehicle.CanTakeFirePosition());
    const GUnitStateProperties& states = gun.UnitStateProperties;

    gun.ChangeUnitState(UNITSTATE_FIREPOSITION, false);
    std::vector<float> angles;
    // The mount swings 0.1 a frame and snaps to -pi/2; then the bearers
    // lower 0.02 a frame to -0.4 (20 frames); the gun has no sequence.
    ASSERT_GT(RunStanceChange(gun, &angles), 0) << "the change never ended";
    ASSERT_GE(angles.size(), 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(angles[i], -0.1f * float(i + 1), 1e-5f) << i;
    EXPECT_EQ(angles[15], -kPi * 0.5f);
    // 16 frames of mount, 20 (or 21 after rounding) of bearers, one to end.
    EXPECT_GE(angles.size(), 37u);
    EXPECT_LE(angles.size(), 38u);
    EXPECT_TRUE(vehicle.IsInFirePosition());
    EXPECT_FLOAT_EQ(states.BearerHeight, -0.4f);
    EXPECT_TRUE(gun.Cloaked);
    EXPECT_FALSE(gun.CanMoveInState());

    gun.ChangeUnitState(UNITSTATE_NORMAL, false);
    angles.clear();
    ASSERT_GT(RunStanceChange(gun, &angles), 0) << "the change never ended";
    EXPECT_EQ(states.GunMountAngle, 0.0f);
    EXPECT_EQ(states.BearerHeight, 0.0f);
    EXPECT_FALSE(gun.Cloaked);
    EXPECT_TRUE(gun.CanMoveInState());
    // The mount only swings back once the bearers are up.
    EXPECT_EQ(angles[0], -kPi * 0.5f);
}

TEST_F(VehicleAnimationTest, InFirePositionTheSpadesDigInAndTheNetShows)
{
    GUnit& gun = Make(kFieldGun, 60.0f, 60.0f);
    GVehicleAnimation& animation = Animation(gun);
    GIModel& model = *gun.GetModel();
    ASSERT_EQ(animation.BearerNodes.GetCount(), 2);
    ASSERT_EQ(animation.MorpherNodes.GetCount(), 1);
    const int32 net = animation.MorpherNodes[0];
    gun.RefreshAnimation();
    const float spadeUp = Node(gun, "bearer0").y;
    EXPECT_FALSE(model.IsNodeVisible(net));

    gun.ChangeUnitState(UNITSTATE_FIREPOSITION, false);
    ASSERT_GT(RunStanceChange(gun), 0);
    gun.RefreshAnimation();
    EXPECT_TRUE(model.IsNodeVisible(net));
    EXPECT_NEAR(Node(gun, "bearer0").y, spadeUp - 0.4f, 1e-3f);
    EXPECT_NEAR(Node(gun, "bearer1").y, spadeUp - 0.4f, 1e-3f);

    // Leaving, the net fades out over a second of real time and the
    // spades come up.
    gun.ChangeUnitState(UNITSTATE_NORMAL, false);
    ASSERT_GT(RunStanceChange(gun), 0);
    gun.RefreshAnimation();
    EXPECT_NEAR(Node(gun, "bearer0").y, spadeUp, 1e-3f);
    // Set at once, the net shows or goes at once.
    gun.SetUnitStateImmediately(UNITSTATE_FIREPOSITION);
    EXPECT_TRUE(model.IsNodeVisible(net));
    gun.SetUnitStateImmediately(UNITSTATE_NORMAL);
    EXPECT_FALSE(model.IsNodeVisible(net));
}

// The supply truck's rack ("morpher0") shows only once more than 20 frames
// of unpacking are counted; the model's 2 s sequence is stepped to its end
// (40 frames), which carries the rack out beside the bed. Packing fades it
// out and steps the sequence back; a stance set at once shows or hides it
// at once.
TEST_F(VehicleAnimationTest, TheSupplyTruckShowsItsRackOnlyAfterTwentyFramesOfUnpacking)
{
    GUnit& truck = Make("units/QZR - Vehicles/Supply Truck.unit", 60.0f, 60.0f);
    auto& vehicle = dynamic_cast<GVehicleUnit&>(truck);
    GVehicleAnimation& animation = Animation(truck);
    ASSERT_EQ(animation.MorpherNodes.GetCount(), 1);
    const int32 rack = animation.MorpherNodes[0];
    GIModel& model = *truck.GetModel();
    EXPECT_FALSE(model.IsNodeVisible(rack));
    truck.RefreshAnimation();
    const GVector3 folded = Node(truck, "morpher0");

    const GUnitStateProperties& states = truck.UnitStateProperties;
    truck.ChangeUnitState(UNITSTATE_SUPPLYMODE, false);
    int32 shownAfter = -1;
    for (int frame = 0; frame < 200 && (states.StateChanging || states.StartStateChanging); ++frame)
    {
        const int32 counted = vehicle.SupplyPackingCounter;
        truck.RefreshStateChange();
        if (shownAfter < 0 && model.IsNodeVisible(rack))
            shownAfter = counted;
    }
    EXPECT_EQ(shownAfter, 21);
    EXPECT_EQ(vehicle.SupplyPackingCounter, 40);
    EXPECT_EQ(states.ActiveState, UNITSTATE_SUPPLYMODE);
    EXPECT_TRUE(vehicle.IsInSupplyMode());
    truck.RefreshAnimation();
    const GVector3 out = Node(truck, "morpher0");
    const GVector3 moved = out - folded;
    EXPECT_GT(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z), 1.0f);

    truck.ChangeUnitState(UNITSTATE_NORMAL, false);
    ASSERT_GT(RunStanceChange(truck), 0);
    EXPECT_LE(vehicle.SupplyPackingCounter, 1);
    EXPECT_EQ(states.ActiveState, UNITSTATE_NORMAL);

    truck.SetUnitStateImmediately(UNITSTATE_SUPPLYMODE);
    EXPECT_TRUE(model.IsNodeVisible(rack));
    EXPECT_EQ(vehicle.SupplyPackingCounter, 40);
    truck.SetUnitStateImmediately(UNITSTATE_NORMAL);
    EXPECT_FALSE(model.IsNodeVisible(rack));
}

TEST_F(VehicleAnimationTest, AStanceSetAtOnceKeepsTheMountRaised)
{
    GUnit& gun = Make(kFieldGun, 60.0f, 60.0f);
    gun.SetUnitStateImmediately(UNITSTATE_FIREPOSITION);
    const GUnitStateProperties& states = gun.UnitStateProperties;
    EXPECT_EQ(states.ActiveState, UNITSTATE_FIREPOSITION);
    EXPECT_FALSE(states.StateChanging);
    EXPECT_EQ(states.GunMountAngle, -kPi * 0.5f);
    EXPECT_FLOAT_EQ(states.BearerHeight, -0.4f);
    EXPECT_TRUE(dynamic_cast<GVehicleUnit&>(gun).IsInFirePosition());

    gun.SetUnitStateImmediately(UNITSTATE_NORMAL);
    EXPECT_EQ(states.GunMountAngle, 0.0f);
    EXPECT_EQ(states.BearerHeight, 0.0f);
}

TEST_F(VehicleAnimationTest, DamageDarkensTheModel)
{
    GUnit& tank = Make(kTank, 60.0f, 60.0f);
    struct Case
    {
        float HP;
        GColor Tint;
    };
    const Case cases[] = {{1.0f, GColor(0.0f, 0.0f, 0.0f, 1.0f)},
                          {0.6f, GColor(0.0f, 0.0f, 0.0f, 1.0f)},
                          {0.4f, GColor(1.0f, 1.0f, 1.0f, 0.0f)},
                          {0.2f, GColor(0.85f, 0.85f, 0.85f, 0.0f)},
                          {0.05f, GColor(0.4f, 0.4f, 0.4f, 0.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.HP);
        tank.HP = c.HP;
        tank.RefreshAnimation();
        const GColor& tint = dynamic_cast<GModel&>(*tank.GetModel()).GetTint();
        EXPECT_NEAR(tint.r, c.Tint.r, 1e-5f);
        EXPECT_NEAR(tint.g, c.Tint.g, 1e-5f);
        EXPECT_NEAR(tint.b, c.Tint.b, 1e-5f);
        EXPECT_NEAR(tint.a, c.Tint.a, 1e-5f);
    }
}

// The transport aeroplane's cargo ramps open from its creation at 0.005 a
// frame: the lower one reaches its limit of -0.5 after 100 frames, the
// upper one 1.0 after 200; once the vehicle has left they close to 0.
TEST_F(VehicleAnimationTest, TransportPlaneRampsOpenAtTheirStepAndCloseAfterTheDrop)
{
    GUnit& plane = Make("units/QZR - Aircraft/Transport Plane.unit", 60.0f, 60.0f);
    auto* animation = dynamic_cast<GTransportAirplaneAnimation*>(plane.GetAnimation());
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(plane.GetModel(), nullptr);
    animation->RampAngle[0] = animation->RampAngle[1] = 0.0f;
    const struct
    {
        int Frames;
        float Lower, Upper;
    } cases[] = {{1, -0.005f, 0.005f}, {99, -0.5f, 0.5f}, {100, -0.5f, 1.0f}};
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.Frames; ++i)
            animation->Refresh();
        EXPECT_NEAR(animation->RampAngle[0], c.Lower, 1e-4f) << c.Frames;
        EXPECT_NEAR(animation->RampAngle[1], c.Upper, 1e-4f) << c.Frames;
    }
    animation->CloseRamps();
    for (int i = 0; i < 210; ++i)
        animation->Refresh();
    EXPECT_EQ(animation->RampAngle[0], 0.0f);
    EXPECT_EQ(animation->RampAngle[1], 0.0f);
}

// A landed helicopter's body sinks to its ground tilt (3 degrees) 0.01 a
// frame; after take-off it comes back the same way and only then wobbles.
TEST_F(VehicleAnimationTest, HelicopterSettlesOntoItsGroundTiltAndWobblesOnlyOnceLevelAgain)
{
    GUnit& heli = Make("units/QZR - Aircraft/Transport Helicopter.unit", 60.0f, 60.0f);
    auto* animation = dynamic_cast<GHelicopterAnimation*>(heli.GetAnimation());
    ASSERT_NE(animation, nullptr);
    GIModel& model = *heli.GetModel();
    const int32 body = model.FindNode("body");
    ASSERT_GE(body, 0);
    const float groundTilt = -3.0f * kPi / 180.0f;
    heli.InTheAir = false;
    animation->GroundTilt = 0.0f;
    animation->Refresh();
    EXPECT_NEAR(animation->GroundTilt, -0.01f, 1e-6f);
    for (int i = 0; i < 10; ++i)
        animation->Refresh();
    EXPECT_NEAR(animation->GroundTilt, groundTilt, 1e-6f) << "held at OnGroundAngle";
    EXPECT_FLOAT_EQ(heli.Pos.y, World().GetGroundHeight(heli.Pos.x, heli.Pos.z));

    heli.InTheAir = true;
    const GVector3 resting = model.GetNodePosition(body);
    for (int i = 0; i < 5; ++i)
    {
        ++Logic.Frame;
        animation->Refresh();
        EXPECT_LT(animation->GroundTilt, 0.0f) << i;
        const GVector3 now = model.GetNodePosition(body);
        EXPECT_FLOAT_EQ(now.x, resting.x) << "no wobble while still tilted";
        EXPECT_FLOAT_EQ(now.z, resting.z);
    }
    ++Logic.Frame;
    animation->Refresh();
    EXPECT_EQ(animation->GroundTilt, 0.0f);
    for (int i = 0; i < 20; ++i)
    {
        ++Logic.Frame;
        animation->Refresh();
    }
    const GVector3 swaying = model.GetNodePosition(body);
    EXPECT_GT(std::fabs(swaying.x - resting.x) + std::fabs(swaying.z - resting.z), 1e-3f) << "the hover wobble";
}

// A tank let go by a transport aeroplane over level ground: it leaves the
// hold at the aeroplane's speed with no fall until 5.5 units from the
// "vehicle0" node (the ramps close then), falls at half the ground gravity
// with 1% air drag, slides on the ground losing 0.01 a frame, and once it
// stands it is the player's again and drives about 15 units aside. Its
// canopy opens, flies, lies down once the tank is slow and fades after 200
// frames on the ground.
TEST_F(VehicleAnimationTest, ATankDroppedFromATransportAeroplaneFallsSlidesAndDrivesAside)
{
    FreshWorld(2.0f, 0.0f, 0.0f);
    auto& plane = dynamic_cast<GVehicleUnit&>(Make("units/QZR - Aircraft/Transport Plane.unit", 20.0f, 64.0f, kPi * 0.5f));
    GUnit& tank = Make(kTank, 20.0f, 64.0f);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dynamic_cast<GContainerUnit&>(tank).StoreUnit(Make(kCrew, 20.0f, 64.0f).WorldIdx));
    ASSERT_TRUE(plane.StoreUnit(Make(kCrew, 20.0f, 64.0f).WorldIdx));
    ASSERT_TRUE(plane.StoreUnit(tank.WorldIdx));
    plane.Pos.y = 14.0f;
    plane.InTheAir = true;
    plane.RefreshAnimation();
    plane.RefreshMisc();
    plane.Speed = GVector3(0.8f, 0.0f, 0.0f);
    plane.UnloadAll(true);
    ASSERT_FALSE(tank.Stored);
    GVehicleAnimation& drop = Animation(tank);
    ASSERT_TRUE(drop.ParachuteActive);
    EXPECT_EQ(drop.CarrierIdx, plane.WorldIdx);
    EXPECT_EQ(drop.ParachutePhase, 0) << "the opening canopy";
    EXPECT_FALSE(tank.IsSelectable());
    EXPECT_TRUE(tank.AI_Disabled);
    EXPECT_TRUE(drop.IsAnimationHeld());
    EXPECT_GT(tank.Pos.y, 12.0f) << "let go in the hold, not on the ground";
    const auto& ramps = dynamic_cast<const GTransportAirplaneAnimation&>(*plane.GetAnimation());
    const GVector3 hold = Node(plane, "vehicle0");

    int leftHold = -1, landed = -1, stood = -1, canopyDown = -1;
    for (int frame = 0; frame < 600 && stood < 0; ++frame)
    {
        const GVector3 before = tank.Speed;
        const float height = tank.Pos.y;
        ++Logic.Frame;
        tank.RefreshAnimation();
        if (frame == 0)
        {
            EXPECT_EQ(drop.ParachutePhase, 1) << "the canopy flies";
        }
        if (drop.ParachutePhase == 2 && canopyDown < 0)
            canopyDown = frame;
        if (!drop.ParachuteActive)
        {
            stood = frame;
            break;
        }
        if (height > 2.0f)
        {
            const float dx = tank.Pos.x - tank.Speed.x - hold.x;
            const float dy = height - hold.y, dz = tank.Pos.z - tank.Speed.z - hold.z;
            const bool inHold = dx * dx + dy * dy + dz * dz < 30.0f;
            EXPECT_FLOAT_EQ(tank.Speed.y, before.y - (inHold ? 0.0f : 0.01635f * 0.5f)) << frame;
            EXPECT_FLOAT_EQ(tank.Speed.x, before.x - before.x * 0.01f) << frame;
            if (!inHold && leftHold < 0)
            {
                leftHold = frame;
                EXPECT_EQ(ramps.RampState, 1) << "the ramps close behind it";
            }
        }
        else
        {
            if (landed < 0)
                landed = frame;
            EXPECT_EQ(tank.Pos.y, 2.0f);
            EXPECT_EQ(tank.Speed.y, 0.0f);
            EXPECT_NEAR(tank.Speed.x, before.x - 0.01f, 1e-6f) << frame;
        }
    }
    ASSERT_GT(leftHold, 3);
    ASSERT_GT(landed, leftHold);
    ASSERT_GT(stood, landed);
    EXPECT_GT(canopyDown, landed) << "the canopy lies down once the tank is slow";
    EXPECT_EQ(tank.Speed.x, 0.0f);
    EXPECT_EQ(tank.MoveSpeed, 0.0f);
    EXPECT_TRUE(tank.IsSelectable());
    EXPECT_FALSE(tank.AI_Disabled);
    EXPECT_FALSE(drop.IsAnimationHeld());
    ASSERT_NE(tank.PrimaryTarget, nullptr);
    EXPECT_EQ(tank.PrimaryTarget->Task, TARGET_TASK_MOVE);
    const float aside = std::hypot(tank.PrimaryTarget->Point.x - tank.Pos.x, tank.PrimaryTarget->Point.z - tank.Pos.z);
    EXPECT_NEAR(aside, 15.0f, 1e-3f);

    // The canopy lies 200 frames on the ground, then fades and goes.
    const int onGround = stood - canopyDown;
    for (int i = onGround; i < 200 && drop.ParachutePhase == 2; ++i)
        tank.RefreshAnimation();
    EXPECT_EQ(drop.ParachutePhase, 2);
    tank.RefreshAnimation();
    EXPECT_EQ(drop.ParachutePhase, 3);
    tank.RefreshAnimation();
    EXPECT_EQ(drop.ParachutePhase, -1);
}

// A vehicle that comes down without speed along the ground stands at once
// (a slide ends when the speed turns against its way, which a speed of 0
// never does).
TEST_F(VehicleAnimationTest, AVehicleDroppedWithoutGroundSpeedStandsOnLanding)
{
    FreshWorld(2.0f, 0.0f, 0.0f);
    GUnit& tank = Make(kTank, 60.0f, 60.0f);
    GUnit& plane = Make("units/QZR - Aircraft/Transport Plane.unit", 60.0f, 60.0f);
    GVehicleAnimation& drop = Animation(tank);
    tank.Speed = GVector3(0.0f, 0.0f, 0.0f);
    drop.StartParachuteDrop(plane);
    World().RemoveUnit(plane.WorldIdx);
    tank.Pos.y = 2.5f;
    int frames = 0;
    while (drop.ParachuteActive && frames < 100)
    {
        tank.RefreshAnimation();
        ++frames;
    }
    EXPECT_FALSE(drop.ParachuteActive);
    EXPECT_LT(frames, 20);
    EXPECT_EQ(tank.Pos.y, 2.0f);
}

// The assault aeroplane's body pitches by the angle of its vertical speed
// against its speed over the ground (the node takes it as the engine's
// slope): level in level flight, alike either way in a climb and a dive,
// steepest when it falls with no speed over the ground.
TEST_F(VehicleAnimationTest, TheAssaultAeroplanePitchesItsBodyWithTheClimb)
{
    GUnit& plane = Make("units/QZR - Aircraft/Strike Plane.unit", 60.0f, 60.0f, 0.3f);
    ASSERT_NE(dynamic_cast<GAssaultAirplaneAnimation*>(plane.GetAnimation()), nullptr);
    GIModel& model = *plane.GetModel();
    const int32 body = model.FindNode("body");
    ASSERT_GE(body, 0);
    plane.Pos.y = 20.0f;
    // The rise of the body's forward axis for a vertical and a ground speed.
    auto rise = [&](float vertical, float ground)
    {
        plane.Speed = GVector3(0.0f, vertical, 0.0f);
        plane.MoveSpeed = ground;
        plane.RefreshAnimation();
        EXPECT_NEAR(model.GetPosition().x, plane.Pos.x, 1e-4f);
        EXPECT_NEAR(model.GetPosition().y, 20.0f, 1e-4f);
        GVector3 position, axis;
        model.GetNodePositionAndAxis(body, position, axis);
        return axis.y / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    };
    EXPECT_NEAR(rise(0.0f, 1.0f), 0.0f, 1e-5f);
    const float climb = rise(0.5f, 0.5f);
    EXPECT_GT(std::fabs(climb), 0.5f);
    EXPECT_NEAR(rise(0.4f, 0.4f), climb, 1e-5f) << "the angle, not the speed";
    EXPECT_NEAR(rise(-0.5f, 0.5f), -climb, 1e-5f);
    const float falling = rise(-1.0f, 0.0f);
    EXPECT_LT(falling * climb, 0.0f);
    EXPECT_GT(std::fabs(falling), std::fabs(climb) + 0.1f);
}
