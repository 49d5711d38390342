// The scene's draw of a particle system on the recording device: the
// twelve vertex registers, and a list longer than the dynamic ring drawn in
// parts; the authored effects' particle textures through the engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "OverlaySceneSupport.h"
#include "engine/effect/ParticleEffect.h"
#include "engine/effect/ParticleVertex.h"
#include "engine/effect/TapeRenderer.h"
#include "engine/render/BufferTable.h"

namespace
{
// Each test hands vertices or an effect file to the scene or engine and then reads back what the
// recording device was told, so nothing is judged by pixels. MakeOverlay has to run before a test
// touches Overlay, and ClearCalls comes right before the draw so that the recording holds that
// draw alone. The effect tests need no overlay: they put files under Dir first and then load them
// through Engine by a path relative to it.
class SceneParticlesTest : public OverlaySceneTest
{
protected:
    // The twelve registers from c0 that the last draw sent.
    std::vector<float> SentConstants()
    {
        // A later matching call overwrites an earlier one, so the last upload wins. Only uploads
        // that start at c0 and carry at least 48 floats (12 registers of 4) count. With none, the
        // result is empty and the caller's size check fails.
        std::vector<float> out;
        for (const Platform::GDeviceCall* call : Recording->Named("SetVertexShaderConstantF"))
            if (call->Args[0] == 0 && call->Floats.size() >= 48)
                out.assign(call->Floats.begin(), call->Floats.begin() + 48);
        return out;
    }
    std::vector<GVertexVolumetricParticle> Quads(int count)
    {
        // Six vertices per quad, two triangles with no index buffer. All of them are identical,
        // since the tests look at counts, constants and states, never at the shape.
        std::vector<GVertexVolumetricParticle> v(size_t(count) * 6);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = GVertexVolumetricParticle{GVector3(1, 2, 3), 0xFFFFFFFFu, 0, 0, -0.5f, 0.5f, 0, {1, 1},
                                             GVector3(0, 1, 0)};
        return v;
    }
};
} // namespace

TEST_F(SceneParticlesTest, RegistersHoldProjectionViewAxesFogAndTheWaterBias)
{
    MakeOverlay(0);
    Overlay->SetFog(0.5f, 0.5f, 0.5f, 10.0f, 110.0f, 0.0f, 1.0f, 0.0f);
    auto view = View(GVector3(0, 5, 0), 0.3f, -0.2f);
    const auto vertices = Quads(1);
    for (bool water : {false, true})
    {
        SCOPED_TRACE(water);
        GParticleDraw draw;
        draw.Water = water;
        // The three rows differ from each other and from their transpose, so swapped axes or rows
        // sent as columns would show up.
        const float axes[3][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                draw.Axes[i][k] = axes[i][k];
        Recording->ClearCalls();
        Overlay->DrawParticles(view.get(), draw, vertices.data(), uint32(vertices.size()));

        // The expected matrices come from the same view that draws, so this checks which register
        // each one lands in and not the matrix arithmetic.
        GRenderBlock expected;
        view->SetProjectionConstants(expected);
        if (water)
            expected.VSConstants[2][2] -= 0.00001f;
        // An identity world matrix: the vertices are expected to be in world space already.
        GMatrix3 identity;
        identity.SetIdentity();
        view->SetWorldViewConstants(identity, expected);
        // 28 floats are c0 to c6. The axes then fill c7 to c9, fog c10 and the last four zeros
        // c11, which makes the 48 floats SentConstants returns.
        std::vector<float> want(&expected.VSConstants[0][0], &expected.VSConstants[0][0] + 28);
        for (int i = 0; i < 3; ++i)
            want.insert(want.end(), axes[i], axes[i] + 4);
        // Fog from 10 to 110 going from amount 0 to 1: (−k, E·k, 1 − Fe, Fe − Fs).
        want.insert(want.end(), {-0.01f, 1.1f, 0.0f, 1.0f});
        // Not volumetric: c11 is zero.
        want.insert(want.end(), {0.0f, 0.0f, 0.0f, 0.0f});
        const std::vector<float> sent = SentConstants();
        ASSERT_EQ(sent.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_FLOAT_EQ(sent[i], want[i]) << "register " << i / 4 << " component " << i % 4;
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        // One quad is 6 vertices, hence 2 triangles.
        EXPECT_EQ(draws[0], std::make_pair(int64(D3DPT_TRIANGLELIST), int64(2)));
    }
}

TEST_F(SceneParticlesTest, MoreVerticesThanTheRingHoldsAreDrawnInParts)
{
    MakeOverlay(0);
    auto view = View(GVector3(0, 5, 0));
    // The ring holds 37,448 particle vertices (6,241 quads); 7,000 quads
    // are 42,000 vertices.
    const int quads = 7000;
    // Keeps the premise honest: if the ring grew past this list, the test would stop here instead
    // of at a puzzling count of draws.
    ASSERT_GT(uint64(quads) * 6 * sizeof(GVertexVolumetricParticle), uint64(GBufferTable::DynamicVBCapacity));
    const auto vertices = Quads(quads);
    Recording->ClearCalls();
    Overlay->DrawParticles(view.get(), GParticleDraw(), vertices.data(), uint32(vertices.size()));
    const auto draws = Draws();
    ASSERT_GE(draws.size(), 2u);
    int64 triangles = 0;
    for (const auto& [type, count] : draws)
    {
        EXPECT_EQ(type, D3DPT_TRIANGLELIST);
        // Every part ends at a whole quad.
        EXPECT_EQ(count % 2, 0);
        // From an empty ring, 37,448 vertices would fit 12,482 whole triangles, or 6,241 quads
        // with 2 vertices to spare; the other 759 quads make 1,518 triangles, 14,000 in all.
        triangles += count;
    }
    EXPECT_EQ(triangles, 2 * quads);
}

TEST_F(SceneParticlesTest, EveryAuthoredEffectLoadsItsParticleTextures)
{
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects", Dir / "effects");
    std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/effects_data", Dir / "effects_data");
    int sheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dir / "effects"))
    {
        const std::string name = "effects/" + entry.path().filename().string();
        SCOPED_TRACE(name);
        uint32 handle = 0;
        ASSERT_NE(Engine->LoadEffectPrototype(handle, name.c_str()), 0u);
        const GPEffect* prototype = Engine->GetEffectPrototype(handle);
        for (const GPEffectComponent* component : prototype->Components)
        {
            // Lights, shakes, decals and sounds draw no particle sheet.
            const auto* particles = dynamic_cast<const GPParticleEffect*>(component);
            if (particles == nullptr)
                continue;
            ASSERT_NE(particles->Renderer, nullptr);
            const GParticleSheet* sheet = nullptr;
            // A renderer that is neither quad nor tape leaves the sheet null and fails below, so a
            // new kind with a sheet needs its own branch here.
            if (const auto* quad = dynamic_cast<const GPParticleRendererQuad*>(particles->Renderer))
                sheet = &quad->Sheet;
            else if (const auto* tape = dynamic_cast<const GPParticleRendererTape*>(particles->Renderer))
                sheet = &tape->Sheet;
            ASSERT_NE(sheet, nullptr);
            EXPECT_NE(sheet->Texture, 0u);
            EXPECT_GT(sheet->SW, 0.0f);
            EXPECT_LE(sheet->SW, 1.0f);
            ++sheets;
        }
        Engine->ReleaseEffectPrototype(handle);
    }
    // Without a minimum, an empty directory or effects with no particle components would pass
    // unnoticed.
    EXPECT_GE(sheets, 10);
}

TEST_F(SceneParticlesTest, APropertiesFileThatCannotBeReadStops)
{
    std::filesystem::create_directories(Dir / "effects");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // load. The effect itself is readable; only the properties file it names is absent.
    std::ofstream(Dir / "effects/lost.fx")
        << "{ struct GPEffectComponent*[] Components = 1 { GPParticleEffect { struct GPParticleRenderer* Renderer = "
           "GPParticleRendererSprite { string Particle = \"effects_data/missing.par\"; }; } }; }\n";
    uint32 handle = 0;
    EXPECT_DEATH(Engine->LoadEffectPrototype(handle, "effects/lost.fx"), "Unable to load: effects_data/missing.par");
}

TEST_F(SceneParticlesTest, RenderModesSetTheirBlendingAndDepthWrites)
{
    MakeOverlay(0);
    auto view = View(GVector3(0, 5, 0));
    const auto vertices = Quads(1);
    struct Case
    {
        GPParticleRenderMode Mode;
        int64 Blend, Source, Destination, DepthWrite;
    };
    const Case cases[] = {
        {PARTICLE_RENDER_MODE_SOLID, 0, D3DBLEND_ONE, D3DBLEND_ZERO, 1},
        {PARTICLE_RENDER_MODE_BLEND, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0},
        {PARTICLE_RENDER_MODE_ADD, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.Mode));
        GParticleDraw draw;
        draw.RenderMode = c.Mode;
        // Every state goes to the device again.
        GRenderBlock::ResetStateCache();
        // The blend and add cases share their source factor. Without the cache reset, the add case
        // could find it unsent and read 0 from the map.
        Recording->ClearCalls();
        Overlay->DrawParticles(view.get(), draw, vertices.data(), uint32(vertices.size()));
        std::map<int64, int64> states;
        for (const Platform::GDeviceCall* call : Recording->Named("SetRenderState"))
            states[call->Args[0]] = call->Args[1];
        EXPECT_EQ(states[D3DRS_ALPHABLENDENABLE], c.Blend);
        // The factors have no effect while blending is off, so those in the solid row are not
        // compared.
        if (c.Blend != 0)
        {
            EXPECT_EQ(states[D3DRS_SRCBLEND], c.Source);
            EXPECT_EQ(states[D3DRS_DESTBLEND], c.Destination);
        }
        // The device's baseline writes depth: a state equal to it is not sent.
        const auto depthWrite = states.find(D3DRS_ZWRITEENABLE);
        // Looked up with find, because operator[] would turn an unsent state into 0, which reads
        // as depth writes off.
        EXPECT_EQ(depthWrite != states.end() ? depthWrite->second : 1, c.DepthWrite);
    }
}
