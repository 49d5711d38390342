// Range rings of the shown unit, the camera following a unit or a group,
// and ground picks.

#include "SelectionTestSupport.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/units/unit/Gunner.h"
#include "support/FakeTimer.h"

namespace
{
TEST_F(SelectionTest, RangeRingsFollowTheShownUnit)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.Terrain = GetWorldScene()->CreateTerrain(128, 128, 2);
    world.SetGrids();
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    auto gun = [&](GWeaponType weapon, float maxRange, float minRange) {
        GPGunner* g = new GPGunner();
        g->WeaponType = weapon;
        g->MaxRange = maxRange;
        g->MinRange = minRange;
        g->HorizontalRotation = new GPGunnerHorizontalRotation();
        proto.Gunners.Add(g);
    };
    gun(WEAPONTYPE_HE, 30.0f, 0.0f);
    gun(WEAPONTYPE_AP, 30.0f, 12.0f);
    gun(WEAPONTYPE_BULLET, 8.0f, 0.0f); // too short for a ring
    proto.Sight = 20.0f;
    const int32 tank = Create("units/Tank.unit", 40, 20);
    const int32 rifleman = Create("units/Rifleman.unit", 60, 20);

    world.UpdateUnitRanges(tank, kShowWeaponRanges | kShowAirstrikeRange, 0.0f);
    ASSERT_EQ(world.RangeRings.GetCount(), 3);
    const GUnitRangeProp& max = world.RangeRings[0];
    EXPECT_EQ(max.Kind, kRangeMax);
    EXPECT_FLOAT_EQ(max.Radius, 30.1f);
    EXPECT_EQ(max.WeaponBits, (1u << WEAPONTYPE_HE) | (1u << WEAPONTYPE_AP));
    const GDynamicStripProp* strip = world.GetTerrain()->GetDynamicStrip(max.ShapeId);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->Material, world.GetRangeMaterial(3)); // armour-piercing first
    // round(30.1 * pi / 2) = 47 points, the closed band repeating the first.
    EXPECT_EQ(strip->Vertices.GetCount(), 2 * (47 + 1));
    EXPECT_EQ(world.RangeRings[1].Kind, kRangeMin);
    EXPECT_EQ(world.GetTerrain()->GetDynamicStrip(world.RangeRings[1].ShapeId)->Material, world.GetRangeMaterial(7));
    EXPECT_EQ(world.RangeRings[2].Kind, kRangeAirstrike);
    EXPECT_FLOAT_EQ(world.RangeRings[2].Radius, 30.0f);

    // Same unit and flags: the rings move with it.
    Unit(tank).Pos.x = 50.0f;
    world.UpdateUnitRanges(tank, kShowWeaponRanges | kShowAirstrikeRange, 0.0f);
    EXPECT_FLOAT_EQ(world.GetTerrain()->GetDynamicStrip(max.ShapeId)->X, 50.0f);

    // Another unit: every ring of the first goes before the second's are made.
    const int32 shape = max.ShapeId;
    world.UpdateUnitRanges(rifleman, kShowBuyRange, 15.0f);
    EXPECT_EQ(world.GetTerrain()->GetDynamicStrip(shape), nullptr);
    ASSERT_EQ(world.RangeRings.GetCount(), 1);
    EXPECT_EQ(world.RangeRings[0].Kind, kRangeBuy);
    world.UpdateUnitRanges(-1, 0, 0.0f);
    EXPECT_EQ(world.RangeRings.GetCount(), 0);
    EXPECT_EQ(world.RangeUnit, -1);
}

// A view the camera drives that keeps nothing.
struct StillView : GICameraView
{
    void SetCamera(const GVector3&, float, float, float) override {}
    void SetProjection(float, float, float) override {}
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        fov = 0.9f;
        nearPlane = 1.0f;
        farPlane = 500.0f;
    }
    void SetOrthoProjection(float, float, float, float) override {}
    float GetAspect() override { return 1.0f; }
};

// Mode 2 with a unit makes the camera target follow the unit's ground
// position each update; mode 0 with -1 frees it, and a unit that is gone
// frees it too. The camera reads the time through the fake timer.
TEST_F(SelectionTest, TheCameraFollowsAUnitUntilFreedOrTheUnitIsGone)
{
    StillView view;
    FakeTimer clock;
    GWorld& world = World();
    world.ResetCamera();
    world.SetCameraTarget(30.0f, 30.0f);
    const int32 unit = Create("units/Rifleman.unit", 40, 20);
    auto target = [&world]() { return std::make_pair(world.GetCameraTarget().x, world.GetCameraTarget().z); };

    world.SetCameraFollow(kFollowUnit, unit);
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(40.0f, 20.0f));
    Unit(unit).Pos.x = 50.0f;
    clock.Counter.AdvanceUs(100000);
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));

    world.SetCameraFollow(kFollowNone, -1);
    Unit(unit).Pos.x = 60.0f;
    world.UpdateCamera(view);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));

    world.SetCameraFollow(kFollowUnit, unit);
    world.RemoveUnit(unit);
    world.UpdateCamera(view);
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(50.0f, 20.0f));
}

// A group key pressed again over its group hands the camera the request;
// the camera then follows the group's centre while the selection is that
// group, and lets go when another unit joins it or the player scrolls. A
// locked target is not taken over.
TEST_F(SelectionTest, AGroupKeyPressedTwiceMakesTheCameraFollowTheGroup)
{
    StillView view;
    FakeTimer clock;
    GWorld& world = World();
    world.ResetCamera();
    world.SetCameraTarget(100.0f, 100.0f);
    const int32 a = Create("units/Rifleman.unit", 20, 20), b = Create("units/Rifleman.unit", 40, 30);
    const int32 other = Create("units/Rifleman.unit", 60, 60);
    Unit(a).GroupID = 4;
    Unit(b).GroupID = 4;
    auto target = [&world]() { return std::make_pair(world.GetCameraTarget().x, world.GetCameraTarget().z); };
    auto frame = [&]() {
        clock.Counter.AdvanceUs(100000);
        world.UpdateCamera(view);
    };

    // The first press only selects the group.
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(100.0f, 100.0f));

    // The second: the camera goes to the middle of the two and stays on it.
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowGroup);
    EXPECT_EQ(world.CameraRequestKind, 0) << "the request is served once";
    EXPECT_EQ(target(), std::make_pair(30.0f, 25.0f));
    Unit(b).Pos.x = 60.0f;
    frame();
    EXPECT_EQ(target(), std::make_pair(40.0f, 25.0f));

    // Another unit selected too: the camera stays where it was.
    world.SelectUnit(other, kAdd);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);
    EXPECT_EQ(target(), std::make_pair(40.0f, 25.0f));

    // Twice again, then a scroll frees the camera.
    world.SelectGroup(4);
    world.SelectGroup(4);
    frame();
    ASSERT_EQ(world.FollowMode, kFollowGroup);
    world.PanCamera(1.0f, 0.0f);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowNone);

    world.SetCameraFollow(kFollowLocked, -1);
    world.SelectGroup(4);
    frame();
    EXPECT_EQ(world.FollowMode, kFollowLocked);
}

TEST_F(SelectionTest, GroundPicks)
{
    GWorld& world = World();
    for (int i = 0; i < world.GroundHeights.GetSize(); ++i)
        world.GroundHeights.GetData()[i] = 2.0f;
    auto pick = [&](GVector3 origin, GVector3 direction) {
        GVector3 p;
        world.PickGroundPoint(origin, direction, p.x, p.y, p.z);
        return p;
    };
    // Level or rising rays, and no direction at all: no point.
    for (const GVector3& d : {GVector3(1, 0, 0), GVector3(1, 0.5f, 1), GVector3(0, 1, 0), GVector3(0, 0, 0)})
    {
        const GVector3 p = pick(GVector3(10, 20, 10), d);
        EXPECT_EQ(p.x, -1.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, -1.0f);
    }
    // A descending ray meets the ground at height 2: 18 units on.
    GVector3 p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 28.0f, 1e-3f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    // Leaving the map first: no point.
    p = pick(GVector3(120, 200, 10), GVector3(1, -1, 0));
    EXPECT_EQ(p.x, -1.0f);

    // Straight down onto water; onto shallow water the ground; onto a tile
    // without flags nothing.
    for (int i = 0; i < world.WaterHeights.GetSize(); ++i)
        world.WaterHeights.GetData()[i] = 5.0f;
    p = pick(GVector3(30, 50, 30), GVector3(0, -1, 0));
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 25.0f, 1e-3f);
    EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    for (int i = 0; i < world.WaterHeights.GetSize(); ++i)
        world.WaterHeights.GetData()[i] = 2.005f;
    p = pick(GVector3(10, 20, 10), GVector3(1, -1, 0));
    EXPECT_NEAR(p.x, 28.0f, 1e-3f);
    world.Tiles.GetData()[0].Flags = 0;
    p = pick(GVector3(5, 50, 5), GVector3(0, -1, 0));
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.z, -1.0f);
}
} // namespace
