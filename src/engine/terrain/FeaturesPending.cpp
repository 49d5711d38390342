#include "engine/terrain/Terrain.h"

void GTerrain::GetStaticDecals(std::vector<GParcelDecal>&) {}
void GTerrain::RenderDynamicDecals(GViewport&, int) {}
void GTerrain::RenderTracks(GViewport&) {}
void GTerrain::RenderDynamicStrips(GViewport&) {}
