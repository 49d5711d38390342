// Rivers: flow directions, the four connections, snapping of end nodes and
// the scene's river.
#include "game/entities/Rivers.h"

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/scene/RiverShape.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/LegacyRecords.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
// An end node snaps to a connection closer than this (two thirds of a
// unit, times 0.7).
constexpr float kSnapDistance = 0.6666667f * 0.7f;

// Null when there is no world. Rivers() below depends on the same test, so within one call either
// both heaps are there or neither is.
GHeap<GWRiverNode>* Nodes()
{
    GWorld* world = GetWorld();
    return world != nullptr ? &world->GetMapEntities().RiverNodes : nullptr;
}

GHeap<GWRiver>* Rivers()
{
    GWorld* world = GetWorld();
    return world != nullptr ? &world->GetMapEntities().Rivers : nullptr;
}

// The world's own heights: the runner and the window search the same banks.
class GWorldRiverGround final : public GIRiverGround
{
public:
    // Keeps a reference, so the object must not outlive the world; the callers below make it as a
    // temporary for a single call.
    explicit GWorldRiverGround(const GWorld& world) : World(world) {}
    float GetRiverGroundHeight(float x, float z) const override { return World.GetTerrainHeight(x, z); }

private:
    const GWorld& World;
};

float Length(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

// Unit length when long enough; a direction too short to have one (nodes
// at one place) becomes (0, 1) with a warning.
void SetDirection(GWRiverNode& node, float x, float z, bool defined)
{
    // The limit applies to the square, so directions up to 0.001 long count as too short. The
    // negated comparison also catches a NaN, and isfinite catches a square that overflowed.
    const float squared = x * x + z * z;
    if (!defined || !(squared > 1e-6f) || !std::isfinite(squared))
    {
        GLogger::Warning("River node %d: Invalid flow direction!", int(node.WorldIdx));
        node.FlowX = 0.0f;
        node.FlowZ = 1.0f;
        return;
    }
    const float length = std::sqrt(squared);
    node.FlowX = x / length;
    node.FlowZ = z / length;
}

// An attached end node flows as its connection does.
bool TakeConnectionDirection(GWRiverNode& node)
{
    // Returns false for a node that is not attached, or whose link names no river or none of the
    // four connections; the caller then works the direction out from the positions. The copied
    // values are those of the other river's last Refresh.
    GHeap<GWRiver>* rivers = Rivers();
    if (node.ConnRiverIdx < 0 || rivers == nullptr || !rivers->IsValidIndex(node.ConnRiverIdx) ||
        node.ConnRiverConnIdx < 0 || node.ConnRiverConnIdx >= 4)
        return false;
    const GWRiverConnection& connection = (*rivers)[node.ConnRiverIdx].Connections[node.ConnRiverConnIdx];
    node.FlowX = connection.FlowX;
    node.FlowZ = connection.FlowZ;
    return true;
}
} // namespace

// --- Nodes -----------------------------------------------------------------------------

void GWRiverNode::Refresh()
{
    // The river's Refresh calls this method again for its nodes. The river's Busy flag ends that
    // round: the inner call returns at once and what remains is setting Changed.
    if (GHeap<GWRiver>* rivers = Rivers(); rivers != nullptr && rivers->IsValidIndex(WRiverIdx))
        (*rivers)[WRiverIdx].Refresh();
    Changed = true;
}

// Cuts the link on both sides and leaves the node where it is. A node that is not attached returns
// early, so repeated calls cost nothing.
void GWRiverNode::Disconnect()
{
    GHeap<GWRiver>* rivers = Rivers();
    if (ConnRiverIdx < 0 || rivers == nullptr)
        return;
    if (rivers->IsValidIndex(ConnRiverIdx) && ConnRiverConnIdx >= 0 && ConnRiverConnIdx < 4)
        (*rivers)[ConnRiverIdx].Connections[ConnRiverConnIdx].ConnNodeIdx = -1;
    // Both fields must be cleared before Refresh, or ComputeFlowDirections would still take the
    // direction of the connection just given up.
    ConnRiverIdx = -1;
    ConnRiverConnIdx = -1;
    Refresh();
}

// Looks through the connections of the other rivers for the nearest free one within the snap
// distance, moves this node onto it and records the link on both sides. Inner nodes of a chain,
// and ends that another node is attached to, are left alone.
void GWRiverNode::ConnectToRiver()
{
    GHeap<GWRiver>* rivers = Rivers();
    GHeap<GWRiverNode>* nodes = Nodes();
    if (rivers == nullptr || !rivers->IsValidIndex(WRiverIdx))
        return;
    GWRiver& own = (*rivers)[WRiverIdx];
    const GArray<int32>& chain = own.WRiverNodeIndices;
    // With fewer than two nodes the river has no ends to offer, so nodes attached to its
    // connections are let go.
    if (chain.GetCount() < 2)
    {
        for (GWRiverConnection& connection : own.Connections)
            if (nodes->IsValidIndex(connection.ConnNodeIdx))
                (*nodes)[connection.ConnNodeIdx].Disconnect();
        return;
    }
    const bool first = chain[0] == WorldIdx;
    const bool last = chain[chain.GetCount() - 1] == WorldIdx;
    if (!first && !last)
        return;
    // Connections 0 and 1 belong to the first node, 2 and 3 to the last. If a node is already
    // attached to either one at this end, the end does not snap, so two ends cannot hang on each
    // other.
    const int32 ownConnection = first ? 0 : 2;
    if (own.Connections[ownConnection].ConnNodeIdx >= 0 || own.Connections[ownConnection + 1].ConnNodeIdx >= 0)
        return;

    int32 foundRiver = -1, foundConnection = -1;
    // Distances are compared as squares, so no root is needed: the limit is about 0.467 squared,
    // or 0.218. The test is strict, and on a tie the first connection found stays.
    float best = kSnapDistance * kSnapDistance;
    for (int32 r = rivers->FindNextUsed(-1); r >= 0; r = rivers->FindNextUsed(r))
    {
        if (r == WRiverIdx)
            continue;
        const GWRiver& other = (*rivers)[r];
        for (int32 c = 0; c < 4; ++c)
        {
            const GWRiverConnection& connection = other.Connections[c];
            if (connection.ConnNodeIdx >= 0 || (first && connection.WRiverNodeIdx < 0))
                continue;
            // The altitudes count as much as the ground distance. Two rivers at the same place but
            // 0.5 apart in height give 0.25, more than 0.218, and do not snap.
            const float dx = connection.X - Pos.x, dy = other.Altitude - own.Altitude, dz = connection.Z - Pos.y;
            const float squared = dx * dx + dy * dy + dz * dz;
            if (squared < best)
            {
                best = squared;
                foundRiver = r;
                foundConnection = c;
            }
        }
    }
    // Nothing is near enough. The texture runs from the first node on, so a free first node starts
    // it at zero, while a free last node has no effect on it.
    if (foundRiver < 0)
    {
        if (first)
            own.TexOffset = GTexCoords(0.0f, 0.0f);
        return;
    }
    GWRiver& other = (*rivers)[foundRiver];
    GWRiverConnection& connection = other.Connections[foundConnection];
    ConnRiverIdx = foundRiver;
    ConnRiverConnIdx = foundConnection;
    // The other river's side of the link; it marks the connection as taken for later searches.
    connection.ConnNodeIdx = WorldIdx;
    Pos = GPoint2(connection.X, connection.Z);
    FlowX = connection.FlowX;
    FlowZ = connection.FlowZ;
    // The whole river takes the other's altitude, not just this end, because a river has a single
    // height.
    own.Altitude = other.Altitude;
    if (first)
    {
        // GetLength must run before SceneNodes is read: it brings the list up to date if the other
        // river has changed.
        const float along = other.GetLength();
        float across = 0.0f;
        if (!other.SceneNodes.IsEmpty())
        {
            const GVector2& end = other.SceneNodes[other.SceneNodes.GetCount() - 1].Position;
            across = Length(connection.X - end.x, connection.Z - end.y);
        }
        // Carries the texture on from the other river's last node: along by its length, across by
        // the distance from that node to the connection. An offset of (2, 0), a length of 30 and a
        // distance of 1.5 give (32, 1.5).
        own.TexOffset = GTexCoords(other.TexOffset.u + along, other.TexOffset.v + across);
    }
    // Comes last, so that the river works out its directions and connection points from the new
    // position, altitude and link.
    Refresh();
}

// --- Rivers ------------------------------------------------------------------------------

GWRiver::GWRiver()
{
    // -1 stands for no river and no node; the tests for a free connection look for a negative
    // ConnNodeIdx.
    for (GWRiverConnection& connection : Connections)
    {
        connection.WRiverIdx = -1;
        connection.WRiverNodeIdx = -1;
        connection.ConnNodeIdx = -1;
    }
}

void GWRiver::InitializeInternal(int32 slot)
{
    WorldIdx = slot;
    // The connections' river index is set from the slot and does not come from stored data.
    for (GWRiverConnection& connection : Connections)
        connection.WRiverIdx = slot;
    LoadMapWaterMaterial(WaterMaterial, WaterMaterialName, "River", slot);
}

// Gives each node a unit direction pointing from the first node towards the last. Attached ends
// copy their connection's direction, so the water runs on without a kink where two rivers meet.
void GWRiver::ComputeFlowDirections()
{
    GHeap<GWRiverNode>* nodes = Nodes();
    const int32 n = WRiverNodeIndices.GetCount();
    if (nodes == nullptr || n < 2)
        return;
    // One index that names no node leaves all directions as they were, as neighbours are needed to
    // work out the others.
    for (int32 index : WRiverNodeIndices)
        if (!nodes->IsValidIndex(index))
            return;
    auto node = [&](int32 i) -> GWRiverNode& { return (*nodes)[WRiverNodeIndices[i]]; };
    auto x = [&](int32 i) { return node(i).Pos.x; };
    auto z = [&](int32 i) { return node(i).Pos.y; };
    if (n == 2)
    {
        // Both ends take the straight line between them: nodes at (0, 0) and (3, 4) flow by (0.6,
        // 0.8), unless a connection sets the direction.
        for (int32 i : {0, 1})
            if (!TakeConnectionDirection(node(i)))
                SetDirection(node(i), x(1) - x(0), z(1) - z(0), true);
        return;
    }
    // An end node e flows by 1.5 (P1 - P0) - (|P1 - P0| / |P2 - P0| x 0.5)
    // (P2 - P0) with P0 the first node and P1, P2 the next two; the last
    // node by the same rule along the river turned round, negated.
    auto end = [&](int32 e, int32 n1, int32 n2, float sign) {
        if (TakeConnectionDirection(node(e)))
            return;
        // With P0 at (0, 0), P1 at (1, 0) and P2 at (3, 4) the lengths are 1 and 5, so k is 0.1
        // and the result (1.2, -0.4): the river leaves P0 bent away from the coming turn.
        const float ax = x(n1) - x(e), az = z(n1) - z(e);
        const float bx = x(n2) - x(e), bz = z(n2) - z(e);
        const float far = Length(bx, bz);
        // When the first and third of the nodes coincide there is nothing to divide by; k becomes
        // 0 and the false passed on makes SetDirection fall back to (0, 1).
        const float k = far > 0.0f ? Length(ax, az) / far * 0.5f : 0.0f;
        SetDirection(node(e), sign * (1.5f * ax - k * bx), sign * (1.5f * az - k * bz), far > 0.0f);
    };
    end(0, 1, 2, 1.0f);
    for (int32 i = 1; i < n - 1; ++i)
    {
        const float ax = x(i) - x(i - 1), az = z(i) - z(i - 1);
        const float bx = x(i + 1) - x(i), bz = z(i + 1) - z(i);
        const float sum = Length(ax, az) + Length(bx, bz);
        // The segments (3, 0) and (0, 4) sum to (3, 4) over 7, which SetDirection brings to (0.6,
        // 0.8). The division does not turn the result; it makes the test for too short a direction
        // relative to the river's size. A river that doubles back on itself sums to zero and gets
        // the fallback.
        SetDirection(node(i), sum > 0.0f ? (ax + bx) / sum : 0.0f, sum > 0.0f ? (az + bz) / sum : 0.0f, sum > 0.0f);
    }
    // Seen from the last node the differences point upstream; the sign turns the result downstream
    // again.
    end(n - 1, n - 2, n - 3, -1.0f);
}

void GWRiver::Refresh()
{
    // The loop over the nodes at the end calls back into this method. Without the flag the two
    // would call each other without end.
    if (Busy)
        return;
    Busy = true;
    Changed = true;
    ComputeFlowDirections();
    for (int32 i = 0; i < AConnections.GetCount() && i < 4; ++i)
    {
        Connections[i].WRiverNodeIdx = AConnections[i].WRiverNodeIdx;
        Connections[i].ConnNodeIdx = AConnections[i].ConnNodeIdx;
    }
    // Emptied so that the next refresh does not put the stored links back over those made or cut
    // since.
    AConnections.Clear();

    GHeap<GWRiverNode>* nodes = Nodes();
    const int32 n = WRiverNodeIndices.GetCount();
    bool valid = nodes != nullptr && n >= 2;
    for (int32 i = 0; valid && i < n; ++i)
        valid = nodes->IsValidIndex(WRiverNodeIndices[i]);
    if (!valid)
    {
        for (GWRiverConnection& connection : Connections)
        {
            if (nodes != nullptr && nodes->IsValidIndex(connection.ConnNodeIdx))
                (*nodes)[connection.ConnNodeIdx].Disconnect();
            // Disconnect clears this field only when the node's own link points back here, so it
            // is cleared in any case.
            connection.ConnNodeIdx = -1;
        }
        // Each way out after Busy is set has to clear it, or later refreshes of this river would
        // return without doing anything.
        Busy = false;
        return;
    }
    GWorld* world = GetWorld();
    for (int32 c = 0; c < 4; ++c)
    {
        const int32 index = WRiverNodeIndices[c < 2 ? 0 : n - 1];
        const GWRiverNode& end = (*nodes)[index];
        GWRiverConnection& connection = Connections[c];
        connection.WRiverNodeIdx = index;
        connection.FlowX = end.FlowX;
        connection.FlowZ = end.FlowZ;
        // Even connections lie on the bank (d.z, -d.x), odd ones opposite.
        const float sign = c % 2 == 0 ? 1.0f : -1.0f;
        // The flow turned by a quarter: for a flow of (0, 1) the even connection looks towards (1,
        // 0) and the odd one towards (-1, 0).
        const GVector2 bank(sign * end.FlowZ, -sign * end.FlowX);
        const GVector2 at(end.Pos.x, end.Pos.y);
        const GVector2 point = world != nullptr ? GRiverShape::FindBank(GWorldRiverGround(*world), at, bank, Altitude) : at;
        // The connection lies halfway between the node and the bank: a node at x 10 with its bank
        // at x 16 gives 13. Without a world the bank is the node itself and the connection falls
        // on it.
        connection.X = (at.x + point.x) * 0.5f;
        connection.Z = (at.y + point.y) * 0.5f;
    }
    // Has to run while Busy is still set; the nodes' calls back then end at once and just the
    // nodes' Changed flags remain.
    for (int32 index : WRiverNodeIndices)
        (*nodes)[index].Refresh();
    Busy = false;
}

void GWRiver::RefreshSelection()
{
    GHeap<GWRiverNode>* nodes = Nodes();
    // Starts from zero, so a flag that no node carries any longer goes away from the river too.
    uint32 flags = 0;
    for (int32 index : WRiverNodeIndices)
        if (nodes != nullptr && nodes->IsValidIndex(index))
            flags |= (*nodes)[index].Flags;
    Flags = flags;
}

void GWRiver::Raise(float delta, const GEntity& reference)
{
    const auto* river = dynamic_cast<const GARiver*>(&reference);
    // The height is taken from the reference, so repeated calls do not add up: a reference at 5
    // with deltas of 1 and then 2 gives 6 and then 7. When the reference is no river, delta is
    // added to the present height and calls do add up.
    Altitude = (river != nullptr ? river->Altitude : Altitude) + delta;
    Refresh();
    if (GHeap<GWRiverNode>* nodes = Nodes())
        for (int32 index : WRiverNodeIndices)
            if (nodes->IsValidIndex(index))
                (*nodes)[index].Refresh();
}

// Two rivers are the same here when altitude and node list agree, with the nodes in the same
// order. An entity that is no river differs.
bool GWRiver::DiffersFrom(const GEntity& other) const
{
    const auto* river = dynamic_cast<const GARiver*>(&other);
    if (river == nullptr || river->Altitude != Altitude ||
        river->WRiverNodeIndices.GetCount() != WRiverNodeIndices.GetCount())
        return true;
    for (int32 i = 0; i < WRiverNodeIndices.GetCount(); ++i)
        if (river->WRiverNodeIndices[i] != WRiverNodeIndices[i])
            return true;
    return false;
}

void GWRiver::UpdateSceneRiver()
{
    if (!Changed)
        return;
    // Cleared before the work, so a river the scene refuses is not tried again, and not warned
    // about again, until the next Refresh.
    Changed = false;
    GIScene* scene = GetWorldScene();
    if (scene != nullptr && SceneRiver >= 0)
        scene->DestroyRiver(SceneRiver);
    SceneRiver = -1;
    // Made even without a scene or material, because GetLength and ConnectToRiver read the list.
    MakeSceneNodes();
    if (scene == nullptr || WaterMaterial == 0 || SceneNodes.GetCount() < 2)
        return;
    const float offset[2] = {TexOffset.u, TexOffset.v};
    try
    {
        SceneRiver = scene->CreateRiver(WaterMaterial, &SceneNodes, Altitude, FlowSpeed, offset, Waterfall ? 1 : 0);
    }
    catch (const GError& refused)
    {
        SceneRiver = -1;
        GLogger::Warning("River %d: %s; the river is not drawn", int(WorldIdx), refused.What());
    }
}

void GWRiver::MakeSceneNodes()
{
    SceneNodes.Clear();
    GHeap<GWRiverNode>* nodes = Nodes();
    for (int32 index : WRiverNodeIndices)
        if (nodes != nullptr && nodes->IsValidIndex(index))
        {
            // Indexes that name no node are skipped, so the list can be shorter than the chain;
            // its users test its own count.
            const GWRiverNode& node = (*nodes)[index];
            GRiverNode& made = SceneNodes[SceneNodes.AddEmpty()];
            made.Position = GVector2(node.Pos.x, node.Pos.y);
            made.Tangent = GVector2(node.FlowX, node.FlowZ);
        }
}

void GWRiver::WriteWaterLevel(GWorld& world)
{
    // Builds the list itself instead of going through UpdateSceneRiver, so the water level needs
    // neither a scene nor a loaded material.
    MakeSceneNodes();
    GArray<GRiverTessNode> samples;
    GRiverShape::Tessellate(SceneNodes, Altitude, GWorldRiverGround(world), samples);
    // The terrain holds the world's water-level grid (one buffer).
    if (GTerrain* terrain = world.GetTerrain())
        GRiverShape::WriteWaterLevel(samples, Altitude, *terrain);
}

// Not a plain getter: a changed river is rebuilt in the scene first. Sums the straight lines
// between nodes, not the curve: (0, 0), (3, 4), (3, 10) give 5 + 6 = 11, and fewer than two nodes
// give 0.
float GWRiver::GetLength()
{
    UpdateSceneRiver();
    float length = 0.0f;
    for (int32 i = 1; i < SceneNodes.GetCount(); ++i)
        length += Length(SceneNodes[i].Position.x - SceneNodes[i - 1].Position.x,
                         SceneNodes[i].Position.y - SceneNodes[i - 1].Position.y);
    return length;
}

void GWRiver::Destroy()
{
    // The scene river goes before the material it was made with. Both handles are reset, so a
    // second call does nothing.
    if (GIScene* scene = GetWorldScene(); scene != nullptr && SceneRiver >= 0)
        scene->DestroyRiver(SceneRiver);
    SceneRiver = -1;
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr && WaterMaterial != 0)
        engine->ReleaseWaterMaterial(WaterMaterial);
    WaterMaterial = 0;
}

// --- The world's maintenance -----------------------------------------------------------

void GWorld::RemoveRiverNode(int32 node)
{
    GHeap<GWRiverNode>& nodes = GetMapEntities().RiverNodes;
    GHeap<GWRiver>& rivers = GetMapEntities().Rivers;
    if (!nodes.IsValidIndex(node))
        return;
    // Frees the connection in the other river while this node's slot is still in use and its link
    // can be read.
    nodes[node].Disconnect();
    const int32 owner = nodes[node].WRiverIdx;
    if (rivers.IsValidIndex(owner))
    {
        GWRiver& river = rivers[owner];
        // Nodes of other rivers attached at the end this node forms are let go, since that end is
        // about to move. In the chain 4, 7, 9, removing 9 releases what hangs on connections 2 and
        // 3; the refresh below then places them at 7.
        for (GWRiverConnection& connection : river.Connections)
            if ((connection.WRiverNodeIdx == -1 || connection.WRiverNodeIdx == node) && connection.ConnNodeIdx >= 0 &&
                nodes.IsValidIndex(connection.ConnNodeIdx))
                nodes[connection.ConnNodeIdx].Disconnect();
        GArray<int32>& chain = river.WRiverNodeIndices;
        for (int32 i = 0; i < chain.GetCount(); ++i)
            if (chain[i] == node)
            {
                chain.Remove(i);
                break;
            }
        if (chain.IsEmpty())
        {
            // A river does not outlive its last node. Destroy has to come before Remove, while the
            // handles can still be reached.
            river.Destroy();
            rivers.Remove(owner);
        }
        else
            river.Refresh();
    }
    // Freed after the chain has dropped the index: GWRiver::Refresh treats a chain naming an
    // unused slot as invalid and would detach the whole river.
    nodes.Remove(node);
}

// --- The old river records ("RVR5") ------------------------------------------------

namespace
{
// A legacy river node: its river, x and z, and a value no one reads.
constexpr int32 kLegacyNodeBytes = 16;

struct GLegacyRiverNode
{
    int32 River = -1;
    GPoint2 Pos{0.0f, 0.0f};
};

struct GLegacyRiver
{
    GBaseString<char> WaterMaterialName;
    float Altitude = 0.0f;
    float FlowSpeed = 0.0f;
    GArray<int32> Nodes;
};
} // namespace
G_RELOCATABLE(GLegacyRiverNode)
G_RELOCATABLE(GLegacyRiver)

namespace
{
// Reads both old heaps and checks that every index names a used slot of
// its kind and every position is a number; damaged data throws before the
// world's rivers are touched.
void ReadLegacyRivers(GStream& stream, GHeap<GLegacyRiverNode>& nodes, GHeap<GLegacyRiver>& rivers)
{
    using namespace GMapStream;
    ReadHeap(stream, nodes, [](GStream& s, GLegacyRiverNode& node) {
        node.River = ReadI32(s);
        node.Pos.x = s.ReadFloat();
        node.Pos.y = s.ReadFloat();
        // Read and thrown away, so that the next node starts at the right place in the stream.
        ReadI32(s);
    });
    ReadHeap(stream, rivers, [](GStream& s, GLegacyRiver& river) {
        ReadString(s, river.WaterMaterialName);
        river.Altitude = s.ReadFloat();
        river.FlowSpeed = s.ReadFloat();
        // Each listed node index takes four bytes in the stream.
        const int32 count = ReadCount(s, 4);
        river.Nodes.Resize(count);
        for (int32& node : river.Nodes)
            node = ReadI32(s);
    });
    // The checks wait until both heaps are read, because the nodes name rivers that come after
    // them in the stream.
    for (int32 i = nodes.FindNextUsed(-1); i >= 0; i = nodes.FindNextUsed(i))
    {
        const GLegacyRiverNode& node = nodes[i];
        if (!rivers.IsValidIndex(node.River))
            throw GError::Formatted("Old river node %d names no river (%d)", int(i), int(node.River));
        if (!std::isfinite(node.Pos.x) || !std::isfinite(node.Pos.y))
            throw GError::Formatted("Old river node %d has an invalid position", int(i));
    }
    for (int32 i = rivers.FindNextUsed(-1); i >= 0; i = rivers.FindNextUsed(i))
        for (int32 node : rivers[i].Nodes)
            if (!nodes.IsValidIndex(node))
                throw GError::Formatted("Old river %d names no river node (%d)", int(i), int(node));
}

// Old nodes and rivers become river nodes and rivers slot for slot; the
// archive's rivers are then left alone.
class GLegacyRiverReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        GHeap<GLegacyRiverNode> oldNodes;
        GHeap<GLegacyRiver> oldRivers;
        // Reads into local heaps. If this throws, nothing below has run and the world keeps the
        // rivers it had.
        ReadLegacyRivers(stream, oldNodes, oldRivers);
        GMapEntities& entities = world.GetMapEntities();
        // Taking out the nodes one by one also detaches them and removes a river along with its
        // last node.
        for (int32 i = entities.RiverNodes.FindNextUsed(-1); i >= 0; i = entities.RiverNodes.FindNextUsed(i))
            world.RemoveRiverNode(i);
        // What is left are rivers that lost no last node above, such as those with an empty list;
        // their scene rivers and materials are released before the heaps are cleared.
        for (int32 i = entities.Rivers.FindNextUsed(-1); i >= 0; i = entities.Rivers.FindNextUsed(i))
            entities.Rivers[i].Destroy();
        entities.RiverNodes.Clear();
        entities.Rivers.Clear();
        // Adds a slot for each old one, free ones included, so that the indexes in the old records
        // stay right. With old slots 0 and 2 in use, three are added and slot 1 is taken out
        // further down.
        for (int32 i = 0; i < oldNodes.GetCount(); ++i)
        {
            GWRiverNode& node = entities.RiverNodes[entities.RiverNodes.Add()];
            if (oldNodes.IsValidIndex(i))
            {
                node.Pos = oldNodes[i].Pos;
                node.WRiverIdx = oldNodes[i].River;
            }
        }
        for (int32 i = 0; i < oldRivers.GetCount(); ++i)
        {
            GWRiver& river = entities.Rivers[entities.Rivers.Add()];
            if (oldRivers.IsValidIndex(i))
            {
                river.WRiverNodeIndices = oldRivers[i].Nodes;
                river.WaterMaterialName = oldRivers[i].WaterMaterialName;
                river.Altitude = oldRivers[i].Altitude;
                river.FlowSpeed = oldRivers[i].FlowSpeed;
                river.Waterfall = false;
            }
        }
        // The gaps are removed after all slots have been added; a slot freed earlier could be
        // handed out again by the next Add and shift the numbering.
        for (int32 i = 0; i < oldNodes.GetCount(); ++i)
            if (!oldNodes.IsValidIndex(i))
                entities.RiverNodes.Remove(i);
        for (int32 i = 0; i < oldRivers.GetCount(); ++i)
            if (!oldRivers.IsValidIndex(i))
                entities.Rivers.Remove(i);
        for (int32 i = entities.RiverNodes.FindNextUsed(-1); i >= 0; i = entities.RiverNodes.FindNextUsed(i))
        {
            entities.RiverNodes[i].InitializeInternal(i);
            entities.RiverNodes[i].Active = 1;
        }
        for (int32 i = entities.Rivers.FindNextUsed(-1); i >= 0; i = entities.Rivers.FindNextUsed(i))
        {
            entities.Rivers[i].InitializeInternal(i);
            entities.Rivers[i].Active = 1;
        }
        // A loop of its own, so that by the first refresh the nodes and rivers all have their
        // indexes.
        for (int32 i = entities.Rivers.FindNextUsed(-1); i >= 0; i = entities.Rivers.FindNextUsed(i))
            entities.Rivers[i].Refresh();
    }
} g_LegacyRiverReader;
} // namespace

GIMapSectionReader& GetLegacyRiverReader()
{
    // The reader holds no state between calls, so one object can serve any number of maps.
    return g_LegacyRiverReader;
}
