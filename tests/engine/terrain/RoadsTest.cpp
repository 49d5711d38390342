// Roads: the tessellated centre line, section sizing and the seeded
// choices, the per-parcel meshes with their texture coordinates and caps,
// the lazy build through Refresh, and the refusal of descriptions a map
// must not hold.

#include <cmath>
#include <string>
#include <vector>

#include "core/base/Error.h"
#include "engine/terrain/RoadTestSupport.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
constexpr uint32 kRoadMaterial = 500;

// 256 x 128 texels: Length 8, InnerLength 6, Width 4.
GRoadMaterial Material256(uint32 handle = kRoadMaterial, bool align = false)
{
    return MakeRoadMaterial(handle, 256, 128, align);
}

class RoadsTest : public testing::Test
{
protected:
    RoadsTest() : Grids(64, 64), Terrain(Site, 64, 64, 2)
    {
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
                Grids.Heights(x, z) = 0.25f * float(x) - 0.125f * float(z);
        Grids.GiveTo(Terrain);
        Terrain.Refresh();
    }

    // The vertex at (x, z) of a mesh record, or null.
    static const GVertexPNDT* VertexAt(const GRoadParcel& record, int x, int z)
    {
        for (const GVertexPNDT& v : record.Vertices)
            if (v.X == float(x) && v.Z == float(z))
                return &v;
        return nullptr;
    }

    std::vector<const GRoadParcel*> Records(const GRoad& road) const
    {
        std::vector<const GRoadParcel*> out;
        for (int r = road.Parcels.FindNextUsed(-1); r >= 0; r = road.Parcels.FindNextUsed(r))
            out.push_back(&road.Parcels[r]);
        return out;
    }

    // A straight road along x at z = 8 from x = 4 to x = 24 (20 cells).
    int StraightRoad(GArray<GRoadMaterial> materials, int seed = 5)
    {
        return Terrain.CreateRoad(materials, seed, ArrayOf({MakeRoadNode(4, 8, 1, 0), MakeRoadNode(24, 8, 1, 0)}),
                                  1.0f, 0);
    }

    TestTerrainSite Site;
    TestTerrainGrids Grids;
    GTerrain Terrain;
};
} // namespace

TEST(RoadTessellation, PointsPerPairFollowTheChordLength)
{
    struct Case
    {
        const char* Name;
        std::vector<GRoadNode2> Nodes;
        size_t Points;
        float Length;
    } cases[] = {
        // 10.3 cells: 11 points, t = 0, 0.1, ..., 1.
        {"10.3 cells", {{0, 0, 1, 0}, {10.3f, 0, 1, 0}}, 11, 10.3f},
        {"under a cell still has both ends", {{0, 0, 1, 0}, {0.5f, 0, 1, 0}}, 2, 0.5f},
        // The end of one pair and the start of the next are both kept; the
        // pair of coinciding nodes is skipped.
        {"two pairs and a repeated node",
         {{0, 0, 1, 0}, {3, 0, 1, 0}, {3, 0, 0, 1}, {3, 4.5f, 0, 1}},
         4 + 5,
         7.5f},
        {"one node", {{2, 2, 1, 0}}, 0, 0.0f},
        {"coinciding nodes", {{2, 2, 1, 0}, {2, 2, 0, 1}}, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        GArray<GRoadNode2> nodes;
        for (const GRoadNode2& n : c.Nodes)
            nodes.Add(n);
        std::vector<GRoadTessPoint> points;
        const float length = TessellateRoad(nodes, points);
        EXPECT_EQ(points.size(), c.Points) << c.Name;
        EXPECT_NEAR(length, c.Length, 1e-4f) << c.Name;
    }
    GArray<GRoadNode2> nodes;
    nodes.Add({0, 0, 1, 0});
    nodes.Add({10.3f, 0, 1, 0});
    std::vector<GRoadTessPoint> points;
    TessellateRoad(nodes, points);
    for (size_t k = 0; k < points.size(); ++k)
    {
        EXPECT_NEAR(points[k].T, float(k) / 10.0f, 1e-6f);
        EXPECT_NEAR(points[k].D, 1.03f * float(k), 1e-4f);
    }
}

TEST_F(RoadsTest, SectionsAreSizedByTheMaterialAndStretchedToTheRoad)
{
    // 20 cells of a material with 6 inner cells: four sections (24 >= 20),
    // each stretched by 20 / 24 to 5 cells, sampled once a cell.
    const int index = StraightRoad(ArrayOf({Material256()}));
    Terrain.UpdateRoad(index);
    const GRoad& road = *Terrain.GetRoad(index);
    ASSERT_EQ(road.Sections.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const GRoadSection& section = road.Sections[i];
        EXPECT_EQ(section.LengthClass, 8.0f);
        EXPECT_EQ(section.MaterialIndex, 0);
        ASSERT_EQ(section.Samples.GetCount(), 6);
        for (int s = 0; s <= 5; ++s)
        {
            EXPECT_NEAR(section.Samples[s].X, 4.0f + 5.0f * float(i) + float(s), 1e-3f) << i << " " << s;
            EXPECT_NEAR(section.Samples[s].Z, 8.0f, 1e-5f);
            EXPECT_FLOAT_EQ(section.Samples[s].U, float(s) / 5.0f);
        }
        // The rectangle: the samples widened by trunc(4 / 2 + 1) = 3.
        // (A sample may fall a rounding under its whole cell.)
        EXPECT_NEAR(section.MinX, 4 + 5 * i - 3, 1) << i;
        EXPECT_NEAR(section.MaxX, 9 + 5 * i + 3, 1) << i;
        EXPECT_EQ(section.MinZ, 5);
        EXPECT_EQ(section.MaxZ, 11);
    }
    // The material has one orientation: every section keeps it.
    EXPECT_TRUE(road.Sections[0].FlipV); // first node's Flip is 0
}

TEST_F(RoadsTest, MeshTexturesRunAlongAndAcrossWithCapsAtTheEnds)
{
    const int index = StraightRoad(ArrayOf({Material256()}));
    Terrain.UpdateRoad(index);
    const GRoad& road = *Terrain.GetRoad(index);
    const std::vector<const GRoadParcel*> records = Records(road);
    // Sections 0 and 1 cover cells of parcel 0 only, section 2 of both
    // parcels 0 and 1, section 3 of parcel 1 only.
    ASSERT_EQ(records.size(), 5u);
    const int parcels[] = {0, 0, 0, 1, 1};
    for (size_t r = 0; r < records.size(); ++r)
        EXPECT_EQ(records[r]->Parcel, parcels[r]) << r;
    const GRoadParcel& first = *records[0];
    EXPECT_EQ(first.Parcel, 0);
    EXPECT_EQ(first.Built, 1);
    EXPECT_EQ(first.MaterialIndex, 0);
    // Cells whose centre is within 2 cells of the centre line and between
    // the section's end planes: x 4..8, z 6..9.
    EXPECT_EQ(first.Indices.GetCount(), 5 * 4 * 6);
    EXPECT_EQ(first.Vertices.GetCount(), 6 * 5);
    // Ratio 6 / 8 and inset 1 / 8; v from the lateral offset over the
    // width, mirrored (FlipV).
    struct Case
    {
        int X, Z;
        float U, V;
        const char* Why;
    } cases[] = {
        {4, 8, 0.125f, 0.5f, "exactly on the first start plane: the start cap"},
        {6, 8, 0.125f + 0.75f * 0.4f, 0.5f, "inside"},
        {9, 8, 0.875f, 0.5f, "the section's last sample"},
        {6, 10, 0.125f + 0.75f * 0.4f, 0.0f, "lateral +2"},
        {6, 6, 0.125f + 0.75f * 0.4f, 1.0f, "lateral -2"},
    };
    for (const Case& c : cases)
    {
        const GVertexPNDT* v = VertexAt(first, c.X, c.Z);
        ASSERT_NE(v, nullptr) << c.Why;
        EXPECT_NEAR(v->U, c.U, 1e-4f) << c.Why;
        EXPECT_NEAR(v->V, c.V, 1e-4f) << c.Why;
        EXPECT_EQ(v->Y, Grids.Heights(c.X, c.Z)) << c.Why;
        const GVector3 n = Terrain.GetVertexNormal(c.X, c.Z);
        EXPECT_EQ(v->NY, n.y) << c.Why;
        EXPECT_EQ(v->Colour, Grids.Colours(c.X, c.Z)) << c.Why;
    }
    // The next section starts on the same vertex: its start cap.
    const GRoadParcel& second = *records[1];
    const GVertexPNDT* shared = VertexAt(second, 9, 8);
    ASSERT_NE(shared, nullptr);
    EXPECT_NEAR(shared->U, 0.125f, 1e-4f);
    // Every triangle indexes its own record.
    for (const GRoadParcel* record : records)
        for (uint16 i : record->Indices)
            EXPECT_LT(int(i), record->Vertices.GetCount());
}

TEST_F(RoadsTest, OneNodeOrCoincidingNodesMakeNothing)
{
    for (const auto& nodes :
         {ArrayOf({MakeRoadNode(5, 5, 1, 0)}), ArrayOf({MakeRoadNode(5, 5, 1, 0), MakeRoadNode(5, 5, 0, 1)})})
    {
        const int index = Terrain.CreateRoad(ArrayOf({Material256()}), 1, nodes, 1.0f, 0x3);
        EXPECT_EQ(Terrain.GetRoad(index)->Flags, 0x83u);
        Terrain.Refresh();
        const GRoad& road = *Terrain.GetRoad(index);
        EXPECT_EQ(road.Flags, 0x3u);
        EXPECT_EQ(road.Sections.GetCount(), 0);
        EXPECT_EQ(road.Parcels.GetUsedCount(), 0);
        Terrain.DestroyRoad(index);
    }
}

TEST_F(RoadsTest, TheSeedRepeatsTheRoadAndTheGeneratorResumes)
{
    // Two lengths and two orientations: the shuffles and the orientation
    // draws decide which variant each section gets.
    const auto materials =
        ArrayOf({MakeRoadMaterial(501, 256, 128, false), MakeRoadMaterial(502, 256, 128, true),
                 MakeRoadMaterial(503, 384, 128, false)});
    const auto nodes = ArrayOf({MakeRoadNode(4, 4, 1, 0), MakeRoadNode(40, 30, 0, 1), MakeRoadNode(60, 50, 1, 0)});
    auto build = [&](int seed)
    {
        const int index = Terrain.CreateRoad(materials, seed, nodes, 1.0f, 0);
        Terrain.UpdateRoad(index);
        std::vector<float> out;
        const GRoad& road = *Terrain.GetRoad(index);
        for (const GRoadSection& s : road.Sections)
        {
            out.push_back(s.LengthClass);
            out.push_back(float(s.MaterialIndex));
            out.push_back(s.FlipV ? 1.0f : 0.0f);
            out.push_back(s.EndAlign ? 1.0f : 0.0f);
        }
        for (const GRoadParcel* record : Records(road))
            for (const GVertexPNDT& v : record->Vertices)
                out.insert(out.end(), {v.X, v.Z, v.U, v.V});
        Terrain.DestroyRoad(index);
        return out;
    };
    GSRand(777);
    const std::vector<float> first = build(11);
    const int after = GRand();
    GSRand(12345);
    const std::vector<float> again = build(11);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, build(12));

    // The generator continues from a number drawn before the build.
    GSRand(777);
    GSRand(uint32(GRand()));
    EXPECT_EQ(after, GRand());
}

TEST_F(RoadsTest, SectionVariantsFollowTheEndOrientation)
{
    // One length, both orientations: each section's far end takes the
    // variant whose RoadAlign matches, and the next section's v direction
    // follows from it; the last end is fixed by the last node's Flip.
    const auto materials =
        ArrayOf({MakeRoadMaterial(501, 256, 128, false), MakeRoadMaterial(502, 256, 128, true)});
    for (uint8 lastFlip : {uint8(0), uint8(1)})
    {
        const int index = Terrain.CreateRoad(
            materials, 3, ArrayOf({MakeRoadNode(2, 20, 1, 0), MakeRoadNode(60, 20, 1, 0, lastFlip)}), 1.0f, 0);
        Terrain.UpdateRoad(index);
        const GRoad& road = *Terrain.GetRoad(index);
        ASSERT_GT(road.Sections.GetCount(), 2);
        for (int i = 0; i < road.Sections.GetCount(); ++i)
        {
            const GRoadSection& s = road.Sections[i];
            EXPECT_EQ(materials[s.MaterialIndex].Align, s.EndAlign) << i;
            if (i > 0)
            {
                EXPECT_EQ(s.FlipV, road.Sections[i - 1].FlipV != !road.Sections[i - 1].EndAlign) << i;
            }
        }
        const GRoadSection& last = road.Sections[road.Sections.GetCount() - 1];
        EXPECT_EQ(last.EndAlign, last.FlipV != (lastFlip == 0));
        Terrain.DestroyRoad(index);
    }
}

TEST_F(RoadsTest, RefreshBuildsFlaggedRoadsIntoTheParcelBlocks)
{
    const int index = StraightRoad(ArrayOf({Material256()}));
    EXPECT_EQ(Terrain.GetRoad(index)->Parcels.GetUsedCount(), 0); // nothing until the refresh
    Terrain.Refresh();
    auto roadBlocks = [&](int px, int pz)
    {
        int blocks = 0;
        for (const GParcelBlock& b : Terrain.GetParcelBlocks(px, pz)->GetBlocks())
            if (b.Kind == kBlockRoad)
            {
                EXPECT_EQ(b.Material, kRoadMaterial);
                ++blocks;
            }
        return blocks;
    };
    EXPECT_EQ(roadBlocks(0, 0), 3);
    EXPECT_EQ(roadBlocks(1, 0), 2);
    EXPECT_EQ(roadBlocks(1, 1), 0);
    EXPECT_GT(Site.References[kRoadMaterial], 0);

    // New ground: reprojecting lays the vertices on it.
    Grids.Heights(6, 8) = 3.0f;
    Grids.GiveTo(Terrain);
    Terrain.InvalidateRect(6, 8, 7, 9);
    Terrain.Refresh();
    Terrain.ReprojectRoad(index);
    const GVertexPNDT* v = VertexAt(*Records(*Terrain.GetRoad(index))[0], 6, 8);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Y, 3.0f);
    EXPECT_EQ(v->NY, Terrain.GetNormal(6.0f, 8.0f).y);

    // Destroyed: its parcels are rebuilt without it and the material's
    // references go.
    Terrain.DestroyRoad(index);
    EXPECT_EQ(Terrain.GetRoad(index), nullptr);
    Terrain.Refresh();
    EXPECT_EQ(roadBlocks(0, 0), 0);
    EXPECT_EQ(roadBlocks(1, 0), 0);
    EXPECT_EQ(Site.References[kRoadMaterial], 0);
    // Unused indices are ignored here.
    Terrain.DestroyRoad(index);
    Terrain.ReprojectRoad(-1);
}

TEST_F(RoadsTest, DescriptionsAMapMustNotHoldAreRefused)
{
    const auto good = ArrayOf({MakeRoadNode(4, 8, 1, 0), MakeRoadNode(24, 8, 1, 0)});
    const float nan = std::nanf("");
    struct Case
    {
        const char* Name;
        GArray<GRoadMaterial> Materials;
        GArray<GRoadNodeRecord> Nodes;
        const char* Message;
    } cases[] = {
        {"no materials", {}, good, "Invalid road (no materials)."},
        {"zero inner length", ArrayOf({MakeRoadMaterial(1, 64, 128, false)}), good,
         "Invalid road material (inner length 0 <= 0)."},
        {"negative inner length", ArrayOf({Material256(), MakeRoadMaterial(1, 32, 128, false)}), good,
         "Invalid road material (inner length -1 <= 0)."},
        // Two materials of one length: the second's sections would take a
        // billion samples.
        {"inner length beyond the length", ArrayOf({GRoadMaterial{1, 8, 4, 1, 2, false}, GRoadMaterial{1, 8, 4, 1e9f, 2, false}}),
         good, "Invalid road material (inner length 1e+09 > length 8)."},
        {"zero width", ArrayOf({MakeRoadMaterial(1, 256, 0, false)}), good,
         "Invalid road material (width 0 <= 0)."},
        {"not a number", ArrayOf({GRoadMaterial{1, nan, 4, 6, 2, false}}), good,
         "Invalid road material (size out of range)."},
        {"node not a number", ArrayOf({Material256()}),
         ArrayOf({MakeRoadNode(4, 8, 1, 0), MakeRoadNode(nan, 8, 1, 0)}), "Invalid road (node 1 out of range)."},
        {"node far away", ArrayOf({Material256()}), ArrayOf({MakeRoadNode(4, 8, 1, 0), MakeRoadNode(1e9f, 8, 1, 0)}),
         "Invalid road (node 1 out of range)."},
        {"huge tangent", ArrayOf({Material256()}), ArrayOf({MakeRoadNode(4, 8, 1e6f, 0), MakeRoadNode(24, 8, 1, 0)}),
         "Invalid road (tangent of node 0 out of range)."},
        {"too long for its material", ArrayOf({MakeRoadMaterial(1, 65, 128, false)}),
         ArrayOf({MakeRoadNode(-8000, -8000, 1, 0), MakeRoadNode(8000, 8000, 1, 0)}),
         "Invalid road (too long for its materials: 79196 cells)."},
    };
    for (const Case& c : cases)
    {
        try
        {
            Terrain.CreateRoad(c.Materials, 1, c.Nodes, 1.0f, 0);
            ADD_FAILURE() << c.Name << ": accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Message) << c.Name;
        }
        EXPECT_EQ(Terrain.GetRoad(0), nullptr) << c.Name;
    }
    // A refused change leaves the road as it was.
    const int index = StraightRoad(ArrayOf({Material256()}));
    EXPECT_THROW(Terrain.SetRoad(index, {}, 1, good, 1.0f, 0), GError);
    EXPECT_EQ(Terrain.GetRoad(index)->Materials.GetCount(), 1);
}

using RoadsDeathTest = RoadsTest;

TEST_F(RoadsDeathTest, IndicesNotInUseStopTheBuildAndTheChange)
{
    EXPECT_DEATH(Terrain.UpdateRoad(0), "Invalid index specified.");
    const auto nodes = ArrayOf({MakeRoadNode(4, 8, 1, 0), MakeRoadNode(24, 8, 1, 0)});
    EXPECT_DEATH(Terrain.SetRoad(3, ArrayOf({Material256()}), 1, nodes, 1.0f, 0), "Invalid index specified.");
    const int index = StraightRoad(ArrayOf({Material256()}));
    Terrain.DestroyRoad(index);
    EXPECT_DEATH(Terrain.SetRoad(index, ArrayOf({Material256()}), 1, nodes, 1.0f, 0),
                 "Invalid index specified.");
}
