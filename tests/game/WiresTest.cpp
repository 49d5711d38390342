// Wires: chains made from wires, their simulation and tearing, sagging
// wires at a fallen pole, the stored "WIR5" form and its checks, and the
// rope query by height.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "WorldTestSupport.h"
#include "core/base/Error.h"
#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"

namespace
{
// Owners of points on units: one placed building and one placed soldier.
class FakeOwners : public GIWireOwners
{
public:
    int32 FindPlacedOwner(GWorld&, const char* id) override
    {
        const std::string name(id);
        return name == "hangar" ? 4 : name == "soldier" ? 5 : -1;
    }
    GIModel* GetUnitModel(GWorld&, int32) override { return nullptr; }
    bool IsBuilding(GWorld&, int32 unit) override { return unit == 4; }
    void AddBuildingWirePoint(GWorld&, int32, int32 point) override { Added.push_back(point); }
    void CreateBuildingWirePoints(GWorld&) override {}
    std::vector<int32> Added;
};
} // namespace

class WiresTest : public WorldTest
{
protected:
    void TearDown() override
    {
        SetWireOwners(nullptr);
        WorldTest::TearDown();
    }
    GWorld& Flat()
    {
        GWorld& world = WorldWithMap(64, 64);
        return world;
    }
    int32 Wire(GWorld& world, const GVector3& a, const GVector3& b, float sag = 0.35f)
    {
        const int32 pa = GWireOps::CreateWirePoint(world, a);
        const int32 pb = GWireOps::CreateWirePoint(world, b);
        return GWireOps::CreateWire(world, pa, pb, sag, 0.05f);
    }
    GWires& Wires() { return World().GetMapEntities().Wires; }
};

TEST_F(WiresTest, AChainHasOnePointPerUnitAndATornOneSpansSixtyPercentWithTheWorldsDraws)
{
    GWorld& world = Flat();
    const GVector3 a(10.0f, 5.0f, 10.0f), b(20.5f, 5.0f, 10.0f);
    const int32 wire = Wire(world, a, b);
    const int32 chain = GWireOps::CreateDWire(world, wire, 0.35f, 0.05f, false, false);
    const GDWWire& whole = Wires().DWires[chain];
    // 10.5 units: 11 segments, 12 points, evenly from A to B.
    ASSERT_EQ(whole.Points.GetCount(), 12);
    EXPECT_NEAR(whole.Points[11].x, 20.5f, 1e-4f);
    EXPECT_NEAR(whole.StringPoints[5].RestLength, 10.5f / 11.0f, 1e-5f);
    EXPECT_NEAR(whole.TearLength2, 10.5f * 10.5f, 1e-3f);
    EXPECT_FALSE(Wires().Wires[wire].Visible);
    EXPECT_EQ(Wires().Wires[wire].DynamicWire, chain);

    const int32 other = Wire(world, a, b);
    const uint32 seed = world.GetRandomSeed();
    const int32 torn = GWireOps::CreateDWire(world, other, 0.35f, 0.05f, false, true);
    const GDWWire& loose = Wires().DWires[torn];
    ASSERT_EQ(loose.Points.GetCount(), 12);
    // The same draws again: x first, then z, point by point.
    world.SetRandomSeed(seed);
    for (int32 i = 0; i < 12; ++i)
    {
        const float t = 0.6f * float(i) / 11.0f;
        const float dx = t * (2.0f * float(world.Random(0x8000)) / 32768.0f - 1.0f);
        const float dz = t * (2.0f * float(world.Random(0x8000)) / 32768.0f - 1.0f);
        EXPECT_NEAR(loose.Points[i].x, 10.0f + 10.5f * t + dx, 1e-4f) << i;
        EXPECT_NEAR(loose.Points[i].z, 10.0f + dz, 1e-4f) << i;
    }
    EXPECT_TRUE(loose.Torn);
}

TEST_F(WiresTest, AChainHangsBetweenItsPointsAndTearsWhenPulledApart)
{
    GWorld& world = Flat();
    const int32 wire = Wire(world, GVector3(10.0f, 8.0f, 10.0f), GVector3(18.0f, 8.0f, 10.0f));
    const int32 chain = GWireOps::CreateDWire(world, wire, 0.35f, 0.05f, false, false);
    for (int frame = 0; frame < 100; ++frame)
        GWireOps::UpdateDWire(world, chain);
    const GDWWire& rope = Wires().DWires[chain];
    const int32 last = rope.Points.GetCount() - 1;
    EXPECT_LT(rope.Points[last / 2].y, 7.5f);
    EXPECT_GT(rope.Points[last / 2].y, 0.0f);
    EXPECT_FLOAT_EQ(rope.Points[0].y, 8.0f);
    EXPECT_FLOAT_EQ(rope.Points[last].x, 18.0f);
    EXPECT_FALSE(rope.Torn);

    // End B moves away beyond the chain's length: it tears and only end A
    // stays attached.
    const int32 pointB = Wires().Wires[wire].PointB;
    GWireOps::SetWirePointPosition(world, pointB, GVector3(40.0f, 8.0f, 10.0f));
    GWireOps::UpdateDWire(world, chain);
    EXPECT_TRUE(Wires().DWires[chain].Torn);
    GWireOps::SetWirePointPosition(world, pointB, GVector3(50.0f, 8.0f, 10.0f));
    for (int frame = 0; frame < 50; ++frame)
        GWireOps::UpdateDWire(world, chain);
    EXPECT_FLOAT_EQ(Wires().DWires[chain].Points[0].x, 10.0f);
    EXPECT_LT(Wires().DWires[chain].Points[last].x, 30.0f);
    for (const GVector3& p : Wires().DWires[chain].Points)
        EXPECT_GE(p.y, 0.0f);

    EXPECT_THROW(GWireOps::UpdateDWire(world, 77), GError);
    GWireOps::RemoveDWire(world, 77);
    EXPECT_NE(Log().find("Invalid index specified."), std::string::npos);
    GWireOps::RemoveDWire(world, chain);
    EXPECT_FALSE(Wires().Wires.IsValidIndex(wire));
}

// At a fallen pole each wire becomes a sagging chain; a wire with a sag
// below 0.1 ends the scan, so it and the wires after it stay hidden and
// get none. A chain lying flat on the ground adds no pre-load.
TEST_F(WiresTest, SaggingWiresAtAFallenPole)
{
    GWorld& world = Flat();
    const int32 pole = GWireOps::CreateWirePoint(world, GVector3(20.0f, 6.0f, 20.0f));
    const GVector3 ends[] = {{30.0f, 6.0f, 20.0f}, {20.0f, 6.0f, 30.0f}, {10.0f, 6.0f, 20.0f}};
    const float sags[] = {0.35f, 0.05f, 0.35f};
    int32 wires[3];
    for (int i = 0; i < 3; ++i)
        wires[i] = GWireOps::CreateWire(world, pole, GWireOps::CreateWirePoint(world, ends[i]), sags[i], 0.05f);
    GWireOps::ShowWire(world, pole, true);
    GWireOps::CreateSaggingWires(world, pole);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Wires().Wires[wires[i]].Visible) << i;
    ASSERT_EQ(Wires().DWires.GetUsedCount(), 1);
    const GDWWire& chain = Wires().DWires[Wires().Wires[wires[0]].DynamicWire];
    EXPECT_LT(chain.Points[5].y, 6.0f);
    EXPECT_GT(chain.StringPoints[2].PreLoad, 0.0f);
    EXPECT_EQ(Wires().Wires[wires[2]].DynamicWire, -1);

    const int32 flat = Wire(world, GVector3(5.0f, 0.0f, 50.0f), GVector3(15.0f, 0.0f, 50.0f));
    GWireOps::CreateSaggingWires(world, Wires().Wires[flat].PointA);
    const GDWWire& lying = Wires().DWires[Wires().Wires[flat].DynamicWire];
    for (const GDWWireStringPt& string : lying.StringPoints)
    {
        EXPECT_EQ(string.PreLoad, 0.0f);
        EXPECT_TRUE(std::isfinite(string.RestLength));
    }
}

TEST_F(WiresTest, StoredWiresComeBackWithTheirChainsAndBadPointsAreDropped)
{
    GWorld& world = Flat();
    const int32 wire = Wire(world, GVector3(10.0f, 8.0f, 10.0f), GVector3(20.0f, 8.0f, 10.0f));
    Wire(world, GVector3(30.0f, 8.0f, 10.0f), GVector3(40.0f, 8.0f, 10.0f));
    const int32 chain = GWireOps::CreateDWire(world, wire, 0.35f, 0.05f, true, false);
    for (int frame = 0; frame < 3; ++frame)
        GWireOps::UpdateDWire(world, chain);
    Wires().DWires[chain].StringPoints[3].Velocity = GVector3(0.25f, -0.5f, 0.125f);
    // A removed point leaves a free slot behind.
    GWireOps::RemoveWirePoint(world, GWireOps::CreateWirePoint(world, GVector3(1.0f, 1.0f, 1.0f)));
    // The rigid flag is not stored: a loaded chain is simulated.
    Wires().DWires[chain].Rigid = false;
    GStreamBuffer saved;
    saved.BeginWriteChunk(GStream::MakeTag("WIR5"));
    GWireOps::SaveWires(Wires(), saved, true);
    saved.EndWriteChunk();
    const uint64 before = GWireOps::HashWires(world, 0);

    Made.reset();
    GWorld& again = Flat();
    saved.Rewind();
    saved.BeginReadChunk();
    GWireOps::LoadWires(again, saved, true);
    GWires& loaded = again.GetMapEntities().Wires;
    EXPECT_EQ(loaded.Points.GetCount(), 5);
    EXPECT_EQ(loaded.Points.GetUsedCount(), 4);
    ASSERT_TRUE(loaded.DWires.IsValidIndex(chain));
    EXPECT_EQ(loaded.Wires[wire].DynamicWire, chain);
    EXPECT_FALSE(loaded.Wires[wire].Visible);
    EXPECT_FLOAT_EQ(loaded.Wires[wire].Sag, 0.35f);
    const GDWWire& back = loaded.DWires[chain];
    EXPECT_FALSE(back.Rigid);
    EXPECT_FLOAT_EQ(back.StringPoints[3].Velocity.y, -0.5f);
    EXPECT_FLOAT_EQ(back.InverseMass, 2.0f);
    EXPECT_EQ(GWireOps::HashWires(again, 0), before);

    // Points on units: a building keeps its point; a soldier's point ("Not
    // a building!") and an unknown owner's go with their wires.
    FakeOwners owners;
    SetWireOwners(&owners);
    GStreamBuffer owned;
    {
        GWires stored;
        for (const char* id : {"hangar", "soldier", "nobody"})
        {
            const int32 a = stored.Points.Add();
            stored.Points[a].UnitScriptID = id;
            stored.Points[a].NodeName = "wire1";
            const int32 b = stored.Points.Add();
            stored.Points[b].NodeName = "\xFF";
            const int32 w = stored.Wires.Add();
            stored.Wires[w].PointA = a;
            stored.Wires[w].PointB = b;
        }
        owned.BeginWriteChunk(GStream::MakeTag("WIR5"));
        GWireOps::SaveWires(stored, owned, false);
        owned.EndWriteChunk();
    }
    owned.Rewind();
    owned.BeginReadChunk();
    GWireOps::LoadWires(again, owned, false);
    // No model answers for the building's node: it goes too, as the log says.
    EXPECT_NE(Log().find("Not a building!"), std::string::npos);
    EXPECT_NE(Log().find("UnitIdx < 0, sID = nobody"), std::string::npos);
    EXPECT_EQ(loaded.Points.GetUsedCount(), 3);
    EXPECT_EQ(loaded.Wires.GetUsedCount(), 0);
}

// Counts are bounded by the bytes left: a cut or forged count is refused
// and the world is left without wires rather than with half of them.
// A map's wires all come back sagging 0.35; a saved game's keep their own
// sag (a rope's 0.4), so that loading changes nothing.
TEST_F(WiresTest, ASavedGamesWiresKeepTheirSagAMapsSagAlike)
{
    const struct
    {
        bool SavedGame;
        float Sag;
    } cases[] = {{false, 0.35f}, {true, 0.4f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.SavedGame);
        Made.reset();
        GWorld& world = Flat();
        const int32 wire = Wire(world, GVector3(10.0f, 8.0f, 10.0f), GVector3(20.0f, 8.0f, 10.0f), 0.4f);
        GStreamBuffer saved;
        saved.BeginWriteChunk(GStream::MakeTag("WIR5"));
        GWireOps::SaveWires(Wires(), saved, c.SavedGame);
        saved.EndWriteChunk();
        Made.reset();
        GWorld& again = Flat();
        saved.Rewind();
        saved.BeginReadChunk();
        GWireOps::LoadWires(again, saved, c.SavedGame);
        ASSERT_TRUE(again.GetMapEntities().Wires.Wires.IsValidIndex(wire));
        EXPECT_FLOAT_EQ(again.GetMapEntities().Wires.Wires[wire].Sag, c.Sag);
    }
}

TEST_F(WiresTest, DamagedStoredWiresAreRefusedAndLeaveNone)
{
    GWorld& world = Flat();
    Wire(world, GVector3(10.0f, 8.0f, 10.0f), GVector3(20.0f, 8.0f, 10.0f));
    GStreamBuffer saved;
    GWireOps::SaveWires(Wires(), saved, false);
    std::vector<uint8> bytes(saved.GetSize());
    saved.Rewind();
    saved.Read(bytes.data(), uint32(bytes.size()));
    std::vector<uint8> forged = bytes;
    forged[3] = 0x7F;
    for (const auto& [payload, size] : {std::pair{&bytes, size_t(8)}, {&forged, forged.size()}})
    {
        GStreamBuffer damaged;
        damaged.BeginWriteChunk(GStream::MakeTag("WIR5"));
        damaged.Write(payload->data(), uint32(size));
        damaged.EndWriteChunk();
        damaged.Rewind();
        damaged.BeginReadChunk();
        EXPECT_THROW(GWireOps::LoadWires(world, damaged, false), GError) << size;
        EXPECT_EQ(Wires().Points.GetUsedCount(), 0) << size;
        EXPECT_EQ(Wires().Wires.GetUsedCount(), 0) << size;
    }
}

TEST_F(WiresTest, ARopeIsFoundByHeight)
{
    GWorld& world = Flat();
    const int32 wire = Wire(world, GVector3(0.0f, 10.0f, 0.0f), GVector3(4.0f, 2.0f, 0.0f));
    const int32 chain = GWireOps::CreateDWire(world, wire, 0.35f, 0.05f, false, false);
    GArray<GVector3>& p = Wires().DWires[chain].Points;
    p.Clear();
    p.Add(GVector3(0.0f, 10.0f, 0.0f));
    p.Add(GVector3(2.0f, 6.0f, 1.0f));
    p.Add(GVector3(4.0f, 2.0f, 2.0f));
    const struct
    {
        float Height, X, Z;
    } cases[] = {{4.0f, 3.0f, 1.5f}, {8.0f, 1.0f, 0.5f}, {10.0f, 0.0f, 0.0f}, {12.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const GVector2 at = GWireOps::GetDWirePointAtHeight(world, chain, c.Height);
        EXPECT_FLOAT_EQ(at.x, c.X) << c.Height;
        EXPECT_FLOAT_EQ(at.y, c.Z) << c.Height;
    }
}
