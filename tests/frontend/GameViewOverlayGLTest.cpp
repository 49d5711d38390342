// The running game view draws the range circles of the unit under the
// pointer on the ground and the status overlay over the units on screen,
// through the free camera and from above through the overview camera.
// Pictures: build/pictures/gameview_overlay_*.tga.

#include "frontend/GameViewGLFixture.h"

#include "engine/2d/Layout.h"
#include "engine/terrain/Terrain.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/units/unit/UnitOverlay.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PGunner.h"

namespace
{
// The colour a ring material's texture was made in (tools/worldcontent).
constexpr uint32 kApRing = 0x78C8FFu;

// Pixels near the ring colour in 9 x 9 squares around points of a circle.
int RingPixels(GImage& shot, GGameViewForm& view, const GWorld& world, float cx, float cz, float radius, uint32 rgb,
               int& sampled)
{
    int count = 0;
    sampled = 0;
    for (int i = 0; i < 64; ++i)
    {
        const float a = 6.2831853f * float(i) / 64.0f;
        const float x = cx + std::sin(a) * radius, z = cz + std::cos(a) * radius;
        int sx = 0, sy = 0;
        // The square round the point stays inside the picture.
        if (!world.IsInsideMap(x, z) || !OnScreen(view, x, world.GetGroundHeight(x, z), z, sx, sy) || sx < 4 ||
            sx > 1018)
            continue;
        ++sampled;
        count += CountNear(shot, sx - 4, sy - 4, sx + 5, sy + 5, rgb, 40);
    }
    return count;
}

// The bar's pixels of a unit's overlay in its colour (the bar is the
// background's child).
int BarPixels(GImage& shot, const GStatusOverlayFrames::Frames& frames, uint32 rgb, int& length)
{
    GILayout& layout = *GLayout::GetCurrent();
    const GFrameRect back = layout.GetRect(frames.Background);
    const GFrameRect bar = layout.GetRect(frames.Bar);
    length = bar.Width;
    return CountNear(shot, back.X + bar.X, back.Y + bar.Y, back.X + bar.X + bar.Width, back.Y + bar.Y + bar.Height,
                     rgb, 24);
}
} // namespace

// Two soldiers selected, one of them badly hurt, and a damaged tank under
// the pointer: green, red and yellow bars over the three; the tank's
// armour-piercing gun ring on the ground, which goes when the pointer
// leaves the tank.
using GameViewOverlayGLTest = GameViewGLTest;

TEST_F(GameViewOverlayGLTest, RangeCirclesAndHealthBarsInTheRunningMission)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GWorld& world = *GetWorld();
    const int32 local = world.GetLocalPlayer();
    std::vector<int32> soldiers;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == local && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
            soldiers.push_back(i);
    }
    ASSERT_GE(soldiers.size(), 2u);
    GUnit& first = *world.GetUnit(soldiers[0]);
    GUnit& second = *world.GetUnit(soldiers[1]);
    GAUnit descriptor;
    descriptor.Name = "units/QZR - Vehicles/Tank.unit";
    descriptor.Pos = GPoint2(first.Pos.x + 10.0f, first.Pos.z);
    descriptor.Player = local;
    const int32 tankIndex = world.CreateUnit(descriptor);
    ASSERT_GE(tankIndex, 0);
    GUnit& tank = *world.GetUnit(tankIndex);
    // The gun reaches 15 units here, so that its whole ring is on screen
    // (the prototype's 60 run past the view's edges).
    ASSERT_GE(tank.GetGunners().GetCount(), 1);
    const_cast<GPGunner*>(tank.GetGunners()[0]->GetPrototype())->MaxRange = 15.0f;

    LookAt(*view, first.Pos.x + 5.0f, first.Pos.z + 4.0f);
    int tx = 0, ty = 0;
    ASSERT_TRUE(OnScreen(*view, tank.Pos.x, tank.Pos.y + 0.5f, tank.Pos.z, tx, ty)) << tx << "," << ty;

    // The pointer away from every unit: no rings, no bars.
    MoveTo(tx, 60);
    for (int i = 0; i < 3; ++i)
        Frame(16000);
    EXPECT_FALSE(view->GetHudState().RangeFlag);
    EXPECT_EQ(world.RangeRings.GetCount(), 0);
    ASSERT_NE(view->GetStatusOverlay(), nullptr);
    EXPECT_EQ(view->GetStatusOverlay()->Get(first.WorldIdx).Background, 0u);

    first.ClientSelection = 1;
    second.ClientSelection = 1;
    second.HP = 0.2f;
    tank.HP = 0.5f;
    MoveTo(tx, ty);
    for (int i = 0; i < 3; ++i)
        Frame(16000);
    ASSERT_TRUE(view->GetHudState().RangeFlag);
    EXPECT_EQ(view->GetHudState().RangeUnit, tankIndex);
    EXPECT_EQ(world.RangeUnit, tankIndex);
    // The gun's ring: armour-piercing, drawn as a ground strip.
    const GUnitRangeProp* gunRing = nullptr;
    for (const GUnitRangeProp& ring : world.RangeRings)
        if (ring.Kind == kRangeMax && (ring.WeaponBits & (1u << WEAPONTYPE_AP)) != 0)
            gunRing = &ring;
    ASSERT_NE(gunRing, nullptr);
    ASSERT_NE(world.GetTerrain()->GetDynamicStrip(gunRing->ShapeId), nullptr);
    const float radius = gunRing->Radius;

    GImage shown;
    Shoot("gameview_overlay_ranges", shown);
    int sampled = 0;
    const int ring = RingPixels(shown, *view, world, tank.Pos.x, tank.Pos.z, radius, kApRing, sampled);
    ASSERT_GE(sampled, 4);
    EXPECT_GT(ring, sampled * 3) << sampled << " points of the ring on screen";

    // Bars: green over the healthy soldier, red over the hurt one, yellow
    // over the tank (the pointer's mark shows its bar), each as long as
    // its health.
    const GStatusOverlayFrames& overlay = *view->GetStatusOverlay();
    struct Case
    {
        const GUnit* Unit;
        uint32 Colour;
    };
    for (const Case& c : {Case{&first, 0x33A020u}, Case{&second, 0xCA4324u}, Case{&tank, 0xCABC24u}})
    {
        const GStatusOverlayFrames::Frames frames = overlay.Get(c.Unit->WorldIdx);
        ASSERT_NE(frames.Background, 0u) << c.Unit->WorldIdx;
        ASSERT_NE(frames.Bar, 0u);
        int length = 0;
        const int pixels = BarPixels(shown, frames, c.Colour, length);
        EXPECT_GE(length, 1) << c.Unit->WorldIdx;
        EXPECT_GE(pixels, length * kHealthBarHeight - 2) << c.Unit->WorldIdx << " of " << length;
    }
    // The selected soldiers' brackets; none for the tank only pointed at.
    EXPECT_NE(overlay.Get(first.WorldIdx).LeftBracket, 0u);
    EXPECT_EQ(overlay.Get(tankIndex).LeftBracket, 0u);

    // The pointer leaves: the rings go, the tank's bar with them; the
    // selected soldiers keep theirs.
    MoveTo(tx, 60);
    for (int i = 0; i < 3; ++i)
        Frame(16000);
    EXPECT_EQ(world.RangeRings.GetCount(), 0);
    EXPECT_EQ(overlay.Get(tankIndex).Background, 0u);
    EXPECT_NE(overlay.Get(first.WorldIdx).Background, 0u);
    GImage left;
    Shoot("gameview_overlay_no_ranges", left);
    const int without = RingPixels(left, *view, world, tank.Pos.x, tank.Pos.z, radius, kApRing, sampled);
    EXPECT_LT(without * 4, ring) << without << " against " << ring;

    // A unit gone from the world loses its frames at the next frame.
    world.RemoveUnit(first.WorldIdx);
    Frame(16000);
    EXPECT_EQ(overlay.Get(soldiers[0]).Background, 0u);

    // From above in the overview camera: the selected soldier and tank keep
    // their bars, red and yellow, each as long as its health.
    world.SetCameraType(kCameraOverview);
    tank.ClientSelection = 1;
    for (int i = 0; i < 3; ++i)
        Frame(16000);
    ASSERT_EQ(world.GetCameraType(), kCameraOverview);
    GImage above;
    Shoot("gameview_overlay_overview", above);
    for (const Case& c : {Case{&second, 0xCA4324u}, Case{&tank, 0xCABC24u}})
    {
        const GStatusOverlayFrames::Frames frames = overlay.Get(c.Unit->WorldIdx);
        ASSERT_NE(frames.Bar, 0u) << c.Unit->WorldIdx;
        int length = 0;
        const int pixels = BarPixels(above, frames, c.Colour, length);
        EXPECT_GE(length, 1) << c.Unit->WorldIdx;
        EXPECT_GE(pixels, length * kHealthBarHeight - 2) << c.Unit->WorldIdx << " of " << length;
    }
    // The pointer on the tank from above names it as in the free camera.
    ASSERT_TRUE(OnScreen(*view, tank.Pos.x, tank.Pos.y + 0.5f, tank.Pos.z, tx, ty)) << tx << "," << ty;
    MoveTo(tx, ty);
    for (int i = 0; i < 3; ++i)
        Frame(16000);
    EXPECT_TRUE(view->GetHudState().RangeFlag);
    EXPECT_EQ(world.RangeUnit, tankIndex);
}
