#pragma once
// The navigation subsystem's hooks into the world: the reader of the map's
// "GRPH" section and the release of the world's graphs. The game logic's
// services install these when the game starts.

#include "platform/Types.h"

class GGraph;

// Installs the "GRPH" section reader (idempotent).
void InstallNavigationMapReaders();
// Releases a graph of the world's lists (the world services' graph release
// hands its graphs here).
void DestroySearchGraph(GGraph* graph);

#include "core/geometry/Circle.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"

class GWorld;
class GObstacleBlocks;

// A circle inside the map, on cells with tile flags (none closed when the
// mask has bit 1) and touching no obstacle of the mask.
bool IsCircleFree(const GWorld& world, const GObstacleBlocks& obstacles, const GCircle& circle, uint16 mask);

// The live graph of radius and mask: an existing one, else a copy of a
// fitting stored graph, else one built from the obstacles and navigation
// points; a new one joins the world's live list.
GGraph& GetLiveSearchGraph(GWorld& world, const GObstacleBlocks& obstacles,
                           const GArray<GVector2>& navigationPoints, float radius, uint16 mask);

// The route of a circular mover of diameter size: the graph nodes passed
// and then the goal, or empty (with a warning when the start or the goal
// is not free).
void SearchPathA(GWorld& world, const GObstacleBlocks& obstacles, const GArray<GVector2>& navigationPoints,
                 float startX, float startZ, float goalX, float goalZ, float size, uint16 mask,
                 GArray<GPoint2>& path);

// The graph step of an update: live graphs sharing a bit with mask are
// discarded when it has bit 1 (closed tiles changed; the next search makes
// them again), else given the freed edges when it has bit 64.
void InvalidateSearchGraphs(GWorld& world, const GObstacleBlocks& obstacles, uint16 mask);

// The logic frame's update: applies the world's pending update mask to the
// live graphs when there is a game logic, then clears the mask.
void UpdateSearchGraph(GWorld& world, const GObstacleBlocks& obstacles, bool hasGameLogic);

// The same three with the world's own obstacle blocks.
bool IsCircleFree(const GWorld& world, const GCircle& circle, uint16 mask);
void SearchPathA(GWorld& world, const GArray<GVector2>& navigationPoints, float startX, float startZ, float goalX,
                 float goalZ, float size, uint16 mask, GArray<GPoint2>& path);
// The whole update of the world's pending mask: the terrain blocks it
// names are rebuilt (closed cells 1, layers 2 and 16, dry land 4, water 8,
// in that order), then, when there is a game logic, the graph step on the
// world's live graphs; the mask is cleared. Nothing to do on mask 0.
void UpdateSearchGraph(GWorld& world, bool hasGameLogic);

// A new graph of radius and mask built from the world's current obstacle
// blocks, tile flags and the navigation points (the caller owns it): what
// the map maker stores in the "GRPH" section. A debug line group of the
// world's scene gets the drawing of the build.
GGraph* BuildSearchGraph(const GWorld& world, const GArray<GVector2>& navigationPoints, float radius, uint16 mask,
                         uint32 debugLineGroup = 0);
