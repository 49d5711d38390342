// The sun's shadow buffer: the light-space perspective fit around the
// visible receivers, and the scene's pass that draws the casters into the
// shadow target and hands the matrices and the texture to the materials.

#include "engine/scene/ShadowBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/base/Logger.h"
#include "core/geometry/ConvexPoly.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"

G_RELOCATABLE(GShadowBox)

namespace
{
constexpr const char* kShadowBufferSource = "3d/Scene";

// Looking almost along the light would push the projection centre to
// infinity; the warp is limited as if the angle were 30 degrees.
constexpr float kMinSinGamma = 0.5f;

// The clear colour of the buffer: white, alpha 0 (every texel at the far
// depth).
constexpr uint32 kShadowClearColour = 16777215u;

bool IsFinite(float value)
{
    return std::isfinite(value);
}

GMatrix4 Identity4()
{
    GMatrix4 m;
    m.SetIdentity();
    return m;
}
} // namespace

float ShadowDepthScale(int32 method)
{
    return method == SHADOW_COLOUR_G16R16 ? 0.75f : 1.0f;
}

float ShadowDepthBias(int32 method, float nearDepth, float farDepth)
{
    switch (method)
    {
    case SHADOW_DEPTH_TEXTURE:
        return -0.0002f / (farDepth - nearDepth);
    case SHADOW_COLOUR_X8R8G8B8:
        return -0.0002f;
    case SHADOW_COLOUR_G16R16:
        return -0.00001f;
    default:
        return 0.0f;
    }
}

GMatrix4 ShadowTextureBias(int32 size, float bias)
{
    // Half a texel moves the sample onto the texel centre.
    const float offset = 0.5f + 0.5f / float(size);
    GMatrix4 m = Identity4();
    m.m[0][0] = 0.5f;
    m.m[1][1] = -0.5f;
    m.m[3][0] = offset;
    m.m[3][1] = offset;
    m.m[3][2] = bias;
    return m;
}

GVector3 ShadowLightDirection(float azimuth, float elevation)
{
    const float cosB = GMath::Cos(elevation);
    return GVector3(-(GMath::Sin(azimuth) * cosB), -GMath::Sin(elevation), -(GMath::Cos(azimuth) * cosB));
}

bool FitShadowProjection(const GShadowFitInput& input, const GArray<GShadowBox>& boxes, GShadowFit& out)
{
    const GVector3& c = input.CameraPosition;

    // The light frame: S sideways, L along the light, T across it, away
    // from the camera.
    const GVector3 L = ShadowLightDirection(input.SunAzimuth, input.SunElevation);
    const float cosP = GMath::Cos(input.Pitch);
    const GVector3 forward(GMath::Sin(input.Heading) * cosP, -GMath::Sin(input.Pitch),
                           GMath::Cos(input.Heading) * cosP);
    GVector3 F(forward.x, 0.0f, forward.z);
    if (F.LengthSquared() <= 1e-36f)
        return false; // looking straight down or up: no horizontal heading
    F = F.GetNormalized();
    GVector3 S = L.Cross(F);
    if (S.LengthSquared() <= 1e-36f)
        return false; // a sun on the horizon straight ahead
    S = S.GetNormalized();
    const GVector3 T = S.Cross(L);
    auto toLight = [&](const GVector3& p)
    {
        const GVector3 d = p - c;
        return GVector3(d.Dot(S), d.Dot(L), d.Dot(T));
    };

    // Casters and receivers.
    constexpr float kHuge = std::numeric_limits<float>::max();
    float depthMin = kHuge, depthMax = -kHuge;
    float yMin = kHuge, yMax = -kHuge;
    float zMin = kHuge, zMax = -kHuge;
    GArray<GVector3> receivers;
    GConvexPoly poly;
    for (const GShadowBox& box : boxes)
    {
        poly.SetBox(box.Min.x, box.Max.x, box.Min.y, box.Max.y, box.Min.z, box.Max.z);
        for (int i = 0; i < 8; ++i)
        {
            const GVector3& v = poly.Vertices[i].Point;
            const float depth = (v - c).Dot(forward);
            depthMin = std::min(depthMin, depth);
            depthMax = std::max(depthMax, depth);
            const GVector3 q = toLight(v);
            yMin = std::min(yMin, q.y);
            yMax = std::max(yMax, q.y);
        }
        bool inside = true;
        for (const GPlane& plane : input.FrustumPlanes)
            if (!poly.Intersect(plane))
            {
                inside = false;
                break;
            }
        if (!inside)
            continue;
        for (const GConvexPolyVertex& vertex : poly.Vertices)
        {
            if (vertex.Deleted != 0)
                continue;
            const GVector3 q = toLight(vertex.Point);
            receivers.Add(q);
            zMin = std::min(zMin, q.z);
            zMax = std::max(zMax, q.z);
        }
    }
    out.ReceiverCount = receivers.GetCount();
    out.LightDirection = L;
    out.CasterYMin = yMin;
    out.CasterYMax = yMax;
    if (receivers.IsEmpty() || !(yMax > yMin) || !(zMax > zMin))
        return false;

    // The optimal distance of the projection centre.
    const float zn = std::max(depthMin, input.NearPlane);
    const float zf = std::min(depthMax, input.FarPlane);
    const float cosG = forward.Dot(-L);
    const float sinG = std::max(std::sqrt(std::max(0.0f, 1.0f - cosG * cosG)), kMinSinGamma);
    if (!(zn > 0.0f) || !(zf >= zn))
        return false;
    const float nOpt = (zn + std::sqrt(zn * zf)) / sinG;
    const float fOpt = nOpt + (zMax - zMin);
    out.SinGamma = sinG;
    out.NearDepth = zn;
    out.FarDepth = zf;
    out.NOpt = nOpt;
    out.FOpt = fOpt;

    // The receivers shifted so that the nearest lies nOpt in front of the
    // projection centre; their weighted light y.
    const float shift = nOpt - zMin;
    double sumY = 0.0, sumW = 0.0;
    float x0 = kHuge, x1 = -kHuge;
    for (const GVector3& q : receivers)
    {
        const float z = q.z + shift;
        const float w = 1.0f / (z * z);
        sumY += double(q.y) * w;
        sumW += w;
        const float x = q.x / z;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
    }
    const float cy = float(-(sumY / sumW));
    if (!(x1 > x0))
        return false;

    // World -> light view: camera-relative light coordinates, y offset by
    // the weighted receivers, z by the shift.
    GMatrix3& view = out.LightView;
    view.m[0] = S.x, view.m[1] = L.x, view.m[2] = T.x;
    view.m[3] = S.y, view.m[4] = L.y, view.m[5] = T.y;
    view.m[6] = S.z, view.m[7] = L.z, view.m[8] = T.z;
    const GVector3 cl = toLight(GVector3(0.0f, 0.0f, 0.0f)); // -(c x R)
    view.SetTranslation(GVector3(cl.x, cl.y + cy, cl.z + shift));

    // Light view -> clip space: the perspective along light z, the
    // receivers' rectangle moved to [-1, 1] across and the post-perspective
    // z to [-1, 1] up the buffer, the axes turned so that light z runs up
    // the buffer; the depth column is the linear light depth (the light y
    // of the view is the camera-relative one plus cy).
    const float e0 = ShadowDepthScale(input.Method);
    const float k = -e0 / (yMax - yMin);
    const float a = 2.0f / (x1 - x0);
    const float mid = (x0 + x1) * 0.5f;
    const float range = fOpt - nOpt;
    GMatrix4& p = out.LightProjection;
    p.m[0][0] = a, p.m[0][1] = 0.0f, p.m[0][2] = 0.0f, p.m[0][3] = 0.0f;
    p.m[1][0] = 0.0f, p.m[1][1] = 0.0f, p.m[1][2] = k, p.m[1][3] = 0.0f;
    p.m[2][0] = -a * mid, p.m[2][1] = 2.0f * (fOpt / range - 0.5f), p.m[2][2] = 0.0f, p.m[2][3] = 1.0f;
    p.m[3][0] = 0.0f, p.m[3][1] = -2.0f * fOpt * nOpt / range, p.m[3][2] = e0 - k * (cy + yMin), p.m[3][3] = 0.0f;
    view.MultiplyByMatrix4(out.Projection, p);

    out.DepthScale = e0;
    out.Bias = ShadowDepthBias(input.Method, zn, zf);
    out.TextureBias = ShadowTextureBias(input.BufferSize, out.Bias);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!IsFinite(out.Projection.m[i][j]) || !IsFinite(out.TextureBias.m[i][j]))
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// The scene's pass.

void GScene::GenerateShadowBuffer(GViewport* viewport, const GArray<GPlane>& casterPlanes)
{
    const int32 method = GetOption(kShadowMethod);
    if (method == SHADOW_NONE)
        return;
    GRenderTarget* target = Engine.GetRenderTargetObject(ShadowTarget);
    const bool buffered =
        method == SHADOW_DEPTH_TEXTURE || method == SHADOW_COLOUR_X8R8G8B8 || method == SHADOW_COLOUR_G16R16;
    if (target == nullptr || !buffered)
    {
        // Methods 1 and 2 (and a format the device refused) make no target:
        // there is nothing to draw into, so the pass is skipped. Method 2
        // with the inspection view shows the engine's picture instead.
        if (method == 2 && GetOption(kShowShadowBuffer) != 0 && ShadowTexture == 0)
            ShadowTexture = Engine.GetShadowBufferDebugTexture();
        return;
    }
    GViewport* buffer = static_cast<GViewport*>(target->GetViewport(0));
    if (buffer == nullptr)
        return;
    ShadowMode = 2;

    GShadowFitInput input;
    float roll = 0.0f;
    viewport->GetCamera(input.CameraPosition, input.Heading, input.Pitch, roll);
    viewport->GetFrustumPlanes(input.FrustumPlanes);
    input.NearPlane = viewport->GetNearPlane();
    input.FarPlane = viewport->GetFarPlane();
    input.SunAzimuth = Shading.SunAzimuth;
    input.SunElevation = Shading.SunElevation;
    input.Method = method;
    input.BufferSize = GetOption(kShadowBufferSize);

    // The boxes of the parcels that survived the caster culling, raised to
    // the top of the static models standing on them.
    GArray<GShadowBox> boxes;
    if (SceneTerrain != nullptr)
        for (int32 pz = 0; pz < ParcelsZ; ++pz)
            for (int32 px = 0; px < ParcelsX; ++px)
            {
                const int32 parcel = px + pz * ParcelsX;
                if (!IsTerrainParcelVisible(parcel))
                    continue;
                const GParcelInfo& info = SceneTerrain->GetParcel(px, pz);
                const float top = std::max(info.MaxHeight, ParcelModelTop.IsValidIndex(parcel)
                                                               ? ParcelModelTop[parcel]
                                                               : info.MaxHeight);
                boxes.Add(GShadowBox{GVector3(float(px * kParcelCells), info.MinHeight, float(pz * kParcelCells)),
                                     GVector3(float(px * kParcelCells + kParcelCells), top,
                                              float(pz * kParcelCells + kParcelCells))});
            }

    // Nothing visible receives a shadow: the previous buffer and matrices
    // stay.
    GShadowFit fit;
    if (!FitShadowProjection(input, boxes, fit))
        return;

    Engine.SelectRenderTarget(ShadowTarget);
    GMatrix3 identity;
    identity.SetIdentity();
    buffer->SetViewMatrix(identity);
    buffer->SetProjectionMatrix(fit.Projection);
    ShadowProjection = fit.Projection;

    Platform::GDevice* device = Engine.GetDevice();
    buffer->Clear(kShadowClearColour, 1.0f, 0);
    CheckDeviceCall(device->BeginScene(), __LINE__, "GScene::GenerateShadowBuffer", "BeginScene");
    if (method == SHADOW_DEPTH_TEXTURE)
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32>(1.0f));
    RenderPass(buffer, PASS_SHADOW, casterPlanes, PASS_BUFFER);
    if (method == SHADOW_DEPTH_TEXTURE)
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    CheckDeviceCall(device->EndScene(), __LINE__, "GScene::GenerateShadowBuffer", "EndScene");
    Engine.UnselectRenderTarget();

    // Camera view space -> buffer texture space, for the receivers.
    GMatrix4 lightToTexture;
    fit.LightProjection.Multiply(lightToTexture, fit.TextureBias);
    GMatrix3 viewToLight;
    viewport->GetViewInverse().Multiply(viewToLight, fit.LightView);
    viewToLight.MultiplyByMatrix4(Shading.LightMatrix, lightToTexture);

    ShadowTexture = method == SHADOW_DEPTH_TEXTURE ? target->GetDepthTextureHandle()
                                                   : target->GetColourTextureHandle();
    Shading.ShadowTexture = ShadowTexture;
}

void GScene::CheckDeviceCall(int32 result, int line, const char* function, const char* call)
{
    if (Platform::Succeeded(result))
        return;
    GLogger::SetLocation(kShadowBufferSource, line, function);
    GLogger::Panic("%s: %s", call, Platform::ResultName(result));
}
