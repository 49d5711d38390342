// The markers over units in the running game: a hero's green star, the red
// cross over a soldier being healed, the green house over a house the
// local side holds and the blue service mark over a tank whose supply
// truck's engineers are at work. Pictures: build/pictures/gameview_markers_*.tga.

#include "frontend/GameViewGLFixture.h"

#include "engine/scene/Model.h"
#include "game/units/unit/UnitKinds.h"

namespace
{
const char* const kHero = "units/QZR - Infantry/Ranger Hero.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kHouse = "buildings/house.unit";
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kSupplyTruck = "units/QZR - Vehicles/Supply Truck.unit";
} // namespace

using GameViewMarkersGLTest = GameViewGLTest;

TEST_F(GameViewMarkersGLTest, AHeroAHealedSoldierAHeldHouseAndAServedTankShowTheirMarkers)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const float cx = near.x + 4.0f, cz = near.y + 14.0f;
    const int32 heroIndex = MakeUnit(world, kHero, cx - 8.0f, cz - 4.0f);
    const int32 patientIndex = MakeUnit(world, kRanger, cx - 3.0f, cz - 6.0f);
    const int32 houseIndex = MakeUnit(world, kHouse, cx + 12.0f, cz - 4.0f);
    const int32 tankIndex = MakeUnit(world, kTank, cx + 3.0f, cz + 1.0f);
    const int32 truckIndex = MakeUnit(world, kSupplyTruck, cx - 5.0f, cz + 7.0f);
    const int32 tenantIndex = MakeUnit(world, kRanger, cx + 6.0f, cz - 9.0f);
    const int32 engineerIndex = MakeUnit(world, kRanger, cx, cz + 5.0f);
    for (int32 index : {heroIndex, patientIndex, houseIndex, tankIndex, truckIndex, tenantIndex, engineerIndex})
        ASSERT_GE(index, 0);
    auto& hero = static_cast<GInfantryUnit&>(*world.GetUnit(heroIndex));
    auto& patient = static_cast<GInfantryUnit&>(*world.GetUnit(patientIndex));
    auto& house = static_cast<GBuildingUnit&>(*world.GetUnit(houseIndex));
    auto& tank = static_cast<GContainerUnit&>(*world.GetUnit(tankIndex));
    auto& truck = static_cast<GContainerUnit&>(*world.GetUnit(truckIndex));
    ASSERT_TRUE(house.StoreUnit(tenantIndex));
    LookAt(*view, cx, cz - 6.0f, 20);

    // The game stands still from here: the truck's order and its engineer
    // are set by hand, and each unit's markers are refreshed by hand.
    view->GetMission().GetLogic()->SetSpeed(0);
    patient.HP = 0.6f;
    patient.SetTimestampFromNow(60000000);
    tank.HP = 0.5f;
    GTarget* order = new GTarget(TARGET_TASK_SUPPLY);
    order->Type = TARGET_TYPE_UNIT;
    order->UnitIdx = tankIndex;
    truck.CurrentTarget = order;
    truck.ControlledEngineers.Add(engineerIndex);
    tank.ServingUnitIdx = truckIndex;
    GUnit* const marked[] = {&hero, &patient, &house, &tank};
    auto refresh = [&](bool overlays) {
        world.ShowUnitOverlays = overlays;
        for (GUnit* unit : marked)
            unit->RefreshAnimation();
        for (int i = 0; i < 3; ++i)
            Frame(16000);
    };
    refresh(false);
    EXPECT_EQ(hero.Markers.Count() + patient.Markers.Count() + house.Markers.Count() + tank.Markers.Count(), 0);
    GImage bare;
    Shoot("gameview_markers_none", bare);
    refresh(true);

    const struct
    {
        const char* What;
        GIModel* Marker;
        GHue Hue;
        int Margin;
    } cases[] = {
        {"hero star", hero.Markers.Get(kMarkerHero), kGreen, 60},
        {"healing cross", patient.Markers.Get(kMarkerHealing), kRed, 40},
        {"own house", house.Markers.Get(kMarkerOwnOccupation), kGreen, 60},
        {"service mark", tank.Markers.Get(kMarkerService), kBlue, 40},
    };
    GImage shown;
    Shoot("gameview_markers", shown);
    for (const auto& c : cases)
    {
        ASSERT_NE(c.Marker, nullptr) << c.What;
        const GVector3 at = c.Marker->GetPosition();
        int mx = 0, my = 0;
        ASSERT_TRUE(OnScreen(*view, at.x, at.y, at.z, mx, my)) << c.What;
        const int with = HueAround(shown, mx, my, 8, c.Hue, c.Margin);
        const int without = HueAround(bare, mx, my, 8, c.Hue, c.Margin);
        EXPECT_GT(with, without + 4) << c.What << " at " << mx << "," << my;
        EXPECT_GT(ChangeAround(bare, shown, mx, my), 60) << c.What;
    }
    // The markers are small: few pixels of the picture change.
    int changed = 0;
    for (int y = 0; y < shown.Height; ++y)
        for (int x = 0; x < shown.Width; ++x)
            changed += Difference(bare, shown, x, y) > 60 ? 1 : 0;
    EXPECT_LT(changed, shown.Width * shown.Height / 100);
    // Each marker stands over its own unit: the star 2.5 over the hero, the
    // service mark 3.5 over the tank.
    EXPECT_NEAR(cases[0].Marker->GetPosition().y, hero.Pos.y + 2.5f, 1e-3f);
    EXPECT_NEAR(cases[3].Marker->GetPosition().y, tank.Pos.y + 3.5f, 1e-3f);

    truck.CurrentTarget = nullptr;
    order->Release();
    truck.ControlledEngineers.Clear();
}
