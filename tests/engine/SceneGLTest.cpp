// A scene on OpenGL under the offscreen driver: a generated terrain lit by
// the sun and two omni lights. The scene prepares the frame and its pass,
// and gathers for the terrain the lights that reach it; the terrain grid is
// drawn here with one material pass per gathered light (the terrain's own
// renderer is not built). A light effect lights it, and a camera-shake
// effect moves the view of it. The pictures go to build/pictures/.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/effect/CameraShakeEffect.h"
#include "engine/effect/Effect.h"
#include "engine/effect/LightEffect.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/resources/Material.h"
#include "engine/render/RenderBlock.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/include/EngineInit.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"
#include "support/TempDir.h"

namespace
{
// Renders small lit scenes into an offscreen target and judges them by reading pixels back. A
// frame runs in a fixed order: PrepareFrame updates the scene and its effects, the target is
// cleared, RenderViewport sets up the pass, GatherLights lists the lights reaching the terrain's
// box, and DrawTerrain draws the grid once per light. World points are then projected through the
// same viewport to find the pixels to compare. The checks use wide margins between colour channels
// and not exact values, so they depend on which light dominates and not on precise shading.
struct LitVertex // FormatPNT
{
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};

constexpr uint32 kSize = 128;
// The grid has this many cells a side and so kCells + 1 = 65 corners a side; loops over corners
// run up to and including kCells.
constexpr int kCells = 64;

class SceneGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a recursive option this copies the files directly inside the shader folder and
        // leaves out its subfolders.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        GEngineStartParams params;
        std::string failure;
        Engine = StartGLEngine(Dir, Units, params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        Device = Engine->GetDevice();
        ASSERT_TRUE(Target.Create(*Device, kSize));
        Engine->SetOption(kPerPixelShading, 1);
        Engine->SetOption(kShadowMethod, 0);
        // The test draws into a target of its own behind the engine's back:
        // no distance buffer may select and unselect targets meanwhile.
        Engine->SetOption(kSoftParticles, 0);
        GMaterial::InitDefaultRenderState();
        Scene = static_cast<GScene*>(Engine->CreateScene(false));
        ASSERT_NE(Scene, nullptr);
    }

    void TearDown() override
    {
        // gtest calls TearDown even after a fatal failure in SetUp, so everything SetUp makes may
        // be missing here.
        if (Engine == nullptr)
            return;
        if (Material != nullptr)
        {
            // The unique_ptr ends this material, not a last release, so its count is cleared
            // before it is deleted.
            Material->RefCount = 0;
            Material.reset();
        }
        if (Scene != nullptr)
        {
            // Taken down in the reverse of SetUp: the terrain before the scene that owns it, then
            // the target made on the engine's device, and the engine last.
            if (Scene->GetTerrain() != nullptr)
                Scene->DestroyTerrain();
            Scene->Release();
        }
        Target.Release();
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    void MakeWhiteMaterial()
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 4, 4);
        // White leaves the light's own colour to decide the pixel. With all four bytes equal,
        // their order in memory does not matter.
        const uint32 white = 0xFFFFFFFFu;
        for (int32 y = 0; y < 4; ++y)
            for (int32 x = 0; x < 4; ++x)
                std::memcpy(image.PixelAddress(x, y), &white, 4);
        Material = std::make_unique<GMaterial>(*Engine);
        Engine->CreateTextureFromImage(Material->DiffuseTexture, "", &image, PF_A8R8G8B8, 0, false, true, true);
        ASSERT_NE(Material->DiffuseTexture, 0u);
    }

    // The terrain's grid as one triangle list with its normals, drawn once
    // per entry of the light list.
    void DrawTerrain(GViewport& view, const GArray<GLightToRender>& lights)
    {
        const GTerrain& terrain = *Scene->GetTerrain();
        for (const GLightToRender& light : lights)
        {
            GRenderBlock block;
            // Prepared again for each light, because the block carries the state of one light's
            // pass.
            Material->Prepare(block, view, *Scene, light, 0, 2, 0, 0, nullptr);
            // Without culling the winding of the triangles below does not matter.
            block.CullMode = D3DCULL_NONE;
            block.Apply();
            // The grid goes out one row of cells at a time, which keeps a lock at 64 x 6 = 384
            // vertices.
            for (int z = 0; z < kCells; ++z)
            {
                auto* v = static_cast<LitVertex*>(
                    Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPNT, kCells * 6));
                // This leaves DrawTerrain only; the calling test goes on and then fails on its
                // pixels as well.
                ASSERT_NE(v, nullptr);
                int n = 0;
                for (int x = 0; x < kCells; ++x)
                {
                    // Two triangles per cell, sharing a diagonal. Cell (0, 0) gives (0,0) (0,1)
                    // (1,0) and (1,0) (0,1) (1,1).
                    const int corners[6][2] = {{x, z}, {x, z + 1}, {x + 1, z}, {x + 1, z}, {x, z + 1}, {x + 1, z + 1}};
                    for (const auto& c : corners)
                    {
                        const GVector3 normal = terrain.GetVertexNormal(c[0], c[1]);
                        v[n++] = {float(c[0]), terrain.GetVertexHeight(c[0], c[1]), float(c[1]), normal.x, normal.y,
                                  normal.z, 0.0f, 0.0f};
                    }
                }
                // The buffer must be unlocked before the draw, and the advance must match the
                // number of vertices written, 384, for 128 triangles drawn.
                Engine->GetBufferTable().UnlockDynamicVB();
                Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLELIST, uint32(kCells * 2));
                Engine->GetBufferTable().AdvanceDynamicVB(uint32(kCells * 6));
            }
        }
    }

    uint32 PixelAt(GImage& image, GViewport& view, const GVector3& point)
    {
        // The point has to lie inside the picture: the projected coordinates are cut to whole
        // pixels and not clamped. The view must still have the camera the image was drawn with.
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        view.ProjectToScreen(point, x, y, scale);
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(int32(x), int32(y)), 4);
        return pixel;
    }

    // For the A8R8G8B8 pixels read here, shift 16 gives red, 8 green and 0 blue.
    static int Channel(uint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

    TempDir Dir;
    GRTTIUnits Units;
    GEngine* Engine = nullptr;
    // Borrowed from the engine, so it is not released here.
    Platform::GDevice* Device = nullptr;
    GLTestTarget Target;
    GScene* Scene = nullptr;
    std::unique_ptr<GMaterial> Material;
};
} // namespace

TEST_F(SceneGLTest, TheSunAndTwoOmniLightsLightTheTerrainWhereTheyReach)
{
    GTerrain* terrain = Scene->CreateTerrain(kCells, kCells, 1);
    ASSERT_NE(terrain, nullptr);
    // Gentle generated hills, written into the terrain's own height grid.
    GField<float> heights(terrain->GetHeights());
    // Heights stay within 1.5 of zero, which fits the -2 to 2 range of the box passed to
    // GatherLights below.
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            heights(x, z) = 1.5f * std::sin(float(x) * 0.2f) * std::cos(float(z) * 0.15f);
    // The heights were written directly into the grid, so the changed area has to be marked before
    // Refresh. It reaches to 65, one past the last corner index.
    terrain->InvalidateRect(0, 0, kCells + 1, kCells + 1);
    terrain->Refresh();
    MakeWhiteMaterial();

    const GColor sun(0.15f, 0.15f, 0.15f, 1.0f);
    Scene->SetSun(&sun, 0.0f, -1.5707964f); // straight down
    Scene->SetAmbientColor(GColor(0.05f, 0.05f, 0.05f, 1.0f));
    // The two lights stand about 45 units apart on the ground, and the grey sample point at (48,
    // 16) is 32 units from each.
    const GVector3 red(16.0f, 4.0f, 16.0f);
    const GVector3 green(48.0f, 4.0f, 48.0f);
    const int32 redLight = Scene->CreateLight(1.0f, 0.1f, 0.1f, 1.0f, red.x, red.y, red.z, 12.0f, 0.04f);
    const int32 greenLight = Scene->CreateLight(0.1f, 1.0f, 0.1f, 1.0f, green.x, green.y, green.z, 12.0f, 0.04f);

    GViewport view(nullptr, 0, 0, int(kSize), int(kSize));
    view.SetProjection(1.5707964f, 1.0f, 150.0f);
    view.SetCamera(GVector3(32.0f, 40.0f, 32.0f), 0.0f, 1.5707964f, 0.0f);
    // Settles which sign of pitch looks down by testing it: if the view axis points up, the
    // opposite quarter turn is used.
    if (view.GetViewInverse().GetZAxis().y > 0.0f)
        view.SetCamera(GVector3(32.0f, 40.0f, 32.0f), 0.0f, -1.5707964f, 0.0f);

    Scene->PrepareFrame(&view);
    // Cleared to black, so a sample that misses the terrain fails the lower brightness limit on
    // the grey point.
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0),
              D3D_OK);
    Scene->RenderViewport(&view);
    // Both lights are in view and touch only part of it.
    EXPECT_EQ(Scene->GetLight(redLight).ScreenState, 2);
    EXPECT_EQ(Scene->GetLight(greenLight).ScreenState, 2);
    GArray<GLightToRender> lights;
    // The box takes its limits in pairs: x from 0 to 64, y from -2 to 2, z from 0 to 64.
    Scene->GatherLights(lights, GBox3(0.0f, float(kCells), -2.0f, 2.0f, 0.0f, float(kCells)));
    // The sun and the two omni lights; the sun comes first in the list.
    ASSERT_EQ(lights.GetCount(), 3);
    EXPECT_EQ(lights[0].LightIndex, Scene->GetSunLightIndex());
    DrawTerrain(view, lights);

    GImage image;
    Target.Read(image);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.SaveTGA(TESS_BINARY_DIR "/pictures/scene_lights.tga", "SceneGLTest"));

    // Sampling at height 0 is close enough on the hills: at (16, 16) the surface is 1.5 x sin(3.2)
    // x cos(2.4), about 0.06, and at the other two points it is within 0.2 of zero.
    const uint32 underRed = PixelAt(image, view, GVector3(red.x, 0.0f, red.z));
    const uint32 underGreen = PixelAt(image, view, GVector3(green.x, 0.0f, green.z));
    const uint32 away = PixelAt(image, view, GVector3(48.0f, 0.0f, 16.0f));
    // Red light: red far above green; green light the other way round; far
    // from both only the dim sun and ambient, a grey.
    EXPECT_GT(Channel(underRed, 16), Channel(underRed, 8) + 60) << std::hex << underRed;
    EXPECT_GT(Channel(underGreen, 8), Channel(underGreen, 16) + 60) << std::hex << underGreen;
    EXPECT_LT(std::abs(Channel(away, 16) - Channel(away, 8)), 8) << std::hex << away;
    EXPECT_GT(Channel(away, 16), 10) << std::hex << away;
    EXPECT_LT(Channel(away, 16), 90) << std::hex << away;
    // Compares the two places as well as the channels, so a terrain tinted red all over would not
    // pass.
    EXPECT_GT(Channel(underRed, 16), Channel(away, 16) + 60);
}

TEST_F(SceneGLTest, ALightEffectLightsTheTerrainAroundItsEffect)
{
    GTerrain* terrain = Scene->CreateTerrain(kCells, kCells, 1);
    ASSERT_NE(terrain, nullptr);
    terrain->Refresh();
    MakeWhiteMaterial();
    const GColor sun(0.15f, 0.15f, 0.15f, 1.0f);
    Scene->SetSun(&sun, 0.0f, -1.5707964f);
    Scene->SetAmbientColor(GColor(0.05f, 0.05f, 0.05f, 1.0f));

    // An explosion's flash: a red omni light 4 units above the ground.
    uint32 prototype = 0;
    Engine->CreateEffectPrototype(prototype);
    auto* flash = new GPLightEffect();
    flash->Color = GColor(1.0f, 0.1f, 0.1f, 1.0f);
    flash->MinRange = 5.0f;
    // From 4 units up, a range of 12 reaches a ground circle of radius sqrt(144 - 16), about 11.3.
    flash->MaxRange = 12.0f;
    // A duration of 0 does not end the light at once: it still burns after the 0.1 s step below.
    flash->Duration = 0.0f;
    // The prototype takes the component over; the test does not delete it.
    Engine->GetEffectPrototype(prototype)->Components.Add(flash);
    const GVector3 at(16.0f, 4.0f, 16.0f);
    GIEffect* effect = Scene->StartEffect(prototype, at, GVector3(0.0f, 1.0f, 0.0f), 0.0f);
    ASSERT_NE(effect, nullptr);

    GViewport view(nullptr, 0, 0, int(kSize), int(kSize));
    view.SetProjection(1.5707964f, 1.0f, 150.0f);
    view.SetCamera(GVector3(32.0f, 40.0f, 32.0f), 0.0f, 1.5707964f, 0.0f);
    if (view.GetViewInverse().GetZAxis().y > 0.0f)
        view.SetCamera(GVector3(32.0f, 40.0f, 32.0f), 0.0f, -1.5707964f, 0.0f);

    // The frame's update makes the light.
    Scene->AdvanceSceneTime(100000);
    Scene->PrepareFrame(&view);
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0),
              D3D_OK);
    Scene->RenderViewport(&view);
    GArray<GLightToRender> lights;
    Scene->GatherLights(lights, GBox3(0.0f, float(kCells), -2.0f, 2.0f, 0.0f, float(kCells)));
    // The sun and the effect's light; without the update above there would be the sun alone.
    ASSERT_EQ(lights.GetCount(), 2);
    DrawTerrain(view, lights);

    GImage image;
    Target.Read(image);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.SaveTGA(TESS_BINARY_DIR "/pictures/light_effect.tga", "SceneGLTest"));
    const uint32 under = PixelAt(image, view, GVector3(at.x, 0.0f, at.z));
    // About 45 units from the flash along the ground, far outside its range of 12.
    const uint32 away = PixelAt(image, view, GVector3(48.0f, 0.0f, 48.0f));
    EXPECT_GT(Channel(under, 16), Channel(under, 8) + 60) << std::hex << under;
    EXPECT_LT(std::abs(Channel(away, 16) - Channel(away, 8)), 8) << std::hex << away;
    EXPECT_GT(Channel(under, 16), Channel(away, 16) + 60);

    // Killed, the light leaves the scene with it.
    effect->Kill();
    effect->Release();
    GArray<GLightToRender> after;
    Scene->GatherLights(after, GBox3(0.0f, float(kCells), -2.0f, 2.0f, 0.0f, float(kCells)));
    EXPECT_EQ(after.GetCount(), 1);
}

// A camera shake moves the viewing camera by its offset for the frame: the
// red spot of a light effect shows where the shaken camera sees it, away
// from where the still camera saw it. The picture goes to
// build/pictures/camera_shake_effect.tga.
TEST_F(SceneGLTest, ACameraShakeMovesTheViewOfTheLitTerrain)
{
    GTerrain* terrain = Scene->CreateTerrain(kCells, kCells, 1);
    ASSERT_NE(terrain, nullptr);
    terrain->Refresh();
    MakeWhiteMaterial();
    const GColor sun(0.15f, 0.15f, 0.15f, 1.0f);
    Scene->SetSun(&sun, 0.0f, -1.5707964f);
    Scene->SetAmbientColor(GColor(0.05f, 0.05f, 0.05f, 1.0f));

    uint32 lamp = 0, shaker = 0;
    Engine->CreateEffectPrototype(lamp);
    auto* light = new GPLightEffect();
    light->Color = GColor(1.0f, 0.1f, 0.1f, 1.0f);
    light->MinRange = 4.0f;
    light->MaxRange = 10.0f;
    Engine->GetEffectPrototype(lamp)->Components.Add(light);
    Engine->CreateEffectPrototype(shaker);
    auto* shake = new GPCameraShakeEffect();
    // Global, so distance does not matter: the shake is started at the origin, about 60 units from
    // the camera, and must still move it.
    shake->Positional = CSE_GLOBAL;
    shake->Strength = 1.5f;
    Engine->GetEffectPrototype(shaker)->Components.Add(shake);
    // The lamp hangs straight below the camera, which keeps its spot nearly symmetrical, so the
    // middle of the red pixels can be compared with the projected ground point.
    const GVector3 at(32.0f, 3.0f, 32.0f);
    const GVector3 up(0.0f, 1.0f, 0.0f);
    GIEffect* glow = Scene->StartEffect(lamp, at, up, 0.0f);
    ASSERT_NE(glow, nullptr);

    const GVector3 camera(32.0f, 40.0f, 32.0f);
    GViewport view(nullptr, 0, 0, int(kSize), int(kSize));
    view.SetProjection(1.5707964f, 1.0f, 150.0f);
    // Kept in a variable because the draw lambda sets the camera again for each frame and needs
    // the sign found here.
    float pitch = 1.5707964f;
    view.SetCamera(camera, 0.0f, pitch, 0.0f);
    if (view.GetViewInverse().GetZAxis().y > 0.0f)
        pitch = -pitch;
    // One frame: the effects' update, then the camera placed as a game
    // camera places it (taking the frame's shake), then the terrain.
    const auto draw = [&](GImage& image) {
        Scene->AdvanceSceneTime(100000);
        Scene->PrepareFrame(&view);
        // Must follow PrepareFrame, which works out the frame's shake offset, and come before
        // RenderViewport. The unshaken position is passed each time, so offsets do not add up over
        // frames.
        view.SetCamera(camera, 0.0f, pitch, 0.0f);
        // A fatal assertion needs a function returning void, so the image comes back through a
        // parameter. A failure leaves this lambda only, not the test.
        ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0),
                  D3D_OK);
        Scene->RenderViewport(&view);
        GArray<GLightToRender> lights;
        Scene->GatherLights(lights, GBox3(0.0f, float(kCells), -2.0f, 2.0f, 0.0f, float(kCells)));
        DrawTerrain(view, lights);
        Target.Read(image);
    };
    // Projects with whatever camera the view holds now, so call it after the draw whose picture it
    // is compared with.
    const auto screen = [&](const GVector3& point, float& x, float& y) {
        float scale = 0.0f;
        view.ProjectToScreen(point, x, y, scale);
    };
    // The middle of the red pixels.
    const auto redCentre = [](GImage& image, float& x, float& y) {
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int py = 0; py < image.Height; ++py)
            for (int px = 0; px < image.Width; ++px)
            {
                const uint8* p = image.PixelAddress(px, py);
                // The bytes lie blue, green, red, alpha in memory, so this asks for red more than
                // 60 above green. The sum is made as int and cannot wrap at 255.
                if (p[2] > p[1] + 60)
                {
                    sx += px;
                    sy += py;
                    ++n;
                }
            }
        // With no red pixels the centre is (-1, -1), outside the picture, and the division by zero
        // is avoided; callers check the returned count first.
        x = n > 0 ? float(sx / n) : -1.0f;
        y = n > 0 ? float(sy / n) : -1.0f;
        return n;
    };

    GImage still;
    draw(still);
    const GVector3 ground(at.x, 0.0f, at.z);
    float stillX = 0.0f, stillY = 0.0f, x = 0.0f, y = 0.0f;
    screen(ground, stillX, stillY);
    // More than 20 pixels are required so that a few stray ones cannot pass for the spot.
    ASSERT_GT(redCentre(still, x, y), 20);
    EXPECT_NEAR(x, stillX, 1.5f);
    EXPECT_NEAR(y, stillY, 1.5f);

    // Started after the still picture is drawn, so that picture serves as the unshaken reference.
    GIEffect* quake = Scene->StartEffect(shaker, GVector3(0.0f, 0.0f, 0.0f), up, 0.0f);
    ASSERT_NE(quake, nullptr);
    auto* live = static_cast<GEffect*>(quake);
    // Searching from -1 finds the first used slot, which holds the shake, the one component its
    // prototype was given.
    auto* component = static_cast<GCameraShakeEffect*>(live->Components[live->Components.FindNextUsed(-1)]);
    // Fixed phases: a known offset (the six cosines at 0.53 turns).
    for (float& phase : component->Phase)
        phase = 0.0f;
    GImage shaken;
    draw(shaken);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(shaken.SaveTGA(TESS_BINARY_DIR "/pictures/camera_shake_effect.tga", "SceneGLTest"));

    // Read after the draw, so it is the offset of the very frame whose camera position is
    // compared.
    const GVector3 offset = component->Offset;
    const GVector3 moved = view.GetPosition() - camera;
    EXPECT_NEAR(moved.x, offset.x, 1e-4f);
    EXPECT_NEAR(moved.y, offset.y, 1e-4f);
    EXPECT_NEAR(moved.z, offset.z, 1e-4f);
    // Height is left out on purpose: the camera looks straight down, so moving it up or down
    // hardly shifts the spot. More than 1 unit sideways is needed for the picture to show a
    // difference.
    ASSERT_GT(offset.x * offset.x + offset.z * offset.z, 1.0f) << "a shake that shows";
    float shakenX = 0.0f, shakenY = 0.0f;
    // Projected again through the shaken camera; the ground point itself has not moved, so its new
    // place on the screen comes from the camera alone.
    screen(ground, shakenX, shakenY);
    ASSERT_GT(redCentre(shaken, x, y), 20);
    EXPECT_NEAR(x, shakenX, 1.5f);
    EXPECT_NEAR(y, shakenY, 1.5f);
    EXPECT_GT(std::fabs(x - stillX) + std::fabs(y - stillY), 2.0f) << "the spot moved on the screen";

    // Each started effect is killed and then has the test's own reference released.
    quake->Kill();
    quake->Release();
    glow->Kill();
    glow->Release();
}
