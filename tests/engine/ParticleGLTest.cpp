// Particle effects on OpenGL under the offscreen driver: an additive red
// sprite, a blended blue cloud, a yellow billboard facing the camera, a
// magenta trail, a green tape behind a moving particle and a particle
// drawn as a cube model, each from an effect file loaded by the engine with
// the project's particle textures, in one view. The picture
// goes to build/pictures/particles.tga.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "EffectSceneGLFixture.h"
#include "ModelTestSupport.h"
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
constexpr uint32 kParticleGLSize = 256;

std::string ParticleCurve(const char* name, float value)
{
    return std::string("struct GPCurveScalar* ") + name +
           " = GPCurveLinearScalar { int LoopStart = -1; int LoopEnd = -1; struct GPCurveScalarKey[] Keys = 1 "
           "{ { float Time = 0; float Value = " +
           std::to_string(value) + "; } }; };\n";
}

// One particle effect of one particle that stays (or flies along the
// effect's direction at speed) for a long life, drawn by renderer.
std::string OneParticleEffect(float speed, float size, const std::string& renderer)
{
    return "{\nstruct GPEffectComponent*[] Components = 1\n{\nGPParticleEffect\n{\n"
           "string EffectName = \"test\";\nint Layer = 1;\nfloat Duration = 0;\nbool Wind = false;\n"
           "struct GPParticleForces Forces = { float Gravity = 0; };\n"
           "struct GPParticleEmitter*[] Emitters = 1\n{\nGPParticleEmitterSphere\n{\n"
           "float LifeTime = 100;\nfloat NumInitialParticles = 1;\nfloat DirectionalVelocity = " +
           std::to_string(speed) +
           ";\nfloat DirectionalVelocityRandom = 0;\nfloat OrthogonalVelocity = 0;\n"
           "float OrthogonalVelocityRandom = 0;\nbool RandomRotate = false;\nfloat_m Size = " +
           std::to_string(size) + ";\nfloat_m Radius = 0;\n" + ParticleCurve("NumParticles", 0.0f) +
           "}\n};\nstruct GPParticleRenderer* Renderer = " + renderer + ";\n}\n};\n}\n";
}

class ParticleGLTest : public EffectSceneGLTest
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects_data", Dir / "effects_data");
        std::filesystem::create_directories(Dir / "effects");
        std::filesystem::create_directories(Dir / "models");
        StartEffectScene(kParticleGLSize);
    }

    uint32 LoadEffect(const std::string& name, const std::string& text)
    {
        std::ofstream(Dir / ("effects/" + name)) << text;
        uint32 handle = 0;
        Engine->LoadEffectPrototype(handle, ("effects/" + name).c_str());
        if (handle != 0)
            Prototypes.push_back(handle);
        else
        {
            std::ifstream log(Dir / "gl.log");
            ADD_FAILURE() << name << " refused:\n" << std::string(std::istreambuf_iterator<char>(log), {});
        }
        return handle;
    }
    static uint32 PixelAt(GImage& image, int x, int y)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, image.PixelAddress(x, y), 4);
        return pixel;
    }
    static int Channel(uint32 pixel, int shift) { return int((pixel >> shift) & 0xFF); }

};
} // namespace

TEST_F(ParticleGLTest, EachRendererKindDrawsItsEffect)
{
    // A cube of half size 50 model units: half a world unit at the engine's
    // model scale.
    {
        G4DPModel model;
        G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
        node.Name = "cube";
        node.Mesh = new G4DPMesh();
        FillCube(*node.Mesh, [](int) { return 1u; }, 50.0f);
        ASSERT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/cube.4dp").c_str(), model, GRTTIUnits()));
        std::ofstream(Dir / "models/cube.mtl") << "{\n}\n";
    }
    const uint32 sprite = LoadEffect(
        "sprite.fx", OneParticleEffect(0.0f, 2.0f,
                                       "GPParticleRendererSprite { string Particle = \"effects_data/particle_spark.par\";"
                                       " enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD; color Color = {1, 0, 0, 1}; }"));
    const uint32 cloud = LoadEffect(
        "cloud.fx", OneParticleEffect(0.0f, 2.0f,
                                      "GPParticleRendererCloud { string Particle = \"effects_data/particle_puff.par\";"
                                      " enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND; color Color = {0, 0, 1, 1}; }"));
    const uint32 tape = LoadEffect(
        "tape.fx", OneParticleEffect(10.0f, 1.0f,
                                     "GPParticleRendererTape { string Particle = \"effects_data/particle_streak.par\";"
                                     " enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID; color Color = {0, 1, 0, 1}; "
                                     "float DecayTime = 10; }"));
    const uint32 model = LoadEffect("model.fx", OneParticleEffect(0.0f, 1.0f,
                                                                  "GPParticleRendererModel { modelfilename Model = "
                                                                  "\"models/cube.4dp\"; }"));
    // Flat in the plane of the effect's own X and Z rows: facing the camera
    // when the effect points at it.
    const uint32 billboard = LoadEffect(
        "billboard.fx",
        OneParticleEffect(0.0f, 2.0f,
                          "GPParticleRendererBillboard { enum GPParticleRendererDirection Direction = "
                          "PARTICLE_RENDER_DIRECTION_LOCAL; string Particle = \"effects_data/particle_spark.par\";"
                          " enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD; color Color = {1, 1, 0, 1}; }"));
    // Stretched along the particle's direction (the effect's, up).
    const uint32 trail = LoadEffect(
        "trail.fx", OneParticleEffect(0.0f, 1.0f,
                                      "GPParticleRendererTrail { string Particle = \"effects_data/particle_puff.par\";"
                                      " enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_SOLID; "
                                      "color Color = {1, 0, 1, 1}; }"));
    ASSERT_NE(billboard, 0u);
    ASSERT_NE(trail, 0u);
    ASSERT_NE(sprite, 0u);
    ASSERT_NE(cloud, 0u);
    ASSERT_NE(tape, 0u);
    ASSERT_NE(model, 0u);

    Scene->SetAmbientColor(GColor(0.8f, 0.8f, 0.8f, 1.0f));
    const GVector3 up(0.0f, 1.0f, 0.0f);
    const GVector3 spritePlace(-3.0f, 2.0f, 0.0f);
    const GVector3 cloudPlace(3.0f, 2.0f, 0.0f);
    const GVector3 tapeStart(-4.0f, -2.0f, 0.0f);
    const GVector3 modelPlace(3.0f, -2.0f, 0.0f);
    const GVector3 billboardPlace(0.0f, 2.0f, 0.0f);
    const GVector3 trailPlace(0.0f, -5.0f, 0.0f);
    for (auto [handle, place, direction] :
         {std::tuple{sprite, spritePlace, up}, std::tuple{cloud, cloudPlace, up},
          std::tuple{tape, tapeStart, GVector3(1.0f, 0.0f, 0.0f)}, std::tuple{model, modelPlace, up},
          std::tuple{billboard, billboardPlace, GVector3(0.0f, 0.0f, -1.0f)}, std::tuple{trail, trailPlace, up}})
    {
        GIEffect* effect = Scene->StartEffect(handle, place, direction, 0.0f);
        ASSERT_NE(effect, nullptr);
        effect->Release();
    }

    GViewport view(nullptr, 0, 0, int(kParticleGLSize), int(kParticleGLSize));
    view.SetProjection(1.5707964f, 0.5f, 300.0f);
    view.SetCamera(GVector3(0.0f, 0.0f, -10.0f), 0.0f, 0.0f, 0.0f);
    // Six frames of a tenth of a second: the tape's particle flies six
    // units along x.
    for (uint32 frame = 1; frame <= 6; ++frame)
    {
        Scene->AdvanceSceneTime(100000);
        Scene->PrepareFrame(&view);
        Scene->UpdateEffects(&view, 1000 + frame);
    }
    ASSERT_EQ(Engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                         0xFF000000u, 1.0f, 0),
              D3D_OK);
    GRenderBlock::SetSceneFog(0, 0);
    Scene->RenderEffects(&view, nullptr);
    GImage image;
    Target.Read(image);
    std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.SaveTGA(TESS_BINARY_DIR "/pictures/particles.tga", "ParticleGLTest"));

    auto at = [&](const GVector3& point)
    {
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        view.ProjectToScreen(point, x, y, scale);
        EXPECT_GT(scale, 0.0f);
        return PixelAt(image, int(x), int(y));
    };
    // The sprite: red added onto black; the cloud: blue.
    const uint32 red = at(spritePlace);
    EXPECT_GT(Channel(red, 16), 200) << std::hex << red;
    EXPECT_LT(Channel(red, 8), 40) << std::hex << red;
    const uint32 blue = at(cloudPlace);
    EXPECT_GT(Channel(blue, 0), 150) << std::hex << blue;
    EXPECT_LT(Channel(blue, 16), 40) << std::hex << blue;
    // The tape: green along the path behind the particle.
    for (float x : {-3.0f, -1.0f, 1.0f})
    {
        const uint32 green = at(GVector3(x, -2.0f, 0.0f));
        EXPECT_GT(Channel(green, 8), 150) << x << " " << std::hex << green;
        EXPECT_LT(Channel(green, 16), 40) << x << " " << std::hex << green;
    }
    // Ahead of the particle nothing is drawn.
    EXPECT_EQ(at(GVector3(4.0f, -2.0f, -1.0f)) & 0xFFFFFFu, 0u);
    // The cube: lit, not black.
    const uint32 cube = at(modelPlace);
    EXPECT_GT(Channel(cube, 16) + Channel(cube, 8) + Channel(cube, 0), 90) << std::hex << cube;
    // The billboard: yellow added; the trail: solid magenta.
    const uint32 yellow = at(billboardPlace);
    EXPECT_GT(Channel(yellow, 16), 200) << std::hex << yellow;
    EXPECT_GT(Channel(yellow, 8), 200) << std::hex << yellow;
    EXPECT_LT(Channel(yellow, 0), 40) << std::hex << yellow;
    const uint32 magenta = at(trailPlace);
    EXPECT_GT(Channel(magenta, 16), 150) << std::hex << magenta;
    EXPECT_GT(Channel(magenta, 0), 150) << std::hex << magenta;
    EXPECT_LT(Channel(magenta, 8), 40) << std::hex << magenta;
    // Between the effects the view stays black.
    EXPECT_EQ(at(GVector3(0.0f, 0.0f, 0.0f)) & 0xFFFFFFu, 0u);
    EXPECT_EQ(PixelAt(image, 2, 2) & 0xFFFFFFu, 0u);
}
