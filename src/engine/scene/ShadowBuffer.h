#pragma once
// The sun's shadow buffer fit: a light-space perspective projection around
// the part of the visible world that can receive shadows. Pure geometry, so
// that the fit is tested without a device; GScene::GenerateShadowBuffer
// gathers the boxes, draws the casters with the result and hands the
// matrices to the materials.
//
// Coordinates: light space is spanned by S (sideways), L (the light axis,
// towards the sun) and T (away from the camera across the light); a point's light coordinates are measured from the camera
// position, so that the fit keeps its precision far from the world origin.
// The buffer's depth runs linearly along L, 0 at the casters nearest the
// sun and e0 at the farthest; the perspective warp divides by the light z,
// which is the same for every point of one light ray, so the stored and the
// compared depths of a ray stay in the same order.

#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

// Shadow methods (engine option 0) that draw a buffer.
enum GShadowMethod : int32
{
    SHADOW_NONE = 0,
    SHADOW_DEPTH_TEXTURE = 3, // the target's depth texture is sampled
    SHADOW_COLOUR_X8R8G8B8 = 4,
    SHADOW_COLOUR_G16R16 = 5,
};

// What the fit needs of the camera and the sun.
struct GShadowFitInput
{
    GVector3 CameraPosition{0.0f, 0.0f, 0.0f};
    float Heading = 0.0f;
    float Pitch = 0.0f;
    // Inside where the plane value is 0 or less (GViewport::GetFrustumPlanes).
    GArray<GPlane> FrustumPlanes;
    float NearPlane = 1.0f;
    float FarPlane = 150.0f;
    float SunAzimuth = 0.0f;
    float SunElevation = 0.0f;
    int32 Method = SHADOW_DEPTH_TEXTURE;
    // Edge of the square buffer in texels.
    int32 BufferSize = 1024;
};

struct GShadowFit
{
    // World -> light view (rotation into S, L, T and the shift that puts
    // the projection centre nOpt in front of the nearest receiver).
    GMatrix3 LightView;
    // Light view -> buffer clip space, the depth column replaced by the
    // linear light depth.
    GMatrix4 LightProjection;
    // LightView x LightProjection: world -> buffer clip space.
    GMatrix4 Projection;
    // Clip space -> texture coordinates with the method's depth bias.
    GMatrix4 TextureBias;
    GVector3 LightDirection{0.0f, 0.0f, 0.0f};
    float SinGamma = 0.0f;
    float NearDepth = 0.0f; // zn: the receivers' depth range seen from the camera
    float FarDepth = 0.0f;  // zf
    float NOpt = 0.0f;
    float FOpt = 0.0f;
    float DepthScale = 1.0f; // e0
    float Bias = 0.0f;
    float CasterYMin = 0.0f; // the casters' extent along L, from the camera
    float CasterYMax = 0.0f;
    int32 ReceiverCount = 0;
};

// The buffer's depth at the far caster: 1.0, or 0.75 for G16R16.
float ShadowDepthScale(int32 method);
// The texture-space depth bias of a method; zn and zf are the receivers'
// view-depth range (method 3 spreads its bias over it).
float ShadowDepthBias(int32 method, float nearDepth, float farDepth);
// The texture bias matrix of a buffer of size texels.
GMatrix4 ShadowTextureBias(int32 size, float bias);
// The light axis L from the sun's angles: the opposite of the scene's sun
// vector, so with the world's angles (elevation below 0) it points towards
// the sun.
GVector3 ShadowLightDirection(float azimuth, float elevation);

// The box of one parcel: eight corners, vertex i with the larger x when i
// is even, the upper y when i has no bit 2, the larger z when i has no bit
// 4, and the six faces (0, 1, 3, 2), (1, 0, 4, 5), (0, 2, 6, 4), (2, 3, 7,
// 6), (3, 1, 5, 7), (4, 6, 7, 5).
struct GShadowBox
{
    GVector3 Min;
    GVector3 Max;
};

// Fits the projection around the boxes (casters and, clipped by the
// frustum, receivers). False, with out partly written, when nothing visible
// receives a shadow or the fit degenerates (no extent along an axis, a
// value that is not finite): the caller keeps its previous buffer.
bool FitShadowProjection(const GShadowFitInput& input, const GArray<GShadowBox>& boxes, GShadowFit& out);
