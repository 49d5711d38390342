// The models the authored unit set names, each drawn by the model preview
// on the OpenGL back end: every one shows a figure framed in the picture,
// with the background left at its corners. The pictures go to
// build/pictures/units_<model>.tga.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/EngineGLTestSupport.h"
#include "engine/model/ModelPreview.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelFrames.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/GameServices.h"
#include "game/units/animation/VehicleAnimation.h"
#include "support/DisplaySkip.h"

namespace
{
// The authored units with their models, locales and game variables, and
// the flag images the build makes, copied into the test's own data folder.
void CopyAuthoredUnitData(const TempDir& dir)
{
    const std::string data = std::string(TESS_SOURCE_DIR) + "/data/";
    for (const char* folder : {"models", "units", "buildings", "locales"})
        std::filesystem::copy(data + folder, dir / folder, std::filesystem::copy_options::recursive);
    std::filesystem::copy(data + "gamevariables.ini", dir / "gamevariables.ini");
    std::filesystem::copy(TESS_BINARY_DIR "/data/flags", dir / "flags", std::filesystem::copy_options::recursive);
}

// The same with the shader sources, for the tests that draw the models.
void CopyAuthoredUnitDataAndShaders(const TempDir& dir)
{
    CopyAuthoredUnitData(dir);
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", dir / "shaders",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
}
} // namespace

TEST(UnitModelsGLTest, EveryAuthoredUnitModelIsDrawn)
{
    TempDir dir;
    const std::string data = std::string(TESS_SOURCE_DIR) + "/data/";
    for (const char* folder : {"models", "units", "buildings", "effects_data"})
        std::filesystem::copy(data + folder, dir / folder, std::filesystem::copy_options::recursive);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;

    // The models every ".unit" file names, with its ancestors.
    std::set<std::string> models;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    {
        if (entry.path().extension() != ".unit")
            continue;
        const std::string name = std::filesystem::relative(entry.path(), dir.Path()).generic_string();
        GPUnitContainer container;
        GUnitPrototypeRegistry::LoadUnitFile(name.c_str(), container);
        for (const GBaseString<char>* model : {&container.UnitClass->ModelName, &container.UnitClass->WreckModelName})
            if (!model->IsEmpty())
                models.insert(model->CStr());
    }
    ASSERT_GE(models.size(), 7u);
    // The canopies of an air-dropped vehicle, which the vehicles load by
    // their fixed names.
    for (const char* canopy : {"effects_data/tank parachute open.4DP", "effects_data/tank parachute fly.4DP",
                               "effects_data/tank parachute down.4DP"})
        models.insert(canopy);

    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    constexpr uint32 width = 160, height = 120;
    for (const std::string& name : models)
    {
        SCOPED_TRACE(name);
        uint32 handle = 0;
        ASSERT_NE(engine->LoadModelPrototype(handle, name.c_str(), 1.0f, nullptr, 0, false), 0u);
        GImage* image = CreateModelPreview(*engine, handle, width, height);
        ASSERT_NE(image, nullptr);
        int covered = 0;
        int x0 = int(width), x1 = -1, y0 = int(height), y1 = -1;
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < int(width); ++x)
                if (ImagePixel(*image, x, y) != kModelPreviewBackground)
                {
                    ++covered;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // A figure across a good part of the picture (tall ones across its
        // height), the corners left clear.
        EXPECT_GT(covered, int(width * height / 40));
        EXPECT_TRUE(x1 - x0 > int(width / 3) || y1 - y0 > int(height / 2)) << x1 - x0 << " x " << y1 - y0;
        EXPECT_EQ(ImagePixel(*image, 0, 0), kModelPreviewBackground);
        EXPECT_EQ(ImagePixel(*image, int(width) - 1, int(height) - 1), kModelPreviewBackground);
        const std::string stem = std::filesystem::path(name).stem().string();
        EXPECT_TRUE(image->SaveTGA((TESS_BINARY_DIR "/pictures/units_" + stem + ".tga").c_str(), "UnitModelsGLTest"));
        delete image;
        engine->ReleaseModelPrototype(handle);
    }
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}

// What the front end does at start: the registry over the authored set on
// the running engine, with the flag images the build makes.
TEST(UnitModelsGLTest, RegistryStartsOnTheEngineWithTheBuiltFlags)
{
    TempDir dir;
    CopyAuthoredUnitData(dir);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;
    {
        GUnitPrototypeRegistry registry(*engine);
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_NE(registry.GetCampaignFlag(slot), 0u) << slot;
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_NE(registry.GetMultiplayerFlag(slot), 0u) << slot;
        int width = 0, height = 0;
        engine->GetTextureSize(registry.GetMultiplayerFlag(0), width, height);
        EXPECT_EQ(width, 64);
        GPUnit* tank = registry.GetPUnit("units/QZR - Vehicles/Tank.unit", true, true);
        ASSERT_NE(tank, nullptr);
        EXPECT_NE(tank->ModelHandle, 0u);
        EXPECT_NE(tank->WreckModelHandle, 0u);
        EXPECT_GE(tank->Gunners[0]->HorizontalNode, 0);
        EXPECT_EQ(tank->Gunners[0]->MuzzleNodes.GetCount(), 1);
        // The soldier carries the walker's names and the rifle's muzzle.
        GPUnit* ranger = registry.GetPUnit("units/QZR - Infantry/Ranger.unit", true, true);
        ASSERT_NE(ranger, nullptr);
        for (const char* sequence : {"normal_stand", "kneel_stand", "lay_stand", "normal_move", "normal_idle1"})
            EXPECT_GE(engine->FindModelSequence(ranger->ModelHandle, sequence), 0) << sequence;
        EXPECT_GE(engine->FindModelNode(ranger->ModelHandle, "finger01-l"), 0);
        EXPECT_EQ(ranger->Gunners[0]->MuzzleNodes.GetCount(), 1);
    }
    {
        // The same through the services the front end calls at start.
        GGameServices services;
        std::unique_ptr<GUnitRegistry> registry(services.CreateUnitRegistry());
        ASSERT_NE(registry, nullptr);
        EXPECT_NE(registry->GetPUnit("units/QZR - Infantry/Ranger.unit"), nullptr);
    }
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}

// Units load their models at the game's scale: each authored unit's model,
// placed in a scene, is about as wide or long as the unit's footprint
// (UnitSize, in world units), not a hundred times smaller or larger.
TEST(UnitModelsGLTest, LoadedModelsAreAsBigAsTheirUnits)
{
    TempDir dir;
    CopyAuthoredUnitData(dir);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;
    {
        GUnitPrototypeRegistry registry(*engine);
        GScene* scene = static_cast<GScene*>(engine->CreateScene(false));
        for (const char* name : {"units/QZR - Infantry/Ranger.unit", "units/QZR - Vehicles/Tank.unit",
                                 "units/QZR - Vehicles/Truck.unit", "units/QZR - Vehicles/Field Gun.unit",
                                 "buildings/house.unit"})
        {
            SCOPED_TRACE(name);
            GPUnit* unit = registry.GetPUnit(name, true, true);
            ASSERT_NE(unit, nullptr);
            ASSERT_NE(unit->ModelHandle, 0u);
            GIModel* model = scene->CreateModel(unit->ModelHandle, 0);
            ASSERT_NE(model, nullptr);
            GBox3 box;
            static_cast<GModel*>(model)->GetBounds(box);
            const GVector3 size = box.GetMax() - box.GetMin();
            const float across = std::max(size.x, size.z);
            EXPECT_GT(across, unit->UnitSize * 0.5f) << across << " against " << unit->UnitSize;
            EXPECT_LT(across, unit->UnitSize * 2.0f) << across << " against " << unit->UnitSize;
            // Standing on the ground, no taller than it is long.
            EXPECT_NEAR(box.GetMin().y, 0.0f, 0.05f);
            EXPECT_LT(size.y, std::max(across, 1.5f));
            model->Release();
        }
        scene->Release();
    }
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}

// The tank's turret as the vehicle animation poses it, drawn from the side:
// turned about, the gun sticks out over the rear instead of the front. The
// pictures go to build/pictures/tank_turret_<ahead|about>.tga.
TEST(UnitModelsGLTest, TheTurretTurnsTheGunToTheOtherEnd)
{
    TempDir dir;
    CopyAuthoredUnitDataAndShaders(dir);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;
    {
        GUnitPrototypeRegistry registry(*engine);
        GPUnit* tank = registry.GetPUnit("units/QZR - Vehicles/Tank.unit", true, true);
        ASSERT_NE(tank, nullptr);
        const GPGunner& gun = *tank->Gunners[0];
        constexpr uint32 width = 200, height = 120;
        GModelFrames frames(*engine, tank->ModelHandle, width, height);
        ASSERT_TRUE(frames.IsValid());
        GModel& model = frames.GetModel();
        const int32 muzzle = model.FindNode("gun0m0");
        ASSERT_GE(muzzle, 0);
        auto pixelOf = [&](const GVector3& point, int& x, int& y) {
            float fx = 0.0f, fy = 0.0f, scale = 0.0f;
            frames.GetView().ProjectToScreen(point, fx, fy, scale);
            x = int(fx);
            y = int(fy);
            return x >= 0 && x < int(width) && y >= 0 && y < int(height);
        };
        auto covered = [&](const GImage& image, int x, int y) {
            return (ImagePixel(image, x, y) & 0xFFFFFFu) != (GModelFrames::Background & 0xFFFFFFu);
        };
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        GImage* pictures[2] = {};
        int tips[2][2] = {};
        for (int turn = 0; turn < 2; ++turn)
        {
            GVehicleAnimation::GunPose pose;
            pose.Turret = turn == 0 ? 0.0f : 3.14159265f;
            GVehicleAnimation::PoseGun(model, gun, pose);
            pictures[turn] = frames.Draw();
            ASSERT_NE(pictures[turn], nullptr);
            // Just inside the muzzle, where the barrel is solid.
            const GVector3 tip = model.GetNodePosition(muzzle);
            const GVector3 pivot = model.GetNodePosition(gun.VerticalNode);
            const GVector3 inside = pivot + (tip - pivot) * 0.97f;
            ASSERT_TRUE(pixelOf(inside, tips[turn][0], tips[turn][1])) << turn;
            EXPECT_TRUE(pictures[turn]->SaveTGA(
                (std::string(TESS_BINARY_DIR "/pictures/tank_turret_") + (turn == 0 ? "ahead" : "about") + ".tga").c_str(),
                "UnitModelsGLTest"));
        }
        // The muzzle moved from one end of the picture to the other, and each
        // picture shows the barrel at its own muzzle and not at the other.
        EXPECT_GT(std::abs(tips[0][0] - tips[1][0]), int(width / 4));
        for (int turn = 0; turn < 2; ++turn)
        {
            SCOPED_TRACE(turn);
            EXPECT_TRUE(covered(*pictures[turn], tips[turn][0], tips[turn][1]));
            EXPECT_FALSE(covered(*pictures[turn], tips[1 - turn][0], tips[1 - turn][1]));
        }
        delete pictures[0];
        delete pictures[1];
    }
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}

// The flag building's cloth ("morpher") drawn with the registry's neutral
// flag in place of its own red cloth, turned to face the camera: the cloth's
// middle is grey with the flag and red again once the node's own texture is
// back. The picture goes to build/pictures/building_flag_neutral.tga.
TEST(UnitModelsGLTest, TheFlagClothShowsTheSideFlagItIsGiven)
{
    TempDir dir;
    CopyAuthoredUnitDataAndShaders(dir);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;
    {
        GUnitPrototypeRegistry registry(*engine);
        GPUnit* flag = registry.GetPUnit("buildings/flag.unit", true, true);
        ASSERT_NE(flag, nullptr);
        constexpr uint32 width = 120, height = 160;
        GModelFrames frames(*engine, flag->ModelHandle, width, height);
        ASSERT_TRUE(frames.IsValid());
        GModel& model = frames.GetModel();
        // The cloth lies in the model's x-y plane; the camera looks along -x.
        model.SetRotationFromAngles(1.5707964f, 0.0f);
        const int32 cloth = model.FindNode("morpher");
        ASSERT_GE(cloth, 0);
        GBox3 local, box;
        model.GetNodeBox(cloth, local);
        box.Reset();
        box.TransformBounds(local, model.GetNodeMatrix(cloth));
        float fx = 0.0f, fy = 0.0f, scale = 0.0f;
        frames.GetView().ProjectToScreen((box.GetMin() + box.GetMax()) * 0.5f, fx, fy, scale);
        const int x = int(fx), y = int(fy);
        ASSERT_TRUE(x >= 0 && x < int(width) && y >= 0 && y < int(height)) << x << "," << y;
        auto channels = [](uint32 pixel) {
            return std::array<int, 3>{int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
        };

        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        model.SetNodeTexture(cloth, registry.GetCampaignFlag(GUnitPrototypeRegistry::NeutralFlagSlot));
        std::unique_ptr<GImage> flagged(frames.Draw());
        ASSERT_NE(flagged, nullptr);
        EXPECT_TRUE(flagged->SaveTGA(TESS_BINARY_DIR "/pictures/building_flag_neutral.tga", "UnitModelsGLTest"));
        const auto grey = channels(ImagePixel(*flagged, x, y));
        EXPECT_NE(ImagePixel(*flagged, x, y) & 0xFFFFFFu, GModelFrames::Background & 0xFFFFFFu);
        EXPECT_LT(std::abs(grey[0] - grey[1]), 24) << grey[0] << " " << grey[1] << " " << grey[2];
        EXPECT_LT(std::abs(grey[0] - grey[2]), 32) << grey[0] << " " << grey[1] << " " << grey[2];
        EXPECT_GT(grey[0], 40);

        model.SetNodeTexture(cloth, 0);
        std::unique_ptr<GImage> own(frames.Draw());
        ASSERT_NE(own, nullptr);
        const auto red = channels(ImagePixel(*own, x, y));
        EXPECT_GT(red[0], red[1] + 60) << red[0] << " " << red[1] << " " << red[2];
    }
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}
