// The generated terrain drawn from above on OpenGL, as `preview terrain`
// draws it: each ground layer shows its colour where it weighs 1, and the
// flora changes the picture only within its 100-unit reach of the camera,
// thinning towards it.
// The picture goes to build/pictures/terrain_preview.tga, a close-up of
// flora on grass to build/pictures/terrain_flora_closeup.tga.

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/EngineGLTestSupport.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/terraincontent/TerrainContent.h"

namespace
{
struct Rgb
{
    int R, G, B;
};

Rgb At(const GImage& image, int x, int y)
{
    const uint8* p = image.PixelAddress(x, y);
    return {p[2], p[1], p[0]};
}

// The mean colour of a 5 x 5 square.
Rgb Mean(const GImage& image, int cx, int cy)
{
    int r = 0, g = 0, b = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x)
        {
            const Rgb c = At(image, x, y);
            r += c.R, g += c.G, b += c.B;
        }
    return {r / 25, g / 25, b / 25};
}

// A grass patch inside the flora's reach of the close-up camera.
constexpr float kCloseUpX = 115.0f;
constexpr float kCloseUpZ = 175.0f;

int Difference(const GImage& a, const GImage& b, int x, int y)
{
    const Rgb p = At(a, x, y), q = At(b, x, y);
    return std::abs(p.R - q.R) + std::abs(p.G - q.G) + std::abs(p.B - q.B);
}
using TerrainPreviewGL = TerrainPreviewGLTest;
} // namespace

TEST_F(TerrainPreviewGL, LayersShowTheirColoursAndFloraStandsNearTheCamera)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    constexpr int kSide = 256; // one pixel per cell
    GImage* withFlora = DrawTerrainPreview(*engine, kSide, true);
    GImage* bare = DrawTerrainPreview(*engine, kSide, false);
    Stop();
    ASSERT_NE(withFlora, nullptr);
    ASSERT_NE(bare, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(withFlora->SaveTGA(TESS_BINARY_DIR "/pictures/terrain_preview.tga", "TerrainPreviewGLTest"));

    // Row y shows z = 255 - y. Outside the flora's reach, where one layer
    // weighs 1: grass (12, 12), dirt in the patch at (48, 48) ... which is
    // inside the reach, so it is read from the bare picture; sand in the
    // valley (8, 128); snow on the big hill top (170, 215).
    const Rgb grass = Mean(*withFlora, 12, 255 - 12);
    EXPECT_GT(grass.G, grass.R + 20);
    EXPECT_GT(grass.G, grass.B + 40);
    const Rgb dirt = Mean(*bare, 48, 255 - 48);
    EXPECT_GT(dirt.R, dirt.G + 10);
    EXPECT_GT(dirt.G, dirt.B + 5);
    const Rgb sand = Mean(*withFlora, 6, 255 - 128);
    EXPECT_GT(sand.R, sand.B + 40);
    EXPECT_GT(sand.G, sand.B + 30);
    const Rgb snow = Mean(*bare, 170, 255 - 215);
    EXPECT_GT(snow.R, 170);
    EXPECT_GT(snow.B, 170);
    EXPECT_LT(std::abs(snow.R - snow.B), 40);

    // Flora: within 60 cells of the centre a good share of the pixels
    // change; it thins towards its reach (shrinking into the ground from 70
    // cells on), so the disc has no hard edge; beyond 100 no pixel changes.
    // (Tufts of the old size covered most of the ground seen from above, a
    // disc of noise over grass, sand and snow alike.)
    int nearChanged = 0, nearCount = 0, edgeChanged = 0, edgeCount = 0, farChanged = 0, farCount = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float d = std::hypot(float(x) - 128.0f, float(255 - y) - 128.0f);
            const bool changed = Difference(*withFlora, *bare, x, y) > 24;
            if (d < 60.0f)
                ++nearCount, nearChanged += changed ? 1 : 0;
            else if (d > 88.0f && d < 98.0f)
                ++edgeCount, edgeChanged += changed ? 1 : 0;
            else if (d > 102.0f)
                ++farCount, farChanged += changed ? 1 : 0;
        }
    EXPECT_GT(nearChanged, nearCount / 10) << "of " << nearCount;
    EXPECT_LT(double(edgeChanged) / edgeCount, 0.5 * double(nearChanged) / nearCount)
        << edgeChanged << " of " << edgeCount << " at the edge, " << nearChanged << " of " << nearCount << " near";
    EXPECT_EQ(farChanged, 0) << "of " << farCount;
    delete withFlora;
    delete bare;
}

// Flora stands in the same sunlight as the ground under it. Seen close from
// above (about 43 pixels a cell), the pixels the tufts change keep between
// 0.5 and 1.2 of the bare ground's brightness: the tuft's blades are about
// 0.7 as bright as the grass layer's image and take the same sun and sky
// light, so about 0.67 is expected. A model whose normals are lost draws
// black blades (about 0.27 here, the ground showing through their edges);
// light counted twice would pass 1.2.
TEST_F(TerrainPreviewGL, FloraIsLitLikeTheGroundItStandsOn)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    constexpr int kSide = 128;
    GImage* withFlora = DrawTerrainCloseUp(*engine, kSide, true, kCloseUpX, kCloseUpZ, 3.0f);
    GImage* bare = DrawTerrainCloseUp(*engine, kSide, false, kCloseUpX, kCloseUpZ, 3.0f);
    Stop();
    ASSERT_NE(withFlora, nullptr);
    ASSERT_NE(bare, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(withFlora->SaveTGA(TESS_BINARY_DIR "/pictures/terrain_flora_closeup.tga", "TerrainPreviewGLTest"));
    long floraSum = 0, groundSum = 0;
    int covered = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            if (Difference(*withFlora, *bare, x, y) <= 24)
                continue;
            const Rgb f = At(*withFlora, x, y), g = At(*bare, x, y);
            floraSum += f.R + f.G + f.B;
            groundSum += g.R + g.G + g.B;
            ++covered;
        }
    ASSERT_GT(covered, kSide * kSide / 10) << "the close-up shows too little flora";
    const double ratio = double(floraSum) / double(groundSum);
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 1.2);
    delete withFlora;
    delete bare;
}

// Clouds on: their shadow falls on the sunlit ground. The cloud image is
// grey (0.55) in its left half and clear in its right, stretched over the
// 256 cells along x, so the ground at x = 60 lies under cloud and at x = 190
// under clear sky (the sun's slant shifts that by well under 30 cells on
// this terrain). The scene's own cloud values (those of the weather's
// default cloud amount) let the cloud take 0.45 of the sun's light: about
// 0.7 of the ground's brightness stays, the sky's light being untouched.
// The picture goes to build/pictures/terrain_cloud_shadow.tga.
TEST_F(TerrainPreviewGL, CloudShadowsDarkenTheSunlitGround)
{
    GImage cloudImage;
    cloudImage.Create(PF_A8R8G8B8, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8 v = x < 4 ? 140 : 255;
            uint8* p = cloudImage.PixelAddress(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    ASSERT_TRUE(cloudImage.SaveTGA((Dir / "preview_clouds.tga").c_str(), "test"));
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    constexpr int kSide = 256;
    const int option = engine->GetOption(kCloudShadows);
    // 8 texels over 256 cells: texture units per texel width 8 / 256.
    GImage* cloudy = DrawTerrainUnderClouds(*engine, kSide, "preview_clouds.tga", 8.0f / 256.0f);
    GImage* clear = DrawTerrainPreview(*engine, kSide, false);
    EXPECT_EQ(engine->GetOption(kCloudShadows), option) << "the picture leaves the option as it found it";
    Stop();
    ASSERT_NE(cloudy, nullptr);
    ASSERT_NE(clear, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(cloudy->SaveTGA(TESS_BINARY_DIR "/pictures/terrain_cloud_shadow.tga", "TerrainPreviewGLTest"));

    auto brightness = [](const Rgb& c) { return c.R + c.G + c.B; };
    const Rgb shadowed = Mean(*cloudy, 60, 255 - 12), shadowedBare = Mean(*clear, 60, 255 - 12);
    const Rgb sunlit = Mean(*cloudy, 190, 255 - 12), sunlitBare = Mean(*clear, 190, 255 - 12);
    EXPECT_LT(brightness(shadowed), brightness(sunlit) * 9 / 10);
    const double kept = double(brightness(shadowed)) / double(brightness(shadowedBare));
    EXPECT_GT(kept, 0.55);
    EXPECT_LT(kept, 0.85);
    EXPECT_NEAR(brightness(sunlit), brightness(sunlitBare), 6);
    delete cloudy;
    delete clear;
}
