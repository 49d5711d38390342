// The scene's background and overlay: the sky box at the far plane, the
// drawing of the line groups and the ground rectangles, the two shape
// helpers of the line groups and the light gizmos of engine option 19.

#include <cmath>

#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "engine/include/IEngine.h"
#include "engine/render/ShaderRecords.h"
#include "platform/Device.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkyBoxGeometry.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Lines are drawn a little in front of what they lie on.
constexpr float kLineDepthBias = 6.1035156e-05f;
// Ground-following lines float this high over the terrain.
constexpr float kGroundLineLift = 0.05f;
constexpr uint32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kLightGizmoOption = kSceneOption19;
constexpr float kGizmoArm = 3.0f;

// Colours of the gizmos and axis lines (alpha 0, as the overlay stores them).
constexpr uint32 Rgb(uint32 r, uint32 g, uint32 b)
{
    return (r << 16) | (g << 8) | b;
}

struct LineVertex
{
    GVector3 Position;
    uint32 Color;
};
static_assert(sizeof(LineVertex) == 16);

struct SkyVertex
{
    GVector3 Position;
    uint32 Color;
    float U, V;
};
static_assert(sizeof(SkyVertex) == 24);

} // namespace

float GScene::WaterSurfaceHeight = 0.0f;

// ---------------------------------------------------------------------------
// Sky box.

// The sky box lies at the far plane, behind everything: where the ground
// fills the whole view it is drawn only to fail its depth test at every
// pixel, which a device that draws on the processor pays in full. The
// ground fills the view when every ray of it meets the ground before the far
// plane. The camera stands over the ground, above it by more than the near
// distance, and each of the four corner rays of the view goes down to the
// level of the lowest ground in view before the far plane, over ground
// that is not the closed border; the rays between end inside those four
// points (their depth, too, is at most the corners' largest), and each runs
// from above the ground to below its lowest level, so it crosses the ground
// on the way.
bool GScene::IsSkyHiddenByTerrain(GViewport* viewport) const
{
    if (SceneTerrain == nullptr || viewport->GetFov() == 0.0f)
        return false;
    const GTerrain& terrain = *SceneTerrain;
    const float sideX = float(terrain.GetParcelsX() * kParcelCells);
    const float sideZ = float(terrain.GetParcelsZ() * kParcelCells);
    auto onMap = [sideX, sideZ](const GVector3& p)
    { return p.x >= 0.0f && p.z >= 0.0f && p.x < sideX && p.z < sideZ; };
    const GMatrix3& inverse = viewport->GetViewInverse();
    const GVector3 camera = inverse.GetTranslation();
    float fov = 0.0f, nearPlane = 0.0f, farPlane = 0.0f;
    viewport->GetProjectionParams(fov, nearPlane, farPlane);
    if (!onMap(camera) || !(camera.y > terrain.GetHeight(camera.x, camera.z) + nearPlane))
        return false;
    const GMatrix4& projection = viewport->GetProjectionMatrix();
    const float f = viewport->GetFarPlane();
    const float a = f / projection.m[0][0];
    const float b = f / projection.m[1][1];
    const float drop = LowestVisibleLevel - camera.y;
    if (!(drop < 0.0f))
        return false;
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
        {
            // From the camera to the corner of the far plane.
            const GVector3 ray =
                inverse.GetXAxis() * (a * sx) + inverse.GetYAxis() * (b * sy) + inverse.GetZAxis() * f;
            // Down to the lowest level within the far plane: drop / ray.y
            // at most 1.
            if (!(ray.y < 0.0f && drop >= ray.y))
                return false;
            const GVector3 hit = camera + ray * (drop / ray.y);
            // The ground is drawn all the way (its parcels in view are, and
            // the ray meets it before this point), unless the point lies in
            // the closed border, which is never drawn.
            const float cells = float(kParcelCells);
            if (!onMap(hit) || terrain.GetParcel(int(hit.x / cells), int(hit.z / cells)).EdgeKind == kEdgeClosed)
                return false;
        }
    return true;
}

void GScene::RenderSkyBox(GViewport* viewport)
{
    if (SkyBoxLoaded == 0 || GetEngineDevice() == nullptr)
        return;
    GVector3 p = viewport->GetPosition();
    // The reflection sees the sky from the camera mirrored at the water.
    if (InReflectionPass)
        p.y -= 2.0f * (p.y - WaterSurfaceHeight);

    GRenderBlock block;
    const GShaderTable* shaders = Shaders.GetShaderTable();
    const bool fog = Shading.FogEnd > Shading.FogStart;
    if (shaders != nullptr)
    {
        block.VertexShader = shaders->SkyboxVS;
        block.PixelShader = fog ? shaders->SkyboxFogPS : shaders->SkyboxPS;
    }
    if (fog)
    {
        const float constants[2][4] = {{FogColor[0], FogColor[1], FogColor[2], 1.0f}, {FogSkyBox, 0.0f, 0.0f, 0.0f}};
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k)
                block.PSConstants[block.NumPSConstants + uint32(i)][k] = constants[i][k];
        block.AddPSConstants(2);
    }
    GMatrix3 world;
    world.SetIdentity();
    world.m[0] = world.m[4] = world.m[8] = SkyBoxSize;
    world.SetTranslation(p);
    viewport->SetWorldViewProjConstantsFar(world, block);
    block.AddVSConstants(4);
    block.SetFogMode(GRenderBlock::FogOff, 0);
    block.CullMode = D3DCULL_CCW;

    Buffers.UnsetVertexSource();
    Buffers.SetVertexFormat(Buffers.FormatPDT);
    for (int face = 0; face < 6; ++face)
    {
        SkyVertex strip[4];
        for (int k = 0; k < 4; ++k)
            strip[k] = SkyVertex{SkyBoxGeometry::Corner(SkyBoxGeometry::kFaceCorners[face][k]), kOpaqueWhite,
                                 SkyBoxGeometry::CornerU(k), SkyBoxGeometry::CornerV(k)};
        block.SetTexture(0, SkyTextures[face]);
        block.Apply();
        GetEngineDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]);
    }
}

// ---------------------------------------------------------------------------
// Line groups and ground rectangles.

void GScene::WriteFogConstants(GRenderBlock& block, int reg) const
{
    block.VSConstants[reg][0] = -Shading.FogScale;
    block.VSConstants[reg][1] = Shading.FogEnd * Shading.FogScale;
    block.VSConstants[reg][2] = 1.0f - Shading.FogEndVal;
    block.VSConstants[reg][3] = Shading.FogEndVal - Shading.FogStartVal;
}

void GScene::PrepareLineBlock(GViewport* viewport)
{
    GRenderBlock block;
    const GShaderTable* shaders = Shaders.GetShaderTable();
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetWorldViewProjConstantsBiased(identity, block, kLineDepthBias);
    if (Shading.FogEnd > Shading.FogStart)
    {
        block.VertexShader = shaders != nullptr ? shaders->UnlitFogVS : 0;
        block.SetFogMode(GRenderBlock::FogScene, 0);
        viewport->SetWorldViewConstants(identity, block);
        WriteFogConstants(block, 8);
        block.AddVSConstants(9);
    }
    else
    {
        block.VertexShader = shaders != nullptr ? shaders->UnlitVS : 0;
        block.SetFogMode(GRenderBlock::FogOff, 0);
        block.AddVSConstants(4);
    }
    block.PixelShader = shaders != nullptr ? shaders->UnlitPS : 0;
    block.Apply();
}

void GScene::RenderLineGroups(GViewport* viewport)
{
    if (GetEngineDevice() == nullptr)
        return;
    bool prepared = false;
    LineVertex* out = nullptr;
    uint32 room = 0;
    uint32 written = 0;
    // Draws what is locked and starts a new lock of at least one line.
    auto flush = [&](bool again)
    {
        if (out != nullptr)
        {
            Buffers.UnlockDynamicVB();
            Buffers.DrawDynamicVB(D3DPT_LINELIST, written / 2);
            Buffers.AdvanceDynamicVB(written);
            out = nullptr;
        }
        written = 0;
        if (again)
        {
            out = static_cast<LineVertex*>(Buffers.LockDynamicVBRemaining(Buffers.FormatPD, 2, room));
            room &= ~1u;
        }
    };
    for (int h = LineGroups.FindNextUsed(0); h >= 0; h = LineGroups.FindNextUsed(h))
    {
        const GLineGroupProp& group = LineGroups[h];
        if (group.Enabled == 0 || group.Lines.GetCount() == 0)
            continue;
        if (!prepared)
        {
            PrepareLineBlock(viewport);
            prepared = true;
            flush(true);
        }
        for (const GLineGroupLine& line : group.Lines)
        {
            if (written + 2 > room)
                flush(true);
            GVector3 p0 = line.P0;
            GVector3 p1 = line.P1;
            if (group.FollowGround != 0 && SceneTerrain != nullptr)
            {
                p0.y = SceneTerrain->GetFineHeight(p0.x, p0.z) + kGroundLineLift;
                p1.y = SceneTerrain->GetFineHeight(p1.x, p1.z) + kGroundLineLift;
            }
            out[written++] = LineVertex{p0, line.Colour0};
            out[written++] = LineVertex{p1, line.Colour1};
        }
    }
    if (prepared)
        flush(false);
}

void GScene::AddRectLines(uint32 handle, const GOrientedRect& rect, uint32 colour, float y)
{
    GLineGroupProp& group = Group(handle);
    if (group.Enabled == 0)
        return;
    for (const GLineSection& edge : rect.Edges)
        AddLineEx(handle, GVector3(edge.x1, y, edge.y1), colour, GVector3(edge.x2, y, edge.y2), colour);
}

void GScene::AddAxisLines(uint32 handle, const GMatrix3& matrix, float length)
{
    if (Group(handle).Enabled == 0)
        return;
    const GVector3 t = matrix.GetTranslation();
    AddLine(handle, t, t + matrix.GetXAxis().GetNormalized() * length, Rgb(255, 32, 32));
    AddLine(handle, t, t + matrix.GetYAxis().GetNormalized() * length, Rgb(32, 255, 32));
    AddLine(handle, t, t + matrix.GetZAxis().GetNormalized() * length, Rgb(32, 32, 255));
}

int32 GScene::AddGroundRect(uint32 colour, int32 x0, int32 z0, int32 x1, int32 z1)
{
    const int32 index = GroundRects.Add();
    GroundRects[index].Color = colour;
    SetGroundRectBounds(index, x0, z0, x1, z1);
    return index;
}

void GScene::RemoveGroundRect(int32 index)
{
    if (GroundRects.IsValidIndex(index))
        GroundRects.Remove(index);
}

void GScene::SetGroundRectColor(int32 index, uint32 colour)
{
    if (GroundRects.IsValidIndex(index))
        GroundRects[index].Color = colour;
}

void GScene::SetGroundRectBounds(int32 index, int32 x0, int32 z0, int32 x1, int32 z1)
{
    if (!GroundRects.IsValidIndex(index))
        return;
    GRectProp& rect = GroundRects[index];
    rect.X0 = std::min(x0, x1);
    rect.X1 = std::max(x0, x1);
    rect.Z0 = std::min(z0, z1);
    rect.Z1 = std::max(z0, z1);
}

void GScene::RenderGroundRects(GViewport* viewport)
{
    if (GroundRects.GetUsedCount() == 0 || GetEngineDevice() == nullptr || SceneTerrain == nullptr)
        return;
    PrepareLineBlock(viewport);
    // The outline runs along the vertex grid; corners outside the terrain
    // take the nearest vertex's height rather than reading outside it.
    const int32 width = SceneTerrain->GetWidth();
    const int32 height = SceneTerrain->GetHeight();
    auto vertex = [&](int32 x, int32 z, uint32 colour)
    {
        const int32 cx = std::clamp(x, 0, width);
        const int32 cz = std::clamp(z, 0, height);
        return LineVertex{GVector3(float(x), SceneTerrain->GetVertexHeight(cx, cz), float(z)), colour};
    };
    for (int i = GroundRects.FindNextUsed(-1); i >= 0; i = GroundRects.FindNextUsed(i))
    {
        const GRectProp& r = GroundRects[i];
        const uint64 count = 2 * (uint64(int64(r.X1) - r.X0) + uint64(int64(r.Z1) - r.Z0)) + 1;
        // An outline longer than the whole ring can never be drawn at once;
        // it is left out rather than stopping the program.
        if (count * sizeof(LineVertex) > GBufferTable::DynamicVBCapacity)
            continue;
        auto* out = static_cast<LineVertex*>(Buffers.LockDynamicVB(Buffers.FormatPD, uint32(count)));
        uint32 n = 0;
        for (int32 x = r.X0; x < r.X1; ++x)
            out[n++] = vertex(x, r.Z0, r.Color);
        for (int32 z = r.Z0; z < r.Z1; ++z)
            out[n++] = vertex(r.X1, z, r.Color);
        for (int32 x = r.X1; x > r.X0; --x)
            out[n++] = vertex(x, r.Z1, r.Color);
        for (int32 z = r.Z1; z >= r.Z0; --z)
            out[n++] = vertex(r.X0, z, r.Color);
        Buffers.UnlockDynamicVB();
        Buffers.DrawDynamicVB(D3DPT_LINESTRIP, n - 1);
        Buffers.AdvanceDynamicVB(n);
    }
}

// ---------------------------------------------------------------------------
// Light gizmos.

void GScene::UpdateLightGizmos()
{
    if (GetOption(kLightGizmoOption) == 0)
    {
        if (LightGizmoGroup != 0)
        {
            DestroyLineGroup(LightGizmoGroup);
            LightGizmoGroup = 0;
        }
        return;
    }
    if (LightGizmoGroup != 0)
        ClearLineGroup(LightGizmoGroup);
    else
        CreateLineGroup(&LightGizmoGroup, 0);
    const uint32 g = LightGizmoGroup;
    for (int i = Shading.Lights.FindNextUsed(-1); i >= 0; i = Shading.Lights.FindNextUsed(i))
    {
        const GLight& light = Shading.Lights[i];
        if (light.Type != LIGHT_POINT && light.Type != LIGHT_SPOT && light.Type != LIGHT_PROJECTED_SPOT)
            continue;
        const GVector3 p = light.Position;
        AddLine(g, p, p + light.Direction * kGizmoArm, Rgb(255, 0, 0));
        AddLine(g, p, p + light.Up * kGizmoArm, Rgb(255, 0, 255));
        const GBox3& b = light.Bounds;
        const uint32 yellow = Rgb(255, 255, 0);
        auto corner = [&](int c)
        { return GVector3((c & 1) != 0 ? b.x1 : b.x0, (c & 2) != 0 ? b.y1 : b.y0, (c & 4) != 0 ? b.z1 : b.z0); };
        // The twelve edges join corners that differ in one axis bit.
        for (int c = 0; c < 8; ++c)
            for (int bit = 1; bit < 8; bit <<= 1)
                if ((c & bit) == 0)
                    AddLine(g, corner(c), corner(c | bit), yellow);
        if (light.Type == LIGHT_POINT)
            continue;
        const GVector3 e = p + light.Direction * light.MaxRange;
        const GVector3 yAxis(0.0f, 1.0f, 0.0f);
        auto unit = [](const GVector3& v)
        {
            const float lengthSq = v.Dot(v);
            return lengthSq > 1e-36f ? v * (1.0f / std::sqrt(lengthSq)) : GVector3(0.0f, 0.0f, 0.0f);
        };
        const GVector3 a = unit(light.Direction.Cross(yAxis));
        const GVector3 bb = unit(light.Direction.Cross(a));
        const float r = GMath::Tan(light.Theta * 0.5f) * light.MaxRange;
        const uint32 cone = Rgb(255, 255, 175);
        const GVector3 rim[4] = {e + a * r + bb * r, e - a * r + bb * r, e - a * r - bb * r, e + a * r - bb * r};
        for (int k = 0; k < 4; ++k)
            AddLine(g, p, rim[k], cone);
        for (int k = 0; k < 4; ++k)
            AddLine(g, rim[k], rim[(k + 1) & 3], cone);
    }
}
