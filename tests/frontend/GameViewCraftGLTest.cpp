// Craft as the running game draws them: a helicopter hovering at its
// flight height and the ferry on the skirmish map's lake. Each is drawn
// where its unit is: the picture changes at the model's place once the
// craft is there (or shown), and the ferry's deck rides on the water.
// Pictures: build/pictures/gameview_craft_*.tga.

#include "frontend/GameViewGLFixture.h"
#include "frontend/HelicopterGLSupport.h"

#include "engine/scene/Model.h"

namespace
{
const char* const kSkirmishMap = "maps/multi/Marsh Crossing.map";

// Where a model's node is drawn on the screen; false off the scene.
bool NodeOnScreen(GGameViewForm& view, GIModel& model, const char* node, int& x, int& y)
{
    const int32 index = model.FindNode(node);
    if (index < 0)
        return false;
    const GVector3 at = model.GetNodePosition(index);
    return OnScreen(view, at.x, at.y, at.z, x, y);
}
} // namespace

using GameViewCraftGLTest = GameViewGLTest;

// A crewed helicopter started in the air hovers at its flight height (8 m
// above the ground) and its model is drawn there: the picture changes at
// the hull's place, high above the ground it stands over.
TEST_F(GameViewCraftGLTest, AHelicopterIsDrawnWhereItHovers)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const float hx = near.x + 8.0f, hz = near.y + 8.0f;
    LookAt(*view, hx, hz - 2.0f);
    GImage empty;
    Shoot("gameview_craft_no_helicopter", empty);

    GVehicleUnit* made = MakeHoveringHelicopter(world, hx, hz);
    ASSERT_NE(made, nullptr);
    GVehicleUnit& heli = *made;
    for (int i = 0; i < 10; ++i)
        Frame();
    const float ground = world.GetGroundHeight(heli.Pos.x, heli.Pos.z);
    ASSERT_TRUE(heli.InTheAir);
    EXPECT_NEAR(heli.Pos.y - ground, 8.0f, 0.5f);
    GImage hovering;
    Shoot("gameview_craft_helicopter", hovering);

    // The model stands on the unit: its hull over the unit's place, at
    // its height.
    GIModel& model = *heli.GetModel();
    const GVector3 hull = model.GetNodePosition(model.FindNode("hull"));
    EXPECT_NEAR(hull.x, heli.Pos.x, 0.5f);
    EXPECT_NEAR(hull.z, heli.Pos.z, 0.5f);
    EXPECT_NEAR(hull.y, heli.Pos.y, 0.5f);
    // The cabin's middle (1 m over the hull's node) is drawn, in the
    // helicopter's own olive, well above the ground under it.
    int cx = 0, cy = 0;
    ASSERT_TRUE(OnScreen(*view, hull.x, hull.y + 1.0f, hull.z, cx, cy));
    EXPECT_GT(ChangeAround(empty, hovering, cx, cy), 60) << "the cabin at " << cx << "," << cy;
    const uint8* cabin = hovering.PixelAddress(cx, cy);
    EXPECT_GT(int(cabin[1]), int(cabin[0])) << "more green than blue";
    int gx = 0, gy = 0;
    ASSERT_TRUE(OnScreen(*view, heli.Pos.x, ground + 1.0f, heli.Pos.z, gx, gy));
    EXPECT_GT(gy - cy, 30) << "drawn well above the ground";
}

// The skirmish map's ferry floats on the lake: its unit and its deck stand
// at the water level, over ground that lies below it, and its model is
// drawn there (the picture changes at the deck once the model shows).
TEST_F(GameViewCraftGLTest, TheFerryFloatsOnTheLakeWhereItsUnitIs)
{
    GGameViewForm* view = StartOnMap(kSkirmishMap);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    GUnit* ferry = nullptr;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0 && ferry == nullptr; i = world.UnitHeap.FindNextUsed(i))
        if (world.UnitHeap[i]->GetPrototype()->UnitType == UNITTYPE_FERRY)
            ferry = world.UnitHeap[i];
    ASSERT_NE(ferry, nullptr);
    const float water = world.GetWaterHeight(ferry->Pos.x, ferry->Pos.z);
    EXPECT_NEAR(ferry->Pos.y, water, 0.05f);
    EXPECT_LT(world.GetGroundHeight(ferry->Pos.x, ferry->Pos.z), water - 0.5f) << "on open water";
    LookAt(*view, ferry->Pos.x, ferry->Pos.z - 10.0f, 20);
    GIModel& model = *ferry->GetModel();
    const GVector3 deck = model.GetNodePosition(model.FindNode("deck"));
    EXPECT_NEAR(deck.x, ferry->Pos.x, 0.5f);
    EXPECT_NEAR(deck.z, ferry->Pos.z, 0.5f);
    EXPECT_NEAR(deck.y, water, 0.1f);

    GImage shown;
    Shoot("gameview_craft_ferry", shown);
    model.SetVisible(false);
    GImage hidden;
    Shoot("gameview_craft_ferry_hidden", hidden);
    model.SetVisible(true);
    // The deck's top (0.4 m over the water), whose grey lies close to the
    // lake's colour, and its two raised ramps, which stand out plainly.
    // The pictures differ only by the model: elsewhere not at all.
    int dx = 0, dy = 0;
    ASSERT_TRUE(OnScreen(*view, deck.x, deck.y + 0.4f, deck.z, dx, dy));
    EXPECT_GT(ChangeAround(hidden, shown, dx, dy), 15) << "the deck at " << dx << "," << dy;
    for (const char* ramp : {"ramp0", "ramp1"})
    {
        int rx = 0, ry = 0;
        ASSERT_TRUE(NodeOnScreen(*view, model, ramp, rx, ry)) << ramp;
        EXPECT_GT(ChangeAround(hidden, shown, rx, ry), 60) << ramp << " at " << rx << "," << ry;
    }
    // Off its side the lake is the same in both.
    int wx = 0, wy = 0;
    ASSERT_TRUE(OnScreen(*view, ferry->Pos.x, water, ferry->Pos.z - 7.0f, wx, wy));
    EXPECT_LT(ChangeAround(hidden, shown, wx, wy), 20);
}
