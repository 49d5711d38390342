#pragma once
// What the physics tests of the scene and the models share: a scene with
// physics, prototypes with collision and proxy nodes, a generated terrain in
// the scene's physics, and models that are released before the scene.

#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/scene/ModelPhysics.h"
#include "engine/terrain/TerrainTestSupport.h"
#include "platform/PhysicsScene.h"

class ScenePhysicsTestBase : public SceneTestBase
{
protected:
    void TearDown() override
    {
        ReleaseModels();
        Grids.reset();
        SceneTestBase::TearDown();
    }

    void MakePhysicsScene()
    {
        Scene = static_cast<GScene*>(Engine->CreateScene(true));
        Scene->SetClock([this] { return Now; });
    }
    Platform::GPhysicsScene& Physics() { return *Scene->GetPhysicsScene(); }

    // Models end before the terrain and the scene.
    void ReleaseModels()
    {
        for (GModel* model : Models)
            model->Release();
        Models.clear();
        if (Scene != nullptr && Scene->GetTerrain() != nullptr)
            Scene->DestroyTerrain();
    }

    // A prototype with a plain root node and one named node holding a cube
    // of the given half size, offset from the root.
    uint32 NodePrototype(const std::string& file, const char* nodeName, float half,
                         const GVector3& offset = GVector3(0.0f, 0.0f, 0.0f))
    {
        G4DPModel model;
        G4DPNode& root = model.Nodes[model.Nodes.AddEmpty()];
        root.Name = "root";
        G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
        node.Name = nodeName;
        node.Parent = 0;
        node.LocalNodeMatrixRemnant.SetTranslation(offset);
        node.Mesh = new G4DPMesh();
        FillCube(*node.Mesh, [](int) { return 1u; }, half);
        EXPECT_TRUE(GRTTI::SaveVariablesAsText((Dir / file).c_str(), model, GRTTIUnits()));
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, file.c_str(), 1.0f, nullptr, 0, false);
    }

    GModel* Place(uint32 prototype, const GVector3& position, bool dynamic = true)
    {
        GModel* model = static_cast<GModel*>(Scene->CreateModel(prototype, dynamic ? 1 : 0));
        model->SetPosition(position);
        Models.push_back(model);
        return model;
    }

    // A size x size terrain of heights from the game's generator in
    // [-range, range], in the scene's physics.
    GTerrain* GeneratedTerrain(int size, uint32 seed, float range)
    {
        GTerrain* terrain = Scene->CreateTerrain(size, size, 2);
        Grids = std::make_unique<TestTerrainGrids>(size, size);
        FillRandomHeights(Grids->Heights, seed, range);
        Grids->GiveTo(*terrain);
        terrain->UpdatePhysics();
        return terrain;
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Scene->StepPhysics(25000);
    }

    std::vector<GModel*> Models;
    std::unique_ptr<TestTerrainGrids> Grids;
};
