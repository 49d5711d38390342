// Rivers: flow directions, the four connections, snapping of end nodes and
// the scene's river.
#include "game/entities/Rivers.h"

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "game/entities/MapEntities.h"
#include "game/world/World.h"

namespace
{
// An end node snaps to a connection closer than this (two thirds of a
// unit, times 0.7).
constexpr float kSnapDistance = 0.6666667f * 0.7f;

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

float Length(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

// Unit length when long enough; a direction too short to have one (nodes
// at one place) becomes (0, 1) with a warning.
void SetDirection(GWRiverNode& node, float x, float z, bool defined)
{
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
    if (GHeap<GWRiver>* rivers = Rivers(); rivers != nullptr && rivers->IsValidIndex(WRiverIdx))
        (*rivers)[WRiverIdx].Refresh();
    Changed = true;
}

void GWRiverNode::Disconnect()
{
    GHeap<GWRiver>* rivers = Rivers();
    if (ConnRiverIdx < 0 || rivers == nullptr)
        return;
    if (rivers->IsValidIndex(ConnRiverIdx) && ConnRiverConnIdx >= 0 && ConnRiverConnIdx < 4)
        (*rivers)[ConnRiverIdx].Connections[ConnRiverConnIdx].ConnNodeIdx = -1;
    ConnRiverIdx = -1;
    ConnRiverConnIdx = -1;
    Refresh();
}

void GWRiverNode::ConnectToRiver()
{
    GHeap<GWRiver>* rivers = Rivers();
    GHeap<GWRiverNode>* nodes = Nodes();
    if (rivers == nullptr || !rivers->IsValidIndex(WRiverIdx))
        return;
    GWRiver& own = (*rivers)[WRiverIdx];
    const GArray<int32>& chain = own.WRiverNodeIndices;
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
    const int32 ownConnection = first ? 0 : 2;
    if (own.Connections[ownConnection].ConnNodeIdx >= 0 || own.Connections[ownConnection + 1].ConnNodeIdx >= 0)
        return;

    int32 foundRiver = -1, foundConnection = -1;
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
    connection.ConnNodeIdx = WorldIdx;
    Pos = GPoint2(connection.X, connection.Z);
    FlowX = connection.FlowX;
    FlowZ = connection.FlowZ;
    own.Altitude = other.Altitude;
    if (first)
    {
        const float along = other.GetLength();
        float across = 0.0f;
        if (!other.SceneNodes.IsEmpty())
        {
            const GVector2& end = other.SceneNodes[other.SceneNodes.GetCount() - 1].Position;
            across = Length(connection.X - end.x, connection.Z - end.y);
        }
        own.TexOffset = GTexCoords(other.TexOffset.u + along, other.TexOffset.v + across);
    }
    Refresh();
}

// --- Rivers ------------------------------------------------------------------------------

GWRiver::GWRiver()
{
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
    for (GWRiverConnection& connection : Connections)
        connection.WRiverIdx = slot;
    LoadMapWaterMaterial(WaterMaterial, WaterMaterialName, "River", slot);
}

void GWRiver::ComputeFlowDirections()
{
    GHeap<GWRiverNode>* nodes = Nodes();
    const int32 n = WRiverNodeIndices.GetCount();
    if (nodes == nullptr || n < 2)
        return;
    for (int32 index : WRiverNodeIndices)
        if (!nodes->IsValidIndex(index))
            return;
    auto node = [&](int32 i) -> GWRiverNode& { return (*nodes)[WRiverNodeIndices[i]]; };
    auto x = [&](int32 i) { return node(i).Pos.x; };
    auto z = [&](int32 i) { return node(i).Pos.y; };
    if (n == 2)
    {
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
        const float ax = x(n1) - x(e), az = z(n1) - z(e);
        const float bx = x(n2) - x(e), bz = z(n2) - z(e);
        const float far = Length(bx, bz);
        const float k = far > 0.0f ? Length(ax, az) / far * 0.5f : 0.0f;
        SetDirection(node(e), sign * (1.5f * ax - k * bx), sign * (1.5f * az - k * bz), far > 0.0f);
    };
    end(0, 1, 2, 1.0f);
    for (int32 i = 1; i < n - 1; ++i)
    {
        const float ax = x(i) - x(i - 1), az = z(i) - z(i - 1);
        const float bx = x(i + 1) - x(i), bz = z(i + 1) - z(i);
        const float sum = Length(ax, az) + Length(bx, bz);
        SetDirection(node(i), sum > 0.0f ? (ax + bx) / sum : 0.0f, sum > 0.0f ? (az + bz) / sum : 0.0f, sum > 0.0f);
    }
    end(n - 1, n - 2, n - 3, -1.0f);
}

void GWRiver::Refresh()
{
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
            connection.ConnNodeIdx = -1;
        }
        Busy = false;
        return;
    }
    GIScene* scene = GetWorldScene();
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
        const GVector2 bank(sign * end.FlowZ, -sign * end.FlowX);
        const GVector2 at(end.Pos.x, end.Pos.y);
        GVector2 point = at;
        if (scene != nullptr)
            scene->GetRiverBankPoint(&point, &at, &bank, Altitude);
        connection.X = (at.x + point.x) * 0.5f;
        connection.Z = (at.y + point.y) * 0.5f;
    }
    for (int32 index : WRiverNodeIndices)
        (*nodes)[index].Refresh();
    Busy = false;
}

void GWRiver::RefreshSelection()
{
    GHeap<GWRiverNode>* nodes = Nodes();
    uint32 flags = 0;
    for (int32 index : WRiverNodeIndices)
        if (nodes != nullptr && nodes->IsValidIndex(index))
            flags |= (*nodes)[index].Flags;
    Flags = flags;
}

void GWRiver::Raise(float delta, const GEntity& reference)
{
    const auto* river = dynamic_cast<const GARiver*>(&reference);
    Altitude = (river != nullptr ? river->Altitude : Altitude) + delta;
    Refresh();
    if (GHeap<GWRiverNode>* nodes = Nodes())
        for (int32 index : WRiverNodeIndices)
            if (nodes->IsValidIndex(index))
                (*nodes)[index].Refresh();
}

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
    Changed = false;
    GIScene* scene = GetWorldScene();
    if (scene != nullptr && SceneRiver >= 0)
        scene->DestroyRiver(SceneRiver);
    SceneRiver = -1;
    SceneNodes.Clear();
    GHeap<GWRiverNode>* nodes = Nodes();
    for (int32 index : WRiverNodeIndices)
        if (nodes != nullptr && nodes->IsValidIndex(index))
        {
            const GWRiverNode& node = (*nodes)[index];
            GRiverNode& made = SceneNodes[SceneNodes.AddEmpty()];
            made.Position = GVector2(node.Pos.x, node.Pos.y);
            made.Tangent = GVector2(node.FlowX, node.FlowZ);
        }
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
    nodes[node].Disconnect();
    const int32 owner = nodes[node].WRiverIdx;
    if (rivers.IsValidIndex(owner))
    {
        GWRiver& river = rivers[owner];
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
            river.Destroy();
            rivers.Remove(owner);
        }
        else
            river.Refresh();
    }
    nodes.Remove(node);
}
