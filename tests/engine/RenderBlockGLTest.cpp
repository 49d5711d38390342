// Render blocks and the dynamic ring on the OpenGL back end: a triangle
// drawn into an off-screen target, an occlusion query of a known quad, the
// blend and alpha-test presets.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

namespace
{
// The locked ring memory is cast to this type, so the order and size of the fields must match the
// buffer format: 28 bytes a vertex. X and Y are in pixels of the target.
struct ScreenVertex // FormatScreenDT
{
    float X, Y, Z, Rhw;
    uint32 Color;
    float U, V;
};

::testing::AssertionResult ColorNear(uint32 actual, uint32 expected, int tolerance = 2)
{
    // Channels are compared one by one as signed numbers, so a difference can be negative without
    // wrapping. With tolerance 2, 0x7E passes for 0x80 and 0x7D does not.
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

class RenderBlockGLTest : public ::testing::Test
{
protected:
    static constexpr uint32 kSize = 64;

    void SetUp() override
    {
        GEngineStartParams params;
        std::string failure;
        // A reason in `failure` skips the test, while a null engine without one fails it. In both
        // cases GoogleTest leaves out the test body but still calls TearDown.
        Engine = StartGLEngine(Dir, Units, params, failure);
        if (!failure.empty())
            SKIP_WITHOUT_DISPLAY() << failure;
        ASSERT_NE(Engine, nullptr);
        Device = Engine->GetDevice();

        // The off-screen target every test draws into.
        ASSERT_TRUE(Target.Create(*Device, kSize));
    }

    void TearDown() override
    {
        // Reached with no engine when SetUp skipped or failed; there is nothing to release then.
        if (Engine == nullptr)
            return;
        // The target was created on the engine's device, so it goes before the engine does.
        Target.Release();
        EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    // Depth goes back to 1.0, the far end, so a quad at 0.5 is in front of whatever an earlier
    // draw left. A failed assertion here returns from this helper only, not from the calling test.
    void Clear(uint32 colour)
    {
        ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour, 1.0f, 0),
                  D3D_OK);
    }

    // A rectangle in pixels through the block and the dynamic ring.
    void Rect(const GRenderBlock& block, float x0, float y0, float x1, float y1, uint32 colour)
    {
        // Lock, fill, unlock, apply the state, draw, advance. The draw is given no start vertex,
        // so the ring may move on only after it, and by as many vertices as were locked.
        auto* v =
            static_cast<ScreenVertex*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatScreenDT, 4));
        ASSERT_NE(v, nullptr);
        // Upper left, upper right, lower left, lower right: the order in which a strip of four
        // vertices makes two triangles that cover the rectangle.
        v[0] = {x0, y0, 0.5f, 1.0f, colour, 0.0f, 0.0f};
        v[1] = {x1, y0, 0.5f, 1.0f, colour, 1.0f, 0.0f};
        v[2] = {x0, y1, 0.5f, 1.0f, colour, 0.0f, 1.0f};
        v[3] = {x1, y1, 0.5f, 1.0f, colour, 1.0f, 1.0f};
        Engine->GetBufferTable().UnlockDynamicVB();
        block.Apply();
        Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLESTRIP, 2);
        Engine->GetBufferTable().AdvanceDynamicVB(4);
    }

    std::vector<uint32> ReadBack()
    {
        GImage image;
        // The image is copied into rows of kSize pixels from the top, the layout At relies on:
        // pixel (2, 3) is element 3 * 64 + 2 = 194.
        Target.Read(image);
        std::vector<uint32> pixels(kSize * kSize);
        for (uint32 y = 0; y < kSize; ++y)
            for (uint32 x = 0; x < kSize; ++x)
                pixels[y * kSize + x] = ImagePixel(image, int(x), int(y));
        return pixels;
    }
    static uint32 At(const std::vector<uint32>& pixels, uint32 x, uint32 y) { return pixels[y * kSize + x]; }

    // Culling is off, so the winding of the test triangles does not matter. The rest of the state
    // stays as the constructor leaves it.
    static GRenderBlock Opaque()
    {
        GRenderBlock block;
        block.CullMode = D3DCULL_NONE;
        return block;
    }

    TempDir Dir;
    GRTTIUnits Units;
    // Not deleted through this pointer: TearDown ends it with EngineInit::DestroyEngine. Device is
    // borrowed from the engine and must not be used after that.
    GEngine* Engine = nullptr;
    Platform::GDevice* Device = nullptr;
    GLTestTarget Target;
};
} // namespace

TEST_F(RenderBlockGLTest, TriangleThroughABlockAndTheRingReadsBack)
{
    Clear(0xFF000000u);
    auto* v = static_cast<ScreenVertex*>(Engine->GetBufferTable().LockDynamicVB(Engine->GetBufferTable().FormatScreenDT, 3));
    ASSERT_NE(v, nullptr);
    // Upper-left half of the target.
    v[0] = {-0.5f, -0.5f, 0.5f, 1.0f, 0xFF20C040u, 0.0f, 0.0f};
    // Pixel centres lie at whole coordinates, so edges at -0.5 and 63.5 take in pixels 0 to 63
    // along the top row and the left column.
    v[1] = {63.5f, -0.5f, 0.5f, 1.0f, 0xFF20C040u, 0.0f, 0.0f};
    v[2] = {-0.5f, 63.5f, 0.5f, 1.0f, 0xFF20C040u, 0.0f, 0.0f};
    Engine->GetBufferTable().UnlockDynamicVB();
    GRenderBlock block = Opaque();
    block.Apply();
    Engine->GetBufferTable().DrawDynamicVB(D3DPT_TRIANGLELIST, 1);
    Engine->GetBufferTable().AdvanceDynamicVB(3);
    // A second draw from the same ring, after the first one.
    Rect(block, 47.5f, 47.5f, 63.5f, 63.5f, 0xFF0000FFu);

    const std::vector<uint32> p = ReadBack();
    // The long edge runs along x + y = 63. The pixels (30, 10) and (10, 50) have sums of 40 and 60
    // and lie inside; (40, 40) has 80 and keeps the cleared colour. The small square starts at
    // 47.5, so its first pixel is 48 and (47, 47) stays black.
    EXPECT_EQ(At(p, 2, 2), 0xFF20C040u);
    EXPECT_EQ(At(p, 30, 10), 0xFF20C040u);
    EXPECT_EQ(At(p, 10, 50), 0xFF20C040u);
    EXPECT_EQ(At(p, 40, 40), 0xFF000000u);
    EXPECT_EQ(At(p, 60, 60), 0xFF0000FFu);
    EXPECT_EQ(At(p, 47, 47), 0xFF000000u);
}

TEST_F(RenderBlockGLTest, OcclusionQueryOfAKnownQuad)
{
    Clear(0xFF000000u);
    uint32 query = 0;
    Engine->CreateOcclusionQuery(query, 1, 2, 0, 0);
    ASSERT_NE(query, 0u);
    Engine->BeginQuery(query);
    Rect(Opaque(), -0.5f, -0.5f, 9.5f, 5.5f, 0xFFFFFFFFu); // 10 x 6 pixels
    Engine->EndQuery(query);
    // Centres 0 to 9 across and 0 to 5 down. Pixels on the diagonal shared by the two triangles
    // count once, or the sum would exceed 60.
    EXPECT_EQ(Engine->GetQueryResult(query), 60u);
    EXPECT_FALSE(Engine->IsQueryValid(query));

    // Behind what is drawn: nothing passes.
    uint32 hidden = 0;
    Engine->CreateOcclusionQuery(hidden, 1, 3, 0, 0);
    GRenderBlock behind = Opaque();
    // This quad has the same depth as the first one, 0.5. LESS rejects equal depths, so the count
    // is 0, provided the first quad wrote its depth.
    behind.ZFunc = D3DCMP_LESS;
    Engine->BeginQuery(hidden);
    Rect(behind, -0.5f, -0.5f, 9.5f, 5.5f, 0xFFFFFFFFu);
    Engine->EndQuery(hidden);
    EXPECT_EQ(Engine->GetQueryResult(hidden), 0u);
    Engine->DestroyQuery(query);
    Engine->DestroyQuery(hidden);
}

TEST_F(RenderBlockGLTest, BlendAndAlphaTestPresetsGiveTheExpectedColours)
{
    struct Case
    {
        const char* Name;
        uint32 Mode;       // SetBlendMode, or 100 + alpha kind for SetAlphaMode
        uint32 Background; // cleared colour
        uint32 Source;     // vertex colour
        uint32 Expected;
    };
    // Worked in bytes: "darken" keeps background * (1 - source), so 0x80 * (1 - 0x40 / 255) is
    // about 0x60. "Multiply x2" gives 2 * 0x40 * 0x80 / 255, about 0x40. The weighted add is 0x20
    // + 0xFF * 0x80 / 255 = 0xA0.
    const Case cases[] = {
        {"opaque", 0, 0xFF204060u, 0xFF102030u, 0xFF102030u},
        {"additive", 1, 0xFF204060u, 0xFF101010u, 0xFF305070u},
        {"darken by source colour", 2, 0xFF808080u, 0xFF40C000u, 0xFF602080u},
        {"multiply", 3, 0xFF808080u, 0xFF80FF00u, 0xFF408000u},
        {"multiply x2", 4, 0xFF404040u, 0xFF80FF00u, 0xFF408000u},
        {"alpha-weighted additive", 5, 0xFF202020u, 0x80FFFFFFu, 0xFFA0A0A0u},
        {"alpha blend", 6, 0xFF000000u, 0x80FFFFFFu, 0xFF808080u},
        {"alpha blend with test: alpha 4 fails", 7, 0xFF000000u, 0x04FFFFFFu, 0xFF000000u},
        {"alpha blend with test: alpha 5 passes", 7, 0xFF000000u, 0x05FFFFFFu, 0xFF050505u},
        {"maximum", 8, 0xFF80FF00u, 0xFFFF8000u, 0xFFFFFF00u},
        {"alpha test below the reference", 101, 0xFF000000u, 0x80FFFFFFu, 0xFF000000u},
        {"alpha test above the reference", 101, 0xFF000000u, 0x81FFFFFFu, 0x81FFFFFFu},
        {"alpha kind blend", 102, 0xFF000000u, 0x80FF0000u, 0xFF800000u},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, as the quad of the case before would otherwise leave both its
        // colour and its depth at the same place.
        Clear(c.Background);
        GRenderBlock block = Opaque();
        // Modes from 100 up select an alpha kind, so 101 is kind 1. With reference 128 an alpha of
        // 0x80 fails and 0x81 passes: the value must be greater, not equal.
        if (c.Mode >= 100)
            block.SetAlphaMode(c.Mode - 100, 128);
        else
            block.SetBlendMode(c.Mode, 0);
        Rect(block, -0.5f, -0.5f, 7.5f, 7.5f, c.Source);
        const std::vector<uint32> p = ReadBack();
        // The alpha channel of blended results depends on the alpha factors;
        // compare colour only.
        EXPECT_TRUE(ColorNear(At(p, 3, 3) | 0xFF000000u, c.Expected | 0xFF000000u)) << c.Name;
        // The quad covers pixels 0 to 7 both ways. This one lies outside it and is compared
        // exactly, alpha included, since no blending touched it.
        EXPECT_EQ(At(p, 20, 20), c.Background) << c.Name;
    }
}
