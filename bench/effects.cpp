// One rendered frame of 200 live particle effects of 100 particles each:
// the scene's update of every effect (the particle step with its bounds)
// and the culling of each against the view's planes, beside a plain loop
// that steps the same particles in one flat array with the same forces
// (the yardstick). The quad renderer's six vertices a particle beside a
// hand-written loop filling the same vertices, and one frame of 200 cloud
// effects updated and drawn by a scene on the recording device.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <fstream>

#include "BenchEngine.h"
#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"
#include "engine/effect/QuadRenderer.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"

namespace
{
constexpr int kBenchEffects = 200;
constexpr int kBenchParticles = 100;
constexpr float kBenchStep = 1.0f / 60.0f;

class BenchEffectSite : public GIEffectSite
{
public:
    uint32 Frame = 0;
    uint32 GetEffectFrame() override { return Frame; }
    float GetEffectFrameSeconds() override { return kBenchStep; }
    GPEffect* GetEffectPrototype(uint32) override { return nullptr; }
    GMatrix3 GetEffectNodeMatrix(GModel*, int32) override
    {
        GMatrix3 m;
        m.SetIdentity();
        return m;
    }
    const GBSPTree* GetEffectNodeVolume(GModel*, int32, GBox3&, GMatrix3&) override { return nullptr; }
    GVector3 GetEffectWind(const GVector3&) override { return GVector3(0.5f, 0.0f, 0.2f); }
    bool IsEffectWindUniform() override { return true; }
    float GetEffectRain() override { return 0.0f; }
    bool GetEffectWaterOption() override { return false; }
    bool IsDrawingEffectWaterImage() override { return false; }
    bool HasEffectTerrain() override { return true; }
    float GetEffectGroundHeight(float, float) override { return -1000.0f; }
    float GetEffectFineGroundHeight(float, float) override { return -1000.0f; }
    float GetEffectWaterHeight(float, float) override { return -2000.0f; }
    GVector3 GetEffectGroundNormal(float, float) override { return GVector3(0.0f, 1.0f, 0.0f); }
    bool TestEffectCellFlags(float, float, uint8) override { return false; }
};

// Smoke: 100 particles at once that drift and never die during the run.
std::unique_ptr<GPEffect> SmokePrototype()
{
    auto prototype = std::make_unique<GPEffect>();
    auto* particles = new GPParticleEffect();
    particles->Duration = 0.0f;
    particles->Forces.Gravity = -0.05f;
    particles->Forces.AirResistance = 0.3f;
    auto* emitter = new GPParticleEmitterSphere();
    emitter->NumInitialParticles = float(kBenchParticles);
    static_cast<GPCurveLinearScalar*>(emitter->NumParticles)->Keys[0].Value = 0.0f;
    emitter->LifeTime = 1.0e6f;
    emitter->Spin = 0.5f;
    particles->Emitters.Add(emitter);
    prototype->Components.Add(particles);
    return prototype;
}

struct EffectField
{
    BenchEffectSite Site;
    std::unique_ptr<GPEffect> Prototype = SmokePrototype();
    std::vector<std::unique_ptr<GEffect>> Effects;
    GArray<GPlane> Planes;

    EffectField()
    {
        for (int i = 0; i < kBenchEffects; ++i)
        {
            auto effect = std::make_unique<GEffect>(&Site, Prototype.get(), i + 1);
            effect->SetPosition(GVector3(float(i % 20) * 10.0f, 0.0f, float(i / 20) * 10.0f));
            effect->SetDirection(GVector3(0.0f, 1.0f, 0.0f), 0.0f);
            Effects.push_back(std::move(effect));
        }
        // A view over half of the field: the other half is culled.
        Planes.Add(GPlane(1.0f, 0.0f, 0.0f, -100.0f));
        Planes.Add(GPlane(-1.0f, 0.0f, 0.0f, -400.0f));
        Planes.Add(GPlane(0.0f, 0.0f, -1.0f, -10.0f));
        Frame();
    }
    void Frame()
    {
        Site.Frame += 1;
        for (auto& effect : Effects)
            effect->Update(nullptr, Site.Frame, nullptr);
        for (int layer = 0; layer < 4; ++layer)
            for (auto& effect : Effects)
                effect->Render(nullptr, layer, &Planes);
    }
};

// The same particles and forces in one flat array.
struct FlatParticles
{
    std::vector<GParticle> Particles;
    GBox3 Bounds;

    explicit FlatParticles(const EffectField& field)
    {
        for (const auto& effect : field.Effects)
        {
            const auto& live = *static_cast<const GParticleEffect*>(effect->Components[0]);
            for (int p = live.Particles.GetBottom(); p <= live.Particles.GetTop(); ++p)
                Particles.push_back(live.Particles[p]);
        }
    }
    void Frame()
    {
        const float d = kBenchStep;
        const float k = GMath::Pow(1.0f - 0.3f, d) - 1.0f;
        const GVector3 wind(0.5f, 0.0f, 0.2f);
        Bounds.Reset();
        for (GParticle& q : Particles)
        {
            q.Age += d;
            q.Position += q.Velocity * d;
            q.Angle += q.Spin * d;
            q.Acceleration = (q.Velocity - wind) * (k / d) + GVector3(0.0f, -0.05f * -9.81f, 0.0f);
            q.Velocity += q.Acceleration * d;
            const GVector3 s(q.Size, q.Size, q.Size);
            Bounds.Extend(q.Position - s);
            Bounds.Extend(q.Position + s);
        }
    }
};

void BM_EffectsFrame(benchmark::State& state)
{
    EffectField field;
    for (auto _ : state)
        field.Frame();
    state.SetItemsProcessed(state.iterations() * kBenchEffects * kBenchParticles);
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

void BM_FlatParticlesFrame(benchmark::State& state)
{
    EffectField field;
    FlatParticles flat(field);
    for (auto _ : state)
    {
        flat.Frame();
        benchmark::DoNotOptimize(flat.Bounds);
    }
    state.SetItemsProcessed(state.iterations() * kBenchEffects * kBenchParticles);
}
BENCHMARK(BM_FlatParticlesFrame)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Quad vertices.

constexpr int kBenchQuadParticles = 20000;

GParticle BenchQuadParticle(int i)
{
    GParticle q{};
    q.State = GParticle::kAlive;
    q.Random = (i * 7919) % 32767;
    q.Position = GVector3(float(i % 100), float(i / 100) * 0.1f, 3.0f);
    q.Direction = GVector3(0.0f, 1.0f, 0.0f);
    q.Angle = float(i % 13) * 0.1f;
    q.Size = 1.5f;
    q.Depth = 1.0f;
    q.LifeTime = 10.0f;
    q.Age = float(i % 10);
    q.Alpha = 0.8f;
    return q;
}

// A sheet of 8 frames in 4 columns; constant curves.
void BenchQuadSheet(GPParticleRendererQuad& prototype)
{
    prototype.Sheet.SW = 0.5f;
    prototype.Sheet.SH = 1.0f;
    prototype.Sheet.Variations = 8;
    prototype.Sheet.Columns = 4;
    prototype.RenderMode = PARTICLE_RENDER_MODE_BLEND;
    prototype.Color = GColor(0.8f, 0.7f, 0.6f, 1.0f);
}

void BM_QuadRendererVertices(benchmark::State& state)
{
    GPParticleRendererCloud prototype;
    BenchQuadSheet(prototype);
    GDEQueue<GParticle> particles;
    for (int i = 0; i < kBenchQuadParticles; ++i)
        particles[particles.AddTop()] = BenchQuadParticle(i);
    GArray<GVertexVolumetricParticle> out;
    const GColor light(0.9f, 0.9f, 0.8f, 1.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FillParticleQuads(prototype, particles, light, out));
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kBenchQuadParticles);
}
BENCHMARK(BM_QuadRendererVertices)->Unit(benchmark::kMicrosecond);

// What one would write by hand for the same vertices: constants folded,
// the colour packed with a multiply per channel, into a buffer sized once.
void BM_HandQuadVertices(benchmark::State& state)
{
    std::vector<GParticle> particles;
    for (int i = 0; i < kBenchQuadParticles; ++i)
        particles.push_back(BenchQuadParticle(i));
    std::vector<GVertexVolumetricParticle> out(size_t(kBenchQuadParticles) * 6);
    const float rgb[3] = {0.8f * 0.9f, 0.7f * 0.9f, 0.6f * 0.8f};
    const uint32 colour = (uint32(rgb[0] * 255.0f) << 16) | (uint32(rgb[1] * 255.0f) << 8) | uint32(rgb[2] * 255.0f);
    const float cw = 0.125f, ch = 0.5f;
    for (auto _ : state)
    {
        GVertexVolumetricParticle* w = out.data();
        for (const GParticle& q : particles)
        {
            const float a = q.Alpha < 0.0f ? 0.0f : q.Alpha > 1.0f ? 1.0f : q.Alpha;
            const uint32 c = (uint32(a * 255.0f) << 24) | colour;
            const int f = q.Random % 8;
            const float u = float(f % 4) * cw;
            const float v = float(f / 4) * ch;
            const float size = q.Size;
            const float depth = q.Depth * size;
            w[0] = {q.Position, c, u, v, -0.5f, 0.5f, q.Angle, {size, depth}, q.Direction};
            w[1] = {q.Position, c, u + cw, v + ch, 0.5f, -0.5f, q.Angle, {size, depth}, q.Direction};
            w[2] = {q.Position, c, u, v + ch, -0.5f, -0.5f, q.Angle, {size, depth}, q.Direction};
            w[3] = w[0];
            w[4] = {q.Position, c, u + cw, v, 0.5f, 0.5f, q.Angle, {size, depth}, q.Direction};
            w[5] = w[1];
            w += 6;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchQuadParticles);
}
BENCHMARK(BM_HandQuadVertices)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// A rendered frame.

// 100 slow particles at once, drawn as blended clouds of the authored puff.
const char* const kBenchCloudEffect = R"({
struct GPEffectComponent*[] Components = 1
{
GPParticleEffect
{
string EffectName = "clouds";
int Layer = 1;
float Duration = 0;
bool Wind = false;
struct GPParticleForces Forces = { float Gravity = 0; };
struct GPParticleEmitter*[] Emitters = 1
{
GPParticleEmitterSphere
{
float LifeTime = 100000;
float NumInitialParticles = 100;
float DirectionalVelocity = 0.2;
float DirectionalVelocityRandom = 0.1;
float OrthogonalVelocity = 0.2;
float OrthogonalVelocityRandom = 0.1;
float_m Size = 2;
float_m Radius = 2;
struct GPCurveScalar* NumParticles = GPCurveLinearScalar { int LoopStart = -1; int LoopEnd = -1; struct GPCurveScalarKey[] Keys = 1 { { float Time = 0; float Value = 0; } }; };
}
};
struct GPParticleRenderer* Renderer = GPParticleRendererCloud
{
string Particle = "effects_data/particle_puff.par";
enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
};
}
};
}
)";

void BM_RenderedEffectsFrame(benchmark::State& state)
{
    auto recording = std::make_shared<Platform::GRecording>();
    recording->Enabled = false; // the effects' cost, not the log's
    BenchEngine bench(recording);
    if (bench.Engine == nullptr)
    {
        state.SkipWithError("no engine");
        return;
    }
    std::ofstream(bench.Folder.Path + "/clouds.fx") << kBenchCloudEffect;
    uint32 prototype = 0;
    if (bench.Engine->LoadEffectPrototype(prototype, "clouds.fx") == 0)
    {
        state.SkipWithError("the effect was refused");
        return;
    }
    auto* scene = static_cast<GScene*>(bench.Engine->CreateScene(false));
    for (int i = 0; i < kBenchEffects; ++i)
        scene->StartEffectAndForget(prototype, GVector3(float(i % 20) * 4.0f - 40.0f, 0.0f, float(i / 20) * 4.0f + 10.0f),
                                    GVector3(0.0f, 1.0f, 0.0f), 0.0f);
    GViewport view(nullptr, 0, 0, 1024, 768);
    view.SetProjection(1.0471976f, 1.0f, 300.0f);
    view.SetCamera(GVector3(0.0f, 20.0f, -20.0f), 0.0f, -0.5f, 0.0f);
    uint32 stamp = 0;
    auto frame = [&]()
    {
        scene->AdvanceSceneTime(16667);
        scene->PrepareFrame(&view);
        scene->UpdateEffects(&view, ++stamp);
        scene->RenderEffects(&view, nullptr);
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kBenchEffects * kBenchParticles);
    scene->DestroyAllEffects();
    scene->Release();
    bench.Engine->ReleaseEffectPrototype(prototype);
}
BENCHMARK(BM_RenderedEffectsFrame)->Unit(benchmark::kMicrosecond);
} // namespace
