// Render targets on the OpenGL back end: an off-screen target with colour
// and depth textures draws a lit, textured, fogged quad through the generic
// shaders, before and after a device reset; the screenshot of the primary
// target holds what was drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/Texture.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"
#include "engine/resources/Cursor.h"
#include "engine/render/Shader.h"
#include "engine/resources/Font.h"

namespace
{
// Starts one OpenGL engine for the whole suite and checks pixels read back from the device. The
// first test sets up a block with hand-made transforms, light and fog, draws three quads into an
// off-screen target, and compares probe pixels with colours computed on the CPU, then repeats this
// after a device reset. The second clears two viewports of the primary target and compares the
// back buffer with a saved screenshot, pixel by pixel. Both go through Read, which copies a
// surface into lockable system memory. If the engine cannot start, the stored failure text makes
// the tests skip.
struct VertexPNT // FormatPNT
{
    // Eight floats, 32 bytes, in the order position, normal, texture coordinates. Vertices are
    // written straight into the locked buffer through this type, so order and size must agree with
    // FormatPNT.
    float X, Y, Z;
    float NX, NY, NZ;
    float U, V;
};

// Channels within the tolerance; colours as 0xAARRGGBB.
::testing::AssertionResult ColorNear(uint32 actual, uint32 expected, int tolerance)
{
    // Alpha is compared like the colour channels. The difference is taken in signed int, so a
    // channel slightly darker than expected gives a small negative number and not a huge unsigned
    // one.
    for (int shift : {0, 8, 16, 24})
    {
        const int d = int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

uint32 Pack(float r, float g, float b)
{
    // Adding 0.5 rounds to the nearest step, so 0.5 becomes 128. Nothing is clamped: inputs must
    // lie in 0 to 1, or a channel would spill into its neighbour.
    auto channel = [](float v) { return uint32(v * 255.0f + 0.5f); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The engine, its units and the temporary directory are static because they are built once for the
// suite; the device pointer is fetched anew for each test.
class RenderTargetGLTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = new TempDir();
        Units = new GRTTIUnits();
        GEngineStartParams params;
        // Leaves its reason in *Failure when the engine cannot be started. SetUp reads that text
        // later, once for each test.
        Engine = StartGLEngine(*Dir, *Units, params, *Failure);
        // The shaders are compiled on first use from the project's data.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir->Path().c_str()));
        paths.Add(GBaseString<char>((std::string(TESS_SOURCE_DIR) + "/data").c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir->Path().c_str());
    }
    static void TearDownTestSuite()
    {
        // The engine is null when the start failed, yet the log file, units and directory still
        // need cleaning up. The units go after the engine that was started with them.
        if (Engine != nullptr)
            EngineInit::DestroyEngine();
        Engine = nullptr;
        GLogger::CloseLogFile();
        delete Units;
        delete Dir;
    }
    void SetUp() override
    {
        // A start failure is handled before the null check below, so a machine without a display
        // skips instead of failing.
        if (!Failure->empty())
            SKIP_WITHOUT_DISPLAY() << *Failure;
        ASSERT_NE(Engine, nullptr);
        Device = Engine->GetDevice();
    }

    // The pixels of a render-target surface, top row first.
    std::vector<uint32> Read(Platform::GSurfaceHandle surface, uint32& width, uint32& height)
    {
        Platform::GSurfaceDesc desc;
        // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and
        // this function has to return the pixels.
        EXPECT_EQ(Device->GetSurfaceDesc(surface, desc), D3D_OK);
        width = desc.Width;
        height = desc.Height;
        Platform::GSurfaceHandle copy = 0;
        EXPECT_EQ(Device->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, copy), D3D_OK);
        EXPECT_EQ(Device->GetRenderTargetData(surface, copy), D3D_OK);
        // One uint32 per pixel, so the surface must have a 32-bit format. If the lock yields no
        // memory, the pixels stay 0 and the comparisons in the caller fail.
        std::vector<uint32> pixels(size_t(width) * height);
        Platform::GLockedRect locked;
        EXPECT_EQ(Device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are copied one by one because the pitch may be larger than width x 4 bytes.
        for (uint32 y = 0; y < height && locked.Bits != nullptr; ++y)
            std::memcpy(&pixels[size_t(y) * width], static_cast<const uint8*>(locked.Bits) + y * uint32(locked.Pitch),
                        size_t(width) * 4);
        Device->UnlockSurface(copy);
        // Only the system-memory copy is released here; the surface passed in remains the caller's
        // to release.
        Device->Release(copy);
        return pixels;
    }

    static TempDir* Dir;
    static GRTTIUnits* Units;
    static std::string* Failure;
    static GEngine* Engine;
    Platform::GDevice* Device = nullptr;
};

TempDir* RenderTargetGLTest::Dir = nullptr;
GRTTIUnits* RenderTargetGLTest::Units = nullptr;
// Allocated at start-up, unlike the other statics, because SetUpTestSuite already passes *Failure
// to the engine start.
std::string* RenderTargetGLTest::Failure = new std::string();
GEngine* RenderTargetGLTest::Engine = nullptr;
} // namespace

TEST_F(RenderTargetGLTest, OffscreenTargetDrawsALitTexturedFoggedQuadAcrossAReset)
{
    constexpr uint32 kSize = 64;
    const int index = Engine->CreateOffscreenRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, 7);
    GRenderTarget* target = Engine->GetRenderTargetObject(index);
    ASSERT_NE(target, nullptr);
    // Kept for the whole test: the reset replaces the device texture behind this engine handle,
    // while the handle must stay the same.
    const uint32 colourHandle = target->GetColourTextureHandle();
    ASSERT_NE(colourHandle, 0u);
    ASSERT_NE(target->GetDepthTextureHandle(), 0u);

    // A 2 x 1 texture: the left half of each quad samples texel 0, the
    // right half texel 1 (point sampling).
    const uint32 texels[2] = {0xFFCC6633u, 0xFF3366CCu};
    GImage image;
    image.Create(PF_A8R8G8B8, 2, 1);
    std::memcpy(image.PixelAddress(0, 0), texels, sizeof texels);
    uint32 texture = 0;
    Engine->CreateTextureFromImage(texture, "two texels", &image, PF_A8R8G8B8, 0, false, false, false);
    ASSERT_NE(texture, 0u);
    Engine->SetTextureFilterMode(texture, 0); // point sampling

    const GShaderTable* table = Engine->GetShaderTable();
    ASSERT_NE(table, nullptr);
    // Linear fog; the sun with a diffuse map.
    const uint32 vertexShader = table->GenericVS[0][0][0][0][0][1][0][0][0][0][0];
    const uint32 pixelShader = table->GenericPS[0][1][0][0][0][0][0][0][0][0];
    ASSERT_NE(vertexShader, 0u);
    ASSERT_NE(pixelShader, 0u);

    // Positions are already in clip space and view space: identity
    // transforms. Fog from view depth 0 (none) to 1 (all); blue fog.
    constexpr float kAmbient = 0.25f;
    constexpr float kLight = 0.5f;
    constexpr float kNear = 0.25f;
    // The share of the surface colour that remains at the near depth: 1 - 0.25 = 0.75. The other
    // 0.25 comes from the blue fog.
    const float fog = 1.0f - kNear;
    GRenderBlock block;
    // Without culling, the winding of the strip does not matter.
    block.CullMode = D3DCULL_NONE;
    block.VertexShader = vertexShader;
    block.PixelShader = pixelShader;
    std::memset(block.VSConstants, 0, sizeof block.VSConstants);
    for (int i = 0; i < 4; ++i)
        block.VSConstants[i][i] = 1.0f; // c0-c3
    for (int i = 0; i < 3; ++i)
        block.VSConstants[4 + i][i] = 1.0f; // c4-c6
    block.VSConstants[12][0] = -1.0f;       // fog: 0 + 1 x (1 - depth)
    block.VSConstants[12][1] = 1.0f;
    block.VSConstants[12][3] = 1.0f;
    block.VSConstants[13][0] = 1.0f; // texture transform rows (unused)
    block.VSConstants[14][1] = 1.0f;
    for (int i = 0; i < 4; ++i)
        block.VSConstants[15][i] = 1.0f; // colour and alpha
    // Must cover the highest register used, c15, since Apply uploads only as many registers as
    // this count says. The pixel count of 5 below reaches c4 in the same way.
    block.NumVSConstants = 16;
    std::memset(block.PSConstants, 0, sizeof block.PSConstants);
    block.PSConstants[0][1] = 1.0f; // up
    for (int i = 0; i < 3; ++i)
    {
        block.PSConstants[1][i] = kAmbient;
        block.PSConstants[4][i] = kLight;
    }
    // The left quad's normal is (0, 0, -1), giving a dot product of 1 and a brightness of 0.25 +
    // 0.5 = 0.75. The right quad's normal (1, 0, 0) gives 0, so only the ambient 0.25 is left.
    block.PSConstants[3][2] = -1.0f; // towards the light: facing the viewer
    block.NumPSConstants = 5;
    block.SetTexture(0, texture);
    block.SetFogMode(GRenderBlock::FogOwnColor, 0xFF0000FFu);

    // Left quad faces the light, right quad is edge-on to it; a quad
    // behind both, in red, must lose the depth test everywhere.
    auto quad = [&](VertexPNT* v, float x0, float x1, float z, float nx, float nz)
    {
        // Strip order: top left, top right, bottom left, bottom right. The texture coordinate u
        // runs from 0 to 1 across each quad, so both texels appear in it.
        v[0] = {x0, 1.0f, z, nx, 0.0f, nz, 0.0f, 0.0f};
        v[1] = {x1, 1.0f, z, nx, 0.0f, nz, 1.0f, 0.0f};
        v[2] = {x0, -1.0f, z, nx, 0.0f, nz, 0.0f, 1.0f};
        v[3] = {x1, -1.0f, z, nx, 0.0f, nz, 1.0f, 1.0f};
    };
    // An ASSERT in here leaves only the lambda, not the test, so the pixel checks still run
    // afterwards.
    auto draw = [&]()
    {
        Engine->SelectRenderTarget(index);
        GViewport* viewport = target->GetCurrentViewport();
        ASSERT_NE(viewport, nullptr);
        viewport->Clear(0xFF000000u, 1.0f, 0);
        ASSERT_EQ(Device->BeginScene(), D3D_OK);
        block.Apply();
        // Each row is left edge, right edge, depth, normal x and normal z. The third quad is drawn
        // last at depth 0.75, so it is the depth test and not the drawing order that must keep it
        // out of the picture.
        const float quads[3][5] = {{-1.0f, 0.0f, kNear, 0.0f, -1.0f},
                                   {0.0f, 1.0f, kNear, 1.0f, 0.0f},
                                   {-1.0f, 1.0f, 0.75f, 0.0f, -1.0f}};
        for (const auto& q : quads)
        {
            // Each quad goes through lock, fill, unlock, draw and advance in this order. The
            // advance by 4 comes after the draw, so that the draw still refers to the vertices
            // just written and the next lock moves past them.
            auto* v = static_cast<VertexPNT*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatPNT, 4));
            ASSERT_NE(v, nullptr);
            quad(v, q[0], q[1], q[2], q[3], q[4]);
            Engine->GetBufferTable().UnlockDynamicVB();
            Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLESTRIP, 2);
            Engine->GetBufferTable().AdvanceDynamicVB(4);
        }
        ASSERT_EQ(Device->EndScene(), D3D_OK);
        Engine->UnselectRenderTarget();
    };
    // Mirrors the shader's arithmetic. For texel 0 when lit, red is 0.8 x 0.75 x 0.75 = 0.45, or
    // 115, green is 57, and blue is 0.2 x 0.75 x 0.75 + 0.25 = 0.3625, or 92.
    auto expected = [&](uint32 texel, float lit)
    {
        const float r = float((texel >> 16) & 0xFF) / 255.0f * lit * fog;
        const float g = float((texel >> 8) & 0xFF) / 255.0f * lit * fog;
        const float b = float(texel & 0xFF) / 255.0f * lit * fog + (1.0f - fog);
        return Pack(r, g, b);
    };
    // Quarter points of each quad half; tolerance 3 of 255 per channel.
    struct Probe
    {
        uint32 X;
        uint32 Texel;
        float Lit;
    };
    // Each quad is 32 pixels wide and each texel covers 16 of them, so columns 8, 24, 40 and 56
    // lie in the middle of a texel, well away from the edges.
    const Probe probes[] = {{8, texels[0], kAmbient + kLight},
                            {24, texels[1], kAmbient + kLight},
                            {40, texels[0], kAmbient},
                            {56, texels[1], kAmbient}};
    auto check = [&](const char* when)
    {
        // Read through the engine's texture handle of the colour texture.
        GBaseTexture* colour = Engine->GetTextureObject(colourHandle);
        ASSERT_NE(colour, nullptr);
        Platform::GSurfaceHandle level = 0;
        ASSERT_EQ(Device->GetSurfaceLevel(colour->Texture, 0, level), D3D_OK);
        uint32 width = 0, height = 0;
        const std::vector<uint32> pixels = Read(level, width, height);
        Device->Release(level);
        ASSERT_EQ(width, kSize);
        for (const Probe& p : probes)
            for (uint32 y : {4u, 32u, 60u})
                EXPECT_TRUE(ColorNear(pixels[y * kSize + p.X], expected(p.Texel, p.Lit), 3))
                    << when << " at " << p.X << ", " << y;
    };

    draw();
    check("before the reset");
    const Platform::GTextureHandle before = Engine->GetTextureObject(colourHandle)->Texture;
    ASSERT_TRUE(Engine->ResetDevice());
    EXPECT_NE(Engine->GetTextureObject(colourHandle)->Texture, before);
    EXPECT_EQ(target->GetColourTextureHandle(), colourHandle);
    // The same block is applied without being filled again, so the engine handles for shaders and
    // texture inside it have to remain usable across the reset.
    draw();
    check("after the reset");

    Engine->ReleaseTexture(texture);
    Engine->DestroyRenderTarget(index);
    // Destroying the target must also remove its colour texture from the engine, leaving the old
    // handle without an object.
    EXPECT_EQ(Engine->GetTextureObject(colourHandle), nullptr);
}

TEST_F(RenderTargetGLTest, ScreenshotOfThePrimaryHoldsWhatWasDrawn)
{
    GRenderTarget* primary = Engine->GetRenderTargetObject(0);
    ASSERT_NE(primary, nullptr);
    // A frame of two viewports cleared in different colours makes a
    // picture that is not symmetric, so a flip or an offset would show.
    const int corner = primary->CreateViewport(0, 0, 16, 8);
    Engine->SelectRenderTarget(0);
    primary->SelectViewport(0);
    // The large viewport is cleared first, because the corner lies inside it and would be
    // overwritten in the opposite order.
    primary->GetCurrentViewport()->Clear(0xFF204060u, 1.0f, 0);
    primary->SelectViewport(corner);
    primary->GetCurrentViewport()->Clear(0xFFE0A010u, 1.0f, 0);
    primary->Present();
    Engine->UnselectRenderTarget();
    primary->DestroyViewport(corner);

    Platform::GSurfaceHandle backBuffer = 0;
    ASSERT_EQ(Device->GetBackBuffer(0, 0, backBuffer), D3D_OK);
    uint32 width = 0, height = 0;
    const std::vector<uint32> drawn = Read(backBuffer, width, height);
    Device->Release(backBuffer);
    ASSERT_EQ(width, primary->GetWidth());
    ASSERT_EQ(height, primary->GetHeight());
    // The probe below reads row 8, the first row under the corner viewport, so the picture must
    // have more than eight rows.
    ASSERT_GT(height, 8u);
    EXPECT_EQ(drawn[0], 0xFFE0A010u);
    EXPECT_EQ(drawn[size_t(8) * width], 0xFF204060u);

    for (const bool flip : {false, true})
    {
        // Names the flip setting in failure messages, since both passes run the same checks.
        SCOPED_TRACE(flip);
        // Both passes use the same file name. If the second call wrote nothing, the unflipped
        // picture would be loaded again and fail the comparison, because the corner is at the top
        // only.
        primary->FrontBufferScreenshot("screen.tga", flip, 0, 0);
        GImage shot;
        ASSERT_TRUE(shot.LoadTGA("screen.tga", "test"));
        ASSERT_EQ(uint32(shot.Width), width);
        ASSERT_EQ(uint32(shot.Height), height);
        size_t differences = 0;
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x)
            {
                uint32 pixel = 0;
                std::memcpy(&pixel, shot.PixelAddress(int32(x), int32(y)), 4);
                // With flip, row 0 of the file is compared with the last row drawn, height - 1.
                // Mismatches are counted and checked once, so a wrong picture gives one failure
                // and not one per pixel.
                differences += pixel != drawn[size_t(flip ? height - 1 - y : y) * width + x];
            }
        EXPECT_EQ(differences, 0u);
    }
}
