// Rivers: the bank search, the lazy build (samples, smoothed widths,
// sections sharing a row, strips, parcels; the shape's water levels, which
// drawing never writes), the waterfall
// curtain, the queries' answers for bad indices, and the refusal of river
// data that would hang or overflow the build.

#include <cmath>
#include <utility>
#include <vector>

#include "WaterTestSupport.h"
#include "core/base/Error.h"
#include "engine/scene/RiverShape.h"

namespace
{
class SceneRiversTest : public WaterTestBase
{
protected:
    // A river through the given (position, tangent) pairs.
    int32 River(std::initializer_list<GRiverNode> nodes, float altitude, uint8 waterfall = 0, uint32 material = 0)
    {
        GArray<GRiverNode> list;
        for (const GRiverNode& node : nodes)
            list.Add(node);
        const float offset[2] = {0.25f, 0.5f};
        return Scene->CreateRiver(material, &list, altitude, 1.0f, offset, waterfall);
    }
    static GRiverNode Node(float x, float z, float tx, float tz) { return GRiverNode{{x, z}, {tx, tz}}; }
    GVector2 Bank(float x, float z, float dx, float dz, float level)
    {
        GVector2 out(0.0f, 0.0f);
        const GVector2 p(x, z), d(dx, dz);
        EXPECT_EQ(Scene->GetRiverBankPoint(&out, &p, &d, level), &out);
        return out;
    }
    const GRiver& RiverAt(int32 index) { return Scene->GetRivers()[index]; }
    // How many of the strip's triangles turn each way seen from above
    // (clockwise first): a drawn strip culls the ones that turn against
    // the rest.
    static std::pair<int, int> Windings(const GRiverSection& section)
    {
        std::pair<int, int> count{0, 0};
        const GArray<uint16>& strip = section.Indices;
        for (int32 i = 0; i + 2 < strip.GetCount(); ++i)
        {
            // Odd triangles of a strip swap their first two corners.
            const GRiverVertex& a = section.Vertices[strip[i + (i % 2)]];
            const GRiverVertex& b = section.Vertices[strip[i + 1 - (i % 2)]];
            const GRiverVertex& c = section.Vertices[strip[i + 2]];
            const float cross = (b.X - a.X) * (c.Z - a.Z) - (b.Z - a.Z) * (c.X - a.X);
            if (cross > 1e-6f)
                ++count.second;
            else if (cross < -1e-6f)
                ++count.first;
        }
        return count;
    }
    // A channel along z: ground 10 but for vertices x0..x1, at 0.
    void Channel(int x0, int x1)
    {
        SetHeights(0, 0, Grids->Heights.GetWidth() - 1, Grids->Heights.GetHeight() - 1, 10.0f);
        SetHeights(x0, 0, x1, Grids->Heights.GetHeight() - 1, 0.0f);
    }
};
} // namespace

TEST_F(SceneRiversTest, BankSearchFindsTheCrossingOrFallsBack)
{
    MakeWorld(64, 64, 0.0f);
    Channel(18, 22);
    struct Case
    {
        const char* What;
        float X, Dx, Level;
        float Expected;
    };
    for (const Case& c : {
             Case{"crossing between 22 and 23", 20.0f, 1.0f, 5.0f, 22.5f},
             Case{"crossing the other way", 20.0f, -1.0f, 5.0f, 17.5f},
             Case{"a longer step finds the same crossing", 20.0f, 2.0f, 2.5f, 22.25f},
             Case{"never wet: fallback", 20.0f, 1.0f, -1.0f, 21.25f},
             Case{"a dry start counts only after water", 30.0f, -1.0f, 5.0f, 17.5f},
             Case{"no dry ground within 20: fallback", 20.0f, 1.0f, 50.0f, 21.25f},
         })
    {
        const GVector2 bank = Bank(c.X, 8.0f, c.Dx, 0.0f, c.Level);
        EXPECT_FLOAT_EQ(bank.x, c.Expected) << c.What;
        EXPECT_EQ(bank.y, 8.0f) << c.What;
    }
    const GVector2 none = Bank(20.0f, 8.0f, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(none.x, 20.0f);
    EXPECT_NE(Log().find("GetRiverBankPoint(): tangent is NULL."), std::string::npos);
}

TEST_F(SceneRiversTest, AStraightRiverIsBuiltLazilyAlongItsChannel)
{
    MakeWorld(64, 64, 0.0f);
    Channel(18, 22);
    const uint32 water = Water();
    GArray<GRiverNode> nodes;
    nodes.Add(Node(20.0f, 4.0f, 0.0f, 1.0f));
    nodes.Add(Node(20.0f, 14.5f, 0.0f, 1.0f));
    const float offset[2] = {0.25f, 0.5f};
    const int32 river = Scene->CreateRiver(water, &nodes, 5.0f, 2.0f, offset, 0);
    EXPECT_EQ(RefCount(water), 2);
    EXPECT_EQ(RiverAt(river).Dirty, 1);
    EXPECT_TRUE(RiverAt(river).Sections.IsEmpty());
    EXPECT_EQ(Terrain->GetWaterHeight(20.0f, 8.0f), 0.0f);

    // 10.5 units: 10 intervals, 11 samples, every one 1.05 apart.
    EXPECT_FLOAT_EQ(Scene->GetRiverLength(river), 10.5f);
    EXPECT_EQ(RiverAt(river).Dirty, 0);
    GArray<GRiverTessNode> samples;
    Scene->GetRiverTessNodes(river, &samples);
    ASSERT_EQ(samples.GetCount(), 11);
    EXPECT_FLOAT_EQ(samples[3].Position.y, 4.0f + 3.0f * 1.05f);
    EXPECT_EQ(samples[3].Direction.x, 0.0f);
    EXPECT_EQ(samples[3].Direction.y, 1.0f);
    // Left of +z is -x.
    EXPECT_FLOAT_EQ(samples[3].LeftBank.x, 17.5f);
    EXPECT_FLOAT_EQ(samples[3].RightBank.x, 22.5f);
    EXPECT_EQ(samples[3].Segments, 5);

    ASSERT_EQ(Scene->GetRiverSectionCount(river), 1);
    const GRiverSection& section = RiverAt(river).Sections[0];
    EXPECT_EQ(section.Vertices.GetCount(), 11 * 6);
    // Equal rows: P0, the pairs, C0 + b: 2 + 2 x 6 indices per join.
    EXPECT_EQ(section.Indices.GetCount(), 10 * 14);
    const GRiverVertex& v = section.Vertices[6 + 2];
    EXPECT_FLOAT_EQ(v.X, 19.5f);
    EXPECT_EQ(v.Y, 5.0f);
    EXPECT_EQ(v.Colour, 0xFF000000u);
    EXPECT_FLOAT_EQ(v.GroundHeight, 0.0f);
    EXPECT_EQ(v.Fall, 0.0f);
    EXPECT_FLOAT_EQ(v.U0, 0.25f + 1.05f);
    EXPECT_FLOAT_EQ(v.V0, 0.5f + (0.4f - 0.5f) * 5.0f);
    EXPECT_EQ(v.U1, v.U0);
    EXPECT_EQ(v.V1, v.V0);
    EXPECT_EQ(std::vector<uint16>(section.Parcels.begin(), section.Parcels.end()), (std::vector<uint16>{1}));
    float bounds[4] = {};
    ASSERT_TRUE(Scene->GetRiverBounds(river, bounds));
    EXPECT_FLOAT_EQ(bounds[0], 17.5f);
    EXPECT_FLOAT_EQ(bounds[1], 22.5f);
    EXPECT_FLOAT_EQ(bounds[2], 4.0f);
    EXPECT_FLOAT_EQ(bounds[3], 14.5f);
    // Drawing writes no water level: the world writes it at load.
    EXPECT_EQ(Terrain->GetWaterHeight(20.0f, 8.0f), 0.0f);

    // The shape's water level lies around every vertex of the surface.
    GRiverShape::WriteWaterLevel(samples, 5.0f, *Terrain);
    EXPECT_EQ(Terrain->GetWaterHeight(20.0f, 8.0f), 5.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(23.0f, 8.0f), 5.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(25.0f, 8.0f), 0.0f);

    Scene->DestroyRiver(river);
    EXPECT_EQ(RefCount(water), 1);
    EXPECT_EQ(Terrain->GetWaterHeight(20.0f, 8.0f), 5.0f);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneRiversTest, RiversWithoutAnIntervalHaveNoGeometry)
{
    MakeWorld(32, 32, 0.0f);
    const int32 one = River({Node(5, 5, 1, 0)}, 1.0f);
    const int32 same = River({Node(5, 5, 1, 0), Node(5, 5, 1, 0), Node(5, 5, 0, 1)}, 1.0f);
    for (int32 river : {one, same})
    {
        EXPECT_EQ(Scene->GetRiverLength(river), 0.0f);
        EXPECT_EQ(Scene->GetRiverSectionCount(river), 0);
        float bounds[4] = {};
        ASSERT_TRUE(Scene->GetRiverBounds(river, bounds));
        EXPECT_EQ(bounds[0], 3.4028235e38f);
        EXPECT_EQ(bounds[1], -3.4028235e38f);
    }
    EXPECT_NE(Log().find("GScene::CreateRiver(): Invalid node positions."), std::string::npos);
}

TEST_F(SceneRiversTest, WidthsAreSmoothedAndSectionsShareARow)
{
    // A channel 4 units wide for z < 20 and 12 units wide beyond: the
    // raw row widths jump from 4 to 12.
    MakeWorld(64, 64, 0.0f);
    SetHeights(0, 0, 64, 64, 10.0f);
    SetHeights(18, 0, 22, 19, 0.0f);
    SetHeights(14, 20, 26, 64, 0.0f);
    const int32 river = River({Node(20, 2, 0, 1), Node(20, 42, 0, 1)}, 5.0f);
    GArray<GRiverTessNode> samples;
    Scene->GetRiverTessNodes(river, &samples);
    ASSERT_EQ(samples.GetCount(), 41);
    int32 widened = 0;
    for (int32 i = 0; i < samples.GetCount(); ++i)
    {
        const int32 raw = int32(std::ceil((samples[i].LeftBank - samples[i].RightBank).Length()));
        EXPECT_GE(samples[i].Segments, raw) << i;
        widened += samples[i].Segments > raw ? 1 : 0;
        if (i > 0)
        {
            EXPECT_LE(std::abs(samples[i].Segments - samples[i - 1].Segments), 1) << i;
        }
    }
    EXPECT_GE(widened, 6);

    // 41 rows: 17 + (1 shared + 16) + (1 shared + 8).
    const GRiver& r = RiverAt(river);
    ASSERT_EQ(Scene->GetRiverSectionCount(river), 3);
    int32 rowsSeen = 0;
    for (int32 s = 0; s < 3; ++s)
    {
        const GRiverSection& section = r.Sections[s];
        const int32 rows = s < 2 ? 17 : 9;
        int32 vertices = 0, triangles = 0;
        for (int32 row = 0; row < rows; ++row)
        {
            const int32 first = rowsSeen - (s > 0 ? 1 : 0);
            vertices += samples[first + row].Segments + 1;
            if (row > 0)
                triangles += samples[first + row - 1].Segments + samples[first + row].Segments;
        }
        EXPECT_EQ(section.Vertices.GetCount(), vertices) << s;
        for (uint16 index : section.Indices)
            ASSERT_LT(int32(index), section.Vertices.GetCount());
        // Every quad drawn, each turned the way of the first section's.
        const std::pair<int, int> windings = Windings(section);
        EXPECT_EQ(windings.first, 0) << s;
        EXPECT_EQ(windings.second, triangles) << s;
        if (s > 0)
        {
            // The first row repeats the previous section's last row.
            const GRiverSection& before = r.Sections[s - 1];
            const int32 width = samples[rowsSeen - 1].Segments + 1;
            for (int32 k = 0; k < width; ++k)
                EXPECT_EQ(section.Vertices[k].X, before.Vertices[before.Vertices.GetCount() - width + k].X);
            float bounds[4] = {};
            ASSERT_TRUE(Scene->GetRiverSectionBounds(river, s, bounds));
            EXPECT_FLOAT_EQ(bounds[2], samples[rowsSeen - 1].Position.y);
        }
        rowsSeen += rows - (s > 0 ? 1 : 0);
    }
    float bounds[4] = {};
    EXPECT_FALSE(Scene->GetRiverSectionBounds(river, 3, bounds));
    EXPECT_FALSE(Scene->GetRiverSectionBounds(river, -1, bounds));
}

TEST_F(SceneRiversTest, JoiningRowsOfDifferentWidths)
{
    // Two rows of 2 and 3 quads: b = a + 1 and then a = b + 1.
    MakeWorld(32, 32, 0.0f);
    SetHeights(0, 0, 32, 32, 10.0f);
    SetHeights(19, 0, 21, 4, 0.0f);
    SetHeights(19, 5, 22, 5, 0.0f);
    SetHeights(19, 6, 21, 10, 0.0f);
    const int32 river = River({Node(20, 4, 0, 1), Node(20, 6, 0, 1)}, 5.0f);
    GArray<GRiverTessNode> samples;
    Scene->GetRiverTessNodes(river, &samples);
    ASSERT_EQ(samples.GetCount(), 3);
    ASSERT_EQ(samples[0].Segments, 3);
    ASSERT_EQ(samples[1].Segments, 4);
    ASSERT_EQ(samples[2].Segments, 3);
    const GRiverSection& section = RiverAt(river).Sections[0];
    const std::vector<uint16> strip(section.Indices.begin(), section.Indices.end());
    // Each join adds an even count, so the next row's triangles keep the
    // equal rows' winding.
    EXPECT_EQ(strip, (std::vector<uint16>{0, 0, 4, 1, 5, 2, 6, 3, 7, 8, 8, 8,      // wider
                                          4, 4, 9, 5, 10, 6, 11, 7, 12, 8, 12, 12})); // narrower
    EXPECT_EQ(Windings(section), std::make_pair(0, 14));
}

TEST_F(SceneRiversTest, AWaterfallFallsInGrowingStepsToTheWaterBelow)
{
    MakeWorld(32, 32, 0.0f);
    Channel(8, 12);
    const int32 river = River({Node(10, 2, 0, 2), Node(10, 12, 0, 2)}, 5.0f, 1);
    ASSERT_EQ(Scene->GetRiverSectionCount(river), 2);
    const GRiver& r = RiverAt(river);
    const GRiverSection& fall = r.Sections[1];
    EXPECT_EQ(fall.IsWaterfall, 1);
    const int32 width = r.TessNodes[r.TessNodes.GetCount() - 1].Segments + 1;
    // 4.7, 3.9, 2.6, 0.8, then the step of 2.3 clamped to the bottom (0).
    const std::vector<float> levels = {5.0f, 4.7f, 3.9f, 2.6f, 0.8f, 0.0f};
    ASSERT_EQ(fall.Vertices.GetCount(), width * int32(levels.size()));
    const GRiverVertex& top = fall.Vertices[0];
    for (size_t row = 0; row < levels.size(); ++row)
    {
        const GRiverVertex& v = fall.Vertices[int32(row) * width];
        EXPECT_NEAR(v.Y, levels[row], 1e-5f) << row;
        EXPECT_EQ(v.Fall, row == 0 ? 0.0f : 1.0f) << row;
        EXPECT_EQ(v.Colour, top.Colour);
    }
    // Each row moves out along half the last tangent; the clamped last row
    // by the share f, computed with the grown step.
    EXPECT_FLOAT_EQ(fall.Vertices[width].Z - top.Z, 1.0f);
    const float f = (2.8f + (0.8f - 2.3f) - 0.0f) / 2.8f;
    EXPECT_NEAR(fall.Vertices[5 * width].Z - fall.Vertices[4 * width].Z, f, 1e-5f);
    EXPECT_NEAR(fall.Vertices[5 * width].U0 - fall.Vertices[4 * width].U0, 0.5f * f, 1e-5f);
    // The curtain leaves the river's bounds and the water levels alone.
    float bounds[4] = {};
    Scene->GetRiverBounds(river, bounds);
    EXPECT_FLOAT_EQ(bounds[3], 12.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(10.0f, 16.0f), 0.0f);

    // Water below as high as the river: the curtain has its first row only.
    SetHeights(0, 0, 32, 32, 0.0f);
    for (int z = 0; z <= 32; ++z)
        for (int x = 0; x <= 32; ++x)
            Grids->WaterLevels(x, z) = 6.0f;
    const int32 level = River({Node(10, 2, 0, 2), Node(10, 12, 0, 2)}, 5.0f, 1);
    ASSERT_EQ(Scene->GetRiverSectionCount(level), 2);
    EXPECT_EQ(RiverAt(level).Sections[1].Vertices.GetCount(), RiverAt(level).Sections[0].Vertices.GetCount() / 11);
    EXPECT_TRUE(RiverAt(level).Sections[1].Indices.IsEmpty());
}

TEST_F(SceneRiversTest, BadIndicesAnswerEmptyOrStop)
{
    MakeWorld(32, 32, 0.0f);
    float out[4] = {};
    EXPECT_EQ(Scene->GetRiverSectionCount(3), 0);
    EXPECT_FALSE(Scene->GetRiverBounds(-1, out));
    EXPECT_FALSE(Scene->GetRiverSectionBounds(3, 0, out));
    GArray<GRiverTessNode> samples;
    samples.AddEmpty();
    Scene->GetRiverTessNodes(3, &samples);
    EXPECT_TRUE(samples.IsEmpty());
    Scene->DestroyRiver(3);
    const int32 river = River({Node(5, 5, 1, 0), Node(15, 5, 1, 0)}, 1.0f);
    Scene->DestroyRiver(river);
    EXPECT_DEATH(Scene->GetRiverLength(river), "Invalid index\\.");
}

TEST_F(SceneRiversTest, RiverDataAMapMustNotHoldIsRefusedBeforeAnythingIsStored)
{
    MakeWorld(64, 64, 0.0f);
    const uint32 water = Water();
    const float nan = std::nanf(""), inf = INFINITY;
    // Back and forth across the map and its margin: about 255 samples a
    // pair, 300 pairs.
    std::vector<GRiverNode> zigzag;
    for (int i = 0; i < 301; ++i)
        zigzag.push_back(i % 2 == 0 ? Node(-60, -60, 1, 0) : Node(120, 120, 1, 0));
    struct Case
    {
        const char* What;
        std::vector<GRiverNode> Nodes;
        float Altitude;
        const char* Message;
    } cases[] = {
        {"node not a number", {Node(5, 5, 1, 0), Node(nan, 5, 1, 0)}, 1.0f, "Invalid river (node 1 out of range)."},
        {"node at infinity", {Node(5, inf, 1, 0), Node(15, 5, 1, 0)}, 1.0f, "Invalid river (node 0 out of range)."},
        {"node far off the map", {Node(5, 5, 1, 0), Node(5, 3e7f, 1, 0)}, 1.0f,
         "Invalid river (node 1 out of range)."},
        {"node past the margin", {Node(5, 5, 1, 0), Node(-64.5f, 5, 1, 0)}, 1.0f,
         "Invalid river (node 1 out of range)."},
        {"tangent not a number", {Node(5, 5, 1, 0), Node(15, 5, 0, nan)}, 1.0f,
         "Invalid river (tangent of node 1 out of range)."},
        {"huge tangent", {Node(5, 5, 1e6f, 0), Node(15, 5, 1, 0)}, 1.0f,
         "Invalid river (tangent of node 0 out of range)."},
        {"altitude not a number", {Node(5, 5, 1, 0), Node(15, 5, 1, 0)}, nan,
         "Invalid river (altitude nan out of range)."},
        {"altitude far above any water", {Node(5, 5, 1, 0), Node(15, 5, 1, 0)}, 1e30f,
         "Invalid river (altitude 1e+30 out of range)."},
        {"too many samples", zigzag, 1.0f, "Invalid river (too long: 76668 samples, at most 65536)."},
    };
    for (const Case& c : cases)
    {
        GArray<GRiverNode> nodes;
        for (const GRiverNode& node : c.Nodes)
            nodes.Add(node);
        const float offset[2] = {0.0f, 0.0f};
        try
        {
            Scene->CreateRiver(water, &nodes, c.Altitude, 1.0f, offset, 1);
            ADD_FAILURE() << c.What << ": accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Message) << c.What;
        }
        EXPECT_EQ(Scene->GetRivers().GetUsedCount(), 0) << c.What;
    }
    EXPECT_EQ(RefCount(water), 1);
    // The margin itself and the far corner are accepted.
    const int32 edge = River({Node(-64, -64, 1, 1), Node(128, 128, 1, 1)}, 1.0f);
    EXPECT_GT(Scene->GetRiverLength(edge), 0.0f);
    Scene->DestroyRiver(edge);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneRiversTest, ShortDirectionsAndFarPointsEndTheBankSearch)
{
    MakeWorld(64, 64, 0.0f);
    Channel(18, 22);
    // Half a step below the float spacing at the point: the walk counts its
    // steps from the start, so it still moves and ends.
    const GVector2 far = Bank(3e7f, 8.0f, 1.0f, 0.0f, 5.0f);
    EXPECT_EQ(far.x, 3e7f + 1.25f);
    // A direction too short to reach 20 units in 4096 steps takes the
    // fallback.
    const GVector2 crawl = Bank(20.0f, 8.0f, 2e-6f, 0.0f, 5.0f);
    EXPECT_FLOAT_EQ(crawl.x, 20.0f + 2.5e-6f);

    // Tangents near 2e-6 stay unnormalised along the whole river: every
    // bank search crawls, and the build still ends.
    const int32 river = River({Node(20, 4, 2e-6f, 0), Node(20, 14, 2e-6f, 0)}, 5.0f);
    EXPECT_FLOAT_EQ(Scene->GetRiverLength(river), 10.0f);
    ASSERT_EQ(Scene->GetRiverSectionCount(river), 1);
    EXPECT_EQ(RiverAt(river).TessNodes[0].Segments, 1);
}

TEST_F(SceneRiversTest, AWaterfallOverADropNoMapHoldsStopsAfterItsLastRow)
{
    MakeWorld(32, 32, 0.0f);
    Channel(8, 12);
    // Water far below (a damaged water-level grid): the curtain would take
    // thousands of rows to get there.
    for (int z = 0; z <= 32; ++z)
        for (int x = 0; x <= 32; ++x)
            Grids->WaterLevels(x, z) = -1e7f;
    const int32 river = River({Node(10, 2, 0, 1), Node(10, 12, 0, 1)}, 5.0f, 1);
    ASSERT_EQ(Scene->GetRiverSectionCount(river), 2);
    const GRiver& r = RiverAt(river);
    const int32 width = r.TessNodes[r.TessNodes.GetCount() - 1].Segments + 1;
    EXPECT_EQ(r.Sections[1].Vertices.GetCount(), width * (1 + 1024));
    EXPECT_GT(r.Sections[1].Vertices[1024 * width].Y, -1e7f);
}

TEST_F(SceneRiversTest, ReleasingTheSceneGivesBackTheWaterOfItsLiveRivers)
{
    MakeWorld(32, 32, 0.0f);
    const uint32 water = Water();
    River({Node(5, 5, 1, 0), Node(15, 5, 1, 0)}, 1.0f, 0, water);
    const int32 gone = River({Node(5, 9, 1, 0), Node(15, 9, 1, 0)}, 1.0f, 0, water);
    River({Node(5, 13, 1, 0), Node(15, 13, 1, 0)}, 1.0f, 0, water);
    Scene->DestroyRiver(gone);
    EXPECT_EQ(RefCount(water), 3);
    Scene->DestroyTerrain();
    Scene->Release();
    Scene = nullptr;
    EXPECT_EQ(RefCount(water), 1);
    Engine->ReleaseWaterMaterial(water);
}
