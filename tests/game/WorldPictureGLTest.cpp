// The world's weather on the generated terrain, drawn on OpenGL as `preview
// world` draws it: under "Default" and half-way through a 2-second blend to
// the foggy dusk. Seen low across the map, the far edge and the sky above
// it show the scene's fog colour, which the blend moves half-way from the
// default's blue-grey to the dusk's brown. The pictures go to
// build/pictures/world_default.tga and build/pictures/world_dusk_half.tga.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/terrain/TerrainPreviewData.h"
#include "game/world/base/Weather.h"
#include "tools/preview/PreviewKinds.h"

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

void ExpectNear(const Rgb& got, const Rgb& expected)
{
    EXPECT_NEAR(got.R, expected.R, 2);
    EXPECT_NEAR(got.G, expected.G, 2);
    EXPECT_NEAR(got.B, expected.B, 2);
}

using WorldPictureGL = TerrainPreviewGLTest;
} // namespace

TEST_F(WorldPictureGL, FarEdgeShowsTheBlendedFogColour)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    const GAWeather dusk = MakeDuskWeather();
    std::unique_ptr<GImage> plain(DrawWorldWeather(*engine, 320, 240, nullptr, 0));
    std::unique_ptr<GImage> half(DrawWorldWeather(*engine, 320, 240, &dusk, 20));
    Stop();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(half, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(plain->SaveTGA(TESS_BINARY_DIR "/pictures/world_default.tga", "WorldPictureGLTest"));
    EXPECT_TRUE(half->SaveTGA(TESS_BINARY_DIR "/pictures/world_dusk_half.tga", "WorldPictureGLTest"));

    // The default fog (206, 50, 60) is (0.3, 0.47, 0.6); the dusk's
    // (20, 55, 45) is (0.45, 0.285, 0.2025); half-way is their mean.
    const int top = 2;
    ExpectNear(At(*plain, plain->Width / 2, top), {76, 119, 153});
    ExpectNear(At(*half, half->Width / 2, top), {95, 96, 102});
    // The terrain itself fills the lower half.
    const Rgb ground = At(*half, half->Width / 2, half->Height * 3 / 4);
    EXPECT_GT(std::abs(ground.R - 95) + std::abs(ground.G - 96) + std::abs(ground.B - 102), 20);
}
