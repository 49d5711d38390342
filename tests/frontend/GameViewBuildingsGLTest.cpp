// Buildings as the running game shows them: a house with the local side's
// soldiers inside carries its green marker over the roof, gone once the
// house is empty again. Pictures: build/pictures/gameview_buildings_*.tga.

#include "frontend/GameViewGLFixture.h"

#include "engine/scene/Model.h"
#include "game/units/unit/UnitKinds.h"

namespace
{
const char* const kHouse = "buildings/house.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

// Pixels plainly green (the own side's marker colour) round a point.
int GreenAround(const GImage& shot, int x, int y, int half)
{
    return HueAround(shot, x, y, half, kGreen, 60);
}
} // namespace

using GameViewBuildingsGLTest = GameViewGLTest;

// The house's marker: absent while the house is empty, the green house
// over the roof while a soldier of the local side is inside, and gone
// again once he has left.
TEST_F(GameViewBuildingsGLTest, AnOccupiedHouseShowsTheOwnMarkerOverItsRoof)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const int32 local = world.GetLocalPlayer();
    const int32 houseIndex = MakeUnit(world, kHouse, near.x + 12.0f, near.y + 10.0f);
    ASSERT_GE(houseIndex, 0);
    auto& house = static_cast<GBuildingUnit&>(*world.GetUnit(houseIndex));
    LookAt(*view, house.Pos.x, house.Pos.z - 6.0f, 20);
    ASSERT_EQ(house.Markers.Get(kMarkerOwnOccupation), nullptr);
    GImage empty;
    Shoot("gameview_buildings_house_empty", empty);

    const int32 soldier = MakeUnit(world, kRanger, house.Pos.x - 7.0f, house.Pos.z - 7.0f);
    ASSERT_GE(soldier, 0);
    ASSERT_TRUE(house.StoreUnit(soldier));
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(house.GetOccupationMarker(local), GBuildingUnit::OccupationOwn);
    GIModel* marker = house.Markers.Get(kMarkerOwnOccupation);
    ASSERT_NE(marker, nullptr);
    const GVector3 at = marker->GetPosition();
    GBox3 bounds;
    house.GetModel()->GetBounds(bounds);
    EXPECT_GT(at.y, bounds.GetMax().y) << "over the roof";
    EXPECT_NEAR(at.x, house.Pos.x, 0.01f);
    EXPECT_NEAR(at.z, house.Pos.z, 0.01f);
    int mx = 0, my = 0;
    ASSERT_TRUE(OnScreen(*view, at.x, at.y, at.z, mx, my));
    GImage occupied;
    Shoot("gameview_buildings_house_occupied", occupied);
    EXPECT_GT(GreenAround(occupied, mx, my, 8), 4) << "the marker at " << mx << "," << my;
    EXPECT_EQ(GreenAround(empty, mx, my, 8), 0);

    ASSERT_TRUE(house.Unload(soldier));
    for (int i = 0; i < 30 && !house.StoredUnits.IsEmpty(); ++i)
        Frame();
    ASSERT_TRUE(house.StoredUnits.IsEmpty());
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(house.Markers.Get(kMarkerOwnOccupation), nullptr);
    GImage left;
    Shoot("gameview_buildings_house_left", left);
    EXPECT_EQ(GreenAround(left, mx, my, 8), 0);
}
