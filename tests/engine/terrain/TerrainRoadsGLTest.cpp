// The generated terrain's roads drawn on OpenGL, as `preview terrain` draws
// them: asphalt where the two roads and the junction lie, grass beside
// them. The picture goes to build/pictures/terrain_roads.tga.

#include <algorithm>
#include <filesystem>

#include "engine/EngineGLTestSupport.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
constexpr int kSide = 512; // two pixels per cell

struct Rgb
{
    int R, G, B;
};

// The mean colour of n pixels from cell (x, z) on, stepping along x or z.
Rgb Mean(const GImage& image, float x, float z, int n, bool alongX)
{
    int r = 0, g = 0, b = 0;
    for (int i = 0; i < n; ++i)
    {
        const int px = int(2.0f * x) + (alongX ? i : 0);
        const int py = kSide - 1 - (int(2.0f * z) + (alongX ? 0 : i));
        const uint8* p = image.PixelAddress(px, py);
        r += p[2], g += p[1], b += p[0];
    }
    return {r / n, g / n, b / n};
}

bool IsAsphalt(const Rgb& c)
{
    const int high = std::max({c.R, c.G, c.B}), low = std::min({c.R, c.G, c.B});
    return high - low < 30 && high > 25 && high < 150;
}

bool IsGrass(const Rgb& c)
{
    return c.G > c.R + 20 && c.G > c.B + 30;
}
using TerrainRoadsGL = TerrainPreviewGLTest;
} // namespace

TEST_F(TerrainRoadsGL, RoadsAndTheJunctionLieOnTheGround)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    GImage* image = DrawTerrainPreview(*engine, kSide, false);
    Stop();
    ASSERT_NE(image, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image->SaveTGA(TESS_BINARY_DIR "/pictures/terrain_roads.tga", "TerrainRoadsGLTest"));

    const float jx = kPreviewJunctionX, jz = kPreviewJunctionZ;
    struct Case
    {
        const char* Where;
        float X, Z;
        bool AlongX;
        bool Asphalt;
    } cases[] = {
        // One cell off the centre line, clear of the lines painted on it.
        {"road along x", 44.0f, jz - 1.0f, true, true},
        {"road along x, other side", 60.0f, jz + 0.75f, true, true},
        {"junction", jx + 1.0f, jz + 1.0f, true, true},
        {"road along z", jx + 1.0f, 64.0f, false, true},
        // Grass four cells beside the roads, and before the first road's
        // start (its cap ends a cell after it).
        {"beside the road along x", 44.0f, jz + 5.0f, true, false},
        {"beside the road along z", jx - 6.0f, 64.0f, false, false},
        {"before the road's start", 18.0f, jz - 1.0f, true, false},
    };
    for (const Case& c : cases)
    {
        const Rgb colour = Mean(*image, c.X, c.Z, 5, c.AlongX);
        if (c.Asphalt)
            EXPECT_TRUE(IsAsphalt(colour))
                << c.Where << ": " << colour.R << "," << colour.G << "," << colour.B;
        else
            EXPECT_TRUE(IsGrass(colour)) << c.Where << ": " << colour.R << "," << colour.G << "," << colour.B;
    }
    delete image;
}
