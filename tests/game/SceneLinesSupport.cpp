/*
 * Copies lines and wires out of the scene into plain structs; the static downcasts need the
 * GIScene passed in to be a GScene.
 */
#include "SceneLinesSupport.h"

#include "engine/scene/LineGroups.h"
#include "engine/scene/Scene.h"

GArray<SceneLine> SceneLines(GIScene& scene, uint32 group)
{
    GArray<SceneLine> out;
    // The caller must pass an existing group's index.
    for (const GLineGroupLine& line : static_cast<GScene&>(scene).GetLineGroups()[int(group)].Lines)
    {
        SceneLine& copy = out[out.AddEmpty()];
        copy.P0 = line.P0;
        copy.P1 = line.P1;
        copy.Colour = line.Colour0;
    }
    return out;
}

int32 SceneWireCount(GIScene& scene)
{
    const GHeap<GWire>& wires = static_cast<GScene&>(scene).GetWires();
    int32 count = 0;
    // Free slots are skipped: with slots 0 and 2 used the count is 2, yet index 2 is valid.
    for (int32 i = wires.FindNextUsed(-1); i >= 0; i = wires.FindNextUsed(i))
        ++count;
    return count;
}

bool GetSceneWire(GIScene& scene, int32 index, SceneWire& out)
{
    const GHeap<GWire>& wires = static_cast<GScene&>(scene).GetWires();
    if (!wires.IsValidIndex(index))
        return false;
    // Drops points from an earlier call; a false return leaves out untouched.
    out.Points.Clear();
    for (const GVertexPDT& point : wires[index].Points)
        out.Points.Add(point.Position);
    out.Width = wires[index].Width;
    return true;
}
