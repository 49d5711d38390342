// The rope a roping helicopter lets down, as the scene draws it: a wire
// from the helicopter's "wire" node to the rope's foot on the ground that
// follows the helicopter while the soldiers slide down, comes back with a
// loaded game, and is gone once the last one is down or the helicopter is
// shot down.

#include <vector>

#include "../SceneLinesSupport.h"
#include "VehicleWorldTestSupport.h"
#include "game/units/AircraftAnimation.h"
#include "game/units/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kHelicopter = "units/QZR - Aircraft/Transport Helicopter.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";

void ExpectNear(const GVector3& a, const GVector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
} // namespace

class RopeDrawingTest : public VehicleWorldTest
{
protected:
    // A helicopter hovering 8 above the ground with its crew and two
    // riflemen, told to let them down.
    GVehicleUnit& Roping(float x = 60.0f, float z = 60.0f)
    {
        auto& heli = dynamic_cast<GVehicleUnit&>(Make(kHelicopter, x, z));
        EXPECT_TRUE(heli.StoreUnit(Make(kCrew, x, z).WorldIdx));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(heli.StoreUnit(Make(kRanger, x, z).WorldIdx));
        heli.InTheAir = true;
        heli.Pos.y = 8.0f;
        heli.DeliveringInfantry = true;
        heli.UnloadAll(true);
        EXPECT_TRUE(heli.PassengersDescend);
        return heli;
    }
    static GHelicopterAnimation& Rotors(GUnit& heli)
    {
        auto* animation = dynamic_cast<GHelicopterAnimation*>(heli.GetAnimation());
        EXPECT_NE(animation, nullptr);
        return *animation;
    }
    static int CountWires() { return SceneWireCount(*GetWorldScene()); }
    // The drawn rope of the helicopter: its points from top to foot.
    static SceneWire Rope(GUnit& heli)
    {
        SceneWire rope;
        EXPECT_TRUE(GetSceneWire(*GetWorldScene(), Rotors(heli).RopeWire, rope));
        return rope;
    }
};

TEST_F(RopeDrawingTest, TheRopeHangsFromTheWireNodeToItsFootFollowsTheHelicopterAndGoesWhenAllAreDown)
{
    GVehicleUnit& heli = Roping();
    EXPECT_EQ(Rotors(heli).RopeWire, -1) << "drawn by the next refresh";
    Step();
    ASSERT_GE(Rotors(heli).RopeWire, 0);
    EXPECT_EQ(CountWires(), 1);
    {
        const SceneWire rope = Rope(heli);
        ASSERT_EQ(rope.Points.GetCount(), 2);
        ExpectNear(rope.Points[0], Node(heli, "wire"), "the top at the node");
        ExpectNear(rope.Points[1], heli.DescendRopeFoot, "the foot");
        EXPECT_NEAR(heli.DescendRopeFoot.y, 0.0f, 1e-4f) << "on the ground";
        EXPECT_NEAR(rope.Width, 0.03f, 1e-6f);
    }

    // The helicopter drifts; the rope's top goes with it, its foot stays.
    const GVector3 top = Rope(heli).Points[0];
    const GVector3 foot = Rope(heli).Points[1];
    heli.Pos.x += 3.0f;
    heli.Pos.z -= 2.0f;
    Step();
    {
        const SceneWire rope = Rope(heli);
        ASSERT_EQ(rope.Points.GetCount(), 2);
        ExpectNear(rope.Points[0], Node(heli, "wire"), "the top at the node again");
        EXPECT_NEAR(rope.Points[0].x - top.x, 3.0f, 1e-3f);
        EXPECT_NEAR(rope.Points[0].z - top.z, -2.0f, 1e-3f);
        ExpectNear(rope.Points[1], foot, "the foot where it lay");
    }

    // The soldiers slide down along it; the last one down takes it away.
    int frames = 0;
    for (; frames < 400 && heli.PassengersDescend; ++frames)
    {
        Step();
        if (heli.PassengersDescend)
        {
            ASSERT_GE(Rotors(heli).RopeWire, 0) << "frame " << frames;
        }
    }
    ASSERT_FALSE(heli.PassengersDescend);
    EXPECT_EQ(Rotors(heli).RopeWire, -1);
    EXPECT_EQ(CountWires(), 0);
}

TEST_F(RopeDrawingTest, ARopeComesBackWithALoadedGameAndGoesWithAHelicopterShotDown)
{
    GVehicleUnit& heli = Roping();
    for (int i = 0; i < 15; ++i)
        Step();
    ASSERT_TRUE(heli.PassengersDescend);
    const GPoint3 foot = heli.DescendRopeFoot;
    const int32 heliIdx = heli.WorldIdx;

    GWorld& loaded = SaveAndReloadUnits(0.0f, 0.0f, 0.0f);
    auto& again = dynamic_cast<GVehicleUnit&>(*loaded.GetUnit(heliIdx));
    ASSERT_TRUE(again.PassengersDescend);
    Step();
    ASSERT_GE(Rotors(again).RopeWire, 0);
    EXPECT_EQ(CountWires(), 1);
    const SceneWire rope = Rope(again);
    ASSERT_EQ(rope.Points.GetCount(), 2);
    ExpectNear(rope.Points[0], Node(again, "wire"), "the top after the load");
    ExpectNear(rope.Points[1], foot, "the foot after the load");

    again.StartDying(-1);
    Step();
    EXPECT_EQ(Rotors(again).RopeWire, -1);
    EXPECT_EQ(CountWires(), 0);

    // A helicopter that leaves the world with its rope up takes it along.
    GVehicleUnit& other = Roping(30.0f, 30.0f);
    Step();
    ASSERT_EQ(CountWires(), 1);
    loaded.RemoveUnit(other.WorldIdx);
    EXPECT_EQ(CountWires(), 0);
}
