#pragma once
// Shared by the targets that load units into a world: the world's root
// frame and the authored unit prototypes, made once per process.

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

inline uint32 FuzzRootFrame()
{
    static uint32 root = 0;
    if (root == 0)
        GFuzzEngine::Get().Engine().GetLayoutObject()->AllocFrame(root, 640, 480, 0);
    return root;
}

inline GUnitPrototypeRegistry& FuzzUnitRegistry()
{
    static GUnitPrototypeRegistry& registry = []() -> GUnitPrototypeRegistry& {
        // The registry's side flags are made by the main build.
        GFuzzEngine& host = GFuzzEngine::Get();
        GArray<GBaseString<char>> paths;
        for (const char* folder : {host.Folder().c_str(), TESS_SOURCE_DIR "/data", TESS_BINARY_DIR "/data"})
            paths.Add(GBaseString<char>(folder));
        GetFileSystem().SetSearchPaths(paths, host.Folder().c_str());
        GLocalizer::Get().SetLanguage(0);
        static GUnitPrototypeRegistry made(GFuzzEngine::Get().Engine());
        return made;
    }();
    return registry;
}

// An 8 x 8 tile world open everywhere, where players 0 and 1 are two
// hostile humans taking part: what a target's units need to move and fight.
inline void OpenTwoHumanFuzzWorld(GWorld& world)
{
    world.CreateGrids(8, 8);
    for (int i = 0; i < world.Tiles.GetSize(); ++i)
        world.Tiles.GetData()[i].Flags = kTileOpen;
    for (int32 player : {0, 1})
    {
        GPlayer& record = world.GetPlayer(player);
        record.ControllerType = CONTROLLER_HUMAN;
        record.Participant = 1;
        record.Team = player;
    }
}
