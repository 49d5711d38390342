// A model of about 7000 triangles (a 60 × 60 grid with one material and a
// closed collision box) packed from its ".4dp" source, and its packed form
// loaded into a prototype on the recording back end (the engine's own cost
// of reading the records and filling the device buffers).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PModel.h"
#include "platform/RecordingDevice.h"

namespace
{
// Holds what a benchmark needs outside its timed loop: a temporary folder, the ".4dp" source
// inside it and an engine. It must outlive the loop, because the destructor deletes the folder
// that Source points into. Engine is null when Initialize fails, yet the source is still written,
// so a benchmark that uses the engine has to check the pointer first.
class Fixture
{
public:
    Fixture()
    {
        char name[] = "/tmp/bench_modelprototype_XXXXXX";
        if (mkdtemp(name) != nullptr)
            Path = name;
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Path.c_str()));
        GetFileSystem().SetSearchPaths(paths, Path.c_str());
        EngineInit::RegisterHandleKinds();
        GEnginePlatform platform = GEnginePlatform::Default();
        auto recording = std::make_shared<Platform::GRecording>();
        // The lambda holds its own shared pointer, so the recording outlives this constructor for
        // as long as the factory is kept.
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
        Engine = new GEngine();
        uint32 width = 0;
        uint32 height = 0;
        if (Engine->Initialize(nullptr, 0, true, true, nullptr, false, false, width, height) != 0)
        {
            Engine->Release();
            Engine = nullptr;
        }
        Source = Path + "/grid.4dp";
        WriteSource();
    }
    ~Fixture()
    {
        // The engine is released while its platform and folder are still in place, the reverse of
        // the set-up order.
        if (Engine != nullptr)
            Engine->Release();
        GEngine::SetPlatform(GEnginePlatform::Default());
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(Path, ignored);
    }

    std::string Path;
    std::string Source;
    GEngine* Engine = nullptr;

private:
    // The grid has 60 × 60 = 3600 vertices and 59 × 59 quads of two triangles, which makes 6962;
    // the box adds 12, for 6974 in all.
    void WriteSource()
    {
        constexpr int side = 60;
        G4DPModel model;
        G4DPNode& grid = model.Nodes[model.Nodes.AddEmpty()];
        grid.Name = "grid";
        grid.Mesh = new G4DPMesh();
        G4DPMesh& mesh = *grid.Mesh;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // The height cycles through 0 to 0.4 so that the surface is not flat: x = 2, y = 1
                // gives 17 % 5 = 2, a height of 0.2.
                mesh.Vertices.Add(GPoint3(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f));
                mesh.TexCoords.Add(GTexCoords(float(x) / side, float(y) / side));
            }
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x)
            {
                // Vertices lie row by row, so x = 2, y = 1 gives a = 62 and the triangles 62, 63,
                // 122 and 63, 123, 122.
                const uint32 a = uint32(y * side + x);
                const uint32 quads[2][3] = {{a, a + 1, a + side}, {a + 1, a + side + 1, a + side}};
                for (const auto& corners : quads)
                {
                    G4DPFace face;
                    // One index serves both arrays because each vertex was added together with its
                    // texture coordinate.
                    for (int c = 0; c < 3; ++c)
                        face.Vertices[c] = face.TexCoords[c] = corners[c];
                    face.SmoothingGroup = 1;
                    mesh.Faces.Add(face);
                }
            }
        G4DPMaterialData material;
        material.Name = "grid.mtl";
        mesh.Materials.Add(material);

        // A closed box whose triangles face outwards.
        static const uint32 faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        G4DPNode& box = model.Nodes[model.Nodes.AddEmpty()];
        box.Name = "*collision";
        box.Mesh = new G4DPMesh();
        // The bits of i choose the corner: 4 for x, 2 for y, 1 for z, so corner 5 is (30, 0, 1).
        // The face table above depends on this numbering.
        for (int i = 0; i < 8; ++i)
            box.Mesh->Vertices.Add(GPoint3(i & 4 ? 30.0f : 0.0f, i & 2 ? 30.0f : 0.0f, i & 1 ? 1.0f : -1.0f));
        for (const auto& corners : faces)
        {
            G4DPFace face;
            for (int c = 0; c < 3; ++c)
                face.Vertices[c] = corners[c];
            box.Mesh->Faces.Add(face);
        }
        GRTTI::SaveVariablesAsText(Source.c_str(), model, GRTTIUnits());
    }
};

void PackModelSource(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
    {
        GStreamBuffer out;
        PackModel(out, fixture.Source.c_str());
        benchmark::DoNotOptimize(out.GetSize());
    }
    state.SetLabel("7000 triangles");
}
BENCHMARK(PackModelSource)->Unit(benchmark::kMillisecond);

void LoadPackedModel(benchmark::State& state)
{
    Fixture fixture;
    if (fixture.Engine == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    GStreamBuffer packed;
    PackModel(packed, fixture.Source.c_str());
    for (auto _ : state)
    {
        // Each pass has to read the same packed bytes from their beginning.
        packed.Rewind();
        GPModel model(0);
        model.LoadPackedModelFile("", "", packed, 1.0f, false);
        model.Release();
        benchmark::DoNotOptimize(model.Nodes.GetCount());
    }
    state.SetLabel("7000 triangles");
}
BENCHMARK(LoadPackedModel)->Unit(benchmark::kMillisecond);
} // namespace
