// GWorld: the height queries over its grids and the rebuilding of the
// ground grid, the ground flags and the water map.
#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "game/world/map/GroundPlatforms.h"
#include "game/world/map/Heights.h"
#include "game/world/base/World.h"

// Answers height queries by sampling the world's grids, and keeps the grids derived from the
// terrain heights up to date. The ground grid is made again only while it is marked dirty;
// platforms are then raised onto it and the pending ground flags are refreshed last. A query on an
// empty grid returns 0, so it can be asked before a map is loaded. Queries rebuild nothing
// themselves: after the heights change, RefreshGroundHeights has to run before GetGroundHeight
// reflects them.
float GWorld::GetTerrainHeight(float x, float z) const
{
    return Heights.IsEmpty() ? 0.0f : GHeights::Sample(Heights, 1.0f, Width, Height, x, z);
}

float GWorld::GetWaterHeight(float x, float z) const
{
    return WaterHeights.IsEmpty() ? 0.0f : GHeights::Sample(WaterHeights, 1.0f, Width, Height, x, z);
}

float GWorld::GetGroundHeight(float x, float z) const
{
    return GroundHeights.IsEmpty() ? 0.0f : GHeights::Sample(GroundHeights, 2.0f, Width, Height, x, z);
}

GVector3 GWorld::PlaceOnGround(GVector3& out, float x, float z, float offset) const
{
    out = GVector3(x, GetGroundHeight(x, z) + offset, z);
    return out;
}

void GWorld::RefreshGroundHeights()
{
    if (!GroundHeightsDirty)
        return;
    GroundHeightsDirty = false;
    GHeights::RebuildGroundGrid(Heights, GroundHeights);
    GroundUnwritten = false;
    // Platforms go on after the rebuild, which starts from the terrain heights alone. FinishLoad
    // later uses the result to tell whether the grid already carries platforms.
    GroundPlatformsRaised = RaiseGroundPlatforms(*this);
    RefreshGroundFlags();
}

void GWorld::RefreshGroundFlags()
{
    if (GroundFlags.IsEmpty() || !GroundFlagsPending)
        return;
    GHeights::GGroundFlagRefresh refresh;
    refresh.Pending = true;
    refresh.Mask = GroundFlagsMask;
    refresh.X0 = GroundFlagsRect[0];
    refresh.Z0 = GroundFlagsRect[1];
    refresh.X1 = GroundFlagsRect[2];
    refresh.Z1 = GroundFlagsRect[3];
    int layerFlags[kTileLayers] = {};
    // Capped so that the copy stays inside the fixed array.
    const int layers = TileLayers.GetCount() < kTileLayers ? TileLayers.GetCount() : kTileLayers;
    for (int i = 0; i < layers; ++i)
        layerFlags[i] = TileLayers[i].Flags;
    GroundFlagsPending = false;
    GHeights::RefreshGroundFlags(refresh, GroundFlags, Blends, layerFlags, layers);
}

void GWorld::UpdateWaterMap()
{
    if (WaterHeights.IsEmpty() || Heights.IsEmpty())
    {
        G_LOG_LOCATION("game/world/map/WorldHeights.cpp", "GWorld::UpdateWaterMap");
        GLogger::Panic("WaterMap or HeightMap is NULL.");
    }
    // One count, taken from Heights, covers both grids, so the water grid must hold at least as
    // many values.
    GHeights::LowerHeights(Heights.GetData(), 1.0f, WaterHeights.GetData(), Heights.GetWidth() * Heights.GetHeight());
    // Lakes and rivers write their levels when the map's entities start
    // (InitializeMapEntities), after this.
    SetUpdateFlags(4 | 8);
    UpdateDockHeights();
}
