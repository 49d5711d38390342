#pragma once
// The scene values the material passes read: the light records and the
// per-pass lighting, fog, shadow, reflection and cloud terms. The scene
// owns one GSceneShading and fills it before it draws a pass; the
// materials only place these values into shader registers.

#include "core/geometry/Bounds.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

// The cloud values of the weather (GIScene::SetCloudColor) at its default
// cloud amount of 200: the clear share of the sky, (400 - amount) / 400,
// the contrast of the cloud shadow, and a third the scene keeps unread.
// The scene starts with them, so clouds shade the ground before any
// weather is set.
inline constexpr float kDefaultCloudValues[3] = {0.5f, 3.2f, 0.65625f};

// Kinds of GLight::Type.
enum GLightType : int32
{
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
    LIGHT_DIRECTIONAL = 3,
    LIGHT_PROJECTED_SPOT = 4,
};

// Values of GLight::AttenuationType: how the light fades between
// MinRange (full strength) and MaxRange (none).
enum GLightAttenuation : int32
{
    LIGHT_ATTENUATION_CONSTANT = 0,
    LIGHT_ATTENUATION_INVERSE = 1,
    LIGHT_ATTENUATION_INVERSE_SQUARE = 2,
};

// One light of the scene's light table.
struct GLight
{
    int32 Type;
    GColor Color;
    GVector3 Direction; // unit vector (spot, directional, projected spot)
    GVector3 Position;  // world position (point, spot, projected spot)
    GVector3 Up;        // orients the projected image
    int32 AttenuationType;
    float MinRange;
    float MaxRange;
    float Theta; // full opening angle of the cone, radians
    float Phi;   // inner cone angle, radians (spot only; 0 = a hard edge)
    uint32 Texture; // projected image (projected spot)
    // Written by each pass's light preparation: 0 the light cannot be seen
    // in the viewport, 1 it may touch all of it, 2 only ScissorRect (left,
    // top, right, bottom in viewport pixels).
    int32 ScreenState;
    int32 ScissorRect[4];
    // Around the lit volume (point, spot, projected spot), rebuilt every pass.
    GBox3 Bounds;
    GSphere BoundingSphere;
};
G_RELOCATABLE(GLight)
G_TYPE_NAME(GLight, "struct GLight")

struct GSceneShading
{
    GHeap<GLight> Lights;
    int32 SunLight = -1;

    GColor AmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Added four times to every channel of the ambient term of the base
    // pass (the lightning flash).
    float AmbientIntensity = 0.0f;
    // Sun angles in radians (the cloud-shadow projection follows them).
    float SunAzimuth = 0.0f;
    float SunElevation = 0.0f;

    // Linear fog: on while FogEnd > FogStart; FogScale = 1 / (end - start).
    float FogStart = 0.0f;
    float FogEnd = 0.0f;
    float FogStartVal = 0.0f;
    float FogEndVal = 0.0f;
    float FogScale = 0.0f;

    // The sun's shadow map and the matrix from view space into its texture
    // space, and the cull mode of shadow-map drawing.
    uint32 ShadowTexture = 0;
    GMatrix4 LightMatrix = Identity4();
    uint32 ShadowCullMode = 2;

    uint32 ReflectionTexture = 0;

    // Cloud shadows: texture coordinates per world unit, the drift offset
    // and the two shading values, the first two cloud values of the
    // weather (clear share of the sky, contrast). The shaders shade the
    // sun's light by the cloud image times saturate((1 - x) y).
    float CloudScale[2] = {0.0f, 0.0f};
    float CloudOffset[2] = {0.0f, 0.0f};
    float CloudShadowValues[2] = {kDefaultCloudValues[0], kDefaultCloudValues[1]};

    // The colour parcel-faded geometry fades to.
    GColor FadeColor{0.0f, 0.0f, 0.0f, 0.0f};

    // Its twice, truncated, chooses which way the tangent frame of
    // normal-mapped geometry without true gradients is turned.
    float GradientPhase = 0.0f;

    // The light of a valid index; other indices stop the program.
    const GLight& GetLight(int32 index) const;

private:
    static GMatrix4 Identity4()
    {
        GMatrix4 m;
        m.SetIdentity();
        return m;
    }
};
