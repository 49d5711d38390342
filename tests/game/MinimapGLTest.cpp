// The authored scenario map's minimap on OpenGL: the game logic renders the
// map from above over the circle round its playable outline into the HUD's
// sheet, then one rendered frame's overlay puts the dot of an own soldier,
// an objective target and the satellite sweep's band on it. The frame is
// drawn and read back into build/pictures/minimap_scenario.tga. The same
// map's soldier is filmed by the picture-in-picture window
// (build/pictures/tv_unit_shot.tga).

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/2d/Layout.h"
#include "engine/BackBufferReadBack.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "game/BuildMapsCopy.h"
#include "game/entities/Descriptors.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"
#include "platform/Device.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/preview/PreviewKinds.h"
#include "units/FakeUnitPrototypes.h"

namespace
{
uint32 Pixel(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.Data + (size_t(y) * size_t(image.Width) + size_t(x)) * 4, 4);
    return pixel;
}

class ScenarioMapGLTest : public TerrainPreviewGLTest
{
protected:
    // The authored maps the build made, copied into the folder beside the
    // objects, workshop and water data they read, then the engine started
    // there.
    ::testing::AssertionResult StartOverTheAuthoredMaps(GEngine*& engine)
    {
        for (const char* folder : {"objects", "workshop", "water"})
            std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder,
                                  std::filesystem::copy_options::recursive);
        std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/water", Dir / "water",
                              std::filesystem::copy_options::recursive);
        if (::testing::AssertionResult copied = CopyBuildMaps(Dir); !copied)
            return copied;
        engine = Start();
        if (engine == nullptr)
            return ::testing::AssertionFailure() << Failure;
        return ::testing::AssertionSuccess();
    }
};

using MinimapGL = ScenarioMapGLTest;
// A suite of its own: each suite starts its own engine over its own data.
using TVWindowGL = ScenarioMapGLTest;
} // namespace

TEST_F(MinimapGL, ScenarioMinimapWithDotsTargetAndSweep)
{
    GEngine* engine = nullptr;
    ASSERT_TRUE(StartOverTheAuthoredMaps(engine));
    FakePrototypes prototypes;
    prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
    SetUnitPrototypes(&prototypes);
    GLayout& layout = *engine->GetLayoutObject();
    uint32 root = 0;
    layout.AllocFrame(root, 640, 480, 0);
    GImage picture;
    std::unique_ptr<GImage> rendered;
    {
        GWorld world(0u, root, 0u, 0);
        GAWorld archive;
        ASSERT_TRUE(LoadMapWorld(world, MapContent::kScenarioMaps[0], &archive));
        GTerrain* terrain = world.GetTerrain();
        ASSERT_NE(terrain, nullptr);
        terrain->BuildEdgeKinds();
        world.Initialize();
        uint32 sheet = 0, icons = 0, frame = 0;
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            GImage blank;
            blank.Create(PF_A8R8G8B8, 256, 256);
            std::memset(blank.Data, 0, size_t(blank.GetDataSize()));
            engine->CreateFontFromImage(sheet, &blank);
            GImage white;
            white.Create(PF_A8R8G8B8, 8, 8);
            std::memset(white.Data, 0xFF, size_t(white.GetDataSize()));
            engine->CreateFontFromImage(icons, &white);
            layout.CreateFrame(frame, GFrameKinds::KindMinimap, root, 20, 20, 1, 1, 5);
            logic.InitMinimap(sheet, frame, 238, 256);
            ASSERT_NE(logic.MinimapImages[0], nullptr)
                << terrain->GetEdgeCorners().GetCount() << " corners, radius " << logic.MinimapRadius << ", scene "
                << (GetWorldScene() != nullptr);
            ASSERT_NE(logic.MinimapImages[1], nullptr);
            EXPECT_GT(logic.MinimapRadius, 16.0f);
            rendered = std::make_unique<GImage>();
            rendered->CreateFrom(PF_A8R8G8B8, *logic.MinimapImages[1]);

            // An own soldier at the centre, an objective target to its
            // side, and the sweep half-way down.
            logic.SetMinimapTargetSprites(icons, 0, 0, 0, 4, 4);
            GAUnit soldier;
            soldier.Name = "units/Rifleman.unit";
            soldier.Pos = GPoint2(logic.MinimapOriginX, logic.MinimapOriginZ);
            soldier.Player = world.GetLocalPlayer();
            const int32 own = world.CreateUnit(soldier);
            ASSERT_GE(own, 0);
            world.GetUnit(own)->SeenByPlayer[world.GetLocalPlayer()] = true;
            const float side = 40.0f / logic.MinimapScale;
            logic.CreateObjectiveTargetMarker(GVector2(logic.MinimapOriginX + side, logic.MinimapOriginZ), 0, 0, false,
                                              GBaseString<GWChar>(u"Hold"));
            logic.StartSatelliteSweep(false);
            logic.SatelliteStart = logic.GetFrame() - 80;
            logic.SatelliteEnd = logic.SatelliteStart + 160;
            world.SetCameraAngles(0.0f, world.GetCamera().Pitch);
            logic.UpdatePerFrame(1.333f);
            EXPECT_EQ(logic.SatelliteLead, 119);

            Platform::GDevice& device = *engine->GetDevice();
            ASSERT_TRUE(Platform::Succeeded(device.BeginScene()));
            device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
            layout.Render(root);
            EXPECT_TRUE(ReadBackBuffer(device, picture));
        }
        // The logic's sprites went with it; then their parent.
        layout.DestroyFrame(frame);
        engine->ReleaseFont(sheet);
        engine->ReleaseFont(icons);
    }
    layout.FreeFrame(root);
    SetUnitPrototypes(nullptr);
    Stop();
    ASSERT_NE(picture.Data, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture.SaveTGA(TESS_BINARY_DIR "/pictures/minimap_scenario.tga", "MinimapGLTest"));
    EXPECT_TRUE(rendered->SaveTGA(TESS_BINARY_DIR "/pictures/minimap_scenario_picture.tga", "MinimapGLTest"));

    // The picture: transparent outside its circle, opaque and darkened
    // ground inside.
    const int n = rendered->Width;
    EXPECT_EQ(Pixel(*rendered, 0, 0), 0u);
    const uint32 middle = Pixel(*rendered, n / 2, n / 2 + 30);
    EXPECT_EQ(middle >> 24, 0xFFu);
    EXPECT_NE(middle & 0xFFFFFFu, 0u);
    EXPECT_EQ(middle & 0x808080u, 0u); // every channel halved
    // On screen: the clear colour outside the circle, the own soldier's
    // green dot at the centre and the white target marker 40 pixels to its
    // right.
    EXPECT_EQ(Pixel(picture, 20 + 3, 20 + 3), 0xFF202020u);
    const uint32 dot = Pixel(picture, 20 + 119, 20 + 119);
    EXPECT_GT(int(dot >> 8 & 0xFF), int(dot >> 16 & 0xFF) + 60) << std::hex << dot;
    const uint32 marker = Pixel(picture, 20 + 119 + 40, 20 + 119);
    EXPECT_EQ(marker & 0xFFFFFFu, 0xFFFFFFu) << std::hex << marker;
}

// The picture-in-picture window over the scenario map: a soldier's unit
// shot queued, started by a logic frame and played by one rendered frame,
// drawn and read back into build/pictures/tv_unit_shot.tga.
TEST_F(TVWindowGL, UnitShotOfTheScenarioMap)
{
    GEngine* engine = nullptr;
    ASSERT_TRUE(StartOverTheAuthoredMaps(engine));
    FakePrototypes prototypes;
    prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
    SetUnitPrototypes(&prototypes);
    GLayout& layout = *engine->GetLayoutObject();
    uint32 root = 0;
    layout.AllocFrame(root, 640, 480, 0);
    GImage picture;
    {
        GWorld world(0u, root, 0u, 0);
        GAWorld archive;
        ASSERT_TRUE(LoadMapWorld(world, MapContent::kScenarioMaps[0], &archive));
        GTerrain* terrain = world.GetTerrain();
        ASSERT_NE(terrain, nullptr);
        terrain->BuildEdgeKinds();
        world.Initialize();
        uint32 frameSheet = 0;
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            // The window's frame: a grey 244 x 184 glyph.
            GImage grey;
            grey.Create(PF_A8R8G8B8, 244, 184);
            for (int i = 0; i < 244 * 184; ++i)
                std::memcpy(grey.Data + size_t(i) * 4, "\x80\x80\x80\xFF", 4);
            engine->CreateFontFromImage(frameSheet, &grey);
            logic.SetTVFrameImage(frameSheet);
            GAUnit soldier;
            soldier.Name = "units/Rifleman.unit";
            soldier.Pos = GPoint2(float(world.GetWidth()) * 0.5f, float(world.GetHeight()) * 0.5f);
            soldier.Player = world.GetLocalPlayer();
            const int32 own = world.CreateUnit(soldier);
            ASSERT_GE(own, 0);
            GTVPool shot;
            shot.Kind = kTVUnitShot;
            shot.Unit = own;
            logic.TVPool.Add(shot);
            logic.RefreshLogic();
            logic.UpdatePerFrame(1.333f);
            ASSERT_TRUE(logic.TVActive);
            ASSERT_TRUE(logic.TVShownRunning);

            Platform::GDevice& device = *engine->GetDevice();
            ASSERT_TRUE(Platform::Succeeded(device.BeginScene()));
            device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
            layout.Render(root);
            EXPECT_TRUE(ReadBackBuffer(device, picture));
        }
        engine->ReleaseFont(frameSheet);
    }
    layout.FreeFrame(root);
    SetUnitPrototypes(nullptr);
    Stop();
    ASSERT_NE(picture.Data, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture.SaveTGA(TESS_BINARY_DIR "/pictures/tv_unit_shot.tga", "MinimapGLTest"));

    // The window at (0, 66): its grey frame round the 200 x 150 picture at
    // (22, 17) inside it; the screen's clear colour beside it.
    EXPECT_EQ(Pixel(picture, 5, 66 + 5) & 0xFFFFFFu, 0x808080u) << std::hex << Pixel(picture, 5, 71);
    EXPECT_EQ(Pixel(picture, 300, 300), 0xFF202020u);
    const uint32 top = Pixel(picture, 22 + 100, 66 + 17 + 5);
    const uint32 bottom = Pixel(picture, 22 + 100, 66 + 17 + 145);
    for (uint32 pixel : {top, bottom})
    {
        EXPECT_NE(pixel & 0xFFFFFFu, 0x808080u) << std::hex << pixel;
        EXPECT_NE(pixel & 0xFFFFFFu, 0x202020u) << std::hex << pixel;
    }
    EXPECT_NE(top, bottom) << "sky above the ground in the soldier's view";
}
