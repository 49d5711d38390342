// Roads and junctions: the world lays a Hermite curve through each road's
// nodes and hands the nodes, material variants and flags to the terrain,
// which builds and draws the strips.
#include <cmath>
#include <cstdio>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/PresentationRandom.h"
#include "game/entities/RoadUpdates.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MapWriter.h"
#include "game/world/base/World.h"

namespace
{
// Lengths up to this count as zero. It is compared with lengths, not with squares.
constexpr float kEps = 1e-6f;
using GMath::kPi;
// Variants are files numbered from 1, so the last one looked for ends in "_8.mat".
constexpr int32 kMaxRoadVariants = 8;
// Connections of two junctions closer than this touch.
constexpr float kContactDistance = 0.1f * 2.0f / 3.0f;

struct GFlat
{
    float X, Z;
};

float Length(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

void Fallback(GWRoadNode& node)
{
    GLogger::Message(0, "Invalid tangent!");
    node.TangentX = 0.0f;
    node.TangentZ = 1.0f;
    // An angle of 0 belongs to the tangent (0, 1), as its sine is 0 and its cosine 1; the two must
    // agree, since Refresh makes the tangent from the angle.
    node.Angle = 0.0f;
}

void SetTangent(GWRoadNode& node, float x, float z)
{
    const float length = Length(x, z);
    // Written as a negation so that a NaN length falls back as well.
    if (!(length > kEps))
    {
        Fallback(node);
        return;
    }
    node.TangentX = x / length;
    node.TangentZ = z / length;
    // The angle is measured from the z axis towards x, hence x comes first: (0, 1) gives 0 and (1,
    // 0) gives pi / 2. GWRoadNode::Refresh is the way back, with the sine for x and the cosine for
    // z.
    node.Angle = GMath::Atan2(node.TangentX, node.TangentZ);
}

// The end tangent from the end node P, its neighbour Q and the next R.
void EndTangent(GWRoadNode& node, GFlat d1, GFlat d2)
{
    const float l1 = Length(d1.X, d1.Z);
    const float l2 = Length(d2.X, d2.Z);
    // Either distance being zero leaves the direction undefined, and l2 is divided by below.
    if (!(l1 > kEps && l2 > kEps))
    {
        Fallback(node);
        return;
    }
    // With d1 = (2, 0) and d2 = (3, 4) the lengths are 2 and 5, k is 0.2 and the vector (2.4,
    // -0.8): the road leaves its end bent away from the turn ahead. Both differences must point
    // along the road, so the last node needs no change of sign here.
    const float k = l1 / l2 * 0.5f;
    SetTangent(node, 1.5f * d1.X - k * d2.X, 1.5f * d1.Z - k * d2.Z);
}

GIEngine* CurrentEngine()
{
    return GEngine::GetCurrent();
}

// Translates the variants for the terrain: the U values, from the texture's width, run along the
// road, and the V values, from its height, run across it.
GArray<GRoadMaterial> TerrainMaterials(const GArray<GRoadVariant>& variants)
{
    GArray<GRoadMaterial> out;
    for (const GRoadVariant& v : variants)
    {
        GRoadMaterial m;
        m.Material = v.Material;
        m.Length = v.UScale;
        m.Width = v.VScale;
        m.InnerLength = v.UInset;
        m.InnerWidth = v.VInset;
        m.Align = v.Align;
        out.Add(m);
    }
    return out;
}

// The material family to use: the name itself when its first variant
// exists, else the loader's answer (empty: drop the record).
GBaseString<char> ResolveRoadName(GWorld& world, const GBaseString<char>& name)
{
    // The first variant stands for the whole family: the name "path" is looked for as
    // "path_1.mat". LoadRoadVariants builds its names the same way.
    char file[512];
    std::snprintf(file, sizeof file, "%s_1.mat", name.CStr());
    if (GetFileSystem().FileExists(file))
        return name;
    return world.QueryMissingAsset(kAssetRoad, "Road", name.CStr(), 0);
}

// Brings an angle into the range above -pi up to and including pi: 1.5 pi becomes -0.5 pi, and -pi
// itself becomes pi.
float WrapPi(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle <= -kPi)
        angle += 2.0f * kPi;
    return angle;
}
} // namespace

void GWRoadNode::Refresh()
{
    // Makes the tangent from the angle, for callers that set the angle. ComputeRoadTangents goes
    // the other way and overwrites both unless the node's first flag bit is set.
    TangentX = GMath::Sin(Angle);
    TangentZ = GMath::Cos(Angle);
}

// Loads the variants of one material family and picks one of them. It fails without an engine or
// without the first variant; fewer than eight variants is no failure.
bool LoadRoadVariants(const char* name, bool checkBothScales, bool copyAlign, GArray<GRoadVariant>& variants,
                      int32& variant)
{
    (void)copyAlign;
    // Drops the old entries without releasing their materials, so a caller that still holds some
    // has to call ReleaseRoadVariants first.
    variants.Clear();
    // Stays 0 on failure. On success it becomes a random index, the random number times the count
    // over 32768: 16384 with three variants gives 49152 / 32768, which is index 1.
    variant = 0;
    GIEngine* engine = CurrentEngine();
    if (engine == nullptr)
        return false;
    for (int32 i = 1; i <= kMaxRoadVariants; ++i)
    {
        char file[512];
        std::snprintf(file, sizeof file, "%s_%d.mat", name, int(i));
        uint32 handle = 0;
        // The engine's loader stops the program on a missing file.
        if (!GetFileSystem().FileExists(file) || engine->LoadMaterial(handle, file) == 0 || handle == 0)
        {
            // The first gap ends the family: with files 1, 2 and 4 present, two variants are
            // loaded and 4 is not looked at.
            if (i == 1)
                return false;
            break;
        }
        GRoadVariant entry;
        entry.Material = handle;
        int width = 0, height = 0;
        engine->GetMaterialTextureSize(handle, width, height);
        // 32 texels make one unit. A texture of 128 by 64 gives scales of 4 and 2 and insets of 2
        // and 0; a side shorter than 64 gives a negative inset.
        entry.UScale = float(width) / 32.0f;
        entry.VScale = float(height) / 32.0f;
        entry.UInset = float(width - 64) / 32.0f;
        entry.VInset = float(height - 64) / 32.0f;
        variants.Add(entry);
    }
    for (int32 i = 1; i < variants.GetCount(); ++i)
    {
        // The variants take turns on one strip, so they must agree in width. Junctions, which pass
        // checkBothScales, must agree in length as well. A mismatch is reported but the variant
        // stays in the list.
        const bool differs = variants[i].VScale != variants[0].VScale ||
                             (checkBothScales && variants[i].UScale != variants[0].UScale);
        if (differs)
            GLogger::Warning("Invalid material.");
    }
    // Presentation only: the process's random numbers.
    variant = int32((int64(PresentationRandom15()) * int64(uint16(variants.GetCount()))) / 32768);
    return true;
}

void ReleaseRoadVariants(GArray<GRoadVariant>& variants)
{
    // Without an engine there is nobody to give the handles back to; the list is emptied all the
    // same.
    if (GIEngine* engine = CurrentEngine())
        for (const GRoadVariant& v : variants)
            if (v.Material != 0)
                engine->ReleaseMaterial(v.Material);
    variants.Clear();
}

// Sets tangent and angle of the nodes from their positions, skipping the fixed ones. The indexes
// in the list must name used nodes, as they are not checked here. A road of fewer than two nodes
// keeps what it has.
void ComputeRoadTangents(GHeap<GWRoadNode>& nodes, const GArray<int32>& road)
{
    const int32 n = road.GetCount();
    if (n < 2)
        return;
    auto at = [&](int32 i) -> GWRoadNode& { return nodes[road[i]]; };
    // The first flag bit marks a node whose direction is given from outside, as for a road end
    // held by a junction. RemoveRoadNode clears the bit when that junction goes.
    auto fixed = [&](int32 i) { return (at(i).Flags & 1) != 0; };
    if (n == 2)
    {
        // Both nodes take the straight line from the first to the second.
        const float dx = at(1).X - at(0).X, dz = at(1).Z - at(0).Z;
        for (int32 i = 0; i < 2; ++i)
            if (!fixed(i))
                SetTangent(at(i), dx, dz);
        return;
    }
    // The differences run from the first node to the next two, which is already the road's
    // direction.
    if (!fixed(0))
        EndTangent(at(0), {at(1).X - at(0).X, at(1).Z - at(0).Z}, {at(2).X - at(0).X, at(2).Z - at(0).Z});
    for (int32 i = 1; i + 1 < n; ++i)
    {
        if (fixed(i))
            continue;
        const GFlat d1{at(i).X - at(i - 1).X, at(i).Z - at(i - 1).Z};
        const GFlat d2{at(i + 1).X - at(i).X, at(i + 1).Z - at(i).Z};
        const float l1 = Length(d1.X, d1.Z), l2 = Length(d2.X, d2.Z);
        const float sx = d1.X + d2.X, sz = d1.Z + d2.Z;
        // Both segments need a length, and so does their sum: a road going (1, 0) and then (-1, 0)
        // sums to zero and gets the fallback. SetTangent normalises, so dividing by l1 + l2 does
        // not turn the result.
        if (l1 > kEps && l2 > kEps && Length(sx, sz) > kEps)
            SetTangent(at(i), sx / (l1 + l2), sz / (l1 + l2));
        else
            Fallback(at(i));
    }
    // Here the differences end at the last node instead of starting there, so they point along the
    // road again and EndTangent can be used unchanged.
    if (!fixed(n - 1))
        EndTangent(at(n - 1), {at(n - 1).X - at(n - 2).X, at(n - 1).Z - at(n - 2).Z},
                   {at(n - 1).X - at(n - 3).X, at(n - 1).Z - at(n - 3).Z});
}

// Samples the curve through the nodes, segment by segment. Each segment gives its start but not
// its end, which is the start of the next one; the last node is added after the loop. A single
// node yields one sample, an empty road none.
void TessellateRoad(const GHeap<GWRoadNode>& nodes, const GArray<int32>& road, GArray<GWRoadTessNode>& out)
{
    out.Clear();
    const int32 n = road.GetCount();
    if (n == 0)
        return;
    for (int32 i = 0; i + 1 < n; ++i)
    {
        const GWRoadNode& a = nodes[road[i]];
        const GWRoadNode& b = nodes[road[i + 1]];
        const float length = Length(b.X - a.X, b.Z - a.Z);
        // About one sample for each unit of straight distance: a length of 3.4 gives 3 steps at t
        // = 0, 1/3 and 2/3. Segments shorter than half a unit still need one step, or the division
        // below would be by zero.
        int32 steps = int32(std::lround(length));
        if (steps < 1)
            steps = 1;
        for (int32 k = 0; k < steps; ++k)
        {
            const float t = float(k) / float(steps);
            const float t2 = t * t, t3 = t2 * t;
            // The Hermite weights for the two positions: at t = 0 all weight lies on a, at t = 0.5
            // it is one half each.
            const float h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3;
            // The nodes' tangents have unit length, so they are scaled by the segment's length to
            // bend short and long segments alike. At t = 0.5 the weights are 0.125 and -0.125
            // times the length.
            const float h10 = (t3 - 2 * t2 + t) * length, h11 = (t3 - t2) * length;
            // The derivatives of the four weights by t, which give the direction of the curve. At
            // t = 0 all but d10 vanish, so the sample points along a's own tangent.
            const float d00 = 6 * t2 - 6 * t, d01 = 6 * t - 6 * t2;
            const float d10 = (3 * t2 - 4 * t + 1) * length, d11 = (3 * t2 - 2 * t) * length;
            GWRoadTessNode sample;
            sample.X = h00 * a.X + h01 * b.X + h10 * a.TangentX + h11 * b.TangentX;
            sample.Z = h00 * a.Z + h01 * b.Z + h10 * a.TangentZ + h11 * b.TangentZ;
            float tx = d00 * a.X + d01 * b.X + d10 * a.TangentX + d11 * b.TangentX;
            float tz = d00 * a.Z + d01 * b.Z + d10 * a.TangentZ + d11 * b.TangentZ;
            const float squared = tx * tx + tz * tz;
            // Where the curve all but stands still the direction is left unnormalised, to avoid
            // dividing by almost nothing.
            if (squared > 1e-6f)
            {
                const float length2 = std::sqrt(squared);
                tx /= length2;
                tz /= length2;
            }
            sample.TangentX = tx;
            sample.TangentZ = tz;
            if (!out.IsEmpty())
            {
                const GWRoadTessNode& previous = out[out.GetCount() - 1];
                // A running sum of the straight distances between samples, which falls slightly
                // short of the true arc. It goes on across segments, since the previous sample may
                // belong to the one before.
                sample.Distance = previous.Distance + Length(sample.X - previous.X, sample.Z - previous.Z);
            }
            out.Add(sample);
        }
    }
    const GWRoadNode& last = nodes[road[n - 1]];
    GWRoadTessNode end;
    end.X = last.X;
    end.Z = last.Z;
    const float length = Length(last.TangentX, last.TangentZ);
    // A zero tangent stays zero instead of being divided by its length.
    end.TangentX = length > 0.0f ? last.TangentX / length : 0.0f;
    end.TangentZ = length > 0.0f ? last.TangentZ / length : 0.0f;
    out.Add(end);
}

// --- Updates ------------------------------------------------------------------------

namespace GRoadUpdates
{
// Works out everything that follows from a road's nodes and passes it to the terrain. Whatever
// moves, adds or removes a node has to call this afterwards. An index not in use is ignored.
void RebuildRoad(GWorld& world, int32 index)
{
    GMapEntities& entities = world.GetMapEntities();
    if (!entities.Roads.IsValidIndex(index))
        return;
    GWRoad& road = entities.Roads[index];
    GTerrain* terrain = world.GetTerrain();
    // Must come first: both the tessellation and the records for the terrain read the tangents it
    // sets.
    ComputeRoadTangents(entities.RoadNodes, road.Nodes);
    road.Changed = false;
    TessellateRoad(entities.RoadNodes, road.Nodes, road.Tessellation);
    if (road.Nodes.GetCount() < 2)
    {
        if (terrain != nullptr && road.TerrainRoad >= 0)
            terrain->DestroyRoad(road.TerrainRoad);
        // Back to -1, so that a road which gets a second node later is created afresh instead of
        // updated.
        road.TerrainRoad = -1;
        return;
    }
    road.TerrainNodes.Clear();
    for (int32 node : road.Nodes)
    {
        const GWRoadNode& n = entities.RoadNodes[node];
        GRoadNodeRecord record = MakeRoadNode(n.X, n.Z, n.TangentX, n.TangentZ, n.EndByte);
        record.Flag = 1;
        // The terrain gets the nodes with their tangents, not the samples; Tessellation stays with
        // the world.
        record.Tag = n.Flags;
        road.TerrainNodes.Add(record);
    }
    // A road being dropped has no materials, so the rebuilds set off while its nodes are removed
    // end here and create no terrain road.
    if (terrain == nullptr || road.Materials.IsEmpty())
        return;
    const GArray<GRoadMaterial> materials = TerrainMaterials(road.Materials);
    try
    {
        // The first successful rebuild creates the terrain road; later ones keep the same handle
        // and ask for a rebuild through the flag.
        if (road.TerrainRoad < 0)
            road.TerrainRoad = terrain->CreateRoad(materials, road.Variant, road.TerrainNodes, 1.0f,
                                                   uint32(road.Flags));
        else
            terrain->SetRoad(road.TerrainRoad, materials, road.Variant, road.TerrainNodes, 1.0f,
                             uint32(road.Flags) | kRoadRebuild);
    }
    catch (const GError& error)
    {
        // An error does not spread to the caller. When creation fails TerrainRoad is still -1, so
        // the next rebuild tries to create the road again.
        GLogger::Warning("Road %d not built: %s", int(index), error.What());
    }
}

void RefreshConnectionPosition(GWorld& world, GWRoadConnection& connection)
{
    GMapEntities& entities = world.GetMapEntities();
    // A connection without a valid centre keeps its last place.
    if (!entities.RoadNodes.IsValidIndex(connection.CentreNode))
        return;
    const GWRoadNode& centre = entities.RoadNodes[connection.CentreNode];
    const float c = GMath::Cos(centre.Angle), s = GMath::Sin(centre.Angle);
    connection.Angle = centre.Angle + connection.AngleOffset;
    // Turns the offset by the centre's angle, in the same sense as the tangents. A centre at (10,
    // 20) with the offset (2, 0) gives (12, 20) for angle 0 and (10, 18) for pi / 2.
    connection.X = centre.X + connection.OffsetX * c + connection.OffsetZ * s;
    connection.Z = centre.Z + connection.OffsetZ * c - connection.OffsetX * s;
}

namespace
{
// Places the connection and pulls the attached road end onto it. A node attached here that belongs
// to no road, such as another junction's centre, stays where it is.
void RefreshConnection(GWorld& world, GWRoadConnection& connection)
{
    GMapEntities& entities = world.GetMapEntities();
    if (!entities.RoadNodes.IsValidIndex(connection.CentreNode))
        return;
    RefreshConnectionPosition(world, connection);
    const int32 end = connection.RoadEndNode;
    if (!entities.RoadNodes.IsValidIndex(end) || entities.RoadNodes[end].Type != kRoadNodeOfRoad)
        return;
    GWRoadNode& node = entities.RoadNodes[end];
    if (!entities.Roads.IsValidIndex(node.Owner))
        return;
    const GWRoad& road = entities.Roads[node.Owner];
    if (road.Nodes.GetCount() < 2)
        return;
    // Tangents point along the road. At its first node that is away from the junction, as the
    // connection's angle is; at the last node the road arrives, so the angle is turned by half: pi
    // / 2 becomes 1.5 pi, wrapped to -pi / 2.
    if (road.Nodes[0] == end)
        node.Angle = connection.Angle;
    else if (road.Nodes[road.Nodes.GetCount() - 1] == end)
        node.Angle = WrapPi(connection.Angle + kPi);
    else
        return;
    node.X = connection.X;
    node.Z = connection.Z;
    // Handed on to the terrain with the node's record by RebuildRoad.
    node.EndByte = connection.Reversed ? 0 : 1;
    // The tangent has to follow the new angle before the rebuild: for a fixed node
    // ComputeRoadTangents leaves it alone and the curve uses it as it stands.
    node.Refresh();
    RebuildRoad(world, node.Owner);
}
} // namespace

// Brings the connections, the roads attached to them and the terrain junction in line with the
// centre node, in that order. Call it after moving or turning the centre, with the node's tangent
// already up to date.
void UpdateJunction(GWorld& world, int32 index)
{
    GMapEntities& entities = world.GetMapEntities();
    if (!entities.Junctions.IsValidIndex(index))
        return;
    for (int32 i = 0; i < entities.Junctions[index].Connections.GetCount(); ++i)
    {
        // A road rebuild may not touch the junction heap; look it up again
        // all the same.
        GWRoadConnection connection = entities.Junctions[index].Connections[i];
        RefreshConnection(world, connection);
        // The work is done on a copy, so the new place and angle have to be written back.
        entities.Junctions[index].Connections[i] = connection;
    }
    GWRoadJunction& junction = entities.Junctions[index];
    GTerrain* terrain = world.GetTerrain();
    // Creating the terrain junction is left to InitializeJunction. Without one, the update ends
    // with the connections and roads, which are already done.
    if (terrain == nullptr || junction.TerrainJunction < 0 || !entities.RoadNodes.IsValidIndex(junction.CentreNode))
        return;
    const GWRoadNode& centre = entities.RoadNodes[junction.CentreNode];
    try
    {
        terrain->SetRoadJunction(junction.TerrainJunction, TerrainMaterials(junction.Materials), junction.Variant,
                                 centre.X, centre.Z, centre.TangentX, centre.TangentZ,
                                 uint32(junction.Flags) | kRoadRebuild);
    }
    catch (const GError& error)
    {
        // Reported and not passed on, so a refused junction does not stop the caller's loop over
        // others.
        GLogger::Warning("Road junction %d not built: %s", int(index), error.What());
    }
}

// Nodes of other types are left out, and an owner index that is not in use is caught by the
// function called.
void UpdateOwner(GWorld& world, int32 node)
{
    GMapEntities& entities = world.GetMapEntities();
    if (!entities.RoadNodes.IsValidIndex(node))
        return;
    const GWRoadNode& record = entities.RoadNodes[node];
    if (record.Type == kRoadNodeJunctionCentre)
        UpdateJunction(world, record.Owner);
    else if (record.Type == kRoadNodeOfRoad)
        RebuildRoad(world, record.Owner);
}

// The index must be in use. False means that the variants did not load and the record is to be
// dropped; a missing or refusing terrain still counts as success, and the junction is kept without
// a strip.
bool InitializeJunction(GWorld& world, int32 index)
{
    GWRoadJunction& junction = world.GetMapEntities().Junctions[index];
    if (!LoadRoadVariants(junction.Name.CStr(), true, false, junction.Materials, junction.Variant))
        return false;
    GTerrain* terrain = world.GetTerrain();
    const GHeap<GWRoadNode>& nodes = world.GetMapEntities().RoadNodes;
    if (terrain == nullptr || !nodes.IsValidIndex(junction.CentreNode))
        return true;
    // Its tangent was made from the stored angle when the section was read, so no update is needed
    // before this.
    const GWRoadNode& centre = nodes[junction.CentreNode];
    try
    {
        junction.TerrainJunction = terrain->CreateRoadJunction(TerrainMaterials(junction.Materials), junction.Variant,
                                                               centre.X, centre.Z, centre.TangentX, centre.TangentZ,
                                                               uint32(junction.Flags));
    }
    catch (const GError& error)
    {
        GLogger::Warning("Road junction %d not built: %s", int(index), error.What());
    }
    return true;
}

bool InitializeRoad(GWorld& world, int32 index)
{
    GWRoad& road = world.GetMapEntities().Roads[index];
    if (!LoadRoadVariants(road.Name.CStr(), false, true, road.Materials, road.Variant))
        return false;
    // The terrain road is made by the first rebuild, once the tangents are
    // known.
    return true;
}

// Gives back the terrain road first and then the materials it uses. The nodes and the heap slot
// stay; the caller removes those. Calling it twice does no harm, as the handle and the list are
// empty by then.
void DestroyRoad(GWorld& world, GWRoad& road)
{
    if (GTerrain* terrain = world.GetTerrain(); terrain != nullptr && road.TerrainRoad >= 0)
        terrain->DestroyRoad(road.TerrainRoad);
    road.TerrainRoad = -1;
    ReleaseRoadVariants(road.Materials);
}

// The same for a junction: its terrain part goes before its materials, and the slot is left to the
// caller.
void DestroyJunction(GWorld& world, GWRoadJunction& junction)
{
    if (GTerrain* terrain = world.GetTerrain(); terrain != nullptr && junction.TerrainJunction >= 0)
        terrain->DestroyRoadJunction(junction.TerrainJunction);
    junction.TerrainJunction = -1;
    ReleaseRoadVariants(junction.Materials);
}

// --- The stored section -------------------------------------------------------------

void ReadRoads(GWorld& world, GStream& stream)
{
    using namespace GMapStream;
    // Runs in stages: empty the heaps, read the three of them, check the indexes, load materials,
    // drop what has none, mark contacts. The later stages index without checking, so no stage can
    // move ahead of the checks.
    GMapEntities& entities = world.GetMapEntities();
    // A second section replaces what an earlier one held.
    ReleaseRoads(world);
    // The fields come in the order in which WriteRoads puts them down; a change to one needs the
    // same change in the other, here and in the two heaps below.
    ReadHeap(stream, entities.RoadNodes, [](GStream& s, GWRoadNode& node) {
        node.Type = ReadI32(s);
        node.Owner = ReadI32(s);
        node.X = s.ReadFloat();
        node.Z = s.ReadFloat();
        node.Angle = s.ReadFloat();
        node.Flags = ReadI32(s);
        node.SelectionFlags = 0;
        // The file holds just the angle. Fixed nodes and junction centres need the tangent made
        // from it, because nothing computes theirs later.
        node.Refresh();
    });
    ReadHeap(stream, entities.Junctions, [](GStream& s, GWRoadJunction& junction) {
        junction.CentreNode = ReadI32(s);
        ReadString(s, junction.Name);
        junction.Flags = ReadI32(s);
        // Six values of four bytes a connection.
        const int32 count = ReadCount(s, 24);
        // Resized before reading, so the loop fills connections already in place; ReadCount is
        // told the 24 bytes that each one takes.
        junction.Connections.Resize(count);
        for (GWRoadConnection& c : junction.Connections)
        {
            c.CentreNode = ReadI32(s);
            c.OffsetX = s.ReadFloat();
            c.OffsetZ = s.ReadFloat();
            c.AngleOffset = s.ReadFloat();
            c.Reversed = ReadI32(s) != 0;
            c.RoadEndNode = ReadI32(s);
        }
    });
    ReadHeap(stream, entities.Roads, [](GStream& s, GWRoad& road) {
        ReadIntList(s, road.Nodes);
        ReadString(s, road.Name);
        road.Flags = ReadI32(s);
    });

    // Maps travel: every index must name a used slot of its kind.
    const GHeap<GWRoadNode>& nodes = entities.RoadNodes;
    // Done after all three heaps are read, since nodes, junctions and roads name one another.
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        for (int32 node : entities.Roads[i].Nodes)
            if (!nodes.IsValidIndex(node))
                throw GError::Formatted("Road %d names road node %d, which is not in use", int(i), int(node));
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
    {
        const GWRoadJunction& junction = entities.Junctions[i];
        if (!nodes.IsValidIndex(junction.CentreNode))
            throw GError::Formatted("Road junction %d names centre node %d, which is not in use", int(i),
                                    int(junction.CentreNode));
        // -1 is allowed for the road end and means that nothing is attached; the centre must be
        // there.
        for (const GWRoadConnection& c : junction.Connections)
            if (!nodes.IsValidIndex(c.CentreNode) || (c.RoadEndNode != -1 && !nodes.IsValidIndex(c.RoadEndNode)))
                throw GError::Formatted("Road junction %d has a connection naming a road node not in use", int(i));
    }
    // A road's nodes are its own, each listed once; a junction's centre is
    // its own: removals walk these lists and must always make progress.
    GArray<uint8> listed;
    // One mark for each slot, free ones included, so a node index can be used directly.
    listed.Resize(nodes.GetCount());
    for (uint8& b : listed)
        b = 0;
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        for (int32 node : entities.Roads[i].Nodes)
        {
            // The mark catches a node listed twice: a road with the nodes 5, 8, 5 is refused at
            // the second 5. Comparing the owner already keeps one node out of two roads.
            if (nodes[node].Type != kRoadNodeOfRoad || nodes[node].Owner != i || listed[node] != 0)
                throw GError::Formatted("Road %d lists road node %d, which is not its own", int(i), int(node));
            listed[node] = 1;
        }
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
    {
        const int32 centre = entities.Junctions[i].CentreNode;
        if (nodes[centre].Type != kRoadNodeJunctionCentre || nodes[centre].Owner != i)
            throw GError::Formatted("Road junction %d has centre node %d, which is not its own", int(i), int(centre));
    }
    // Owners of the nodes too, so that the owner updates stay inside
    // their heaps (a free owner only leaves the node without updates).
    for (int32 i = nodes.FindNextUsed(-1); i >= 0; i = nodes.FindNextUsed(i))
    {
        GWRoadNode& node = entities.RoadNodes[i];
        const bool owned = node.Type == kRoadNodeJunctionCentre ? entities.Junctions.IsValidIndex(node.Owner)
                         : node.Type == kRoadNodeOfRoad        ? entities.Roads.IsValidIndex(node.Owner)
                                                               : true;
        // Without a valid owner the node stays in the heap, but UpdateOwner and RemoveRoadNode no
        // longer look for a road or junction behind it.
        if (!owned)
            node.Type = kRoadNodeFree;
    }

    // Initialise; a record whose first variant is missing is asked about
    // and, when still missing, dropped.
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
    {
        GWRoadJunction& junction = entities.Junctions[i];
        // The name may change to a replacement here, and it has to be stored before the variants
        // are loaded under it.
        junction.Name = ResolveRoadName(world, junction.Name);
        bool kept = !junction.Name.IsEmpty() && InitializeJunction(world, i);
        if (!kept)
        {
            GLogger::Warning("Road junction %d dropped: its material \"%s_1.mat\" is missing", int(i),
                             entities.Junctions[i].Name.CStr());
            // The empty name marks the record for removal. Removal itself waits, because it
            // rebuilds attached roads, and those get their materials in the next loop.
            entities.Junctions[i].Name = "";
        }
    }
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
    {
        GWRoad& road = entities.Roads[i];
        road.Name = ResolveRoadName(world, road.Name);
        // The empty name is tested first, so nothing is loaded for a record already given up.
        bool kept = !road.Name.IsEmpty() && InitializeRoad(world, i);
        if (!kept)
        {
            GLogger::Warning("Road %d dropped: its material \"%s_1.mat\" is missing", int(i),
                             entities.Roads[i].Name.CStr());
            entities.Roads[i].Name = "";
        }
    }
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        if (entities.Roads[i].Name.IsEmpty())
            while (entities.Roads.IsValidIndex(i) && !entities.Roads[i].Nodes.IsEmpty())
                world.RemoveRoadNode(entities.Roads[i].Nodes[0]);
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
        if (entities.Junctions[i].Name.IsEmpty())
            world.RemoveRoadNode(entities.Junctions[i].CentreNode);
    // Records whose nodes were all gone already.
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        if (entities.Roads[i].Name.IsEmpty())
        {
            // A road stored with an empty node list has no node whose removal would take it along.
            DestroyRoad(world, entities.Roads[i]);
            entities.Roads.Remove(i);
        }
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
        if (entities.Junctions[i].Name.IsEmpty())
        {
            DestroyJunction(world, entities.Junctions[i]);
            entities.Junctions.Remove(i);
        }
    // Comes last, so that dropped junctions can no longer count as touching a kept one.
    world.MarkJunctionContacts();
}

void ReleaseRoads(GWorld& world)
{
    GMapEntities& entities = world.GetMapEntities();
    // The terrain parts and materials are given back while the slots can still be walked; the
    // heaps are cleared after that.
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        DestroyRoad(world, entities.Roads[i]);
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
        DestroyJunction(world, entities.Junctions[i]);
    entities.Roads.Clear();
    entities.Junctions.Clear();
    entities.RoadNodes.Clear();
}
} // namespace GRoadUpdates

// --- World operations -------------------------------------------------------------------

void GWorld::RemoveRoadNode(int32 index)
{
    GMapEntities& entities = GetMapEntities();
    if (!entities.RoadNodes.IsValidIndex(index))
        return;
    // A copy, because type, owner and flags are still needed while updates below work on the heap.
    const GWRoadNode node = entities.RoadNodes[index];
    if (node.Type == kRoadNodeJunctionCentre && entities.Junctions.IsValidIndex(node.Owner))
    {
        // Copied too: the updates in the loop write to junctions' connections, and the list being
        // walked should not change under it.
        const GArray<GWRoadConnection> connections = entities.Junctions[node.Owner].Connections;
        for (const GWRoadConnection& connection : connections)
        {
            const int32 end = connection.RoadEndNode;
            if (!entities.RoadNodes.IsValidIndex(end))
                continue;
            GWRoadNode& other = entities.RoadNodes[end];
            if (other.Type == kRoadNodeJunctionCentre && entities.Junctions.IsValidIndex(other.Owner))
                for (GWRoadConnection& c : entities.Junctions[other.Owner].Connections)
                    if (c.RoadEndNode == index)
                    {
                        // When two junctions are attached to each other, the neighbour's link back
                        // to this node is cut as well, before its update runs.
                        c.RoadEndNode = -1;
                        break;
                    }
            // The end is free again: with the bit cleared, the rebuild works out its direction
            // from the road's own nodes.
            other.Flags &= ~1;
            other.Refresh();
            GRoadUpdates::UpdateOwner(*this, end);
        }
        // Terrain part and materials first, then the slot, since the handles are stored in it.
        GRoadUpdates::DestroyJunction(*this, entities.Junctions[node.Owner]);
        entities.Junctions.Remove(node.Owner);
    }
    else if (node.Type == kRoadNodeOfRoad && entities.Roads.IsValidIndex(node.Owner))
    {
        // Just a fixed node can be held by a connection, so other nodes save the search through
        // all junctions.
        if ((node.Flags & 1) != 0)
            for (int32 j = entities.Junctions.FindNextUsed(-1); j >= 0; j = entities.Junctions.FindNextUsed(j))
                for (GWRoadConnection& c : entities.Junctions[j].Connections)
                    if (c.RoadEndNode == index)
                    {
                        c.RoadEndNode = -1;
                        break;
                    }
        GWRoad& road = entities.Roads[node.Owner];
        for (int32 i = 0; i < road.Nodes.GetCount(); ++i)
            if (road.Nodes[i] == index)
            {
                road.Nodes.Remove(i);
                break;
            }
        // The list has already dropped this index, so the rebuild below does not meet a freed
        // slot.
        entities.RoadNodes.Remove(index);
        if (!road.Nodes.IsEmpty())
            GRoadUpdates::RebuildRoad(*this, node.Owner);
        else
        {
            GRoadUpdates::DestroyRoad(*this, road);
            entities.Roads.Remove(node.Owner);
        }
        return;
    }
    // Reached by junction centres and by nodes that have no road or junction in use behind them;
    // road nodes returned above.
    entities.RoadNodes.Remove(index);
}

// Marks connections that lie within about 0.067 of a connection of another junction. It starts
// from fresh positions, so it can be called again after junctions have moved or gone.
void GWorld::MarkJunctionContacts()
{
    GHeap<GWRoadJunction>& junctions = GetMapEntities().Junctions;
    for (int32 a = junctions.FindNextUsed(-1); a >= 0; a = junctions.FindNextUsed(a))
        for (GWRoadConnection& c : junctions[a].Connections)
        {
            // A pass of its own: the comparison below reaches into other junctions, whose places
            // must all be current by then.
            GRoadUpdates::RefreshConnectionPosition(*this, c);
            c.Contact = false;
        }
    for (int32 a = junctions.FindNextUsed(-1); a >= 0; a = junctions.FindNextUsed(a))
        for (GWRoadConnection& c : junctions[a].Connections)
            for (int32 b = junctions.FindNextUsed(-1); b >= 0 && !c.Contact; b = junctions.FindNextUsed(b))
            {
                // Connections of one and the same junction may lie close together without counting
                // as contact.
                if (b == a)
                    continue;
                for (const GWRoadConnection& d : junctions[b].Connections)
                    if (Length(c.X - d.X, c.Z - d.Z) < kContactDistance)
                    {
                        c.Contact = true;
                        break;
                    }
            }
}

// --- The map writer's side ----------------------------------------------------------------

GMapSection GMapEntitySections::WriteRoads(const GMapRoads& roads)
{
    using namespace GMapStream;
    GStreamBuffer out;
    // Stands before each of the three heaps: the count, -1, and the count again, so five nodes
    // open with 5, -1, 5.
    auto header = [&out](int32 count) {
        out.WriteU32(uint32(count));
        WriteI32(out, -1);
        WriteI32(out, count);
    };
    header(roads.Nodes.GetCount());
    for (const GMapRoadNode& node : roads.Nodes)
    {
        // Written before each record to mark its slot as used. No free slots are written, so a
        // record's position in its array is the index by which the others name it.
        WriteI32(out, GHeap<int32>::UsedLink);
        WriteI32(out, node.Type);
        WriteI32(out, node.Owner);
        out.WriteFloat(node.X);
        out.WriteFloat(node.Z);
        out.WriteFloat(node.Angle);
        WriteI32(out, node.Flags);
    }
    // The order nodes, junctions, roads is the one in which ReadRoads takes them.
    header(roads.Junctions.GetCount());
    for (const GMapJunction& junction : roads.Junctions)
    {
        WriteI32(out, GHeap<int32>::UsedLink);
        WriteI32(out, junction.CentreNode);
        WriteString(out, junction.Name.CStr());
        WriteI32(out, junction.Flags);
        // Followed by six values of four bytes for each connection, so three connections take 72
        // bytes after the count.
        WriteI32(out, junction.Connections.GetCount());
        for (const GMapJunctionConnection& c : junction.Connections)
        {
            WriteI32(out, c.CentreNode);
            out.WriteFloat(c.OffsetX);
            out.WriteFloat(c.OffsetZ);
            out.WriteFloat(c.AngleOffset);
            // Stored as a whole four-byte value to keep the connection at 24 bytes; the reader
            // takes anything but 0 as true.
            WriteI32(out, c.Reversed ? 1 : 0);
            WriteI32(out, c.RoadEndNode);
        }
    }
    header(roads.Roads.GetCount());
    for (const GMapRoad& road : roads.Roads)
    {
        WriteI32(out, GHeap<int32>::UsedLink);
        WriteIntList(out, road.Nodes);
        WriteString(out, road.Name.CStr());
        WriteI32(out, road.Flags);
    }
    return GMapWriter::MakeSection(GStream::MakeTag("RD5S"), true, out);
}
