// Flat collision descriptions of a node's mesh: closed edge outlines on the
// ground plane, their bounding circle, and the footprint bit grid.

#include <cmath>
#include <memory>

#include "ScenePhysicsTestSupport.h"
#include "core/templates/BitGrid.h"

namespace
{
GArray<GVector2> Points(std::initializer_list<GVector2> list)
{
    GArray<GVector2> points;
    for (const GVector2& p : list)
        points.Add(p);
    return points;
}

GArray<uint16> Indices(std::initializer_list<uint16> list)
{
    GArray<uint16> indices;
    for (uint16 i : list)
        indices.Add(i);
    return indices;
}

bool Bit(const GBitGrid& grid, int c, int r)
{
    return (grid.Bits[r * grid.BytesPerRow + c / 8] >> (c % 8) & 1) != 0;
}

int CountBits(const GBitGrid& grid)
{
    int count = 0;
    for (int r = 0; r < grid.Height; ++r)
        for (int c = 0; c < grid.Width; ++c)
            count += Bit(grid, c, r) ? 1 : 0;
    return count;
}

// The unit square 0..2 x 0..2 as two triangles wound the same way.
const GArray<GVector2> kSquare = Points({{0, 0}, {2, 0}, {2, 2}, {0, 2}});

class ModelOutlineTest : public ScenePhysicsTestBase
{
protected:
    std::string Warnings() { return Log(); }
};
} // namespace

TEST_F(ModelOutlineTest, TwoTrianglesSharingAnEdgeGiveOneClosedFourSegmentOutline)
{
    GArray<GPolygon> polygons;
    GCircle circle{GVector2(9.0f, 9.0f), 9.0f};
    ASSERT_TRUE(ComputeEdgePolygons(kSquare, Indices({0, 1, 2, 0, 2, 3}), "m", "n", polygons, circle));
    ASSERT_EQ(polygons.GetCount(), 1);
    const GPolygon& outline = polygons[0];
    ASSERT_EQ(outline.Edges.GetCount(), 4);
    // Head to tail, in the triangles' winding, closed.
    for (int i = 0; i < 4; ++i)
    {
        const GLineSection& edge = outline.Edges[i];
        const GLineSection& next = outline.Edges[(i + 1) % 4];
        EXPECT_EQ(edge.x2, next.x1);
        EXPECT_EQ(edge.y2, next.y1);
    }
    EXPECT_EQ(outline.MinX, 0.0f);
    EXPECT_EQ(outline.MaxY, 2.0f);
    // Counter-clockwise: the square contains its middle.
    EXPECT_TRUE(outline.ContainsPoint(GVector2(1.0f, 1.0f)));
    EXPECT_EQ(circle.x, 1.0f);
    EXPECT_EQ(circle.y, 1.0f);
    EXPECT_FLOAT_EQ(circle.radius, std::sqrt(2.0f));
}

TEST_F(ModelOutlineTest, SeparateAndCancellingTrianglesGiveTheirOutlinesOrNone)
{
    struct Case
    {
        const char* Name;
        GArray<uint16> Triangles;
        int Polygons;
    };
    const Case cases[] = {
        {"one triangle", Indices({0, 1, 2}), 1},
        {"a triangle seen twice", Indices({0, 1, 2, 0, 1, 2}), 0},
        {"a triangle and its back", Indices({0, 1, 2, 2, 1, 0}), 0},
        {"two apart", Indices({0, 1, 3, 4, 5, 6}), 2},
        {"nothing", Indices({}), 0},
    };
    const GArray<GVector2> points = Points({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {5, 5}, {6, 5}, {6, 6}});
    for (const Case& c : cases)
    {
        GArray<GPolygon> polygons;
        GCircle circle{GVector2(9.0f, 9.0f), 9.0f};
        EXPECT_TRUE(ComputeEdgePolygons(points, c.Triangles, "m", "n", polygons, circle)) << c.Name;
        EXPECT_EQ(polygons.GetCount(), c.Polygons) << c.Name;
        if (c.Polygons == 0)
        {
            // Around the empty bounds: centre 0, no bound on the radius.
            EXPECT_EQ(circle.x, 0.0f) << c.Name;
            EXPECT_EQ(circle.y, 0.0f) << c.Name;
            EXPECT_TRUE(std::isinf(circle.radius)) << c.Name;
        }
    }
}

TEST_F(ModelOutlineTest, OutlinesThatCannotBeMadeAreRefusedWithAWarning)
{
    struct Case
    {
        const char* Name;
        GArray<GVector2> Points;
        GArray<uint16> Triangles;
        const char* Warning;
    };
    const Case cases[] = {
        {"degenerate edge", kSquare, Indices({0, 1, 2, 0, 0, 3}), "Invalid edge! Model: \"tank\", Mesh: \"#base\"!"},
        // The second triangle wound the other way: its outline edges run
        // against the first's and the chain cannot close.
        {"mixed winding", kSquare, Indices({0, 1, 2, 0, 3, 2}), "Invalid mesh? Model: \"tank\", Mesh: \"#base\""},
        {"index outside the points", kSquare, Indices({0, 1, 9}), "Invalid mesh?"},
    };
    for (const Case& c : cases)
    {
        GArray<GPolygon> polygons;
        polygons.AddEmpty();
        GCircle circle{GVector2(9.0f, 9.0f), 9.0f};
        EXPECT_FALSE(ComputeEdgePolygons(c.Points, c.Triangles, "tank", "#base", polygons, circle)) << c.Name;
        EXPECT_TRUE(polygons.IsEmpty()) << c.Name;
        EXPECT_NE(Warnings().find(c.Warning), std::string::npos) << c.Name;
    }
}

TEST_F(ModelOutlineTest, FootprintCellsAreSetWhereTheirCentresAreCovered)
{
    // Factor 2 over x 0..1.2: columns floor(0) .. ceil(2.4) = 3.
    const GArray<GVector2> points = Points({{0.0f, 0.0f}, {1.2f, 0.0f}, {0.0f, 1.2f}});
    std::unique_ptr<GBitGrid> grid(RasterizeFootprint(points, Indices({0, 1, 2}), 2));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->OriginX, 0);
    EXPECT_EQ(grid->OriginY, 0);
    EXPECT_EQ(grid->Width, 3);
    EXPECT_EQ(grid->Height, 3);
    EXPECT_EQ(grid->BytesPerRow, 1);
    // Centres (0.25, 0.25), (0.75, 0.25) and (0.25, 0.75) lie inside
    // x + z <= 1.2; (0.75, 0.75) does not.
    EXPECT_TRUE(Bit(*grid, 0, 0));
    EXPECT_TRUE(Bit(*grid, 1, 0));
    EXPECT_TRUE(Bit(*grid, 0, 1));
    EXPECT_FALSE(Bit(*grid, 1, 1));
    EXPECT_EQ(CountBits(*grid), 3);

    // The other winding covers nothing; the origin follows the points.
    std::unique_ptr<GBitGrid> back(RasterizeFootprint(points, Indices({0, 2, 1}), 2));
    EXPECT_EQ(CountBits(*back), 0);
    const GArray<GVector2> moved = Points({{-1.3f, 2.0f}, {0.0f, 2.0f}, {-1.3f, 3.1f}});
    std::unique_ptr<GBitGrid> shifted(RasterizeFootprint(moved, Indices({0, 1, 2}), 4));
    EXPECT_EQ(shifted->OriginX, -6);
    EXPECT_EQ(shifted->OriginY, 8);
    EXPECT_EQ(shifted->Width, 6);
    EXPECT_EQ(shifted->Height, 5);
    EXPECT_FALSE(Bit(*shifted, 0, 0)); // centre x -1.375 lies left of the triangle
    EXPECT_TRUE(Bit(*shifted, 1, 0));
}

TEST_F(ModelOutlineTest, AModelNodeIsMeasuredWhereItStands)
{
    StartEngine();
    MakePhysicsScene();
    GModel* model = Place(NodePrototype("models/proxy.4dp", "#proxy", 1.0f), GVector3(5.0f, 0.0f, 5.0f));
    GModelPhysics& physics = model->GetPhysics();
    // A closed box shares every edge: no outline, an unbounded circle.
    EXPECT_TRUE(physics.ComputeCollisionEdgePolys("#proxy"));
    EXPECT_TRUE(physics.GetEdgePolygons().IsEmpty());
    EXPECT_TRUE(std::isinf(physics.GetCollisionCircle().radius));
    // Its footprint is the 2 x 2 square around (5, 5), at 2 cells a unit.
    std::unique_ptr<GBitGrid> grid(physics.RasterizeNodeFootprint(2, "#proxy"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->OriginX, 8);
    EXPECT_EQ(grid->OriginY, 8);
    EXPECT_EQ(grid->Width, 4);
    EXPECT_EQ(grid->Height, 4);
    EXPECT_EQ(CountBits(*grid), 16);
    // Missing nodes and nodes without a CPU mesh give nothing.
    EXPECT_FALSE(physics.ComputeCollisionEdgePolys("missing"));
    EXPECT_FALSE(physics.ComputeCollisionEdgePolys("root"));
    EXPECT_EQ(physics.RasterizeNodeFootprint(2, "missing"), nullptr);
    EXPECT_EQ(physics.RasterizeNodeFootprint(2, "root"), nullptr);
    EXPECT_EQ(physics.RasterizeNodeFootprint(0, "#proxy"), nullptr);
}
