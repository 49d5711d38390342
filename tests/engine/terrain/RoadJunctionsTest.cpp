// Road junctions: the seeded variant, the rotated rectangle of vertices it
// covers, its texture coordinates, per-parcel records, and the mended
// cases (no materials, indices not in use, refused descriptions).

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/base/Error.h"
#include "engine/terrain/RoadTestSupport.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
class RoadJunctionsTest : public testing::Test
{
protected:
    RoadJunctionsTest() : Grids(64, 64), Terrain(Site, 64, 64, 2)
    {
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
                Grids.Heights(x, z) = 0.1f * float(x * z % 7);
        Grids.GiveTo(Terrain);
        Terrain.Refresh();
    }

    // Builds one junction and returns its records.
    std::vector<const GRoadParcel*> Build(const GArray<GRoadMaterial>& materials, float x, float z,
                                          float dirX, float dirZ)
    {
        Index = Terrain.CreateRoadJunction(materials, 4, x, z, dirX, dirZ, 0);
        Terrain.UpdateRoadJunction(Index);
        std::vector<const GRoadParcel*> out;
        const GHeap<GRoadParcel>& parcels = Terrain.GetRoadJunction(Index)->Parcels;
        for (int r = parcels.FindNextUsed(-1); r >= 0; r = parcels.FindNextUsed(r))
            out.push_back(&parcels[r]);
        return out;
    }

    static std::set<std::pair<int, int>> Positions(const GRoadParcel& record)
    {
        std::set<std::pair<int, int>> out;
        for (const GVertexPNDT& v : record.Vertices)
            out.insert({int(v.X), int(v.Z)});
        return out;
    }

    TestTerrainSite Site;
    TestTerrainGrids Grids;
    GTerrain Terrain;
    int Index = -1;
};
} // namespace

TEST_F(RoadJunctionsTest, CoveredRectangleFollowsTheTextureAndDirection)
{
    struct Case
    {
        const char* Name;
        int TextureSide;
        float X, Z, DirX, DirZ;
        int Vertices, Indices;
    } cases[] = {
        // 64 x 64 texels cover 1.5 x 1.5 cells: a 2 x 2 block, one cell.
        {"64 x 64", 64, 20.5f, 20.5f, 1.0f, 0.0f, 4, 6},
        {"64 x 64 off centre", 64, 20.6f, 20.7f, 0.0f, 3.0f, 4, 6},
        // 128 x 128 cover 3.5 x 3.5: vertices 17..23 would be in reach but
        // only those within 1.75 of (20, 20) are inside: 3 x 3.
        {"128 x 128 along x", 128, 20.0f, 20.0f, 1.0f, 0.0f, 9, 24},
        // Turned by 45 degrees the square reaches 2.47 along each axis but
        // only a diamond of it is inside: 13 vertices, 4 whole cells.
        {"128 x 128 diagonal", 128, 20.0f, 20.0f, 1.0f, 1.0f, 13, 24},
        // A zero direction leaves along and across 0: the whole box
        // (reach 3: vertices 17..22) is inside.
        {"zero direction covers the box", 128, 20.0f, 20.0f, 0.0f, 0.0f, 36, 150},
    };
    for (const Case& c : cases)
    {
        const auto records = Build(ArrayOf({MakeRoadMaterial(700, c.TextureSide, c.TextureSide, false)}), c.X,
                                   c.Z, c.DirX, c.DirZ);
        ASSERT_EQ(records.size(), 1u) << c.Name;
        EXPECT_EQ(records[0]->Parcel, 1 + 1 * 4) << c.Name;
        EXPECT_EQ(records[0]->Vertices.GetCount(), c.Vertices) << c.Name;
        EXPECT_EQ(records[0]->Indices.GetCount(), c.Indices) << c.Name;
        EXPECT_EQ(records[0]->MaterialIndex, 0) << c.Name;
        Terrain.DestroyRoadJunction(Index);
    }
}

TEST_F(RoadJunctionsTest, TextureRunsAlongTheDirection)
{
    // 128 x 128 texels (4 x 4 cells) at (20, 20) pointing along +x: v runs
    // along x and falls as x grows, u runs along -z.
    const auto records = Build(ArrayOf({MakeRoadMaterial(700, 128, 128, false)}), 20.0f, 20.0f, 1.0f, 0.0f);
    ASSERT_EQ(records.size(), 1u);
    struct Case
    {
        int X, Z;
        float U, V;
    } cases[] = {
        {20, 20, 0.5f, 0.5f},  {21, 20, 0.5f, 0.25f}, {19, 20, 0.5f, 0.75f},
        {20, 21, 0.25f, 0.5f}, {20, 19, 0.75f, 0.5f},
    };
    for (const Case& c : cases)
    {
        const GVertexPNDT* found = nullptr;
        for (const GVertexPNDT& v : records[0]->Vertices)
            if (v.X == float(c.X) && v.Z == float(c.Z))
                found = &v;
        ASSERT_NE(found, nullptr) << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(found->U, c.U) << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(found->V, c.V) << c.X << "," << c.Z;
        EXPECT_EQ(found->Y, Grids.Heights(c.X, c.Z));
        EXPECT_EQ(found->NY, Terrain.GetVertexNormal(c.X, c.Z).y);
    }
}

TEST_F(RoadJunctionsTest, AJunctionOnAParcelCornerHasARecordInEachParcel)
{
    // At (16, 16) the 3 x 3 vertices 15..17 straddle four parcels; each
    // record holds the 2 x 2 vertices of its one cell (the edge vertices
    // in both).
    const auto records = Build(ArrayOf({MakeRoadMaterial(700, 128, 128, false)}), 16.0f, 16.0f, 1.0f, 0.0f);
    ASSERT_EQ(records.size(), 4u);
    const int parcels[] = {0, 4, 1, 5}; // px outer, pz inner
    const std::set<std::pair<int, int>> expected[] = {
        {{15, 15}, {15, 16}, {16, 15}, {16, 16}},
        {{15, 16}, {15, 17}, {16, 16}, {16, 17}},
        {{16, 15}, {16, 16}, {17, 15}, {17, 16}},
        {{16, 16}, {16, 17}, {17, 16}, {17, 17}},
    };
    for (size_t r = 0; r < 4; ++r)
    {
        EXPECT_EQ(records[r]->Parcel, parcels[r]) << r;
        EXPECT_EQ(Positions(*records[r]), expected[r]) << r;
        EXPECT_EQ(records[r]->Indices.GetCount(), 6) << r;
    }

    // Through the refresh: one junction block (kind 2) in each of the four
    // parcels, with the chosen variant's material.
    Terrain.SetRoadJunction(Index, ArrayOf({MakeRoadMaterial(700, 128, 128, false)}), 4, 16.0f, 16.0f, 1.0f,
                            0.0f, 0);
    Terrain.Refresh();
    for (int pz = 0; pz < 2; ++pz)
        for (int px = 0; px < 2; ++px)
        {
            int blocks = 0;
            for (const GParcelBlock& b : Terrain.GetParcelBlocks(px, pz)->GetBlocks())
                if (b.Kind == kBlockDecal)
                {
                    EXPECT_EQ(b.Material, 700u);
                    EXPECT_EQ(b.PrimitiveCount, 2);
                    ++blocks;
                }
            EXPECT_EQ(blocks, 1) << px << "," << pz;
        }
    Terrain.DestroyRoadJunction(Index);
    Terrain.Refresh();
    for (const GParcelBlock& b : Terrain.GetParcelBlocks(0, 0)->GetBlocks())
        EXPECT_NE(b.Kind, kBlockDecal);
    EXPECT_EQ(Site.References[700], 0);
}

TEST_F(RoadJunctionsTest, TheSeedPicksTheVariantAndTheGeneratorResumes)
{
    GArray<GRoadMaterial> materials;
    for (int i = 0; i < 5; ++i)
        materials.Add(MakeRoadMaterial(uint32(700 + i), 128, 128, false));
    GSRand(99);
    const int index = Terrain.CreateRoadJunction(materials, 1234, 20.0f, 20.0f, 1.0f, 0.0f, 0x5);
    const int after = GRand();
    const GRoadJunction& junction = *Terrain.GetRoadJunction(index);
    EXPECT_EQ(junction.Flags, 0x85u);
    EXPECT_EQ(junction.Set, 1);
    // The variant is the first draw after seeding with the junction's seed.
    GSRand(1234);
    EXPECT_EQ(junction.MaterialIndex, GRand() % 5);
    // Set again with the same seed: the same variant.
    for (int i = 0; i < 3; ++i)
    {
        GSRand(uint32(i));
        Terrain.SetRoadJunction(index, materials, 1234, 21.0f, 20.0f, 0.0f, 1.0f, 0);
        EXPECT_EQ(Terrain.GetRoadJunction(index)->MaterialIndex, junction.MaterialIndex);
    }
    // The generator continues from a number drawn before the choice.
    GSRand(99);
    GSRand(uint32(GRand()));
    EXPECT_EQ(after, GRand());
    // The refresh clears the rebuild bit and keeps the others.
    Terrain.SetRoadJunction(index, materials, 1234, 21.0f, 20.0f, 0.0f, 1.0f, 0x5);
    Terrain.Refresh();
    EXPECT_EQ(Terrain.GetRoadJunction(index)->Flags, 0x5u);
}

TEST_F(RoadJunctionsTest, WithoutMaterialsAJunctionLaysNothing)
{
    GSRand(42);
    const int index = Terrain.CreateRoadJunction({}, 7, 20.0f, 20.0f, 1.0f, 0.0f, 0);
    const int next = GRand();
    GSRand(42);
    EXPECT_EQ(next, GRand()); // the generator is not touched
    EXPECT_EQ(Terrain.GetRoadJunction(index)->MaterialIndex, -1);
    Terrain.Refresh();
    EXPECT_EQ(Terrain.GetRoadJunction(index)->Parcels.GetUsedCount(), 0);
    EXPECT_EQ(Terrain.GetRoadJunction(index)->Flags, 0u);
    // Materials given later make it appear.
    Terrain.SetRoadJunction(index, ArrayOf({MakeRoadMaterial(700, 128, 128, false)}), 7, 20.0f, 20.0f, 1.0f,
                            0.0f, 0);
    Terrain.Refresh();
    EXPECT_EQ(Terrain.GetRoadJunction(index)->Parcels.GetUsedCount(), 1);
}

TEST_F(RoadJunctionsTest, IndicesNotInUseAndBadDescriptionsChangeNothing)
{
    const auto materials = ArrayOf({MakeRoadMaterial(700, 128, 128, false)});
    // Indices not in use: warnings only.
    Terrain.UpdateRoadJunction(0);
    Terrain.UpdateRoadJunction(-3);
    Terrain.SetRoadJunction(2, materials, 1, 20.0f, 20.0f, 1.0f, 0.0f, 0);
    Terrain.DestroyRoadJunction(5);
    EXPECT_EQ(Terrain.GetRoadJunction(2), nullptr);

    const float nan = std::nanf("");
    struct Case
    {
        const char* Name;
        GArray<GRoadMaterial> Materials;
        float X, DirX;
        const char* Message;
    } cases[] = {
        {"position not a number", materials, nan, 1.0f, "Invalid road junction (position out of range)."},
        {"position far away", materials, 1e8f, 1.0f, "Invalid road junction (position out of range)."},
        {"direction not a number", materials, 20.0f, nan, "Invalid road junction (direction out of range)."},
        {"direction too long", materials, 20.0f, 1e30f, "Invalid road junction (direction out of range)."},
        {"zero width", ArrayOf({MakeRoadMaterial(700, 128, 0, false)}), 20.0f, 1.0f,
         "Invalid road junction material (4 x 0 cells)."},
        {"size not a number", ArrayOf({GRoadMaterial{700, 4, nan, 2, 2, false}}), 20.0f, 1.0f,
         "Invalid road junction material (size out of range)."},
    };
    const int index = Terrain.CreateRoadJunction(materials, 1, 20.0f, 20.0f, 1.0f, 0.0f, 0);
    for (const Case& c : cases)
    {
        try
        {
            Terrain.SetRoadJunction(index, c.Materials, 1, c.X, 20.0f, c.DirX, 0.0f, 0);
            ADD_FAILURE() << c.Name << ": accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Message) << c.Name;
        }
        EXPECT_EQ(Terrain.GetRoadJunction(index)->X, 20.0f) << c.Name;
        EXPECT_THROW(Terrain.CreateRoadJunction(c.Materials, 1, c.X, 20.0f, c.DirX, 0.0f, 0), GError)
            << c.Name;
    }
    EXPECT_EQ(Terrain.GetRoadJunction(index + 1), nullptr);
}
