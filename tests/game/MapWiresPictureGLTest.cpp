// The skirmish map's power wires and its river drawn on OpenGL: a close
// view from above of the span between the first two poles (both wires dark
// over the ground) beside a view of the river's bend (its water over the
// valley's bed, all along its course through the view). The picture goes to
// build/pictures/map_wires_river.tga.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/2d/Layout.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "game/BuildMapsCopy.h"
#include "game/entities/EntityArchive.h"
#include "game/world/base/World.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
constexpr int kSide = 256;

int Brightness(const GImage& image, int x, int y)
{
    const uint8* p = image.PixelAddress(x, y);
    return p[0] + p[1] + p[2];
}

using MapWiresPictureGL = TerrainPreviewGLTest;
} // namespace

TEST_F(MapWiresPictureGL, TheWiresBetweenThePolesAndTheRiversWaterShow)
{
    for (const char* folder : {"objects", "workshop", "water"})
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder,
                              std::filesystem::copy_options::recursive);
    for (const char* folder : {"water", "wire"})
        std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/" + folder, Dir / folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    ASSERT_TRUE(CopyBuildMaps(Dir));
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    uint32 root = 0;
    engine->GetLayoutObject()->AllocFrame(root, kSide, kSide, 0);
    GImage* wires = nullptr;
    GImage* river = nullptr;
    float riverGround = 0.0f, riverWater = 0.0f;
    {
        GWorld world(0u, root, 0u, 0);
        GImage* ground = DrawMapGround(*engine, world, MapContent::kSkirmishMap, 64);
        ASSERT_NE(ground, nullptr);
        delete ground;
        // Straight down, 15 above the ground half-way between the poles at
        // (158, 120) and (158, 140), whose arms hold the wires 5.5 up.
        const float down = 1.5707964f;
        const float poleGround = world.GetGroundHeight(158.0f, 130.0f);
        wires = GetWorldScene()->RenderViewToImage(kSide, kSide, GVector3(158.0f, poleGround + 15.0f, 130.0f), 0.0f,
                                                   down, 0.76f, 0.5f, 100.0f);
        // The river's middle node, seen from 40 above.
        riverGround = world.GetGroundHeight(65.4f, 136.0f);
        riverWater = world.GetWaterHeight(65.4f, 136.0f);
        river = GetWorldScene()->RenderViewToImage(kSide, kSide, GVector3(65.4f, riverWater + 40.0f, 136.0f), 0.0f,
                                                   down, 0.76f, 1.0f, 200.0f);
    }
    engine->GetLayoutObject()->FreeFrame(root);
    Stop();
    ASSERT_NE(wires, nullptr);
    ASSERT_NE(river, nullptr);
    GImage picture;
    picture.Create(PF_A8R8G8B8, 2 * kSide, kSide);
    picture.Blit(0, 0, kSide, kSide, *wires, 0, 0);
    picture.Blit(kSide, 0, kSide, kSide, *river, 0, 0);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture.SaveTGA(TESS_BINARY_DIR "/pictures/map_wires_river.tga", "MapWiresPictureGLTest"));

    // Across the middle row (x to the right, z up): the ground is even, and
    // each wire, about 18 pixels either side of the centre (the arms 0.53
    // either side of the pole, 9.5 below the camera), is much darker.
    const int row = kSide / 2;
    std::vector<int> across;
    for (int x = 0; x < kSide; ++x)
        across.push_back(Brightness(*wires, x, row));
    std::vector<int> sorted = across;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    for (int side : {-1, 1})
    {
        int darkest = 3 * 255;
        for (int d = 6; d <= 60; ++d)
            darkest = std::min(darkest, across[size_t(kSide / 2 + side * d)]);
        EXPECT_LT(darkest * 2, median) << "side " << side << ": darkest " << darkest << ", ground " << median;
    }
    // Between them, under the pole's line, only ground.
    EXPECT_GT(across[kSide / 2] * 3, median * 2) << across[kSide / 2] << ", ground " << median;

    // The river: water over its bed at the node, its colour the lake's
    // green-blue rather than the valley's dirt; dry ground far to the west.
    EXPECT_LT(riverGround + 1.0f, riverWater);
    const uint8* water = river->PixelAddress(kSide / 2, kSide / 2);
    EXPECT_GT(int(water[1]), int(water[2]) + 10) << int(water[2]) << " " << int(water[1]) << " " << int(water[0]);
    // Water all along the river's course through the view, from the node
    // (58.6, 153) through the middle one to (73, 119), 8 pixels a unit:
    // no dry band of the bed across it where the drawn rows change width.
    for (float z = 151.0f; z >= 121.0f; z -= 2.0f)
    {
        const float t = z >= 136.0f ? (153.0f - z) / 17.0f : (136.0f - z) / 17.0f;
        const float x = z >= 136.0f ? 58.6f + 6.8f * t : 65.4f + 7.6f * t;
        const int px = int(std::lround(kSide / 2 + (x - 65.4f) * 8.0f));
        const int py = int(std::lround(kSide / 2 - (z - 136.0f) * 8.0f));
        const uint8* p = river->PixelAddress(px, py);
        EXPECT_GT(int(p[1]), int(p[2]) + 10) << "z " << z << ": " << int(p[2]) << " " << int(p[1]) << " " << int(p[0]);
    }
    delete wires;
    delete river;
}
