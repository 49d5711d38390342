// Static decals: the rectangle from texture and orientation, the texture
// coordinates of the eight orientations as the parcel blocks lay them, the
// inclusive hit test, outlines in the scene, dirty marking, material
// references and the refusal of positions off the map.

#include <climits>
#include <vector>

#include "core/base/Error.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// Builds a small terrain over a test site, then creates, moves, selects and destroys decals and
// reads the results back. A decal's rectangle is known as soon as it is created or updated, at 32
// texels to a cell; the parcel blocks and their vertices follow at the next Refresh, which also
// clears the dirty rectangle. The site records what the terrain takes from it, material references
// and outline rectangles, and both must be given back. Texture sizes and alpha modes are therefore
// set before the decals that use them, and blocks are read after a Refresh.
constexpr uint32 kDecal = 50;  // 96 x 64 texels
constexpr uint32 kSquare = 51; // 64 x 64
constexpr uint32 kNarrow = 52; // 16 x 64: no whole cell across

class StaticDecalsTest : public testing::Test
{
protected:
    StaticDecalsTest() : Grids(32, 32)
    {
        // The sizes must be in place before CreateDecal, which derives the rectangle from them: 96
        // / 32 = 3 cells by 64 / 32 = 2, while 16 / 32 rounds down to 0.
        Site.TextureSizes[kDecal] = {96, 64};
        Site.TextureSizes[kSquare] = {64, 64};
        Site.TextureSizes[kNarrow] = {16, 64};
        Site.Available["tiles/ground_1.mat"] = 10;
        Terrain = std::make_unique<GTerrain>(Site, 32, 32, 2);
        Grids.GiveTo(*Terrain);
        Terrain->SetLayerMaterial(0, "tiles/ground");
        // Leaves nothing dirty, so that a dirty rectangle seen in a test comes from its decals
        // alone.
        Terrain->Refresh();
    }

    struct Rect
    {
        int X0, Z0, X1, Z1;
        bool operator==(const Rect&) const = default;
    };
    // An index without a decal gives -99 on every side, so that a comparison fails where a null
    // pointer would crash.
    Rect RectOf(GDecalIndex index) const
    {
        const GDecalProp* d = Terrain->GetDecal(index);
        return d == nullptr ? Rect{-99, -99, -99, -99} : Rect{d->X0, d->Z0, d->X1, d->Z1};
    }
    // The decal block's vertices of parcel (0, 0) by position.
    const GParcelBlock* DecalBlock() const
    {
        // Looks in the first parcel alone, cells 0 to 15 each way, and stops at the first decal
        // block; a test using it keeps one decal there at a time.
        for (const GParcelBlock& block : Terrain->GetParcelBlocks(0, 0)->GetBlocks())
            if (block.Kind == kBlockDecal)
                return &block;
        return nullptr;
    }
    // Finds the decal vertex exactly at a grid position. On false, u and v are left unset, so
    // callers assert the result before reading them.
    bool UVAt(int x, int z, float& u, float& v) const
    {
        const GParcelBlock* block = DecalBlock();
        if (block == nullptr)
            return false;
        const auto& vertices = Terrain->GetParcelBlocks(0, 0)->GetVertices();
        for (int i = block->FirstVertex; i < block->FirstVertex + block->VertexCount; ++i)
            if (vertices[size_t(i)].X == x && vertices[size_t(i)].Z == z)
            {
                u = vertices[size_t(i)].U;
                v = vertices[size_t(i)].V;
                return true;
            }
        return false;
    }

    // Members are destroyed in reverse order, so the terrain goes before the site it hands its
    // references back to.
    TestTerrainSite Site;
    TestTerrainGrids Grids;
    std::unique_ptr<GTerrain> Terrain;
};
} // namespace

// The near corner is the position less half the size, rounded down: 3 cells across at x = 10 start
// at 10 - 1 = 9 and end at 9 + 3 = 12. Odd directions swap the two sides first.
TEST_F(StaticDecalsTest, RectangleFollowsTextureAndQuarterTurns)
{
    const struct Case
    {
        uint32 Material;
        int X, Z, Dir;
        Rect Expected;
    } cases[] = {
        {kDecal, 10, 10, 0, {9, 9, 12, 11}}, // 3 x 2 cells
        {kDecal, 10, 10, 1, {9, 9, 11, 12}}, // a quarter turn: 2 x 3
        {kDecal, 10, 10, 4, {9, 9, 12, 11}}, // a half turn keeps the sides
        {kDecal, 10, 10, 7, {9, 9, 11, 12}},
        {kSquare, 0, 0, 0, {-1, -1, 1, 1}},  // may reach past the map
        {kNarrow, 10, 10, 0, {10, 9, 10, 11}}, // empty: nothing across
    };
    for (const Case& c : cases)
    {
        const GDecalIndex index = Terrain->CreateDecal(c.Material, c.X, c.Z, 0, c.Dir);
        EXPECT_EQ(RectOf(index), c.Expected) << "material " << c.Material << " dir " << c.Dir;
        // Frees the slot and drops the decal, so that each case starts from an empty terrain.
        Terrain->DestroyDecal(index);
    }
}

TEST_F(StaticDecalsTest, EightOrientationsMapTheTextureCorners)
{
    // A 3 x 2 decal at cells 2..4, 2..3; the corners (x0, z0), (x1, z0) and
    // (x0, z1) of its rectangle tell every orientation apart.
    const struct Case
    {
        int Dir;
        // The digits name the corner: 10 is (x1, z0), 01 is (x0, z1). With an even Dir u changes
        // along x and v along z; with an odd one they trade axes. Dir 1 goes from (0, 0) to (0, 1)
        // along x, so v follows x, which is why odd directions also swap the rectangle's sides.
        float U00, V00, U10, V10, U01, V01;
    } cases[] = {
        {0, 0, 1, 1, 1, 0, 0}, {1, 0, 0, 0, 1, 1, 0}, {2, 1, 0, 0, 0, 1, 1}, {3, 1, 1, 1, 0, 0, 1},
        {4, 1, 1, 0, 1, 1, 0}, {5, 1, 0, 1, 1, 0, 0}, {6, 0, 0, 1, 0, 0, 1}, {7, 0, 1, 0, 0, 1, 1},
        {9, 0, 0, 0, 0, 0, 0}, // not an orientation: all zero
    };
    for (const Case& c : cases)
    {
        const GDecalIndex index = Terrain->CreateDecal(kDecal, 3, 3, 0, c.Dir);
        // The vertices exist only once the parcel is rebuilt; this also replaces the block of the
        // case before.
        Terrain->Refresh();
        const GDecalProp& d = *Terrain->GetDecal(index);
        float u, v;
        ASSERT_TRUE(UVAt(d.X0, d.Z0, u, v)) << c.Dir;
        EXPECT_EQ(u, c.U00) << "dir " << c.Dir;
        EXPECT_EQ(v, c.V00) << "dir " << c.Dir;
        ASSERT_TRUE(UVAt(d.X1, d.Z0, u, v)) << c.Dir;
        EXPECT_EQ(u, c.U10) << "dir " << c.Dir;
        EXPECT_EQ(v, c.V10) << "dir " << c.Dir;
        ASSERT_TRUE(UVAt(d.X0, d.Z1, u, v)) << c.Dir;
        EXPECT_EQ(u, c.U01) << "dir " << c.Dir;
        EXPECT_EQ(v, c.V01) << "dir " << c.Dir;
        Terrain->DestroyDecal(index);
    }
}

TEST_F(StaticDecalsTest, PointTestIncludesTheFarEdges)
{
    const GDecalIndex index = Terrain->CreateDecal(kDecal, 10, 10, 0, 0); // 9..12 x 9..11
    EXPECT_EQ(index, 0) << "slot 0 is a valid decal";
    const struct
    {
        float X, Z;
        bool Inside;
    } points[] = {{9.0f, 9.0f, true},   {12.0f, 11.0f, true}, {10.5f, 10.0f, true},
                  {8.99f, 10.0f, false}, {12.01f, 10.0f, false}, {10.0f, 11.01f, false}};
    for (const auto& p : points)
        EXPECT_EQ(Terrain->IsPointInDecal(index, p.X, p.Z), p.Inside) << p.X << ", " << p.Z;
    // The point lies inside decal 0, so the false can come only from the index.
    EXPECT_FALSE(Terrain->IsPointInDecal(1, 10.0f, 10.0f)) << "a free slot";
    EXPECT_FALSE(Terrain->IsPointInDecal(-1, 10.0f, 10.0f));
}

TEST_F(StaticDecalsTest, ChangesMarkOldAndNewCellsDirty)
{
    int x0, z0, x1, z1;
    const GDecalIndex index = Terrain->CreateDecal(kDecal, 10, 10, 0, 0);
    ASSERT_TRUE(Terrain->GetDirtyRect(x0, z0, x1, z1));
    // The dirty rectangle excludes its end, so it reaches one past the decal's far edges: 12 + 1 =
    // 13 and 11 + 1 = 12.
    EXPECT_EQ((Rect{x0, z0, x1, z1}), (Rect{9, 9, 13, 12}));
    Terrain->Refresh();

    Terrain->UpdateDecal(index, 20, 3, 24, 1); // x, order, z, dir
    const GDecalProp& d = *Terrain->GetDecal(index);
    EXPECT_EQ(d.X, 20);
    EXPECT_EQ(d.Z, 24);
    EXPECT_EQ(d.Order, 3);
    EXPECT_EQ(RectOf(index), (Rect{19, 23, 21, 26}));
    ASSERT_TRUE(Terrain->GetDirtyRect(x0, z0, x1, z1));
    // The decal now spans 19..21 by 23..26. The union starts at the old corner (9, 9) and ends at
    // 21 + 1 = 22 and 26 + 1 = 27; without the old cells the decal would stay drawn where it was.
    EXPECT_EQ((Rect{x0, z0, x1, z1}), (Rect{9, 9, 22, 27})) << "old and new rectangles";
    Terrain->Refresh();

    Terrain->SetDecalSelected(index, 0); // unchanged: nothing to do
    EXPECT_FALSE(Terrain->GetDirtyRect(x0, z0, x1, z1));
    Terrain->SetDecalSelected(index, 1);
    EXPECT_TRUE(Terrain->GetDirtyRect(x0, z0, x1, z1));
    Terrain->Refresh();
    Terrain->DestroyDecal(index);
    EXPECT_TRUE(Terrain->GetDirtyRect(x0, z0, x1, z1));
}

TEST_F(StaticDecalsTest, OpaqueDecalsHideTheLayersAndSelectionHighlights)
{
    Site.Alpha[kSquare] = 2; // blends: hides nothing
    // Created with orders 1, 0 and 2, so that the block order below shows sorting by order and not
    // by creation.
    Terrain->CreateDecal(kDecal, 8, 8, 1, 0);
    Terrain->CreateDecal(kSquare, 4, 4, 0, 0);
    const GDecalIndex selected = Terrain->CreateDecal(kSquare, 12, 4, 2, 0);
    Terrain->SetDecalSelected(selected, 1);
    Terrain->Refresh();
    const std::vector<GParcelBlock>& blocks = Terrain->GetParcelBlocks(0, 0)->GetBlocks();
    // One base layer and three decal blocks. The two squares share a material but stay apart: the
    // opaque decal lies between them in order, and their highlights differ.
    ASSERT_EQ(blocks.size(), 4u);
    // 256 cells less the 6 under the opaque decal.
    EXPECT_EQ(blocks[0].Kind, kBlockBaseLayer);
    EXPECT_EQ(blocks[0].PrimitiveCount, 2 * (256 - 6));
    // By order: the blending square, the opaque decal, the selected square.
    EXPECT_EQ(blocks[1].Material, kSquare);
    EXPECT_EQ(blocks[1].Highlight, 0);
    EXPECT_EQ(blocks[2].Material, kDecal);
    // Two triangles for each of its 3 x 2 cells, the same 6 cells missing from the base layer.
    EXPECT_EQ(blocks[2].PrimitiveCount, 12);
    EXPECT_EQ(blocks[3].Material, kSquare);
    EXPECT_EQ(blocks[3].Highlight, 1);
}

TEST_F(StaticDecalsTest, OutlinesFollowTheFineGridFlag)
{
    const GDecalIndex before = Terrain->CreateDecal(kDecal, 10, 10, 0, 0);
    // -1 stands for no outline; otherwise the field is the key of a rectangle in the site.
    EXPECT_EQ(Terrain->GetDecal(before)->Outline, -1);
    // Turning the flag on outlines decals that already exist; the one created afterwards gets its
    // outline at once.
    Terrain->SetRenderFlags(kDefaultRenderFlags | kRenderFineGrid);
    const int outline = Terrain->GetDecal(before)->Outline;
    ASSERT_GE(outline, 0);
    EXPECT_EQ(Site.Rects[outline].Colour, 0xFF40FFu);
    EXPECT_EQ(Site.Rects[outline].X1, 12);

    const GDecalIndex after = Terrain->CreateDecal(kSquare, 20, 20, 0, 0);
    ASSERT_GE(Terrain->GetDecal(after)->Outline, 0);
    Terrain->SetDecalSelected(before, 1);
    EXPECT_EQ(Site.Rects[outline].Colour, 0xFFAAFFu);
    Terrain->UpdateDecal(before, 5, 0, 5, 0);
    // The 3 cells around x = 5 start at 5 - 1 = 4.
    EXPECT_EQ(Site.Rects[outline].X0, 4);
    EXPECT_EQ(Terrain->GetDecal(before)->Outline, outline) << "moved, not remade";

    Terrain->DestroyDecal(after);
    EXPECT_EQ(Site.Rects.size(), 1u);
    Terrain->SetRenderFlags(kDefaultRenderFlags);
    EXPECT_TRUE(Site.Rects.empty());
    EXPECT_EQ(Terrain->GetDecal(before)->Outline, -1);
}

TEST_F(StaticDecalsTest, MaterialReferencesLiveAsLongAsTheDecals)
{
    // The parcel blocks hold references of their own until rebuilt.
    const int held = Site.HeldReferences();
    const GDecalIndex a = Terrain->CreateDecal(kDecal, 10, 10, 0, 0);
    Terrain->CreateDecal(kSquare, 20, 20, 0, 0);
    Terrain->CreateDecal(kSquare, 24, 20, 0, 0);
    Terrain->Refresh();
    // Both squares lie in parcel (1, 1), at 19..21 and 23..25 in x, so one block with one
    // reference serves them: 2 + 1 = 3.
    const int squares = Site.References[kSquare];
    EXPECT_EQ(squares, 3) << "two decals and their one merged block";
    Terrain->DestroyDecal(a);
    // Must not release the material a second time, or the count would fall below what the parcel
    // blocks still hold.
    Terrain->DestroyDecal(a);  // freed: ignored
    Terrain->DestroyDecal(77); // never used: ignored
    // Needed before counting: the old blocks keep their material references until they are
    // rebuilt.
    Terrain->Refresh();
    EXPECT_EQ(Site.References[kDecal], 0);
    EXPECT_EQ(Site.References[kSquare], squares);
    Terrain->ClearDecals();
    Terrain->Refresh();
    EXPECT_EQ(Site.References[kSquare], 0);
    EXPECT_EQ(Site.HeldReferences(), held);
    EXPECT_EQ(Terrain->GetDecal(0), nullptr);
    // And the terrain's end drops what is left.
    Terrain->SetRenderFlags(kDefaultRenderFlags | kRenderFineGrid);
    Terrain->CreateDecal(kSquare, 20, 20, 0, 0);
    Terrain->Refresh();
    Terrain.reset();
    EXPECT_EQ(Site.References[kSquare], 0);
    EXPECT_TRUE(Site.Rects.empty());
}

TEST_F(StaticDecalsTest, PositionsOffTheMapAreRefusedBeforeAnythingChanges)
{
    // A decal that must come through every refused call unchanged.
    const GDecalIndex kept = Terrain->CreateDecal(kDecal, 10, 10, 0, 0);
    Terrain->Refresh();
    const int references = Site.References[kDecal];
    struct Case
    {
        // The extreme values have to be refused before the rectangle is computed, since adding the
        // size to INT_MAX would overflow. 8193 is the first coordinate past the limit in either
        // direction.
        int X, Z;
    } cases[] = {{INT_MAX, 10}, {10, INT_MIN}, {INT_MIN, INT_MAX}, {8193, 0}, {0, -8193}};
    for (const Case& c : cases)
    {
        EXPECT_THROW(Terrain->CreateDecal(kDecal, c.X, c.Z, 0, 0), GError) << c.X << ", " << c.Z;
        EXPECT_THROW(Terrain->UpdateDecal(kept, c.X, 0, c.Z, 0), GError) << c.X << ", " << c.Z;
    }
    EXPECT_EQ(Site.References[kDecal], references);
    // The refused creations took no slot; the next free one is still 1.
    EXPECT_EQ(Terrain->GetDecal(1), nullptr);
    EXPECT_EQ(RectOf(kept), (Rect{9, 9, 12, 11}));
    int x0, z0, x1, z1;
    EXPECT_FALSE(Terrain->GetDirtyRect(x0, z0, x1, z1));
    // Off the map within the reach: kept, and nothing on the map is dirty.
    const GDecalIndex far = Terrain->CreateDecal(kDecal, -8192, 8192, 0, 0);
    EXPECT_EQ(RectOf(far), (Rect{-8193, 8191, -8190, 8193}));
    EXPECT_FALSE(Terrain->GetDirtyRect(x0, z0, x1, z1));
}
