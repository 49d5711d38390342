// The authored skirmish map drawn on OpenGL as `preview map` draws it: the
// loaded world's terrain from above with the map's tile layers and the
// placed units in their sides' colours, the map's own preview beside it, and
// the whole scene from above (roads, the lake, doodads). The picture goes to
// build/pictures/map_preview.tga.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/terrain/TerrainPreviewData.h"
#include "game/BuildMapsCopy.h"
#include "tools/mapcontent/MapContent.h"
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

using MapPreviewGL = TerrainPreviewGLTest;
} // namespace

TEST_F(MapPreviewGL, TerrainShowsTheMapsLayersBesideItsOwnPreview)
{
    // The doodads and the lake's water the map places, authored and made
    // by the build.
    for (const char* folder : {"objects", "workshop", "water"})
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder,
                              std::filesystem::copy_options::recursive);
    std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/water", Dir / "water",
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(CopyBuildMaps(Dir));
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    constexpr int kSide = 256; // one pixel per cell; z grows upwards
    GImage* picture = DrawMapPreview(*engine, MapContent::kSkirmishMap, kSide);
    Stop();
    ASSERT_NE(picture, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture->SaveTGA(TESS_BINARY_DIR "/pictures/map_preview.tga", "MapPreviewGLTest"));
    ASSERT_EQ(picture->Width, 3 * kSide);

    // Grass by the first base, dirt in the river valley and the lake
    // basin, rock on the central hill.
    const Rgb grass = At(*picture, 30, kSide - 30);
    EXPECT_GT(grass.G, grass.R + 20) << grass.R << " " << grass.G << " " << grass.B;
    const Rgb valley = At(*picture, 69, kSide - 128);
    EXPECT_GT(valley.R, valley.G) << valley.R << " " << valley.G << " " << valley.B;
    const Rgb basin = At(*picture, 180, kSide - 150);
    EXPECT_GT(basin.R, basin.G) << basin.R << " " << basin.G << " " << basin.B;
    const Rgb hill = At(*picture, 128, kSide - 128);
    EXPECT_LT(std::abs(hill.R - hill.G), 30) << hill.R << " " << hill.G << " " << hill.B;

    // The map's own preview: the lake and the river as water, the ground
    // green, at the same places.
    const Rgb lake = At(*picture, kSide + 180, kSide - 150);
    EXPECT_GT(lake.B, lake.R + 60);
    const Rgb river = At(*picture, kSide + 69, kSide - 128);
    EXPECT_GT(river.B, river.G);
    const Rgb field = At(*picture, kSide + 30, kSide - 30);
    EXPECT_GT(field.G, field.B + 30);

    // Each side's tank, twelve cells from its base towards the middle, in
    // its side's colour; the carried soldiers leave no mark of their own.
    const auto pixel = [&](int x, int y)
    {
        uint32 value = 0;
        std::memcpy(&value, picture->PixelAddress(x, y), 4);
        return value;
    };
    EXPECT_EQ(pixel(48, kSide - 48), PreviewSideColour(0));
    EXPECT_EQ(pixel(208, kSide - 208), PreviewSideColour(1));
    EXPECT_NE(PreviewSideColour(0), PreviewSideColour(1));
    // The scene from above: the junction's asphalt grey, the lake's water
    // over the basin's dirt, and the dark crowns of the trees by the river.
    const int scene = 2 * kSide;
    const Rgb junction = At(*picture, scene + 150, kSide - 100);
    EXPECT_LT(std::abs(junction.R - junction.G) + std::abs(junction.G - junction.B), 12)
        << junction.R << " " << junction.G << " " << junction.B;
    EXPECT_LT(junction.G, 100);
    const Rgb water = At(*picture, scene + 180, kSide - 150);
    EXPECT_GT(water.G, water.R + 10) << water.R << " " << water.G << " " << water.B;
    EXPECT_LT(water.R + 30, basin.R) << water.R << " " << water.G << " " << water.B;
    int darkest = 3 * 255;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
        {
            const Rgb p = At(*picture, scene + 100 + dx, kSide - 160 + dy);
            darkest = std::min(darkest, p.R + p.G + p.B);
        }
    const Rgb meadow = At(*picture, scene + 30, kSide - 30);
    EXPECT_LT(darkest * 2, meadow.R + meadow.G + meadow.B);
    delete picture;
}
