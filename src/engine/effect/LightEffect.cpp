/*
 * Keeps one scene light in step with an effect. The prototype holds the settings and owns the
 * brightness curve; the live component holds the light's index in the scene and its own clock.
 * OnUpdate creates the light when it has none, then pushes colour, position and, where the type
 * needs them, the axes on every step that takes time. The destructor gives the light back, so its
 * life ends with the component and not with the last update.
 */
#include "engine/effect/LightEffect.h"

#include "engine/effect/ComponentPlacement.h"
#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"

// ---------------------------------------------------------------------------
// Prototype.

GPLightEffect::GPLightEffect()
    : Brightness(new GPCurveLinearScalar(1.0f)), MinRange(4.0f * kParticleMetre), MaxRange(16.0f * kParticleMetre)
{
}

GPLightEffect::~GPLightEffect()
{
    delete Brightness;
}

GEffectComponent* GPLightEffect::CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const
{
    return new GLightEffect(scene, this, effect, index);
}

// A null curve is refused here because the live component's constructor uses it without a test.
const char* GPLightEffect::CheckAndClamp()
{
    if (Brightness == nullptr)
        return "a light has no Brightness curve";
    return Brightness->GetProblem();
}

// ---------------------------------------------------------------------------
// Live component.

GLightEffect::GLightEffect(GIEffectSite* scene, const GPLightEffect* prototype, GEffect* effect, int32 index)
    : GEffectComponent(scene, prototype, effect, index), LightPrototype(prototype),
      Brightness(prototype->Brightness->CreateInstance())
{
}

GLightEffect::~GLightEffect()
{
    if (LightIndex >= 0)
        Scene->DestroyEffectLight(LightIndex);
}

bool GLightEffect::OnUpdate(GIViewport*)
{
    const GPLightEffect& p = *LightPrototype;
    const float dt = Scene->GetEffectFrameSeconds();
    // A frame in which no time passed (a paused game) changes nothing.
    if (dt == 0.0f)
        return !Stopped;
    // The step is not capped, so a long frame uses up its full length of the Duration and of the
    // curve.
    Elapsed += dt;

    const GVector3 position = PlaceEffectComponent(*Effect, p.Relative, p.RelativePosition, Scene->GetEffectMetreScale());
    const GVector3 direction = Effect->World.GetYAxis();
    // A hidden effect keeps its light but turns it black, so showing it again needs no new light.
    const float factor = Effect->Visible ? Effect->Alpha : 0.0f;
    // With another type value no light is made and the curve stands still, but the clock below
    // still runs out.
    const bool known = p.LightType == LE_OMNI || p.LightType == LE_SPOT || p.LightType == LE_PROJECTED_SPOT;
    if (known)
    {
        // The factor scales all four channels: a curve value of 2 with an effect alpha of 0.25
        // halves Color.
        const float b = Brightness->Advance(dt) * factor;
        const GColor colour(p.Color.r * b, p.Color.g * b, p.Color.b * b, p.Color.a * b);
        // Attenuation, ranges, angles and texture are handed over here alone, so changing them in
        // the prototype later does not reach a light that exists. A negative result leaves the
        // index below 0, and the next step tries again.
        if (LightIndex < 0)
        {
            const int32 attenuation = int32(p.AttenuationType);
            if (p.LightType == LE_OMNI)
                LightIndex = Scene->AddEffectOmniLight(colour, position, attenuation, p.MinRange, p.MaxRange);
            else if (p.LightType == LE_SPOT)
                LightIndex = Scene->AddEffectSpotLight(colour, position, direction, attenuation, p.MinRange,
                                                       p.MaxRange, p.Theta, p.Phi);
            else
                LightIndex = Scene->AddEffectProjectedSpotLight(colour, position, direction, attenuation, p.MinRange,
                                                                p.MaxRange, p.Theta, p.Texture.CStr());
        }
        if (LightIndex >= 0)
        {
            Scene->SetEffectLightColor(LightIndex, colour);
            Scene->SetEffectLightPosition(LightIndex, position);
            if (p.LightType != LE_OMNI)
                Scene->SetEffectLightDirection(LightIndex, direction);
            // The direction alone leaves the projected image free to turn about its axis; the up
            // vector fixes that turn.
            if (p.LightType == LE_PROJECTED_SPOT)
                Scene->SetEffectLightUpVector(LightIndex, Effect->World.GetZAxis());
        }
    }
    // Reached after the light was updated, so the last step still shows. A Duration of 0 or less
    // sets no limit.
    if (p.Duration > 0.0f && Elapsed >= p.Duration)
        return false;
    return !Stopped;
}

// ---------------------------------------------------------------------------
// Class records.

G_RTTI_DESCRIBE_ENUM(GPLightEffectType)
{
    G_RTTI_VALUE(LE_OMNI, "Omni");
    G_RTTI_VALUE(LE_SPOT, "Spot");
    G_RTTI_VALUE(LE_PROJECTED_SPOT, "Projected spot");
}

G_RTTI_DESCRIBE_ENUM(GPLightEffectAttenuationType)
{
    G_RTTI_VALUE(LE_ATTENUATION_CONSTANT, "Constant");
    G_RTTI_VALUE(LE_ATTENUATION_INVERSE, "Inverse");
    G_RTTI_VALUE(LE_ATTENUATION_INVERSE_SQUARE, "Inverse square");
}

// Holds the settings a file can give; the light index and the clock belong to each live component.
G_RTTI_DESCRIBE(GPLightEffect)
{
    rtti.Base<GPEffectComponent>();
    G_RTTI_MEMBER(Relative);
    G_RTTI_MEMBER(RelativePosition);
    G_RTTI_MEMBER(RelativeDirection);
    G_RTTI_MEMBER(LightType);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Brightness);
    G_RTTI_MEMBER(Texture, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(Theta, GRTTIKind::FloatDeg).Range(0, 0, 0.5);
    G_RTTI_MEMBER(Phi, GRTTIKind::FloatDeg).Range(0, 0, 0.5);
    G_RTTI_MEMBER(AttenuationType);
    G_RTTI_MEMBER(MinRange, GRTTIKind::FloatM).Range(0, 0, 0.5);
    G_RTTI_MEMBER(MaxRange, GRTTIKind::FloatM).Range(0, 0, 0.5);
}
