#pragma once
// The lines of a line group and the wires of the world's scene, for tests
// that check what the game draws there. Apart from the world's headers: the scene's own
// overlay types clash with the world's names.

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GIScene;

struct SceneLine
{
    GVector3 P0;
    GVector3 P1;
    uint32 Colour = 0;
};
G_RELOCATABLE(SceneLine)

GArray<SceneLine> SceneLines(GIScene& scene, uint32 group);

// A wire the scene draws: its points from one end to the other.
struct SceneWire
{
    GArray<GVector3> Points;
    float Width = 0.0f;
};

// The scene's wires in slot order.
int32 SceneWireCount(GIScene& scene);
// False when the slot holds no wire.
bool GetSceneWire(GIScene& scene, int32 index, SceneWire& out);
