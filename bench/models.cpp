// Animated model instances: per frame, AdvanceSequence + Update (the frame
// evaluation of a skinned figure with 20 bone nodes driven by curve
// tracks, and its bounds), and the block building of the normal pass (one
// skinned draw with 20 bone matrices, built and dropped undrawn), for 1, 10
// and 100 instances on the recording back end. The per-instance time should stay flat as the count
// grows; the goal is under 5 µs per animated instance per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "core/dstruct/RTTI.h"
#include "engine/model/AnimTracks.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PModel.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"

namespace
{
// Figure uses this both to create the bone nodes and to fill the body's bone list, so the two stay
// in step.
constexpr int kBones = 20;

// A loop of three keys: value, value + 0.3, value.
GTrackFloatBezier* Curve(float value)
{
    auto* curve = new GTrackFloatBezier();
    const float times[3] = {0.0f, 0.5f, 1.0f};
    const float values[3] = {value, value + 0.3f, value};
    for (int k = 0; k < 3; ++k)
        curve->Keys.Add(GTrackFloatKey{times[k], values[k], 0.0f, 0.0f});
    // Count is set by hand next to Keys and has to follow any change in the number of keys.
    curve->Count = 3;
    curve->Loop = true;
    // The loop length equals the time of the last key, and the last value equals the first, so the
    // curve wraps without a jump. Curve(0.1) runs 0.1, 0.4, 0.1.
    curve->LoopLength = 1.0f;
    return curve;
}

// Node 0 a root-motion dummy, node 1 the skinned body, nodes 2.. a chain
// of bones; one looping sequence with position and rotation curves on
// every bone.
uint32 Figure(GEngine& engine, const std::string& folder)
{
    G4DPModel model;
    // The order of the AddEmpty calls fixes the node numbers that the rest of the function relies
    // on: root 0, body 1, bones from 2.
    G4DPNode& root = model.Nodes[model.Nodes.AddEmpty()];
    root.Name = "root";
    G4DPNode& body = model.Nodes[model.Nodes.AddEmpty()];
    body.Name = "body";
    body.Mesh = new G4DPMesh();
    for (int i = 0; i < 8; ++i)
    {
        body.Mesh->Vertices.Add(GPoint3(i & 4 ? 0.5f : -0.5f, i & 2 ? 2.0f : 0.0f, i & 1 ? 0.5f : -0.5f));
        body.Mesh->TexCoords.Add(GTexCoords(0.0f, 0.0f));
    }
    const uint32 faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (const auto& f : faces)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = f[c];
        face.SmoothingGroup = 1;
        body.Mesh->Faces.Add(face);
    }
    G4DPMaterialData material;
    material.Name = "figure.mtl";
    body.Mesh->Materials.Add(material);
    for (int b = 0; b < kBones; ++b)
    {
        G4DPNode& bone = model.Nodes[model.Nodes.AddEmpty()];
        bone.Name = ("bone" + std::to_string(b)).c_str();
        // Bone b is node 2 + b, so its predecessor is node 1 + b: bone 1 hangs from node 2. The
        // first bone has no parent and does not hang from the root.
        bone.Parent = b == 0 ? -1 : 1 + b;
    }
    // A zero return means failure here and below; Crowd then creates no models.
    if (!GRTTI::SaveVariablesAsText((folder + "/figure.4dp").c_str(), model, GRTTIUnits()))
        return 0;
    // Its material: no textures.
    if (FILE* material = std::fopen((folder + "/figure.mtl").c_str(), "w"))
    {
        std::fputs("{\n}\n", material);
        std::fclose(material);
    }
    uint32 handle = 0;
    engine.LoadModelPrototype(handle, "figure.4dp", 1.0f, nullptr, 0, false);
    GPModel* proto = engine.GetModelPrototype(handle);
    // Success is judged by looking up the prototype, since the handle alone does not show whether
    // loading worked.
    if (proto == nullptr)
        return 0;
    // The source written above carries no bone list or sequence, so both are added straight to the
    // loaded prototype. This relies on its nodes keeping the order of the source.
    proto->Nodes[1].Bones.Clear(kBones);
    for (int b = 0; b < kBones; ++b)
        proto->Nodes[1].Bones[b].Bone = 2 + b;
    GPModelSequence& walk = proto->Sequences[proto->Sequences.AddEmpty()];
    walk.Name = "walk";
    walk.Length = 1.0f;
    walk.NextSequence = -2;
    // The entries are indexed by node number, so nodes 0 and 1 have theirs too, though they get no
    // tracks.
    walk.NodeAnimations.Clear(proto->Nodes.GetCount());
    // Each bone gets six curves of its own, 120 for the whole figure; no curve is shared between
    // tracks.
    for (int n = 2; n < proto->Nodes.GetCount(); ++n)
    {
        auto* position = new GTrackPositionIndependent();
        position->X = Curve(0.0f);
        position->Y = Curve(0.1f);
        position->Z = Curve(0.0f);
        auto* rotation = new GTrackRotationEuler();
        rotation->X = Curve(0.0f);
        rotation->Y = Curve(0.2f);
        rotation->Z = Curve(-0.1f);
        walk.NodeAnimations[n].PositionTrack = position;
        walk.NodeAnimations[n].RotationTrack = rotation;
    }
    return handle;
}

// Owns one scene and the models in it, all made from a single prototype. Models stays empty when
// the figure could not be built, which Run reports as an error.
struct Crowd
{
    Crowd(GEngine& engine, const std::string& folder, int count)
    {
        Scene = static_cast<GScene*>(engine.CreateScene(false));
        const uint32 figure = Figure(engine, folder);
        for (int i = 0; i < count && figure != 0; ++i)
        {
            auto* model = static_cast<GModel*>(Scene->CreateModel(figure, 1));
            // Rows of ten, two units apart: model 23 stands at x = 6, z = 4. The division is done
            // on integers before the conversion, which keeps each row straight.
            model->SetPosition(GVector3(float(i % 10) * 2.0f, 0.0f, float(i / 10) * 2.0f));
            // Staggers the instances so that they do not all evaluate the same moment of the walk;
            // model 10 starts at 0.37.
            model->AdvanceSequence(float(i) * 0.037f);
            Models.push_back(model);
        }
        View.SetProjection(1.0471976f, 1.0f, 150.0f);
        View.SetCamera(GVector3(10.0f, 10.0f, -30.0f), 0.0f, 0.3f, 0.0f);
    }
    ~Crowd()
    {
        // The models are released before the scene that created them.
        for (GModel* model : Models)
            model->Release();
        Scene->Release();
    }
    GScene* Scene = nullptr;
    std::vector<GModel*> Models;
    GViewport View{nullptr, 0, 0, 1024, 768};
    uint32 Stamp = 1;
};

// The common body of both benchmarks. With render false it times the evaluation alone; with render
// true it adds the block building, so the difference between the two is the cost of the blocks.
void Run(benchmark::State& state, bool render)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false;
    BenchEngine bench(recording);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    {
        // Declared after bench, so the models and the scene are gone before bench is destroyed.
        Crowd crowd(*bench.Engine, bench.Folder.Path, int(state.range(0)));
        if (crowd.Models.empty())
        {
            state.SkipWithError("no figure");
            return;
        }
        int blocks = 0;
        for (auto _ : state)
        {
            // Raised once per frame, so all models of a frame share a stamp that no earlier frame
            // used.
            ++crowd.Stamp;
            for (GModel* model : crowd.Models)
            {
                model->AdvanceSequence(0.016f);
                model->Update(&crowd.View, crowd.Stamp, nullptr);
                if (render)
                    model->Render(&crowd.View, PASS_NORMAL);
            }
            if (render)
            {
                // Built, not drawn: the device's share is not the model's.
                blocks = bench.Engine->GetPendingRenderBlockCount();
                // Without this the blocks would pile up from frame to frame, and the count taken
                // above would include earlier frames.
                bench.Engine->GetRenderQueue().Clear();
            }
        }
        // The count of the last frame, not a total; it stays 0 when nothing is rendered.
        state.counters["blocks"] = double(blocks);
        // An inverted rate is elapsed time divided by the value, here the time per instance per
        // frame: 1000 iterations with 100 instances in 0.2 s give 2 µs.
        state.counters["per_instance"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

void UpdateEvaluate(benchmark::State& state)
{
    Run(state, false);
}

void UpdateEvaluateAndBlocks(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(UpdateEvaluate)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateEvaluateAndBlocks)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
