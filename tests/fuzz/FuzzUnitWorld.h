#pragma once
// Shared by the targets that load units into a world: the world's root
// frame and the authored unit prototypes, made once per process.

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"
#include "game/units/unit/UnitRegistry.h"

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
