// One rendered frame of 200 live particle effects of 100 particles each:
// the scene's update of every effect (the particle step with its bounds)
// and the culling of each against the view's planes, beside a plain loop
// that steps the same particles in one flat array with the same forces
// (the yardstick). The ratio is reported as a counter.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/math/Elementary.h"
#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"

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
} // namespace
