// The minimap's logic side on the recording back end: the circle round the
// playable outline, the masked and darkened picture, the turned
// coordinates and their inverse, targets, blinks on a fake clock, the
// satellite sweep (ended by logic frames, hashed) and the overlay's dots,
// icons and view outline read back from a real minimap frame.

#include <cmath>
#include "core/math/Elementary.h"
#include <cstring>

#include "../units/FakeUnitServices.h"
#include "LogicTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/GameVariables.h"

namespace
{
using GMath::kPi;

class MinimapTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPBuildingUnit>("units/Flag.unit", 4.0f).BuildingType = BUILDINGTYPE_FLAG;
        Prototypes.Add<GPBuildingUnit>("units/Landing.unit", 4.0f).BuildingType = BUILDINGTYPE_LANDING;
        GWorld& world = WorldWithMap(256, 256);
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
        world.GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
        world.GetPlayer(0).Team = 1;
        world.GetPlayer(2).Team = 1;
        world.GetPlayer(1).Team = 2;
        Layout().CreateFrame(Frame, GFrameKinds::KindMinimap, RootFrame, 0, 0, 1, 1, 5);
        StartLogic(nullptr);
    }
    void StartLogic(GIFrameExchange* exchange)
    {
        Logic.reset();
        Logic = std::make_unique<GGameLogic>(World(), exchange, &Steps, nullptr);
        Logic->MinimapClock = [this] { return Now; };
        // No terrain: no outline, so the coordinate frame is set by hand.
        Logic->InitMinimap(0, Frame, 238, 238);
        Logic->MinimapOriginX = 128.0f;
        Logic->MinimapOriginZ = 128.0f;
        Logic->MinimapRadius = 128.0f;
        Logic->MinimapScale = 238.0f / 128.0f * 0.5f;
        Logic->MinimapInvScale = 1.0f / Logic->MinimapScale;
        Logic->SetMinimapTargetSprites(0, 1, 3, 16, 9, 9);
        Logic->SetMinimapBlinkSprites(0, 2, 6, 20, 20, 41, 41);
        Logic->SetMinimapMarkerFrames(4, 5, 12, 16, 19, 16);
    }
    void TearDown() override
    {
        Logic.reset();
        if (Frame != 0)
            Layout().DestroyFrame(Frame);
        LiveUnitsTest::TearDown();
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    GLayout& Layout() { return *Engine->GetLayoutObject(); }
    GMinimapFrame& MinimapFrame() { return *static_cast<GMinimapFrame*>(Logic->Minimap); }
    GFrameRect Rect(uint32 frame) { return Layout().GetRect(frame); }
    const GArray<GMinimapPoint>& Points() { return MinimapFrame().GetPoints(); }
    uint32 ColourAt(float x, float z)
    {
        const GVector2 m = Logic->WorldToMinimap(x, z);
        for (const GMinimapPoint& p : Points())
            if (p.x == m.x && p.y == m.y)
                return p.color;
        return 0;
    }
    void RunFrames(int32 n)
    {
        for (int32 i = 0; i < n; ++i)
            Logic->RefreshLogic();
    }

    RecordingSteps Steps;
    std::unique_ptr<GGameLogic> Logic;
    uint32 Frame = 0;
    int64 Now = 5000000;
};

TEST(MinimapCircleTest, SmallestCircleRoundTheOutline)
{
    struct Case
    {
        const char* name;
        std::vector<GVector2> points;
        bool found;
        GVector2 centre;
        float radius;
    };
    const float diagonal = std::sqrt(2.0f) * 4.0f;
    const Case cases[] = {
        {"square: through its four corners", {{2, 2}, {10, 2}, {10, 10}, {2, 10}}, true, {6, 6}, diagonal},
        {"obtuse triangle: its longest side as diameter", {{0, 0}, {10, 0}, {5, 1}}, true, {5, 0}, 5.0f},
        {"points on one line: the outer two", {{0, 0}, {3, 0}, {8, 0}}, true, {4, 0}, 4.0f},
        {"two points", {{1, 1}, {1, 5}}, true, {1, 3}, 2.0f},
        {"one point: none", {{4, 4}}, false, {0, 0}, 0.0f},
        {"no points: none", {}, false, {0, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        GArray<GVector2> outline;
        for (const GVector2& p : c.points)
            outline.Add(p);
        GVector2 centre(-1.0f, -1.0f);
        float radius = -1.0f;
        EXPECT_EQ(GGameLogic::FindMinimapCircle(outline, centre, radius), c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-4f) << c.name;
        EXPECT_NEAR(centre.y, c.centre.y, 1e-4f) << c.name;
        EXPECT_NEAR(radius, c.radius, 1e-4f) << c.name;
    }
}

TEST(MinimapPictureTest, MaskedToTheCircleThenDarkened)
{
    GImage picture;
    picture.Create(PF_A8R8G8B8, 8, 8);
    uint32* pixels = reinterpret_cast<uint32*>(picture.Data);
    for (int i = 0; i < 64; ++i)
        pixels[i] = 0x10FF8042u;
    MaskMinimapPicture(picture);
    // h = 4: (x - 4)^2 + (y - 4)^2 > 16 goes.
    EXPECT_EQ(pixels[0], 0u);                // corner
    EXPECT_EQ(pixels[7 * 8 + 7], 0u);        // (3, 3) from the centre: 18
    EXPECT_EQ(pixels[4 * 8 + 0], 0xFFFF8042u); // (-4, 0): on the circle
    EXPECT_EQ(pixels[4 * 8 + 4], 0xFFFF8042u);
    GImage dark;
    dark.Create(PF_A8R8G8B8, 8, 8);
    DarkenMinimapPicture(picture, dark);
    const uint32* out = reinterpret_cast<const uint32*>(dark.Data);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[4 * 8 + 4], 0xFF7F4021u);
}

TEST_F(MinimapTest, ClicksTurnIntoWorldPointsTheDrawingPutsThere)
{
    // For several camera turns, a world point's turned minimap position,
    // as a fraction of the size, comes back as the same world point.
    for (float yaw : {0.0f, 0.7f, -2.0f, kPi})
    {
        World().SetCameraAngles(yaw, World().GetCamera().Pitch);
        for (const GVector2 world : {GVector2(128, 128), GVector2(40, 200), GVector2(230, 17)})
        {
            const GVector2 turned = Logic->TurnMinimapPoint(Logic->WorldToMinimap(world.x, world.y));
            GVector2 p(turned.x / 238.0f, turned.y / 238.0f);
            EXPECT_TRUE(Logic->MinimapToWorld(p)) << yaw;
            EXPECT_NEAR(p.x, world.x, 1e-2f) << yaw;
            EXPECT_NEAR(p.y, world.y, 1e-2f) << yaw;
        }
    }
    World().SetCameraAngles(0.0f, World().GetCamera().Pitch);
    GVector2 centre(0.5f, 0.5f);
    EXPECT_TRUE(Logic->MinimapToWorld(centre));
    EXPECT_FLOAT_EQ(centre.x, 128.0f);
    EXPECT_FLOAT_EQ(centre.y, 128.0f);
    // Off the map: one tile inside its edge, and false.
    GVector2 corner(1.0f, 0.0f);
    EXPECT_FALSE(Logic->MinimapToWorld(corner));
    EXPECT_FLOAT_EQ(corner.x, 256.0f - 16.0f);
    EXPECT_FLOAT_EQ(corner.y, 256.0f - 16.0f);
    GVector2 low(-0.2f, 1.3f);
    EXPECT_FALSE(Logic->MinimapToWorld(low));
    EXPECT_FLOAT_EQ(low.x, 0.0f);
    EXPECT_FLOAT_EQ(low.y, 0.0f);
}

TEST_F(MinimapTest, TargetsAreMadeMovedAndRemovedByOwnerAndKey)
{
    Logic->CreateObjectiveTargetMarker(GVector2(128, 128), 0, 0, false, GBaseString<GWChar>(u"Take\nthe bridge"));
    Logic->CreateObjectiveTargetMarker(GVector2(100, 128), 0, 1, true, GBaseString<GWChar>(u"Hold\nthe hill"));
    Logic->CreateObjectiveTargetMarker(GVector2(60, 60), 1, 0, false, GBaseString<GWChar>(u"Escape\n"));
    Logic->AddMinimapTarget(GVector2(30, 30), 1);
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 4);
    EXPECT_EQ(Logic->MinimapTargets[1].Secondary, 1);
    EXPECT_EQ(Logic->MinimapTargets[3].Key, Logic->GetFrame());
    Logic->DrawMinimapOverlay(1.0f);
    // The centre of the map sits in the middle of the widget, less the half
    // size of the marker.
    const GMinimapTarget& first = Logic->MinimapTargets[0];
    EXPECT_FLOAT_EQ(first.TurnedX, 119.0f);
    EXPECT_FLOAT_EQ(first.TurnedY, 119.0f);
    EXPECT_EQ(Rect(first.Frame).X, 110);
    EXPECT_EQ(Rect(first.Frame).Y, 110);

    Logic->RemoveMinimapTargets(0, 1);
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 3);
    Logic->RemoveMinimapTargets(1, -1); // the objective's target and the signal of player 1
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 1);
    EXPECT_EQ(Logic->MinimapTargets[0].Key, 0);
    Logic->RemoveMinimapTargets(-1, -1);
    EXPECT_EQ(Logic->MinimapTargets.GetCount(), 0);
}

// A signal command shows on the machines of the sender's allies, each
// ally's newest replacing its last; a sender may signal only as itself.
TEST_F(MinimapTest, SignalsOfAlliesReplaceTheirLastAndEnemiesShowNone)
{
    GLocalFrameExchange exchange(0);
    exchange.AddScriptedPeer(1);
    exchange.AddScriptedPeer(2);
    exchange.SetLatency(0);
    StartLogic(&exchange);
    auto signal = [](float x, float y, uint32 player) { return Cat({{17}, F32(x), F32(y), U32(player)}); };
    exchange.SetPeerCommands(1, 0, signal(10.0f, 10.0f, 1));                          // an enemy
    exchange.SetPeerCommands(2, 0, Cat({signal(20.0f, 20.0f, 2), signal(30.0f, 30.0f, 1)})); // ally; not as itself
    exchange.SetPeerCommands(2, 1, signal(40.0f, 40.0f, 2));
    Logic->CmdMinimapSignal(50.0f, 50.0f);
    Logic->Update(50000);
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 2);
    EXPECT_EQ(Logic->MinimapTargets[0].Owner, 0);
    EXPECT_EQ(Logic->MinimapTargets[1].Owner, 2);
    EXPECT_EQ(Logic->MinimapTargets[1].X, 20.0f);
    Logic->Update(50000);
    Logic->Update(50000);
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 2);
    EXPECT_EQ(Logic->MinimapTargets[1].Owner, 2);
    EXPECT_EQ(Logic->MinimapTargets[1].X, 40.0f);
    EXPECT_EQ(Logic->MinimapTargets[1].Signal, 1);
    Logic.reset();
}

// Objective targets and signals share the owner numbers: a player's new
// signal replaces only his last signal, never the markers of the objective
// with his number.
TEST_F(MinimapTest, ASignalLeavesTheObjectiveTargetsOfTheSameNumber)
{
    Logic->CreateObjectiveTargetMarker(GVector2(128, 128), 0, 0, false, GBaseString<GWChar>(u"Take\nthe bridge"));
    for (int32 i = 0; i < 2; ++i)
    {
        Logic->CmdMinimapSignal(50.0f + float(i), 50.0f);
        Logic->Update(50000);
    }
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 2);
    EXPECT_EQ(Logic->MinimapTargets[0].Signal, 0);
    EXPECT_EQ(Logic->MinimapTargets[0].Owner, 0);
    EXPECT_EQ(Logic->MinimapTargets[1].Signal, 1);
    EXPECT_EQ(Logic->MinimapTargets[1].X, 51.0f);
}

TEST_F(MinimapTest, WithoutAMinimapNothingIsCreated)
{
    Logic->InitMinimap(0, 0, 0, 0);
    Logic->AddMinimapTarget(GVector2(30, 30), 1);
    Logic->CreateObjectiveTargetMarker(GVector2(128, 128), 0, 0, false, GBaseString<GWChar>());
    Logic->AddMinimapBlink(GVector2(30, 30), false);
    EXPECT_EQ(Logic->MinimapTargets.GetCount(), 0);
    EXPECT_EQ(Logic->MinimapBlinks.GetCount(), 0);
    Logic->DrawMinimapOverlay(1.0f); // nothing to draw into
}

TEST_F(MinimapTest, BlinksShrinkOverTwoSecondsAndEnd)
{
    Logic->AddMinimapBlink(GVector2(128, 128), false);
    Logic->AddMinimapBlink(GVector2(128, 128), true);
    ASSERT_EQ(Logic->MinimapBlinks.GetCount(), 2);
    const uint32 frame = Logic->MinimapBlinks[0].Frame;
    struct Step
    {
        int64 age;
        GFrameRect rect;
        int32 count;
    };
    const Step steps[] = {
        {0, {99, 99, 41, 41}, 2},
        {1000000, {109, 109, 20, 20}, 2},
        {1500000, {114, 114, 10, 10}, 2},
        {2000000, {119, 119, 0, 0}, 2},
    };
    const int64 start = Now;
    for (const Step& s : steps)
    {
        Logic->UpdateMinimapBlinks(start + s.age);
        EXPECT_EQ(Logic->MinimapBlinks.GetCount(), s.count) << s.age;
        const GFrameRect r = Rect(frame);
        EXPECT_EQ(r.X, s.rect.X) << s.age;
        EXPECT_EQ(r.Y, s.rect.Y) << s.age;
        EXPECT_EQ(r.Width, s.rect.Width) << s.age;
        EXPECT_EQ(r.Height, s.rect.Height) << s.age;
    }
    Logic->UpdateMinimapBlinks(start + 2000001);
    EXPECT_EQ(Logic->MinimapBlinks.GetCount(), 0);
    // A start in the future (the clock went back) ends the blink at once.
    Logic->AddMinimapBlink(GVector2(10, 10), true);
    Logic->UpdateMinimapBlinks(start - 1);
    EXPECT_EQ(Logic->MinimapBlinks.GetCount(), 0);
}

TEST_F(MinimapTest, SweepRunsOneAtATimeAndEndsByLogicFrames)
{
    RunFrames(10);
    EXPECT_TRUE(Logic->StartSatelliteSweep(false));
    EXPECT_FALSE(Logic->StartSatelliteSweep(false));
    EXPECT_EQ(Logic->ScriptStartSatelliteSweep(), 0); // kept: 0 whether or not it started
    EXPECT_EQ(Logic->SatelliteStart, 10);
    EXPECT_EQ(Logic->SatelliteEnd, 170);
    RunFrames(80);
    Logic->UpdateSatelliteSweep();
    EXPECT_EQ(Logic->SatelliteLead, 119);             // half way: 238 x 0.5
    EXPECT_EQ(Logic->SatelliteTrail, int32(238 * 0.1f)); // band 0.4 behind
    // The frame shows the band's leading row, counted from its centre.
    EXPECT_TRUE(MinimapFrame().IsScanLineVisible());
    Logic->DrawMinimapOverlay(1.0f);
    EXPECT_FLOAT_EQ(MinimapFrame().GetScanLine(), 0.0f);
    // The end does not wait for a rendered frame: frames alone end it, 224
    // frames after the start, where the band has left the minimap.
    RunFrames(224 - 80);
    EXPECT_TRUE(Logic->IsSatelliteSweepActive());
    RunFrames(1);
    EXPECT_FALSE(Logic->IsSatelliteSweepActive());
    Logic->UpdateSatelliteSweep();
    EXPECT_FALSE(MinimapFrame().IsScanLineVisible());
    EXPECT_TRUE(Logic->StartSatelliteSweep(false));
}

TEST_F(MinimapTest, SweepStateIsInTheHash)
{
    const uint64 before = Logic->HashState();
    Logic->StartSatelliteSweep(false);
    EXPECT_NE(Logic->HashState(), before);
}

// A sweep under way comes back from a saved game: the same hash, and a
// second satellite refused alike; a game that never had one loads too;
// damaged records are refused.
TEST_F(MinimapTest, ARunningSweepIsSavedAndLoaded)
{
    {
        GStreamBuffer none;
        none.BeginWriteChunk(GStream::MakeTag("SWEP"));
        Logic->SaveSweep(none);
        none.EndWriteChunk();
        none.Rewind();
        none.BeginReadChunk();
        const uint64 before = Logic->HashState();
        EXPECT_NO_THROW(Logic->LoadSweep(none));
        EXPECT_EQ(Logic->HashState(), before);
    }
    RunFrames(5);
    ASSERT_TRUE(Logic->StartSatelliteSweep(false));
    RunFrames(30);
    const uint64 running = Logic->HashState();
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("SWEP"));
    Logic->SaveSweep(saved);
    saved.EndWriteChunk();
    Logic->SatelliteActive = 0;
    Logic->SatelliteStart = Logic->SatelliteEnd = 0;
    saved.Rewind();
    saved.BeginReadChunk();
    Logic->LoadSweep(saved);
    EXPECT_EQ(Logic->HashState(), running);
    EXPECT_FALSE(Logic->StartSatelliteSweep(false));

    struct Bad
    {
        const char* What;
        std::vector<uint8> Bytes;
    };
    const Bad bad[] = {
        {"active 2", {2, 5, 0, 0, 0, 165, 0, 0, 0}},
        {"negative start", {1, 0xFF, 0xFF, 0xFF, 0xFF, 159, 0, 0, 0}},
        {"end not 160 frames on", {1, 5, 0, 0, 0, 166, 0, 0, 0}},
        {"short", {1, 5, 0, 0, 0, 165, 0, 0}},
    };
    for (const Bad& b : bad)
    {
        GStreamBuffer stream;
        stream.BeginWriteChunk(GStream::MakeTag("SWEP"));
        stream.Write(b.Bytes.data(), uint32(b.Bytes.size()));
        stream.EndWriteChunk();
        stream.Rewind();
        stream.BeginReadChunk();
        EXPECT_THROW(Logic->LoadSweep(stream), GError) << b.What;
        EXPECT_EQ(Logic->HashState(), running) << b.What;
    }
}

TEST_F(MinimapTest, SweepColoursFromTheLeadingToTheTrailingRow)
{
    const int32 enemy = Create("units/Rifleman.unit", 128, 128, 1);
    Logic->StartSatelliteSweep(false);
    Logic->SatelliteLead = 150;
    Logic->SatelliteTrail = 50;
    struct Case
    {
        float y; // minimap coordinates from the centre (row = 119 + y)
        bool inside;
        uint32 c1, c2;
    };
    const Case cases[] = {
        {31.0f, true, 0xFFFF3030u, 0xFFFFFFFFu},  // leading row: a = 1, b = 1
        {-69.0f, true, 0x00FF3030u, 0x00FFFFFFu}, // trailing row: a = 0, b = 0
        {-19.0f, true, 0xFFFF3030u, 0x00FFFFFFu}, // the middle: a = 1, b = 0
        {32.0f, false, 0, 0},
        {-70.0f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        uint32 c1 = 0, c2 = 0;
        EXPECT_EQ(Logic->GetSatelliteSweepColours(enemy, GVector2(0.0f, c.y), c1, c2), c.inside) << c.y;
        EXPECT_EQ(c1, c.c1) << c.y;
        EXPECT_EQ(c2, c.c2) << c.y;
    }
}

TEST_F(MinimapTest, DotColoursByRelationAndSight)
{
    GWorld& world = World();
    const int32 own = Create("units/Rifleman.unit", 100, 100, 0);
    const int32 ally = Create("units/Rifleman.unit", 110, 100, 2);
    const int32 enemy = Create("units/Rifleman.unit", 120, 100, 1);
    Create("units/Rifleman.unit", 130, 100, 1); // not seen
    const int32 dying = Create("units/Rifleman.unit", 140, 100, 0);
    for (int32 u : {own, ally, enemy, dying})
        Unit(u).SeenByPlayer[0] = true;
    Unit(dying).Dying = true;
    EXPECT_EQ(Logic->GetUnitRelationToLocalPlayer(own), 1);
    EXPECT_EQ(Logic->GetUnitRelationToLocalPlayer(ally), 0);
    EXPECT_EQ(Logic->GetUnitRelationToLocalPlayer(enemy), -1);
    EXPECT_EQ(Logic->GetUnitRelationToLocalPlayer(999), 0);

    Logic->DrawMinimapOverlay(1.0f);
    EXPECT_EQ(ColourAt(100, 100), 0xC000FF00u);
    EXPECT_EQ(ColourAt(110, 100), 0xC0FFFF00u);
    EXPECT_EQ(ColourAt(120, 100), 0xC0C00000u); // frame 0: the darker red
    EXPECT_EQ(ColourAt(130, 100), 0u);
    EXPECT_EQ(ColourAt(140, 100), 0u);
    EXPECT_EQ(Points().GetCount(), 3);
    RunFrames(10);
    // The logic frames refreshed what player 0 sees; the enemy stays in sight.
    Unit(enemy).SeenByPlayer[0] = true;
    Logic->DrawMinimapOverlay(1.0f);
    EXPECT_EQ(ColourAt(120, 100), 0xC0FF0000u); // it blinks every ten frames
    // With owner colours a seen unit takes its side's entry of the game
    // variables' colour table; an index outside it draws white.
    GColor (&table)[12] = GetGameVariables().MultiColors;
    const GColor kept[2] = {table[2], table[11]};
    table[2] = GColor(0.25f, 0.5f, 0.75f, 1.0f);
    table[11] = GColor(1.0f, 0.0f, 0.5f, 1.0f);
    Logic->MinimapPlayerColours = 1;
    const struct
    {
        int32 Index;
        uint32 Dot;
    } owners[] = {{2, 0xFF3F7FBFu}, {11, 0xFFFF007Fu}, {12, 0xFFFFFFFFu}, {-1, 0xFFFFFFFFu}};
    for (const auto& owner : owners)
    {
        world.GetPlayer(1).Colour = owner.Index;
        Logic->DrawMinimapOverlay(1.0f);
        EXPECT_EQ(ColourAt(120, 100), owner.Dot) << owner.Index;
    }
    table[2] = kept[0];
    table[11] = kept[1];
    // A closed tile has no dot.
    Logic->MinimapPlayerColours = 0;
    world.Tiles.GetData()[(100 / 16) * world.Tiles.GetWidth() + 100 / 16].Flags = 0;
    Logic->DrawMinimapOverlay(1.0f);
    EXPECT_EQ(ColourAt(100, 100), 0u);
}

TEST_F(MinimapTest, BuildingIconsAreKeptMovedAndColoured)
{
    const int32 flag = Create("units/Flag.unit", 128, 128, 0);
    const int32 landing = Create("units/Landing.unit", 64, 64, 2);
    const int32 enemyFlag = Create("units/Flag.unit", 200, 200, 1);
    (void)enemyFlag;
    Logic->DrawMinimapOverlay(1.0f);
    // Single player: only the local side's buildings, an enemy flag none.
    ASSERT_EQ(Logic->MinimapSprites.GetCount(), 2);
    EXPECT_EQ(Logic->MinimapSprites[0].Unit, flag);
    EXPECT_EQ(Logic->MinimapSprites[1].Unit, landing);
    const uint32 kept = Logic->MinimapSprites[0].Frame;
    EXPECT_EQ(Rect(kept).X, 119 - 6);
    EXPECT_EQ(Rect(kept).Y, 119 - 8);
    EXPECT_EQ(Layout().GetColor(kept), 0xFF00FF00u);
    // The next frame moves the same sprite with the camera's turn.
    World().SetCameraAngles(kPi * 0.5f, World().GetCamera().Pitch);
    Logic->DrawMinimapOverlay(1.0f);
    ASSERT_EQ(Logic->MinimapSprites.GetCount(), 2);
    EXPECT_EQ(Logic->MinimapSprites[0].Frame, kept);
    const GVector2 p = Logic->TurnMinimapPoint(Logic->WorldToMinimap(64, 64));
    EXPECT_EQ(Rect(Logic->MinimapSprites[1].Frame).X, int32(p.x - 9.5f));
    // An abandoned building loses its icon in single player.
    Unit(landing).Abandoned = true;
    Logic->DrawMinimapOverlay(1.0f);
    ASSERT_EQ(Logic->MinimapSprites.GetCount(), 1);
    EXPECT_EQ(Logic->MinimapSprites[0].Frame, kept);
}

TEST_F(MinimapTest, ViewOutlineFollowsTheCamera)
{
    // Straight down over the map's centre with a square view: a square
    // round the centre.
    GWorld& world = World();
    world.GetCamera().FieldOfView = kPi * 0.5f;
    world.CameraEye = GVector3(128.0f, 50.0f, 128.0f);
    world.CameraTarget = GVector3(128.0f, 0.0f, 128.0f);
    world.GetCamera().Pitch = -kPi * 0.5f;
    GVector2 corners[4];
    Logic->GetViewGroundCorners(1.0f, corners);
    for (const GVector2& c : corners)
    {
        EXPECT_NEAR(std::fabs(c.x - 128.0f), 50.0f, 1e-2f);
        EXPECT_NEAR(std::fabs(c.y - 128.0f), 50.0f, 1e-2f);
    }
    Logic->DrawMinimapOverlay(1.0f);
    for (int i = 0; i < 4; ++i)
    {
        const GVector2 m = Logic->WorldToMinimap(corners[i].x, corners[i].y);
        EXPECT_FLOAT_EQ(MinimapFrame().GetViewCorner(i).x, m.x);
        EXPECT_FLOAT_EQ(MinimapFrame().GetViewCorner(i).y, m.y);
    }
}

TEST_F(MinimapTest, AttackBlinksForOwnAndAlliedUnitsOnly)
{
    const int32 own = Create("units/Rifleman.unit", 100, 100, 0);
    const int32 ally = Create("units/Rifleman.unit", 110, 100, 2);
    const int32 enemy = Create("units/Rifleman.unit", 120, 100, 1);
    for (int32 u : {own, ally, enemy})
        Unit(u).MovementMask = 1;
    Logic->AddMinimapAttackBlink(enemy);
    EXPECT_EQ(Logic->MinimapBlinks.GetCount(), 0);
    Logic->AddMinimapAttackBlink(own);
    Logic->AddMinimapAttackBlink(ally);
    ASSERT_EQ(Logic->MinimapBlinks.GetCount(), 2);
    EXPECT_FLOAT_EQ(Logic->MinimapBlinks[1].X, 110.0f);
}

// What the world and the units ask of the minimap in a running game: a hit
// blinks the unit, and the world's sector step draws the picture again
// (its circle round the whole map, as this map has no terrain outline).
TEST_F(MinimapTest, HitsAndSectorChangesReachTheMinimapThroughTheGamesServices)
{
    const GRunningGameServices services;
    const int32 own = Create("units/Rifleman.unit", 100, 100, 0);
    Unit(own).MovementMask = 1;
    GetCombatLogic().BlinkOnMinimap(own);
    ASSERT_EQ(Logic->MinimapBlinks.GetCount(), 1);
    EXPECT_FLOAT_EQ(Logic->MinimapBlinks[0].X, 100.0f);

    Logic->MinimapOriginX = Logic->MinimapOriginZ = 0.0f;
    GetWorldServices().CreateWeather();
    EXPECT_FLOAT_EQ(Logic->MinimapOriginX, 128.0f);
    EXPECT_FLOAT_EQ(Logic->MinimapOriginZ, 128.0f);
}

TEST_F(MinimapTest, RenderedFramesChangeNoLockStepState)
{
    // Two logic runs side by side, one with rendered minimap frames (and a
    // paused stretch) between its logic frames: the same hashes.
    Create("units/Rifleman.unit", 100, 100, 0);
    Create("units/Rifleman.unit", 120, 100, 1);
    Logic->StartSatelliteSweep(false);
    Logic->AddMinimapTarget(GVector2(30, 30), 0);
    std::vector<uint64> with;
    for (int i = 0; i < 60; ++i)
    {
        Logic->UpdatePerFrame(1.33f);
        Logic->UpdatePerFrame(1.33f);
        Now += 16000;
        Logic->RefreshLogic();
        with.push_back(Logic->HashState());
    }
    const int32 units = World().UnitHeap.GetCount();
    Logic.reset();
    Made.reset();
    WorldWithMap(256, 256);
    World().GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    World().GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    World().GetPlayer(2).ControllerType = CONTROLLER_COMPUTER;
    World().GetPlayer(0).Team = 1;
    World().GetPlayer(2).Team = 1;
    World().GetPlayer(1).Team = 2;
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, nullptr);
    Create("units/Rifleman.unit", 100, 100, 0);
    Create("units/Rifleman.unit", 120, 100, 1);
    EXPECT_EQ(World().UnitHeap.GetCount(), units);
    Logic->StartSatelliteSweep(false);
    for (int i = 0; i < 60; ++i)
    {
        Logic->RefreshLogic();
        ASSERT_EQ(Logic->HashState(), with[size_t(i)]) << i;
    }
}

TEST_F(MinimapTest, MultiplayerSignalsFadeAfter100FramesAndGo40Later)
{
    // The same minimap under a logic of a competitive multiplayer game.
    GLocalFrameExchange exchange(0);
    Logic.reset();
    Logic = std::make_unique<GGameLogic>(World(), &exchange, &Steps, nullptr);
    ASSERT_TRUE(Logic->IsMultiplayer());
    Logic->InitMinimap(0, Frame, 238, 238);
    Logic->MinimapRadius = 128.0f;
    Logic->MinimapScale = 238.0f / 128.0f * 0.5f;
    World().GetPlayer(1).Colour = 0;
    Logic->AddMinimapTarget(GVector2(100, 100), 1);
    ASSERT_EQ(Logic->MinimapTargets.GetCount(), 1);
    const uint32 sprite = Logic->MinimapTargets[0].Frame;
    struct Case
    {
        int32 Age;
        uint32 Alpha;
    };
    int32 age = 0;
    for (const Case& c : {Case{0, 0xFF}, Case{100, 0xFF}, Case{120, 0x7F}, Case{139, 0x06}})
    {
        RunFrames(c.Age - age);
        age = c.Age;
        Logic->DrawMinimapOverlay(1.0f);
        ASSERT_EQ(Logic->MinimapTargets.GetCount(), 1) << c.Age;
        EXPECT_EQ(Layout().GetColor(sprite) >> 24, c.Alpha) << c.Age;
    }
    RunFrames(1);
    Logic->DrawMinimapOverlay(1.0f);
    EXPECT_EQ(Logic->MinimapTargets.GetCount(), 0) << "gone 140 frames after it was made";
}

// A skirmish (one machine against computers) and a co-operative game keep
// a player's signal until the next one, as a single-player game does.
TEST_F(MinimapTest, SignalsOfASkirmishOrCooperativeGameDoNotAge)
{
    struct Case
    {
        const char* What;
        bool Cooperative;
        uint8 Skirmish;
    };
    for (const Case& c : {Case{"skirmish", false, 1}, Case{"co-operative", true, 0}})
    {
        GLocalFrameExchange exchange(0, c.Cooperative);
        GMultiplayerSetup setup;
        setup.Skirmish = c.Skirmish;
        exchange.SetGameSetup(setup);
        StartLogic(&exchange);
        ASSERT_TRUE(Logic->IsMultiplayer()) << c.What;
        EXPECT_EQ(Logic->IsSkirmish(), c.Skirmish != 0) << c.What;
        Logic->AddMinimapTarget(GVector2(100, 100), 1);
        RunFrames(200);
        Logic->DrawMinimapOverlay(1.0f);
        ASSERT_EQ(Logic->MinimapTargets.GetCount(), 1) << c.What;
        EXPECT_EQ(Layout().GetColor(Logic->MinimapTargets[0].Frame) >> 24, 0xFFu) << c.What;
        Logic.reset();
    }
}
} // namespace

