// The video and minimap frames on OpenGL: a picture of the generated menu
// movie drawn in a video frame reads back the movie's colours; a minimap
// with dots, an outline and a marker is drawn and saved as "minimap.tga"
// in the build tree for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BackBufferReadBack.h"
#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/Engine.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "tools/movies/MovieMaker.h"
#include "support/DisplaySkip.h"

namespace
{
class FixedClock : public GIVideoClock
{
public:
    void StartTime() override {}
    uint32 GetTimeMs() override { return 0; }
};

class FramesGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine = StartGLEngine(Dir, Units, Params, Failure);
        if (!Failure.empty())
            SKIP_WITHOUT_DISPLAY() << Failure;
        ASSERT_NE(Engine, nullptr);
        Device = Engine->GetDevice();
        Layout = Engine->GetLayoutObject();
        Layout->AllocFrame(Root, int(Params.ScreenWidth), int(Params.ScreenHeight), GFrame::KindPlain);
    }
    void TearDown() override
    {
        if (Engine != nullptr)
        {
            Layout->FreeFrame(Root);
            EngineInit::DestroyEngine();
        }
        GLogger::CloseLogFile();
    }

    uint32 Make(int kind, uint32 parent, int x, int y, int width, int height)
    {
        uint32 handle = 0;
        Layout->CreateFrame(handle, kind, parent, x, y, width, height, 5);
        return handle;
    }

    void BeginPass()
    {
        ASSERT_TRUE(Platform::Succeeded(Device->BeginScene()));
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020u, 1.0f, 0);
    }

    // The back buffer as 0xAARRGGBB values, row by row.
    void ReadBack(GImage& image) { ASSERT_TRUE(ReadBackBuffer(*Device, image)); }

    static uint32 Pixel(const GImage& image, int x, int y)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, image.Data + (size_t(y) * size_t(image.Width) + size_t(x)) * 4, 4);
        return pixel;
    }

    static bool Near(uint32 a, uint32 b, int tolerance)
    {
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            if (d > tolerance || d < -tolerance)
                return false;
        }
        return true;
    }

    TempDir Dir;
    const GRTTIUnits Units;
    GEngineStartParams Params;
    std::string Failure;
    GEngine* Engine = nullptr;
    Platform::GDevice* Device = nullptr;
    GLayout* Layout = nullptr;
    uint32 Root = 0;
};
} // namespace

TEST_F(FramesGLTest, AMoviePictureReadsBackInTheMoviesColours)
{
    // The movie the build made for the main menu.
    const std::string movie = std::string(TESS_BINARY_DIR) + "/data/movies/menu/menu.bik";
    ASSERT_TRUE(std::filesystem::exists(movie)) << movie;
    std::filesystem::create_directories(Dir / "movies/menu");
    std::filesystem::copy_file(movie, Dir / "movies/menu/menu.bik");

    FixedClock clock;
    GVideoFrame::SetClock(&clock);
    const uint32 frame = Make(GFrame::KindVideo, Root, 20, 10, 160, 120);
    Layout->SetColor(frame, 0x40FF0000u); // not applied to movies
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/menu/menu.bik"));
    ASSERT_EQ(Layout->UpdateVideo(frame), GVideoFrame::NewPicture);

    BeginPass();
    Layout->Render(Root);
    GImage image;
    ReadBack(image);
    ASSERT_NE(image.Data, nullptr);
    const int points[][2] = {{0, 0}, {40, 20}, {100, 30}, {159, 59}, {5, 110}, {150, 119}};
    for (const auto& p : points)
    {
        const uint32 expected = 0xFF000000u | MoviePatternPixel(0, uint32(p[0]), uint32(p[1]), 160, 120);
        EXPECT_TRUE(Near(Pixel(image, 20 + p[0], 10 + p[1]), expected, 1))
            << std::hex << Pixel(image, 20 + p[0], 10 + p[1]) << " for " << expected << " at " << std::dec << p[0]
            << ", " << p[1];
    }
    // Nothing outside the frame's rectangle.
    EXPECT_EQ(Pixel(image, 19, 10), 0xFF202020u);
    EXPECT_EQ(Pixel(image, 180, 129), 0xFF202020u);
    Layout->CloseVideo(frame);
    GVideoFrame::SetClock(nullptr);
}

TEST_F(FramesGLTest, AMinimapWithDotsAndAMarkerIsDrawn)
{
    GTimer timer;
    timer.StopTime();
    GTimerInstance = &timer;

    // A map picture of four coloured quarters.
    GImage map;
    map.Create(PF_A8R8G8B8, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const uint32 colour = x < 128 ? (y < 128 ? 0xFF2E6B2Eu : 0xFF6B5A2Eu) : (y < 128 ? 0xFF2E4E8Bu : 0xFF7A7A7Au);
            std::memcpy(map.Data + (size_t(y) * 256 + size_t(x)) * 4, &colour, 4);
        }
    uint32 sheet = 0;
    Engine->CreateFontFromImage(sheet, &map);
    // Twice the size through a scale frame.
    const uint32 scale = Make(GFrame::KindScale, Root, 40, 30, 344, 344);
    Layout->SetScaleSize(scale, 172, 172);
    const uint32 frame = Make(GFrame::KindMinimap, scale, 0, 0, 1, 1);
    Layout->SetImage(frame, sheet, 0);
    Layout->SetSize(frame, 172, 172);
    GIMinimapFrame& minimap = *Layout->GetMinimap(frame);
    minimap.SetViewSize(172, 172);
    minimap.SetAngle(0.4f);
    minimap.AddPoint(0, 0, 0xFFFF2020u);
    minimap.AddPoint(40, -30, 0xFFFFFF20u);
    minimap.AddPoint(-50, 45, 0xFF20FFFFu);
    const float corners[4][2] = {{-30, -20}, {25, -20}, {30, 20}, {-35, 20}};
    for (int i = 0; i < 4; ++i)
        minimap.SetViewCorner(i, corners[i][0], corners[i][1]);
    minimap.AddSectorMark(GVector2(20, 20), GVector2(60, 50));
    minimap.SetScanLineVisible(true);
    minimap.SetScanLine(120);
    minimap.AddMarker(-20, 30, 0xFFFFFFFFu);
    timer.AddOffset(500000);

    BeginPass();
    Layout->Render(Root);
    GImage image;
    ReadBack(image);
    ASSERT_NE(image.Data, nullptr);
    const std::string saved = std::string(TESS_BINARY_DIR) + "/minimap.tga";
    EXPECT_TRUE(image.SaveTGA(saved.c_str(), "FramesGLTest"));

    // The red dot at the centre: 2 x 2 screen pixels at scale 2. Its edges
    // lie on pixel centres, so which rows the fill rule gives it is the
    // device's; its size is not.
    const int cx = 40 + 172;
    const int cy = 30 + 172;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    for (int y = cy - 4; y <= cy + 4; ++y)
        for (int x = cx - 4; x <= cx + 4; ++x)
            if (Near(Pixel(image, x, y), 0xFFFF2020u, 2))
            {
                ++count;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(right - left, 1);
    EXPECT_EQ(bottom - top, 1);
    EXPECT_LE(std::abs(left - (cx - 1)), 1);
    EXPECT_LE(std::abs(top - (cy - 1)), 1);
    // Outside the frame: the clear colour.
    EXPECT_EQ(Pixel(image, 10, 10), 0xFF202020u);
    Layout->DestroyFrame(scale);
    Engine->ReleaseFont(sheet);
    GTimerInstance = nullptr;
}
