// The engine's drawing hot path: render blocks through Apply, the queue
// and the draw, for a realistic mix of model-mesh blocks (three materials,
// a fifth of them transparent under 100 distinct depth keys, eight vertex
// and two pixel constants, three vertex buffers), on the recording back end
// (the engine's own cost and the device calls it sends per block) and on
// OpenGL (headless), beside a hand-written OpenGL loop that issues the same
// kind of calls for the same blocks: the yardstick of what the engine adds.
// The OpenGL cases finish every pass (glFinish) and report the thread's CPU
// time, so work the driver defers is counted where it is done.
// BlocksOverRawNullGL runs the engine's OpenGL path and the hand-written
// loop pass by pass against entry points that return at once (NullGL.h):
// the driver's cost drops out, and what is left over the loop is the
// engine's own CPU time per block.
// Also the dynamic ring's throughput on OpenGL, appending with NOOVERWRITE
// as the engine does, side by side with discarding on every lock.
//
// Run (a software rasteriser needs long runs for the real OpenGL cases):
//   build/bench/bench_renderblocks --benchmark_filter='Blocks|Raw' --benchmark_min_time=6
// The null-driver comparison alone, with the machine's load beside it:
//   build/bench/bench_renderblocks --benchmark_filter=NullGL
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <GL/glcorearb.h>
#include <SDL.h>

#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "platform/RecordingDevice.h"

#include "BenchEngine.h"
#include "NullGL.h"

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
        GBufferTable& buffers = engine.GetBufferTable();
        for (int i = 0; i < 3; ++i)
        {
            buffers.CreateVertexBuffer(Buffers[i], buffers.FormatScreenDT, 4);
            auto* v = static_cast<ScreenVertex*>(buffers.LockVertexBuffer(Buffers[i], 0));
            const float x = float(4 * i);
            v[0] = {x, 0.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 0.0f};
            v[1] = {x + 2.0f, 0.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 0.0f};
            v[2] = {x, 2.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 1.0f};
            v[3] = {x + 2.0f, 2.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 1.0f};
            buffers.UnlockVertexBuffer(Buffers[i]);
        }
        buffers.CreateIndexBuffer(Indices, 6);
        uint16* index = buffers.LockIndexBuffer(Indices, 0);
        const uint16 quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(index, quad, sizeof quad);
        buffers.UnlockIndexBuffer(Indices);
    }
};

constexpr int kBlocksPerPass = 10000;
constexpr int kTransparentKeys = 100;

// What block i of a pass is: its material (0-2), whether it is transparent
// and its depth key. Every fifth block is transparent; 37 is prime to the
// key count, so the keys come scattered over all 100 values.
struct BlockMix
{
    int Material;
    bool Transparent;
    float Key;
};
BlockMix Mix(int i)
{
    BlockMix m;
    m.Material = i % 3;
    m.Transparent = i % 5 == 4;
    m.Key = float(1 + ((i / 5) * 37) % kTransparentKeys);
    return m;
}

// One scene pass of the mix: queue, flush opaque, flush transparent.
void Pass(GEngine& engine, const Scene& scene)
{
    engine.StartRender();
    GRenderBlock::SetSceneFog(1, 0xFF8090A0u);
    for (int i = 0; i < kBlocksPerPass; ++i)
    {
        GRenderBlock* block = engine.AddRenderBlock();
        const BlockMix mix = Mix(i);
        block->IndexBuffer = scene.Indices;
        block->VertexBuffers[0] = scene.Buffers[mix.Material];
        block->PrimitiveType = D3DPT_TRIANGLELIST;
        block->NumVertices = 4;
        block->PrimitiveCount = 2;
        // A texture per material (none can be loaded yet: the stages are
        // bound and unbound all the same) and the mesh's transforms.
        block->SetTexture(0, uint32(mix.Material + 1));
        if (mix.Material == 2)
            block->SetTexture(1, 7);
        for (int r = 0; r < 8; ++r)
            block->VSConstants[r][0] = float(i + r);
        block->AddVSConstants(8);
        block->PSConstants[0][0] = float(mix.Material);
        block->AddPSConstants(2);
        if (mix.Transparent)
        {
            block->SetBlendMode(6, 0);
            block->Transparent = 1;
            block->SortKey = mix.Key;
        }
        else if (mix.Material == 1)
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
    state.counters["ns_per_block"] =
        benchmark::Counter(double(state.iterations()) * kBlocksPerPass,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// glFinish of the context current on this thread (the engine's or the
// yardstick's): the same driver entry either way.
void Finish()
{
    static auto finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    if (finish != nullptr)
        finish();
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
        Finish();
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerPass);
    state.counters["ns_per_block"] =
        benchmark::Counter(double(state.iterations()) * kBlocksPerPass,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The yardstick: the same blocks drawn by hand on a bare OpenGL 4.5 context,
// with the calls a careful renderer makes for them -- a program, a uniform
// ring written per draw (eight vertex and two pixel registers, bound by
// range), the stage textures, blend and depth state when they change, the
// stream's buffer, the indexed draw -- opaque blocks in list order, then
// the transparent ones by key, farthest first, equal keys in list order.
class RawGL
{
public:
    bool Start()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        Window = SDL_CreateWindow("raw", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (Window == nullptr)
            return false;
        Context = SDL_GL_CreateContext(Window);
        if (Context == nullptr || !Load())
            return false;
        Build();
        return true;
    }
    ~RawGL()
    {
        if (Context != nullptr)
            SDL_GL_DeleteContext(Context);
        if (Window != nullptr)
            SDL_DestroyWindow(Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void Pass()
    {
        Bound = Cached();
        for (int i = 0; i < kBlocksPerPass; ++i)
            if (!Mix(i).Transparent)
                Draw(i);
        for (int i : TransparentOrder)
            Draw(i);
        FinishAll();
    }

private:
    struct Cached
    {
        GLuint Vertices = ~0u;
        GLuint Stage0 = ~0u;
        GLuint Stage1 = ~0u;
        int Blend = -1; // 0 opaque, 1 alpha test, 2 alpha blend
    };

#define RAW_GL(X)                                                                                            \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                                 \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                                              \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                                              \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                                 \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                                    \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                                       \
    X(PFNGLCREATEBUFFERSPROC, CreateBuffers, "glCreateBuffers")                                              \
    X(PFNGLNAMEDBUFFERSTORAGEPROC, NamedBufferStorage, "glNamedBufferStorage")                               \
    X(PFNGLMAPNAMEDBUFFERRANGEPROC, MapNamedBufferRange, "glMapNamedBufferRange")                            \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange, "glBindBufferRange")                                        \
    X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays, "glCreateVertexArrays")                               \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                                        \
    X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer, "glVertexArrayVertexBuffer")                \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer, "glVertexArrayElementBuffer")             \
    X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat, "glVertexArrayAttribFormat")                \
    X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding, "glVertexArrayAttribBinding")             \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib, "glEnableVertexArrayAttrib")                \
    X(PFNGLCREATETEXTURESPROC, CreateTextures, "glCreateTextures")                                           \
    X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D, "glTextureStorage2D")                                     \
    X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D, "glTextureSubImage2D")                                  \
    X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit, "glBindTextureUnit")                                        \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                                                   \
    X(PFNGLDISABLEPROC, Disable, "glDisable")                                                                \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")                                  \
    X(PFNGLDEPTHMASKPROC, DepthMask, "glDepthMask")                                                          \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, "glDepthFunc")                                                          \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, "glDrawElements")                                                 \
    X(PFNGLFINISHPROC, FinishAll, "glFinish")
#define RAW_GL_MEMBER(type, name, symbol) type name = nullptr;
    RAW_GL(RAW_GL_MEMBER)
#undef RAW_GL_MEMBER

    bool Load()
    {
        bool ok = true;
#define RAW_GL_LOAD(type, name, symbol)                                                                      \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(symbol));                                            \
    ok = ok && name != nullptr;
        RAW_GL(RAW_GL_LOAD)
#undef RAW_GL_LOAD
        return ok;
    }

public:
    // From here on the loop calls the do-nothing entry points.
    void UseNullEntries()
    {
#define RAW_GL_NULL(type, name, symbol) name = reinterpret_cast<type>(NullGL::Lookup(symbol));
        RAW_GL(RAW_GL_NULL)
#undef RAW_GL_NULL
    }

private:
    GLuint Stage(GLenum type, const char* text)
    {
        GLuint shader = CreateShader(type);
        ShaderSource(shader, 1, &text, nullptr);
        CompileShader(shader);
        return shader;
    }

    void Build()
    {
        const char* vs = "#version 450\n"
                         "layout(std140, binding = 1) uniform VS { vec4 c[8]; };\n"
                         "layout(location = 0) in vec4 p; layout(location = 1) in vec4 col;\n"
                         "layout(location = 2) in vec2 uv; out vec4 vc; out vec2 t;\n"
                         "void main() { gl_Position = vec4(p.xy * 0.001 - 1.0 + c[0].yz, p.z, 1.0);"
                         " vc = col; t = uv; }\n";
        const char* ps = "#version 450\n"
                         "layout(std140, binding = 2) uniform PS { vec4 k[2]; };\n"
                         "layout(binding = 0) uniform sampler2D s0; layout(binding = 1) uniform sampler2D s1;\n"
                         "in vec4 vc; in vec2 t; out vec4 o;\n"
                         "void main() { o = vc * texture(s0, t) * texture(s1, t) + k[0]; }\n";
        Program = CreateProgram();
        AttachShader(Program, Stage(GL_VERTEX_SHADER, vs));
        AttachShader(Program, Stage(GL_FRAGMENT_SHADER, ps));
        LinkProgram(Program);
        UseProgram(Program);

        // The same three quads and index list as the engine's scene.
        CreateBuffers(3, Buffers);
        for (int i = 0; i < 3; ++i)
        {
            const float x = float(4 * i);
            const ScreenVertex v[4] = {{x, 0.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 0.0f},
                                       {x + 2.0f, 0.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 0.0f},
                                       {x, 2.0f, 0.5f, 1.0f, 0xFF808080u, 0.0f, 1.0f},
                                       {x + 2.0f, 2.0f, 0.5f, 1.0f, 0xFF808080u, 1.0f, 1.0f}};
            NamedBufferStorage(Buffers[i], sizeof v, v, 0);
        }
        const uint16 quad[6] = {0, 1, 2, 2, 1, 3};
        GLuint indices = 0;
        CreateBuffers(1, &indices);
        NamedBufferStorage(indices, sizeof quad, quad, 0);
        CreateVertexArrays(1, &Vao);
        const GLuint vao = Vao;
        VertexArrayElementBuffer(vao, indices);
        VertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        VertexArrayAttribFormat(vao, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        VertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 20);
        for (GLuint a = 0; a < 3; ++a)
        {
            VertexArrayAttribBinding(vao, a, 0);
            EnableVertexArrayAttrib(vao, a);
        }
        BindVertexArray(vao);

        CreateTextures(GL_TEXTURE_2D, 4, Textures);
        for (GLuint texture : Textures)
        {
            const uint32 white = 0xFFFFFFFFu;
            TextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
            TextureSubImage2D(texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &white);
        }

        // A persistent, coherent uniform ring, as the engine's back end keeps.
        CreateBuffers(1, &Ring);
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        NamedBufferStorage(Ring, kRingBytes, nullptr, flags);
        RingMemory = static_cast<uint8*>(MapNamedBufferRange(Ring, 0, kRingBytes, flags));
        Enable(GL_DEPTH_TEST);
        DepthFunc(GL_LEQUAL);

        for (int key = kTransparentKeys; key >= 1; --key)
            for (int i = 0; i < kBlocksPerPass; ++i)
                if (Mix(i).Transparent && Mix(i).Key == float(key))
                    TransparentOrder.push_back(i);
    }

    void Upload(GLuint binding, const float (*registers)[4], uint32 count)
    {
        const uint32 bytes = count * 16;
        if (RingOffset + 256 > kRingBytes)
            RingOffset = 0; // one pass fits many times over: no draw still reads the start
        std::memcpy(RingMemory + RingOffset, registers, bytes);
        BindBufferRange(GL_UNIFORM_BUFFER, binding, Ring, GLintptr(RingOffset), GLsizeiptr(bytes));
        RingOffset += 256;
    }

    void Draw(int i)
    {
        const BlockMix mix = Mix(i);
        float vs[8][4] = {};
        for (int r = 0; r < 8; ++r)
            vs[r][0] = float(i + r);
        float ps[2][4] = {};
        ps[0][0] = float(mix.Material);
        Upload(1, vs, 8);
        Upload(2, ps, 2);
        const GLuint stage0 = Textures[mix.Material];
        const GLuint stage1 = mix.Material == 2 ? Textures[3] : 0;
        if (stage0 != Bound.Stage0)
            BindTextureUnit(0, Bound.Stage0 = stage0);
        if (stage1 != Bound.Stage1)
            BindTextureUnit(1, Bound.Stage1 = stage1);
        const int blend = mix.Transparent ? 2 : mix.Material == 1 ? 1 : 0;
        if (blend != Bound.Blend)
        {
            Bound.Blend = blend;
            if (blend == 2)
            {
                Enable(GL_BLEND);
                BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                DepthMask(GL_FALSE);
                Disable(GL_STENCIL_TEST);
            }
            else
            {
                Disable(GL_BLEND);
                DepthMask(GL_TRUE);
                Enable(GL_STENCIL_TEST);
            }
        }
        const GLuint vertices = Buffers[mix.Material];
        if (vertices != Bound.Vertices)
            VertexArrayVertexBuffer(Vao, 0, Bound.Vertices = vertices, 0, sizeof(ScreenVertex));
        DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }

    static constexpr uint32 kRingBytes = 8u << 20;
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    GLuint Program = 0;
    GLuint Vao = 0;
    GLuint Buffers[3] = {};
    GLuint Textures[4] = {};
    GLuint Ring = 0;
    uint8* RingMemory = nullptr;
    uint32 RingOffset = 0;
    std::vector<int> TransparentOrder;
    Cached Bound;
};

void RawOpenGLLoop(benchmark::State& state)
{
    RawGL raw;
    if (!raw.Start())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    for (auto _ : state)
        raw.Pass();
    state.SetItemsProcessed(state.iterations() * kBlocksPerPass);
    state.counters["ns_per_block"] =
        benchmark::Counter(double(state.iterations()) * kBlocksPerPass,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The thread's CPU time in nanoseconds.
int64_t ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// The engine's OpenGL path and the hand-written loop, pass by pass, both
// calling entry points that return at once: the engine's time per block,
// the loop's, and the engine's excess (median of the per-pair differences,
// so a change in the machine's load between passes falls on both sides).
// Both sides set up on the real driver first (objects, programs linked on
// first use), then the do-nothing entries go in.
void BlocksOverRawNullGL(benchmark::State& state)
{
    if (!HaveGL())
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    // The loop's context first, so the engine's is current from its start
    // to its release.
    RawGL raw;
    if (!raw.Start())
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
    GEngine& engine = *bench.Engine;
    Scene scene(engine);
    Platform::GDevice& device = *engine.GetDevice();
    auto enginePass = [&](PFNGLFINISHPROC finish)
    {
        device.BeginScene();
        Pass(engine, scene);
        device.EndScene();
        finish();
    };
    enginePass(reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish")));
    {
        NullGL::Scope null;
        raw.UseNullEntries();
        const auto finish = reinterpret_cast<PFNGLFINISHPROC>(NullGL::Lookup("glFinish"));
        // OpenGL calls per block of each side, from one steady pass.
        enginePass(finish);
        uint64_t before = NullGL::Calls;
        enginePass(finish);
        const double engineCalls = double(NullGL::Calls - before) / kBlocksPerPass;
        before = NullGL::Calls;
        raw.Pass();
        const double rawCalls = double(NullGL::Calls - before) / kBlocksPerPass;

        std::vector<double> engineTimes, rawTimes, excess;
        for (auto _ : state)
        {
            const int64_t start = ThreadNanoseconds();
            enginePass(finish);
            const int64_t middle = ThreadNanoseconds();
            raw.Pass();
            const int64_t end = ThreadNanoseconds();
            engineTimes.push_back(double(middle - start) / kBlocksPerPass);
            rawTimes.push_back(double(end - middle) / kBlocksPerPass);
            excess.push_back(engineTimes.back() - rawTimes.back());
        }
        double load[1] = {};
        getloadavg(load, 1);
        state.counters["engine_ns_per_block"] = Median(engineTimes);
        state.counters["raw_ns_per_block"] = Median(rawTimes);
        state.counters["over_raw_ns_per_block"] = Median(excess);
        // The quickest passes: what is left when other processes on the
        // machine happened not to take the caches away in between.
        state.counters["engine_best_ns_per_block"] = *std::min_element(engineTimes.begin(), engineTimes.end());
        state.counters["raw_best_ns_per_block"] = *std::min_element(rawTimes.begin(), rawTimes.end());
        state.counters["engine_gl_calls_per_block"] = engineCalls;
        state.counters["raw_gl_calls_per_block"] = rawCalls;
        state.counters["load_average"] = load[0];
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerPass);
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
    GBufferTable& buffers = engine.GetBufferTable();
    int locks = 0;
    for (auto _ : state)
    {
        auto* v = static_cast<ScreenVertex*>(buffers.LockDynamicVB(buffers.FormatScreenDT, count));
        for (uint32 i = 0; i < count; ++i)
            v[i] = {float(i % 64), float((i / 64) % 64), 0.5f, 1.0f, 0xFF404040u, 0.0f, 0.0f};
        buffers.UnlockDynamicVB();
        buffers.DrawDynamicVB(D3DPT_POINTLIST, count);
        if (append)
            buffers.AdvanceDynamicVB(count);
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
BENCHMARK(RawOpenGLLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlocksOverRawNullGL)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(RingAppendRecording)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(RingAppendGL)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(RingDiscardEachLockGL)->Arg(64)->Arg(1024)->Arg(16384);
