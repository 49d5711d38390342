// Lakes: the world's lakes become the scene's flooded lakes.
#include <cstring>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/scene/LakeShape.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

// Shared by lakes and rivers; kind supplies the first word of the warning, and its initial letter
// picks the noun at the end. On failure material stays 0, which the lake code reads as "nothing to
// draw".
void LoadMapWaterMaterial(uint32& material, const GBaseString<char>& name, const char* kind, int32 slot)
{
    // A nonzero handle is already loaded, so repeated initialisation does not load it a second
    // time.
    if (material != 0)
        return;
    GIEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr || name.IsEmpty())
        return;
    // The engine's loader stops the program on a missing file; a map names
    // its water itself.
    if (!GetFileSystem().FileExists(name.CStr()) || engine->LoadWaterMaterial(material, name.CStr()) == 0)
    {
        material = 0;
        GLogger::Warning("%s %d: water material \"%s\" not found; the %s is not drawn", kind, int(slot), name.CStr(),
                         kind[0] == 'L' ? "lake" : "river");
    }
}

void GWLake::InitializeInternal(int32 slot)
{
    LoadMapWaterMaterial(WaterMaterial, WaterMaterialName, "Lake", slot);
}

// Only sets a flag. The scene lake is rebuilt by the next UpdateSceneLake, so several changes in
// between cost one rebuild.
void GWLake::Refresh()
{
    Changed = true;
}

void GWLake::UpdateSceneLake()
{
    if (!Changed)
        return;
    Changed = false;
    GIScene* scene = GetWorldScene();
    GWorld* world = GetWorld();
    if (scene == nullptr || world == nullptr)
        return;
    if (SceneLake >= 0)
        scene->DestroyLake(SceneLake);
    // Reset before the material test, so a lake whose material failed to load loses its old scene
    // lake and keeps no stale handle.
    SceneLake = -1;
    if (WaterMaterial == 0)
        return;
    // The scene's height axis is y, so the map's Pos.y becomes z. Yrel is relative to the ground
    // under the seed: terrain at 12 with Yrel 1.5 puts the water at 13.5.
    const GVector3 seed(Pos.x, world->GetTerrainHeight(Pos.x, Pos.y) + Yrel, Pos.y);
    SceneLake = scene->CreateLake(WaterMaterial, &seed);
}

// Uses the same level formula as UpdateSceneLake, and the two must stay alike or the stored water
// heights would differ from the drawn surface. It needs neither a scene nor a material.
void GWLake::WriteWaterLevel(GWorld& world) const
{
    const float level = world.GetTerrainHeight(Pos.x, Pos.y) + Yrel;
    const GTerrain* terrain = world.GetTerrain();
    // The lambda decides which vertices count as on the map; without a terrain object all of them
    // do.
    const GLakeShape::GFlood flood =
        GLakeShape::Flood(world.Heights, world.Width, world.Height, Pos.x, Pos.y, level,
                          [terrain](int32 x, int32 z) { return terrain == nullptr || terrain->IsVertexOnMap(x, z); });
    GLakeShape::WriteWaterLevel(flood, world.Width, world.Height, level, world.WaterHeights);
}

// The scene lake goes before the material it was created with. Both handles are reset, so a second
// call finds nothing to release and a later InitializeInternal can load the material again.
void GWLake::Destroy()
{
    if (GIScene* scene = GetWorldScene(); scene != nullptr && SceneLake >= 0)
        scene->DestroyLake(SceneLake);
    SceneLake = -1;
    if (GIEngine* engine = GEngine::GetCurrent(); engine != nullptr && WaterMaterial != 0)
        engine->ReleaseWaterMaterial(WaterMaterial);
    WaterMaterial = 0;
}

void ReadLegacyLake(GStream& stream, GALake& lake)
{
    using namespace GMapStream;
    if (stream.BeginReadChunk() != GStream::MakeTag("LAKE"))
        throw GError("Expected lake chunk");
    const uint32 version = ReadVersion(stream);
    if (version != GStream::MakeTag("v100") && version != GStream::MakeTag("v101") &&
        version != GStream::MakeTag("v102"))
        throw GError("Unsupported lake version");
    uint8 first = 0;
    stream.Read(&first, 1);
    // A non-zero byte is the first byte of the name's length.
    if (first != 0)
        stream.Seek(-1, GStream::SeekCurrent);
    // The height offset is stored between the two map coordinates, so these reads must keep this
    // order.
    ReadString(stream, lake.WaterMaterialName);
    lake.Pos.x = stream.ReadFloat();
    lake.Yrel = stream.ReadFloat();
    lake.Pos.y = stream.ReadFloat();
    // The trailing floats have no field in GALake: v100 has two of them, v101 and v102 have four.
    // They are read and dropped.
    const int ignored = version == GStream::MakeTag("v100") ? 2 : 4;
    for (int i = 0; i < ignored; ++i)
        stream.ReadFloat();
    static const char* const kOldNames[] = {"water/lake/01/tenger-sivatag.tga", "water/lake/Supsup.tga",
                                            "water/greenwater.ini"};
    // Exact, case-sensitive matches only. The replacement is not itself in the list, so later
    // passes leave it alone.
    for (const char* old : kOldNames)
        if (std::strcmp(lake.WaterMaterialName.CStr(), old) == 0)
            lake.WaterMaterialName = "water/greenwater.fluid";
    stream.EndReadChunk();
}
