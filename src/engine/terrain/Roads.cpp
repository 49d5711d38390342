// Roads: the Hermite centre line through the control nodes, cut into
// sections that each carry one whole copy of a road texture, and laid onto
// the terrain's vertices parcel by parcel.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "engine/terrain/Terrain.h"
#include "platform/Rand.h"

namespace
{
// Turns stored road descriptions into triangle meshes that reuse the terrain's own vertices, and
// keeps those meshes in step with the ground. CreateRoad and SetRoad check a description before
// touching any state, store it and raise kRoadRebuild. RebuildDirtyRoads later hands each flagged
// road to UpdateRoad, which drops the old parcels, measures the curve, sizes and samples the
// sections, and then lays each section parcel by parcel. The parcel records are the shared result:
// the invalidation, reprojection and mesh listing methods all walk them. The section build borrows
// the global random generator and reseeds it when done.
constexpr const char* kRoadsSource = "engine/terrain/Roads";
// The largest finite float, used as the starting value of searches for a minimum.
constexpr float kLargest = 3.4028235e38f;
// How far from the map a node may lie and how long a tangent may be: far
// beyond anything a map needs, small enough that every count the build
// derives from them stays small.
constexpr float kNodeReach = 4.0f * float(kMaxTerrainCells);
// Tangents are in units of the pair's ground length, since EvalCurve multiplies them by l: a
// tangent of 16 on a pair 10 cells apart pulls with 160 cells.
constexpr float kTangentReach = 16.0f;
// Sections one road may make; a longer road for its shortest material is
// refused when it is stored.
constexpr double kMaxSections = 65536.0;
// Cells of curve one road may have: its samples (one per cell) and its
// centre line's points stay a few megabytes.
constexpr double kMaxRoadCells = 1048576.0;
constexpr int kParcelVertices = (kParcelCells + 1) * (kParcelCells + 1);
// Two triangles of three indices for each cell of a parcel.
constexpr int kParcelIndices = kParcelCells * kParcelCells * 6;

// Callers count on this not returning: SetRoad goes straight on to use the index it has just found
// invalid.
[[noreturn]] void Stop(int line, const char* function, const char* message)
{
    GLogger::SetLocation(kRoadsSource, line, function);
    GLogger::Panic("%s", message);
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

float Length2(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

// The Hermite curve of node pair (a, b) of ground length l at t, and its
// derivative.
void EvalCurve(const GRoadNode2& a, const GRoadNode2& b, float l, float t, float& x, float& z)
{
    const float t2 = t * t, t3 = t2 * t;
    // The weights of a and b add up to 1, so moving both nodes moves the curve by the same amount.
    // At t = 0.5 the positions weigh 0.5 each and the tangents 0.125 and -0.125.
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    x = h00 * a.X + h01 * b.X + h10 * (a.TangentX * l) + h11 * (b.TangentX * l);
    z = h00 * a.Z + h01 * b.Z + h10 * (a.TangentZ * l) + h11 * (b.TangentZ * l);
}

// The derivative is taken by t, not by distance. At t = 0 it is a's tangent times l and at t = 1
// b's tangent times l, so two pairs meeting at a node agree in direction there but not in
// magnitude.
void EvalDerivative(const GRoadNode2& a, const GRoadNode2& b, float l, float t, float& x, float& z)
{
    const float t2 = t * t;
    const float d00 = 6.0f * t2 - 6.0f * t;
    const float d01 = 6.0f * t - 6.0f * t2;
    const float d10 = 3.0f * t2 - 4.0f * t + 1.0f;
    const float d11 = 3.0f * t2 - 2.0f * t;
    x = d00 * a.X + d01 * b.X + d10 * (a.TangentX * l) + d11 * (b.TangentX * l);
    z = d00 * a.Z + d01 * b.Z + d10 * (a.TangentZ * l) + d11 * (b.TangentZ * l);
}

// Measured straight between the nodes on the ground plane, not along the curve. It is 0 for two
// nodes on one spot, which TessellateRoad skips.
float PairLength(const GRoadNode2& a, const GRoadNode2& b)
{
    return Length2(b.X - a.X, b.Z - a.Z);
}

// The lateral offset of p from the chord s0 -> s1 (2D cross product over
// the chord's length; not divided for a zero chord).
float Lateral(const GRoadSample& s0, const GRoadSample& s1, float px, float pz)
{
    const float cx = s1.X - s0.X, cz = s1.Z - s0.Z;
    // The sign tells the side: for a chord from (0, 0) to (2, 0) and p at (1, 3) cross is 6 and
    // the offset +3, while p at (1, -3) gives -3. The texture's V depends on this sign.
    const float cross = cx * (pz - s0.Z) - cz * (px - s0.X);
    const float chord = Length2(cx, cz);
    return chord != 0.0f ? cross / chord : cross;
}

// The scratch grids of one parcel: per vertex a flag word (1 used by a
// covered cell, 2 the corner of a covered cell) and its number.
struct GParcelScratch
{
    // Both grids are indexed [z][x], relative to the parcel's low corner.
    uint8 Flags[kParcelCells + 1][kParcelCells + 1];
    // The vertex's position in the parcel's vertex list, -1 while it has none.
    int Numbers[kParcelCells + 1][kParcelCells + 1];
};
} // namespace

// Distances are sums of straight steps between neighbouring points, so D and the result are
// slightly short of the true curve where it bends.
float TessellateRoad(const GArray<GRoadNode2>& nodes, std::vector<GRoadTessPoint>& points)
{
    points.clear();
    float total = 0.0f;
    for (int i = 0; i + 1 < nodes.GetCount(); ++i)
    {
        const GRoadNode2& a = nodes[i];
        const GRoadNode2& b = nodes[i + 1];
        const float l = PairLength(a, b);
        // Nodes on one spot have no curve between them. The pair adds no points, yet the later
        // pairs keep their node numbers, so Pair can still index the nodes directly.
        if (l == 0.0f)
            continue;
        // Steps are about a cell long: a pair 3.7 cells apart gets 3 steps and 4 points, one 0.4
        // apart gets 1 step and 2 points.
        const int n = l >= 1.0f ? int(l) : 1;
        float px = 0.0f, pz = 0.0f;
        for (int k = 0; k <= n; ++k)
        {
            const float t = float(k) / float(n);
            float x, z;
            EvalCurve(a, b, l, t, x, z);
            // The first point of a pair adds no distance, so it repeats the D of the previous
            // pair's last point. The section build can therefore find a step for a distance on
            // either side of a node.
            if (k > 0)
                total += Length2(x - px, z - pz);
            px = x;
            pz = z;
            points.push_back(GRoadTessPoint{i, t, total});
        }
    }
    return total;
}

// The inner size leaves out 32 texels, one cell, at each edge. A 256 by 128 texture gives length
// 8, width 4, inner length 6 and inner width 2. A texture 64 texels long or shorter ends with an
// inner length of 0 or less, which CheckRoad refuses.
GRoadMaterial MakeRoadMaterial(uint32 material, int textureWidth, int textureHeight, bool align)
{
    GRoadMaterial road;
    road.Material = material;
    road.Length = float(textureWidth) / 32.0f;
    road.Width = float(textureHeight) / 32.0f;
    road.InnerLength = float(textureWidth - 64) / 32.0f;
    road.InnerWidth = float(textureHeight - 64) / 32.0f;
    road.Align = align;
    return road;
}

// Throws on the first broken rule and changes nothing, so callers run it before they store. Fewer
// than two nodes pass: such a road is kept and builds no mesh.
void GTerrain::CheckRoad(const GArray<GRoadMaterial>& materials, const GArray<GRoadNodeRecord>& nodes)
{
    if (materials.IsEmpty())
        throw GError("Invalid road (no materials).");
    float shortest = kLargest;
    for (const GRoadMaterial& m : materials)
    {
        // Finiteness has to be tested by itself, because a NaN compares false with every limit and
        // would slip through the range tests.
        if (!IsFinite(m.Length) || !IsFinite(m.Width) || !IsFinite(m.InnerLength) ||
            !IsFinite(m.InnerWidth) || std::fabs(m.Length) > float(kMaxTerrainCells) ||
            std::fabs(m.Width) > float(kMaxTerrainCells))
            throw GError("Invalid road material (size out of range).");
        // The section loop takes an inner length off the road until none is
        // left: with zero or less it would never end.
        if (m.InnerLength <= 0.0f)
            throw GError::Formatted("Invalid road material (inner length %g <= 0).", double(m.InnerLength));
        // Sections are sampled once per cell of a material's inner length
        // found by its length: an inner length beyond the length would ask
        // for that many samples of another material of the same length.
        if (m.InnerLength > m.Length)
            throw GError::Formatted("Invalid road material (inner length %g > length %g).", double(m.InnerLength),
                                    double(m.Length));
        if (m.Width <= 0.0f)
            throw GError::Formatted("Invalid road material (width %g <= 0).", double(m.Width));
        // The shortest inner length gives the largest possible number of sections, which is what
        // the last check needs.
        if (m.InnerLength < shortest)
            shortest = m.InnerLength;
    }
    // An upper bound of the curve's length: on a pair of ground length l the
    // derivative is at most 1.5 l + l |TangentA| + l |TangentB|.
    double bound = 0.0;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const GRoadNodeRecord& n = nodes[i];
        if (!IsFinite(n.X) || !IsFinite(n.Z) || std::fabs(n.X) > kNodeReach || std::fabs(n.Z) > kNodeReach)
            throw GError::Formatted("Invalid road (node %d out of range).", i);
        if (!IsFinite(n.TangentX) || !IsFinite(n.TangentZ) || std::fabs(n.TangentX) > kTangentReach ||
            std::fabs(n.TangentZ) > kTangentReach)
            throw GError::Formatted("Invalid road (tangent of node %d out of range).", i);
        if (i > 0)
        {
            const GRoadNodeRecord& p = nodes[i - 1];
            const double l = std::sqrt(double(n.X - p.X) * (n.X - p.X) + double(n.Z - p.Z) * (n.Z - p.Z));
            // Two nodes 100 cells apart with tangents of length 1 add 100 * (1.5 + 1 + 1) = 350
            // cells, whatever the curve really measures.
            bound += l * (1.5 + std::sqrt(double(p.TangentX) * p.TangentX + double(p.TangentZ) * p.TangentZ) +
                          std::sqrt(double(n.TangentX) * n.TangentX + double(n.TangentZ) * n.TangentZ));
        }
    }
    if (bound > kMaxRoadCells)
        throw GError::Formatted("Invalid road (too long: %.0f cells, at most %.0f).", bound, kMaxRoadCells);
    // This also keeps the section loop moving: an inner length is at least 1/65536 of the bound,
    // large enough that taking it off a float of the road's length really makes it smaller.
    if (bound / double(shortest) > kMaxSections)
        throw GError::Formatted("Invalid road (too long for its materials: %.0f cells).", bound);
}

// The check comes before the slot is taken, so a refused description leaves no empty road behind.
// The mesh appears only once the road is rebuilt.
int GTerrain::CreateRoad(const GArray<GRoadMaterial>& materials, int seed,
                         const GArray<GRoadNodeRecord>& nodes, float scale, uint32 flags)
{
    CheckRoad(materials, nodes);
    const int index = Roads.Add();
    GRoad& road = Roads[index];
    road.Parcels.Clear();
    StoreRoad(road, materials, seed, nodes, scale, flags);
    return index;
}

// The parcels of the old shape stay in place until the rebuild, which needs them to know which
// ground the road used to cover.
void GTerrain::SetRoad(int index, const GArray<GRoadMaterial>& materials, int seed,
                       const GArray<GRoadNodeRecord>& nodes, float scale, uint32 flags)
{
    // The world only sets roads it made: another index is our own fault.
    if (!Roads.IsValidIndex(index))
        Stop(__LINE__, "GTerrain::SetRoad", "Invalid index specified.");
    CheckRoad(materials, nodes);
    StoreRoad(Roads[index], materials, seed, nodes, scale, flags);
}

void GTerrain::StoreRoad(GRoad& road, const GArray<GRoadMaterial>& materials, int seed,
                         const GArray<GRoadNodeRecord>& nodes, float scale, uint32 flags)
{
    // The rebuild bit is forced on whatever flags the caller passes, so a stored change cannot
    // miss the next RebuildDirtyRoads.
    road.Flags = flags | kRoadRebuild;
    road.Scale = scale;
    road.Materials = materials;
    road.Seed = seed;
    road.Nodes.Clear(nodes.GetCount());
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const GRoadNodeRecord& from = nodes[i];
        GRoadNode2& to = road.Nodes[i];
        to.X = from.X;
        to.Z = from.Z;
        to.TangentX = from.TangentX;
        to.TangentZ = from.TangentZ;
        to.Flag = from.Flag;
        to.Flip = from.Flip;
        to.Tag = from.Tag;
        to.Link = -1;
    }
}

// Fits an existing mesh to changed ground without a rebuild: positions on the grid, texture
// coordinates, colours and indices stay, and only heights and normals are read anew. It does not
// invalidate the parcels itself. An index without a road is ignored, whereas SetRoad and
// UpdateRoad stop on one.
void GTerrain::ReprojectRoad(int index)
{
    if (!Roads.IsValidIndex(index))
        return;
    GHeap<GRoadParcel>& parcels = Roads[index].Parcels;
    for (int r = parcels.FindNextUsed(-1); r >= 0; r = parcels.FindNextUsed(r))
        for (GVertexPNDT& v : parcels[r].Vertices)
        {
            v.Y = GetHeight(v.X, v.Z);
            const GVector3 normal = GetNormal(v.X, v.Z);
            v.NX = normal.x;
            v.NY = normal.y;
            v.NZ = normal.z;
        }
}

void GTerrain::InvalidateParcelRecords(const GHeap<GRoadParcel>& parcels)
{
    for (int r = parcels.FindNextUsed(-1); r >= 0; r = parcels.FindNextUsed(r))
    {
        // Undoes px + pz * ParcelsX: with 8 parcels in a row, parcel 19 is px 3, pz 2.
        const int px = parcels[r].Parcel % ParcelsX, pz = parcels[r].Parcel / ParcelsX;
        InvalidateRect(kParcelCells * px, kParcelCells * pz, kParcelCells * px + kParcelCells,
                       kParcelCells * pz + kParcelCells);
    }
}

void GTerrain::InvalidateRoadParcels(int index)
{
    if (Roads.IsValidIndex(index))
        InvalidateParcelRecords(Roads[index].Parcels);
}

void GTerrain::DestroyRoad(int index)
{
    if (!Roads.IsValidIndex(index))
        return;
    // This has to come before the removal, since the parcel records say which ground to
    // invalidate.
    InvalidateRoadParcels(index);
    Roads.Remove(index);
}

// Invalidates while the records still tell where the mesh lay; after the removal that ground would
// be unknown and could go on showing the old road.
void GTerrain::ClearRoadParcels(GHeap<GRoadParcel>& parcels)
{
    InvalidateParcelRecords(parcels);
    // Each slot is freed before the search goes on from it, so FindNextUsed must work from a slot
    // that is no longer in use.
    for (int r = parcels.FindNextUsed(-1); r >= 0; r = parcels.FindNextUsed(r))
        parcels.Remove(r);
}

// Takes vertex coordinates, so x = Width and z = Height are still on the grid. Beyond it height
// and colour are 0 rather than read out of bounds. U and V start at 0 and are left to the caller.
GVertexPNDT GTerrain::GroundVertex(int x, int z) const
{
    GVertexPNDT v{};
    const bool onGrid = x >= 0 && z >= 0 && x <= Width && z <= Height;
    v.X = float(x);
    v.Y = onGrid ? Heights(x, z) : 0.0f;
    v.Z = float(z);
    const GVector3 normal = GetVertexNormal(x, z);
    v.NX = normal.x;
    v.NY = normal.y;
    v.NZ = normal.z;
    v.Colour = onGrid ? Colours(x, z) : 0;
    return v;
}

void GTerrain::UpdateRoad(int index)
{
    if (!Roads.IsValidIndex(index))
        Stop(__LINE__, "GTerrain::UpdateRoad", "Invalid index specified.");
    GRoad& road = Roads[index];
    // Cleared before the early return below, so a road with too few nodes is not taken up again on
    // each pass.
    road.Flags &= ~kRoadRebuild;
    // Done even when nothing can be built: a road reduced to one node must lose its old mesh.
    ClearRoadParcels(road.Parcels);
    road.Sections.Clear();
    if (road.Nodes.GetCount() < 2)
        return;
    BuildRoadSections(road);
    // Sections are laid independently, so one parcel can hold several records of the same road,
    // each with its own material.
    for (const GRoadSection& section : road.Sections)
        BuildRoadMesh(road, section);
}

// Works in two passes. The first picks enough texture lengths to use up the road; the second
// shuffles them, settles orientation and material, and samples the curve. All sections are then
// scaled by one factor so that together they end at the last node.
void GTerrain::BuildRoadSections(GRoad& road)
{
    std::vector<GRoadTessPoint> points;
    const float total = TessellateRoad(road.Nodes, points);
    // Written as a negation so that a NaN length leaves here too.
    if (!(total > 0.0f))
        return;

    // Section lengths: each takes the material whose inner length best
    // fits what is left of the road, until the road is used up.
    const GArray<GRoadMaterial>& materials = road.Materials;
    float left = total, sum = 0.0f;
    // With inner lengths 6 and 14 and a road of 30, the passes take 14, 14 and 6, leaving 16, 2
    // and -4. The sum is 34, so the sections overshoot and are squeezed later.
    while (left > 0.0f)
    {
        int chosen = 0;
        for (int m = 1; m < materials.GetCount(); ++m)
        {
            const float c = materials[chosen].InnerLength, candidate = materials[m].InnerLength;
            // While the choice fits, a longer one that still fits replaces it; while it does not
            // fit, a shorter one does. If nothing fits the rest, the shortest is taken and the
            // road overshoots.
            if ((c <= left && candidate > c && candidate < left) || (c > left && candidate < c))
                chosen = m;
        }
        GRoadSection& section = road.Sections[road.Sections.AddEmpty()];
        // Only the length is fixed here. The material itself waits until the shuffle and the
        // orientation are known, because variants of one length can differ in Align.
        section.LengthClass = materials[chosen].Length;
        left -= materials[chosen].InnerLength;
        sum += materials[chosen].InnerLength;
    }
    if (!(sum > 0.0f))
    {
        // Checked materials cannot get here; a road that does is dropped,
        // never built from a division by zero.
        G_LOG_LOCATION(kRoadsSource, "GTerrain::UpdateRoad");
        GLogger::Warning("Invalid road (uv_length <= 0).");
        road.Sections.Clear();
        return;
    }

    // Presentation choices from the run-time generator, seeded with the
    // road's own seed and left where it would have been.
    const int resume = GRand();
    // Seeding with the road's own number makes each rebuild of an unchanged road choose the same
    // order and variants, so it does not change its look when only the ground was edited.
    GSRand(uint32(road.Seed));
    // For a road of 30 and a sum of 34 this is about 0.88, and a section of inner length 14 covers
    // about 12.4 cells.
    const float stretch = total / sum;
    // Half the road's width plus one cell, as samples are truncated to whole cells: width 4 gives
    // 3. It uses the first material because BuildRoadMesh takes the width of all sections from
    // there.
    const int margin = int(materials[0].Width * 0.5f + 1.0f);
    const int count = road.Sections.GetCount();
    const int lastNode = road.Nodes.GetCount() - 1;
    // Runs on through all sections and is not reset between them.
    float d = 0.0f;
    // Since d does not decrease, each search can start at the step found last instead of at the
    // first point.
    size_t cursor = 0;
    for (int i = 0; i < count; ++i)
    {
        GRoadSection& section = road.Sections[i];
        // Each place swaps with itself or a later one, giving a random order. Only the length
        // classes move, so the set of lengths stays the same.
        if (i < count - 1)
        {
            const int j = i + GRand() % (count - i);
            const float swap = section.LengthClass;
            section.LengthClass = road.Sections[j].LengthClass;
            road.Sections[j].LengthClass = swap;
        }
        if (i == 0)
            section.FlipV = road.Nodes[0].Flip == 0;
        else
        {
            const GRoadSection& previous = road.Sections[i - 1];
            // A section with EndAlign hands its orientation on unchanged, one without it turns it
            // over: FlipV true and EndAlign false make the next FlipV false.
            section.FlipV = previous.FlipV != !previous.EndAlign;
        }
        // The last section has no free choice, as it must arrive at the last node's Flip. With
        // Flip 0 and FlipV true, EndAlign becomes false; with FlipV false it becomes true. A
        // further section would start with FlipV false in both cases.
        if (i == count - 1)
            section.EndAlign = section.FlipV != (road.Nodes[lastNode].Flip == 0);
        else
            section.EndAlign = (GRand() & 1) != 0;
        section.MaterialIndex = -1;
        // Comparing floats for equality is sound here, because LengthClass is a copy of one of
        // these Length values.
        for (int m = 0; m < materials.GetCount() && section.MaterialIndex < 0; ++m)
            if (materials[m].Length == section.LengthClass && materials[m].Align == section.EndAlign)
                section.MaterialIndex = m;
        if (section.MaterialIndex < 0)
        {
            // Finds a material for certain, since the length came from this list, so MaterialIndex
            // is a valid index from here on.
            for (int m = 0; m < materials.GetCount() && section.MaterialIndex < 0; ++m)
                if (materials[m].Length == section.LengthClass)
                    section.MaterialIndex = m;
            // When an unaligned variant was wanted and none exists, the one found is aligned. The
            // flag has to follow it, or the next section would turn its texture over at the seam.
            section.EndAlign = true;
        }
        // The box starts inside out, with the minimum at the far edge and the maximum at 0, so
        // that the samples shape it.
        section.MinX = kParcelCells * ParcelsX;
        section.MaxX = 0;
        section.MinZ = kParcelCells * ParcelsZ;
        section.MaxZ = 0;

        const float length = materials[section.MaterialIndex].InnerLength * stretch;
        // At least one step, so a section has two samples or more. BuildRoadMesh reads samples[1]
        // and divides by nothing less than that.
        const int steps = length >= 1.0f ? int(length) : 1;
        section.Samples.Clear(steps + 1);
        for (int s = 0; s <= steps; ++s)
        {
            // The first step of one node pair holding d; past the end, the
            // last step.
            size_t p = cursor;
            // Neighbouring points of different pairs are the two copies of one node, not a step,
            // and are passed over.
            while (p + 1 < points.size() &&
                   !(points[p].Pair == points[p + 1].Pair && points[p].D <= d && d <= points[p + 1].D))
                ++p;
            // Rounding in the repeated additions can carry d just past the road's end. The last
            // two points belong to one pair, as each pair adds at least two, so they always form a
            // usable step.
            if (p + 1 >= points.size())
                p = points.size() - 2;
            else
                cursor = p;
            const GRoadTessPoint& p0 = points[p];
            const GRoadTessPoint& p1 = points[p + 1];
            // A step of zero length (the curve standing still) has no
            // inside: its start.
            const float span = p1.D - p0.D;
            // For a step from T 0.25 at D 3 to T 0.5 at D 4, a distance of 3.5 gives t = 0.375.
            const float t = span != 0.0f ? p0.T + (d - p0.D) / span * (p1.T - p0.T) : p0.T;
            const GRoadNode2& a = road.Nodes[p1.Pair];
            const GRoadNode2& b = road.Nodes[p1.Pair + 1];
            const float l = PairLength(a, b);
            GRoadSample& sample = section.Samples[s];
            EvalCurve(a, b, l, t, sample.X, sample.Z);
            EvalDerivative(a, b, l, t, sample.TangentX, sample.TangentZ);
            sample.U = float(s) / float(steps);
            const int cx = int(sample.X), cz = int(sample.Z);
            section.MinX = std::min(section.MinX, cx);
            section.MaxX = std::max(section.MaxX, cx);
            section.MinZ = std::min(section.MinZ, cz);
            section.MaxZ = std::max(section.MaxZ, cz);
            // Not advanced after the last sample, so the next section's first sample falls on the
            // same distance and the two meet without a gap.
            if (s < steps)
                d += length / float(steps);
        }
        // Cuts a road that runs off the map at the parcel grid's edge. The upper limits are
        // exclusive for cells and inclusive for vertices.
        section.MinX = std::clamp(section.MinX - margin, 0, kParcelCells * ParcelsX);
        section.MaxX = std::clamp(section.MaxX + margin, 0, kParcelCells * ParcelsX);
        section.MinZ = std::clamp(section.MinZ - margin, 0, kParcelCells * ParcelsZ);
        section.MaxZ = std::clamp(section.MaxZ + margin, 0, kParcelCells * ParcelsZ);
    }
    // Without this, everything that draws random numbers after a rebuild would follow the road's
    // seed. The early returns above come before the seeding and need no such step.
    GSRand(uint32(resume));
}

// Makes three passes over each parcel in the section's box: mark and count the covered cells, add
// the marked vertices with their texture coordinates, then add two triangles per covered cell. The
// passes must agree on coverage, which is why the later ones read the flags instead of testing the
// geometry again.
void GTerrain::BuildRoadMesh(GRoad& road, const GRoadSection& section)
{
    const GRoadMaterial& material = road.Materials[section.MaterialIndex];
    const float ratio = material.InnerLength / material.Length;
    // The share of the texture before the first sample. Length 8 and inner length 6 give ratio
    // 0.75 and inset 0.125, so the section's U from 0 to 1 maps to 0.125 to 0.875 and the rest is
    // left for the caps.
    const float inset = (1.0f - ratio) / 2.0f;
    const float width = road.Materials[0].Width;
    const float side = section.FlipV ? -1.0f : 1.0f;
    const GArray<GRoadSample>& samples = section.Samples;
    const int pairs = samples.GetCount() - 1;
    // Unit tangents for the plane tests of the texture coordinates.
    std::vector<float> unitX(size_t(samples.GetCount())), unitZ(size_t(samples.GetCount()));
    for (int j = 0; j < samples.GetCount(); ++j)
    {
        const float l = Length2(samples[j].TangentX, samples[j].TangentZ);
        // A curve standing still has no direction; the zero vector avoids a division by zero and
        // is caught below by the across test.
        unitX[size_t(j)] = l != 0.0f ? samples[j].TangentX / l : 0.0f;
        unitZ[size_t(j)] = l != 0.0f ? samples[j].TangentZ / l : 0.0f;
    }
    auto dot = [](float ax, float az, float bx, float bz) { return ax * bx + az * bz; };

    GParcelScratch scratch;
    // Rounded up to an exclusive limit: MaxX 33 with parcels of 16 cells gives 3, so parcels 0 to
    // 2 are visited.
    const int px1 = (section.MaxX + kParcelCells - 1) / kParcelCells;
    const int pz1 = (section.MaxZ + kParcelCells - 1) / kParcelCells;
    for (int px = section.MinX / kParcelCells; px < px1; ++px)
        for (int pz = section.MinZ / kParcelCells; pz < pz1; ++pz)
        {
            const int x0 = kParcelCells * px, z0 = kParcelCells * pz;
            // The scratch grids are shared by all parcels of the loop and must be emptied for
            // each.
            std::fill(&scratch.Flags[0][0], &scratch.Flags[0][0] + kParcelVertices, uint8(0));
            std::fill(&scratch.Numbers[0][0], &scratch.Numbers[0][0] + kParcelVertices, -1);
            int vertexCount = 0, indexCount = 0;
            for (int cx = std::max(x0, section.MinX); cx < std::min(x0 + kParcelCells, section.MaxX); ++cx)
                for (int cz = std::max(z0, section.MinZ); cz < std::min(z0 + kParcelCells, section.MaxZ);
                     ++cz)
                {
                    // A cell is covered or not by its centre alone, so the mesh's edge follows
                    // whole cells.
                    const float x = float(cx) + 0.5f, z = float(cz) + 0.5f;
                    bool covered = false;
                    for (int j = 0; j < pairs && !covered; ++j)
                    {
                        const GRoadSample& s0 = samples[j];
                        const GRoadSample& s1 = samples[j + 1];
                        // The centre must lie between the planes through both samples, square to
                        // their tangents. Only the sign counts, so raw tangents will do. Both
                        // tests include the plane itself, so a centre exactly between two steps is
                        // not lost.
                        covered = dot(x - s0.X, z - s0.Z, s0.TangentX, s0.TangentZ) >= 0.0f &&
                                  dot(x - s1.X, z - s1.Z, s1.TangentX, s1.TangentZ) <= 0.0f &&
                                  std::fabs(Lateral(s0, s1, x, z)) < width / 2.0f;
                    }
                    if (!covered)
                        continue;
                    const int lx = cx - x0, lz = cz - z0;
                    for (int c = 0; c < 4; ++c)
                    {
                        // Bit 0 of c steps in x and bit 1 in z, which visits the cell's four
                        // corners.
                        uint8& flag = scratch.Flags[lz + (c >> 1)][lx + (c & 1)];
                        // Counts a corner only the first time it is used: two covered neighbours
                        // have 8 corners but 6 vertices.
                        vertexCount += flag == 0 ? 1 : 0;
                        flag |= 1;
                    }
                    scratch.Flags[lz][lx] |= 2;
                    indexCount += 6;
                }
            if (vertexCount == 0 || indexCount == 0)
                continue;
            // A parcel has 289 vertices and 256 cells, so these cannot fail;
            // were they to, the road loses this mesh rather than the game.
            if (vertexCount > kParcelVertices || indexCount > kParcelIndices)
            {
                G_LOG_LOCATION(kRoadsSource, "GTerrain::UpdateRoad");
                GLogger::Warning(vertexCount > kParcelVertices ? "Too many vertices."
                                                               : "Too many indices...");
                continue;
            }
            InvalidateRect(x0, z0, x0 + kParcelCells, z0 + kParcelCells);
            GRoadParcel& record = road.Parcels[road.Parcels.Add()];
            record.Built = 1;
            record.Parcel = px + pz * ParcelsX;
            record.MaterialIndex = section.MaterialIndex;
            record.Vertices.Reserve(vertexCount);
            record.Indices.Reserve(indexCount);

            // Reaches one further than the cell loop, because the last cells need the vertices on
            // their far side. Vertices on a parcel's border are repeated in the neighbour's mesh.
            for (int x = std::max(x0, section.MinX); x <= std::min(x0 + kParcelCells, section.MaxX); ++x)
                for (int z = std::max(z0, section.MinZ); z <= std::min(z0 + kParcelCells, section.MaxZ); ++z)
                {
                    const int lx = x - x0, lz = z - z0;
                    if (scratch.Flags[lz][lx] == 0)
                        continue;
                    scratch.Numbers[lz][lx] = record.Vertices.GetCount();
                    GVertexPNDT& v = record.Vertices[record.Vertices.Add(GroundVertex(x, z))];
                    const float vx = float(x), vz = float(z);
                    float best = kLargest;
                    for (int j = 0; j < pairs; ++j)
                    {
                        const GRoadSample& s0 = samples[j];
                        const GRoadSample& s1 = samples[j + 1];
                        const float lateral = Lateral(s0, s1, vx, vz);
                        // The near plane is excluded and the far one included, so a vertex on the
                        // plane between two steps goes to the earlier one. Where steps overlap in
                        // a bend, the one whose chord is nearest wins.
                        if (!(dot(vx - s0.X, vz - s0.Z, unitX[size_t(j)], unitZ[size_t(j)]) > 0.0f &&
                              dot(vx - s1.X, vz - s1.Z, unitX[size_t(j + 1)], unitZ[size_t(j + 1)]) <= 0.0f &&
                              std::fabs(lateral) < best))
                            continue;
                        // Where the line through the vertex along the chord
                        // meets the planes of the pair's two samples.
                        const float cx = s1.X - s0.X, cz = s1.Z - s0.Z;
                        const float across0 = dot(cx, cz, unitX[size_t(j)], unitZ[size_t(j)]);
                        const float across1 = dot(cx, cz, unitX[size_t(j + 1)], unitZ[size_t(j + 1)]);
                        if (across0 == 0.0f || across1 == 0.0f)
                        {
                            G_LOG_LOCATION(kRoadsSource, "GTerrain::UpdateRoad");
                            GLogger::Warning("Unable to generate texture coords.");
                            continue;
                        }
                        // Both values are measured from the vertex in chord lengths. For samples
                        // (0, 0) and (2, 0) with tangents along x and a vertex at (0.5, 1), q0 is
                        // -0.25 and q1 is 0.75, so f is 0.25.
                        const float q0 =
                            dot(s0.X - vx, s0.Z - vz, unitX[size_t(j)], unitZ[size_t(j)]) / across0;
                        const float q1 =
                            dot(s1.X - vx, s1.Z - vz, unitX[size_t(j + 1)], unitZ[size_t(j + 1)]) / across1;
                        // |V - Q0| / |Q1 - Q0|; the chord's length cancels.
                        const float between = std::fabs(q1 - q0);
                        const float f = between != 0.0f ? std::fabs(q0) / between : 0.0f;
                        v.U = (s0.U + f * (s1.U - s0.U)) * ratio + inset;
                        // The centre line is at 0.5. An offset of 1 on a road 4 wide gives 0.75,
                        // or 0.25 when flipped. Corners of covered cells can lie outside the
                        // width, so V may leave 0 to 1.
                        v.V = lateral / width * side + 0.5f;
                        best = std::fabs(lateral);
                    }
                    // The caps: the texture's outer ends before the first
                    // and after the last sample.
                    {
                        const GRoadSample& s0 = samples[0];
                        const GRoadSample& s1 = samples[1];
                        const float lateral = Lateral(s0, s1, vx, vz);
                        const float distance = Length2(vx - s0.X, vz - s0.Z);
                        const float e = dot(vx - s0.X, vz - s0.Z, unitX[0], unitZ[0]);
                        // The cap takes over only if the first sample is nearer than the best
                        // chord found, which keeps it off vertices the road passes alongside.
                        if (std::fabs(lateral) < best && distance < best && e <= 0.0f)
                        {
                            // One cell beyond the sample counts as one sample step. With steps of
                            // 0.2, ratio 0.75 and inset 0.125, e = -0.5 gives U = -0.1 * 0.75 +
                            // 0.125 = 0.05.
                            v.U = (s0.U + (s1.U - s0.U) * e) * ratio + inset;
                            v.V = lateral / width * side + 0.5f;
                            best = distance;
                        }
                    }
                    {
                        const GRoadSample& sa = samples[pairs - 1];
                        const GRoadSample& sb = samples[pairs];
                        const float lateral = Lateral(sa, sb, vx, vz);
                        const float distance = Length2(vx - sb.X, vz - sb.Z);
                        const float e = dot(vx - sb.X, vz - sb.Z, unitX[size_t(pairs)], unitZ[size_t(pairs)]);
                        if (std::fabs(lateral) < best && distance < best && e > 0.0f)
                        {
                            // The + 1 makes the count start at the last sample though the sum
                            // starts at the one before: e = 0.5 with steps of 0.2 gives 0.8 + 0.3
                            // = 1.1 before scaling.
                            v.U = (sa.U + (sb.U - sa.U) * (e + 1.0f)) * ratio + inset;
                            v.V = lateral / width * side + 0.5f;
                        }
                    }
                }

            for (int x = std::max(x0, section.MinX); x < std::min(x0 + kParcelCells, section.MaxX); ++x)
                for (int z = std::max(z0, section.MinZ); z < std::min(z0 + kParcelCells, section.MaxZ); ++z)
                {
                    const int lx = x - x0, lz = z - z0;
                    if ((scratch.Flags[lz][lx] & 2) == 0 || (scratch.Flags[lz][lx + 1] & 1) == 0 ||
                        (scratch.Flags[lz + 1][lx] & 1) == 0 || (scratch.Flags[lz + 1][lx + 1] & 1) == 0)
                        continue;
                    const int n00 = scratch.Numbers[lz][lx], n10 = scratch.Numbers[lz][lx + 1];
                    const int n01 = scratch.Numbers[lz + 1][lx], n11 = scratch.Numbers[lz + 1][lx + 1];
                    // Both triangles share the diagonal from n10 to n01 and wind the same way. The
                    // numbers fit 16 bits, as a parcel has at most 289 vertices.
                    for (int n : {n00, n10, n01, n01, n10, n11})
                        record.Indices.Add(uint16(n));
                }
            // The counts come from the marking pass; a difference means the passes no longer walk
            // the same cells.
            if (record.Vertices.GetCount() != vertexCount)
                Stop(__LINE__, "GTerrain::UpdateRoad", "vertidx != numvertices");
            if (record.Indices.GetCount() != indexCount)
                Stop(__LINE__, "GTerrain::UpdateRoad", "indexidx != numindices");
        }
}

// Has to run before the meshes are collected, since GetRoadMeshes and GetJunctionMeshes list what
// is stored and do not look at the rebuild flag.
void GTerrain::RebuildDirtyRoads()
{
    for (int j = Junctions.FindNextUsed(-1); j >= 0; j = Junctions.FindNextUsed(j))
        if ((Junctions[j].Flags & kRoadRebuild) != 0)
            UpdateRoadJunction(j);
    for (int r = Roads.FindNextUsed(-1); r >= 0; r = Roads.FindNextUsed(r))
        if ((Roads[r].Flags & kRoadRebuild) != 0)
            UpdateRoad(r);
}

namespace
{
// Appends to meshes without clearing it, so roads and junctions can be gathered in one list. A
// negative ownMaterial means that each record names its own material, as with roads.
void AddMeshes(const GHeap<GRoadParcel>& parcels, int parcel, const GArray<GRoadMaterial>& materials,
               int ownMaterial, std::vector<GParcelMesh>& meshes)
{
    for (int r = parcels.FindNextUsed(-1); r >= 0; r = parcels.FindNextUsed(r))
    {
        const GRoadParcel& record = parcels[r];
        if (record.Parcel != parcel)
            continue;
        const int m = ownMaterial >= 0 ? ownMaterial : record.MaterialIndex;
        GParcelMesh mesh;
        mesh.Material = materials.IsValidIndex(m) ? materials[m].Material : 0;
        // The mesh refers to the record's arrays rather than owning them, so it must not be used
        // after the road or junction is rebuilt or removed.
        mesh.Vertices = record.Vertices.GetData();
        mesh.VertexCount = record.Vertices.GetCount();
        mesh.Indices = record.Indices.GetData();
        mesh.IndexCount = record.Indices.GetCount();
        meshes.push_back(mesh);
    }
}
} // namespace

// Passes -1 because the sections of one road can use different materials.
void GTerrain::GetRoadMeshes(int parcel, std::vector<GParcelMesh>& meshes)
{
    for (int r = Roads.FindNextUsed(-1); r >= 0; r = Roads.FindNextUsed(r))
        AddMeshes(Roads[r].Parcels, parcel, Roads[r].Materials, -1, meshes);
}

// A junction has one chosen variant for all its parcels, so its own index overrides the one in the
// records.
void GTerrain::GetJunctionMeshes(int parcel, std::vector<GParcelMesh>& meshes)
{
    for (int j = Junctions.FindNextUsed(-1); j >= 0; j = Junctions.FindNextUsed(j))
        AddMeshes(Junctions[j].Parcels, parcel, Junctions[j].Materials, Junctions[j].MaterialIndex, meshes);
}
