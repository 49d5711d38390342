// The model preview on the OpenGL back end: the authored vehicle drawn with
// its two materials, its silhouette where the source's vertices project.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/model/ModelPreview.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PModel.h"
#include "support/DisplaySkip.h"

TEST(ModelPreviewGLTest, VehicleSilhouetteFillsItsProjectedBounds)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "models");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/models/preview", dir / "models/preview",
                          std::filesystem::copy_options::recursive);
    GLTestEngine started(dir);
    if (!started.Failure.empty())
        SKIP_WITHOUT_DISPLAY() << started.Failure;
    ASSERT_NE(started.Engine, nullptr);
    GEngine* engine = started.Engine;

    uint32 handle = 0;
    ASSERT_NE(engine->LoadModelPrototype(handle, "models/preview/buggy.4dp", 1.0f, nullptr, 0, false), 0u);
    const GPModel& model = *engine->GetModelPrototype(handle);
    EXPECT_GE(model.CollisionNode, 0);
    constexpr uint32 width = 256, height = 192;
    GModelPreviewView view;
    GImage* image = CreateModelPreview(*engine, handle, width, height, &view);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width, int32(width));
    ASSERT_EQ(image->Height, int32(height));

    // The drawn nodes' source vertices, placed as the scene places them
    // (Y and Z swapped, scale 1), through the preview's view.
    G4DPModel source;
    ASSERT_TRUE(GRTTI::LoadVariablesAsText((dir / "models/preview/buggy.4dp").c_str(), source, started.Units));
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const G4DPNode& node : source.Nodes)
    {
        if (node.Mesh == nullptr || node.Name[0] == '*' || node.Name[0] == '#')
            continue;
        for (const GPoint3& p : node.Mesh->Vertices)
        {
            const GVector3 world = node.LocalNodeMatrixRemnant.TransformPoint(p);
            const GVector3 pixel = view.Project(GVector3(world.x, world.z, world.y));
            x0 = std::min(x0, pixel.x);
            x1 = std::max(x1, pixel.x);
            y0 = std::min(y0, pixel.y);
            y1 = std::max(y1, pixel.y);
        }
    }
    ASSERT_GT(x1 - x0, 0.5f * width);

    int sx0 = int(width), sx1 = -1, sy0 = int(height), sy1 = -1;
    int bodyPixels = 0, wheelPixels = 0;
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x)
        {
            const uint32 pixel = ImagePixel(*image, x, y);
            if (pixel == kModelPreviewBackground)
                continue;
            sx0 = std::min(sx0, x);
            sx1 = std::max(sx1, x);
            sy0 = std::min(sy0, y);
            sy1 = std::max(sy1, y);
            const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
            if (r > g + 40 && r > b + 60)
                ++bodyPixels;
            else if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r < 100)
                ++wheelPixels;
        }
    // A pixel is covered when its centre (+0.5) is inside.
    EXPECT_NEAR(float(sx0) + 0.5f, x0, 1.0f);
    EXPECT_NEAR(float(sx1) + 0.5f, x1, 1.0f);
    EXPECT_NEAR(float(sy0) + 0.5f, y0, 1.0f);
    EXPECT_NEAR(float(sy1) + 0.5f, y1, 1.0f);
    // Both materials show, the textured body over most of the picture.
    EXPECT_GT(bodyPixels, int(width * height / 8));
    EXPECT_GT(wheelPixels, int(width * height / 100));
    // The corners of the projected bounds are outside the vehicle's outline.
    EXPECT_EQ(ImagePixel(*image, sx0, sy0), kModelPreviewBackground);
    EXPECT_EQ(ImagePixel(*image, sx1, sy0), kModelPreviewBackground);

    delete image;
    EXPECT_EQ(CreateModelPreview(*engine, handle + 100, width, height), nullptr);
    engine->ReleaseModelPrototype(handle);
    engine->CleanupModelPrototypes();
    EngineInit::DestroyEngine();
}
