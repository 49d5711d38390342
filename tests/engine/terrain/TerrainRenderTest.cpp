// The terrain's passes on the recording back end, drawn through a real
// scene: render flags, the whole-map switch, border lines, coarse parcels
// and the LOD map, the shadow and distance passes, and the stop on an
// unknown mode.

#include <algorithm>
#include <filesystem>
#include <compare>
#include <map>
#include <ostream>

#include "engine/SceneTestSupport.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// What one draw was: primitive type, vertices and primitives.
struct Draw
{
    int64 Type, Vertices, Primitives;
    auto operator<=>(const Draw&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Draw& d)
{
    return out << "{type " << d.Type << " " << d.Vertices << " verts " << d.Primitives << " prims}";
}

class TerrainRenderTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        // The passes bind the project's shaders, compiled on first use.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
        Engine->SetOption(kMaterialOption33, 0); // border lines shown
        MakeScene();
        Now = 5.0; // a LOD stamp of 0 would mean "current"
    }
    void TearDown() override
    {
        if (Scene != nullptr && Scene->GetTerrain() != nullptr)
            Scene->DestroyTerrain();
        SceneTestBase::TearDown();
    }
    // A 64 x 64 terrain (4 x 4 parcels): the outer ring closed, the inner
    // four open, every parcel seen.
    GTerrain& MakeTerrain()
    {
        Terrain = Scene->CreateTerrain(64, 64, 2);
        Grids = std::make_unique<TestTerrainGrids>(64, 64);
        for (int pz = 0; pz < 4; ++pz)
            for (int px = 0; px < 4; ++px)
                Grids->Tiles(px, pz).Flags = (px == 0 || px == 3 || pz == 0 || pz == 3) ? kTileBorder : kTileOpen;
        FillRandomHeights(Grids->Heights, 3, 2.0f);
        Grids->GiveTo(*Terrain);
        Terrain->BuildEdgeKinds();
        Terrain->Refresh();
        Terrain->MarkAllParcelsVisible();
        View = this->SceneTestBase::View(GVector3(32.0f, 40.0f, 32.0f), 0.0f, 1.2f);
        return *Terrain;
    }
    // The draws of one Render call, counted by kind.
    std::map<Draw, int> Render(int mode)
    {
        Recording->ClearCalls();
        Terrain->Render(*View, mode);
        std::map<Draw, int> draws;
        for (const Platform::GDeviceCall* call : Recording->Named("DrawIndexedPrimitive"))
            ++draws[Draw{call->Args[0], call->Args[3], call->Args[5]}];
        return draws;
    }

    GTerrain* Terrain = nullptr;
    std::unique_ptr<TestTerrainGrids> Grids;
    std::unique_ptr<GViewport> View;
};

const Draw kFullParcel{D3DPT_TRIANGLELIST, 289, 512};
const Draw kCoarseParcel{D3DPT_TRIANGLELIST, 25, 32};
const Draw kEdgeLine{D3DPT_LINELIST, 17, 16};
} // namespace

TEST_F(TerrainRenderTest, RenderFlagsChooseWhatIsDrawn)
{
    MakeTerrain();
    // Every parcel touches the open area (the corners diagonally): 16 parcel
    // blocks, and the eight closed side parcels draw their border line.
    struct Case
    {
        uint32 Flags;
        std::map<Draw, int> Expected;
    } cases[] = {
        {kDefaultRenderFlags, {{kFullParcel, 16}, {kEdgeLine, 8}}},
        {0, {{kEdgeLine, 8}}},
        {kDefaultRenderFlags | kRenderNoBorderLines, {{kFullParcel, 16}}},
        {kRenderDraw, {{kFullParcel, 16}, {kEdgeLine, 8}}}, // the lit fallback
        {kDefaultRenderFlags | kRenderOutlines,
         {{kFullParcel, 16}, {kEdgeLine, 8}, {Draw{D3DPT_LINELIST, 289, 32}, 16}}},
        {kDefaultRenderFlags | kRenderFineGrid,
         {{kFullParcel, 16}, {kEdgeLine, 8}, {Draw{D3DPT_LINELIST, 33 * 33, 2048}, 16}}},
    };
    for (const Case& c : cases)
    {
        Terrain->SetRenderFlags(c.Flags);
        EXPECT_EQ(Render(0), c.Expected) << std::hex << c.Flags;
    }
    // Engine option 33 (on by default) hides the border lines too.
    Terrain->SetRenderFlags(kDefaultRenderFlags);
    Engine->SetOption(kMaterialOption33, 1);
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 16}}));
}

TEST_F(TerrainRenderTest, DrawnParcelsFollowTheEdgeKindsOrTheWholeMapSwitch)
{
    MakeTerrain();
    // Only the middle column open: the side columns are closed with two
    // open neighbours or none.
    Grids->SetAllTiles(kTileBorder);
    for (int pz = 0; pz < 4; ++pz)
        Grids->Tiles(1, pz).Flags = kTileOpen;
    Grids->Tiles(3, 0).Flags = 0;
    Terrain->BuildEdgeKinds();
    ASSERT_EQ(Terrain->GetParcel(2, 1).EdgeKind, uint32(kEdgeLeft));
    ASSERT_EQ(Terrain->GetParcel(3, 1).EdgeKind, uint32(kEdgeClosed));
    // Parcels drawn: column 1 (4), columns 0 and 2 (8); column 3 has none.
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 12}, {kEdgeLine, 8}}));
    Terrain->SetDrawWholeMap(true); // tiles with any flag: all but (3, 0)
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 15}, {kEdgeLine, 8}}));

    // A closed parcel between two open ones draws both edge lines.
    Terrain->SetDrawWholeMap(false);
    Grids->SetAllTiles(kTileBorder);
    Grids->Tiles(0, 1).Flags = Grids->Tiles(2, 1).Flags = kTileOpen;
    Terrain->BuildEdgeKinds();
    ASSERT_EQ(Terrain->GetParcel(1, 1).EdgeKind, uint32(kEdgeLeft | kEdgeRight));
    Terrain->SetRenderFlags(0);
    Recording->ClearCalls();
    Terrain->Render(*View, 0);
    int linesOfParcel = 0;
    for (const Platform::GDeviceCall* call : Recording->Named("DrawIndexedPrimitive"))
        linesOfParcel += call->Args[0] == D3DPT_LINELIST ? 1 : 0;
    // (1, 1) two, (0, 0), (2, 0), (0, 2), (2, 2) one each (near or far),
    // (3, 1) one (left).
    EXPECT_EQ(linesOfParcel, 7);
}

TEST_F(TerrainRenderTest, FarParcelsUseTheLodMapOnlyWhenItIsCurrent)
{
    MakeTerrain();
    for (int px = 0; px < 4; ++px)
        Terrain->GetParcel(px, 3).Far = 1; // the far row, no seams
    Terrain->SetRenderFlags(kDefaultRenderFlags | kRenderFarLodMap | kRenderNoBorderLines);
    // Stale since construction: all full detail.
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 16}}));
    EXPECT_EQ(Render(1), (std::map<Draw, int>{{kFullParcel, 16}}));

    // The rebuild draws every parcel at full detail (not from the material
    // it has just released), then far parcels draw from the new map.
    Recording->ClearCalls();
    Terrain->UpdateLodMap();
    int coarseDuringRebuild = 0, fullDuringRebuild = 0;
    for (const Platform::GDeviceCall* call : Recording->Named("DrawIndexedPrimitive"))
    {
        coarseDuringRebuild += call->Args[5] == 32 ? 1 : 0;
        fullDuringRebuild += call->Args[5] == 512 ? 1 : 0;
    }
    EXPECT_EQ(coarseDuringRebuild, 0);
    EXPECT_EQ(fullDuringRebuild, 16);
    ASSERT_NE(Terrain->GetLodMaterial(), 0u);
    Terrain->MarkAllParcelsVisible();
    for (int px = 0; px < 4; ++px)
    {
        Terrain->GetParcel(px, 3).Far = 1;
        Terrain->GetParcel(px, 3).SeamMask = 0;
    }
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 12}, {kCoarseParcel, 4}}));
    EXPECT_EQ(Render(2), (std::map<Draw, int>{{kFullParcel, 12}, {kCoarseParcel, 4}}));
    // A seamed far parcel draws the split patch: 64 + 12 per side.
    Terrain->GetParcel(1, 3).SeamMask = 4;
    EXPECT_EQ(Render(1)[(Draw{D3DPT_TRIANGLELIST, 289, 76})], 1);
    // An edit makes the map stale again.
    Terrain->InvalidateRect(0, 0, 2, 2);
    EXPECT_EQ(Render(1), (std::map<Draw, int>{{kFullParcel, 16}}));
}

TEST_F(TerrainRenderTest, CellFlagAndGridOverlays)
{
    MakeTerrain();
    Terrain->SetRenderFlags(kDefaultRenderFlags | kRenderNoBorderLines);
    Terrain->SetCellFlagOverlay(true);
    EXPECT_TRUE(Terrain->IsCellFlagOverlayOn());
    std::vector<uint8> grid(65 * 65, 200);
    Terrain->SetOverlayGrid(grid.data());
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 16 + 16}, {Draw{D3DPT_TRIANGLELIST, 1089, 2048}, 16}}));
    Terrain->SetCellFlagOverlay(false);
    Terrain->SetOverlayGrid(nullptr);
    EXPECT_EQ(Render(0), (std::map<Draw, int>{{kFullParcel, 16}}));
}

TEST_F(TerrainRenderTest, UnsupportedModeStops)
{
    MakeTerrain();
    Terrain->RenderLayer2(*View, 1);
    Terrain->RenderLayer2(*View, 2);
    EXPECT_DEATH(Terrain->Render(*View, 3), "Unsupported render mode");
    EXPECT_DEATH(Terrain->RenderLayer2(*View, 4), "Unsupported render mode");
}
