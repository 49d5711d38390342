// Rivers: the nodes the world hands over, the lazy build of the geometry
// (Hermite centre line, bank search, smoothed row widths, strips of at
// most 17 rows, the waterfall curtain) and the queries.
//
// Choices beyond the first design:
// - A river builds no geometry while the scene has no terrain (there are
//   no banks to find); it builds on the first use after the terrain.
// - A row is at least one quad wide, so a sample whose banks coincide (a
//   zero tangent) never divides by zero.
// - A vertex outside the terrain's parcel grid lists no parcel.
// - Rivers come from maps: CreateRiver refuses (GError, nothing stored) a
//   node that is not finite or lies off the map by more than kNodeMargin,
//   a tangent that is not finite or longer than kTangentReach, an altitude
//   that is not finite or beyond kAltitudeReach, and a river that would
//   take more than kMaxSamples samples. The bank search walks by step
//   number, at most kMaxBankSteps steps, so a short direction or a point
//   where half a step is below the float spacing cannot keep it going; the
//   waterfall stops after kMaxFallRows rows whatever the water below holds.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/resources/MaterialTable.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kSource = "scene/Rivers";
constexpr float kBankReach = 20.0f;
constexpr float kBankStep = 0.5f;
constexpr float kBankFallback = 1.25f;
// A section holds at most this many rows; neighbours share one.
constexpr int32 kSectionRows = 17;
constexpr float kPi = 3.14159265358979f;
// How far off the map a node may lie: well beyond where a river can still
// touch the map through its banks and curves.
constexpr float kNodeMargin = 64.0f;
constexpr float kTangentReach = 16.0f;
// Far above and below any ground or water a map holds; the waterfall's
// rows stay few (about 2 x sqrt(drop)).
constexpr float kAltitudeReach = 65536.0f;
// Samples one river may take (one per world unit of its node pairs).
constexpr double kMaxSamples = 65536.0;
// A unit direction reaches 20 units in 40 steps; a direction shorter than
// 0.01 stops early and takes the fallback.
constexpr int32 kMaxBankSteps = 4096;
// The curtain's rows: a drop of 1000 needs about 63.
constexpr int32 kMaxFallRows = 1024;
// Quads across one row: banks lie at most 20.5 units from their sample, so
// no river is wider; the curtain's rows then keep 16-bit indices.
constexpr int32 kMaxRowQuads = 48;

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Appends the strip indices that join row P (first index p0, a quads) to
// row C (first index c0, b quads); rows differ by at most one quad.
void JoinRows(GArray<uint16>& strip, int32 p0, int32 a, int32 c0, int32 b)
{
    auto add = [&strip](int32 i) { strip.Add(uint16(i)); };
    if (a == b)
    {
        add(p0);
        for (int32 k = 0; k <= b; ++k)
            add(p0 + k), add(c0 + k);
        add(c0 + b);
    }
    else if (b == a + 1)
    {
        add(c0);
        for (int32 k = 0; k <= a; ++k)
            add(c0 + k), add(p0 + k);
        add(c0 + b), add(c0 + b);
    }
    else if (a == b + 1)
    {
        add(p0);
        for (int32 k = 0; k <= b; ++k)
            add(p0 + k), add(c0 + k);
        add(p0 + a), add(p0 + a);
    }
}
} // namespace

GVector2* GScene::GetRiverBankPoint(GVector2* out, const GVector2* point, const GVector2* direction, float level)
{
    const GVector2 p0 = *point;
    const GVector2 d = *direction;
    if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f)
    {
        GLogger::Message(1, "GetRiverBankPoint(): tangent is NULL.");
        *out = p0;
        return out;
    }
    auto height = [this](const GVector2& p) { return SceneTerrain != nullptr ? SceneTerrain->GetHeight(p.x, p.y) : 0.0f; };
    GVector2 p = p0, q = p0;
    bool wet = false;
    bool crossed = false;
    // Step k lies at p0 + k x 0.5 d, taken from p0 each time: adding the
    // step to the last point would stand still where it is below the float
    // spacing.
    for (int32 step = 1; (p - p0).Length() < kBankReach && step <= kMaxBankSteps; ++step)
    {
        const float h = height(p);
        if (wet && h >= level)
        {
            crossed = true;
            break;
        }
        if (h < level)
            wet = true;
        q = p;
        p = p0 + d * (kBankStep * float(step));
    }
    if (!crossed || (p.x == p0.x && p.y == p0.y))
    {
        *out = p0 + d * kBankFallback;
        return out;
    }
    const float hq = height(q);
    *out = q + (p - q) * ((level - hq) / (height(p) - hq));
    return out;
}

void GScene::SetWaterLevelAround(float x, float z, float level)
{
    if (SceneTerrain == nullptr || !(std::fabs(x) < 1e9f && std::fabs(z) < 1e9f))
        return;
    const int32 fx = int32(std::floor(x));
    const int32 fz = int32(std::floor(z));
    SceneTerrain->SetWaterHeight(fx, fz, level);
    SceneTerrain->SetWaterHeight(fx, fz + 1, level);
    SceneTerrain->SetWaterHeight(fx + 1, fz, level);
    SceneTerrain->SetWaterHeight(fx + 1, fz + 1, level);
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
    samples.Clear();
    for (int32 pair = 0; pair + 1 < river.Nodes.GetCount(); ++pair)
    {
        const GVector2 p0 = river.Nodes[pair].Position, m0 = river.Nodes[pair].Tangent;
        const GVector2 p1 = river.Nodes[pair + 1].Position, m1 = river.Nodes[pair + 1].Tangent;
        const float length = (p1 - p0).Length();
        if (length < 1e-6f)
        {
            G_LOG_LOCATION(kSource, "GScene::UpdateRiver");
            GLogger::Warning("GScene::CreateRiver(): Invalid node positions.");
            continue;
        }
        const int32 n = int32(length) < 1 ? 1 : int32(length);
        for (int32 j = samples.IsEmpty() ? 0 : 1; j <= n; ++j)
        {
            const float t = float(j) / float(n);
            const float t2 = t * t, t3 = t2 * t;
            GRiverTessNode sample{};
            sample.Position = p0 * (2.0f * t3 - 3.0f * t2 + 1.0f) + p1 * (3.0f * t2 - 2.0f * t3) +
                              m0 * (length * (t3 - 2.0f * t2 + t)) + m1 * (length * (t3 - t2));
            GVector2 direction = m0 + (m1 - m0) * t;
            if (direction.LengthSquared() > 1e-6f)
                direction = direction * (1.0f / direction.Length());
            sample.Direction = direction;
            const GVector2 left(-direction.y, direction.x), right(direction.y, -direction.x);
            GetRiverBankPoint(&sample.LeftBank, &sample.Position, &left, altitude);
            GetRiverBankPoint(&sample.RightBank, &sample.Position, &right, altitude);
            river.Bounds.Extend(sample.LeftBank.x, sample.LeftBank.y);
            river.Bounds.Extend(sample.RightBank.x, sample.RightBank.y);
            // A bank from a height that is not a number gives a one-quad row.
            const float span = (sample.LeftBank - sample.RightBank).Length();
            sample.Segments = !(span > 1.0f) ? 1 : span < float(kMaxRowQuads) ? int32(std::ceil(span)) : kMaxRowQuads;
            samples.Add(sample);
        }
    }
    const int32 count = samples.GetCount();
    if (count == 0)
        return;

    // Neighbouring rows differ by at most one quad, never narrowing a row.
    for (int32 i = 1; i < count; ++i)
        if (samples[i].Segments < samples[i - 1].Segments - 1)
            samples[i].Segments = samples[i - 1].Segments - 1;
    for (int32 i = count - 1; i >= 1; --i)
        if (samples[i - 1].Segments < samples[i].Segments - 1)
            samples[i - 1].Segments = samples[i].Segments - 1;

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
            const GVector2 point = sample.LeftBank + (sample.RightBank - sample.LeftBank) * t;
            SetWaterLevelAround(point.x, point.y, altitude);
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
        G_LOG_LOCATION(kSource, "GScene::GetRiverLength");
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
