// The floors of placed models on the ground grid: every "#Platform" node of
// a placed doodad, then of a standing building or a dock, raises the ground
// points under it to its top, so that units walk on a landing pad's deck and
// a helicopter sets down on it. Runs each time the grid is rebuilt, in heap
// order, from the models as they stand.
#include <cstring>
#include <strings.h>

#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/map/GroundPlatforms.h"
#include "game/world/map/Heights.h"
#include "game/world/base/World.h"

namespace
{
constexpr const char* kPlatformPrefix = "#Platform";
// Ground points per world unit.
constexpr float kGroundResolution = 2.0f;
// Search-graph bits of a ground change.
constexpr uint16 kGroundChanged = 4 | 8;

// Raises the grid onto the model's platform nodes; true when it had any.
bool RaiseOnto(GWorld& world, GIModel& model)
{
    GArray<GVector3> points;
    GArray<uint16> triangles;
    GArray<GPoint3> nodePoints;
    GArray<uint16> nodeIndices;
    const size_t prefix = std::strlen(kPlatformPrefix);
    for (int32 node = 0; node < model.GetNodeCount(); ++node)
    {
        const char* name = model.GetNodeName(node);
        if (name == nullptr || strncasecmp(name, kPlatformPrefix, prefix) != 0)
            continue;
        model.GetNodeMeshWorld(node, nodePoints, nodeIndices);
        // One vertex list for every node: the indices move past the
        // points already gathered, within the 16-bit index range.
        if (points.GetCount() + nodePoints.GetCount() > 0x10000)
            break;
        const int32 base = points.GetCount();
        for (const GPoint3& p : nodePoints)
            points.Add(GVector3(p.x, p.y, p.z));
        for (uint16 index : nodeIndices)
            triangles.Add(uint16(base + index));
    }
    GField<float> heights;
    int x0 = 0;
    int z0 = 0;
    if (!GHeights::ComputePlatformHeights(points, triangles, kGroundResolution, heights, x0, z0))
        return false;
    GHeights::RaisePlatform(world.GroundHeights, heights, x0, z0);
    return true;
}
} // namespace

bool RaiseGroundPlatforms(GWorld& world)
{
    if (world.GroundHeights.IsEmpty())
        return false;
    bool raised = false;
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        if (doodads[i].HasPlatform && doodads[i].Model != nullptr && RaiseOnto(world, *doodads[i].Model))
        {
            world.SetUpdateFlags(kGroundChanged);
            raised = true;
        }
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world.UnitHeap[i];
        const GPUnit& prototype = *unit.GetPrototype();
        const bool standing = (prototype.IsBuilding() && !unit.Dying) || prototype.IsDock();
        if (standing && unit.HasPlatform() && unit.GetModel() != nullptr && RaiseOnto(world, *unit.GetModel()))
        {
            world.SetUpdateFlags(kGroundChanged);
            raised = true;
        }
    }
    return raised;
}
