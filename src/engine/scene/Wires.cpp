// Power and telephone wires: straight spans bent into a catenary here,
// polylines the world computes, and their drawing as one swaying ribbon
// strip per pass (facing the camera, or the sun in the shadow pass).

#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/render/ShaderRecords.h"
#include "engine/resources/TextureTable.h"
#include "platform/Device.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kWiresSource = "3d/Wires";
constexpr const char* kWireTexture = "wire/wire.tga";
constexpr const char* kWireShadowTexture = "wire/wire_shadow.tga";
constexpr uint32 kPointColour = 0xFFFFFFFFu;
// A catenary never dips closer than this to the terrain.
constexpr float kTerrainClearance = 0.01f;
// Each segment of the strip: three vertices at the previous point, three
// at the current one and two that repeat to join the wires.
constexpr uint32 kVerticesPerSegment = 8;
constexpr uint32 kVerticesPerPoint = 8;

float Cosh(float x)
{
    return 0.5f * (GMath::Exp(x) + GMath::Exp(-x));
}
} // namespace

void GScene::LoadWireTextures()
{
    if (WireTexture == 0)
        Textures.LoadTexture(WireTexture, kWireTexture, true, true);
    if (WireShadowTexture == 0)
        Textures.LoadTexture(WireShadowTexture, kWireShadowTexture, true, true);
}

GWire& GScene::CheckedWire(int32 index, const char* function)
{
    if (!Wires.IsValidIndex(index))
    {
        G_LOG_LOCATION(kWiresSource, function);
        GLogger::Panic("Invalid index specified.");
    }
    return Wires[index];
}

int32 GScene::CreateWireFromPoints(const GArray<GVector3>& points, float sag, float width)
{
    LoadWireTextures();
    const int32 index = Wires.Add();
    GWire& wire = Wires[index];
    if (points.GetCount() > 0)
    {
        wire.A = points[0];
        wire.B = points[points.GetCount() - 1];
    }
    wire.Length = 0.0f;
    wire.Sag = sag;
    wire.Width = width;
    UpdateWire(index, points);
    return index;
}

int32 GScene::CreateWire(const GVector3& a, const GVector3& b, float sag, float width)
{
    LoadWireTextures();
    const int32 index = Wires.Add();
    GWire& wire = Wires[index];
    wire.A = a;
    wire.B = b;
    wire.Length = (a - b).Length();
    wire.Sag = sag;
    wire.Width = width;
    BuildCatenary(wire);
    return index;
}

void GScene::UpdateWire(int32 index)
{
    BuildCatenary(CheckedWire(index, "GScene::UpdateWire"));
}

void GScene::BuildCatenary(GWire& wire)
{
    const GVector3 d = wire.B - wire.A;
    const float span = d.Length();
    const float k = wire.Sag;
    // One segment per world unit of length; a length that is no finite
    // number gets one segment instead of an unbounded point count.
    const float length = std::isfinite(wire.Length) && wire.Length >= 0.0f ? wire.Length : 0.0f;
    const int32 n = length < 1.0e6f ? int32(length) + 1 : 1000001;
    const float coshK = Cosh(k);
    wire.Points.Clear();
    GVector3 previous = wire.A;
    float u = 0.0f;
    for (int32 i = 0; i <= n; ++i)
    {
        const float t = float(i) / float(n);
        const float s = 2.0f * t - 1.0f;
        const GVector3 p = wire.A + d * t;
        const float w = coshK - Cosh(k * s);
        float y = p.y - w * span;
        if (SceneTerrain != nullptr)
            y = std::max(y, SceneTerrain->GetHeight(p.x, p.z) + kTerrainClearance);
        const GVector3 point(p.x, y, p.z);
        u += (point - previous).Length();
        wire.Points.Add(GVertexPDT{point, kPointColour, u, w});
        previous = point;
    }
}

void GScene::UpdateWire(int32 index, const GArray<GVector3>& points)
{
    GWire& wire = CheckedWire(index, "GScene::UpdateWire");
    wire.Points.Clear();
    float u = 0.0f;
    for (int i = 0; i < points.GetCount(); ++i)
    {
        if (i > 0)
            u += (points[i] - points[i - 1]).Length();
        wire.Points.Add(GVertexPDT{points[i], kPointColour, u, 0.0f});
    }
}

void GScene::DestroyWire(int32 index)
{
    if (Wires.IsValidIndex(index))
        Wires.Remove(index);
}

void GScene::DestroyAllWires()
{
    Wires.Clear();
}

void GScene::RenderWires(GViewport* viewport, int32 kind)
{
    if (kind != PASS_NORMAL && kind != PASS_SHADOW)
        return;
    if (GetEngineDevice() == nullptr)
        return;

    // Which wires are seen, and how many vertices they may write at most:
    // counted before anything is written.
    auto visibleAt = [this](const GVector3& p)
    { return SceneTerrain == nullptr || SceneTerrain->IsParcelVisibleAt(p.x, p.z); };
    uint64 budget = 0;
    for (int i = Wires.FindNextUsed(-1); i >= 0; i = Wires.FindNextUsed(i))
    {
        GWire& wire = Wires[i];
        const int32 count = wire.Points.GetCount();
        if (count == 0)
            continue;
        const GVector3 first = wire.Points[0].Position;
        const GVector3 last = wire.Points[count - 1].Position;
        bool visible = visibleAt(first) || visibleAt(last);
        for (int k = 1; k < 8 && !visible; ++k)
            visible = visibleAt(first + (last - first) * (float(k) / 8.0f));
        wire.Visible = visible ? 1 : 0;
        if (visible)
            budget += uint64(count) * kVerticesPerPoint;
    }
    if (budget == 0)
        return;

    GRenderBlock block;
    const GShaderTable* shaders = Shaders.GetShaderTable();
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetWorldViewProjConstants(identity, block);
    block.PixelShader = shaders != nullptr ? shaders->UnlitTexturePS : 0;
    if (kind == PASS_NORMAL)
    {
        block.SetTexture(0, WireTexture);
        block.SetAlphaMode(GRenderBlock::AlphaBlend, 4);
        if (Shading.FogEnd > Shading.FogStart)
        {
            block.VertexShader = shaders != nullptr ? shaders->UnlitTextureFogVS : 0;
            block.SetFogMode(GRenderBlock::FogScene, 0);
            viewport->SetWorldViewConstants(identity, block);
            WriteFogConstants(block, 8);
            block.AddVSConstants(9);
        }
        else
        {
            block.VertexShader = shaders != nullptr ? shaders->UnlitTextureVS : 0;
            block.SetFogMode(GRenderBlock::FogOff, 0);
            block.AddVSConstants(4);
        }
    }
    else
    {
        block.SetTexture(0, WireShadowTexture);
        block.SetAlphaMode(GRenderBlock::AlphaTest, 128);
        block.VertexShader = shaders != nullptr ? shaders->UnlitTextureVS : 0;
        block.SetFogMode(GRenderBlock::FogOff, 0);
        block.AddVSConstants(4);
    }
    block.Apply();

    const float time = float(double(SceneTime) * 1e-6);
    const GVector3 wind(WindDirection[0], 0.0f, WindDirection[1]);
    const float firstPush = 0.2f * WindSpeed + 0.5f;
    const float innerPush = 0.1f * WindSpeed + 0.5f;
    const GVector3 camera = viewport->GetPosition();
    auto gust = [time](const GVector3& p)
    {
        return GMath::Sin(0.15f * p.x + 1.73f * time) * GMath::Cos(0.15f * p.z + 1.23f * time) + 1.5f;
    };

    // The strip goes into the ring in chunks: a chunk ends at a segment
    // boundary whenever the locked room cannot take the next segment, is
    // drawn, and the next one starts with a fresh lock. The strip's own
    // degenerate joins make the chunks draw exactly what one strip would.
    GVertexPDT* out = nullptr;
    uint32 room = 0;
    uint32 written = 0;
    uint64 total = 0;
    auto flush = [&]()
    {
        if (out == nullptr)
            return;
        Buffers.UnlockDynamicVB();
        if (written > 2)
            Buffers.DrawDynamicVB(D3DPT_TRIANGLESTRIP, written - 2);
        Buffers.AdvanceDynamicVB(written);
        out = nullptr;
        written = 0;
    };
    auto reserve = [&]()
    {
        if (out != nullptr && written + kVerticesPerSegment <= room)
            return;
        flush();
        const uint64 left = budget - total;
        const uint32 ask = uint32(std::min<uint64>(left, kVerticesPerSegment));
        out = static_cast<GVertexPDT*>(Buffers.LockDynamicVBRemaining(Buffers.FormatPDT, ask, room));
        // Never past what is left of the budget.
        room = uint32(std::min<uint64>(room, left));
    };

    for (int i = Wires.FindNextUsed(-1); i >= 0; i = Wires.FindNextUsed(i))
    {
        const GWire& wire = Wires[i];
        const int32 count = wire.Points.GetCount();
        if (wire.Visible == 0 || count < 2)
            continue;
        const GVertexPDT* points = wire.Points.GetData();
        // Swayed positions: q pushed by the gust at the point, r further by
        // the gust at the next point.
        auto swayed = [&](int32 k, bool further)
        {
            const GVertexPDT& p = points[k];
            const float push = (0.2f * WindSpeed + 0.5f) * gust(p.Position) * p.V;
            GVector3 q = p.Position + wind * push;
            if (further && k + 1 < count)
                q = q + wind * ((k == 0 ? firstPush : innerPush) * gust(points[k + 1].Position) * p.V);
            return q;
        };
        auto side = [&](int32 k, const GVector3& drawn, const GVector3& previousDrawn)
        {
            GVector3 d;
            if (k == 0)
                d = points[1].Position - drawn;
            else if (k + 1 < count)
                d = points[k + 1].Position - previousDrawn;
            else
                d = drawn - previousDrawn;
            const GVector3 view = kind == PASS_NORMAL ? swayed(k, false) - camera : SunDirection;
            return d.Cross(view).GetNormalized() * wire.Width;
        };
        GVector3 previous = swayed(0, true);
        GVector3 previousSide = side(0, previous, previous);
        for (int32 k = 1; k < count; ++k)
        {
            const GVector3 current = swayed(k, true);
            const GVector3 currentSide = side(k, current, previous);
            // The budget holds eight vertices per point, more than the
            // segments need: reaching past it is a broken invariant.
            if (total + kVerticesPerSegment > budget)
            {
                G_LOG_LOCATION(kWiresSource, "GScene::RenderWires");
                GLogger::Panic("vertidx > sum_numvertices");
            }
            reserve();
            const GVertexPDT& a = points[k - 1];
            const GVertexPDT& c = points[k];
            GVertexPDT* v = out + written;
            v[0] = GVertexPDT{previous - previousSide, a.Color, a.U, 0.0f};
            v[1] = v[0];
            v[2] = GVertexPDT{current - currentSide, c.Color, c.U, 0.0f};
            v[3] = GVertexPDT{previous, a.Color, a.U, 0.5f};
            v[4] = GVertexPDT{current, c.Color, c.U, 0.5f};
            v[5] = GVertexPDT{previous + previousSide, a.Color, a.U, 1.0f};
            v[6] = GVertexPDT{current + currentSide, c.Color, c.U, 1.0f};
            v[7] = v[6];
            written += kVerticesPerSegment;
            total += kVerticesPerSegment;
            previous = current;
            previousSide = currentSide;
        }
    }
    flush();
}
