// Dynamic strips: textured bands along a polyline (the range rings around a
// unit), built once relative to the strip's position and laid on the
// ground or the water at the strip's current position and angle in every
// frame.

#include <cmath>

#include "core/math/Elementary.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kDynamicStripsSource = "terrain/DynamicStrips";
// Added to the higher of ground and water in RenderDynamicStrips, so that the band does not lie in
// the same plane as the surface below it.
constexpr float kLift = 0.1f;
// A squared length: steps shorter than 0.001 units count as having no direction.
constexpr float kMinDirection2 = 0.000001f;

float Distance(const GVector2& a, const GVector2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The unit vector between two points. For points closer than the threshold the tiny difference
// comes back undivided, which avoids a division by zero and makes the band shrink to almost no
// width there.
GVector2 Direction(const GVector2& from, const GVector2& to)
{
    GVector2 d(to.x - from.x, to.y - from.y);
    const float length2 = d.x * d.x + d.y * d.y;
    if (length2 > kMinDirection2)
    {
        const float length = std::sqrt(length2);
        d.x /= length;
        d.y /= length;
    }
    return d;
}
} // namespace

// The material must be stored before UpdateDynamicStrip runs, since that reads the texture size
// from it. With too few points the index is still valid, but no vertices are built for it. The
// reference taken on the material is given back in DestroyDynamicStrip.
GStripIndex GTerrain::CreateDynamicStrip(uint32 material, const GVector2& position, uint32 colour,
                                         const GArray<GVector2>& points, float width, bool closed)
{
    CheckFeatureMaterial(material, kDynamicStripsSource, __LINE__, "GTerrain::CreateDynamicStrip");
    const GStripIndex index = DynamicStrips.Add();
    GDynamicStripProp& strip = DynamicStrips[index];
    Site.AddMaterialRef(material);
    strip.Material = material;
    strip.X = position.x;
    strip.Z = position.y;
    strip.Colour = colour;
    strip.Angle = 0.0f;
    UpdateDynamicStrip(index, points, width, closed);
    return index;
}

void GTerrain::DestroyDynamicStrip(GStripIndex index)
{
    if (!DynamicStrips.IsValidIndex(index))
        return;
    // The material number is read from the slot, so it has to be released before the slot is
    // removed.
    Site.ReleaseMaterial(DynamicStrips[index].Material);
    DynamicStrips.Remove(index);
}

// The vertices are relative to this position, so a move needs no rebuild. The y of the 2D position
// is the world's z.
void GTerrain::SetDynamicStripPosition(GStripIndex index, const GVector2& position)
{
    if (!DynamicStrips.IsValidIndex(index))
        return;
    DynamicStrips[index].X = position.x;
    DynamicStrips[index].Z = position.y;
}

void GTerrain::SetDynamicStripAngle(GStripIndex index, float angle)
{
    if (DynamicStrips.IsValidIndex(index))
        DynamicStrips[index].Angle = angle;
}

const GDynamicStripProp* GTerrain::GetDynamicStrip(GStripIndex index) const
{
    return DynamicStrips.IsValidIndex(index) ? &DynamicStrips[index] : nullptr;
}

// Rebuilds the vertex pairs from the points. A closed strip needs three points and an open one
// two; with fewer, or with a bad index, the old vertices stay.
void GTerrain::UpdateDynamicStrip(GStripIndex index, const GArray<GVector2>& points, float, bool closed)
{
    const int n = points.GetCount();
    if (!DynamicStrips.IsValidIndex(index) || n < (closed ? 3 : 2))
        return;
    GDynamicStripProp& strip = DynamicStrips[index];
    int w = 0, h = 0;
    Site.GetMaterialTextureSize(strip.Material, w, h);
    // Half the band's width comes from the texture height at 32 texels a unit: 64 texels give 1
    // unit to each side of the line.
    const float hw = float(h) / 32.0f / 2.0f;
    // The u step per cell: closed, the texture runs n times around the loop;
    // open, once every w / 32 cells for textures up to 32 texels wide.
    float k = 0.0f;
    if (closed)
    {
        // The closing edge counts in the length too. A square of side 2 has length 8 and n = 4, so
        // k is 0.5 and u runs 0.5, 1.5, 2.5, 3.5 and 4.5 at the repeated first point: a whole
        // number of repeats, so the seam does not show.
        float length = Distance(points[n - 1], points[0]);
        for (int i = 1; i < n; ++i)
            length += Distance(points[i - 1], points[i]);
        // Points that all coincide have no length: u stays where it starts
        // rather than becoming NaN.
        if (length > 0.0f)
            k = float(n) / length;
    }
    else if (w > 0)
        k = float(32 / w);

    // Two vertices a point; a closed strip repeats its first point in slot n because the end needs
    // another u than the start.
    strip.Vertices.Clear((closed ? n + 1 : n) * 2);
    // Offsets the point to both sides at right angles to d. For d = (1, 0) the v = 0 vertex lies
    // at y + hw and the v = 1 vertex at y - hw.
    auto pair = [&strip, hw](int slot, const GVector2& p, const GVector2& d, float u)
    {
        strip.Vertices[2 * slot] = GDynamicStripVertex{p.x - d.y * hw, p.y + d.x * hw, u, 0.0f};
        strip.Vertices[2 * slot + 1] = GDynamicStripVertex{p.x + d.y * hw, p.y - d.x * hw, u, 1.0f};
    };
    float u = 0.5f;
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            u += k * Distance(points[i - 1], points[i]);
        // An inner point takes the direction from its previous to its next neighbour, so both
        // segments meeting there share one pair of vertices and the band has no gap at the corner.
        // The ends of an open strip use their single segment.
        GVector2 d;
        if (i == 0)
            d = Direction(closed ? points[n - 1] : points[0], points[1]);
        else if (i < n - 1)
            d = Direction(points[i - 1], points[i + 1]);
        else
            d = closed ? Direction(points[n - 2], points[0]) : Direction(points[n - 2], points[n - 1]);
        pair(i, points[i], d, u);
    }
    if (closed)
        pair(n, points[0], Direction(points[n - 1], points[1]), u + k * Distance(points[n - 1], points[0]));
}

GVector2 GTerrain::PlaceStripVertex(const GDynamicStripProp& strip, const GDynamicStripVertex& v) const
{
    // Turns the vertex about the strip's origin, then moves it. With cosine 0 and sine 1, the
    // vertex (1, 0) lands at (X, Z - 1).
    const float c = GMath::Cos(strip.Angle), s = GMath::Sin(strip.Angle);
    return GVector2(strip.X + v.X * c + v.Z * s, strip.Z - v.X * s + v.Z * c);
}

void GTerrain::RenderDynamicStrips(GViewport& viewport)
{
    if (RenderSite == nullptr || DynamicStrips.GetUsedCount() == 0)
        return;
    GBufferTable& buffers = RenderSite->GetBufferTable();
    for (int i = DynamicStrips.FindNextUsed(-1); i >= 0; i = DynamicStrips.FindNextUsed(i))
    {
        const GDynamicStripProp& strip = DynamicStrips[i];
        const int count = strip.Vertices.GetCount();
        // Fewer than two pairs make no quad, and count - 2 below must not drop under zero before
        // it becomes unsigned.
        if (count < 4)
            continue;
        // The alpha byte is forced to 255: 0x00FF0000 becomes 0xFFFF0000.
        const uint32 colour = strip.Colour | 0xFF000000u;
        auto* out = static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, uint32(count)));
        for (int k = 0; k < count; ++k)
        {
            const GDynamicStripVertex& v = strip.Vertices[k];
            const GVector2 p = PlaceStripVertex(strip, v);
            // The water level of the nearest vertex, 0 off the grid.
            const float fx = std::floor(p.x + 0.5f), fz = std::floor(p.y + 0.5f);
            float water = 0.0f;
            // The range is tested on the floats, before the conversion to int, so a strip far off
            // the map cannot overflow the conversion. The upper bounds are inclusive because the
            // grid has one vertex more than cells.
            if (fx >= 0.0f && fx <= float(Width) && fz >= 0.0f && fz <= float(Height))
                water = WaterLevels(int(fx), int(fz));
            const float ground = GetFineHeight(p.x, p.y);
            const float y = (ground > water ? ground : water) + kLift;
            out[k] = GVertexPNDT{p.x, y, p.y, 0.0f, 1.0f, 0.0f, colour, v.U, v.V};
        }
        buffers.UnlockDynamicVB();
        const int lights = RenderSite->GatherAllLights();
        // One draw per light over the same vertices. The ring may move on only after the last of
        // them, as the draws read from its current position.
        for (int light = 0; light < lights; ++light)
        {
            GRenderBlock block;
            RenderSite->PrepareMaterial(block, strip.Material, viewport, light, false);
            block.Apply();
            buffers.DrawDynamicVB(D3DPT_TRIANGLESTRIP, uint32(count - 2));
        }
        buffers.AdvanceDynamicVB(uint32(count));
    }
}
