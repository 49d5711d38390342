// Rivers: the nodes the world hands over, the lazy build of the geometry
// (the shape of RiverShape.cpp in strips of at most 17 rows, the waterfall
// curtain) and the queries. Drawing writes no water levels: the world
// writes a river's level from its own rivers when the map loads, so the
// logic reads the same water on every machine, drawn or not.
//
// Choices beyond the first design:
// - A river builds no geometry while the scene has no terrain (there are
//   no banks to find); it builds on the first use after the terrain.
// - A row is at least one quad wide, so a sample whose banks coincide (a
//   zero tangent) never divides by zero.
// - A vertex outside the terrain's parcel grid lists no parcel.
// - Rows of different widths join with as many indices as keep every
//   triangle of the strip turned the same way (JoinRows).
// - Rivers come from maps: CreateRiver refuses (GError, nothing stored) a
//   node that is not finite or lies off the map by more than kNodeMargin,
//   a tangent that is not finite or longer than kTangentReach, an altitude
//   that is not finite or beyond kAltitudeReach, and a river that would
//   take more than kMaxSamples samples. The bank search walks by step
//   number (RiverShape.cpp), so a short direction or a point where half a
//   step is below the float spacing cannot keep it going; the waterfall stops after kMaxFallRows rows whatever the water below holds.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/resources/MaterialTable.h"
#include "engine/scene/RiverShape.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kRiversSource = "scene/Rivers";
// A section holds at most this many rows; neighbours share one.
constexpr int32 kSectionRows = 17;
using GMath::kPi;
// How far off the map a node may lie: well beyond where a river can still
// touch the map through its banks and curves.
constexpr float kNodeMargin = 64.0f;
constexpr float kTangentReach = 16.0f;
// Far above and below any ground or water a map holds; the waterfall's
// rows stay few (about 2 x sqrt(drop)).
constexpr float kAltitudeReach = 65536.0f;
// Samples one river may take (one per world unit of its node pairs).
constexpr double kMaxSamples = 65536.0;
// The curtain's rows: a drop of 1000 needs about 63.
constexpr int32 kMaxFallRows = 1024;

// The scene's terrain as the ground of a bank search; 0 without one.
class GSceneRiverGround final : public GIRiverGround
{
public:
    explicit GSceneRiverGround(const GTerrain* terrain) : Terrain(terrain) {}
    float GetRiverGroundHeight(float x, float z) const override
    {
        return Terrain != nullptr ? Terrain->GetHeight(x, z) : 0.0f;
    }

private:
    const GTerrain* Terrain;
};

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Appends the strip indices that join row P (first index p0, a quads) to
// row C (first index c0, b quads); rows differ by at most one quad. Every
// join adds an even number of indices and starts its pairs at the same
// parity, so each of its triangles keeps the winding of the equal case:
// an odd join would turn every later row of the strip round, and the
// draw's back-face culling would drop those rows (a dry band across the
// river).
void JoinRows(GArray<uint16>& strip, int32 p0, int32 a, int32 c0, int32 b)
{
    auto add = [&strip](int32 i) { strip.Add(uint16(i)); };
    if (a != b && b != a + 1 && a != b + 1)
        return;
    const int32 common = a < b ? a : b;
    add(p0);
    for (int32 k = 0; k <= common; ++k)
        add(p0 + k), add(c0 + k);
    if (b == a + 1)
        add(c0 + b), add(c0 + b), add(c0 + b);
    else if (a == b + 1)
        add(p0 + a), add(c0 + b), add(c0 + b);
    else
        add(c0 + b);
}
} // namespace

GVector2* GScene::GetRiverBankPoint(GVector2* out, const GVector2* point, const GVector2* direction, float level)
{
    *out = GRiverShape::FindBank(GSceneRiverGround(SceneTerrain), *point, *direction, level);
    return out;
}

void GScene::CheckRiver(const GArray<GRiverNode>& nodes, float altitude) const
{
    if (!IsFinite(altitude) || std::fabs(altitude) > kAltitudeReach)
        throw GError::Formatted("Invalid river (altitude %g out of range).", double(altitude));
    // The map's extent; before the terrain exists, the largest map's.
    const float width = SceneTerrain != nullptr ? float(SceneTerrain->GetWidth()) : float(kMaxTerrainCells);
    const float height = SceneTerrain != nullptr ? float(SceneTerrain->GetHeight()) : float(kMaxTerrainCells);
    double samples = 0.0;
    for (int32 i = 0; i < nodes.GetCount(); ++i)
    {
        const GRiverNode& node = nodes[i];
        const GVector2& p = node.Position;
        if (!IsFinite(p.x) || !IsFinite(p.y) || p.x < -kNodeMargin || p.x > width + kNodeMargin ||
            p.y < -kNodeMargin || p.y > height + kNodeMargin)
            throw GError::Formatted("Invalid river (node %d out of range).", int(i));
        const GVector2& m = node.Tangent;
        if (!IsFinite(m.x) || !IsFinite(m.y) || std::fabs(m.x) > kTangentReach || std::fabs(m.y) > kTangentReach)
            throw GError::Formatted("Invalid river (tangent of node %d out of range).", int(i));
        if (i > 0)
        {
            const GVector2& o = nodes[i - 1].Position;
            samples += std::sqrt(double(p.x - o.x) * (p.x - o.x) + double(p.y - o.y) * (p.y - o.y)) + 1.0;
        }
    }
    if (samples > kMaxSamples)
        throw GError::Formatted("Invalid river (too long: %.0f samples, at most %.0f).", samples, kMaxSamples);
}

int32 GScene::CreateRiver(uint32 waterMaterial, const GArray<GRiverNode>* nodes, float altitude, float flowSpeed,
                          const float* texOffset, uint8 waterfall)
{
    CheckRiver(*nodes, altitude);
    const int32 index = Rivers.Add();
    GRiver& river = Rivers[index];
    uint32 handle = 0;
    river.WaterMaterial = Materials.AddWaterMaterialRef(handle, waterMaterial);
    river.Nodes = *nodes;
    river.Altitude = altitude;
    river.FlowSpeed = flowSpeed;
    river.TexOffset[0] = texOffset[0];
    river.TexOffset[1] = texOffset[1];
    river.Waterfall = waterfall;
    river.Dirty = 1;
    return index;
}

void GScene::DestroyRiver(int32 river)
{
    if (!Rivers.IsValidIndex(river))
        return;
    Materials.ReleaseWaterMaterial(Rivers[river].WaterMaterial);
    Rivers.Remove(river);
}

void GScene::UpdateRiver(int32 index)
{
    GRiver& river = Rivers[index];
    river.Dirty = 0;
    river.Sections.Clear();
    river.Length = 0.0f;
    river.Bounds.Reset();
    if (river.Nodes.GetCount() < 2 || SceneTerrain == nullptr)
        return;
    const float altitude = river.Altitude;

    // The centre line, about one sample per world unit, with its banks.
    GArray<GRiverTessNode>& samples = river.TessNodes;
    GRiverShape::Tessellate(river.Nodes, altitude, GSceneRiverGround(SceneTerrain), samples);
    for (const GRiverTessNode& sample : samples)
    {
        river.Bounds.Extend(sample.LeftBank.x, sample.LeftBank.y);
        river.Bounds.Extend(sample.RightBank.x, sample.RightBank.y);
    }
    const int32 count = samples.GetCount();
    if (count == 0)
        return;

    // Rows into sections.
    GRiverSection* section = nullptr;
    int32 rows = 0;
    int32 previousRow = 0; // first index of the section's last row
    // A new section whose first row is a copy of the previous section's
    // last row (rowWidth + 1 vertices) with the given bank points.
    auto startSection = [&](const GRiverTessNode* shared, int32 rowWidth, uint8 waterfall)
    {
        const int32 before = river.Sections.GetCount();
        GRiverSection& fresh = river.Sections[river.Sections.AddEmpty()];
        fresh.IsWaterfall = waterfall;
        rows = 0;
        previousRow = 0;
        if (before > 0)
        {
            const GRiverSection& last = river.Sections[before - 1];
            fresh.Bounds.Extend(shared->LeftBank.x, shared->LeftBank.y);
            fresh.Bounds.Extend(shared->RightBank.x, shared->RightBank.y);
            const int32 first = last.Vertices.GetCount() - (rowWidth + 1);
            for (int32 k = 0; k <= rowWidth; ++k)
                fresh.Vertices.Add(last.Vertices[first + k]);
            rows = 1;
        }
        section = &fresh;
    };
    float running = 0.0f;
    for (int32 i = 0; i < count; ++i)
    {
        const GRiverTessNode& sample = samples[i];
        if (section == nullptr || rows >= kSectionRows)
            startSection(i > 0 ? &samples[i - 1] : nullptr, i > 0 ? samples[i - 1].Segments : 0, 0);
        if (i > 0)
            running += (sample.Position - samples[i - 1].Position).Length();
        const float width = (sample.LeftBank - sample.RightBank).Length();
        section->Bounds.Extend(sample.LeftBank.x, sample.LeftBank.y);
        section->Bounds.Extend(sample.RightBank.x, sample.RightBank.y);
        const int32 s = sample.Segments;
        const int32 rowStart = section->Vertices.GetCount();
        for (int32 k = 0; k <= s; ++k)
        {
            const float t = float(k) / float(s);
            const GVector2 point = GRiverShape::RowPoint(sample, k);
            river.Bounds.Extend(point.x, point.y);
            GRiverVertex v{};
            v.X = point.x;
            v.Y = altitude;
            v.Z = point.y;
            v.Colour = GetWaterFadeColour(point.x, altitude, point.y);
            v.GroundHeight = SceneTerrain->GetHeight(point.x, point.y);
            v.Fall = 0.0f;
            v.U0 = v.U1 = river.TexOffset[0] + running;
            v.V0 = v.V1 = river.TexOffset[1] + (t - 0.5f) * width;
            section->Vertices.Add(v);
        }
        river.Length = running;
        if (rows > 0)
            JoinRows(section->Indices, previousRow, samples[i - 1].Segments, rowStart, s);
        previousRow = rowStart;
        ++rows;
    }

    // The waterfall curtain hangs off the last node down to the water below.
    if (river.Waterfall != 0)
    {
        const GRiverTessNode& last = samples[count - 1];
        const int32 s = last.Segments;
        startSection(&last, s, 1);
        const GRiverNode& end = river.Nodes[river.Nodes.GetCount() - 1];
        const GVector2 h = end.Tangent * 0.5f;
        const GVector2 probe = end.Position + h * 3.0f;
        const float bottom = SceneTerrain->GetWaterHeight(probe.x, probe.y);
        float level = altitude;
        float step = 0.3f;
        for (int32 row = 0; bottom < level && row < kMaxFallRows; ++row)
        {
            level -= step;
            step += 0.5f;
            float f = 1.0f;
            if (level <= bottom)
            {
                f = (step + level - bottom) / step;
                level = bottom;
            }
            const int32 rowStart = section->Vertices.GetCount();
            for (int32 k = 0; k <= s; ++k)
            {
                GRiverVertex v = section->Vertices[previousRow + k];
                const float spread = (1.0f + 0.3f * GMath::Sin(kPi * float(k) / float(s))) * f;
                v.X += h.x * spread;
                v.Z += h.y * spread;
                v.Y = level;
                v.Fall = 1.0f;
                v.U0 += 0.5f * f;
                v.U1 += 0.5f * f;
                section->Bounds.Extend(v.X, v.Z);
                section->Vertices.Add(v);
            }
            JoinRows(section->Indices, previousRow, s, rowStart, s);
            previousRow = rowStart;
        }
    }

    // The parcels each section touches.
    const int32 parcelsX = SceneTerrain->GetParcelsX(), parcelsZ = SceneTerrain->GetParcelsZ();
    for (GRiverSection& each : river.Sections)
    {
        each.Parcels.Clear();
        for (const GRiverVertex& v : each.Vertices)
        {
            if (!(v.X >= 0.0f && v.Z >= 0.0f))
                continue;
            const int32 px = int32(v.X / float(kParcelCells)), pz = int32(v.Z / float(kParcelCells));
            if (px >= parcelsX || pz >= parcelsZ)
                continue;
            const uint16 parcel = uint16(px + pz * parcelsX);
            bool listed = false;
            for (uint16 known : each.Parcels)
                listed = listed || known == parcel;
            if (!listed)
                each.Parcels.Add(parcel);
        }
    }
}

float GScene::GetRiverLength(int32 river)
{
    if (!Rivers.IsValidIndex(river))
    {
        G_LOG_LOCATION(kRiversSource, "GScene::GetRiverLength");
        GLogger::Panic("Invalid index.");
    }
    if (Rivers[river].Dirty != 0)
        UpdateRiver(river);
    return Rivers[river].Length;
}

int32 GScene::GetRiverSectionCount(int32 river)
{
    if (!Rivers.IsValidIndex(river))
        return 0;
    if (Rivers[river].Dirty != 0)
        UpdateRiver(river);
    return Rivers[river].Sections.GetCount();
}

bool GScene::GetRiverSectionBounds(int32 river, int32 section, float* out)
{
    if (!Rivers.IsValidIndex(river))
        return false;
    if (Rivers[river].Dirty != 0)
        UpdateRiver(river);
    const GRiver& r = Rivers[river];
    if (section < 0 || section >= r.Sections.GetCount())
        return false;
    r.Sections[section].Bounds.CopyTo(out);
    return true;
}

bool GScene::GetRiverBounds(int32 river, float* out)
{
    if (!Rivers.IsValidIndex(river))
        return false;
    if (Rivers[river].Dirty != 0)
        UpdateRiver(river);
    Rivers[river].Bounds.CopyTo(out);
    return true;
}

void GScene::GetRiverTessNodes(int32 river, GArray<GRiverTessNode>* out)
{
    out->Clear();
    if (!Rivers.IsValidIndex(river))
        return;
    if (Rivers[river].Dirty != 0)
        UpdateRiver(river);
    for (const GRiverTessNode& sample : Rivers[river].TessNodes)
        out->Add(sample);
}
