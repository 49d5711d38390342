// The authored scenario's field report on OpenGL: the map of the build's
// data plays its own script with its own units, movie and window frame.
// When the script films the commander, the picture-in-picture window shows
// his shot (build/pictures/field_report_unit_shot.tga); when it plays the
// scouts' film and calls the satellite, the window shows the film's picture
// and the minimap the sweep's line (build/pictures/field_report_sweep.tga).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/BackBufferReadBack.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "game/GameParts.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"
#include "platform/Device.h"
#include "support/SearchPaths.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/movies/MovieMaker.h"

namespace
{
const std::string kBuildData = std::string(TESS_BINARY_DIR) + "/data";

// The minimap on screen (clear of the TV window) and its picture's size.
constexpr int kMinimapLeft = 380, kMinimapTop = 20, kMinimapSize = 238;
// The TV window's picture on screen: the window at (0, 66), its picture at
// (22, 17) inside it.
constexpr int kPictureLeft = 22, kPictureTop = 66 + 17;

int Channel(uint32 pixel, int shift)
{
    return int(pixel >> shift & 0xFF);
}

class FieldReportGLTest : public TerrainPreviewGLTest
{
protected:
    void TearDown() override
    {
        SetUnitPrototypes(nullptr);
        RemoveGameParts();
        GetMissionVariables() = GMissionVariables();
        TerrainPreviewGLTest::TearDown();
    }

    // Draws the layout and reads the screen back.
    void Shoot(GLayout& layout, uint32 root, GImage& picture)
    {
        Platform::GDevice& device = *Engine->GetDevice();
        ASSERT_TRUE(Platform::Succeeded(device.BeginScene()));
        device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
        layout.Render(root);
        ASSERT_TRUE(ReadBackBuffer(device, picture));
    }

    // Logic frames until the queue's head is a started entry of the kind;
    // false when none comes within the frames.
    static bool RunUntilTheTVShows(GGameLogic& logic, uint32 kind, int32 frames)
    {
        for (int32 i = 0; i < frames; ++i)
        {
            logic.Update(2 * GGameLogic::kStepMicroseconds);
            if (logic.TVPool.GetCount() > 0 && logic.TVPool[0].Kind == kind && logic.TVPool[0].Started)
                return true;
        }
        return false;
    }
};
} // namespace

TEST_F(FieldReportGLTest, TheScriptFilmsTheCommanderThenShowsTheFilmDuringTheSweep)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    // The maps, movies and frame pictures the build made, the authored
    // units and models of the source tree.
    UseScratchSearchPaths(Dir, {kBuildData.c_str(), TESS_SOURCE_DIR "/data"});
    GLocalizer::Get().SetLanguage(0);
    InstallGameParts();
    // Its models go before the engine.
    auto prototypes = std::make_unique<GUnitPrototypeRegistry>(*engine);
    SetUnitPrototypes(prototypes.get());
    GLayout& layout = *engine->GetLayoutObject();
    uint32 root = 0;
    layout.AllocFrame(root, 640, 480, 0);
    GImage before, shot, sweep;
    int32 sweepFrames = 0;
    {
        GWorld world(0u, root, 0u, 0);
        GViewMissionLoad load;
        load.MapPath = MapContent::kScenarioMaps[0];
        std::string failure;
        ASSERT_TRUE(LoadMissionWorld(world, load, failure)) << failure;
        uint32 minimapSheet = 0, minimapFrame = 0, tvFrame = 0;
        GImage blank;
        blank.Create(PF_A8R8G8B8, 256, 256);
        std::memset(blank.Data, 0, size_t(blank.GetDataSize()));
        engine->CreateFontFromImage(minimapSheet, &blank);
        layout.CreateFrame(minimapFrame, GFrameKinds::KindMinimap, root, kMinimapLeft, kMinimapTop, 1, 1, 5);
        engine->LoadFont(tvFrame, "menu/panel/tv_frame.tga");
        ASSERT_NE(tvFrame, 0u);
        {
            GGameLogic logic(world, nullptr, nullptr, nullptr);
            GMission mission(world, logic, nullptr);
            std::string message;
            ASSERT_TRUE(mission.LoadScript(message)) << message;
            logic.InitMinimap(minimapSheet, minimapFrame, kMinimapSize, 256);
            logic.SetTVFrameImage(tvFrame);
            // North up, so that the sweep's line runs along a screen row.
            world.SetCameraAngles(0.0f, world.GetCamera().Pitch);
            logic.UpdatePerFrame(1.333f);
            ASSERT_NO_FATAL_FAILURE(Shoot(layout, root, before));

            // The commander's unit shot.
            ASSERT_TRUE(RunUntilTheTVShows(logic, kTVUnitShot, 1200));
            EXPECT_EQ(world.GetUnit(logic.TVPool[0].Unit)->ScriptID, GBaseString<char>("Commander"));
            logic.UpdatePerFrame(1.333f);
            ASSERT_EQ(logic.TVKind, int32(kTVUnitShot));
            ASSERT_NO_FATAL_FAILURE(Shoot(layout, root, shot));

            // The scouts' film, with the satellite called in the same step;
            // 40 logic frames into both.
            ASSERT_TRUE(RunUntilTheTVShows(logic, kTVMovie, 200));
            EXPECT_TRUE(logic.IsSatelliteSweepActive());
            logic.UpdatePerFrame(1.333f);
            for (int32 i = 0; i < 40; ++i)
            {
                logic.Update(2 * GGameLogic::kStepMicroseconds);
                logic.UpdatePerFrame(1.333f);
            }
            ASSERT_EQ(logic.TVKind, int32(kTVMovie));
            sweepFrames = logic.GetFrame() - logic.SatelliteStart;
            EXPECT_EQ(logic.SatelliteLead, kMinimapSize * sweepFrames / 160);
            ASSERT_NO_FATAL_FAILURE(Shoot(layout, root, sweep));
        }
        layout.DestroyFrame(minimapFrame);
        engine->ReleaseFont(minimapSheet);
        engine->ReleaseFont(tvFrame);
    }
    layout.FreeFrame(root);
    SetUnitPrototypes(nullptr);
    prototypes.reset();
    Stop();
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(shot.SaveTGA(TESS_BINARY_DIR "/pictures/field_report_unit_shot.tga", "FieldReportGLTest"));
    EXPECT_TRUE(sweep.SaveTGA(TESS_BINARY_DIR "/pictures/field_report_sweep.tga", "FieldReportGLTest"));

    // Before the report no window; during the shot the window's frame
    // round a picture of the commander's view, sky above ground.
    const uint32 frameBefore = ImagePixel(before, 5, 66 + 5);
    EXPECT_EQ(frameBefore, 0xFF202020u) << std::hex << frameBefore;
    const uint32 frameDuring = ImagePixel(shot, 5, 66 + 5);
    EXPECT_NE(frameDuring, 0xFF202020u) << std::hex << frameDuring;
    const uint32 top = ImagePixel(shot, kPictureLeft + 100, kPictureTop + 5);
    const uint32 bottom = ImagePixel(shot, kPictureLeft + 100, kPictureTop + 145);
    EXPECT_NE(top & 0xFFFFFFu, 0x202020u) << std::hex << top;
    EXPECT_NE(top, bottom) << "sky above the ground in the commander's view";

    // The film's picture: green grows across it and blue down it, red
    // counts its pictures.
    const int width = int(kScenarioTVClip.Width), height = int(kScenarioTVClip.Height);
    struct Spot
    {
        int X, Y;
    };
    for (const Spot spot : {Spot{10, 10}, Spot{190, 20}, Spot{30, 140}, Spot{180, 130}})
    {
        const uint32 pixel = ImagePixel(sweep, kPictureLeft + spot.X, kPictureTop + spot.Y);
        EXPECT_NEAR(Channel(pixel, 8), spot.X * 255 / (width - 1), 4) << spot.X << "," << spot.Y << std::hex << pixel;
        EXPECT_NEAR(Channel(pixel, 0), spot.Y * 255 / (height - 1), 4) << spot.X << "," << spot.Y << std::hex << pixel;
        EXPECT_LT(Channel(pixel, 16), int(kScenarioTVClip.Frames) + 4) << std::hex << pixel;
    }

    // The sweep's line: the minimap's row at the band's leading edge turns
    // greener than it was before the sweep; a row well below keeps its look.
    const int lead = kMinimapSize * sweepFrames / 160;
    const int lineY = kMinimapTop + lead - 1;
    const int x = kMinimapLeft + kMinimapSize / 2;
    const uint32 lineBefore = ImagePixel(before, x, lineY), lineDuring = ImagePixel(sweep, x, lineY);
    EXPECT_GT(Channel(lineDuring, 8), Channel(lineBefore, 8) + 20) << std::hex << lineBefore << " " << lineDuring;
    EXPECT_EQ(ImagePixel(sweep, x, lineY + 40), ImagePixel(before, x, lineY + 40));
}
