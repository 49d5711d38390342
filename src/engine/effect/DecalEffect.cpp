/*
 * Lays one terrain decal for each running component and steers it until the component ends. The
 * prototype holds the settings, the curves and the loaded material handles; a live component makes
 * its own curve instances but reads the rest through a pointer, so the prototype must outlive it.
 * LoadResources has to run before a decal can appear. The first update in which time passes
 * creates the decal, and later ones move, fade and resize it. When OnUpdate answers false the base
 * class deletes the component, and its destructor removes the decal.
 */
#include "engine/effect/DecalEffect.h"

#include "core/base/Logger.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectRandom.h"
#include "engine/effect/EffectResources.h"
#include "engine/effect/EffectSite.h"

namespace
{
constexpr const char* kDecalEffectSource = "effect/DecalEffect";

// The terrain's blend codes of the three render modes.
constexpr int32 kDecalBlendCodes[] = {0, 6, 1};
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPDecalEffect::GPDecalEffect() : Alpha(new GPCurveLinearScalar(1.0f)), Size(new GPCurveLinearScalar(1.0f)) {}

GPDecalEffect::~GPDecalEffect()
{
    ReleaseResources();
    delete Size;
    delete Alpha;
}

GEffectComponent* GPDecalEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GDecalEffect(scene, this, effect, index);
}

void GPDecalEffect::LoadResources()
{
    // Handles from an earlier load are dropped here without being returned, so ReleaseResources
    // has to run before a reload.
    MaterialHandles.Clear();
    GIEffectResources* resources = GetEffectResources();
    if (resources == nullptr)
        return;
    for (const GBaseString<char>& name : Materials)
    {
        if (name.IsEmpty())
            continue;
        // A failed load adds nothing, so handle positions need not match name positions: three
        // names with the second failing give two handles.
        if (const uint32 material = resources->LoadEffectMaterial(name.CStr()); material != 0)
            MaterialHandles.Add(material);
    }
}

void GPDecalEffect::ReleaseResources()
{
    if (GIEffectResources* resources = GetEffectResources())
        for (uint32 material : MaterialHandles)
            resources->ReleaseEffectMaterial(material);
    // Emptying the list keeps a second call, such as the destructor's, from returning the same
    // handles twice.
    MaterialHandles.Clear();
}

const char* GPDecalEffect::CheckAndClamp()
{
    // Tested first because the curve checks below call through both pointers. A null answer means
    // no problem was found.
    if (Alpha == nullptr || Size == nullptr)
        return "a decal has no Alpha or Size curve";
    if (RenderMode < PARTICLE_RENDER_MODE_SOLID || RenderMode > PARTICLE_RENDER_MODE_ADD)
        return "a decal's render mode is not solid, blend or add";
    if (const char* problem = Alpha->GetProblem())
        return problem;
    return Size->GetProblem();
}

// ---------------------------------------------------------------------------
// Live component.

GDecalEffect::GDecalEffect(GIEffectSite* scene, const GPDecalEffect* prototype, GEffect* effect, int32 index)
    : GEffectComponent(scene, prototype, effect, index), DecalPrototype(prototype),
      Alpha(prototype->Alpha->CreateInstance()), Size(prototype->Size->CreateInstance())
{
}

GDecalEffect::~GDecalEffect()
{
    if (Decal != 0 && Scene->HasEffectTerrain())
        Scene->DestroyEffectDecal(Decal);
}

bool GDecalEffect::OnUpdate(GIViewport*)
{
    const GPDecalEffect& p = *DecalPrototype;
    const float dt = p.RealTime ? Scene->GetEffectRealFrameSeconds() : Scene->GetEffectFrameSeconds();
    // With no time passed nothing is created, moved or faded, yet a stopped component still ends.
    if (dt == 0.0f)
        return !Stopped;
    Elapsed += dt;
    const GVector3 at = Effect->World.GetTranslation();

    float a = Alpha->Evaluate(Elapsed);
    // Only the curve is clamped: 1.4 becomes 1, so an effect alpha of 0.5 gives 0.5 and not 0.7. A
    // hidden effect gets alpha 0 but keeps its decal, which goes on ageing.
    a = a > 1.0f ? 1.0f : a > 0.0f ? a : 0.0f;
    const float alpha = Effect->Visible ? Effect->Alpha * a : 0.0f;
    const float size = Size->Evaluate(Elapsed);

    // While the scene answers 0 this is tried again each frame, with a new random angle and
    // material.
    if (Decal == 0 && !p.MaterialHandles.IsEmpty())
    {
        // The mode indexes kDecalBlendCodes below, so a value outside solid to add would read
        // beyond the table.
        if (p.RenderMode < PARTICLE_RENDER_MODE_SOLID || p.RenderMode > PARTICLE_RENDER_MODE_ADD)
        {
            G_LOG_LOCATION(kDecalEffectSource, "GDecalEffect::OnUpdate");
            GLogger::Panic("Prototype->RenderType is invalid.");
        }
        GEffectDecalDesc desc;
        desc.BlendCode = kDecalBlendCodes[p.RenderMode];
        desc.Angle = p.RandomRotate ? GRandomEffectAngle() : 0.0f;
        // The list is not empty here, so the index is valid: with 3 handles a draw of 20000 gives
        // 60000 >> 15 = 1.
        const uint32 material = p.MaterialHandles[int32(GRandomInt(uint32(p.MaterialHandles.GetCount())))];
        desc.Size = size;
        desc.Water = p.Water;
        desc.WaterWave = p.WaterWave;
        desc.WaterWaveFrequency = p.WaterWaveFrequency;
        desc.WaterWaveSpeed = p.WaterWaveSpeed;
        desc.WaterOffset = p.WaterOffset;
        desc.WaterOffsetSpeed = p.WaterOffsetSpeed;
        desc.WaterRotation = p.WaterRotation;
        desc.WaterRotationSpeed = p.WaterRotationSpeed;
        desc.Colour = GColor(p.Color.r, p.Color.g, p.Color.b, 0.0f).ToARGB() & 0xFFFFFFu;
        desc.ForceBright = p.ForceBright;
        desc.PlaceOnPlatform = p.PlaceOnPlatform;
        Decal = Scene->CreateEffectDecal(material, at.x, at.z, desc);
        Scene->SetEffectDecalAlpha(Decal, alpha);
    }
    if (Decal != 0)
    {
        Scene->SetEffectDecalPosition(Decal, at.x, at.z);
        Scene->SetEffectDecalAlpha(Decal, alpha);
        Scene->SetEffectDecalSize(Decal, size);
    }
    // A Duration of 0 sets no time limit, and the component then runs until it is stopped. With
    // Duration 2 and frames of 0.5 seconds the fourth update ends it.
    if (p.Duration > 0.0f && Elapsed >= p.Duration)
        return false;
    return !Stopped;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE_ENUM(GPParticleRenderMode)
{
    G_RTTI_VALUE(PARTICLE_RENDER_MODE_SOLID, "Solid");
    G_RTTI_VALUE(PARTICLE_RENDER_MODE_BLEND, "Blend");
    G_RTTI_VALUE(PARTICLE_RENDER_MODE_ADD, "Add");
}

// MaterialHandles stays out of the record because LoadResources fills it from Materials.
G_RTTI_DESCRIBE(GPDecalEffect)
{
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(RelativePosition);
    G_RTTI_MEMBER(RandomRotate);
    G_RTTI_MEMBER(PlaceOnPlatform);
    G_RTTI_MEMBER(ForceBright);
    G_RTTI_MEMBER(RealTime);
    G_RTTI_MEMBER(Water);
    G_RTTI_MEMBER(WaterWave).Range(0, 100, 0.5);
    // The lower bound is 0.01, not 0 as for the other water values, so the range leaves out a zero
    // frequency.
    G_RTTI_MEMBER(WaterWaveFrequency).Range(0.01, 100, 0.5);
    G_RTTI_MEMBER(WaterWaveSpeed).Range(0, 100, 0.5);
    G_RTTI_MEMBER(WaterOffset).Range(0, 100, 0.5);
    G_RTTI_MEMBER(WaterOffsetSpeed).Range(0, 100, 0.5);
    G_RTTI_MEMBER(WaterRotation).Range(0, 100, 0.5);
    G_RTTI_MEMBER(WaterRotationSpeed).Range(0, 100, 0.5);
    G_RTTI_MEMBER(Materials, GRTTIKind::MaterialFileName);
    G_RTTI_MEMBER(RenderMode);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Alpha);
    G_RTTI_MEMBER(Size);
}
