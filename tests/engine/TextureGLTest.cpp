// Packed DXT1 and DXT5 textures loaded through the engine's texture table
// onto the OpenGL device, drawn on a quad and read back: the picture is the
// source within the error of the block codec.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "EngineGLTestSupport.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/render/SurfaceImage.h"
#include "engine/include/Engine.h"
#include "engine/resources/Texture.h"
#include "engine/cache/Packers.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

namespace
{
// Draws a gradient through the whole texture path and compares the frame with two pictures: the
// source, and the packed blocks decoded by GImage. The source is saved as a TGA first, because
// both the packer and LoadTexture find it by name. The decoded picture gives the codec's own
// error, so what the device adds can be bounded separately. This vertex is handed to the device as
// raw memory, so its members must keep the order position, colour, texture coordinates that the
// FVF flags describe.
struct ScreenVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
{
    float X, Y, Z, Rhw;
    uint32 Color;
    float U, V;
};

constexpr int32 kSide = 64;

// Paints in 32-bit ARGB and converts to the format asked for, so that each format starts from the
// same colours.
void Gradient(GImage& image, GPixelFormat format)
{
    GImage argb;
    argb.Create(PF_A8R8G8B8, kSide, kSide);
    for (int32 y = 0; y < kSide; ++y)
        for (int32 x = 0; x < kSide; ++x)
        {
            // Over 0..63 red runs 40..166, green 30..219 and blue 200..74, so no channel overflows
            // into its neighbour.
            const uint32 pixel = 0xFF000000u | uint32(40 + x * 2) << 16 | uint32(30 + y * 3) << 8 |
                                 uint32(200 - x - y);
            std::memcpy(argb.PixelAddress(x, y), &pixel, 4);
        }
    image.CreateFrom(format, argb);
}

// Shift 0 picks blue, 8 green and 16 red: 0xFF281EC8 with shift 16 gives 0x28 = 40.
int Channel(uint32 argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// Reads four bytes, so the image must be in a 32-bit format.
uint32 At(const GImage& image, int32 x, int32 y)
{
    uint32 pixel;
    std::memcpy(&pixel, image.PixelAddress(x, y), 4);
    return pixel;
}

// The largest colour difference between two pictures over the square.
int MaxError(const GImage& a, const GImage& b)
{
    int worst = 0;
    // Only the kSide square at the top left is compared, so a frame may be larger than the
    // texture. Alpha is left out.
    for (int32 y = 0; y < kSide; ++y)
        for (int32 x = 0; x < kSide; ++x)
            for (int shift : {0, 8, 16})
            {
                const int d = std::abs(Channel(At(a, x, y), shift) - Channel(At(b, x, y), shift));
                worst = d > worst ? d : worst;
            }
    return worst;
}
} // namespace

TEST(TextureGLTest, PackedDxtTexturesDrawWithinTheCodecError)
{
    TempDir dir;
    const GRTTIUnits units;
    GEngineStartParams params;
    std::string failure;
    GEngine* engine = StartGLEngine(dir, units, params, failure);
    if (!failure.empty())
        SKIP_WITHOUT_DISPLAY() << failure;
    ASSERT_NE(engine, nullptr);
    Platform::GDevice* device = engine->GetDevice();

    const struct
    {
        const char* Name;
        GPixelFormat Source;
        uint32 DeviceFormat;
    } cases[] = {{"opaque.tga", PF_R8G8B8, D3DFMT_DXT1}, {"alpha.tga", PF_A8R8G8B8, D3DFMT_DXT5}};
    for (const auto& c : cases)
    {
        GImage source;
        Gradient(source, c.Source);
        ASSERT_TRUE(source.SaveTGA((dir / c.Name).c_str(), "test"));
        // The reference is ARGB in both cases, since MaxError reads 32-bit pixels.
        GImage reference;
        Gradient(reference, PF_A8R8G8B8);

        // Our own decoding of the packed top level gives the codec's error.
        GStreamBuffer packed;
        PackTexture(packed, c.Name);
        GImage top, decoded;
        top.Create(c.DeviceFormat == D3DFMT_DXT1 ? PF_DXT1 : PF_DXT5, kSide, kSide);
        // The top level is read from byte 28 on. At 64 x 64 it has 256 blocks: 2048 bytes in DXT1,
        // 4096 in DXT5.
        packed.Seek(28, GStream::SeekStart);
        packed.Read(top.Data, uint32(top.GetDataSize()));
        decoded.CreateFrom(PF_A8R8G8B8, top);
        const int codecError = MaxError(reference, decoded);

        uint32 handle = 0;
        ASSERT_NE(engine->LoadTexture(handle, c.Name, false, false), 0u);
        Platform::GSurfaceDesc desc;
        ASSERT_EQ(device->GetLevelDesc(engine->GetTextureObject(handle)->Texture, 0, desc), D3D_OK);
        // A device that draws on the processor keeps the blocks decoded.
        EXPECT_EQ(desc.Format, engine->DrawsOnProcessor() ? uint32(D3DFMT_A8R8G8B8) : c.DeviceFormat);
        // Texel for pixel: point sampling, no stretching.
        engine->SetTextureFilterMode(handle, 0);
        engine->ApplyTexture(0, handle);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
        // The Clear below resets only the colour target, so the depth test is off to keep old
        // depth values from hiding the quad.
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        // Pixel centres lie on whole coordinates here, so the quad runs from -0.5 to 63.5. Pixel 0
        // then samples u = 0.5 / 64, the centre of texel 0.
        const float e = float(kSide) - 0.5f;
        ScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {e, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                                {-0.5f, e, 0, 1, 0xFFFFFFFFu, 0, 1},
                                {e, e, 0, 1, 0xFFFFFFFFu, 1, 1}};
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);

        Platform::GSurfaceHandle target = 0, copy = 0;
        ASSERT_EQ(device->GetRenderTarget(0, target), D3D_OK);
        Platform::GSurfaceDesc targetDesc;
        ASSERT_EQ(device->GetSurfaceDesc(target, targetDesc), D3D_OK);
        // GetRenderTargetData needs a system memory surface of the target's own size and format.
        ASSERT_EQ(device->CreateOffscreenPlainSurface(targetDesc.Width, targetDesc.Height, targetDesc.Format,
                                                      D3DPOOL_SYSTEMMEM, copy),
                  D3D_OK);
        ASSERT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        std::unique_ptr<GImage> frame(ReadDirect3DSurface(*device, copy, PF_A8R8G8B8));
        // Both surfaces are released before the checks, so a failed assertion below does not leave
        // them held.
        device->Release(copy);
        device->Release(target);
        // MaxError reads the full square without a bounds check, so a smaller frame has to stop
        // the test here.
        ASSERT_GE(frame->Width, kSide);
        ASSERT_GE(frame->Height, kSide);

        EXPECT_LE(codecError, 40) << c.Name;
        // The drawn frame may miss the source by the codec's error plus 4 steps for the device's
        // own decoding and rounding.
        EXPECT_LE(MaxError(reference, *frame), codecError + 4) << c.Name << " codec error " << codecError;
        EXPECT_LE(MaxError(decoded, *frame), 4) << c.Name;
        // Outside the quad the clear colour stays.
        EXPECT_EQ(At(*frame, kSide + 2, 2) & 0xFFFFFFu, 0u);
        engine->ReleaseTexture(handle);
    }

    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
}
