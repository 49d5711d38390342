// A shown objective target on the authored scenario map, drawn on OpenGL:
// the game logic loads the target decal and the arrow from the project's
// data, the mission shows a target at the middle of the map, and a view
// from the south sees the tinted decal on the ground and the arrow floating
// above it (build/pictures/objective_target.tga). Hiding the target takes
// both away again.

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "engine/render/Viewport.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "game/BuildMapsCopy.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/preview/PreviewKinds.h"
#include "../units/FakeUnitPrototypes.h"

namespace
{
constexpr int kSide = 256;
constexpr float kFov = 1.0f, kNear = 1.0f, kFar = 200.0f;

int Channel(uint32 pixel, int shift)
{
    return int(pixel >> shift & 0xFF);
}

// The pixel of the picture where the view sees the point.
uint32 PixelAt(const GImage& image, GViewport& view, const GVector3& point)
{
    float x = 0.0f, y = 0.0f, scale = 0.0f;
    view.ProjectToScreen(point, x, y, scale);
    uint32 pixel = 0;
    std::memcpy(&pixel, image.PixelAddress(int32(x), int32(y)), 4);
    return pixel;
}

using ObjectiveTargetGL = TerrainPreviewGLTest;
} // namespace

TEST_F(ObjectiveTargetGL, TheDecalLiesOnTheGroundAndTheArrowFloatsAboveIt)
{
    for (const char* folder : {"objects", "workshop", "water", "decals"})
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
    for (const char* folder : {"water", "decals"})
        std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/" + folder, Dir / folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
    ASSERT_TRUE(CopyBuildMaps(Dir));
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    FakePrototypes prototypes;
    SetUnitPrototypes(&prototypes);
    GLayout& layout = *engine->GetLayoutObject();
    uint32 root = 0;
    layout.AllocFrame(root, 640, 480, 0);
    std::unique_ptr<GImage> before, shown, hidden;
    GVector3 eye, ground;
    float height = 0.0f;
    {
        GWorld world(0u, root, 0u, 0);
        GAWorld archive;
        ASSERT_TRUE(LoadMapWorld(world, MapContent::kScenarioMaps[0], &archive));
        GTerrain* terrain = world.GetTerrain();
        ASSERT_NE(terrain, nullptr);
        terrain->BuildEdgeKinds();
        world.Initialize();
        uint32 sheet = 0, frame = 0;
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            ASSERT_NE(logic.TargetDecalMaterial, 0u);
            ASSERT_NE(logic.TargetArrowModel, 0u);
            GMission mission(world, logic, nullptr);
            GImage blank;
            blank.Create(PF_A8R8G8B8, 256, 256);
            std::memset(blank.Data, 0, size_t(blank.GetDataSize()));
            engine->CreateFontFromImage(sheet, &blank);
            layout.CreateFrame(frame, GFrameKinds::KindMinimap, root, 20, 20, 1, 1, 5);
            logic.InitMinimap(sheet, frame, 238, 256);

            // A primary objective whose one target is the middle of the map.
            const float x = float(world.GetWidth()) * 0.5f, z = float(world.GetHeight()) * 0.5f;
            const int32 location = world.Locations.Add();
            world.Locations[location].Centre[0] = x;
            world.Locations[location].Centre[1] = z;
            const int32 objective = world.Objectives.Add();
            GWObjective& record = world.Objectives[objective];
            record.Type = 0;
            record.Targets[record.Targets.AddEmpty()].Indx = location;

            // From the south, looking down at the target at 45 degrees.
            ground = GVector3(x, world.GetGroundHeight(x, z), z);
            eye = GVector3(x, ground.y + 14.0f, z - 14.0f);
            GIScene* scene = GetWorldScene();
            ASSERT_NE(scene, nullptr);
            auto shoot = [&]
            {
                logic.UpdatePerFrame(1.0f);
                return std::unique_ptr<GImage>(
                    scene->RenderViewToImage(kSide, kSide, eye, 0.0f, 0.785f, kFov, kNear, kFar));
            };
            before = shoot();
            ASSERT_EQ(mission.ShowObjectiveTarget(objective, 0), Script::OK);
            ASSERT_EQ(logic.MinimapTargets.GetCount(), 1);
            ASSERT_NE(logic.MinimapTargets[0].Decal.Value, 0u);
            ASSERT_NE(logic.MinimapTargets[0].Model, nullptr);
            height = logic.MinimapTargets[0].Model->GetPosition().y;
            shown = shoot();
            ASSERT_EQ(mission.HideObjectiveTargets(objective, -1), Script::OK);
            EXPECT_EQ(logic.MinimapTargets.GetCount(), 0);
            hidden = shoot();
        }
        layout.DestroyFrame(frame);
        engine->ReleaseFont(sheet);
    }
    layout.FreeFrame(root);
    SetUnitPrototypes(nullptr);
    Stop();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(shown->SaveTGA(TESS_BINARY_DIR "/pictures/objective_target.tga", "ObjectiveTargetGLTest"));

    // The arrow's tip 6 units above the ground (no building there); its
    // head and shaft reach two units higher.
    EXPECT_FLOAT_EQ(height, ground.y + 6.0f);
    GViewport view(nullptr, 0, 0, kSide, kSide);
    view.SetProjection(kFov, kNear, kFar);
    view.SetCamera(eye, 0.0f, 0.785f, 0.0f);
    struct Spot
    {
        const char* What;
        GVector3 Point;
    };
    const Spot spots[] = {
        {"the decal's middle", ground},
        {"the arrow's head", GVector3(ground.x, height + 0.5f, ground.z)},
        {"the arrow's shaft", GVector3(ground.x, height + 1.4f, ground.z)},
    };
    for (const Spot& spot : spots)
    {
        SCOPED_TRACE(spot.What);
        const uint32 was = PixelAt(*before, view, spot.Point), is = PixelAt(*shown, view, spot.Point),
                     after = PixelAt(*hidden, view, spot.Point);
        // The primary target's yellow decal and the arrow's orange both
        // raise red well above the grass's and keep blue below it.
        EXPECT_GT(Channel(is, 16), Channel(was, 16) + 40) << std::hex << was << " " << is;
        EXPECT_GT(Channel(is, 16), Channel(is, 0) + 60) << std::hex << is;
        // Hidden, the picture is the one before.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(after, shift), Channel(was, shift), 6) << std::hex << was << " " << after;
    }
    // Beside the arrow, high above the decal, nothing changed.
    const GVector3 beside(ground.x + 3.0f, height + 1.0f, ground.z);
    const uint32 besideWas = PixelAt(*before, view, beside), besideIs = PixelAt(*shown, view, beside);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(besideIs, shift), Channel(besideWas, shift), 6) << std::hex << besideWas << " " << besideIs;
}
