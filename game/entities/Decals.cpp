// Decals: materials laid on the terrain by the map.
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/World.h"

void GWDecal::InitializeInternal(int32 slot)
{
    GIEngine* engine = GEngine::GetCurrent();
    GWorld* world = GetWorld();
    if (engine == nullptr || world == nullptr)
        return;
    // The engine's loader stops the program on a missing file; the
    // restore has asked the loader about missing names already.
    if (Material == 0 && GetFileSystem().FileExists(Name.CStr()))
        engine->LoadMaterial(Material, Name.CStr());
    // Without a terrain or a material nothing is laid, and a material loaded above stays held
    // until Destroy releases it.
    GTerrain* terrain = world->GetTerrain();
    if (terrain == nullptr || Material == 0)
        return;
    // A decal the terrain rejects costs a warning, not the whole restore. The -1 makes Refresh,
    // RefreshSelection and Destroy pass over the terrain afterwards.
    try
    {
        TerrainDecal = terrain->CreateDecal(Material, X, Z, YRel, Dir);
        terrain->SetDecalSelected(TerrainDecal, 0);
    }
    catch (const GError& error)
    {
        GLogger::Warning("Decal %d not laid: %s", int(slot), error.What());
        TerrainDecal = -1;
    }
}

void GWDecal::Refresh()
{
    GWorld* world = GetWorld();
    GTerrain* terrain = world != nullptr ? world->GetTerrain() : nullptr;
    // A decal that was never laid, or has been destroyed, has a negative handle and is left alone.
    if (terrain == nullptr || TerrainDecal < 0)
        return;
    try
    {
        terrain->UpdateDecal(TerrainDecal, X, YRel, Z, Dir);
    }
    catch (const GError& error)
    {
        GLogger::Warning("Decal not moved: %s", error.What());
    }
}

void GWDecal::RefreshSelection()
{
    GWorld* world = GetWorld();
    // The mask leaves bit 0 alone, so the terrain is told 0 or 1 whatever other flags are set.
    if (GTerrain* terrain = world != nullptr ? world->GetTerrain() : nullptr; terrain != nullptr && TerrainDecal >= 0)
        terrain->SetDecalSelected(TerrainDecal, int(Flags & FlagSelected));
}

void GWDecal::Destroy()
{
    // The terrain decal goes before the material it was created with. Each handle is reset after
    // its release, so a second call releases nothing twice, and the material is released even when
    // the world or terrain is already gone.
    GWorld* world = GetWorld();
    if (GTerrain* terrain = world != nullptr ? world->GetTerrain() : nullptr; terrain != nullptr && TerrainDecal >= 0)
        terrain->DestroyDecal(TerrainDecal);
    TerrainDecal = -1;
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr && Material != 0)
        engine->ReleaseMaterial(Material);
    Material = 0;
}
