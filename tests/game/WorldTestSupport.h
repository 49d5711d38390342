#pragma once
// A started engine on the recording back end, a fresh log and the game
// variables reset for one world test; World() creates the world.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/dstruct/Localizer.h"
#include "engine/StartedEngineSupport.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

class WorldTest : public StartedEngineTest
{
protected:
    void Started() override
    {
        GetGameVariables() = GGameVariables();
        // The main window's root frame, parent of the world's overlays.
        Engine->GetLayoutObject()->AllocFrame(RootFrame, 640, 480, 0);
    }
    void TearDown() override
    {
        Made.reset();
        SetWorldServices(nullptr);
        Services.reset();
        if (Engine != nullptr && RootFrame != 0)
            Engine->GetLayoutObject()->FreeFrame(RootFrame);
        GetGameVariables() = GGameVariables();
        // Tables loaded by the registry, a map or a mission stay with the
        // process: the next suite starts without any, as the first did.
        GLocalizer::Get().UnloadTables();
        GLocalizer::Get().SetLanguage(0);
        // A game logic installs the "GRPH" reader for the maps it loads.
        SetMapSectionReader(GStream::MakeTag("GRPH"), nullptr);
        StartedEngineTest::TearDown();
    }

    GWorld& World()
    {
        if (!Made)
            Made = std::make_unique<GWorld>(0u, RootFrame, 0u, 0);
        return *Made;
    }
    // A map of width by height cells with every grid made and the tiles
    // open, in sector -1.
    GWorld& WorldWithMap(int width, int height)
    {
        GWorld& world = World();
        world.CreateGrids(width, height);
        for (int i = 0; i < world.Tiles.GetSize(); ++i)
            world.Tiles.GetData()[i].Flags = kTileOpen;
        return world;
    }

    // The project's data and what the build makes (the selection font, the
    // decal images) after the test's own folder.
    void UseProjectData()
    {
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    }

    // Installs fake services that live until the world is gone.
    template <typename T> T& Install()
    {
        auto services = std::make_unique<T>();
        T& made = *services;
        Services = std::move(services);
        SetWorldServices(&made);
        return made;
    }

    // A path through the points as the map reader fills it; back-and-forth
    // paths list the way back.
    int32 AddWorldPath(std::initializer_list<GVector2> points, uint8 kind = 0)
    {
        GWorld& world = World();
        const int32 path = world.Paths.Add();
        world.Paths[path].Name = "patrol";
        world.Paths[path].Kind = kind;
        for (const GVector2& p : points)
        {
            const int32 node = world.PathNodes.Add();
            world.PathNodes[node].Path = path;
            world.PathNodes[node].X = p.x;
            world.PathNodes[node].Z = p.y;
            world.Paths[path].Nodes.Add(node);
        }
        world.Paths[path].NodeCount = int32(points.size());
        return path;
    }

    std::unique_ptr<GIWorldServices> Services;
    std::unique_ptr<GWorld> Made;
    uint32 RootFrame = 0;
};
