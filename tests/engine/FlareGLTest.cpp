// A lens flare on OpenGL under the offscreen driver: an orange flare from
// an effect file with the project's spark sheet, drawn where its point is
// visible and gone once the point is hidden (the depth buffer cleared to
// the near plane stands for whatever covers it). The first hidden frame
// still shows it: the visibility comes from the previous frame's query.
// The picture goes to build/pictures/flare.tga.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EffectSceneGLFixture.h"
#include "core/imagelib/Image.h"
#include "engine/effect/Effect.h"
#include "engine/effect/FlareEffect.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"
#include "platform/Device.h"
#include "support/TempDir.h"

namespace
{
constexpr uint32 kFlareGLSize = 128;

const char* const kFlareGLEffect =
    "{\nstruct GPEffectComponent*[] Components = 1\n{\nGPFlareEffect\n{\n"
    "string EffectName = \"glare\";\nint Layer = 3;\nfloat Duration = 0;\n"
    "string Flare = \"effects_data/particle_spark.par\";\ncolor Color = {1, 0.6, 0.2, 1};\n"
    "struct GPCurveScalar* Size = GPCurveLinearScalar { int LoopStart = -1; int LoopEnd = -1; "
    "struct GPCurveScalarKey[] Keys = 1 { { float Time = 0; float Value = 48; } }; };\n"
    "}\n};\n}\n";

class FlareGLTest : public EffectSceneGLTest
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects_data", Dir / "effects_data");
        std::filesystem::create_directories(Dir / "effects");
        StartEffectEngine(kFlareGLSize);
        ASSERT_NE(Engine, nullptr);
        Scene = static_cast<GScene*>(Engine->CreateScene(false));
        ASSERT_NE(Scene, nullptr);
        Scene->SetClock([] { return 0.0; });
    }
    // One scene frame of a tenth of a second over a depth buffer cleared
    // to depth; the picture it leaves.
    void Frame(GViewport& view, float depth, std::unique_ptr<GImage>& image)
    {
        Scene->AdvanceSceneTime(100000);
        Scene->PrepareFrame(&view);
        ASSERT_EQ(Engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                             0xFF000000u, depth, 0),
                  D3D_OK);
        Scene->RenderViewport(&view);
        image = std::make_unique<GImage>();
        Target.Read(*image);
    }
    static uint32 PixelAt(GImage& image, int x, int y)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(x, y), 4);
        return pixel;
    }
    static int Channel(uint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

    uint32 Prototype = 0;
};
} // namespace

TEST_F(FlareGLTest, AFlareShowsWhereItsPointIsVisibleAndGoesWhenHidden)
{
    std::ofstream(Dir / "effects/glare.fx") << kFlareGLEffect;
    Engine->LoadEffectPrototype(Prototype, "effects/glare.fx");
    ASSERT_NE(Prototype, 0u);
    Prototypes.push_back(Prototype);
    GIEffect* effect = Scene->StartEffect(Prototype, GVector3(0.0f, 0.0f, 0.0f), GVector3(0.0f, 1.0f, 0.0f), 0.0f);
    ASSERT_NE(effect, nullptr);
    auto* live = static_cast<GEffect*>(effect);
    auto* flare = static_cast<GFlareEffect*>(live->Components[live->Components.FindNextUsed(-1)]);

    GViewport view(nullptr, 0, 0, int(kFlareGLSize), int(kFlareGLSize));
    view.SetProjection(1.5707964f, 0.5f, 300.0f);
    view.SetCamera(GVector3(0.0f, 0.0f, -10.0f), 0.0f, 0.0f, 0.0f);
    float cx = 0.0f, cy = 0.0f, scale = 0.0f;
    view.ProjectToScreen(GVector3(0.0f, 0.0f, 0.0f), cx, cy, scale);
    ASSERT_GT(scale, 0.0f);
    const int x = int(cx);
    const int y = int(cy);

    std::unique_ptr<GImage> image;
    // Visible: its own first query shows the whole test quad.
    Frame(view, 1.0f, image);
    EXPECT_GT(flare->Visibility, 0.9f);
    Frame(view, 1.0f, image);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image->SaveTGA(TESS_BINARY_DIR "/pictures/flare.tga", "FlareGLTest"));
    const uint32 centre = PixelAt(*image, x, y);
    EXPECT_GT(Channel(centre, 16), 150) << std::hex << centre;
    EXPECT_GT(Channel(centre, 16), Channel(centre, 0) + 60) << std::hex << centre;
    // 48 pixels wide: nothing 40 pixels off, nothing in the corner.
    EXPECT_EQ(PixelAt(*image, x + 40, y) & 0xFFFFFFu, 0u);
    EXPECT_EQ(PixelAt(*image, 2, 2) & 0xFFFFFFu, 0u);

    // Hidden: the first frame still draws by the last count, the next not.
    Frame(view, 0.0f, image);
    EXPECT_GT(Channel(PixelAt(*image, x, y), 16), 150);
    Frame(view, 0.0f, image);
    EXPECT_FLOAT_EQ(flare->Visibility, 0.0f);
    EXPECT_EQ(PixelAt(*image, x, y) & 0xFFFFFFu, 0u) << std::hex << PixelAt(*image, x, y);

    // In sight again.
    Frame(view, 1.0f, image);
    Frame(view, 1.0f, image);
    EXPECT_GT(Channel(PixelAt(*image, x, y), 16), 150);
    effect->Release();
}
