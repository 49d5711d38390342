// The scene's per-frame cost: PrepareFrame and RenderViewport of one
// viewport over a 256 x 256 terrain with 0, 500 and 2,000 dynamic model
// instances and 8 lights (the sun and seven omni lights) on the recording
// back end, which counts the scene's own CPU time; and whole frames per
// second through the primary render target on OpenGL (headless).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEngine.h"
#include "core/dstruct/RTTI.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/model/ModelSource.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr int kTerrainCells = 256;
constexpr int kOmniLights = 7;

// A prototype of one small box node, written and loaded through the cache.
uint32 BoxPrototype(GEngine& engine, const std::string& folder)
{
    G4DPModel model;
    G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
    node.Name = "box";
    node.Mesh = new G4DPMesh();
    for (int i = 0; i < 8; ++i)
        node.Mesh->Vertices.Add(GPoint3(i & 4 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 1 ? 0.5f : -0.5f));
    const uint32 faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (const auto& f : faces)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = f[c];
        face.SmoothingGroup = 1;
        node.Mesh->Faces.Add(face);
    }
    for (int i = 0; i < 8; ++i)
        node.Mesh->TexCoords.Add(GTexCoords(0.0f, 0.0f));
    G4DPMaterialData material;
    material.Name = "box.mtl";
    node.Mesh->Materials.Add(material);
    if (!GRTTI::SaveVariablesAsText((folder + "/box.4dp").c_str(), model, GRTTIUnits()))
        return 0;
    uint32 handle = 0;
    return engine.LoadModelPrototype(handle, "box.4dp", 1.0f, nullptr, 0, false);
}

// The scene of the benchmark: terrain, models spread over it, lights.
struct BenchScene
{
    BenchScene(GEngine& engine, const std::string& folder, int models)
    {
        Scene = static_cast<GScene*>(engine.CreateScene(false));
        Scene->CreateTerrain(kTerrainCells, kTerrainCells, 1);
        const uint32 box = BoxPrototype(engine, folder);
        for (int i = 0; i < models && box != 0; ++i)
        {
            GIModel* model = Scene->CreateModel(box, 1);
            model->SetPosition(GVector3(float((i * 37) % kTerrainCells), 0.5f, float((i * 91) % kTerrainCells)));
            Models.push_back(model);
        }
        for (int i = 0; i < kOmniLights; ++i)
            Scene->CreateLight(1.0f, 0.8f, 0.6f, 1.0f, float(32 + i * 28), 3.0f, float(40 + i * 20), 10.0f, 0.04f);
    }
    ~BenchScene()
    {
        for (GIModel* model : Models)
            model->Release();
        Scene->DestroyTerrain();
        Scene->Release();
    }
    GScene* Scene = nullptr;
    std::vector<GIModel*> Models;
};

void Aim(GIViewport& view)
{
    view.SetProjection(1.0471976f, 1.0f, 150.0f);
    view.SetCamera(GVector3(128.0f, 60.0f, 40.0f), 0.0f, 0.6f, 0.0f);
}

void FrameRecording(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false; // the scene's cost, not the log's
    BenchEngine bench(recording);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    BenchScene scene(*bench.Engine, bench.Folder.Path, int(state.range(0)));
    GViewport view(nullptr, 0, 0, 1024, 768);
    Aim(view);
    for (auto _ : state)
    {
        scene.Scene->PrepareFrame(&view);
        scene.Scene->RenderViewport(&view);
    }
    state.counters["models"] = double(state.range(0));
}

void FramesGL(benchmark::State& state)
{
    if (!HaveGL())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    BenchEngine bench(nullptr);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    {
        BenchScene scene(*bench.Engine, bench.Folder.Path, int(state.range(0)));
        GIRenderTarget* target = bench.Engine->GetRenderTarget(0);
        Aim(*target->GetViewport(0));
        for (auto _ : state)
            target->Render(scene.Scene, 0);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
}
} // namespace

BENCHMARK(FrameRecording)->Arg(0)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FramesGL)->Arg(2000)->Unit(benchmark::kMillisecond);
