// The river's centre line, banks and row widths, and its water level.

#include "engine/scene/RiverShape.h"

#include <cmath>

#include "core/base/Logger.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr float kBankReach = 20.0f;
constexpr float kBankStep = 0.5f;
constexpr float kBankFallback = 1.25f;
// A unit direction reaches 20 units in 40 steps; a direction shorter than
// 0.01 stops early and takes the fallback.
constexpr int32 kMaxBankSteps = 4096;
// Quads across one row: banks lie at most 20.5 units from their sample, so
// no river is wider.
constexpr int32 kMaxRowQuads = 48;
} // namespace

GVector2 GRiverShape::FindBank(const GIRiverGround& ground, const GVector2& point, const GVector2& direction,
                               float level)
{
    const GVector2 p0 = point;
    const GVector2 d = direction;
    if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f)
    {
        GLogger::Message(1, "GetRiverBankPoint(): tangent is NULL.");
        return p0;
    }
    auto height = [&ground](const GVector2& p) { return ground.GetRiverGroundHeight(p.x, p.y); };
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
        return p0 + d * kBankFallback;
    const float hq = height(q);
    return q + (p - q) * ((level - hq) / (height(p) - hq));
}

void GRiverShape::Tessellate(const GArray<GRiverNode>& nodes, float altitude, const GIRiverGround& ground,
                             GArray<GRiverTessNode>& samples)
{
    samples.Clear();
    for (int32 pair = 0; pair + 1 < nodes.GetCount(); ++pair)
    {
        const GVector2 p0 = nodes[pair].Position, m0 = nodes[pair].Tangent;
        const GVector2 p1 = nodes[pair + 1].Position, m1 = nodes[pair + 1].Tangent;
        const float length = (p1 - p0).Length();
        if (length < 1e-6f)
        {
            G_LOG_LOCATION("scene/Rivers", "GScene::UpdateRiver");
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
            sample.LeftBank = FindBank(ground, sample.Position, left, altitude);
            sample.RightBank = FindBank(ground, sample.Position, right, altitude);
            // A bank from a height that is not a number gives a one-quad row.
            const float span = (sample.LeftBank - sample.RightBank).Length();
            sample.Segments = !(span > 1.0f) ? 1 : span < float(kMaxRowQuads) ? int32(std::ceil(span)) : kMaxRowQuads;
            samples.Add(sample);
        }
    }
    // Neighbouring rows differ by at most one quad, never narrowing a row.
    const int32 count = samples.GetCount();
    for (int32 i = 1; i < count; ++i)
        if (samples[i].Segments < samples[i - 1].Segments - 1)
            samples[i].Segments = samples[i - 1].Segments - 1;
    for (int32 i = count - 1; i >= 1; --i)
        if (samples[i - 1].Segments < samples[i].Segments - 1)
            samples[i - 1].Segments = samples[i].Segments - 1;
}

void GRiverShape::WriteWaterLevel(const GArray<GRiverTessNode>& samples, float level, GTerrain& terrain)
{
    for (const GRiverTessNode& sample : samples)
        for (int32 k = 0; k <= sample.Segments; ++k)
        {
            const GVector2 point = RowPoint(sample, k);
            if (!(std::fabs(point.x) < 1e9f && std::fabs(point.y) < 1e9f))
                continue;
            const int32 fx = int32(std::floor(point.x)), fz = int32(std::floor(point.y));
            terrain.SetWaterHeight(fx, fz, level);
            terrain.SetWaterHeight(fx, fz + 1, level);
            terrain.SetWaterHeight(fx + 1, fz, level);
            terrain.SetWaterHeight(fx + 1, fz + 1, level);
        }
}
