// Lakes: the flood from a seed over the vertex grid, the per-parcel
// pieces, the water levels written into the terrain, the fade alpha, the
// model test, and the mended failures (a growing queue, a seed outside
// the grid, a material that did not load).

#include <cmath>

#include "WaterTestSupport.h"

namespace
{
class SceneLakesTest : public WaterTestBase
{
protected:
    int32 Lake(uint32 material, float x, float y, float z)
    {
        const GVector3 seed(x, y, z);
        return Scene->CreateLake(material, &seed);
    }
    const GLake& LakeAt(int32 index) { return Scene->GetLakes()[index]; }
    std::vector<float> Bounds(int32 lake)
    {
        std::vector<float> out(4, 0.0f);
        EXPECT_TRUE(Scene->GetLakeBounds(lake, out.data()));
        return out;
    }
    // A drawn cube of half size `drawn` and, when `hull` > 0, a closed
    // "*collision" cube of half size `hull`.
    uint32 HullPrototype(const std::string& name, float drawn, float hull)
    {
        G4DPModel model;
        for (int i = 0; i < 2; ++i)
        {
            const float half = i == 0 ? drawn : hull;
            if (half <= 0.0f)
                continue;
            G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
            node.Name = i == 0 ? "body" : "*collision";
            node.Mesh = new G4DPMesh();
            FillCube(*node.Mesh, [](int) { return 1u; }, half);
        }
        const std::string file = "models/" + name + ".4dp";
        EXPECT_TRUE(GRTTI::SaveVariablesAsText((Dir / file).c_str(), model, GRTTIUnits()));
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, file.c_str(), 1.0f, nullptr, 0, false);
    }
    static constexpr float kBig = 3.4028235e38f;
};
} // namespace

TEST_F(SceneLakesTest, ABasinFillsWholeParcelsAndWritesItsLevel)
{
    // A 48 x 48 map, high ground but for a basin over parcel (1, 1).
    MakeWorld(48, 48, 10.0f);
    SetHeights(16, 16, 32, 32, 0.0f);
    const uint32 water = Water();
    const int32 lake = Lake(water, 24.0f, 5.0f, 24.0f);
    ASSERT_GE(lake, 0);
    EXPECT_EQ(RefCount(water), 2);
    const GLake& l = LakeAt(lake);
    EXPECT_EQ(l.Level, 5.0f);
    EXPECT_EQ(Bounds(lake), (std::vector<float>{16.0f, 32.0f, 16.0f, 32.0f}));

    // The basin's own parcel is whole; its eight neighbours hold the rim
    // cells that touch the flooded edge vertices, in parcel order.
    ASSERT_EQ(l.Pieces.GetCount(), 9);
    const GLakePiece* whole = nullptr;
    for (const GLakePiece& piece : l.Pieces)
        if (piece.Parcel == 1 + 1 * 3)
            whole = &piece;
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetVertexCount(), 289);
    EXPECT_EQ(whole->GetTriangleCount(), 512);
    // Cell (16, 16): A 0, B 1, C 17, D 18 -> (C, A, B), (C, B, D).
    const std::vector<uint16> first(whole->Indices.GetData(), whole->Indices.GetData() + 6);
    EXPECT_EQ(first, (std::vector<uint16>{17, 0, 1, 17, 1, 18}));
    const GVertexPDT& v = whole->Vertices[18];
    EXPECT_EQ(std::vector<float>({v.Position.x, v.Position.y, v.Position.z, v.U, v.V}), std::vector<float>({17.0f, 5.0f, 17.0f, 0.0f, 0.0f}));
    EXPECT_EQ(v.Color, 0xFF000000u);
    // A corner neighbour holds the one cell touching vertex (16, 16).
    EXPECT_EQ(l.Pieces[0].Parcel, 0);
    EXPECT_EQ(l.Pieces[0].GetVertexCount(), 4);
    EXPECT_EQ(l.Pieces[0].GetTriangleCount(), 2);

    EXPECT_EQ(Terrain->GetWaterHeight(24.0f, 24.0f), 5.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(15.0f, 15.0f), 5.0f); // a rim vertex of a wet cell
    EXPECT_EQ(Terrain->GetWaterHeight(14.0f, 24.0f), 0.0f);

    // Destroying the lake drops its reference and leaves the levels.
    Scene->DestroyLake(lake);
    EXPECT_EQ(RefCount(water), 1);
    EXPECT_EQ(Terrain->GetWaterHeight(24.0f, 24.0f), 5.0f);
    float out[4] = {};
    EXPECT_FALSE(Scene->GetLakeBounds(lake, out));
    Scene->DestroyLake(lake); // a free slot: ignored
    Scene->DestroyLake(99);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, SeedsOnHighGroundAndOnTheBorder)
{
    MakeWorld(32, 32, 10.0f);
    SetHeights(0, 0, 2, 32, 0.0f);
    const uint32 water = Water();
    // Above the surface: only the seed vertex, and its four cells.
    const int32 dry = Lake(water, 20.2f, 5.0f, 19.6f);
    ASSERT_EQ(LakeAt(dry).Pieces.GetCount(), 1);
    EXPECT_EQ(LakeAt(dry).Pieces[0].GetVertexCount(), 9);
    EXPECT_EQ(LakeAt(dry).Pieces[0].GetTriangleCount(), 8);
    EXPECT_EQ(Bounds(dry), (std::vector<float>{20.0f, 20.0f, 20.0f, 20.0f}));

    // On the outer border: flagged, never expanded, no bounds.
    const int32 border = Lake(water, 0.0f, 5.0f, 20.0f);
    ASSERT_EQ(LakeAt(border).Pieces.GetCount(), 1);
    EXPECT_EQ(LakeAt(border).Pieces[0].GetVertexCount(), 6);
    EXPECT_EQ(LakeAt(border).Pieces[0].GetTriangleCount(), 4);
    EXPECT_EQ(Bounds(border), (std::vector<float>{kBig, -kBig, kBig, -kBig}));

    // A later lake writes its level over an earlier one where they meet.
    const int32 upper = Lake(water, 20.0f, 7.0f, 20.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(20.0f, 20.0f), 7.0f);
    for (int32 lake : {dry, border, upper})
        Scene->DestroyLake(lake);
    EXPECT_EQ(RefCount(water), 1);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, SeedsOutsideTheGridGiveEmptyLakes)
{
    MakeWorld(32, 32, 0.0f);
    const uint32 water = Water();
    const float nan = std::nanf("");
    const float seeds[][2] = {{-0.6f, 10.0f}, {10.0f, -3.0f}, {32.6f, 10.0f}, {10.0f, 40.0f}, {nan, 10.0f},
                              {10.0f, 1e30f}};
    for (const auto& seed : seeds)
    {
        const int32 lake = Lake(water, seed[0], 5.0f, seed[1]);
        ASSERT_GE(lake, 0);
        EXPECT_TRUE(LakeAt(lake).Pieces.IsEmpty()) << seed[0] << ", " << seed[1];
        EXPECT_EQ(Bounds(lake), (std::vector<float>{kBig, -kBig, kBig, -kBig}));
        Scene->DestroyLake(lake);
    }
    for (int z = 0; z <= 32; ++z)
        for (int x = 0; x <= 32; ++x)
            ASSERT_EQ(Grids->WaterLevels(x, z), 0.0f);
    // -0.4 rounds to vertex 0: on the grid.
    const int32 edge = Lake(water, -0.4f, 5.0f, 10.0f);
    EXPECT_FALSE(LakeAt(edge).Pieces.IsEmpty());
    Scene->DestroyLake(edge);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, AMaterialThatDidNotLoadSkipsTheLake)
{
    MakeWorld(32, 32, 0.0f);
    uint32 missing = 0;
    EXPECT_EQ(Engine->LoadWaterMaterial(missing, "nowhere.fluid"), 0u);
    EXPECT_EQ(Lake(missing, 10.0f, 5.0f, 10.0f), -1);
    EXPECT_EQ(Lake(77, 10.0f, 5.0f, 10.0f), -1);
    EXPECT_EQ(Scene->GetLakes().GetUsedCount(), 0);
    EXPECT_EQ(Terrain->GetWaterHeight(10.0f, 10.0f), 0.0f);
    EXPECT_NE(Log().find("Lake skipped: its water material (handle 0) is not loaded"), std::string::npos);
}

TEST_F(SceneLakesTest, TheFloodStopsAtHighGroundClosedTilesAndDisplacingModels)
{
    MakeWorld(48, 32, 0.0f);
    SetHeights(0, 10, 48, 10, 9.0f); // a dam across z = 10
    Grids->Tiles(2, 0).Flags = 0;    // x 32..48, z 0..16 off the map
    Grids->Tiles(2, 1).Flags = 0;
    Terrain->BuildEdgeKinds();
    const uint32 water = Water();

    // The boat's hull (half size 1.5) is smaller than its drawn box (2.5):
    // the hull, not the box, displaces the water.
    GModel* boat = Model(HullPrototype("boat", 2.5f, 1.5f), false);
    ASSERT_TRUE(boat->HasCollisionHull());
    boat->SetPosition(GVector3(8.0f, 0.0f, 4.0f));
    GModel* plain = Model(HullPrototype("plain", 2.5f, 1.5f), false);
    plain->SetPosition(GVector3(24.0f, 0.0f, 4.0f));
    // Flagged, but without a hull: nothing to displace with.
    GModel* raft = Model(HullPrototype("raft", 2.5f, 0.0f), false);
    ASSERT_FALSE(raft->HasCollisionHull());
    raft->SetPosition(GVector3(16.0f, 0.0f, 4.0f));
    for (GModel* flagged : {boat, raft})
        flagged->SetFlags(flagged->GetFlags() | GModel::FlagWaterDisplacement);
    Scene->BuildStaticModelIndex();
    EXPECT_TRUE(Scene->IsVertexDisplaced(8, 4, 1.0f));
    EXPECT_TRUE(Scene->IsVertexDisplaced(7, 5, 1.0f));
    EXPECT_FALSE(Scene->IsVertexDisplaced(6, 4, 1.0f));  // inside the box, outside the hull
    EXPECT_FALSE(Scene->IsVertexDisplaced(8, 4, 2.0f));  // above the hull
    EXPECT_FALSE(Scene->IsVertexDisplaced(16, 4, 1.0f)); // no hull
    EXPECT_FALSE(Scene->IsVertexDisplaced(24, 4, 1.0f)); // not flagged
    EXPECT_FALSE(Scene->IsVertexDisplaced(48, 4, 1.0f)); // beyond the parcels

    const int32 lake = Lake(water, 4.0f, 1.0f, 4.0f);
    // Vertex column 32 lies on a tile edge shared with an open tile and
    // joins; column 33 does not, though the cells beside 32 are wet.
    EXPECT_EQ(Bounds(lake), (std::vector<float>{1.0f, 32.0f, 1.0f, 9.0f}));
    // The hull holds vertices 7..9 x 3..5: they stay dry.
    EXPECT_EQ(Terrain->GetWaterHeight(8.0f, 4.0f), 0.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(6.0f, 4.0f), 1.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(16.0f, 4.0f), 1.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(24.0f, 4.0f), 1.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(32.0f, 4.0f), 1.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(33.0f, 4.0f), 1.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(34.0f, 4.0f), 0.0f);
    EXPECT_EQ(Terrain->GetWaterHeight(4.0f, 12.0f), 0.0f);
    int32 triangles = 0;
    for (const GLakePiece& piece : LakeAt(lake).Pieces)
        triangles += piece.GetTriangleCount();
    // Cells 0..32 x 0..9 touch a flooded vertex, but the 3 x 3 dry
    // vertices inside the hull leave 2 x 2 cells dry.
    EXPECT_EQ(triangles, 2 * (33 * 10 - 4));
    Scene->DestroyLake(lake);
    for (GModel* model : {boat, plain, raft})
        model->Release();
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, ALargeLakeOutgrowsTheFirstQueue)
{
    // A flat 1024 x 1024 basin flooded from its centre keeps more than
    // 2048 vertices waiting at once.
    MakeWorld(1024, 1024, 0.0f);
    const uint32 water = Water();
    const int32 lake = Lake(water, 512.0f, 1.0f, 512.0f);
    EXPECT_EQ(LakeAt(lake).Pieces.GetCount(), 64 * 64);
    EXPECT_EQ(Bounds(lake), (std::vector<float>{1.0f, 1023.0f, 1.0f, 1023.0f}));
    EXPECT_EQ(Terrain->GetWaterHeight(1000.0f, 3.0f), 1.0f);
    Scene->DestroyLake(lake);
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, FadeAlphaFollowsTheParcelPlanesAndRefreshes)
{
    // Parcel column 2 is a border fading from x 32 (alpha 255) to x 48 (0).
    MakeWorld(48, 16, 0.0f);
    Grids->Tiles(2, 0).Flags = kTileBorder;
    Terrain->BuildEdgeKinds();
    struct Case
    {
        float X;
        uint32 Alpha;
    };
    for (const Case& c : {Case{8.0f, 255}, Case{32.0f, 255}, Case{40.0f, 127}, Case{44.0f, 63}, Case{48.0f, 0},
                          Case{-20.0f, 0}, Case{60.0f, 0}})
        EXPECT_EQ(Scene->GetWaterFadeColour(c.X, 1.0f, 8.0f), c.Alpha << 24) << c.X;

    const uint32 water = Water();
    const int32 lake = Lake(water, 8.0f, 1.0f, 8.0f);
    const GLakePiece& fading = LakeAt(lake).Pieces[2];
    ASSERT_EQ(fading.Parcel, 2);
    EXPECT_EQ(fading.Vertices[8].Position.x, 40.0f);
    EXPECT_EQ(fading.Vertices[8].Color, 127u << 24);

    // The sector opens: every vertex is recomputed.
    Grids->Tiles(2, 0).Flags = kTileOpen;
    Terrain->BuildEdgeKinds();
    Scene->RefreshWaterAlpha();
    EXPECT_EQ(LakeAt(lake).Pieces[2].Vertices[8].Color, 255u << 24);
    Scene->DestroyLake(lake);

    // A border parcel between open ones: the vertices on a parcel's far
    // edges take the alpha of the parcel they lie in, the next one.
    for (int border : {0, 1})
    {
        for (int px = 0; px < 3; ++px)
            Grids->Tiles(px, 0).Flags = px == border ? kTileBorder : kTileOpen;
        Terrain->BuildEdgeKinds();
        const int32 again = Lake(water, 8.0f, 1.0f, 8.0f);
        for (const GLakePiece& piece : LakeAt(again).Pieces)
            for (const GVertexPDT& v : piece.Vertices)
                ASSERT_EQ(v.Color, Scene->GetWaterFadeColour(v.Position.x, v.Position.y, v.Position.z))
                    << "border " << border << " at " << v.Position.x << ", " << v.Position.z;
        Scene->DestroyLake(again);
    }
    Engine->ReleaseWaterMaterial(water);
}

TEST_F(SceneLakesTest, WithoutATerrainALakeIsEmptyAndAlphaIsOpaque)
{
    StartEngine();
    MakeScene();
    const uint32 water = Water();
    const int32 lake = Lake(water, 5.0f, 1.0f, 5.0f);
    EXPECT_TRUE(LakeAt(lake).Pieces.IsEmpty());
    EXPECT_EQ(Scene->GetWaterFadeColour(5.0f, 1.0f, 5.0f), 0xFF000000u);
    Scene->DestroyLake(lake);
    Engine->ReleaseWaterMaterial(water);
}
