// The camera-shake component against a real scene and viewport: the six
// cosines with random phases, the amplitude curve over the normalised life
// (seconds when endless), the 30 / d² weakening held near the camera, the
// global kind, and the end after Duration.

#include "EffectComponentTestSupport.h"
#include "core/math/Elementary.h"
#include "engine/effect/CameraShakeEffect.h"

namespace
{
class CameraShakeEffectTest : public EffectComponentTestBase
{
protected:
    static GPCameraShakeEffect* Shake(GPCameraShakeEffectPositional positional, float duration)
    {
        auto* shake = new GPCameraShakeEffect();
        shake->Positional = positional;
        shake->Duration = duration;
        shake->Strength = 2.0f;
        return shake;
    }
    static GCameraShakeEffect* Component(GEffect* effect, int n = 0)
    {
        int32 slot = effect->Components.FindNextUsed(-1);
        for (; n > 0 && slot >= 0; --n)
            slot = effect->Components.FindNextUsed(slot);
        return slot >= 0 ? static_cast<GCameraShakeEffect*>(effect->Components[slot]) : nullptr;
    }
    // The shake the last frame left in the viewport, seen by placing the
    // camera at `camera`.
    GVector3 ViewShake(const GVector3& camera)
    {
        View_->SetCamera(camera, 0.0f, 0.0f, 0.0f);
        return View_->GetPosition() - camera;
    }
    // The unscaled six-cosine offset of a component at its elapsed time.
    static GVector3 Waves(const GCameraShakeEffect& c, float frequency)
    {
        const double w = double(frequency) * double(c.Elapsed) * 2.0 * 3.14159265358979;
        const float* p = c.Phase;
        return GVector3(float(std::cos(1.714 * w + p[3]) + std::cos(w + p[0])),
                        float(std::cos(1.367 * w + p[1]) + std::cos(0.571 * w + p[4])),
                        float(std::cos(0.812 * w + p[2]) + std::cos(1.113 * w + p[5])));
    }
};

void ExpectShakeNear(const GVector3& a, const GVector3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST_F(CameraShakeEffectTest, GlobalShakeKeepsFullStrengthForItsDurationThenStops)
{
    GEffect* effect = Start(Prototype({Shake(CSE_GLOBAL, 1.0f)}), GVector3(100.0f, 0.0f, 100.0f));
    for (int i = 1; i <= 3; ++i)
    {
        Frame(0.3);
        const GCameraShakeEffect& c = *Component(effect);
        const GVector3 expected = Waves(c, 5.3f) * 2.0f;
        ExpectShakeNear(c.Offset, expected, 1e-4f);
        // The same wherever the camera stands.
        ExpectShakeNear(ViewShake(GVector3(0.0f, 0.0f, float(-20 * i))), expected, 1e-4f);
    }
    // 1.2 s: the component ends and adds nothing.
    Frame(0.3);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    EXPECT_EQ(ViewShake(GVector3(0.0f, 0.0f, -20.0f)), GVector3(0.0f, 0.0f, 0.0f));
    effect->Release();
}

TEST_F(CameraShakeEffectTest, PositionalShakeWeakensWithTheSquaredDistanceAndStaysFiniteAtTheCamera)
{
    const struct Case
    {
        float Distance;
        float Factor;
    } cases[] = {{30.0f, 1.0f / 30.0f}, {std::sqrt(30.0f), 1.0f}, {2.0f, 7.5f}, {0.5f, 30.0f}, {0.0f, 30.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Distance);
        EXPECT_NEAR(GCameraShakeEffect::DistanceFactor(c.Distance * c.Distance), c.Factor, c.Factor * 1e-5f);
        // Against the viewport: the camera stands c.Distance in front.
        View_->SetCamera(GVector3(0.0f, 0.0f, -c.Distance), 0.0f, 0.0f, 0.0f);
        GEffect* effect = Start(Prototype({Shake(CSE_POSITIONAL, 0.0f)}), GVector3(0.0f, 0.0f, 0.0f));
        Frame(0.1);
        const GVector3 shake = ViewShake(GVector3(0.0f, 0.0f, -c.Distance));
        EXPECT_TRUE(std::isfinite(shake.x) && std::isfinite(shake.y) && std::isfinite(shake.z));
        ExpectShakeNear(shake, Component(effect)->Offset * c.Factor, 1e-3f);
        effect->Kill();
        effect->Release();
        Frame(0.0);
    }
}

TEST_F(CameraShakeEffectTest, EndlessShakeReadsItsCurveAtSecondsAndPhasesDiffer)
{
    GPCameraShakeEffect* shake = Shake(CSE_GLOBAL, 0.0f);
    auto* curve = new GPCurveLinearScalar(1.0f);
    curve->Keys.Add(GPCurveScalarKey{2.0f, 0.0f});
    delete shake->Amplitude;
    shake->Amplitude = curve;
    // Two shakes of one effect: started together, different phases.
    GEffect* effect = Start(Prototype({shake, Shake(CSE_GLOBAL, 0.0f)}));
    Frame(0.5);
    Frame(0.5);
    const GCameraShakeEffect& first = *Component(effect, 0);
    const GCameraShakeEffect& second = *Component(effect, 1);
    EXPECT_FLOAT_EQ(first.Elapsed, 1.0f);
    // At 1 s of 2 the curve gives 0.5 (a normalised reading would give 0).
    ExpectShakeNear(first.Offset, Waves(first, 5.3f) * (0.5f * 2.0f), 1e-4f);
    bool differ = false;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_GE(first.Phase[i], 0.0f);
        EXPECT_LT(first.Phase[i], 2.0f * GMath::kPi);
        differ = differ || first.Phase[i] != second.Phase[i];
    }
    EXPECT_TRUE(differ);
    ExpectShakeNear(ViewShake(GVector3(0.0f, 0.0f, 0.0f)), first.Offset + second.Offset, 1e-4f);
    effect->Kill();
    effect->Release();
}

TEST_F(CameraShakeEffectTest, UnusableValuesAreRefused)
{
    GPCameraShakeEffect noCurve;
    delete noCurve.Amplitude;
    noCurve.Amplitude = nullptr;
    EXPECT_STREQ(noCurve.CheckAndClamp(), "a camera shake has no Amplitude curve");
    GPCameraShakeEffect wild;
    wild.Frequency = std::nanf("");
    EXPECT_STREQ(wild.CheckAndClamp(), "a camera shake's strength or frequency is not a number");
    GPCameraShakeEffect fine;
    EXPECT_EQ(fine.CheckAndClamp(), nullptr);
}
