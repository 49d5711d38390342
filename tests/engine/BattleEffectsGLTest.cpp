// The pictures of a tank's shot drawn on OpenGL from our authored effect
// files: the muzzle flash at the gun and the shell's explosion where it
// comes down, a twentieth of a second after both started, beside the same
// frame drawn with no effect. The picture goes to
// build/pictures/battle_effects.tga.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "EffectSceneGLFixture.h"
#include "core/imagelib/Image.h"
#include "engine/effect/Effect.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/scene/Scene.h"
#include "support/TempDir.h"

namespace
{
constexpr uint32 kBattleGLSize = 256;

class BattleEffectsGLTest : public EffectSceneGLTest
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"shaders", "effects", "effects_data"})
            std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/" + folder, Dir / folder);
        // The explosion's scorch mark: the authored material, the build's image.
        std::filesystem::create_directories(Dir / "decals");
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/decals/scorch.mat", Dir / "decals");
        std::filesystem::copy(std::string(TESS_BINARY_DIR) + "/data/decals/scorch.tga", Dir / "decals");
        StartEffectScene(kBattleGLSize);
    }
    uint32 Load(const char* file)
    {
        uint32 handle = 0;
        Engine->LoadEffectPrototype(handle, file);
        EXPECT_NE(handle, 0u) << file;
        if (handle != 0)
            Prototypes.push_back(handle);
        return handle;
    }
    // Frames of a twentieth of a second each, then the effects drawn on
    // black.
    void Draw(GViewport& view, int frames, GImage& image)
    {
        for (int frame = 1; frame <= frames; ++frame)
        {
            Scene->AdvanceSceneTime(50000);
            Scene->PrepareFrame(&view);
            Scene->UpdateEffects(&view, Stamp++);
        }
        ASSERT_EQ(Engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                             0xFF000000u, 1.0f, 0),
                  D3D_OK);
        GRenderBlock::SetSceneFog(0, 0);
        Scene->RenderEffects(&view, nullptr);
        Target.Read(image);
    }
    static int Brightness(GImage& image, int x, int y)
    {
        const uint8* p = image.PixelAddress(x, y);
        return int(p[0]) + int(p[1]) + int(p[2]);
    }

    uint32 Stamp = 1000;
};
} // namespace

TEST_F(BattleEffectsGLTest, ATanksShotShowsItsFlashAndItsShellsExplosion)
{
    const uint32 flash = Load("effects/muzzle flash.fx");
    const uint32 blast = Load("effects/shell explosion.fx");
    ASSERT_TRUE(flash != 0 && blast != 0);
    GViewport view(nullptr, 0, 0, int(kBattleGLSize), int(kBattleGLSize));
    view.SetProjection(1.5707964f, 0.5f, 300.0f);
    view.SetCamera(GVector3(0.0f, 2.0f, -14.0f), 0.0f, 0.0f, 0.0f);

    GImage plain;
    Draw(view, 2, plain);

    const GVector3 muzzle(-5.0f, 2.0f, 0.0f);
    const GVector3 ground(5.0f, 0.5f, 0.0f);
    const GVector3 along(1.0f, 0.0f, 0.0f);
    const GVector3 up(0.0f, 1.0f, 0.0f);
    for (auto [handle, at, direction] : {std::tuple{flash, muzzle, along}, std::tuple{blast, ground, up}})
    {
        GIEffect* effect = Scene->StartEffect(handle, at, direction, 0.0f);
        ASSERT_NE(effect, nullptr);
        effect->Release();
    }
    GImage shot;
    Draw(view, 1, shot);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(shot.SaveTGA(TESS_BINARY_DIR "/pictures/battle_effects.tga", "BattleEffectsGLTest"));

    const auto screen = [&](const GVector3& point, int& x, int& y) {
        float sx = 0.0f, sy = 0.0f, scale = 0.0f;
        view.ProjectToScreen(point, sx, sy, scale);
        EXPECT_GT(scale, 0.0f);
        x = int(sx);
        y = int(sy);
    };
    // The flash is a small spark at the muzzle, the blast a wide fireball.
    for (auto [point, least] : {std::pair{muzzle, 50}, std::pair{GVector3(ground.x, ground.y + 0.5f, ground.z), 200}})
    {
        int x = 0, y = 0;
        screen(point, x, y);
        SCOPED_TRACE(::testing::Message() << "at " << x << "," << y);
        EXPECT_LT(Brightness(plain, x, y), 10) << "nothing drawn without the effects";
        EXPECT_GT(Brightness(shot, x, y), least);
    }
    // Far from both, the frame stays black.
    EXPECT_LT(Brightness(shot, 4, 4), 10);
}
