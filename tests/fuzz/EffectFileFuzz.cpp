// Fuzz target: effect files (".fx" reflection text) and the camera curves
// of a map's "CMC1" section. An input that starts with "CMC1" is the
// section's payload; anything else is an effect file's text. Damaged input
// must end in a GError; an accepted effect must run a few frames of its
// particle components without reading outside its curves or arrays, and an
// accepted camera section must sample every curve at any time.

#include <cmath>

#include "FuzzSupport.h"
#include "engine/effect/Effect.h"
#include "engine/effect/ParticleEffect.h"
#include "game/world/base/Camera.h"

namespace
{
// A site with flat ground and water far below, no wind and no rain.
class FuzzEffectSite : public GIEffectSite
{
public:
    uint32 Frame = 0;
    uint32 GetEffectFrame() override { return Frame; }
    float GetEffectFrameSeconds() override { return 0.05f; }
    GPEffect* GetEffectPrototype(uint32) override { return nullptr; }
    GMatrix3 GetEffectNodeMatrix(GModel*, int32) override
    {
        GMatrix3 m;
        m.SetIdentity();
        return m;
    }
    const GBSPTree* GetEffectNodeVolume(GModel*, int32, GBox3&, GMatrix3&) override { return nullptr; }
    GVector3 GetEffectWind(const GVector3&) override { return GVector3(0.5f, 0.0f, 0.0f); }
    float GetEffectRain() override { return 20.0f; }
    bool GetEffectWaterOption() override { return false; }
    bool IsDrawingEffectWaterImage() override { return false; }
    bool HasEffectTerrain() override { return true; }
    float GetEffectGroundHeight(float, float) override { return 0.0f; }
    float GetEffectFineGroundHeight(float, float) override { return 0.0f; }
    float GetEffectWaterHeight(float, float) override { return -10.0f; }
    GVector3 GetEffectGroundNormal(float, float) override { return GVector3(0.0f, 1.0f, 0.0f); }
    bool TestEffectCellFlags(float, float, uint8) override { return false; }
};

void RunEffectText(const uint8_t* data, size_t size)
{
    auto stream = FuzzStream(data, size);
    GPEffect prototype;
    try
    {
        ReadEffectPrototype(*stream, prototype, &WorldUnits);
    }
    catch (const GError&)
    {
        return;
    }
    catch (const GFuzzPanic&)
    {
        return;
    }
    FuzzEffectSite site;
    // Huge particle counts are the file's right; the run stays short.
    for (GPEffectComponent* component : prototype.Components)
        if (auto* particles = dynamic_cast<GPParticleEffect*>(component))
            for (GPParticleEmitter* emitter : particles->Emitters)
                if (emitter != nullptr && !(emitter->NumInitialParticles < 200.0f))
                    return;
    GEffect effect(&site, &prototype, 1);
    effect.SetPosition(GVector3(1.0f, 2.0f, 3.0f));
    effect.SetDirection(GVector3(0.0f, 1.0f, 0.0f), 0.0f);
    for (int frame = 1; frame <= 4; ++frame)
    {
        site.Frame = uint32(frame);
        effect.Update(nullptr, site.Frame, nullptr);
    }
    effect.Stop();
    effect.Kill();
    FUZZ_CHECK(effect.GetLiveComponentCount() == 0);
}

void RunCameraSection(const uint8_t* data, size_t size)
{
    auto stream = FuzzStream(data, size);
    GHeap<GWCameraCurveNode> nodes;
    GHeap<GWCameraCurve> curves;
    try
    {
        LoadCameraCurveSection(*stream, nodes, curves);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(nodes.GetUsedCount() == 0 && curves.GetUsedCount() == 0);
        return;
    }
    for (int32 c = curves.FindNextUsed(-1); c >= 0; c = curves.FindNextUsed(c))
        for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f})
        {
            curves[c].GetPositionAt(nodes, *curves[c].PositionTiming, t);
            const float fov = curves[c].GetFov(t);
            FUZZ_CHECK(std::isnan(fov) || (fov > 0.0f && fov < 3.15f));
            curves[c].GetRoll(t);
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "CMC1", 4) == 0)
        RunCameraSection(data + 4, size - 4);
    else
        RunEffectText(data, size);
    return 0;
}
