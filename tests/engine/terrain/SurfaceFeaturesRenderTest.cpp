// The moving surface features on the recording back end: what each draws
// per light pass (dynamic decal batches, the unlit decal pass, track quads,
// strips), with a render site that counts the passes it prepares.

#include <memory>

#include "engine/StartedEngineSupport.h"
#include "engine/render/Viewport.h"
#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// Renders moving features of a terrain through a started engine whose device records its calls,
// and checks which draws come out. The render site passes the engine's own tables on to the
// terrain but answers the light queries itself and logs material preparations, so the number of
// passes is fixed by the fixture. Each test creates its features, clears the recorded calls,
// renders, and takes the draws with Draws(), which empties the record again. The logs in the
// render site are not emptied and add up over a test.
constexpr uint32 kMarker = 70;
constexpr uint32 kPrint = 71;

// Two lights, of which light 0 is the base light, give lit features two passes. The remaining
// Prepare methods do nothing, so what they would set up leaves no trace in a test.
class CountingRenderSite final : public GTerrainRenderSite
{
public:
    explicit CountingRenderSite(GEngine& engine) : Engine(engine) {}
    GBufferTable& GetBufferTable() override { return Engine.GetBufferTable(); }
    GMaterialTable& GetMaterialTable() override { return Engine.GetMaterialTable(); }
    GTextureTable& GetTextureTable() override { return Engine.GetTextureTable(); }
    GModelTable& GetModelTable() override { return Engine.GetModelTable(); }
    GShaderRecords& GetShaderRecords() override { return Engine.GetShaderRecords(); }
    GRenderQueue& GetRenderQueue() override { return Engine.GetRenderQueue(); }
    Platform::GDevice& GetDevice() override { return *Engine.GetDevice(); }
    GIEngine& GetOptions() override { return Engine; }
    float GetModelScale() override { return Engine.GetModelScale(); }
    void RenderOffscreen(uint32, const GTerrainOffscreenPass&) override {}
    int GatherLights(const GBox3&) override { return Lights; }
    bool IsBaseLight(int light) override { return light == 0; }
    // One entry for each call, so the length of the log is the number of lit passes prepared.
    void PrepareMaterial(GRenderBlock&, uint32 material, GViewport&, int light, bool) override
    {
        Prepared.push_back({material, light});
    }
    void PrepareSketch(GRenderBlock&, uint32, GViewport&, int) override {}
    void PrepareTerrainShadow(GRenderBlock&, GViewport&) override {}
    void PrepareOverlay(GRenderBlock&, GViewport&, float) override {}
    void PrepareFlora(GRenderBlock&, GViewport&, int, uint32, bool) override {}
    void SetEdgeFade(bool, const float*) override {}
    void SetSceneFog(bool) override {}
    // Stays at 1 whatever Lights is, which lets a test tell sun-lit features from those drawn once
    // per light.
    int GatherSunLight() override { return 1; }
    int GatherAllLights() override { return Lights; }
    void PrepareUnlitDecal(GRenderBlock&, uint32 material, GViewport&, float bias) override
    {
        Unlit.push_back(material);
        // Keeps the bias of the last call alone.
        Bias = bias;
    }

    GEngine& Engine;
    int Lights = 2;
    std::vector<std::pair<uint32, int>> Prepared;
    std::vector<uint32> Unlit;
    float Bias = 0.0f;
};

struct Draw
{
    int64 Type, Vertices, Primitives;
    bool operator==(const Draw&) const = default;
};

// Lets GoogleTest print a readable draw when a comparison fails.
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Draw& d)
{
    return out << "{type " << d.Type << " " << d.Vertices << " verts " << d.Primitives << " prims}";
}

class SurfaceFeaturesRenderTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        Render = std::make_unique<CountingRenderSite>(*Engine);
        // Set before the terrain is created on this site; the site holds a plain pointer, and the
        // fixture keeps the object alive.
        Site.Render = Render.get();
        Site.TextureSizes[kMarker] = {64, 64};
        Site.TextureSizes[kPrint] = {32, 32};
        Grids = std::make_unique<TestTerrainGrids>(32, 32);
        Grids->SetAllTiles(kTileOpen);
        Terrain = std::make_unique<GTerrain>(Site, 32, 32, 2);
        Grids->GiveTo(*Terrain);
        // Comes after GiveTo, since the edge kinds are built from the tiles the grids bring.
        Terrain->BuildEdgeKinds();
        View = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
        View->SetProjection(1.5707964f, 1.0f, 150.0f);
        // From 30 above the middle of the map a quarter-turn field of view reaches 30 to a side,
        // well past the map's edge 16 away; the pitch is just short of a quarter turn.
        View->SetCamera(GVector3(16.0f, 30.0f, 16.0f), 0.0f, 1.5f, 0.0f);
    }
    void TearDown() override
    {
        // The terrain goes first, while the render site and the engine behind it still exist. Left
        // to the destructor, it would outlive the engine that the base class shuts down here.
        Terrain.reset();
        Render.reset();
        StartedEngineTest::TearDown();
    }
    // The draws since the last call: indexed draws as {type, vertices,
    // primitives}, plain ones as {type, 0, primitives}.
    std::vector<Draw> Draws()
    {
        std::vector<Draw> draws;
        for (const Platform::GDeviceCall& call : Recording->Calls)
            if (call.Name == "DrawIndexedPrimitive")
                draws.push_back({call.Args[0], call.Args[3], call.Args[5]});
            else if (call.Name == "DrawPrimitive")
                draws.push_back({call.Args[0], 0, call.Args[2]});
        Recording->ClearCalls();
        return draws;
    }

    std::unique_ptr<CountingRenderSite> Render;
    TestTerrainSite Site;
    std::unique_ptr<TestTerrainGrids> Grids;
    std::unique_ptr<GTerrain> Terrain;
    std::unique_ptr<GViewport> View;
};
} // namespace

TEST_F(SurfaceFeaturesRenderTest, DecalBatchesDrawOncePerLightOrOnceUnlit)
{
    Terrain->CreateDynamicDecal(kMarker, 10.0f, 10.0f, {});
    GDynamicDecalDesc unlit;
    unlit.Unlit = true;
    Terrain->CreateDynamicDecal(kMarker, 20.0f, 10.0f, unlit);
    Recording->ClearCalls();
    Terrain->RenderDynamicDecals(*View, 0);
    // The lit batch: 16 vertices, 18 triangles, two light passes; the unlit
    // one a single pass.
    EXPECT_EQ(Draws(), (std::vector<Draw>{{D3DPT_TRIANGLELIST, 16, 18}, {D3DPT_TRIANGLELIST, 16, 18},
                                          {D3DPT_TRIANGLELIST, 16, 18}}));
    // The three draws look alike, so the logs tell them apart: two lit preparations, one per
    // light, and one unlit.
    EXPECT_EQ(Render->Prepared.size(), 2u);
    EXPECT_EQ(Render->Unlit, std::vector<uint32>{kMarker});
    EXPECT_FLOAT_EQ(Render->Bias, 6.103515625e-05f);
    Terrain->RenderDynamicDecals(*View, 2);
    EXPECT_TRUE(Draws().empty()) << "nothing is placed on platforms";
}

TEST_F(SurfaceFeaturesRenderTest, TracksDrawTheirVisibleQuadsLitByTheSun)
{
    // An address used as a key into the site's fades, with no model behind it; it must not be
    // dereferenced.
    GIModel* hidden = reinterpret_cast<GIModel*>(0x10);
    const GTrackHandle track = Terrain->CreateTrack(kPrint, 0.25f, 30.0f, 0.5f, 0.5f, hidden);
    Terrain->AddTrackPoint(track, GVector2(5.0f, 5.0f), 0.0f);
    for (int i = 1; i <= 5; ++i)
    {
        // Set before the point is added, because the quad takes its visibility then: by the time
        // of rendering the fade is back at 1, yet the third quad stays out.
        Site.Fades[hidden] = i == 3 ? 0.5f : 1.0f;
        Terrain->AddTrackPoint(track, GVector2(5.0f, 5.0f + float(i)), 0.0f);
    }
    Recording->ClearCalls();
    Terrain->RenderTracks(*View);
    // The first point gives no quad and the next five give one each; without the third, 4 quads of
    // 2 triangles make 8.
    EXPECT_EQ(Draws(), (std::vector<Draw>{{D3DPT_TRIANGLELIST, 0, 8}})) << "four of five quads";
    // A single pass although the site offers two lights: tracks ask for the sun light alone.
    ASSERT_EQ(Render->Prepared.size(), 1u);
    EXPECT_EQ(Render->Prepared[0], (std::pair<uint32, int>{kPrint, 0}));
    // Gone after thirty seconds: nothing drawn.
    Site.SceneMicroseconds = 31000000;
    Terrain->RenderTracks(*View);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(SurfaceFeaturesRenderTest, StripsDrawOneTriangleStripPerLight)
{
    GArray<GVector2> points;
    for (const GVector2& p : {GVector2(0, 0), GVector2(4, 0), GVector2(0, 3)})
        points.Add(p);
    Terrain->CreateDynamicStrip(kMarker, GVector2(10.0f, 10.0f), 0xFFFFFF, points, 1.0f, true);
    Recording->ClearCalls();
    Terrain->RenderLayer2(*View, 0);
    // Three points joined back to the first make 3 segments of 2 triangles, 6 in all; left open
    // they would make 4. The strip is drawn once for each of the two lights.
    EXPECT_EQ(Draws(), (std::vector<Draw>{{D3DPT_TRIANGLESTRIP, 0, 6}, {D3DPT_TRIANGLESTRIP, 0, 6}}));
}
