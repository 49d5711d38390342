// The texture packer's payloads and refusals, the texture objects (detail,
// mip colouring, size rules, cube faces, normal maps, volumes from DDS
// bytes) and the engine's texture table (sharing, references, handle reuse,
// stage binding, hot reload), on the recording device.

#include <algorithm>
#include <cstdio>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StartedEngineSupport.h"
#include "PackTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Texture.h"
#include "engine/resources/TextureDds.h"
#include "engine/cache/Cache.h"
#include "engine/cache/Packers.h"

namespace fs = std::filesystem;

namespace
{
// A picture of the format with a smooth pattern (alpha varies too).
void Fill(GImage& image, GPixelFormat format, int32 width, int32 height)
{
    // Tests refill images that already hold a picture (the cube test goes from 8 x 8 to 8 x 4 and
    // 6 x 6), so the old pixels are dropped before anything is created.
    image.Free();
    if (format == PF_L8)
    {
        image.Create(PF_L8, width, height);
        // Grey levels are written straight into the image; values wrap at 256, so x = 51, y = 1
        // gives 258 & 255 = 2.
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
                *image.PixelAddress(x, y) = uint8((x * 5 + y * 3) & 255);
        return;
    }
    // Other formats start as 32-bit ARGB and are converted, so the same size gives the same
    // picture whatever the format. Comparing a packed level with a freshly filled source relies on
    // that.
    GImage argb;
    argb.Create(PF_A8R8G8B8, width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
        {
            // Alpha falls with x, red rises with x, green with y and blue with both. For x = 10, y
            // = 3 that is alpha 235, red 40, green 12, blue 26, or 0xEB280C1A. Red and green wrap
            // every 64 pixels, which is a 4 x 4 block edge, so those jumps never fall inside a
            // compressed block.
            const uint32 pixel = uint32(255 - (x * 2 & 255)) << 24 | uint32(x * 4 & 255) << 16 |
                                 uint32(y * 4 & 255) << 8 | uint32((x + y) * 2 & 255);
            std::memcpy(argb.PixelAddress(x, y), &pixel, 4);
        }
    image.CreateFrom(format, argb);
}

// A little-endian u32 of a byte string.
uint32 U32(const std::string& bytes, size_t offset)
{
    // Copied rather than cast because an offset into a string need not be aligned. The caller must
    // make sure that offset + 4 lies within the string, as there is no check here.
    uint32 value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The pixel (x, y) of a decoded copy of a locked level.
uint32 DecodedPixel(const GImage& level, int32 x, int32 y)
{
    // The whole level is converted to read one pixel, which lets the same helper serve
    // block-compressed and plain levels. The coordinates must lie inside that level.
    GImage decoded;
    decoded.CreateFrom(PF_A8R8G8B8, level);
    uint32 pixel;
    std::memcpy(&pixel, decoded.PixelAddress(x, y), 4);
    return pixel;
}

// Shift 24 picks alpha, 16 red, 8 green and 0 blue. The result is signed so that two channels can
// be subtracted: Channel(0xC04040, 16) is 192.
int Channel(uint32 argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

// Fixture for textures made from files: PutTga writes a source, Packed and PackedStream run the
// packer on it by name, and DeviceTexture and LevelDesc look behind an engine handle at what the
// device holds.
class TextureTest : public StartedEngineTest
{
protected:
    // The device pointer is taken from the current engine, so a test that replaces Engine has to
    // repeat both of these steps.
    void Started() override
    {
        Engine->SetCacheDirectory("cache");
        Device = Engine->GetDevice();
    }

    // ASSERT_TRUE needs a void function and leaves only this helper: after a failed save the
    // failure is recorded but the calling test goes on. The file goes into Dir, while the packer
    // and the engine ask for it by its bare name.
    void PutTga(const std::string& name, GPixelFormat format, int32 width, int32 height)
    {
        GImage image;
        Fill(image, format, width, height);
        ASSERT_TRUE(image.SaveTGA((Dir / name).c_str(), "test"));
    }

    // The packed payload of a source, as bytes (memory mode).
    std::string Packed(const char* name)
    {
        // Packing leaves the stream position behind the written bytes, so the stream is rewound
        // before it is read back into a string of the same size.
        GStreamBuffer out;
        PackTexture(out, name);
        std::string bytes(out.GetSize(), '\0');
        out.Rewind();
        out.Read(bytes.data(), uint32(bytes.size()));
        return bytes;
    }

    // The caller owns the returned stream; the callers put it in a unique_ptr. It is rewound so
    // that a texture creation starts at the header.
    GStreamBuffer* PackedStream(const char* name)
    {
        auto* out = new GStreamBuffer();
        PackTexture(*out, name);
        out->Rewind();
        return out;
    }

    // Gives 0 both for a handle without a texture object and for an object without a device
    // texture. The volume refusals depend on the second case.
    Platform::GTextureHandle DeviceTexture(uint32 handle)
    {
        GBaseTexture* texture = Engine->GetTextureObject(handle);
        return texture != nullptr ? texture->Texture : 0;
    }

    // EXPECT is used because ASSERT cannot appear in a function that returns a value; after a
    // failure the caller still gets the description object as it stands.
    Platform::GSurfaceDesc LevelDesc(uint32 handle, uint32 level)
    {
        Platform::GSurfaceDesc desc;
        EXPECT_EQ(Device->GetLevelDesc(DeviceTexture(handle), level, desc), D3D_OK);
        return desc;
    }

    // Borrowed from Engine and valid only as long as that engine is.
    Platform::GDevice* Device = nullptr;
};
} // namespace

TEST_F(TextureTest, PackedPayloadsHoldTheHeaderAndEveryDxtLevel)
{
    // Level sizes count 4 x 4 blocks, 8 bytes each for the 24-bit sources and 16 for the 32-bit
    // ones, with sides rounded up to a whole block. 256 x 64 is 64 * 16 * 8 = 8192 bytes; its 8 x
    // 2 level takes two blocks, 16 bytes, and the last three levels one block of 8. The chain runs
    // until both sides are 1.
    const struct
    {
        const char* Name;
        GPixelFormat Source;
        int32 Width, Height;
        uint32 Alpha, Format;
        std::vector<uint32> Levels;
    } cases[] = {
        {"wide.tga", PF_R8G8B8, 256, 64, 0, 33, {8192, 2048, 512, 128, 32, 16, 8, 8, 8}},
        {"dot.tga", PF_A8R8G8B8, 1, 1, 2, 37, {16}},
        {"square.tga", PF_A8R8G8B8, 128, 128, 2, 37, {16384, 4096, 1024, 256, 64, 16, 16, 16}},
        {"tall.tga", PF_R8G8B8, 1, 4, 0, 33, {8, 8, 8}},
    };
    for (const auto& c : cases)
    {
        PutTga(c.Name, c.Source, c.Width, c.Height);
        const std::string bytes = Packed(c.Name);
        // The alpha kind is word 1, width and height are words 2 and 3, the format is word 4, and
        // the last two words are zero for these sources.
        const uint32 header[7] = {1, c.Alpha, uint32(c.Width), uint32(c.Height), c.Format, 0, 0};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(U32(bytes, size_t(i) * 4), header[i]) << c.Name << " word " << i;
        // Seven header words of four bytes make 28, and the levels follow without gaps. wide.tga
        // comes to 28 + 10952 = 10980 bytes, so a missing, extra or padded level shows up in the
        // size.
        size_t total = 28;
        for (uint32 level : c.Levels)
            total += level;
        EXPECT_EQ(bytes.size(), total) << c.Name;
    }
    // The top level is the source encoded: decoding it comes back close.
    GImage source, top, decoded;
    // The pattern depends only on position and format, so this is the same picture that PutTga
    // saved as square.tga in the loop above.
    Fill(source, PF_A8R8G8B8, 128, 128);
    const std::string bytes = Packed("square.tga");
    top.Create(PF_DXT5, 128, 128);
    // 128 x 128 is 32 * 32 blocks of 16 bytes, 16384 in all, starting right behind the 28-byte
    // header.
    std::memcpy(top.Data, bytes.data() + 28, 16384);
    decoded.CreateFrom(PF_A8R8G8B8, top);
    // Steps of 13 and 17 are odd, so the samples move through all four columns and rows of the 4 x
    // 4 blocks instead of hitting the same corner each time.
    for (int32 y = 0; y < 128; y += 17)
        for (int32 x = 0; x < 128; x += 13)
            for (int shift : {0, 8, 16, 24})
            {
                uint32 a, b;
                std::memcpy(&a, source.PixelAddress(x, y), 4);
                std::memcpy(&b, decoded.PixelAddress(x, y), 4);
                // Block compression is lossy, so channels are compared with a tolerance of 12 out
                // of 255 rather than for equality.
                EXPECT_NEAR(Channel(a, shift), Channel(b, shift), 12) << x << ", " << y;
            }
}

TEST_F(TextureTest, PackerRefusesSizesAndFormats)
{
    // The first two rows have one bad side each in an accepted format, and the other three have
    // good sides and a refused format, so a row can fail for one reason only. The message is used
    // as exact text and then as a pattern, where its dot also matches a dot.
    const struct
    {
        const char* Name;
        GPixelFormat Format;
        int32 Width, Height;
        const char* Message;
    } cases[] = {
        {"w100.tga", PF_R8G8B8, 100, 128, "w100.tga: Width must be power of 2"},
        {"h100.tga", PF_R8G8B8, 128, 100, "h100.tga: Height must be power of 2"},
        {"grey.tga", PF_L8, 16, 16, "grey.tga: Must be 24 bit or 32 bit"},
        {"16bit.tga", PF_R5G6B5, 16, 16, "16bit.tga: Must be 24 bit or 32 bit"},
        {"noalpha.tga", PF_X8R8G8B8, 16, 16, "noalpha.tga: Must be 24 bit or 32 bit"},
    };
    for (const auto& c : cases)
    {
        PutTga(c.Name, c.Format, c.Width, c.Height);
        // Calling the packer directly lets the refusal be caught and its text compared in this
        // process.
        EXPECT_EQ(PackRefusal([&] { Packed(c.Name); }), c.Message) << c.Name;
        // The texture table has no fallback: it stops with the packer's text.
        uint32 handle = 0;
        // EXPECT_EXIT runs the load in a child process, so the exit with code 1 ends the child
        // while this engine and its table stay as they were.
        EXPECT_EXIT(Engine->LoadTexture(handle, c.Name, false, false), testing::ExitedWithCode(1), c.Message)
            << c.Name;
    }
}

TEST_F(TextureTest, DetailHalvesTheDeviceTextureButNotTheReportedSize)
{
    PutTga("t.tga", PF_R8G8B8, 256, 256);
    // A 256 x 256 source packs into nine levels, 256 down to 1. Detail 0 leaves out the largest,
    // so eight remain and the device texture starts at 128.
    const struct
    {
        int Detail;
        uint32 Levels;
        uint32 TopSide;
    } cases[] = {{0, 8, 128}, {1, 9, 256}};
    for (const auto& c : cases)
    {
        Engine->SetOption(kTextureDetail, c.Detail);
        // Creation uses the stream up, so each round packs a new one.
        std::unique_ptr<GStreamBuffer> stream(PackedStream("t.tga"));
        uint32 handle = 0;
        ASSERT_NE(Engine->CreateTextureFromStream(handle, stream.get(), true), 0u);
        EXPECT_EQ(Device->GetLevelCount(DeviceTexture(handle)), c.Levels);
        EXPECT_EQ(LevelDesc(handle, 0).Width, c.TopSide);
        EXPECT_EQ(LevelDesc(handle, 0).Format, uint32(D3DFMT_DXT1));
        int w = 0, h = 0;
        // Callers get the packed size at either detail, so code that works in texels does not
        // change with the option.
        Engine->GetTextureSize(handle, w, h);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        // The stream is read to its end either way.
        EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), stream->GetSize());
        Engine->ReleaseTexture(handle);
    }

    // Without mip levels the full size stays, and option changes do not
    // reload it.
    Engine->SetOption(kTextureDetail, 0);
    GImage image;
    // 100 is not a power of two. That is accepted here because no mip levels are asked for, and
    // the same image serves the refusal at the end.
    Fill(image, PF_A8R8G8B8, 100, 100);
    uint32 handle = 0;
    // The first flag asks for mip levels; the other two are the wrapping in X and Y.
    Engine->CreateTextureFromImage(handle, "plain", &image, PF_A8R8G8B8, 0, false, false, false);
    EXPECT_EQ(Device->GetLevelCount(DeviceTexture(handle)), 1u);
    EXPECT_EQ(LevelDesc(handle, 0).Width, 100u);
    const Platform::GTextureHandle before = DeviceTexture(handle);
    Engine->SetOption(kTextureDetail, 1);
    EXPECT_EQ(DeviceTexture(handle), before);
    Engine->ReleaseTexture(handle);

    // A mip-mapped 1 x 1 texture has no half size: it stays 1 x 1.
    Engine->SetOption(kTextureDetail, 0);
    // The packed file holds a single level, so skipping the top level at reduced detail would
    // leave nothing to create.
    PutTga("dot.tga", PF_A8R8G8B8, 1, 1);
    std::unique_ptr<GStreamBuffer> dot(PackedStream("dot.tga"));
    Engine->CreateTextureFromStream(handle, dot.get(), false);
    EXPECT_EQ(LevelDesc(handle, 0).Width, 1u);
    Engine->ReleaseTexture(handle);

    // With mip levels, the image sides must be powers of two.
    EXPECT_EXIT(Engine->CreateTextureFromImage(handle, "odd", &image, PF_A8R8G8B8, 0, true, false, false),
                testing::ExitedWithCode(1), "odd: Width \\(100\\) and height \\(100\\) must be power-of-two\\.");
}

// A device that draws on the processor keeps block-compressed textures
// decoded, texel for texel as the blocks decode; any other keeps the
// blocks. The reported format and size stay the packed ones, and the
// reduced detail still skips the packed top level.
TEST_F(TextureTest, AProcessorDrawnDeviceKeepsBlockTexturesDecoded)
{
    PutTga("opaque.tga", PF_R8G8B8, 64, 32);
    PutTga("blended.tga", PF_A8R8G8B8, 32, 32);
    // The expected answer depends on the adapter description alone: two software renderers and one
    // hardware device.
    const struct
    {
        const char* Adapter;
        bool Decoded;
    } adapters[] = {{"llvmpipe (LLVM 15.0.7, 256 bits)", true},
                    {"SwiftShader Device (Subzero)", true},
                    {"Mesa Intel(R) UHD Graphics 620", false}};
    // One source without alpha and one with it, so that both block formats are covered; 64 x 32
    // also exercises unequal sides.
    const struct
    {
        const char* Name;
        GPixelFormat Packed;
        int32 Width, Height;
    } sources[] = {{"opaque.tga", PF_DXT1, 64, 32}, {"blended.tga", PF_DXT5, 32, 32}};
    for (const auto& a : adapters)
    {
        SCOPED_TRACE(a.Adapter);
        // The description is changed while no engine exists, so the next engine meets the new
        // adapter when it starts. Clearing the pointer keeps the released engine from being used
        // in between.
        Engine->Release();
        Engine = nullptr;
        std::snprintf(Adapter().Identifier.Description, sizeof Adapter().Identifier.Description, "%s", a.Adapter);
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        // This engine is started by the test itself, so the setup from Started is repeated here;
        // the old Device pointer went with the old engine.
        Engine->SetCacheDirectory("cache");
        Device = Engine->GetDevice();
        EXPECT_EQ(Engine->DrawsOnProcessor(), a.Decoded);
        for (const auto& source : sources)
            for (int detail : {1, 0})
            {
                SCOPED_TRACE(std::string(source.Name) + " detail " + std::to_string(detail));
                Engine->SetOption(kTextureDetail, detail);
                // A second copy of the payload is kept as bytes, because the stream is consumed by
                // the creation and the levels are compared afterwards.
                const std::string bytes = Packed(source.Name);
                std::unique_ptr<GStreamBuffer> stream(PackedStream(source.Name));
                uint32 handle = 0;
                ASSERT_NE(Engine->CreateTextureFromStream(handle, stream.get(), false), 0u);
                // Seeking by 0 from the current position returns that position. Equality with the
                // size means that the levels were consumed to the last byte, including a skipped
                // top level.
                EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), stream->GetSize());
                // The texture object keeps the packed format even when the device stores plain
                // ARGB, so the two are checked separately.
                EXPECT_EQ(Engine->GetTextureObject(handle)->Format, source.Packed);
                const uint32 format = a.Decoded ? uint32(D3DFMT_A8R8G8B8) : ConvertPixelFormatToD3D(source.Packed);
                // The device's levels against the packed ones, skipping the
                // top level at reduced detail.
                size_t offset = 28;
                int32 w = source.Width, h = source.Height;
                const uint32 levels = Device->GetLevelCount(DeviceTexture(handle));
                // The loop counts packed levels, one more than the device has at detail 0. For 64
                // x 32 there are seven packed levels: detail 1 gives 7 + 0 rounds, detail 0 gives
                // 6 + 1.
                for (uint32 packedLevel = 0; packedLevel < levels + uint32(1 - detail); ++packedLevel)
                {
                    GImage packed;
                    packed.Create(source.Packed, w, h);
                    // Stops before the copy if the device reports more levels than the payload
                    // holds; without it the copy would read past the string.
                    ASSERT_LE(offset + size_t(packed.GetDataSize()), bytes.size());
                    std::memcpy(packed.Data, bytes.data() + offset, size_t(packed.GetDataSize()));
                    offset += size_t(packed.GetDataSize());
                    // The size of this level is kept before w and h are halved. Offset and sides
                    // have to advance before the skip below, or the next level would be read from
                    // the wrong place.
                    const int32 lw = w, lh = h;
                    w = std::max(w / 2, 1);
                    h = std::max(h / 2, 1);
                    if (packedLevel == 0 && detail == 0)
                        continue;
                    // At detail 0 packed level 1 is device level 0. The subtraction is unsigned
                    // and would wrap for packed level 0, which the check above has already passed
                    // over.
                    const uint32 level = packedLevel - uint32(1 - detail);
                    EXPECT_EQ(LevelDesc(handle, level).Format, format) << "level " << level;
                    EXPECT_EQ(LevelDesc(handle, level).Width, uint32(lw)) << "level " << level;
                    // The locked level lives for one round, so it is gone before the next level is
                    // locked and before the texture is released.
                    GTextureImage lock(*Device, DeviceTexture(handle), level);
                    GImage expected, stored;
                    // Both sides go through the same conversion to ARGB. A device that keeps
                    // blocks must hold blocks that decode alike, and one that keeps texels must
                    // already hold that result, so no tolerance is needed.
                    expected.CreateFrom(PF_A8R8G8B8, packed);
                    stored.CreateFrom(PF_A8R8G8B8, lock);
                    // Differences are counted and checked once per level; a wrong 64 x 32 level
                    // then gives one failure instead of up to 2048.
                    int32 differing = 0;
                    for (int32 y = 0; y < lh; ++y)
                        for (int32 x = 0; x < lw; ++x)
                            differing += std::memcmp(stored.PixelAddress(x, y), expected.PixelAddress(x, y), 4) != 0;
                    EXPECT_EQ(differing, 0) << "level " << level;
                }
                Engine->ReleaseTexture(handle);
            }
        Engine->SetOption(kTextureDetail, 1);
    }
}

TEST_F(TextureTest, NamedMipMappedImageTexturesKeepTheirPictureWhenOptionsReload)
{
    // Made from an image under a name no file has: the detail and colouring
    // options reload mip-mapped textures, and this one has nothing to read.
    GImage image;
    Fill(image, PF_A8R8G8B8, 16, 16);
    for (int option : {kTextureDetail, kMipLevelColouring})
    {
        // Both options go back to the same starting point before the texture exists, so the single
        // change further down is the only one it lives through.
        Engine->SetOption(kTextureDetail, 1);
        Engine->SetOption(kMipLevelColouring, 0);
        uint32 handle = 0;
        ASSERT_NE(Engine->CreateTextureFromImage(handle, "generated", &image, PF_A8R8G8B8, 0, true, false, false),
                  0u);
        const Platform::GTextureHandle before = DeviceTexture(handle);
        // Had the detail change been applied, the 16 x 16 texture would have come back with four
        // levels and a width of 8 instead of five and 16.
        Engine->SetOption(option, option == kTextureDetail ? 0 : 1);
        EXPECT_EQ(DeviceTexture(handle), before) << option;
        EXPECT_EQ(Device->GetLevelCount(before), 5u) << option;
        EXPECT_EQ(LevelDesc(handle, 0).Width, 16u) << option;
        Engine->ReleaseTexture(handle);
    }
    Engine->SetOption(kTextureDetail, 1);
    Engine->SetOption(kMipLevelColouring, 0);
}

TEST_F(TextureTest, MipColouringTintsEveryLevelBelowTheTop)
{
    // A grey source: each level decodes half-way towards its colour.
    GImage grey;
    // A uniform grey makes the tint easy to predict and lets one pixel stand for a whole level.
    grey.Create(PF_A8R8G8B8, 16, 16);
    grey.FillRaw32(0xFF808080u);
    ASSERT_TRUE(grey.SaveTGA((Dir / "grey.tga").c_str(), "test"));
    Engine->SetOption(kTextureDetail, 1);
    Engine->SetOption(kMipLevelColouring, 1);
    // The two ways of making a texture are held to the same colours: packed levels read from a
    // stream, and levels built from an image.
    for (bool fromStream : {true, false})
    {
        uint32 handle = 0;
        std::unique_ptr<GStreamBuffer> stream(PackedStream("grey.tga"));
        if (fromStream)
            Engine->CreateTextureFromStream(handle, stream.get(), true);
        else
            Engine->CreateTextureFromImage(handle, "grey", &grey, PF_DXT5, 0, true, false, false);
        const Platform::GTextureHandle texture = DeviceTexture(handle);
        ASSERT_EQ(Device->GetLevelCount(texture), 5u);
        // A channel of 0x80 moved half-way to 255 is about 0xC0, and half-way to 0 it is 0x40.
        // Level 1 is therefore tinted red, 2 green, 3 magenta and 4 cyan, while level 0 stays
        // grey.
        const uint32 expected[5] = {0x808080, 0xC04040, 0x40C040, 0xC040C0, 0x40C0C0};
        for (uint32 level = 0; level < 5; ++level)
        {
            GTextureImage lock(*Device, texture, level);
            const uint32 pixel = DecodedPixel(lock, 0, 0);
            // Alpha is left out, as the expected words carry none. The tolerance of 10 absorbs
            // rounding and the block compression.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(Channel(pixel, shift), Channel(expected[level], shift), 10)
                    << (fromStream ? "stream" : "image") << " level " << level << " shift " << shift;
        }
        Engine->ReleaseTexture(handle);
    }
    // A 16 x 16 texture ends at level 4, so the later colours are asked for directly; levels 7 and
    // 13 give 0.
    EXPECT_EQ(GetMipLevelColour(5), 0x0000FFu);
    EXPECT_EQ(GetMipLevelColour(6), 0xFFFF00u);
    EXPECT_EQ(GetMipLevelColour(7), 0u);
    EXPECT_EQ(GetMipLevelColour(13), 0u);

    // The caller's flag off: no colours even with the option on.
    uint32 handle = 0;
    std::unique_ptr<GStreamBuffer> stream(PackedStream("grey.tga"));
    Engine->CreateTextureFromStream(handle, stream.get(), false);
    {
        GTextureImage lock(*Device, DeviceTexture(handle), 1);
        // With the tint, red at level 1 would be about 0xC0, which is 64 away from the grey, so a
        // tolerance of 6 tells the two apart.
        EXPECT_NEAR(Channel(DecodedPixel(lock, 0, 0), 16), 0x80, 6);
    }
    Engine->ReleaseTexture(handle);
}

TEST_F(TextureTest, NormalMapsHalveTheHeightMapAndUpdatesClip)
{
    GImage heights;
    Fill(heights, PF_L8, 64, 64);
    uint32 handle = 0;
    Engine->SetOption(kTextureDetail, 1);
    // The 64 x 64 height map gives seven levels, 64 down to 1.
    Engine->CreateDot3TextureFromImage(handle, "bump", &heights, PF_A8R8G8B8, 0, 4.0f, true, true, true);
    ASSERT_NE(handle, 0u);
    // The caller's image is used up: it is halved in place and comes back as 1 x 1. Code that
    // still needs the heights has to pass a copy.
    EXPECT_EQ(heights.Width, 1);
    EXPECT_EQ(heights.Height, 1);
    EXPECT_EQ(Device->GetLevelCount(DeviceTexture(handle)), 7u);
    GDot3Texture* bump = dynamic_cast<GDot3Texture*>(Engine->GetTextureObject(handle));
    ASSERT_NE(bump, nullptr);
    EXPECT_FLOAT_EQ(bump->BumpScale, 4.0f);
    Engine->ReleaseTexture(handle);

    // UpdateFromImage at (-8, 0): columns from 8 on land at 0.
    GImage blank, patch;
    blank.Create(PF_A8R8G8B8, 16, 16);
    // All-zero pixels differ from every patch pixel, whose alpha is 255, so untouched texels can
    // be recognised.
    blank.FillRaw32(0);
    Engine->CreateTextureFromImage(handle, "target", &blank, PF_A8R8G8B8, 0, false, false, false);
    patch.Create(PF_A8R8G8B8, 16, 4);
    for (int32 x = 0; x < 16; ++x)
    {
        // Blue carries the source column, so a texel read back tells which column of the patch
        // landed there.
        const uint32 value = 0xFF000000u | uint32(x);
        for (int32 y = 0; y < 4; ++y)
            std::memcpy(patch.PixelAddress(x, y), &value, 4);
    }
    Engine->UpdateTextureFromImage(handle, &patch, -8, 0);
    {
        GTextureImage lock(*Device, DeviceTexture(handle), 0);
        // Source columns 8 to 15 land on 0 to 7, and these are the two ends of that range: texel 0
        // holds 8 and texel 7 holds 15. Texel 8 lies just outside and must still be zero.
        for (int32 x : {0, 7})
        {
            uint32 pixel;
            std::memcpy(&pixel, lock.PixelAddress(x, 0), 4);
            EXPECT_EQ(pixel, 0xFF000000u | uint32(x + 8));
        }
        uint32 pixel;
        std::memcpy(&pixel, lock.PixelAddress(8, 0), 4);
        EXPECT_EQ(pixel, 0u);
    }
    Engine->ReleaseTexture(handle);
}

TEST_F(TextureTest, CubeFacesMustAgree)
{
    for (const char* face : {"right", "left", "top", "bottom", "front", "back"})
        PutTga(std::string("sky_") + face + ".tga", PF_R8G8B8, 8, 8);
    uint32 first = 0, second = 0;
    // Loading the same name twice gives two textures. Cube textures are not shared by name here,
    // unlike those from LoadTexture, so each handle is released separately.
    EXPECT_NE(Engine->LoadCubeTexture(first, "sky"), 0u);
    EXPECT_NE(Engine->LoadCubeTexture(second, "sky"), 0u);
    EXPECT_NE(first, second);
    int w = 0, h = 0;
    Engine->GetTextureSize(first, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(Device->GetLevelCount(DeviceTexture(first)), 4u);
    Engine->ReleaseTexture(first);
    Engine->ReleaseTexture(second);

    // A missing face gives 0.
    fs::remove(Dir / "sky_bottom.tga");
    EXPECT_EQ(Engine->LoadCubeTexture(first, "sky"), 0u);

    // Good faces come from dxt1.tga. The first odd face differs from it in pixel format alone and
    // the second in size alone, so a row can trip one check only.
    PutTga("dxt5.tga", PF_A8R8G8B8, 8, 8);
    PutTga("small.tga", PF_R8G8B8, 4, 4);
    PutTga("dxt1.tga", PF_R8G8B8, 8, 8);
    const struct
    {
        int Face;
        const char* Source;
        const char* Message;
    } cases[] = {{3, "dxt5.tga", "Pixel format doesn't match\\."},
                 {5, "small.tga", "All width and height must be equal\\."}};
    for (const auto& c : cases)
    {
        // The engine takes plain pointers, so this vector keeps the six streams alive through the
        // call. Growing it moves the unique_ptrs but not the streams, and the pointers already
        // stored stay valid.
        std::vector<std::unique_ptr<GStreamBuffer>> owned;
        GStream* streams[6];
        for (int face = 0; face < 6; ++face)
        {
            owned.emplace_back(PackedStream(face == c.Face ? c.Source : "dxt1.tga"));
            streams[face] = owned.back().get();
        }
        uint32 handle = 0;
        EXPECT_EXIT(Engine->CreateCubeTextureFromStreams(handle, streams), testing::ExitedWithCode(1), c.Message);
    }

    GImage images[6];
    for (GImage& image : images)
        Fill(image, PF_A8R8G8B8, 8, 8);
    uint32 handle = 0;
    // With the last flag set, 8 x 8 faces get four levels, 8 down to 1.
    Engine->CreateCubeTextureFromImages(handle, "cube", images, PF_A8R8G8B8, 0, true);
    EXPECT_EQ(Device->GetLevelCount(DeviceTexture(handle)), 4u);
    Engine->ReleaseTexture(handle);
    // 8 and 4 are both powers of two, so the only thing wrong with this face is that it differs
    // from the others.
    Fill(images[2], PF_A8R8G8B8, 8, 4);
    EXPECT_EXIT(Engine->CreateCubeTextureFromImages(handle, "cube", images, PF_A8R8G8B8, 0, false),
                testing::ExitedWithCode(1), "cube: All width and height must be equal\\.");
    // Now the six faces agree and the size itself is refused. Cube faces need a power of two even
    // with the mip flag off, where a plain texture accepted 100 x 100.
    for (GImage& image : images)
        Fill(image, PF_A8R8G8B8, 6, 6);
    EXPECT_EXIT(Engine->CreateCubeTextureFromImages(handle, "cube", images, PF_A8R8G8B8, 0, false),
                testing::ExitedWithCode(1), "cube: Size \\(6\\) must be power-of-two\\.");
}

TEST_F(TextureTest, SharingByNameReferencesAndHandleReuse)
{
    PutTga("A.tga", PF_R8G8B8, 8, 8);
    uint32 a = 0, again = 0, lower = 0;
    EXPECT_NE(Engine->LoadTexture(a, "A.tga", true, false), 0u);
    // The second load finds the first texture by name and adds a reference. The wrap flags passed
    // here are ignored: WrapX stays true from the first load, as checked below.
    EXPECT_EQ(Engine->LoadTexture(again, "A.tga", false, false), a);
    // Names compare exactly: another spelling of the same file is another texture.
    EXPECT_NE(Engine->LoadTexture(lower, "a.tga", false, false), 0u);
    EXPECT_NE(lower, a);
    GBaseTexture* texture = Engine->GetTextureObject(a);
    EXPECT_EQ(texture->GetRefCount(), 2);
    EXPECT_TRUE(texture->WrapX);
    EXPECT_FALSE(texture->WrapY);
    EXPECT_STREQ(texture->Name.CStr(), "A.tga");
    EXPECT_EQ(Engine->GetTextureAlpha(a), 0u);
    // An unknown handle answers 0 instead of stopping the program.
    EXPECT_EQ(Engine->GetTextureAlpha(999), 0u);

    // FreeTexture needs the last reference.
    EXPECT_EXIT(Engine->FreeTexture(a), testing::ExitedWithCode(1), "Cannot free texture that has references");
    EXPECT_EXIT(Engine->FreeTexture(77), testing::ExitedWithCode(1), "Invalid handle");
    // ReleaseTexture drops one of the two references; the object survives, and the count of 1 is
    // what FreeTexture needs.
    Engine->ReleaseTexture(again);
    EXPECT_EQ(Engine->GetTextureObject(a), texture);
    Engine->FreeTexture(a);
    // The handle stays in use, empty: loads do not take it, queries answer none.
    EXPECT_EQ(Engine->GetTextureObject(a), nullptr);
    // Starting from 5 shows that the size is actively set to 0 for an empty handle rather than
    // left alone.
    int w = 5, h = 5;
    Engine->GetTextureSize(a, w, h);
    EXPECT_EQ(w, 0);
    uint32 fresh = 0;
    // The freed texture is no longer found by its name, so this load makes a new texture under
    // another handle.
    Engine->LoadTexture(fresh, "A.tga", false, false);
    EXPECT_NE(fresh, a);

    // RegisterTexture fills exactly that handle; another used handle is fatal.
    Platform::GTextureHandle external = 0;
    // Made directly on the device, so at this point the test holds the only reference.
    ASSERT_EQ(Device->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, external),
              D3D_OK);
    uint32 registered = 0;
    EXPECT_EXIT(Engine->RegisterTexture(registered, fresh, external, 32, 16, 2), testing::ExitedWithCode(1),
                "Existing texture should be freed first");
    // The freed slot is the one case where a used handle may be filled, and the texture ends up
    // under exactly the requested number.
    EXPECT_EQ(Engine->RegisterTexture(registered, a, external, 32, 16, 2), a);
    Engine->GetTextureSize(a, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(Engine->GetTextureAlpha(a), 2u);
    // The texture holds its own device reference.
    EXPECT_EQ(Device->Release(external), 1u);
    uint32 other = 0;
    // A requested handle of 0 leaves the choice to the table, and a texture without a device
    // texture can be registered too.
    Engine->RegisterTexture(other, 0, 0, 4, 4, 0);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, a);

    // The order matters for the reuse check: other is released last, so it must be the first slot
    // handed out again.
    for (uint32 handle : {a, fresh, lower, other})
        Engine->ReleaseTexture(handle);
    // Released slots are taken again, most recent first.
    uint32 reused = 0;
    Engine->LoadTexture(reused, "A.tga", false, false);
    EXPECT_EQ(reused, other);
    Engine->ReleaseTexture(reused);
    EXPECT_EQ(Engine->GetTextureObject(reused), nullptr);
    Engine->ReleaseTexture(reused); // nothing for a free slot
}

TEST_F(TextureTest, HotReloadKeepsTheHandle)
{
    PutTga("hot.tga", PF_R8G8B8, 8, 8);
    uint32 handle = 0;
    Engine->LoadTexture(handle, "hot.tga", false, true);
    // The object remembers the file time of its source, and ReloadChangedTextures is expected to
    // leave the texture alone while that time has not moved.
    const uint64 firstTime = Engine->GetTextureObject(handle)->SourceTime;
    Engine->ReloadChangedTextures();
    EXPECT_EQ(Engine->GetTextureObject(handle)->SourceTime, firstTime);

    // The source changes: same handle, new picture, new time, wrap kept.
    PutTga("hot.tga", PF_A8R8G8B8, 16, 32);
    // The time is set by hand because two writes in quick succession could carry the same time; it
    // also gives an exact value to expect afterwards.
    GetFileSystem().SetFileTime("hot.tga", firstTime + 50000000);
    Engine->ReloadChangedTextures();
    GBaseTexture* texture = Engine->GetTextureObject(handle);
    int w = 0, h = 0;
    texture->GetSize(w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 32);
    // The first file was 24-bit and opaque. The alpha kind and the DXT5 level below show that the
    // new 32-bit source was packed again.
    EXPECT_EQ(texture->AlphaKind, 2);
    EXPECT_EQ(texture->SourceTime, firstTime + 50000000);
    EXPECT_TRUE(texture->WrapY);
    EXPECT_EQ(LevelDesc(handle, 0).Format, uint32(D3DFMT_DXT5));

    // The detail option reloads it at half size.
    Engine->SetOption(kTextureDetail, 0);
    EXPECT_EQ(LevelDesc(handle, 0).Width, 8u);
    Engine->SetOption(kTextureDetail, 1);
    EXPECT_EQ(LevelDesc(handle, 0).Width, 16u);

    // A source that is gone: a missing file is skipped by the changed-file
    // scan, but an explicit reload stops the program.
    fs::remove(Dir / "hot.tga");
    Engine->ReloadChangedTextures();
    EXPECT_EXIT(Engine->ReloadTextures(), testing::ExitedWithCode(1), "Reload failed\\.");
    Engine->ReleaseTexture(handle);
}

TEST_F(TextureTest, StageBindingCachesSamplerStates)
{
    PutTga("s.tga", PF_R8G8B8, 8, 8);
    uint32 handle = 0, clamp = 0;
    // One texture wraps on both axes and the other clamps, so that changing between them has to
    // change the address states as well.
    Engine->LoadTexture(handle, "s.tga", true, true);
    GImage image;
    Fill(image, PF_A8R8G8B8, 8, 8);
    Engine->CreateTextureFromImage(clamp, "clamp", &image, PF_A8R8G8B8, 1, false, false, false);
    // Filtering and anisotropy at their defaults (1, 1): anisotropic with
    // the linear mip filter, still following the options.
    EXPECT_EQ(Engine->GetTextureObject(handle)->FilterMode,
              uint32(kFilterFromOptions | kFilterAnisotropic | kFilterMipLinear));

    // Returns the arguments of the recorded sampler calls in the order they were made. The
    // comparisons are exact, so a changed order fails just like a missing or extra call.
    auto samplerCalls = [&]()
    {
        std::vector<std::vector<int64>> calls;
        for (const Platform::GDeviceCall& call : Recording->Calls)
            if (call.Name == "SetSamplerState")
                calls.push_back(call.Args);
        return calls;
    };
    // Calls recorded while the textures were being made are dropped, so the list holds what
    // ApplyTexture does.
    Recording->ClearCalls();
    Engine->ApplyTexture(2, handle);
    // Magnification and the anisotropy limit are what the engine took from
    // the device and its options.
    const std::vector<std::vector<int64>> expected = {
        {2, D3DSAMP_MAGFILTER, Engine->GetAnisotropicMagnification() ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR},
        {2, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC},
        {2, D3DSAMP_MAXANISOTROPY, int64(Engine->GetMaxAnisotropy())},
        {2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
        {2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},     {2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}};
    EXPECT_EQ(samplerCalls(), expected);
    ASSERT_NE(Recording->Last("SetTexture"), nullptr);
    EXPECT_EQ(Recording->Last("SetTexture")->Args[1], int64(DeviceTexture(handle)));

    // The same texture again: only the texture is set.
    Recording->ClearCalls();
    // Sampler values are remembered per stage and sent only when they differ, whereas the texture
    // itself is set every time.
    Engine->ApplyTexture(2, handle);
    EXPECT_TRUE(samplerCalls().empty());

    // Point filtering, no mip filter, clamping.
    Engine->SetTextureFilterMode(clamp, kFilterPoint);
    Recording->ClearCalls();
    Engine->ApplyTexture(2, clamp);
    const std::vector<std::vector<int64>> point = {
        {2, D3DSAMP_MAGFILTER, D3DTEXF_POINT},  {2, D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {2, D3DSAMP_MAXANISOTROPY, 1},          {2, D3DSAMP_MIPFILTER, D3DTEXF_POINT},
        {2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP}};
    EXPECT_EQ(samplerCalls(), point);

    // Mode 3 leaves the filters, bit 2 gives the linear mip filter.
    Engine->SetTextureFilterMode(clamp, kFilterUnchanged | kFilterMipLinear);
    Recording->ClearCalls();
    Engine->ApplyTexture(2, clamp);
    // The stage already holds clamping and point filtering from the step before, so the mip filter
    // is the one value that changes.
    EXPECT_EQ(samplerCalls(), (std::vector<std::vector<int64>>{{2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR}}));

    // The filtering options re-derive mode 8 (anisotropy off: linear; filtering 0: no mip filter).
    Engine->SetOption(kAnisotropy, 0);
    Engine->SetOption(kTextureFiltering, 0);
    EXPECT_EQ(Engine->GetTextureObject(handle)->FilterMode, uint32(kFilterFromOptions | kFilterLinear));
    // This texture was given its mode explicitly, without the flag for following the options, so
    // the option changes pass it by.
    EXPECT_EQ(Engine->GetTextureObject(clamp)->FilterMode, uint32(kFilterUnchanged | kFilterMipLinear));

    // An invalid handle empties the stage; the default states reset the cache.
    Recording->ClearCalls();
    Engine->ApplyTexture(2, 999);
    EXPECT_EQ(Recording->Last("SetTexture")->Args[1], 0);
    EXPECT_TRUE(samplerCalls().empty());
    // Without this call the next bind would send nothing, since the stage already had the linear
    // mip filter remembered. The list is cleared afterwards so that the default states themselves
    // are not counted.
    Engine->SetDefaultDeviceStates();
    Recording->ClearCalls();
    Engine->ApplyTexture(2, clamp);
    // Only the mip filter is sent again: this mode leaves the other filters alone, and clamping
    // already matches the defaults.
    EXPECT_EQ(samplerCalls(), (std::vector<std::vector<int64>>{{2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR}}));
    // Stage 8 is refused by number with a perfectly usable texture, and that stops the program.
    EXPECT_EXIT(Engine->ApplyTexture(8, clamp), testing::ExitedWithCode(1), "Invalid stage 8");

    Engine->ReleaseTexture(handle);
    Engine->ReleaseTexture(clamp);
}

namespace
{
// A DDS volume file of an uncompressed layout, the levels filled with
// their byte index.
std::string DdsVolume(uint32 width, uint32 height, uint32 depth, uint32 levels, uint32 pixelFlags, uint32 bits,
                      std::array<uint32, 4> masks, int64 dataAdjust = 0, uint32 caps2 = 0x200000)
{
    std::string bytes = "DDS ";
    // Writes the low byte first by shifting, so the layout does not depend on the machine.
    auto put = [&bytes](uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char(value >> (8 * i)));
    };
    // The signature and a 124-byte header put the data at byte 128. Field order is fixed by the
    // format, with height before width, so these calls cannot be rearranged.
    put(124);
    // The depth flag is always set, the mip count flag only for more than one level. What makes
    // the file a volume for the loader is caps2 further down; the plain 2D case clears it.
    put(0x1007 | 0x800000 | (levels > 1 ? 0x20000 : 0));
    put(height);
    put(width);
    put(0);
    put(depth);
    put(levels);
    for (int i = 0; i < 11; ++i)
        put(0);
    put(32);
    put(pixelFlags);
    put(0);
    put(bits);
    for (uint32 mask : masks)
        put(mask);
    put(0x1000);
    put(caps2);
    put(0);
    put(0);
    put(0);
    uint64 size = 0;
    for (uint32 level = 0; level < levels; ++level)
    {
        // Sides halve per level but stop at 1. For 16 x 8 x 4 at 8 bits the three levels take 512,
        // 64 and 8 bytes, 584 in all.
        const auto side = [level](uint32 s) { return std::max(1u, s >> level); };
        size += uint64(side(width)) * side(height) * side(depth) * (bits / 8);
    }
    // The adjustment makes the data shorter than the header promises: -1 drops the last byte, and
    // minus the full size leaves a header without data. The sum is formed signed because the
    // adjustment can be negative.
    size = uint64(int64(size) + dataAdjust);
    // Multiplying by 7 and keeping the low byte gives 256 different values before repeating, so a
    // byte read from a wrong row or slice shows up.
    for (uint64 i = 0; i < size; ++i)
        bytes.push_back(char(i * 7));
    return bytes;
}

// The packed volume record: eight header words, the byte count, the bytes.
GStreamBuffer* VolumeStream(const std::string& dds)
{
    auto* stream = new GStreamBuffer();
    // None of these words matches the sides of the 16 x 8 x 4 volume used below, so the sizes the
    // test expects have to come from the DDS header.
    for (uint32 word : {1u, 0u, 128u, 128u, 25u, 20u, 1u, 1u})
        stream->WriteU32(word);
    stream->WriteU32(uint32(dds.size()));
    stream->Write(dds.data(), uint32(dds.size()));
    stream->Rewind();
    return stream;
}
} // namespace

TEST_F(TextureTest, VolumeTexturesFromDdsBytes)
{
    const std::array<uint32, 4> l8 = {0xFF, 0, 0, 0};
    const std::string caustics = DdsVolume(16, 8, 4, 3, 0x20000, 8, l8);
    std::unique_ptr<GStreamBuffer> stream(VolumeStream(caustics));
    uint32 handle = 0;
    ASSERT_NE(Engine->CreateVolumeTexture(handle, stream.get()), 0u);
    EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), stream->GetSize());
    int w = 0, h = 0, d = 0;
    Engine->GetTextureObject(handle)->GetDimensions(w, h, d);
    EXPECT_EQ(std::vector<int>({w, h, d}), std::vector<int>({16, 8, 4}));
    const Platform::GTextureHandle texture = DeviceTexture(handle);
    EXPECT_EQ(Device->GetLevelCount(texture), 3u);
    EXPECT_EQ(LevelDesc(handle, 0).Format, uint32(D3DFMT_L8));
    // Level 1 (8 x 4 x 2) follows level 0's 512 bytes.
    Platform::GLockedBox box;
    ASSERT_EQ(Device->LockBox(texture, 1, box, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8* bits = static_cast<const uint8*>(box.Bits);
    // Offset 512 times 7 is 3584, a multiple of 256, so the expected first byte is 0.
    EXPECT_EQ(bits[0], uint8(512 * 7));
    // Slice 1, row 3, column 5 of an 8 x 4 slice is byte 512 + 32 + 24 + 5 = 573 of the data, and
    // 573 * 7 keeps a low byte of 171. The position on the device goes through its own pitches,
    // which may be wider than the rows in the file.
    EXPECT_EQ(bits[int64(box.SlicePitch) + 3 * box.RowPitch + 5], uint8((512 + 32 + 3 * 8 + 5) * 7));
    Device->UnlockBox(texture, 1);
    // A volume texture cannot be reloaded this way: the call is logged and the program goes on.
    Engine->GetTextureObject(handle)->Reload();
    EXPECT_NE(Log().find("Invalid call."), std::string::npos);
    Engine->ReleaseTexture(handle);

    // Each row spoils one property of a good file. The huge side carries no data at all, so its
    // size has to be refused before the data length is looked at; 4 x 4 x 4 allows three levels,
    // not nine.
    const struct
    {
        const char* Case;
        std::string Bytes;
        const char* Warning;
    } refusals[] = {
        {"not DDS", "DDX " + caustics.substr(4), "Not a DDS file"},
        {"too short for a header", caustics.substr(0, 100), "Not a DDS file"},
        {"plain 2D", DdsVolume(16, 8, 1, 1, 0x20000, 8, l8, 0, 0), "DDS file is not a volume"},
        {"short data", DdsVolume(16, 8, 4, 3, 0x20000, 8, l8, -1), "DDS volume data is short"},
        {"huge side", DdsVolume(4096, 8, 4, 1, 0x20000, 8, l8, -int64(4096) * 8 * 4), "DDS volume size is out of range"},
        {"too many levels", DdsVolume(4, 4, 4, 9, 0x20000, 8, l8), "DDS volume has too many levels"},
        {"compressed", DdsVolume(8, 8, 4, 1, 0x4, 8, l8), "DDS volume format is not supported"},
        {"16-bit colour", DdsVolume(8, 8, 4, 1, 0x40, 16, {0xF800, 0x7E0, 0x1F, 0}), "DDS volume format is not supported"},
    };
    for (const auto& r : refusals)
    {
        std::unique_ptr<GStreamBuffer> bad(VolumeStream(r.Bytes));
        // Bad DDS content is not fatal: the caller still gets a handle, to a texture with no
        // device texture behind it, and the reason goes to the log.
        ASSERT_NE(Engine->CreateVolumeTexture(handle, bad.get()), 0u) << r.Case;
        // No device texture: binding leaves the stage empty.
        EXPECT_EQ(DeviceTexture(handle), 0u) << r.Case;
        EXPECT_NE(Log().find(std::string("Volume texture not created: ") + r.Warning), std::string::npos)
            << r.Case;
        Engine->ReleaseTexture(handle);
    }
    // The byte count is checked against the stream before anything is read.
    GStreamBuffer lying;
    // The last word claims almost 2 GB while the stream ends right after it. This is an error of
    // the record itself, so it is thrown, unlike bad DDS content.
    for (uint32 word : {1u, 0u, 128u, 128u, 25u, 20u, 1u, 1u, 0x7FFFFFF0u})
        lying.WriteU32(word);
    lying.Rewind();
    EXPECT_THROW(Engine->CreateVolumeTexture(handle, &lying), GError);
}

TEST_F(TextureTest, LoadingThroughTheTableReportsItsFailures)
{
    uint32 handle = 5;
    EXPECT_EQ(Engine->LoadTexture(handle, "", false, false), 0u);
    // A missing file gives 0 and a log entry, and the program continues; a file that exists but is
    // refused by the packer stops it.
    EXPECT_EQ(Engine->LoadTexture(handle, "none.tga", false, false), 0u);
    EXPECT_NE(Log().find("none.tga: Texture not found"), std::string::npos);
    // A short packed stream reaches the caller of the creation as its read error.
    GStreamBuffer shortStream;
    // One header word of seven: reading the second already runs past the end.
    shortStream.WriteU32(1);
    shortStream.Rewind();
    EXPECT_THROW(Engine->CreateTextureFromStream(handle, &shortStream, false), GError);
    // A damaged header names no device texture.
    GStreamBuffer damaged;
    // The header is complete, but its width is 0 beside a height of 4.
    for (uint32 word : {1u, 0u, 0u, 4u, 33u, 0u, 0u})
        damaged.WriteU32(word);
    damaged.Rewind();
    EXPECT_THROW(Engine->CreateTextureFromStream(handle, &damaged, false), GError);
    // 29 bytes naming 4096 x 4096 mip-mapped 128-bit pixels: refused by the
    // level sizes before a device texture of 358 MB is made, as a plain
    // texture and as a cube's first face.
    const auto huge = [] {
        auto* stream = new GStreamBuffer();
        // The top level alone is 4096 * 4096 * 16 = 268435456 bytes. With all 13 levels down to 1
        // x 1 it comes to 357913936, the number in the expected message.
        for (uint32 word : {1u, 0u, 4096u, 4096u, uint32(PF_A32B32G32R32F), 0u, 0u})
            stream->WriteU32(word);
        stream->Write("", 1);
        stream->Rewind();
        return std::unique_ptr<GStreamBuffer>(stream);
    };
    // Cleared here so that the counts at the end cover just the two attempts below.
    Recording->ClearCalls();
    const std::unique_ptr<GStreamBuffer> plain = huge();
    std::unique_ptr<GStreamBuffer> faces[6];
    GStream* faceStreams[6];
    // The array on the left owns the stream and the pointer array lends it to the engine.
    for (int f = 0; f < 6; ++f)
        faceStreams[f] = (faces[f] = huge()).get();
    for (const auto& create : std::initializer_list<std::function<void()>>{
             [&] { Engine->CreateTextureFromStream(handle, plain.get(), false); },
             [&] { Engine->CreateCubeTextureFromStreams(handle, faceStreams); }})
        try
        {
            create();
            // Reached only if the creation returns without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "created";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), "Texture levels need 357913936 bytes, the stream holds 1");
        }
    // The counts show that the refusal came before the device was asked for anything, not after a
    // large texture had been made and dropped.
    EXPECT_EQ(Recording->Count("CreateTexture"), 0u);
    EXPECT_EQ(Recording->Count("CreateCubeTexture"), 0u);
    // The image is null on purpose: the index has to be refused before the image is touched.
    EXPECT_EXIT(Engine->UpdateTextureFromImage(3, nullptr, 0, 0), testing::ExitedWithCode(1),
                "Invalid texture index 3\\.");
}
