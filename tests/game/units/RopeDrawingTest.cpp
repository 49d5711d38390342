// The rope a roping helicopter lets down is the world's: a wire point on
// the helicopter's "wire" node, a free one on the ground beside the door,
// the wire between them and the chain hanging in its place, which the
// scene draws. The soldiers slide along the chain; it follows the
// helicopter, comes back with a loaded game exactly as the game never
// saved goes on, and is gone once the last one is down, the helicopter is
// shot down or leaves the world.

#include <vector>

#include "../SceneLinesSupport.h"
#include "RopingTestSupport.h"
#include "core/io/Stream.h"

namespace
{
void ExpectNear(const GVector3& a, const GVector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// A chain's end on the ground lies just above it.
GVector3 Lifted(const GVector3& p)
{
    return GVector3(p.x, p.y + 0.01f, p.z);
}
} // namespace

class RopeDrawingTest : public RopingWorldTest
{
protected:
    static int CountWires() { return SceneWireCount(*GetWorldScene()); }
    const GDWWire& Chain(const GVehicleUnit& heli)
    {
        EXPECT_TRUE(Wires().DWires.IsValidIndex(heli.DescendDWireIdx));
        return Wires().DWires[heli.DescendDWireIdx];
    }
    // The chain as the scene draws it.
    SceneWire Drawn(const GVehicleUnit& heli)
    {
        SceneWire rope;
        EXPECT_TRUE(GetSceneWire(*GetWorldScene(), Chain(heli).SceneWire, rope));
        return rope;
    }
    bool NoRopeLeft(const GVehicleUnit& heli)
    {
        return heli.DescendWirePointIdx1 == -1 && heli.DescendWirePointIdx2 == -1 && heli.DescendWireIdx == -1 &&
               heli.DescendDWireIdx == -1 && Wires().Points.GetUsedCount() == 0 &&
               Wires().Wires.GetUsedCount() == 0 && Wires().DWires.GetUsedCount() == 0 && CountWires() == 0;
    }
    // The chain's points after `frames` frames of roping, saved and loaded
    // after `saveAt` of them (-1 never).
    std::vector<GVector3> ChainAfter(int frames, int saveAt)
    {
        FreshWorld(0.0f, 0.0f, 0.0f);
        Logic.Frame = 1000;
        GVehicleUnit* heli = &Roping();
        const int32 heliIdx = heli->WorldIdx;
        for (int frame = 0; frame < frames; ++frame)
        {
            if (frame == saveAt)
            {
                GStreamBuffer wires;
                wires.BeginWriteChunk(GStream::MakeTag("WIR5"));
                GWireOps::SaveWires(Wires(), wires, true);
                wires.EndWriteChunk();
                GWorld& loaded = SaveAndReloadUnits(0.0f, 0.0f, 0.0f);
                wires.Rewind();
                wires.BeginReadChunk();
                // As a saved game reads them: the units, then the wires.
                GWireOps::LoadWires(loaded, wires, true);
                heli = &dynamic_cast<GVehicleUnit&>(*loaded.GetUnit(heliIdx));
                EXPECT_EQ(Wires().Points[heli->DescendWirePointIdx1].Unit, -1) << "read back as a free point";
            }
            Frame();
        }
        EXPECT_EQ(Wires().Points[heli->DescendWirePointIdx1].Unit, heliIdx) << "on the helicopter again";
        ExpectNear(Chain(*heli).Points[0], Node(*heli, "wire"), "the top on the node");
        std::vector<GVector3> points;
        for (const GVector3& p : Chain(*heli).Points)
            points.push_back(p);
        return points;
    }
};

TEST_F(RopeDrawingTest, TheRopeIsTheWorldsChainFromTheWireNodeToItsFootAndTheSoldiersSlideAlongIt)
{
    GVehicleUnit& heli = Roping();
    GWires& wires = Wires();
    ASSERT_TRUE(wires.Points.IsValidIndex(heli.DescendWirePointIdx1));
    ASSERT_TRUE(wires.Points.IsValidIndex(heli.DescendWirePointIdx2));
    const GWWirePoint& top = wires.Points[heli.DescendWirePointIdx1];
    EXPECT_EQ(top.Unit, heli.WorldIdx);
    EXPECT_STREQ(top.NodeName.CStr(), "wire");
    ExpectNear(top.Position, Node(heli, "wire"), "the top on the node");
    const GWWirePoint& foot = wires.Points[heli.DescendWirePointIdx2];
    EXPECT_EQ(foot.Unit, -1);
    EXPECT_EQ(foot.Doodad, -1);
    EXPECT_NEAR(foot.Position.y, 0.0f, 1e-4f) << "on the ground";
    // Beside the door: 1.0 to the helicopter's right, shifted by at most
    // half a unit each way.
    EXPECT_NEAR(foot.Position.x, heli.Pos.x + 1.0f, 0.5f);
    EXPECT_NEAR(foot.Position.z, heli.Pos.z, 0.5f);
    ASSERT_TRUE(wires.Wires.IsValidIndex(heli.DescendWireIdx));
    const GWWire& wire = wires.Wires[heli.DescendWireIdx];
    EXPECT_EQ(wire.PointA, heli.DescendWirePointIdx1);
    EXPECT_EQ(wire.PointB, heli.DescendWirePointIdx2);
    EXPECT_FALSE(wire.Visible) << "the chain hangs in its place";
    EXPECT_EQ(Chain(heli).Wire, heli.DescendWireIdx);
    EXPECT_FALSE(Chain(heli).Rigid);

    Frame();
    ASSERT_EQ(CountWires(), 1) << "only the chain is drawn";
    {
        const SceneWire rope = Drawn(heli);
        ASSERT_GE(rope.Points.GetCount(), 3);
        ExpectNear(rope.Points[0], Node(heli, "wire"), "the top at the node");
        ExpectNear(rope.Points[rope.Points.GetCount() - 1], Lifted(foot.Position), "the foot");
        EXPECT_NEAR(rope.Width, 0.03f, 1e-6f);
    }

    // The helicopter drifts; the rope's top goes with it, its foot stays.
    const GVector3 footWas = foot.Position;
    const GVector3 topWas = Chain(heli).Points[0];
    heli.Pos.x += 3.0f;
    heli.Pos.z -= 2.0f;
    Frame();
    {
        const SceneWire rope = Drawn(heli);
        ExpectNear(rope.Points[0], Node(heli, "wire"), "the top at the node again");
        EXPECT_NEAR(rope.Points[0].x - topWas.x, 3.0f, 0.1f);
        EXPECT_NEAR(rope.Points[0].z - topWas.z, -2.0f, 0.1f);
        ExpectNear(rope.Points[rope.Points.GetCount() - 1], Lifted(footWas), "the foot where it lay");
    }

    // Each soldier on the rope is where the chain passes a unit above his
    // feet; the last one down takes the rope away.
    int onRope = 0;
    for (int frames = 0; frames < 400 && heli.PassengersDescend; ++frames)
    {
        const int32 sliding = heli.PassengersDescendState == 2 ? heli.DescendUnitIdx : -1;
        // The units' step leaves the chain as it was; the wires' step
        // moves it after.
        Step();
        const GUnit* rider = World().GetUnit(sliding);
        if (rider != nullptr && heli.DescendUnitIdx == sliding && heli.PassengersDescendState == 2)
        {
            const GVector2 at = GWireOps::GetDWirePointAtHeight(World(), heli.DescendDWireIdx, rider->Pos.y + 1.0f);
            EXPECT_NEAR(rider->Pos.x, at.x, 1e-4f) << "frame " << frames;
            EXPECT_NEAR(rider->Pos.z, at.y, 1e-4f) << "frame " << frames;
            ++onRope;
        }
        GWireOps::UpdateDWires(World());
    }
    EXPECT_GT(onRope, 20) << "both slid down 8 units at 0.4 a frame";
    ASSERT_FALSE(heli.PassengersDescend);
    EXPECT_TRUE(NoRopeLeft(heli));
}

TEST_F(RopeDrawingTest, ARopeSavedInTheMiddleGoesOnAsTheOneNeverSaved)
{
    const std::vector<GVector3> never = ChainAfter(25, -1);
    const std::vector<GVector3> saved = ChainAfter(25, 15);
    ASSERT_EQ(never.size(), saved.size());
    for (size_t i = 0; i < never.size(); ++i)
    {
        EXPECT_EQ(never[i].x, saved[i].x) << i;
        EXPECT_EQ(never[i].y, saved[i].y) << i;
        EXPECT_EQ(never[i].z, saved[i].z) << i;
    }
}

TEST_F(RopeDrawingTest, TheRopeGoesWithAHelicopterShotDownOrLeavingTheWorld)
{
    GVehicleUnit& heli = Roping();
    for (int i = 0; i < 15; ++i)
        Frame();
    ASSERT_TRUE(heli.PassengersDescend);
    ASSERT_EQ(CountWires(), 1);
    heli.StartDying(-1);
    Frame();
    EXPECT_TRUE(NoRopeLeft(heli));

    // The free foot goes too, not only what hangs on the helicopter.
    GVehicleUnit& other = Roping(30.0f, 30.0f);
    Frame();
    ASSERT_EQ(CountWires(), 1);
    ASSERT_EQ(Wires().Points.GetUsedCount(), 2);
    World().RemoveUnit(other.WorldIdx);
    EXPECT_EQ(Wires().Points.GetUsedCount(), 0);
    EXPECT_EQ(Wires().DWires.GetUsedCount(), 0);
    EXPECT_EQ(CountWires(), 0);
}

// A damaged saved record whose rope names another unit's wire point: the
// helicopter neither takes that point onto its own node nor removes it.
TEST_F(RopeDrawingTest, ARopeIndexNamingAnotherUnitsPointLeavesThePointAlone)
{
    GUnit& tank = Make(VehicleWorld::kTank, 40.0f, 40.0f);
    const int32 onTank = GWireOps::CreateNodeWirePoint(World(), "", tank.WorldIdx, -1, "man0_driver");
    ASSERT_GE(onTank, 0);
    GVehicleUnit& heli = Roping();
    Frame();
    heli.DescendWirePointIdx1 = onTank;
    Frame();
    EXPECT_EQ(Wires().Points[onTank].Unit, tank.WorldIdx);
    heli.StartDying(-1);
    ASSERT_TRUE(Wires().Points.IsValidIndex(onTank));
    EXPECT_EQ(Wires().Points[onTank].Unit, tank.WorldIdx);
}
