// The engine's drawing hot path: render blocks through Apply, the queue
// and the draw, for a realistic mix of model-mesh blocks (three materials,
// a fifth of them transparent, eight vertex and two pixel constants, three
// vertex buffers), on the recording back end (the engine's own cost and the
// device calls it sends per block) and on OpenGL (headless); and the
// dynamic ring's throughput on OpenGL, appending with NOOVERWRITE as the
// engine does, side by side with discarding on every lock.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "platform/RecordingDevice.h"

#include "BenchEngine.h"

namespace
{
struct ScreenVertex // FormatScreenDT
{
    float X, Y, Z, Rhw;
    uint32 Color;
    float U, V;
};

// The geometry of the mix: three small screen-space quads.
struct Scene
{
    uint32 Buffers[3] = {};
    uint32 Indices = 0;

    explicit Scene(GEngine& engine)
    {
        for (int i = 0; i < 3; ++i)
        {
            engine.CreateVertexBuffer(Buffers[i], engine.FormatScreenDT, 4);
            auto* v = static_cast<ScreenVertex*>(engine.LockVertexBuffer(Buffers[i], 0));
            const float x = float(4 * i);
            v[0] = {x, 0.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 0.0f};
            v[1] = {x + 2.0f, 0.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 0.0f};
            v[2] = {x, 2.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 1.0f};
            v[3] = {x + 2.0f, 2.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 1.0f};
            engine.UnlockVertexBuffer(Buffers[i]);
        }
        engine.CreateIndexBuffer(Indices, 6);
        uint16* index = engine.LockIndexBuffer(Indices, 0);
        const uint16 quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(index, quad, sizeof quad);
        engine.UnlockIndexBuffer(Indices);
    }
};

constexpr int kBlocksPerPass = 256;

// One scene pass of the mix: queue, flush opaque, flush transparent.
void Pass(GEngine& engine, const Scene& scene)
{
    engine.StartRender();
    GRenderBlock::SetSceneFog(1, 0xFF8090A0u);
    for (int i = 0; i < kBlocksPerPass; ++i)
    {
        GRenderBlock* block = engine.AddRenderBlock();
        const int material = i % 3;
        block->IndexBuffer = scene.Indices;
        block->VertexBuffers[0] = scene.Buffers[material];
        block->PrimitiveType = D3DPT_TRIANGLELIST;
        block->NumVertices = 4;
        block->PrimitiveCount = 2;
        // A texture per material (none can be loaded yet: the stages are
        // bound and unbound all the same) and the mesh's transforms.
        block->SetTexture(0, uint32(material + 1));
        if (material == 2)
            block->SetTexture(1, 7);
        for (int r = 0; r < 8; ++r)
            block->VSConstants[r][0] = float(i + r);
        block->AddVSConstants(8);
        block->PSConstants[0][0] = float(material);
        block->AddPSConstants(2);
        if (i % 5 == 4)
        {
            block->SetBlendMode(6, 0);
            block->Transparent = 1;
            block->SortKey = float(1 + (i * 37) % 50);
        }
        else if (material == 1)
            block->SetAlphaMode(GRenderBlock::AlphaTest, 128);
    }
    engine.FlushOpaqueRenderBlocks();
    engine.FlushTransparentRenderBlocks();
    engine.EndRender();
}

void RenderBlocksRecording(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    BenchEngine bench(recording);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("engine did not start");
        return;
    }
    Scene scene(*bench.Engine);
    // Device calls per block in a steady pass (the second one).
    Pass(*bench.Engine, scene);
    recording->ClearCalls();
    Pass(*bench.Engine, scene);
    const double calls = double(recording->Calls.size()) / kBlocksPerPass;
    recording->ClearCalls();
    recording->Enabled = false;
    for (auto _ : state)
        Pass(*bench.Engine, scene);
    state.SetItemsProcessed(state.iterations() * kBlocksPerPass);
    state.counters["device_calls_per_block"] = calls;
    state.counters["blocks_per_second"] =
        benchmark::Counter(double(state.iterations()) * kBlocksPerPass, benchmark::Counter::kIsRate);
}

void RenderBlocksGL(benchmark::State& state)
{
    if (!HaveGL())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    BenchEngine bench(nullptr);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("engine did not start");
        return;
    }
    Scene scene(*bench.Engine);
    Platform::GDevice& device = *bench.Engine->GetDevice();
    for (auto _ : state)
    {
        device.BeginScene();
        Pass(*bench.Engine, scene);
        device.EndScene();
        device.Present();
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerPass);
    state.counters["blocks_per_second"] =
        benchmark::Counter(double(state.iterations()) * kBlocksPerPass, benchmark::Counter::kIsRate);
}

// Streams `range(0)` vertices per lock through the ring and draws them as
// a point list (so the rasteriser costs little); `append` follows the
// engine's use (advance after the draw, NOOVERWRITE until the ring wraps),
// otherwise every lock discards.
void RingThroughput(benchmark::State& state, bool gl, bool append)
{
    std::shared_ptr<Platform::GRecording> recording;
    if (gl && !HaveGL())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    if (!gl)
        recording = std::make_shared<Platform::GRecording>();
    BenchEngine bench(recording);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("engine did not start");
        return;
    }
    if (recording != nullptr)
        recording->Enabled = false;
    GEngine& engine = *bench.Engine;
    const uint32 count = uint32(state.range(0));
    GRenderBlock block;
    block.CullMode = D3DCULL_NONE;
    GRenderBlock::ResetStateCache();
    block.Apply();
    Platform::GDevice& device = *engine.GetDevice();
    int locks = 0;
    for (auto _ : state)
    {
        auto* v = static_cast<ScreenVertex*>(engine.LockDynamicVB(engine.FormatScreenDT, count));
        for (uint32 i = 0; i < count; ++i)
            v[i] = {float(i % 64), float((i / 64) % 64), 0.5f, 1.0f, 0xFF404040u, 0.0f, 0.0f};
        engine.UnlockDynamicVB();
        engine.DrawDynamicVB(D3DPT_POINTLIST, count);
        if (append)
            engine.AdvanceDynamicVB(count);
        if (gl && ++locks % 64 == 0)
            device.Present();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(sizeof(ScreenVertex)));
}

void RingAppendRecording(benchmark::State& state)
{
    RingThroughput(state, false, true);
}
void RingAppendGL(benchmark::State& state)
{
    RingThroughput(state, true, true);
}
void RingDiscardEachLockGL(benchmark::State& state)
{
    RingThroughput(state, true, false);
}
} // namespace

BENCHMARK(RenderBlocksRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderBlocksGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingAppendRecording)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(RingAppendGL)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(RingDiscardEachLockGL)->Arg(64)->Arg(1024)->Arg(16384);
