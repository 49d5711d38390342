// The generated terrain's surface features drawn on OpenGL as `preview
// terrain` draws them: a crater laid into the parcel blocks (static decal),
// a scorch mark projected every frame (dynamic decal) and a track. Each
// must darken the grass it lies on, and the grass beside it must stay as
// it was. The picture goes to build/pictures/terrain_decals.tga.

#include <filesystem>

#include "engine/EngineGLTestSupport.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/terraincontent/TerrainContent.h"

namespace
{
constexpr int kSide = 512; // two pixels per cell

struct Rgb
{
    int R, G, B;
    int Sum() const { return R + G + B; }
};

// The mean colour of the 3 x 3 pixels around cell (x, z); row y shows
// z = 255.75 - y / 2.
Rgb AtCell(const GImage& image, float x, float z)
{
    const int cx = int(x * 2.0f), cy = kSide - 1 - int(z * 2.0f);
    int r = 0, g = 0, b = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int px = cx - 1; px <= cx + 1; ++px)
        {
            const uint8* p = image.PixelAddress(px, y);
            r += p[2], g += p[1], b += p[0];
        }
    return {r / 9, g / 9, b / 9};
}
} // namespace

TEST(TerrainDecalsGL, StaticAndDynamicDecalsAndATrackDarkenTheGrass)
{
    TempDir dir;
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", dir / "shaders");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/tiles", dir / "tiles");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/decals", dir / "decals");
    GImage image;
    for (int kind = 0; kind < kGroundKinds; ++kind)
        for (int variant = 1; variant <= 2; ++variant)
        {
            const std::string name = std::string(kGroundKindNames[kind]) + "_" + std::to_string(variant);
            if (std::filesystem::exists(dir / ("tiles/" + name + ".mat")))
            {
                MakeLayerImage(image, kind, variant, 64);
                ASSERT_TRUE(image.SaveTGA((dir / ("tiles/" + name + ".tga")).c_str(), "test"));
            }
        }
    std::string failure;
    ASSERT_TRUE(GenerateDecalContent(dir.Path(), &failure)) << failure;

    const GRTTIUnits units;
    GEngineStartParams params;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    ASSERT_NE(engine, nullptr) << failure;
    GImage* picture = DrawTerrainPreview(*engine, kSide, false);
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    ASSERT_NE(picture, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture->SaveTGA(TESS_BINARY_DIR "/pictures/terrain_decals.tga", "TerrainDecalsGLTest"));

    const Rgb grass = AtCell(*picture, 30.0f, 80.0f);
    EXPECT_GT(grass.G, grass.R + 20) << "the grass between the features";
    const struct
    {
        const char* Name;
        float X, Z;
    } marks[] = {
        {"crater (static decal)", float(kPreviewCrater.X), float(kPreviewCrater.Z)},
        {"scorch (dynamic decal)", float(kPreviewScorch.X), float(kPreviewScorch.Z)},
        {"track", float(kPreviewTrack.X), float(kPreviewTrack.Z0 + kPreviewTrack.Z1) / 2.0f},
    };
    for (const auto& mark : marks)
    {
        const Rgb inside = AtCell(*picture, mark.X, mark.Z);
        const Rgb beside = AtCell(*picture, mark.X + 5.0f, mark.Z);
        EXPECT_LT(inside.Sum() * 3, beside.Sum() * 2) << mark.Name << ": " << inside.R << "," << inside.G << ","
                                                      << inside.B << " beside " << beside.R << "," << beside.G
                                                      << "," << beside.B;
        EXPECT_GT(beside.G, beside.R + 20) << mark.Name << ": grass beside it";
    }
    delete picture;
}
