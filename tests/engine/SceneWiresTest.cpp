// Wires: the catenary of a straight span, polyline wires, the ribbon strip
// with its sway, and the strip drawn in chunks when it is longer than the
// dynamic ring.

#include <cmath>

#include "OverlaySceneSupport.h"
#include "engine/render/BufferTable.h"

namespace
{
class SceneWiresTest : public OverlaySceneTest
{
protected:
    const GWire& Wire(int32 index) { return Overlay->GetWires()[index]; }
};

// The ring's raw bytes are read back as this struct, so the field order and the size of 24 bytes
// have to match what the wire renderer writes.
struct RibbonVertex
{
    GVector3 Position;
    uint32 Colour;
    float U, V;
};
} // namespace

TEST_F(SceneWiresTest, ACatenaryHasOnePointPerUnitAndExactEnds)
{
    MakeOverlay(0);
    // The point count is the whole part of the length plus 2. A length of 10.5 gives 12, 3 gives
    // 5, and the sloping span of about 1.118 gives 3.
    const struct
    {
        GVector3 A, B;
        float Sag;
        int Points;
    } cases[] = {{GVector3(0, 10, 0), GVector3(10.5f, 10, 0), 0.3f, 12},
                 {GVector3(1, 5, 1), GVector3(1, 5, 4), 0.0f, 5},
                 {GVector3(2, 7, 2), GVector3(2.5f, 8, 2), 0.5f, 3}};
    for (const auto& c : cases)
    {
        const GWire& wire = Wire(Overlay->CreateWire(c.A, c.B, c.Sag, 0.1f));
        // This has to stop the test on failure, because the lines below index the points by the
        // expected count.
        ASSERT_EQ(wire.Points.GetCount(), c.Points);
        EXPECT_EQ(wire.Points[0].Position, c.A);
        EXPECT_EQ(wire.Points[c.Points - 1].Position, c.B);
        EXPECT_EQ(wire.Points[0].V, 0.0f);
        EXPECT_NEAR(wire.Points[c.Points - 1].V, 0.0f, 1e-6f);
        EXPECT_EQ(wire.Points[0].U, 0.0f);
        const float length = (c.B - c.A).Length();
        for (int i = 1; i < c.Points; ++i)
        {
            const GVertexPDT& p = wire.Points[i];
            EXPECT_GT(p.U, wire.Points[i - 1].U);
            EXPECT_EQ(p.Color, 0xFFFFFFFFu);
            // The sag: cosh k - cosh k s below the straight line, times the span.
            const float t = float(i) / float(c.Points - 1);
            const float s = 2.0f * t - 1.0f;
            // In the third case the middle point has t = 0.5 and s = 0, so w = cosh 0.5 - 1, about
            // 0.128. Times the length of 1.118 that is a drop of about 0.143 from the straight
            // line's height of 7.5. V holds w itself, without the length.
            const float w = float(std::cosh(double(c.Sag)) - std::cosh(double(c.Sag * s)));
            EXPECT_NEAR(p.V, w, 1e-5f);
            EXPECT_NEAR(p.Position.y, c.A.y + (c.B.y - c.A.y) * t - w * length, 1e-4f);
        }
        if (c.Sag == 0.0f)
        {
            // U is the distance along the wire, so without sag it ends at the straight length.
            EXPECT_NEAR(wire.Points[c.Points - 1].U, length, 1e-4f);
        }
    }
}

TEST_F(SceneWiresTest, TheTerrainLiftsTheCurveToJustAboveIt)
{
    MakeOverlay();
    // A ridge along z = 8 that reaches 6 units.
    ShapeTerrain([](float, float z) { return std::max(0.0f, 6.0f - std::fabs(z - 8.0f)); });
    // Both ends stand 5 units above flat ground, at z = 2 and z = 14. At z = 8 the ridge reaches
    // 6, above even the unsagged line, so the middle has to be raised.
    const GWire& wire = Wire(Overlay->CreateWire(GVector3(4, 5, 2), GVector3(4, 5, 14), 0.2f, 0.1f));
    bool lifted = false;
    for (const GVertexPDT& p : wire.Points)
    {
        const float ground = Terrain->GetHeight(p.Position.x, p.Position.z);
        EXPECT_GE(p.Position.y, ground + 0.01f - 1e-6f);
        // Notes whether some point sits exactly at the clearance of 0.01. Without this the test
        // would also pass if the curve had simply missed the ridge.
        lifted = lifted || std::fabs(p.Position.y - (ground + 0.01f)) < 1e-6f;
    }
    EXPECT_TRUE(lifted);
}

TEST_F(SceneWiresTest, PolylineWiresKeepTheirPointsAndNeverSway)
{
    MakeOverlay(0);
    GArray<GVector3> points;
    points.Add(GVector3(0, 0, 0));
    points.Add(GVector3(3, 0, 4));
    points.Add(GVector3(3, 0, 10));
    const int32 index = Overlay->CreateWireFromPoints(points, 0.5f, 0.1f);
    const GWire& wire = Wire(index);
    // The points are 11 units long in total, yet Length stays 0 for a wire made from points.
    EXPECT_EQ(wire.Length, 0.0f);
    ASSERT_EQ(wire.Points.GetCount(), 3);
    // U adds up the segment lengths: the 3-4-5 triangle gives 5, and 6 more along z give 11.
    const float u[3] = {0.0f, 5.0f, 11.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(wire.Points[i].Position, points[i]);
        EXPECT_EQ(wire.Points[i].U, u[i]);
        EXPECT_EQ(wire.Points[i].V, 0.0f);
    }
    points.Remove(2);
    Overlay->UpdateWire(index, points);
    EXPECT_EQ(Wire(index).Points.GetCount(), 2);

    Overlay->DestroyWire(index);
    Overlay->DestroyWire(index); // a free slot is ignored
    Overlay->DestroyWire(-3);
    // The death checks run in a child process, so the test goes on afterwards. Unlike DestroyWire,
    // UpdateWire ends the program on a freed or unknown index.
    EXPECT_DEATH(Overlay->UpdateWire(index, points), "Invalid index specified.");
    EXPECT_DEATH(Overlay->UpdateWire(99), "Invalid index specified.");
}

TEST_F(SceneWiresTest, OnlyTheNormalAndShadowPassesDrawWiresAndOnlyVisibleOnes)
{
    MakeOverlay();
    const int32 wire = Overlay->CreateWire(GVector3(2, 5, 40), GVector3(60, 5, 40), 0.1f, 0.05f);
    auto view = View(GVector3(32, 20, 10));
    for (int32 kind : {2, 3})
    {
        Recording->ClearCalls();
        Overlay->RenderWires(view.get(), kind);
        EXPECT_EQ(Recording->Count("DrawPrimitive"), 0u) << kind;
    }
    const int segments = Wire(wire).Points.GetCount() - 1;
    for (int32 kind : {0, 1})
    {
        Recording->ClearCalls();
        Overlay->RenderWires(view.get(), kind);
        ASSERT_EQ(Draws().size(), 1u) << kind;
        // Each segment has 8 vertices, and a strip has two triangles fewer than vertices. This
        // wire of 58 units has 60 points and 59 segments, so 472 vertices and 470 triangles.
        EXPECT_EQ(Draws()[0], std::make_pair(int64(D3DPT_TRIANGLESTRIP), int64(8 * segments - 2)));
    }
    // Both ends hidden: a visible parcel in the middle keeps it drawn.
    for (int px = 0; px < 4; ++px)
        Terrain->GetParcel(px, 2).Visible = px == 2 ? 1 : 0;
    Recording->ClearCalls();
    Overlay->RenderWires(view.get(), 0);
    // The wire runs along z = 40, in parcel row 2, from column 0 to column 3. Only column 2 is
    // still visible, and that is enough.
    EXPECT_EQ(Wire(wire).Visible, 1);
    EXPECT_EQ(Recording->Count("DrawPrimitive"), 1u);
    Terrain->GetParcel(2, 2).Visible = 0;
    Recording->ClearCalls();
    Overlay->RenderWires(view.get(), 0);
    EXPECT_EQ(Wire(wire).Visible, 0);
    // A hidden wire is dropped before any vertices are written, so the ring is not even locked.
    EXPECT_EQ(Recording->Count("LockBuffer"), 0u);
}

TEST_F(SceneWiresTest, TheRibbonSwaysDownwindOnlyWhereTheWireHangs)
{
    MakeOverlay();
    const int32 index = Overlay->CreateWire(GVector3(10, 8, 20), GVector3(30, 8, 20), 0.3f, 0.05f);
    const GWire& wire = Wire(index);
    auto view = View(GVector3(20, 12, 0));
    Overlay->AdvanceSceneTime(2500000);
    // Centre-line vertices: the fourth and fifth of each segment.
    auto centre = [&]()
    {
        Recording->ClearCalls();
        Overlay->RenderWires(view.get(), 0);
        const int segments = wire.Points.GetCount() - 1;
        const auto v = LastRingVertices<RibbonVertex>(size_t(8 * segments));
        std::vector<GVector3> out;
        for (int s = 0; s < segments; ++s)
        {
            EXPECT_EQ(v[size_t(8 * s + 3)].V, 0.5f);
            EXPECT_EQ(v[size_t(8 * s + 3)].U, wire.Points[s].U);
            out.push_back(v[size_t(8 * s + 3)].Position);
        }
        // The loop takes the start of each segment, so the end of the last one is added here. Its
        // fifth vertex is at 8 * (segments - 1) + 4 = 8 * segments - 4.
        out.push_back(v[size_t(8 * segments - 4)].Position);
        return out;
    };
    const float still[2] = {0.0f, 0.0f};
    // A zero direction takes away the push whatever the speed, so the drawn points can be compared
    // exactly.
    Overlay->SetWind(still, 50.0f, 0.0f);
    std::vector<GVector3> drawn = centre();
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], wire.Points[int(i)].Position) << i;

    // A unit direction with no speed: the hanging points move 0.5 v to
    // 2.5 v downwind, the ends stay.
    const float alongZ[2] = {0.0f, 1.0f};
    Overlay->SetWind(alongZ, 0.0f, 0.0f);
    drawn = centre();
    EXPECT_EQ(drawn.front(), wire.Points[0].Position);
    EXPECT_EQ(drawn.back(), wire.Points[wire.Points.GetCount() - 1].Position);
    // The two ends are left out because they were checked above for not moving at all. Their V is
    // 0, and the push is proportional to V.
    for (size_t i = 1; i + 1 < drawn.size(); ++i)
    {
        const GVertexPDT& p = wire.Points[int(i)];
        const float push = drawn[i].z - p.Position.z;
        EXPECT_GE(push, 0.5f * p.V - 1e-4f) << i;
        EXPECT_LE(push, 2.5f * p.V + 1e-4f) << i;
        EXPECT_EQ(drawn[i].x, p.Position.x);
    }
}

TEST_F(SceneWiresTest, WireSetsLongerThanTheRingAreDrawnInWholeSegments)
{
    MakeOverlay();
    // 700 spans of 20 units: 14700 segments, 117600 vertices, more than
    // the ring's 87380 ribbon vertices.
    int64 segments = 0;
    for (int i = 0; i < 700; ++i)
    {
        // The starts fill a grid with z from 2 to 61 and x from 2 to 24. With 20 units added, the
        // far ends reach x = 44 and still lie on the 64 x 64 terrain.
        const float z = 2.0f + float(i % 60);
        const float x = 2.0f + float(i / 60) * 2.0f;
        const int32 w = Overlay->CreateWire(GVector3(x, 6, z), GVector3(x + 20.0f, 6, z + 0.5f), 0.1f, 0.05f);
        segments += Wire(w).Points.GetCount() - 1;
    }
    auto view = View(GVector3(32, 30, -10), 0.0f, -0.5f);
    Recording->ClearCalls();
    Overlay->RenderWires(view.get(), 0);
    const auto draws = Draws();
    // The ring cannot hold all vertices at once, so a single draw would mean that some were left
    // out.
    ASSERT_GE(draws.size(), 2u);
    int64 vertices = 0;
    for (const auto& [type, triangles] : draws)
    {
        EXPECT_EQ(type, D3DPT_TRIANGLESTRIP);
        // Triangles plus 2 gives the vertices of a strip, and a multiple of 8 means that no
        // segment is split between two draws.
        EXPECT_EQ((triangles + 2) % 8, 0) << "a chunk ends inside a segment";
        vertices += triangles + 2;
    }
    // The chunks together hold 8 vertices per segment, with nothing dropped or repeated where one
    // chunk ends and the next begins.
    EXPECT_EQ(vertices, 8 * segments);
    // Every lock stays inside the ring.
    for (const Platform::GDeviceCall* lock : Recording->Named("LockBuffer"))
        EXPECT_LE(lock->Args[1] + lock->Args[2], int64(GBufferTable::DynamicVBCapacity));
}
