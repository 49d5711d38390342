// Aiming and ballistics: launch velocities, turning in gears with braking,
// reversal and limits, ranges and the fall-off of damage, zeroing, the aim
// point of a mount still turning.

#include "game/units/CombatTestSupport.h"

namespace
{
// Radians in one degree. The tests write angles in degrees and multiply, so 60 becomes about
// 1.0472.
constexpr float kDegree = 0.017453292f;
constexpr float kGravity = 0.01635f;

// One row of launch input with the velocity expected for it. The angle is in degrees, and
// GravityFactor multiplies kGravity.
struct Launch
{
    float Distance, Height, AngleDegrees, GravityFactor;
    // Horizontal and vertical parts of the expected velocity. An X of 0 means the row has no
    // expected values and is checked by the flight equation alone.
    float X, Y;
};
} // namespace

TEST(GunnerBallisticsTest, LaunchVelocityPassesThroughTheAimPoint)
{
    // First row: with g = 5 x 0.01635 = 0.08175 and tan 45 = 1, v.x = 30 x sqrt(g / (2 x (30 x 1 -
    // 0))) = 1.107362 and v.y = v.x x 1. In the third row 30 x 1 is below the height of 40, so no
    // launch speed reaches the point.
    const Launch cases[] = {
        {30.0f, 0.0f, 45.0f, 5.0f, 1.107362f, 1.107362f},
        {60.0f, 0.0f, 30.0f, 5.0f, 2.061032f, 1.189938f},
        // Above the arc: shot at the full launch speed of 10.
        {30.0f, 40.0f, 45.0f, 5.0f, 7.071068f, 7.071068f},
        {20.0f, -5.0f, 45.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Launch& c : cases)
    {
        const float gravity = c.GravityFactor * kGravity;
        const GVector3 v = GGunner::BallisticVelocity(GVector3(c.Distance, c.Height, 0.0f), c.AngleDegrees * kDegree,
                                                      gravity);
        SCOPED_TRACE(c.Distance);
        if (c.X != 0.0f)
        {
            EXPECT_NEAR(v.x, c.X, 2e-5f);
            EXPECT_NEAR(v.y, c.Y, 2e-5f);
        }
        // The aim point has z 0, so the launch may not drift sideways.
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        const float speed = std::sqrt(v.x * v.x + v.y * v.y);
        EXPECT_LE(speed, 10.0f + 1e-4f);
        // A shot held at speed 10 need not meet the point, so only slower ones are followed. First
        // row: n = 30 / 1.107362 = 27.09 frames; the climb is 30 and the drop 0.08175 x 27.09
        // squared / 2 is also 30, which leaves height 0.
        if (speed < 10.0f - 1e-3f)
        {
            // After n frames the body is at n vy - g n^2 / 2: at the aim
            // point's distance, at its height.
            const float n = c.Distance / v.x;
            EXPECT_NEAR(n * v.y - gravity * n * n / 2.0f, c.Height, 1e-3f);
        }
    }
    // k of the first case.
    const GVector3 v = GGunner::BallisticVelocity(GVector3(30.0f, 0.0f, 0.0f), 45.0f * kDegree, 5.0f * kGravity);
    // v.x is k times the distance, so dividing by 30 leaves k = sqrt(0.08175 / 60) = 0.036912.
    EXPECT_NEAR(v.x / 30.0f, 0.036912f, 1e-6f);
}

class GunnerAimingTest : public CombatTest
{
protected:
    // Takes the first gunner, so the unit's prototype must have at least one.
    GGunner& TurretOf(GUnit& unit) { return *unit.GetGunners()[0]; }
};

TEST_F(GunnerAimingTest, TurretAcceleratesBrakesAndReachesTheAngle)
{
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 0);
    GGunner& gun = TurretOf(tank);
    const float target = 60.0f * kDegree;
    int frames = 0;
    int topGear = 0;
    std::vector<int> gears;
    // The step that arrives returns true and is not recorded, so gears ends with the gear used
    // just before arrival. The cap of 200 keeps a turret that never arrives from hanging the test.
    while (!gun.StepTurretTurn(target) && frames < 200)
    {
        gears.push_back(gun.SpinGear);
        topGear = std::max(topGear, gun.SpinGear);
        ++frames;
    }
    EXPECT_FLOAT_EQ(gun.TurretDir, target);
    EXPECT_EQ(gun.SpinGear, 0);
    // A turn of 60 degrees is long enough to climb to gear 5 before braking has to begin.
    EXPECT_EQ(topGear, 5);
    // One gear a frame up, and braking before the end.
    ASSERT_GE(gears.size(), 3u);
    EXPECT_EQ(gears[0], 1);
    EXPECT_EQ(gears[1], 2);
    EXPECT_LT(gears.back(), topGear);
}

TEST_F(GunnerAimingTest, ReversalBrakesToGearZeroFirst)
{
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 0);
    GGunner& gun = TurretOf(tank);
    // Builds up speed towards an angle that six steps do not reach. The check for a gear above 2
    // then guarantees that the braking loop runs at least three times.
    for (int i = 0; i < 6; ++i)
        gun.StepTurretTurn(2.0f);
    ASSERT_GT(gun.SpinGear, 2);
    const float turned = gun.TurretDir;
    ASSERT_GT(turned, 0.0f);
    // Now the other way: the turret keeps its direction while it brakes.
    float previous = gun.TurretDir;
    int gear = gun.SpinGear;
    // A step the other way costs one gear and must not move the turret back. previous and gear are
    // refreshed each time, so each comparison covers exactly one frame.
    while (gun.SpinGear > 0)
    {
        gun.StepTurretTurn(-1.0f);
        EXPECT_GE(gun.TurretDir, previous);
        EXPECT_EQ(gun.SpinGear, gear - 1);
        previous = gun.TurretDir;
        gear = gun.SpinGear;
    }
    // The turning happens in the loop condition, so the body stays empty. From gear 0 the turret
    // can speed up in the new direction.
    for (int i = 0; i < 200 && !gun.StepTurretTurn(-1.0f); ++i)
    {
    }
    EXPECT_FLOAT_EQ(gun.TurretDir, -1.0f);
}

TEST_F(GunnerAimingTest, LimitsClampTheTurretAndAlwaysTheBarrel)
{
    GPGunner& cannon = *Prototypes.ByName["units/Tank.unit"]->Gunners[0];
    cannon.HorizontalRotation->LimitedRotation = true;
    cannon.HorizontalRotation->MinAngle = -45.0f * kDegree;
    cannon.HorizontalRotation->MaxAngle = 45.0f * kDegree;
    // Left at its default values: no limit and no flag is set here, yet the barrel has to stop at
    // 45 degrees when asked for 80.
    cannon.VerticalRotation = new GPGunnerVerticalRotation();
    GUnit& tank = Create("units/Tank.unit", 50.0f, 50.0f, 0);
    GGunner& gun = TurretOf(tank);
    bool reached = false;
    // Arrival is measured against the clamped angle: a request for 90 degrees reports true at 45.
    // Measured against 90, it would use up all 200 steps and leave reached false.
    for (int i = 0; i < 200 && !reached; ++i)
        reached = gun.StepTurretTurn(90.0f * kDegree);
    EXPECT_TRUE(reached);
    EXPECT_FLOAT_EQ(gun.TurretDir, 45.0f * kDegree);
    reached = false;
    for (int i = 0; i < 200 && !reached; ++i)
        reached = gun.StepBarrelTurn(80.0f * kDegree);
    EXPECT_FLOAT_EQ(gun.Vertical_TurretDir, 45.0f * kDegree);
}

TEST_F(GunnerAimingTest, DamageFallsFromTheOptimalToTheMaximumRange)
{
    GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    rifle.MaxRange = 39.9f; // 40 with the margin
    rifle.Opt0Range = 0.5f;
    GUnit& shooter = Create("units/Rifleman.unit", 10.0f, 10.0f, 0);
    GGunner& gun = TurretOf(shooter);
    // Fixed at 1 so that the optimal range is plainly 0.5 x 40 = 20.
    gun.OptRangeScatter = 1.0f;
    ASSERT_FLOAT_EQ(gun.GetMaxRange(), 40.0f);
    ASSERT_FLOAT_EQ(gun.GetOptimalRange(), 20.0f);
    const struct
    {
        // The factor falls in a straight line from 1 at 20 to 0.1 at 40. Halfway, at 30, it is 1 -
        // 0.9 x 0.5 = 0.55.
        float Distance, Factor;
    } cases[] = {{5.0f, 1.0f}, {20.0f, 1.0f}, {30.0f, 0.55f}, {40.0f, 0.1f}};
    for (const auto& c : cases)
    {
        GUnit& victim = Create("units/Rifleman.unit", 10.0f + c.Distance, 10.0f, 1);
        EXPECT_NEAR(gun.GetRangeDamageFactor(&victim), c.Factor, 1e-5f) << c.Distance;
        World().RemoveUnit(victim.WorldIdx);
    }
    // No span between the two ranges: beyond them the hit counts as one at
    // the maximum.
    rifle.Opt0Range = 1.0f;
    // This victim is 45 away, past both ranges, which are now 40. Plain interpolation would divide
    // by 40 - 40 = 0.
    GUnit& far = Create("units/Rifleman.unit", 55.0f, 10.0f, 1);
    EXPECT_FLOAT_EQ(gun.GetRangeDamageFactor(&far), 0.1f);
}

TEST_F(GunnerAimingTest, GrenadeRangesFollowTheThrowersLevel)
{
    GetGameVariables().GrenadeMaxRange_Level_2 = 25;
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GGunner& gun = TurretOf(grenadier);
    const struct
    {
        // The range is worked out from the current XP at each call, so the same gun goes from 20
        // to 25 to 30 without being created again.
        float Xp, Range;
    } cases[] = {{0.0f, 20.0f}, {250.0f, 25.0f}, {1000.0f, 30.0f}};
    for (const auto& c : cases)
    {
        grenadier.XP = c.Xp;
        EXPECT_FLOAT_EQ(gun.GetMaxRange(), c.Range) << c.Xp;
    }
    // The night-vision factor scales the range; the two units' half sizes
    // are its floor.
    Logic->NightVision = 0.01f;
    grenadier.XP = 0.0f;
    // 20 x 0.01 = 0.2. The gun has no target yet, so no floor applies.
    EXPECT_FLOAT_EQ(gun.GetMaxRange(), 0.2f);
    GUnit& tank = Create("units/Tank.unit", 12.0f, 10.0f, 1);
    Prototypes.ByName["units/Tank.unit"]->UnitSize = 4.0f;
    Attack(grenadier, tank);
    // Sizes 4 and 1 give 0.5 x 5 + 0.1 = 2.6, which replaces the scaled 0.2 once the tank is the
    // target.
    EXPECT_FLOAT_EQ(gun.GetMaxRange(), 0.5f * (4.0f + 1.0f) + 0.1f);
}

TEST_F(GunnerAimingTest, ZeroingNarrowsTheSpreadEachCycle)
{
    GPGunner& mortar = *Prototypes.ByName["units/Grenadier.unit"]->Gunners[0];
    mortar.MinShotSpreadForLevel0 = 1.0f;
    mortar.ShotSpreadAtMaxRange = 10.0f;
    GUnit& grenadier = Create("units/Grenadier.unit", 10.0f, 10.0f, 0);
    GGunner& gun = TurretOf(grenadier);
    const float range = gun.GetMaxRange();
    // The spread shrinks by a constant ratio over five cycles, 10 x (1 / 10)^(cycle / 5): cycle 1
    // gives 10^0.8 = 6.3096. From cycle 5 on it stays at the minimum of 1.
    const float spreads[] = {10.0f, 6.3096f, 3.9811f, 2.5119f, 1.5849f, 1.0f, 1.0f};
    for (int cycle = 0; cycle < 7; ++cycle)
    {
        gun.ZeroingCycle = cycle;
        EXPECT_NEAR(gun.GetZeroingSpread(range), spreads[cycle], 1e-4f) << cycle;
    }
}

TEST_F(GunnerAimingTest, AimPointOfATurningMount)
{
    GPGunner& rifle = *Prototypes.ByName["units/Rifleman.unit"]->Gunners[0];
    rifle.MaxAngleForAimingShot = 1.0f;
    GUnit& shooter = Create("units/Rifleman.unit", 0.0f, 0.0f, 0);
    GUnit& victim = Create("units/Rifleman.unit", 0.0f, 20.0f, 1);
    GGunner& gun = TurretOf(shooter);
    GPoint3 point;
    EXPECT_FALSE(gun.GetAimingShotPoint(&point)) << "no previous target";
    Attack(shooter, victim);
    gun.ValidPrevTarget = true;
    gun.PrevGunnerPos = GPoint3(0.0f, 0.0f, 0.0f);
    // The same direction as before (both angles 0): the new target.
    gun.PrevTargetPos = GPoint3(0.0f, 0.0f, 10.0f);
    ASSERT_TRUE(gun.GetAimingShotPoint(&point));
    EXPECT_NEAR(point.z, 20.0f, 1e-5f);
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
    // Half way round from the old bearing to the new.
    gun.PrevTargetPos = GPoint3(10.0f, 0.0f, 10.0f);
    // 22.5 degrees in radians, halfway between the old bearing of 45 and the new one of 0.
    gun.TurretDir = 0.3926991f;
    ASSERT_TRUE(gun.GetAimingShotPoint(&point));
    // The distance is blended in the same proportion as the angle: 14.142 + 5.858 x 0.5 = 17.071,
    // which puts the point near x 6.533, z 15.772.
    const float dist = std::sqrt(200.0f) + (20.0f - std::sqrt(200.0f)) * 0.5f;
    EXPECT_NEAR(point.x, std::sin(0.3926991f) * dist, 1e-3f);
    EXPECT_NEAR(point.z, std::cos(0.3926991f) * dist, 1e-3f);
    // Too far round to shoot while turning.
    gun.PrevTargetPos = GPoint3(-10.0f, 0.0f, -10.0f);
    // The old bearing is now -135 degrees, about 2.36 rad from the new one and over the limit of
    // 1.0 set above.
    EXPECT_FALSE(gun.GetAimingShotPoint(&point));
}

TEST_F(GunnerAimingTest, WhoStaresWhenIdle)
{
    auto& artillery = Prototypes.Add<GPVehicleUnit>("units/Artillery.unit", 300.0f, ARMORTYPE_LIGHTARMOURED_VEHICLE,
                                                    UNITTYPE_SF_ARTILLERY);
    AddGunner(artillery, WEAPONTYPE_HE, 10.0f, 80.0f);
    auto& bunker = Prototypes.Add<GPVehicleUnit>("units/Bunker.unit", 300.0f, ARMORTYPE_CONCRETE, UNITTYPE_APC);
    AddGunner(bunker, WEAPONTYPE_BULLET, 10.0f, 40.0f).CanStare = false;
    const struct
    {
        const char* Name;
        int32 MoveState;
        bool Stored;
        bool Stares;
    } cases[] = {
        {"units/Rifleman.unit", MOVESTATE_IDLE, false, false},
        {"units/Rifleman.unit", MOVESTATE_MOVING, false, true},
        {"units/Tank.unit", MOVESTATE_IDLE, false, true},
        {"units/Tank.unit", MOVESTATE_IDLE, true, false},
        {"units/Artillery.unit", MOVESTATE_IDLE, false, false},
        {"units/Bunker.unit", MOVESTATE_IDLE, false, false},
    };
    for (const auto& c : cases)
    {
        GUnit& unit = Create(c.Name, 50.0f, 50.0f, 0);
        unit.MoveState = c.MoveState;
        // An owner index other than -1 marks the unit as stored. The test creates no owner; the
        // index alone has to stop the staring.
        unit.OwnerUnitIdx = c.Stored ? 99 : -1;
        GGunner& gun = TurretOf(unit);
        bool stared = false;
        // IsStaring is collected over three frames, so a single staring frame is enough to count.
        for (int frame = 0; frame < 3; ++frame)
        {
            gun.Aim(nullptr);
            stared = stared || gun.IsStaring;
        }
        EXPECT_EQ(stared, c.Stares) << c.Name << " " << c.MoveState << " " << c.Stored;
        // A mount that does not stare must leave its standing direction at exactly 0. One that
        // stares stays within 45 degrees (0.7853982 rad) to either side.
        if (!c.Stares)
            EXPECT_EQ(gun.TurretDir_Stand, 0.0f);
        else
            EXPECT_LE(std::fabs(gun.TurretDir_Stand), 0.7853982f);
        World().RemoveUnit(unit.WorldIdx);
    }
}
