// The OpenGL back end of the graphics device, drawn for real (offscreen
// driver, Mesa's software renderer in CI) and read back.
#include <functional>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Device.h"
#include "platform/TestShaders.h"
#include "platform/Window.h"
#include "support/DisplaySkip.h"

using namespace Platform;

namespace
{
// The vertices are handed over as raw bytes, so the fields must keep the order the format flags
// prescribe: 16 bytes of position, 4 of colour and 8 of texture coordinates, 28 in all. The size
// of the struct is also the stride.
struct ScreenVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
{
    float X, Y, Z, Rhw;
    uint32 Color;
    float U, V;
};
constexpr uint32 kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Twelve bytes of position for the shader tests, given in clip space, where the target spans -1 to
// 1 in x and y.
struct ClipVertex // D3DFVF_XYZ
{
    float X, Y, Z;
};

// Colours are ARGB words: a shift of 24 takes alpha, 16 red, 8 green and 0 blue.
uint32 Channel(uint32 argb, int shift)
{
    return (argb >> shift) & 0xFF;
}

::testing::AssertionResult ColorNear(uint32 actual, uint32 expected, uint32 tolerance = 1)
{
    // Channels are compared one by one because a difference between whole words says little:
    // 0xFF7F8080 and 0xFF808080 are one step apart in red but 0x10000 apart as numbers.
    for (int shift : {0, 8, 16, 24})
    {
        // Both sides become signed before the subtraction; as uint32 a channel one below the
        // expected value would wrap to a huge difference.
        int d = int(Channel(actual, shift)) - int(Channel(expected, shift));
        if (d < -int(tolerance) || d > int(tolerance))
        {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Gives each test a fresh 64 x 64 device with a depth and stencil buffer. A test typically clears,
// draws with Rect or its own vertices, copies the target to memory with ReadBack and looks at
// single pixels with At.
class DeviceGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        Graphics = CreateGLGraphics(&why);
        if (!Graphics)
            SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 core context: " << why;
        Params.BackBufferWidth = 64;
        Params.BackBufferHeight = 64;
        Params.BackBufferFormat = D3DFMT_A8R8G8B8;
        Params.EnableAutoDepthStencil = true;
        Params.AutoDepthStencilFormat = D3DFMT_D24S8;
        // With the immediate interval Present does not wait for the vertical blank.
        Params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        GResult r = Graphics->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                           Params, Device);
        ASSERT_EQ(r, D3D_OK) << ResultName(r);
        ASSERT_TRUE(Device);
        // Direct3D starts with counter-clockwise culling and lighting switched on. Both go off
        // here so that a shape shows whatever its winding is, in the colours its vertices carry.
        ASSERT_EQ(Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(Device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    }

    // The pixels of render target 0 (or the given one) as ARGB values.
    std::vector<uint32> ReadBack(GSurfaceHandle target = 0)
    {
        // A target fetched here through GetRenderTarget brings a reference that must be released
        // below. One passed in stays the caller's and is not released.
        bool own = target == 0;
        if (own)
        {
            EXPECT_EQ(Device->GetRenderTarget(0, target), D3D_OK);
        }
        GSurfaceDesc desc;
        EXPECT_EQ(Device->GetSurfaceDesc(target, desc), D3D_OK);
        GSurfaceHandle copy = 0;
        // GetRenderTargetData copies into a system memory surface, which has to match the target
        // in size and format. The copy is what gets locked.
        EXPECT_EQ(Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      copy),
                  D3D_OK);
        EXPECT_EQ(Device->GetRenderTargetData(target, copy), D3D_OK);
        GLockedRect locked;
        std::vector<uint32> pixels(desc.Width * desc.Height);
        EXPECT_EQ(Device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are copied singly because Pitch may be larger than the width times 4. The test of
        // Bits keeps a failed lock from being read. Four bytes per pixel are assumed, so the
        // target needs a 32-bit format.
        for (uint32 y = 0; y < desc.Height && locked.Bits; ++y)
            std::memcpy(&pixels[y * desc.Width], static_cast<uint8*>(locked.Bits) + y * locked.Pitch,
                        desc.Width * 4);
        Device->UnlockSurface(copy);
        Device->Release(copy);
        if (own)
            Device->Release(target);
        // At needs the row length of the pixels just read, which changes when a test resets the
        // device or reads another target.
        Width = desc.Width;
        return pixels;
    }

    // Indexes with the width of the latest ReadBack, so pixels kept from an earlier target of
    // another width would be addressed wrongly. The position is not checked against the size.
    uint32 At(const std::vector<uint32>& pixels, uint32 x, uint32 y) const { return pixels[y * Width + x]; }

    // Clears colour, depth and stencil together, so a depth and stencil surface must be bound; a
    // test that unbinds it calls Device->Clear itself. A failed assertion leaves this helper but
    // not the test that called it.
    void Clear(uint32 color, float z = 1.0f)
    {
        ASSERT_EQ(
            Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, z, 0),
            D3D_OK);
    }

    // A rectangle in pixels of the target, two triangles from memory.
    GResult Rect(float x0, float y0, float x1, float y1, uint32 color, float z = 0.0f, float u0 = 0,
                 float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // Strip order: top-left, top-right, bottom-left, bottom-right. The texture coordinates
        // follow the same corners, so (u0, v0) belongs to the top-left one. With Rhw at 1 the
        // positions are taken as pixels.
        ScreenVertex v[4] = {{x0, y0, z, 1, color, u0, v0},
                             {x1, y0, z, 1, color, u1, v0},
                             {x0, y1, z, 1, color, u0, v1},
                             {x1, y1, z, 1, color, u1, v1}};
        EXPECT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
        // The count is in triangles: 2 in a strip use the four vertices. The result goes back to
        // the caller so that a test can check it and add its own message.
        return Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }

    // The stage stored in the compiled code picks the creation call. A failure is reported with
    // the device's own detail text, and the test continues with whatever handle it got.
    GShaderHandle Shader(const CompiledShader& code)
    {
        GShaderHandle h = 0;
        GResult r = code.Stage == ShaderStage::Vertex ? Device->CreateVertexShader(code, h)
                                                      : Device->CreatePixelShader(code, h);
        EXPECT_EQ(r, D3D_OK) << Device->GetLastErrorDetail();
        return h;
    }

    // Members are destroyed in reverse order, so the device goes before the graphics object that
    // created it.
    std::unique_ptr<GGraphics> Graphics;
    std::unique_ptr<GDevice> Device;
    // Kept after SetUp so that a reset test can copy the parameters and change just the size.
    GPresentParameters Params;
    uint32 Width = 0;
};

TEST_F(DeviceGLTest, ClearReadsBackTheColour)
{
    Clear(0xFF336699);
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 0, 0), 0xFF336699u);
    EXPECT_EQ(At(p, 63, 63), 0xFF336699u);
    EXPECT_EQ(Device->Present(), D3D_OK);
}

TEST_F(DeviceGLTest, ClearStaysInsideViewportAndScissor)
{
    Clear(0xFF0000FF);
    // Ten pixels wide from 8 and twelve high from 16: the viewport covers columns 8 to 17 and rows
    // 16 to 27.
    GDeviceViewport vp{8, 16, 10, 12, 0.0f, 1.0f};
    ASSERT_EQ(Device->SetViewport(vp), D3D_OK);
    Clear(0xFFFF0000);
    // The scissor is given by its edges, not by a size, and reaches beyond the viewport on
    // purpose. The last clear may touch only what both share: columns 12 to 17 and rows 20 to 27.
    ASSERT_EQ(Device->SetScissorRect(GDeviceRect{12, 20, 40, 40}), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1), D3D_OK);
    Clear(0xFF00FF00);
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 7, 16), 0xFF0000FFu);  // left of the viewport
    EXPECT_EQ(At(p, 8, 16), 0xFFFF0000u);  // viewport, outside the scissor
    EXPECT_EQ(At(p, 17, 27), 0xFF00FF00u); // both
    EXPECT_EQ(At(p, 18, 27), 0xFF0000FFu); // right of the viewport
    EXPECT_EQ(At(p, 12, 28), 0xFF0000FFu); // below it
    EXPECT_EQ(At(p, 12, 15), 0xFF0000FFu); // above it
}

// The original puts pixel centres at whole coordinates: a rectangle from
// x = 4.25 to 8.25 covers the pixels 5 to 8, and rows count down.
TEST_F(DeviceGLTest, PreTransformedRectangleCoversTheOriginalsPixels)
{
    Clear(0xFF000000);
    ASSERT_EQ(Rect(4.25f, 2.25f, 8.25f, 4.25f, 0xFFFFFFFF), D3D_OK);
    std::vector<uint32> p = ReadBack();
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 12; ++x)
        {
            // The rows follow the same rule as the columns: from 2.25 to 4.25 the whole
            // coordinates are 3 and 4. Edges at a quarter stay off the pixel centres, so no tie
            // rule comes into play.
            bool inside = x >= 5 && x <= 8 && y >= 3 && y <= 4;
            EXPECT_EQ(At(p, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << ", " << y;
        }
}

// Draws in a row over the whole target, each in its own colour, where one
// input of the fixed pipeline's uniforms changes alone before each (the
// viewport, the alpha test, stage 0's texture, the alpha reference): every
// draw follows the state it was made in. A pixel a draw leaves keeps the
// colour before it.
TEST_F(DeviceGLTest, EachDrawFollowsTheFixedStateChangedJustBeforeIt)
{
    GTextureHandle texture = 0; // black at alpha 0x80
    ASSERT_EQ(Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture), D3D_OK);
    GLockedRect texel;
    ASSERT_EQ(Device->LockRect(texture, 0, texel, nullptr, 0), D3D_OK);
    *static_cast<uint32*>(texel.Bits) = 0x80000000u;
    ASSERT_EQ(Device->UnlockRect(texture, 0), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
    const GDeviceViewport whole{0, 0, 64, 64, 0.0f, 1.0f};
    const GDeviceViewport rightHalf{32, 0, 32, 64, 0.0f, 1.0f};
    auto renderState = [&](uint32 state, uint32 value)
    { ASSERT_EQ(Device->SetRenderState(state, value), D3D_OK); };
    // Apply makes one change, then the whole target is drawn in Colour. Left and Right are sampled
    // on either side of column 32, where the smaller viewport begins.
    struct Step
    {
        const char* Change;
        std::function<void()> Apply;
        uint32 Colour;
        uint32 Left, Right; // pixels (8, 8) and (40, 8) after the draw
    };
    // The texture multiplies the drawn colour. White at alpha 0xFF times black at alpha 0x80 gives
    // 0x80000000; 0x80 is not above the reference 0x90, so the yellow of the step before stays.
    // With the reference at 0x70 the same draw passes and leaves 0x80000000. Without the texture
    // the drawn alpha is 0xFF again and passes.
    const Step steps[] = {
        {"nothing", [] {}, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u},
        {"viewport to the right half", [&] { ASSERT_EQ(Device->SetViewport(rightHalf), D3D_OK); }, 0xFF00FF00u,
         0xFFFF0000u, 0xFF00FF00u},
        {"viewport back", [&] { ASSERT_EQ(Device->SetViewport(whole), D3D_OK); }, 0xFF0000FFu, 0xFF0000FFu,
         0xFF0000FFu},
        {"alpha test above 0x90",
         [&]
         {
             renderState(D3DRS_ALPHATESTENABLE, 1);
             renderState(D3DRS_ALPHAREF, 0x90);
         },
         0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u},
        {"texture of alpha 0x80 on stage 0", [&] { ASSERT_EQ(Device->SetTexture(0, texture), D3D_OK); },
         0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFFFF00u},
        {"alpha reference down to 0x70", [&] { renderState(D3DRS_ALPHAREF, 0x70); }, 0xFFFFFFFFu, 0x80000000u,
         0x80000000u},
        {"texture off", [&] { ASSERT_EQ(Device->SetTexture(0, 0), D3D_OK); }, 0xFF00FFFFu, 0xFF00FFFFu,
         0xFF00FFFFu},
    };
    // Cleared once, before the loop. A clear between steps would wipe the earlier colour that
    // shows where a draw was refused or cut off.
    Clear(0xFF000000);
    for (const Step& step : steps)
    {
        // The change has to come directly before the draw, with no other state call between them:
        // a stale uniform would then show in the pixels of this step.
        step.Apply();
        ASSERT_EQ(Rect(-0.5f, -0.5f, 63.5f, 63.5f, step.Colour), D3D_OK) << Device->GetLastErrorDetail();
        std::vector<uint32> p = ReadBack();
        EXPECT_EQ(At(p, 8, 8), step.Left) << step.Change;
        EXPECT_EQ(At(p, 40, 8), step.Right) << step.Change;
    }
    Device->Release(texture);
}

TEST_F(DeviceGLTest, WholeTargetQuadFillsEveryPixelOnce)
{
    Clear(0xFF000000);
    // Additive blending makes double coverage visible: one draw over black leaves 0x40 in each
    // colour channel, a second one on the same pixel would leave 0x80. A gap would stay at 0.
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
    // The viewport clear's quad: corners at -0.5 and size - 0.5.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF404040), D3D_OK);
    std::vector<uint32> p = ReadBack();
    for (uint32 i : {0u, 1u, 31u, 62u, 63u})
    {
        EXPECT_EQ(At(p, i, 0), 0xFF404040u);
        EXPECT_EQ(At(p, 0, i), 0xFF404040u);
        EXPECT_EQ(At(p, i, i), 0xFF404040u); // the diagonal is not drawn twice
    }
}

TEST_F(DeviceGLTest, CullModesFollowScreenWinding)
{
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    ScreenVertex clockwise[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {32, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 32, 0, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners keeps the triangle in place and reverses its winding.
    ScreenVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    ASSERT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
    // The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise
    // triangle and drops the other.
    struct Case
    {
        uint32 Cull;
        const ScreenVertex* Vertices;
        bool Drawn;
    } cases[] = {{D3DCULL_CCW, clockwise, true},
                 {D3DCULL_CW, clockwise, false},
                 {D3DCULL_CCW, counter, false},
                 {D3DCULL_CW, counter, true},
                 {D3DCULL_NONE, counter, true}};
    for (const Case& c : cases)
    {
        Clear(0xFF000000);
        ASSERT_EQ(Device->SetRenderState(D3DRS_CULLMODE, c.Cull), D3D_OK);
        ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.Vertices, sizeof(ScreenVertex)), D3D_OK);
        std::vector<uint32> p = ReadBack();
        // Pixel (4, 4) lies well inside the triangle, whose long edge runs where x + y is 32, so
        // just the culling decides its colour.
        EXPECT_EQ(At(p, 4, 4), c.Drawn ? 0xFFFFFFFFu : 0xFF000000u) << "cull " << c.Cull;
    }
}

TEST_F(DeviceGLTest, TexturedQuadSamplesTopRowFirstAndModulates)
{
    GTextureHandle texture = 0;
    ASSERT_EQ(Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture), D3D_OK);
    GLockedRect locked;
    ASSERT_EQ(Device->LockRect(texture, 0, locked, nullptr, 0), D3D_OK);
    // Red and green form the upper row, blue and white the lower one. Four different colours
    // reveal a flip in either direction.
    const uint32 texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Each row is 8 bytes, two texels of 4, but the distance between rows is the Pitch of the
    // lock.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8*>(locked.Bits) + y * locked.Pitch, texels + 2 * y, 8);
    ASSERT_EQ(Device->UnlockRect(texture, 0), D3D_OK);
    ASSERT_EQ(Device->SetTexture(0, texture), D3D_OK);
    Clear(0xFF000000);
    // Eight pixels across two texels give each texel four pixels. Pixel 1 samples at (1 + 0.5) / 8
    // = 0.19 and pixel 6 at 0.81, both far from the border at 0.5.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(Rect(7.5f, -0.5f, 15.5f, 7.5f, 0xFF808080), D3D_OK);
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(At(p, 6, 1), 0xFF00FF00u);
    EXPECT_EQ(At(p, 1, 6), 0xFF0000FFu);
    EXPECT_EQ(At(p, 6, 6), 0xFFFFFFFFu);
    // This pixel lies over the white texel, so the product is the grey of the vertices. One step
    // of rounding is allowed.
    EXPECT_TRUE(ColorNear(At(p, 14, 6), 0xFF808080));
    // Without a texture the diffuse colour alone.
    ASSERT_EQ(Device->SetTexture(0, 0), D3D_OK);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF123456), D3D_OK);
    EXPECT_EQ(At(ReadBack(), 6, 6), 0xFF123456u);
    Device->Release(texture);
}

TEST_F(DeviceGLTest, ShaderPairTakesRegisterConstants)
{
    GShaderHandle vs = Shader(TestShaders::VertexShader());
    GShaderHandle ps = Shader(TestShaders::PixelShader());
    ASSERT_EQ(Device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(Device->SetPixelShader(ps), D3D_OK);
    // Eight floats fill two registers, which is why the calls below pass 2. Register 0 holds the
    // offset in x and y and the fog factor in z, register 1 the colour.
    const float vc[8] = {0, 0, 1, 0, 1.0f, 0.5f, 0.25f, 1.0f}; // no offset, fog factor 1; colour
    const float pc[4] = {1, 1, 1, 1};
    ASSERT_EQ(Device->SetVertexShaderConstantF(0, vc, 2), D3D_OK);
    ASSERT_EQ(Device->SetPixelShaderConstantF(0, pc, 1), D3D_OK);
    // One triangle covers the whole target: its long edge runs through (1, 1), the top-right
    // corner of clip space.
    ClipVertex big[3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
    ASSERT_EQ(Device->SetFVF(D3DFVF_XYZ), D3D_OK);
    Clear(0xFF000000);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, big, sizeof(ClipVertex)), D3D_OK)
        << Device->GetLastErrorDetail();
    // 1, 0.5 and 0.25 become 0xFF, about 0x80 and 0x40. Half of 255 is no whole number, hence the
    // tolerance.
    EXPECT_TRUE(ColorNear(At(ReadBack(), 10, 10), 0xFFFF8040));

    // Pixel constants multiply; only the registers set change.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    ASSERT_EQ(Device->SetPixelShaderConstantF(0, half, 1), D3D_OK);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, big, sizeof(ClipVertex)), D3D_OK);
    // Halving the colour gives 0x80, 0x40 and 0x20 with alpha still at 0xFF. The vertex constants
    // were not set again, so this also shows that they last from one draw to the next.
    EXPECT_TRUE(ColorNear(At(ReadBack(), 10, 10), 0xFF804020));
}

TEST_F(DeviceGLTest, AlphaTestAndFogApplyAroundShaders)
{
    GShaderHandle vs = Shader(TestShaders::VertexShader());
    GShaderHandle ps = Shader(TestShaders::PixelShader());
    ASSERT_EQ(Device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(Device->SetPixelShader(ps), D3D_OK);
    ClipVertex big[3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
    ASSERT_EQ(Device->SetFVF(D3DFVF_XYZ), D3D_OK);
    // Sets both shaders' constants, clears to opaque black and draws over the whole target. A
    // pixel the alpha test refuses therefore reads 0xFF000000.
    auto draw = [&](float fogFactor, float alpha)
    {
        // The fog factor is the z of register 0 and alpha the w of register 1.
        const float vc[8] = {0, 0, fogFactor, 0, 1.0f, 1.0f, 1.0f, alpha};
        const float pc[4] = {1, 1, 1, 1};
        EXPECT_EQ(Device->SetVertexShaderConstantF(0, vc, 2), D3D_OK);
        EXPECT_EQ(Device->SetPixelShaderConstantF(0, pc, 1), D3D_OK);
        Clear(0xFF000000);
        EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, big, sizeof(ClipVertex)), D3D_OK)
            << Device->GetLastErrorDetail();
        return At(ReadBack(), 5, 5);
    };
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHATESTENABLE, 1), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
    // The reference is a byte value and the shader's alpha a float, so the draws below pass n /
    // 255 to land exactly on a byte.
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHAREF, 128), D3D_OK);
    EXPECT_EQ(draw(1.0f, 128.0f / 255.0f), 0xFF000000u); // 128 is not greater than 128
    // 129 is the first alpha above the reference. The pixel is stored with that alpha, 0x81, as
    // blending is off.
    EXPECT_EQ(draw(1.0f, 129.0f / 255.0f), 0x81FFFFFFu);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHATESTENABLE, 0), D3D_OK);
    // The same shaders without the test keep every pixel; with it again
    // they refuse them again.
    EXPECT_EQ(draw(1.0f, 128.0f / 255.0f), 0x80FFFFFFu);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHATESTENABLE, 1), D3D_OK);
    EXPECT_EQ(draw(1.0f, 128.0f / 255.0f), 0xFF000000u);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ALPHATESTENABLE, 0), D3D_OK);

    ASSERT_EQ(Device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(draw(0.0f, 1.0f), 0xFF00FF00u); // factor 0: all fog
    EXPECT_EQ(draw(1.0f, 1.0f), 0xFFFFFFFFu); // factor 1: none
    // Half white and half green fog: red and blue fall to about 0x80, green is full in both. Fog
    // leaves the alpha alone.
    EXPECT_TRUE(ColorNear(draw(0.5f, 1.0f), 0xFF80FF80));
}

TEST_F(DeviceGLTest, UserClipPlaneCutsOnlyWhileEnabled)
{
    // The water passes leave their plane set after they turn clipping off;
    // the next pass must draw whole.
    GShaderHandle vs = Shader(TestShaders::VertexShader());
    GShaderHandle ps = Shader(TestShaders::PixelShader());
    ASSERT_EQ(Device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(Device->SetPixelShader(ps), D3D_OK);
    const float vc[8] = {0, 0, 1, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    const float pc[4] = {1, 1, 1, 1};
    ASSERT_EQ(Device->SetVertexShaderConstantF(0, vc, 2), D3D_OK);
    ASSERT_EQ(Device->SetPixelShaderConstantF(0, pc, 1), D3D_OK);
    ClipVertex big[3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
    ASSERT_EQ(Device->SetFVF(D3DFVF_XYZ), D3D_OK);
    auto draw = [&]
    {
        Clear(0xFF000000);
        EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, big, sizeof(ClipVertex)), D3D_OK)
            << Device->GetLastErrorDetail();
        return ReadBack();
    };
    // A point stays when the product of its clip position and the plane is not negative. Here that
    // is x itself, so the cut runs down the middle of the 64 columns: 10 goes and 54 stays.
    const float rightHalf[4] = {1, 0, 0, 0}; // clip space: keeps x >= 0
    ASSERT_EQ(Device->SetClipPlane(0, rightHalf), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1), D3D_OK);
    std::vector<uint32> p = draw();
    EXPECT_EQ(At(p, 10, 32), 0xFF000000u);
    EXPECT_EQ(At(p, 54, 32), 0xFFFFFFFFu);

    ASSERT_EQ(Device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0), D3D_OK);
    // The product is -y - 2w. With w at 1 a point would need y at or below -2, and the triangle
    // does not reach below -1.
    const float nothing[4] = {0, -1, 0, -2}; // keeps nothing
    // Both planes are set while clipping is disabled. A back end that still applied them would
    // lose the left half with the first and the whole target with the second.
    for (const float* plane : {rightHalf, nothing})
    {
        ASSERT_EQ(Device->SetClipPlane(0, plane), D3D_OK);
        p = draw();
        // Sixteen samples spread from corner to corner catch a cut on any side.
        for (uint32 y : {0u, 20u, 40u, 63u})
            for (uint32 x : {0u, 20u, 40u, 63u})
                EXPECT_EQ(At(p, x, y), 0xFFFFFFFFu)
                    << x << ", " << y << " plane " << plane[0] << " " << plane[1];
    }
}

TEST_F(DeviceGLTest, PixelShaderReadsPreTransformedVertices)
{
    // The 2D layer's way: a pixel shader, no vertex shader. The shader reads
    // TEXCOORD0 as a float2 and COLOR0.
    GShaderHandle ps = Shader(TestShaders::UvPixelShader());
    ASSERT_EQ(Device->SetPixelShader(ps), D3D_OK);
    Clear(0xFF000000);
    // All four corners get the same coordinates, so interpolation cannot change them: u = 0.25
    // arrives as red 0x40, v = 0.75 as green 0xBF, and blue 0x80 comes from the vertex colour.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFF000080, 0.0f, 0.25f, 0.75f, 0.25f, 0.75f), D3D_OK)
        << Device->GetLastErrorDetail();
    EXPECT_TRUE(ColorNear(At(ReadBack(), 20, 20), 0xFF40BF80));
}

TEST_F(DeviceGLTest, InstancedDrawRepeatsTheMeshPerInstance)
{
    GShaderHandle vs = Shader(TestShaders::VertexShader());
    ASSERT_EQ(Device->SetVertexShader(vs), D3D_OK);
    const float vc[8] = {0, 0, 1, 0, 1, 1, 1, 1};
    ASSERT_EQ(Device->SetVertexShaderConstantF(0, vc, 2), D3D_OK);
    // A quad in the top-left eighth of the target.
    const ClipVertex quad[4] = {
        {-1.0f, 1.0f, 0.5f}, {-0.75f, 1.0f, 0.5f}, {-1.0f, 0.75f, 0.5f}, {-0.75f, 0.75f, 0.5f}};
    // Two triangles that share the edge between vertices 1 and 2; the highest index is 3.
    const uint16 indices[6] = {0, 1, 2, 2, 1, 3};
    // One unit of clip space is half the target, 32 pixels. Clip y points up, so -1 moves the copy
    // down: pixel 3 of the first quad corresponds to pixel 35 of the second, in both directions.
    const float offsets[2][4] = {{0, 0, 0, 0}, {1.0f, -1.0f, 0, 0}}; // second copy right and down
    GBufferHandle vb = 0, ib = 0, inst = 0;
    void* data = nullptr;
    ASSERT_EQ(Device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vb), D3D_OK);
    ASSERT_EQ(Device->LockBuffer(vb, 0, 0, data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    ASSERT_EQ(Device->UnlockBuffer(vb), D3D_OK);
    ASSERT_EQ(
        Device->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib),
        D3D_OK);
    ASSERT_EQ(Device->LockBuffer(ib, 0, 0, data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ASSERT_EQ(Device->UnlockBuffer(ib), D3D_OK);
    // The per-instance data lives in a dynamic buffer of the default pool, which is what allows
    // the discarding lock below.
    ASSERT_EQ(Device->CreateVertexBuffer(sizeof(offsets), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, inst),
              D3D_OK);
    ASSERT_EQ(Device->LockBuffer(inst, 0, 0, data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, offsets, sizeof(offsets));
    ASSERT_EQ(Device->UnlockBuffer(inst), D3D_OK);

    // Stream 0 gives the position per vertex. Stream 1 gives four floats per instance, which the
    // vertex shader receives as texture coordinate set 1 and adds to the position.
    const GVertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                       {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                       kDeclarationEnd};
    GDeclarationHandle decl = 0;
    ASSERT_EQ(Device->CreateVertexDeclaration(elements, decl), D3D_OK);
    ASSERT_EQ(Device->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(Device->SetStreamSource(0, vb, 0, sizeof(ClipVertex)), D3D_OK);
    ASSERT_EQ(Device->SetStreamSource(1, inst, 0, 16), D3D_OK);
    ASSERT_EQ(Device->SetIndices(ib), D3D_OK);
    // The 2 on stream 0 is the number of instances to draw. The 1 on stream 1 moves to the next
    // element after one instance.
    ASSERT_EQ(Device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2), D3D_OK);
    ASSERT_EQ(Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
    Clear(0xFF000000);
    // The counts describe one instance: 4 vertices and 2 triangles. The repetition comes from the
    // stream frequency alone.
    ASSERT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK)
        << Device->GetLastErrorDetail();
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 3, 3), 0xFFFFFFFFu);   // first instance
    EXPECT_EQ(At(p, 35, 35), 0xFFFFFFFFu); // second: half the target right and down
    // Between the two copies. Together with the next check, to the right of the first copy but not
    // below it, this shows that both parts of the offset were used.
    EXPECT_EQ(At(p, 20, 20), 0xFF000000u);
    EXPECT_EQ(At(p, 35, 3), 0xFF000000u);

    // Back to one instance per draw: stream 1 would now be read per vertex,
    // past its end, so the draw is refused until the layout drops it.
    ASSERT_EQ(Device->SetStreamSourceFreq(0, 1), D3D_OK);
    ASSERT_EQ(Device->SetStreamSourceFreq(1, 1), D3D_OK);
    // Stream 1 holds 32 bytes, two elements of 16. Vertex 3 would need the fourth element, up to
    // byte 64.
    EXPECT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // This layout names position alone, so stream 1 no longer counts even though its buffer is
    // still set. The missing offset acts as zero and the quad stays in its first place.
    ASSERT_EQ(Device->SetFVF(D3DFVF_XYZ), D3D_OK);
    Clear(0xFF000000);
    ASSERT_EQ(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    p = ReadBack();
    EXPECT_EQ(At(p, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 35, 35), 0xFF000000u);
    Device->Release(vb);
    Device->Release(ib);
    Device->Release(inst);
    Device->Release(decl);
}

TEST_F(DeviceGLTest, OcclusionQueryCountsVisiblePixels)
{
    Clear(0xFF000000, 0.5f);
    // Creates a query, brackets one draw with begin and end, and waits for the number of pixels
    // that passed the depth test. The query is released before the value is returned, so calls do
    // not affect each other.
    auto count = [&](float z)
    {
        GQueryHandle q = 0;
        EXPECT_EQ(Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, q), D3D_OK);
        EXPECT_EQ(Device->IssueQuery(q, D3DISSUE_BEGIN), D3D_OK);
        EXPECT_EQ(Rect(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFFFFFF, z), D3D_OK); // 8 x 4 pixels
        EXPECT_EQ(Device->IssueQuery(q, D3DISSUE_END), D3D_OK);
        // Starts at a value that no draw into this target can give, so a result that was never
        // written cannot pass as 0 or 32.
        uint32 pixels = ~0u;
        GResult r;
        // S_FALSE means the result is not ready. The flush flag hands the pending commands to the
        // driver; without it the loop could wait for work that was never submitted.
        while ((r = Device->GetQueryData(q, &pixels, 4, D3DGETDATA_FLUSH)) == S_FALSE)
        {
        }
        EXPECT_EQ(r, D3D_OK);
        Device->Release(q);
        return pixels;
    };
    // A depth of 0.25 is nearer than the cleared 0.5, so all 8 x 4 pixels pass.
    EXPECT_EQ(count(0.25f), 32u);
    EXPECT_EQ(count(0.75f), 0u); // behind the cleared depth
}

TEST_F(DeviceGLTest, DepthTestKeepsTheNearerSurface)
{
    // The depth starts at 0.5 everywhere. Red at 0.25 passes and writes its depth; green at 0.75
    // then fails both over red and over the cleared area.
    Clear(0xFF000000, 0.5f);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFF0000, 0.25f), D3D_OK);
    ASSERT_EQ(Rect(7.5f, 7.5f, 23.5f, 23.5f, 0xFF00FF00, 0.75f), D3D_OK);
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(p, 10, 10), 0xFFFF0000u); // the green one is behind
    EXPECT_EQ(At(p, 20, 20), 0xFF000000u); // and behind the cleared depth too
    // With the comparison turned round the same green passes against 0.25 and against 0.5. It
    // leaves 0.75 in columns and rows 8 to 23, which the last part of the test builds on.
    ASSERT_EQ(Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    ASSERT_EQ(Rect(7.5f, 7.5f, 23.5f, 23.5f, 0xFF00FF00, 0.75f), D3D_OK);
    p = ReadBack();
    EXPECT_EQ(At(p, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(At(p, 20, 20), 0xFF00FF00u);
    // Without depth writes a later test still sees the old depth.
    ASSERT_EQ(Device->SetRenderState(D3DRS_ZWRITEENABLE, 0), D3D_OK);
    ASSERT_EQ(Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS), D3D_OK);
    // Blue passes over the green square, as 0.6 is below 0.75, but leaves that depth unchanged.
    // Had it written 0.6, the white draw at 0.7 would fail there.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 31.5f, 31.5f, 0xFF0000FF, 0.6f), D3D_OK);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF, 0.7f), D3D_OK);
    p = ReadBack();
    EXPECT_EQ(At(p, 20, 20), 0xFFFFFFFFu); // 0.7 < 0.75: the 0.6 was not written
    EXPECT_EQ(At(p, 28, 28), 0xFF000000u); // the cleared 0.5 holds
    EXPECT_EQ(At(p, 4, 4), 0xFFFF0000u);
}

TEST_F(DeviceGLTest, ResetResizesTheBackBufferOnceResourcesAreReleased)
{
    GTextureHandle held = 0;
    // A resource in the default pool blocks a reset for as long as it is held. The first Reset
    // below must be refused for that reason, and the same call must succeed after the release.
    ASSERT_EQ(Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, held),
              D3D_OK);
    // Differs from both the fixture's setting and the Direct3D default, so the value read after
    // the reset shows that render states went back to their defaults.
    ASSERT_EQ(Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
    GPresentParameters p = Params;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    EXPECT_EQ(Device->Reset(p), D3DERR_INVALIDCALL);
    Device->Release(held);
    ASSERT_EQ(Device->Reset(p), D3D_OK) << Device->GetLastErrorDetail();
    GSurfaceHandle back = 0;
    ASSERT_EQ(Device->GetBackBuffer(0, 0, back), D3D_OK);
    GSurfaceDesc desc;
    ASSERT_EQ(Device->GetSurfaceDesc(back, desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    Device->Release(back);
    uint32 cull = 0;
    ASSERT_EQ(Device->GetRenderState(D3DRS_CULLMODE, cull), D3D_OK);
    EXPECT_EQ(cull, uint32(D3DCULL_CCW));
    // The helper clears depth and stencil too, so this also needs the reset to have bound a new
    // target and a new depth surface.
    Clear(0xFF445566);
    std::vector<uint32> pixels = ReadBack();
    // Has to stop the test on a mismatch: the next line reads pixel (31, 15), index 511, the last
    // of the 512.
    ASSERT_EQ(pixels.size(), 32u * 16u);
    EXPECT_EQ(At(pixels, 31, 15), 0xFF445566u);
    EXPECT_EQ(Device->Present(), D3D_OK);
}

TEST_F(DeviceGLTest, LockedTextureLevelsKeepWhatWasNotWritten)
{
    GTextureHandle t = 0;
    // A level count of 0 asks for the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which makes 4
    // levels.
    ASSERT_EQ(Device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    ASSERT_EQ(Device->GetLevelCount(t), 4u);
    GLockedRect locked;
    ASSERT_EQ(Device->LockRect(t, 0, locked, nullptr, 0), D3D_OK);
    // Each texel holds 16 times its row plus its column, so any value read later tells where it
    // came from.
    for (uint32 y = 0; y < 4; ++y)
        for (uint32 x = 0; x < 8; ++x)
            reinterpret_cast<uint32*>(static_cast<uint8*>(locked.Bits) + y * locked.Pitch)[x] = y * 16 + x;
    ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
    // Left, top, right and bottom: columns 2 and 3 of rows 1 and 2. Bits then points at texel (2,
    // 1), not at the start of the level.
    GDeviceRect part{2, 1, 4, 3};
    ASSERT_EQ(Device->LockRect(t, 0, locked, &part, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32*>(locked.Bits), 1u * 16 + 2); // read back before writing
    *static_cast<uint32*>(locked.Bits) = 0xABCDEF01;
    ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
    ASSERT_EQ(Device->LockRect(t, 0, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Captures `locked` by reference and so reads through the latest lock. It may be called only
    // before the unlock below.
    auto texel = [&](uint32 x, uint32 y)
    { return reinterpret_cast<uint32*>(static_cast<uint8*>(locked.Bits) + y * locked.Pitch)[x]; };
    // Three cases: the texel that was written, its neighbour inside the locked part that was not
    // (19), and one outside that part (55).
    EXPECT_EQ(texel(2, 1), 0xABCDEF01u);
    EXPECT_EQ(texel(3, 1), 1u * 16 + 3);
    EXPECT_EQ(texel(7, 3), 3u * 16 + 7);
    ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
    Device->Release(t);
}

TEST_F(DeviceGLTest, CompressedCubeAndVolumeLevelsRoundTrip)
{
    struct Case
    {
        const char* Name;
        uint32 Format;
    } formats[] = {{"DXT1", D3DFMT_DXT1}, {"DXT5", D3DFMT_DXT5}};
    for (const Case& c : formats)
    {
        // A format the adapter does not offer is passed over and does not count as a failure.
        if (Graphics->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.Format) !=
            D3D_OK)
            continue;
        GTextureHandle t = 0;
        ASSERT_EQ(Device->CreateTexture(8, 8, 0, 0, c.Format, D3DPOOL_MANAGED, t), D3D_OK) << c.Name;
        GLockedRect locked;
        ASSERT_EQ(Device->LockRect(t, 0, locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, int32(FormatPitch(c.Format, 8)));
        // The level is 8 texels high, which is two rows of 4 x 4 blocks. One copy for both rows is
        // right because the pitch was just found equal to FormatPitch.
        std::vector<uint8> blocks(FormatPitch(c.Format, 8) * 2);
        // The bytes need not form a sensible picture. Compressed blocks must come back bit for
        // bit, so a back end that decoded and compressed them again would fail here.
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8(i * 7 + 3);
        std::memcpy(locked.Bits, blocks.data(), blocks.size());
        ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
        ASSERT_EQ(Device->LockRect(t, 0, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(locked.Bits, blocks.data(), blocks.size()), 0) << c.Name;
        ASSERT_EQ(Device->UnlockRect(t, 0), D3D_OK);
        Device->Release(t);
    }

    GTextureHandle cube = 0;
    ASSERT_EQ(Device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube), D3D_OK);
    // The faces get ranges of their own, 0 to 15, 100 to 115 and so on, so a mix-up of faces or
    // rows shows in the value.
    for (uint32 face = 0; face < 6; ++face)
    {
        GLockedRect locked;
        ASSERT_EQ(Device->LockCubeRect(cube, face, 0, locked, nullptr, 0), D3D_OK);
        for (uint32 y = 0; y < 4; ++y)
            for (uint32 x = 0; x < 4; ++x)
                reinterpret_cast<uint32*>(static_cast<uint8*>(locked.Bits) + y * locked.Pitch)[x] =
                    face * 100 + y * 4 + x;
        ASSERT_EQ(Device->UnlockCubeRect(cube, face, 0), D3D_OK);
    }
    GLockedRect locked;
    ASSERT_EQ(Device->LockCubeRect(cube, 4, 0, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Face 4, row 2, column 3: 4 * 100 + 2 * 4 + 3 = 411.
    EXPECT_EQ(reinterpret_cast<uint32*>(static_cast<uint8*>(locked.Bits) + 2 * locked.Pitch)[3], 400u + 11);
    ASSERT_EQ(Device->UnlockCubeRect(cube, 4, 0), D3D_OK);
    Device->Release(cube);

    GTextureHandle volume = 0;
    ASSERT_EQ(Device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, volume), D3D_OK);
    GLockedBox box;
    ASSERT_EQ(Device->LockBox(volume, 0, box, nullptr, 0), D3D_OK);
    // A volume has two distances, RowPitch between rows and SlicePitch between slices. The values
    // run from 0 to 63 and fit the one-byte format.
    for (uint32 z = 0; z < 4; ++z)
        for (uint32 y = 0; y < 4; ++y)
            for (uint32 x = 0; x < 4; ++x)
                static_cast<uint8*>(box.Bits)[z * box.SlicePitch + y * box.RowPitch + x] =
                    uint8(z * 16 + y * 4 + x);
    ASSERT_EQ(Device->UnlockBox(volume, 0), D3D_OK);
    // Left, top, right and bottom come first, then front and back: columns and rows 1 and 2 of
    // slice 2. Bits points at the first texel of that box, 37, and one row and one column further
    // lies 42.
    GDeviceBox slice{1, 1, 3, 3, 2, 3};
    ASSERT_EQ(Device->LockBox(volume, 0, box, &slice, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8*>(box.Bits)[0], 2 * 16 + 1 * 4 + 1);
    EXPECT_EQ(static_cast<uint8*>(box.Bits)[box.RowPitch + 1], 2 * 16 + 2 * 4 + 2);
    ASSERT_EQ(Device->UnlockBox(volume, 0), D3D_OK);
    Device->Release(volume);
}

TEST_F(DeviceGLTest, RenderTargetTextureIsDrawnIntoAndStretched)
{
    GTextureHandle target = 0;
    ASSERT_EQ(
        Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target),
        D3D_OK);
    GSurfaceHandle level = 0, back = 0, depth = 0;
    // The three getters each hand out a reference. Keeping the back buffer and the depth surface
    // is what allows them to be bound again further down, and all three are released at the end.
    ASSERT_EQ(Device->GetSurfaceLevel(target, 0, level), D3D_OK);
    ASSERT_EQ(Device->GetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(Device->GetDepthStencilSurface(depth), D3D_OK);
    ASSERT_EQ(Device->SetRenderTarget(0, level), D3D_OK);
    GDeviceViewport vp;
    ASSERT_EQ(Device->GetViewport(vp), D3D_OK);
    EXPECT_EQ(vp.Width, 16u); // setting a target resets the viewport
    ASSERT_EQ(Device->SetDepthStencilSurface(0), D3D_OK);
    // Names the colour alone, since no depth surface is bound at this point; the Clear helper
    // would ask for depth and stencil as well.
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    // Rows 0 to 7 of 16. OpenGL counts rows from the bottom, so a back end that forgot to turn the
    // picture over would put red in the lower half.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 7.5f, 0xFFFF0000), D3D_OK); // top half red
    ASSERT_EQ(Device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(depth), D3D_OK);
    Clear(0xFF000000);
    // The copy enlarges four times: row 10 comes from row 2, which is red, and row 50 from row 12,
    // which is blue.
    ASSERT_EQ(Device->StretchRect(level, nullptr, back, nullptr, D3DTEXF_POINT), D3D_OK);
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(At(p, 10, 50), 0xFF0000FFu);
    // Sampled as a texture the top row is v = 0 as well.
    ASSERT_EQ(Device->SetTexture(0, target), D3D_OK);
    // Row 10 samples at v = 10.5 / 64, about 0.16, in the upper half of the texture. Sampling and
    // the stretched copy must agree on which way is up.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF), D3D_OK);
    p = ReadBack();
    EXPECT_EQ(At(p, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(At(p, 10, 50), 0xFF0000FFu);
    ASSERT_EQ(Device->SetTexture(0, 0), D3D_OK);
    Device->Release(level);
    Device->Release(back);
    Device->Release(depth);
    Device->Release(target);
}

TEST_F(DeviceGLTest, MultisampledTargetResolvesThroughStretchRect)
{
    if (Graphics->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, true, 4, nullptr) != D3D_OK)
        GTEST_SKIP() << "no 4x multisampling";
    GSurfaceHandle ms = 0, depth = 0, back = 0, oldDepth = 0;
    ASSERT_EQ(Device->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, 4, 0, false, ms), D3D_OK);
    // The depth surface needs the same number of samples as the colour target it is used with,
    // here 4.
    ASSERT_EQ(Device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, 4, 0, true, depth), D3D_OK);
    ASSERT_EQ(Device->GetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(Device->GetDepthStencilSurface(oldDepth), D3D_OK);
    ASSERT_EQ(Device->SetRenderTarget(0, ms), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(depth), D3D_OK);
    Clear(0xFF000000);
    // Covers columns 0 to 15, the left half of the multisampled target.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 31.5f, 0xFFFFFFFF), D3D_OK) << Device->GetLastErrorDetail();
    ASSERT_EQ(Device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(Device->SetDepthStencilSurface(oldDepth), D3D_OK);
    // Blue marks what the copy does not touch: pixel (40, 40) lies outside the 32 x 32 area and
    // must keep it.
    Clear(0xFF0000FF);
    GDeviceRect whole{0, 0, 32, 32}, doubled{0, 0, 64, 64};
    ASSERT_EQ(Device->StretchRect(ms, &whole, back, &whole, D3DTEXF_NONE), D3D_OK)
        << Device->GetLastErrorDetail();
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 20, 4), 0xFF000000u);
    EXPECT_EQ(At(p, 40, 40), 0xFF0000FFu);
    // A scaled copy resolves first.
    ASSERT_EQ(Device->StretchRect(ms, &whole, back, &doubled, D3DTEXF_POINT), D3D_OK)
        << Device->GetLastErrorDetail();
    p = ReadBack();
    // At twice the size column 28 comes from column 14, which is white, and column 36 from column
    // 18, which is black.
    EXPECT_EQ(At(p, 28, 40), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 36, 40), 0xFF000000u);
    for (GSurfaceHandle h : {ms, depth, back, oldDepth})
        Device->Release(h);
}

TEST_F(DeviceGLTest, DynamicRingDrawsWhatEachLockWrote)
{
    GBufferHandle ring = 0;
    // Room for two quads of 4 vertices at 28 bytes each, 224 bytes; each pass of the loop fills
    // one half.
    ASSERT_EQ(Device->CreateVertexBuffer(4 * sizeof(ScreenVertex) * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                         kScreenFvf, D3DPOOL_DEFAULT, ring),
              D3D_OK);
    ASSERT_EQ(Device->SetFVF(kScreenFvf), D3D_OK);
    Clear(0xFF000000);
    const uint32 size = 4 * sizeof(ScreenVertex);
    // The first lock discards the old contents. The second promises to leave alone what was
    // written before, since the first draw may still be waiting to read it. Discarding again would
    // give up that data.
    for (uint32 i = 0; i < 2; ++i)
    {
        void* data = nullptr;
        ASSERT_EQ(
            Device->LockBuffer(ring, i * size, size, data, i == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE),
            D3D_OK);
        // The left edges are -0.5 and 15.5, so the quads cover columns 0 to 7 and 16 to 23. Column
        // 12 between them must stay black.
        float x0 = -0.5f + 16.0f * float(i), x1 = x0 + 8.0f;
        ScreenVertex v[4] = {{x0, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                             {x1, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                             {x0, 7.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                             {x1, 7.5f, 0, 1, 0xFFFFFFFF, 0, 0}};
        std::memcpy(data, v, size);
        ASSERT_EQ(Device->UnlockBuffer(ring), D3D_OK);
        // The byte offset of the stream selects the half, so both draws start at vertex 0.
        ASSERT_EQ(Device->SetStreamSource(0, ring, i * size, sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }
    std::vector<uint32> p = ReadBack();
    EXPECT_EQ(At(p, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 12, 4), 0xFF000000u);
    EXPECT_EQ(At(p, 20, 4), 0xFFFFFFFFu);
    Device->Release(ring);
}

TEST_F(DeviceGLTest, ShaderThatBreaksTheContractIsRefused)
{
    // Pixel shader code relabelled as a vertex shader. Creation must refuse it, leave no handle
    // and give a text that says why, instead of letting the mismatch surface at the first draw.
    CompiledShader broken = TestShaders::PixelShader();
    broken.Stage = ShaderStage::Vertex;
    GShaderHandle h = 0;
    EXPECT_EQ(Device->CreateVertexShader(broken, h), D3DERR_INVALIDCALL);
    EXPECT_EQ(h, 0u);
    EXPECT_STRNE(Device->GetLastErrorDetail(), "");
}
// What the engine's start-up checks ask of the adapter, answered from the
// OpenGL context: enough for the shader-model-3 path.
TEST(DeviceGLGraphicsTest, AdapterAnswersTheEnginesChecks)
{
    std::string why;
    std::unique_ptr<GGraphics> g = CreateGLGraphics(&why);
    if (!g)
        SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 core context: " << why;
    ASSERT_GE(g->GetAdapterCount(), 1u);
    GDeviceDisplayMode mode;
    ASSERT_EQ(g->GetAdapterDisplayMode(0, mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    uint32 count = g->GetAdapterModeCount(0, mode.Format);
    GDeviceDisplayMode previous{};
    // Modes must come sorted by width and then by height. The first is compared with a zeroed mode
    // and so passes.
    for (uint32 i = 0; i < count; ++i)
    {
        GDeviceDisplayMode m;
        ASSERT_EQ(g->EnumAdapterModes(0, mode.Format, i, m), D3D_OK);
        EXPECT_TRUE(m.Width > previous.Width || (m.Width == previous.Width && m.Height >= previous.Height));
        previous = m;
    }
    GAdapterIdentifier id;
    ASSERT_EQ(g->GetAdapterIdentifier(0, 0, id), D3D_OK);
    EXPECT_STRNE(id.Description, "");

    GDeviceCaps caps;
    ASSERT_EQ(g->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps), D3D_OK);
    // The low word is the version, major number in the high byte: 0x0300 is 3.0. The upper word
    // marks the kind of shader and is masked off so that the comparison sees the number alone.
    EXPECT_GE(caps.VertexShaderVersion & 0xFFFF, 0x0300u);
    EXPECT_GE(caps.PixelShaderVersion & 0xFFFF, 0x0300u);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);
    EXPECT_GE(caps.MaxStreams, 1u);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    // One bit per comparison function, eight in all, both for depth and for alpha. The blend masks
    // below hold ten factors, from zero to the inverse destination colour.
    EXPECT_EQ(caps.ZCmpCaps & 0xFF, 0xFFu);
    EXPECT_EQ(caps.AlphaCmpCaps & 0xFF, 0xFFu);
    EXPECT_EQ(caps.SrcBlendCaps & 0x3FF, 0x3FFu);
    EXPECT_EQ(caps.DestBlendCaps & 0x3FF, 0x3FFu);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_MASKZ);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE);
    // This flag would mean that texture sizes must be powers of two, so it has to be absent.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);

    const uint32 display = mode.Format;
    for (uint32 f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_V8U8, D3DFMT_DXT1, D3DFMT_DXT5})
        EXPECT_EQ(g->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
    EXPECT_EQ(g->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                   D3DFMT_D24X8),
              D3D_OK);
    EXPECT_EQ(g->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                   D3DFMT_R32F),
              D3D_OK);
    // A block-compressed format can be sampled but not drawn into, so the same format accepted
    // above is refused for this use.
    EXPECT_EQ(g->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                   D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(g->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_SURFACE, D3DFMT_INST),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(g->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(
        g->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_NONE, nullptr),
        D3D_OK);
    // No multisampling is accepted, a sample count of 3 is not.
    EXPECT_EQ(g->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, 3, nullptr),
              D3DERR_NOTAVAILABLE);
    uint32 megabytes = 1;
    // Checks that the question is answered, not how much memory is reported.
    EXPECT_EQ(g->GetVideoMemory(megabytes), D3D_OK);
}

// A device on a real window (the offscreen driver makes one too) presents
// its back buffer there, and a second window through a swap chain.
TEST(DeviceGLWindowTest, PresentsIntoTheWindowAndAnAdditionalSwapChain)
{
    std::string why;
    std::unique_ptr<GGraphics> graphics = CreateGLGraphics(&why);
    if (!graphics)
        SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 core context: " << why;
    GWindowHandle main = CreateGameWindow("device", 48, 32, &why);
    if (main == nullptr)
        SKIP_WITHOUT_DISPLAY() << "no window: " << why;
    GWindowHandle second = CreateGameWindow("swap chain", 40, 24);
    ASSERT_NE(second, nullptr);
    {
        GPresentParameters p; // size 0: the window's
        p.DeviceWindow = main;
        // Declared inside the inner block so that the device, which presents into both windows, is
        // gone before they are destroyed at the end.
        std::unique_ptr<GDevice> device;
        ASSERT_EQ(
            graphics->CreateDevice(0, D3DDEVTYPE_HAL, main, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, device),
            D3D_OK);
        // CreateDevice writes the size it took from the window back into the parameters, so p is
        // complete when the reset below uses it again.
        EXPECT_EQ(p.BackBufferWidth, 48u);
        EXPECT_EQ(p.BackBufferHeight, 32u);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->Present(), D3D_OK);

        // The size is left open here too, so the chain's buffers take the 40 x 24 of the second
        // window. The memory copy below relies on that.
        GPresentParameters q;
        q.DeviceWindow = second;
        q.BackBufferFormat = D3DFMT_A8R8G8B8;
        GSwapChainHandle chain = 0;
        ASSERT_EQ(device->CreateAdditionalSwapChain(q, chain), D3D_OK);
        GSurfaceHandle back = 0, own = 0, copy = 0;
        ASSERT_EQ(device->SwapChainGetBackBuffer(chain, 0, back), D3D_OK);
        // The device's own target is remembered because drawing into the second chain means
        // binding that chain's back buffer in its place.
        ASSERT_EQ(device->GetRenderTarget(0, own), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF708090, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->SwapChainPresent(chain, 0), D3D_OK);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(40, 24, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy),
                  D3D_OK);
        // The back buffer is read after it was presented and must still hold the cleared colour.
        ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        GLockedRect locked;
        ASSERT_EQ(device->LockSurface(copy, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Index 39 is the last pixel of the first row of 40.
        EXPECT_EQ(static_cast<uint32*>(locked.Bits)[39], 0xFF708090u);
        device->UnlockSurface(copy);
        // Binds the device's own buffer again before the chain's back buffer and the chain itself
        // are released.
        ASSERT_EQ(device->SetRenderTarget(0, own), D3D_OK);
        EXPECT_EQ(device->Present(), D3D_OK);
        device->Release(copy);
        device->Release(back);
        device->Release(own);
        // Its back buffer was released above, so this is the last reference and the count reaches
        // 0. The reset below needs that too, as it refuses to run while such resources are held.
        EXPECT_EQ(device->Release(chain), 0u);

        // A multisampled back buffer is resolved on the way to the window.
        if (graphics->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, 4, nullptr) ==
            D3D_OK)
        {
            // Everything else in p stays, so the reset changes just the number of samples and
            // keeps the 48 x 32 size.
            p.MultiSampleType = 4;
            ASSERT_EQ(device->Reset(p), D3D_OK) << device->GetLastErrorDetail();
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
            EXPECT_EQ(device->Present(), D3D_OK);
        }
    }
    DestroyGameWindow(second);
    DestroyGameWindow(main);
}
} // namespace
