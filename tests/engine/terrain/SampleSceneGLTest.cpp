// The sample scene drawn on OpenGL as `preview scene sample` draws it, its
// flora left out: the models stand in the same sun and sky light as the
// ground beside them, and the default sky box fills the sky. The picture
// goes to build/pictures/scene_sample.tga.

#include <filesystem>
#include <string>

#include "engine/EngineGLTestSupport.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainPreviewData.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/skycontent/SkyContent.h"
#include "tools/terraincontent/TerrainContent.h"

namespace
{
constexpr int kWidth = 240, kHeight = 180;

// The brightness (r + g + b) of a 3 x 3 square around a pixel.
int Brightness(const GImage& image, int cx, int cy)
{
    int sum = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
        {
            const uint8* p = image.PixelAddress(x, y);
            sum += p[0] + p[1] + p[2];
        }
    return sum / 9;
}

class SampleSceneGL : public TerrainPreviewGLTest
{
protected:
    void SetUp() override
    {
        TerrainPreviewGLTest::SetUp();
        std::filesystem::create_directories(Dir / "models");
        for (const char* folder : {"units", "buildings", "preview"})
            std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/models/" + folder,
                                  Dir / (std::string("models/") + folder));
        std::string failure;
        ASSERT_TRUE(SkyContent::GenerateSkyContent(Dir.Path() + "/", &failure)) << failure;
    }

    // Where a point of the sample scene lands in the picture.
    struct Pixel
    {
        int X, Y;
    };
    Pixel Project(const GSampleSceneCamera& camera, const GVector3& point)
    {
        GViewport view(nullptr, 0, 0, kWidth, kHeight);
        view.SetProjection(camera.Fov, camera.Near, camera.Far);
        view.SetCamera(camera.Position, camera.Yaw, camera.Pitch, 0.0f);
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        view.ProjectToScreen(point, x, y, scale);
        return {int(x), int(y)};
    }
};
} // namespace

TEST_F(SampleSceneGL, ModelsTakeTheLightOfTheGroundAndTheSkyShows)
{
    GEngine* engine = Start();
    ASSERT_NE(engine, nullptr) << Failure;
    // The ground heights and the camera, from the same generated terrain.
    auto* scene = static_cast<GScene*>(engine->CreateScene(false));
    GTerrain* terrain = CreateGeneratedTerrain(*scene);
    const GSampleSceneCamera camera = GetSampleSceneCamera(*terrain);
    const float houseGround = terrain->GetFineHeight(kSampleHouseX, kSampleHouseZ);
    const float tankGround = terrain->GetFineHeight(kSampleTankX, kSampleTankZ);
    const float besideHouse = terrain->GetFineHeight(kSampleHouseX - 4.0f, kSampleHouseZ);
    const float besideTank = terrain->GetFineHeight(kSampleTankX - 3.0f, kSampleTankZ);
    scene->DestroyTerrain();
    scene->Release();

    GImage* image = DrawSampleScene(*engine, kWidth, kHeight, false);
    ASSERT_NE(image, nullptr);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image->SaveTGA(TESS_BINARY_DIR "/pictures/scene_sample.tga", "SampleSceneGLTest"));

    // The sun comes from -x, -z and above: the roof's slope facing -x and
    // the tank's top take it as the sand beside them does. Each one's share
    // of its own colour (r + g + b of the authored material or the ground
    // layer) is compared: drawn from inside, their faces turned away, the
    // models kept about a tenth of the sand's share; lit alike, the roof
    // keeps about 0.85 of it and the tank's top, whose darker rims the
    // picture's small scale blends in, about 0.55.
    const int sand = int((kGroundKindColours[3] >> 16) & 0xFF) + int((kGroundKindColours[3] >> 8) & 0xFF) +
                     int(kGroundKindColours[3] & 0xFF);
    struct Case
    {
        const char* What;
        GVector3 Lit, Ground;
        int Colour; // r + g + b of the model's material
    };
    const Case cases[] = {
        {"roof", GVector3(kSampleHouseX - 1.1f, houseGround + 2.6f, kSampleHouseZ),
         GVector3(kSampleHouseX - 4.0f, besideHouse, kSampleHouseZ), 150 + 50 + 40},
        {"tank", GVector3(kSampleTankX, tankGround + 0.9f, kSampleTankZ),
         GVector3(kSampleTankX - 3.0f, besideTank, kSampleTankZ), 100 + 105 + 70},
    };
    for (const Case& c : cases)
    {
        const Pixel lit = Project(camera, c.Lit), ground = Project(camera, c.Ground);
        ASSERT_TRUE(lit.X > 1 && lit.X < kWidth - 2 && lit.Y > 1 && lit.Y < kHeight - 2) << c.What;
        ASSERT_TRUE(ground.X > 1 && ground.X < kWidth - 2 && ground.Y > 1 && ground.Y < kHeight - 2) << c.What;
        const int model = Brightness(*image, lit.X, lit.Y), floor = Brightness(*image, ground.X, ground.Y);
        const double ratio = (double(model) / c.Colour) / (double(floor) / sand);
        EXPECT_GT(ratio, 0.4) << c.What << " at (" << lit.X << ", " << lit.Y << ") " << model << ", sand at ("
                              << ground.X << ", " << ground.Y << ") " << floor;
        EXPECT_LT(ratio, 1.3) << c.What << ": light counted twice";
    }

    // Above the hills: the sky box's blue, not the fog colour of the clear.
    const uint8* sky = image->PixelAddress(4, 2);
    const int fog[3] = {198, 178, 158}; // b, g, r of the fog colour
    EXPECT_GT(std::abs(sky[0] - fog[0]) + std::abs(sky[1] - fog[1]) + std::abs(sky[2] - fog[2]), 30);
    EXPECT_GT(int(sky[0]), int(sky[2]) + 20) << "the sky is blue";
    delete image;
}
