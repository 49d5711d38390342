// The scene's light table: the sun at its fixed slot, the lights of light
// effects, the per-pass bounds and screen rectangles, and the light lists
// handed to the renderers.

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/resources/TextureTable.h"
#include "engine/scene/Scene.h"
#include "engine/include/IEngine.h"
#include "engine/render/Viewport.h"

namespace
{
// Keeps the lights in Shading.Lights, where a light's id is its slot index, and turns them into
// lists of indices for rendering. The creators fill a slot and the setters reach it through
// CheckedLight. PrepareLights then works out, for one viewport, the ScreenState of each light and
// the bounds or rectangle its kind needs. GatherLights reads those results, so PrepareLights has
// to run first for the same view. The sun sits in the same table at Shading.SunLight and comes
// first in both kinds of list.
constexpr const char* kSceneLightsSource = "scene/SceneLights";

// One bit per light type, so a set of kinds fits in one mask; the type must lie in 0 to 31 for the
// shift to be defined.
constexpr uint32 KindBit(int32 type)
{
    return 1u << uint32(type);
}
constexpr uint32 kAnyKind = KindBit(LIGHT_POINT) | KindBit(LIGHT_SPOT) | KindBit(LIGHT_DIRECTIONAL) |
                            KindBit(LIGHT_PROJECTED_SPOT);
constexpr uint32 kPositioned = KindBit(LIGHT_POINT) | KindBit(LIGHT_SPOT) | KindBit(LIGHT_PROJECTED_SPOT);
constexpr uint32 kDirected = KindBit(LIGHT_SPOT) | KindBit(LIGHT_DIRECTIONAL) | KindBit(LIGHT_PROJECTED_SPOT);

GVector3 Normalised(float x, float y, float z)
{
    return GVector3(x, y, z).GetNormalized();
}

int NearestInt(float value)
{
    return int(std::lround(value));
}
} // namespace

// Resets the whole record before setting type and colour, so a field that a creator leaves alone
// has GLight's default.
int32 GScene::NewLight(int32 type, float r, float g, float b, float a)
{
    const int index = Shading.Lights.Add();
    GLight& light = Shading.Lights[index];
    light = GLight();
    light.Type = type;
    light.Color = GColor(r, g, b, a);
    return index;
}

// The index is tested before the type is read, so a dead slot is never looked into; a live light
// of a kind outside kindMask panics in the same way as a bad index.
GLight& GScene::CheckedLight(int32 index, uint32 kindMask)
{
    if (!Shading.Lights.IsValidIndex(index) || (KindBit(Shading.Lights[index].Type) & kindMask) == 0)
    {
        G_LOG_LOCATION(kSceneLightsSource, "GScene::CheckedLight");
        GLogger::Panic("Invalid light idx (%d)", index);
    }
    return Shading.Lights[index];
}

int32 GScene::AddDirectionalLight(float r, float g, float b, float a, float dx, float dy, float dz)
{
    const int32 index = NewLight(LIGHT_DIRECTIONAL, r, g, b, a);
    Shading.Lights[index].Direction = Normalised(dx, dy, dz);
    return index;
}

// Turns k into the minimum range 1/sqrt(k), so k = 4 gives 0.5 and k = 0.25 gives 2. It must be
// above zero, or the result is infinite or not a number.
int32 GScene::CreateLight(float r, float g, float b, float a, float x, float y, float z, float range, float k)
{
    return AddLight(r, g, b, a, x, y, z, LIGHT_ATTENUATION_INVERSE_SQUARE, 1.0f / std::sqrt(k), range);
}

int32 GScene::AddLight(float r, float g, float b, float a, float x, float y, float z, int32 attenuationType,
                       float minRange, float maxRange)
{
    const int32 index = NewLight(LIGHT_POINT, r, g, b, a);
    GLight& light = Shading.Lights[index];
    light.Position = GVector3(x, y, z);
    light.AttenuationType = attenuationType;
    light.MinRange = minRange;
    light.MaxRange = maxRange;
    return index;
}

// Builds a LIGHT_SPOT despite the name: AddLight makes a point light first, then the type is
// switched and the cone fields are added.
int32 GScene::AddPointLight(float r, float g, float b, float a, float x, float y, float z, float dx, float dy,
                            float dz, int32 attenuationType, float minRange, float maxRange, float theta, float phi)
{
    const int32 index = AddLight(r, g, b, a, x, y, z, attenuationType, minRange, maxRange);
    GLight& light = Shading.Lights[index];
    light.Type = LIGHT_SPOT;
    light.Direction = Normalised(dx, dy, dz);
    light.Theta = theta;
    light.Phi = phi;
    return index;
}

// Builds a LIGHT_PROJECTED_SPOT. The light keeps the loaded texture's id until DestroyLight
// releases it, and Phi stays at its default.
int32 GScene::AddSpotLight(float r, float g, float b, float a, float x, float y, float z, float dx, float dy,
                           float dz, int32 attenuationType, float minRange, float maxRange, float theta,
                           const char* textureName)
{
    const int32 index = AddLight(r, g, b, a, x, y, z, attenuationType, minRange, maxRange);
    uint32 texture = 0;
    Textures.LoadTexture(texture, textureName, false, false);
    GLight& light = Shading.Lights[index];
    light.Type = LIGHT_PROJECTED_SPOT;
    light.Direction = Normalised(dx, dy, dz);
    light.Theta = theta;
    light.Texture = texture;
    return index;
}

// Only Position changes here; the bounds and the screen rectangle follow at the next
// PrepareLights.
void GScene::SetLightPosition(int32 index, float x, float y, float z)
{
    CheckedLight(index, kPositioned).Position = GVector3(x, y, z);
}

void GScene::SetLightDirection(int32 index, float x, float y, float z)
{
    CheckedLight(index, kDirected).Direction = Normalised(x, y, z);
}

void GScene::SetLightUpVector(int32 index, float x, float y, float z)
{
    CheckedLight(index, KindBit(LIGHT_PROJECTED_SPOT)).Up = Normalised(x, y, z);
}

void GScene::SetLightColor(int32 index, float r, float g, float b, float a)
{
    CheckedLight(index, kAnyKind).Color = GColor(r, g, b, a);
}

void GScene::DestroyLight(int32 index)
{
    GLight& light = CheckedLight(index, kAnyKind);
    // The texture goes first, because the reference points into the slot that Remove gives up. An
    // id of 0 means there is no texture to release.
    if (light.Texture != 0)
        Textures.ReleaseTexture(light.Texture);
    Shading.Lights.Remove(index);
}

// The angles are in radians. Azimuth 0 with elevation 0 gives (0, 0, 1), azimuth π/2 turns that to
// (1, 0, 0), and elevation π/2 gives (0, 1, 0). The result has unit length by construction, so it
// isn't normalised. The scene's own copies and the light in the table are set together to keep
// them equal.
void GScene::SetSun(const GColor* colour, float azimuth, float elevation)
{
    SunColor = *colour;
    Shading.SunAzimuth = azimuth;
    Shading.SunElevation = elevation;
    const float cosElevation = GMath::Cos(elevation);
    SunDirection = GVector3(GMath::Sin(azimuth) * cosElevation, GMath::Sin(elevation),
                            GMath::Cos(azimuth) * cosElevation);
    GLight& sun = CheckedLight(Shading.SunLight, kAnyKind);
    sun.Color = SunColor;
    sun.Direction = SunDirection;
}

// ScreenState ends as 0 for a light GatherLights leaves out, 1 for one used without a rectangle,
// and 2 when ScissorRect is valid. In states 0 and 1 the rectangle isn't written and may be left
// from an earlier pass.
void GScene::PrepareLights(GViewport* viewport)
{
    int x0 = 0, y0 = 0, w = 0, h = 0;
    viewport->GetRect(x0, y0, w, h);
    const GMatrix4& projection = viewport->GetProjectionMatrix();
    const float p00 = projection.m[0][0];
    const float p11 = projection.m[1][1];
    GHeap<GLight>& lights = Shading.Lights;
    for (int i = lights.FindNextUsed(-1); i >= 0; i = lights.FindNextUsed(i))
    {
        GLight& light = lights[i];
        const float r = light.MaxRange;
        if (light.Type == LIGHT_POINT)
        {
            light.BoundingSphere.center = light.Position;
            light.BoundingSphere.radius = r;
            light.BoundingSphere.radiusSquared = r * r;
            light.Bounds = GBox3(light.Position.x - r, light.Position.x + r, light.Position.y - r,
                                 light.Position.y + r, light.Position.z - r, light.Position.z + r);
        }
        else if (light.Type == LIGHT_SPOT || light.Type == LIGHT_PROJECTED_SPOT)
        {
            const GVector3& d = light.Direction;
            const GVector3 far = light.Position + d * r;
            GVector3 u = d.Cross(GVector3(0.0f, 1.0f, 0.0f)).GetNormalized();
            // A cone straight up or down has no cross product with the up
            // axis; without this its box would shrink to its axis and the
            // lit ground would gather no light.
            if (u.LengthSquared() == 0.0f)
                u = d.Cross(GVector3(1.0f, 0.0f, 0.0f)).GetNormalized();
            const GVector3 v = d.Cross(u).GetNormalized();
            // Theta is the full cone angle, so half of it gives the radius at distance r: 90
            // degrees and r = 10 give 10. The square of that half side around the far point
            // encloses the cone's end.
            const float spread = GMath::Tan(light.Theta * 0.5f) * r;
            light.Bounds.Reset();
            light.Bounds.Extend(light.Position);
            light.Bounds.Extend(far);
            for (const float su : {-spread, spread})
                for (const float sv : {-spread, spread})
                    light.Bounds.Extend(far + u * su + v * sv);
            light.BoundingSphere.FromBox(light.Bounds);
        }
        if (light.Type != LIGHT_POINT)
        {
            light.ScreenState = 1;
            continue;
        }
        // An omni light: the screen rectangle of the sphere's tangent planes.
        light.ScreenState = 0;
        const GVector3 view = viewport->TransformToViewSpace(light.Position);
        // With the centre no more than r ahead, the sphere reaches the eye plane and has no usable
        // tangents. For r = 5, z = 3 gives state 1 and z = -6, wholly behind, stays 0.
        if (view.z <= r)
        {
            if (view.z >= -r)
                light.ScreenState = 1;
            continue;
        }
        // Above zero because view.z > r here, which keeps the division and the square root below
        // valid.
        const float a = view.z * view.z - r * r;
        const float half = 0.5f / a;
        const auto tangents = [&](float c, float scale, float& low, float& high)
        {
            // A plane x = t·z touches the sphere where a·t² + b·t + (c² - r²) = 0, and the two
            // roots are its edges. For c = 0, z = 5 and r = 3, a is 16 and d is 24, giving -0.75
            // and 0.75 before scaling.
            const float b = -2.0f * c * view.z;
            const float d = std::sqrt(b * b - 4.0f * (c * c - r * r) * a);
            low = (-b - d) * half * scale;
            high = (d - b) * half * scale;
        };
        float t1 = 0.0f, t2 = 0.0f, t4 = 0.0f, t3 = 0.0f;
        tangents(view.x, p00, t1, t2);
        tangents(view.y, p11, t4, t3);
        // Written as a negated test so that a NaN edge also skips the light, leaving it in state
        // 0.
        if (!(t1 < 1.0f && t2 > -1.0f && t3 > -1.0f && t4 < 1.0f))
            continue;
        // Maps -1..1 to pixels and clamps to the viewport: with w = 800 and x0 = 0, an edge at
        // -0.75 lands on 100 and one at 0.75 on 700.
        const int left = std::max(NearestInt(float(w) * 0.5f * (t1 + 1.0f) + float(x0)), x0);
        const int right = std::min(NearestInt(float(w) * 0.5f * (t2 + 1.0f) + float(x0)), x0 + w);
        // Screen y runs downwards, so the upper tangent t3 gives the top and the lower one t4 the
        // bottom.
        const int top = std::max(NearestInt(float(h) * 0.5f * (1.0f - t3) + float(y0)), y0);
        const int bottom = std::min(NearestInt(float(h) * 0.5f * (1.0f - t4) + float(y0)), y0 + h);
        if (left <= right && top <= bottom)
        {
            light.ScreenState = 2;
            light.ScissorRect[0] = left;
            light.ScissorRect[1] = top;
            light.ScissorRect[2] = right;
            light.ScissorRect[3] = bottom;
        }
    }
}

void GScene::GetSunLight(GLightToRender& entry) const
{
    entry.BasePass = 1;
    entry.Shadows = uint8(GetOption(kShadowMethod) & 1);
    entry.LightIndex = Shading.SunLight;
}

void GScene::GatherLights(GArray<GLightToRender>& list, const GBox3& volume) const
{
    list.Clear(1);
    GetSunLight(list[0]);
    const GHeap<GLight>& lights = Shading.Lights;
    for (int i = lights.FindNextUsed(-1); i >= 0; i = lights.FindNextUsed(i))
    {
        const GLight& light = lights[i];
        // The sun already holds entry 0, so adding it here would list it twice.
        if (i == Shading.SunLight || light.ScreenState == 0)
            continue;
        // Directional lights reach everywhere and get no bounds in PrepareLights, so they skip the
        // volume test.
        if (light.Type != LIGHT_DIRECTIONAL &&
            !(volume.OverlapsSphereBounds(light.BoundingSphere) && volume.Intersects(light.Bounds)))
            continue;
        GLightToRender& entry = list[list.AddEmpty()];
        entry.LightIndex = i;
    }
}

// Tests neither ScreenState nor a volume, so unlike GatherLights it doesn't depend on
// PrepareLights.
void GScene::GatherAllLights(GArray<GLightToRender>& list) const
{
    list.Clear(1);
    GetSunLight(list[0]);
    const GHeap<GLight>& lights = Shading.Lights;
    for (int i = lights.FindNextUsed(-1); i >= 0; i = lights.FindNextUsed(i))
        if (i != Shading.SunLight)
            list[list.AddEmpty()].LightIndex = i;
}
