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
