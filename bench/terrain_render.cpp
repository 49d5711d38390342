// The terrain's drawing on a 256 x 256 map with five ground layers and
// flora at a fixed camera: the CPU cost of a frame (block building and
// submission) on the recording back end with logging off, the same frame on
// OpenGL (headless), the first build of every parcel's blocks, and the
// rebuild of one parcel after an edit. Goals: a frame under 1 ms of CPU on
// the recording back end; a one-parcel edit rebuilt under 0.5 ms.

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchEngine.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "tools/terraincontent/TerrainContent.h"

namespace
{
constexpr int kSide = 256;

// The engine (recording or OpenGL), a scene and the generated terrain with
// the project's layer materials and flora, culled for a camera at the near
// edge looking into the map.
class TerrainFixture
{
public:
    explicit TerrainFixture(std::shared_ptr<Platform::GRecording> recording) : Bench(std::move(recording))
    {
        if (Bench.Engine == nullptr)
            return;
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Bench.Folder.Path.c_str());
        Bench.Engine->SetCacheDirectory((Bench.Folder.Path + "/cache").c_str());
        Scene = static_cast<GScene*>(Bench.Engine->CreateScene(false));
        const GColor sun(1.0f, 1.0f, 1.0f, 1.0f);
        Scene->SetSun(&sun, 0.8f, -0.9f);
        Terrain = Scene->CreateTerrain(kSide, kSide, 2);
        GField<float> heights, fine, water;
        GField<uint32> colours;
        GLayerWeightGrid layers;
        GField<GTile> tiles;
        GField<uint8> flags;
        MakeTerrainHeights(heights, kSide);
        MakeTerrainLayers(heights, layers);
        fine.Resize(2 * kSide + 1, 2 * kSide + 1, 0, 0, true, 0);
        colours.Resize(kSide + 1, kSide + 1, 0, 0, true, 0xFF);
        water.Resize(kSide + 1, kSide + 1, 0, 0, true, 0);
        tiles.Resize(kSide / 16, kSide / 16, 0, 0, true, 0);
        for (int z = 0; z < kSide / 16; ++z)
            for (int x = 0; x < kSide / 16; ++x)
                tiles(x, z).Flags = kTileOpen;
        flags.Resize(2 * kSide, 2 * kSide, 0, 0, true, 0);
        Terrain->SetGrids(heights, fine, colours, layers, tiles, water, flags);
        Terrain->BuildEdgeKinds();
        for (int layer = 0; layer < kGroundKinds; ++layer)
        {
            const std::string name = kGroundKindNames[layer];
            Terrain->SetLayerMaterial(layer, ("tiles/" + name).c_str());
            if (layer >= 1)
                Terrain->SetFloraModel(layer - 1, ("flora/" + name).c_str(), 1.0f / 150.0f);
        }
        Terrain->Refresh();
        View = std::make_unique<GViewport>(nullptr, 0, 0, 1024, 768);
        View->SetProjection(1.5707964f, 1.0f, 150.0f);
        View->SetCamera(GVector3(128.0f, 30.0f, 20.0f), 0.0f, 0.5f, 0.0f);
        GArray<GPlane> planes;
        View->GetFrustumPlanes(planes);
        Terrain->CullParcels(GVector3(128.0f, 30.0f, 20.0f), planes);
        Scene->PrepareLights(View.get());
    }
    ~TerrainFixture()
    {
        if (Scene != nullptr)
        {
            Scene->DestroyTerrain();
            Scene->Release();
        }
    }
    void Frame()
    {
        Platform::GDevice& device = *Bench.Engine->GetDevice();
        device.BeginScene();
        Terrain->Render(*View, 0);
        Terrain->RenderFlora(*View);
        Bench.Engine->FlushRenderBlocks();
        device.EndScene();
    }

    BenchEngine Bench;
    GScene* Scene = nullptr;
    GTerrain* Terrain = nullptr;
    std::unique_ptr<GViewport> View;
};

void BM_FrameRecording(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false;
    TerrainFixture fixture(recording);
    if (fixture.Terrain == nullptr)
        return state.SkipWithError("no engine on the recording back end");
    fixture.Frame(); // flora caches and static buffers are made once
    for (auto _ : state)
        fixture.Frame();
}
BENCHMARK(BM_FrameRecording)->Unit(benchmark::kMicrosecond);

void BM_FrameOpenGL(benchmark::State& state)
{
    if (!HaveGL())
        return state.SkipWithError("no OpenGL context");
    TerrainFixture fixture(nullptr);
    if (fixture.Terrain == nullptr)
        return state.SkipWithError("no engine on OpenGL");
    fixture.Frame();
    for (auto _ : state)
    {
        fixture.Frame();
        fixture.Bench.Engine->GetDevice()->Present();
    }
}
BENCHMARK(BM_FrameOpenGL)->Unit(benchmark::kMillisecond);

void BM_BuildAllParcelBlocks(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false;
    TerrainFixture fixture(recording);
    if (fixture.Terrain == nullptr)
        return state.SkipWithError("no engine on the recording back end");
    for (auto _ : state)
    {
        fixture.Terrain->InvalidateLodMap();
        fixture.Terrain->Refresh();
    }
}
BENCHMARK(BM_BuildAllParcelBlocks)->Unit(benchmark::kMillisecond);

void BM_EditOneParcel(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false;
    TerrainFixture fixture(recording);
    if (fixture.Terrain == nullptr)
        return state.SkipWithError("no engine on the recording back end");
    for (auto _ : state)
    {
        // A brush inside parcel (5, 5): its vertices and one ring.
        fixture.Terrain->InvalidateRect(84, 84, 87, 87);
        fixture.Terrain->Refresh();
    }
}
BENCHMARK(BM_EditOneParcel)->Unit(benchmark::kMicrosecond);
} // namespace
