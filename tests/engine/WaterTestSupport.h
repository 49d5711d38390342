#pragma once
// What the lake, river and water-draw tests share: a scene with a terrain
// whose grids the test owns (heights, tiles, water levels) and a loaded
// water material.

#include <string>

#include "SceneTestSupport.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/terrain/Terrain.h"
#include "terrain/TerrainTestSupport.h"

class WaterTestBase : public SceneTestBase
{
protected:
    void TearDown() override
    {
        if (Scene != nullptr && Scene->GetTerrain() != nullptr)
            Scene->DestroyTerrain();
        SceneTestBase::TearDown();
    }

    // A scene whose terrain is flat at `ground` with every tile open.
    void MakeWorld(int width, int height, float ground = 0.0f)
    {
        if (Engine == nullptr)
            StartEngine();
        MakeScene();
        Grids = std::make_unique<TestTerrainGrids>(width, height);
        Grids->SetAllTiles(kTileOpen);
        for (int z = 0; z <= height; ++z)
            for (int x = 0; x <= width; ++x)
                Grids->Heights(x, z) = ground;
        Terrain = Scene->CreateTerrain(width, height, 2);
        Grids->GiveTo(*Terrain);
        Terrain->BuildEdgeKinds();
    }

    // Heights of the vertices (x0..x1, z0..z1), inclusive.
    void SetHeights(int x0, int z0, int x1, int z1, float h)
    {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                Grids->Heights(x, z) = h;
    }

    uint32 Water(const std::string& name = "w.fluid", const std::string& body = "float Opacity = 0.8;")
    {
        WriteWholeFile(Dir / name, "{\n " + body + "\n}\n");
        uint32 handle = 0;
        return Engine->LoadWaterMaterial(handle, name.c_str());
    }

    int32 RefCount(uint32 material) { return Engine->GetWaterMaterial(material)->RefCount; }

    std::unique_ptr<TestTerrainGrids> Grids;
    GTerrain* Terrain = nullptr;
};
