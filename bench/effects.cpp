// One rendered frame of 200 live particle effects of 100 particles each:
// the scene's update of every effect (the particle step with its bounds)
// and the culling of each against the view's planes, beside a plain loop
// that does the same work on the same particles in one flat array (the
// yardstick). The quad renderer's six vertices a particle beside a
// hand-written loop filling the same vertices, and one frame of 200 cloud
// effects updated and drawn by a scene on the recording device.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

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

// The smoke's size over a particle's age (seconds), as its renderer's
// curve and as the yardstick writes it out.
constexpr GPCurveScalarKey kBenchSizeKeys[] = {{0.0f, 1.0f}, {200.0f, 3.0f}, {400.0f, 2.0f}};

// Smoke: 100 particles at once that drift, spin, grow and never die during
// the run, drawn as clouds (nothing draws them here: the update and the
// culling are measured).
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
    auto* renderer = new GPParticleRendererCloud();
    auto* size = static_cast<GPCurveLinearScalar*>(renderer->Size);
    size->Keys.Clear();
    for (const GPCurveScalarKey& key : kBenchSizeKeys)
        size->Keys.Add(key);
    auto* alpha = static_cast<GPCurveLinearScalar*>(renderer->Alpha);
    alpha->Keys.Add(GPCurveScalarKey{1.0f, 0.0f});
    particles->Renderer = renderer;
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

// The size curve written out.
float BenchSizeAt(float age)
{
    const GPCurveScalarKey* k = kBenchSizeKeys;
    if (age > k[2].Time)
        return k[2].Value;
    if (k[0].Time > age)
        return k[0].Value;
    const int i = age < k[1].Time ? 1 : 2;
    const float u = (age - k[i - 1].Time) / (k[i].Time - k[i - 1].Time);
    return k[i - 1].Value + u * (k[i].Value - k[i - 1].Value);
}

// The yardstick: the same particles in one flat array, each effect's
// hundred side by side, stepped by a plain loop doing the work of the
// component's step (age and life, position by the old velocity, spin and
// its wrap, air resistance against the wind and gravity, the direction of
// the movement, the size curve for each effect's box), then each effect's
// sphere against the view's planes as the scene culls them.
struct FlatParticles
{
    std::vector<GParticle> Particles;
    // One past each effect's last particle.
    std::vector<size_t> Ends;
    std::vector<GPlane> Planes;
    int Shown = 0;

    explicit FlatParticles(const EffectField& field)
    {
        for (const auto& effect : field.Effects)
        {
            const auto& live = *static_cast<const GParticleEffect*>(effect->Components[0]);
            for (int p = live.Particles.GetBottom(); p <= live.Particles.GetTop(); ++p)
                Particles.push_back(live.Particles[p]);
            Ends.push_back(Particles.size());
        }
        for (const GPlane& plane : field.Planes)
            Planes.push_back(plane);
    }
    void Frame()
    {
        const float d = kBenchStep;
        const float kd = (GMath::Pow(1.0f - 0.3f, d) - 1.0f) / d;
        const GVector3 wind(0.5f, 0.0f, 0.2f);
        const GVector3 gravity(0.0f, -0.05f * -9.81f, 0.0f);
        Shown = 0;
        size_t begin = 0;
        for (const size_t end : Ends)
        {
            float x0 = 3.4028235e38f, y0 = 3.4028235e38f, z0 = 3.4028235e38f;
            float x1 = -3.4028235e38f, y1 = -3.4028235e38f, z1 = -3.4028235e38f;
            for (size_t i = begin; i < end; ++i)
            {
                GParticle& q = Particles[i];
                q.Age += d;
                if (q.Age > q.LifeTime)
                {
                    q.State = GParticle::kDead;
                    continue;
                }
                const GVector3 old = q.Position;
                q.Position += q.Velocity * d;
                q.Angle += q.Spin * d;
                if (q.Angle > GMath::kPi)
                    q.Angle -= 2.0f * GMath::kPi;
                else if (q.Angle < -GMath::kPi)
                    q.Angle += 2.0f * GMath::kPi;
                q.Acceleration = (q.Velocity - wind) * kd + gravity;
                q.Velocity += q.Acceleration * d;
                const GVector3 m = q.Position - old;
                if (m.LengthSquared() > 0.000001f)
                    q.Direction = m * (1.0f / m.Length());
                const float s = q.Size * BenchSizeAt(q.Age);
                x0 = std::min(x0, q.Position.x - s);
                y0 = std::min(y0, q.Position.y - s);
                z0 = std::min(z0, q.Position.z - s);
                x1 = std::max(x1, q.Position.x + s);
                y1 = std::max(y1, q.Position.y + s);
                z1 = std::max(z1, q.Position.z + s);
            }
            begin = end;
            GSphere sphere;
            sphere.FromBox(GBox3(x0, x1, y0, y1, z0, z1));
            bool inside = true;
            for (const GPlane& plane : Planes)
                if (plane.GetDistance(sphere.center) > sphere.radius)
                {
                    inside = false;
                    break;
                }
            Shown += inside ? 1 : 0;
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
        benchmark::DoNotOptimize(flat.Shown);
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
    // The scene's own frame: its preparation updates every effect once, its
    // render draws them layer by layer after culling them against the view.
    auto frame = [&]()
    {
        scene->AdvanceSceneTime(16667);
        scene->PrepareFrame(&view);
        scene->RenderViewport(&view);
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
