// Material properties (text files and chunks), the material packer's payload,
// format tables and recolouring, the material object and the engine's
// material table (sharing, release, hot reload through the cache, damaged
// packed files), on the recording device.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "StartedEngineSupport.h"
#include "PackTestSupport.h"
#include "core/base/Error.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Material.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/resources/Texture.h"
#include "engine/cache/Cache.h"
#include "engine/cache/PackMaterial.h"
#include "engine/cache/Packers.h"

namespace fs = std::filesystem;

namespace
{
// Copies the four bytes out instead of casting the address, because offset need not be aligned.
// The value comes out in the host's byte order and nothing checks the range, so offset + 4 must
// not exceed the size of bytes.
uint32 U32(const std::string& bytes, size_t offset)
{
    uint32 value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Writing leaves the position at the end of the buffer, hence the rewind before the whole content
// is read back. The position is at the end again afterwards.
std::string Bytes(GStreamBuffer& buffer)
{
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Rewind();
    buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// A stream over a copy of bytes, positioned at the start.
GStreamBuffer* StreamOf(const std::string& bytes)
{
    // The stream is allocated with new and belongs to the caller, which deletes it after use.
    auto* stream = new GStreamBuffer();
    stream->Write(bytes.data(), uint32(bytes.size()));
    stream->Rewind();
    return stream;
}

// The level sizes in bytes of a stored format from width x height down.
uint32 ChainSize(GPixelFormat format, int32 width, int32 height, bool mipmaps)
{
    // Counts the same levels a packed image holds. A 256 x 64 image with mipmaps goes 256 x 64,
    // 128 x 32, 64 x 16, 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1, which makes nine levels.
    uint32 total = 0;
    for (;;)
    {
        // Only the description of the level is filled in. No pixels are created, since just the
        // computed data size is wanted.
        GImage level;
        level.Format = format;
        level.Width = width;
        level.Height = height;
        level.UpdatePixelSize();
        total += uint32(level.GetDataSize());
        // The test comes after the addition, so the 1 x 1 level is counted and an image without
        // mipmaps still gives its top level.
        if (!mipmaps || (width == 1 && height == 1))
            return total;
        // A side that has reached 1 stays there while the other goes on halving; without this a
        // long image would reach a side of 0.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

// One image record of a packed payload, as read by the test.
struct Record
{
    bool Present = false;
    // In stream order: mipmap flag, alpha kind, width, height, stored format, then two words that
    // the tests expect to be 1 and 0. They stay 0 for an absent image.
    uint32 Fields[7] = {};
};

// Walks a payload: dependency list, chunk, four images; checks the markers
// and that the levels fill the payload exactly.
struct Payload
{
    // Names and Times run in parallel, one entry per dependency. The tests index them like Images:
    // 0 diffuse, 1 specular, 2 bump, 3 self-illumination.
    std::vector<std::string> Names;
    std::vector<uint64> Times;
    GMaterialProperties Properties;
    Record Images[4];
};

// Nothing in the payload is found by an offset: each part starts where the previous one ended. The
// reads must therefore follow the packer's order exactly, and a part read too short or too long
// shows up at the next marker or in the final position check.
Payload Parse(const std::string& bytes)
{
    Payload payload;
    GStreamBuffer* stream = StreamOf(bytes);
    GArray<GFileDependency> list;
    ReadDependencyList(*stream, list);
    for (int i = 0; i < list.GetCount(); ++i)
    {
        payload.Names.emplace_back(list[i].Path.CStr());
        payload.Times.push_back(list[i].Time);
    }
    payload.Properties.ReadChunk(*stream);
    for (Record& record : payload.Images)
    {
        // Each image begins with a marker and a presence word, even when it is absent, so an
        // absent image still takes 8 bytes.
        stream->ReadMarker();
        record.Present = stream->ReadU32() == 1;
        if (!record.Present)
            continue;
        for (uint32& field : record.Fields)
            field = stream->ReadU32();
        // The payload does not state how long the pixel data is. It follows from format, width,
        // height and the mipmap flag, so a level too many or too few shifts everything read after
        // it.
        const uint32 size = ChainSize(GPixelFormat(record.Fields[4]), int32(record.Fields[2]),
                                      int32(record.Fields[3]), record.Fields[0] != 0);
        stream->Seek(size, GStream::SeekCurrent);
    }
    stream->ReadMarker();
    // Seeking by 0 from the current position returns that position. Equality with the size means
    // no bytes are left over behind the end marker.
    EXPECT_EQ(stream->Seek(0, GStream::SeekCurrent), bytes.size());
    delete stream;
    return payload;
}

class MaterialTest : public StartedEngineTest
{
protected:
    // With per-pixel shading off a loaded material drops its bump texture, as LoadedMaterialFields
    // shows, so the fixture switches it on and that test turns it off itself.
    void Started() override { Engine->SetOption(kPerPixelShading, 1); }

    // A TGA of the format with a smooth pattern; argb fills every pixel when
    // given.
    void PutTga(const std::string& name, GPixelFormat format, int32 width, int32 height, uint32 argb = 0)
    {
        // An 8-bit image is drawn directly. Any other format is drawn as A8R8G8B8 first and then
        // converted, so one pattern serves both 24-bit and 32-bit files.
        GImage source;
        if (format == PF_L8)
        {
            source.Create(PF_L8, width, height);
            for (int32 y = 0; y < height; ++y)
                for (int32 x = 0; x < width; ++x)
                    *source.PixelAddress(x, y) = uint8((x * 5 + y * 3) & 255);
            // A failed ASSERT in a helper leaves only the helper. The calling test records the
            // failure and runs on.
            ASSERT_TRUE(source.SaveTGA((Dir / name).c_str(), "test"));
            return;
        }
        source.Create(PF_A8R8G8B8, width, height);
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
            {
                // The value 0 means that no fill was given, so a fully transparent black fill
                // can't be asked for. In the pattern alpha runs from 200 down to 73 and is never
                // fully opaque or fully clear; pixel (10, 2) gets alpha 190, red 80, green 16 and
                // blue 48.
                const uint32 pixel = argb != 0 ? argb
                                               : uint32(200 - (x & 127)) << 24 | uint32(x * 8 & 255) << 16 |
                                                     uint32(y * 8 & 255) << 8 | uint32((x + y) * 4 & 255);
                std::memcpy(source.PixelAddress(x, y), &pixel, 4);
            }
        GImage image;
        image.CreateFrom(format, source);
        ASSERT_TRUE(image.SaveTGA((Dir / name).c_str(), "test"));
    }

    void PutText(const std::string& name, const std::string& text) { WriteWholeFile(Dir / name, text); }

    // Runs the packer directly, without engine or cache, so that the payload can be examined byte
    // by byte.
    std::string Packed(const char* name)
    {
        GStreamBuffer out;
        PackMaterial(out, name);
        return Bytes(out);
    }

};
} // namespace

TEST_F(MaterialTest, PropertiesDefaultsTextAndChunkRoundTrip)
{
    // A file that sets one member leaves the others at their defaults; a
    // missing file leaves the record untouched, without a message.
    PutText("only.mat", "{\n bool AlphaBlend = true;\n}\n");
    GMaterialProperties properties;
    properties.Load("only.mat");
    EXPECT_TRUE(properties.AlphaBlend);
    // These are the defaults that other tests build on: mipmaps on, both wraps on and a bump
    // format of 0, which selects compression.
    EXPECT_EQ(properties.GlossScale, 100.0f);
    EXPECT_TRUE(properties.Mipmaps);
    EXPECT_TRUE(properties.UWrap);
    EXPECT_TRUE(properties.VWrap);
    EXPECT_EQ(properties.BumpFormat, 0);
    // The member is set before the load, so a load that reset the record to its defaults would be
    // noticed.
    GMaterialProperties untouched;
    untouched.SpecScale = 3.0f;
    untouched.Load("missing.mat");
    EXPECT_EQ(untouched.SpecScale, 3.0f);

    // Every member and the connections survive a chunk in order.
    GMaterialProperties written;
    written.SpecScale = 0.5f;
    written.GlossScale = 12.0f;
    written.BumpScale = -2.0f;
    written.IllumScale = 4.0f;
    written.ReflectionScale = 0.25f;
    written.RefractionScale = 0.75f;
    written.UWrap = false;
    written.OffsetMapping = true;
    written.Mipmaps = false;
    written.MultiColor = true;
    written.DiffuseFormat = 16;
    written.SpecularFormat = 32;
    // The chunk has to return 7 just as it was written; this path does not hold the number against
    // the depths 16 and 32 that the format tables use.
    written.IllumFormat = 7;
    written.BumpFormat = 16;
    written.RoadType = ROADTYPE_JUNCTION;
    written.RoadAlign = true;
    // Each connection gets its own values, so a lost, repeated or swapped entry shows. X runs 0.5,
    // 1.5, 2.5, Z runs 0, -1, -2, Dir runs 0, 90, 180, and only the middle one is aligned.
    for (int i = 0; i < 3; ++i)
    {
        GConnectionProperties c;
        c.X = float(i) + 0.5f;
        c.Z = -float(i);
        c.Dir = float(i) * 90.0f;
        c.Align = i == 1;
        written.Connections.Add(c);
    }
    GStreamBuffer chunk;
    written.WriteChunk(chunk);
    // The position stands behind the written data, so reading needs the rewind first.
    chunk.Rewind();
    GMaterialProperties read;
    read.ReadChunk(chunk);
    EXPECT_EQ(read.SpecScale, 0.5f);
    EXPECT_EQ(read.GlossScale, 12.0f);
    EXPECT_EQ(read.BumpScale, -2.0f);
    EXPECT_EQ(read.IllumScale, 4.0f);
    EXPECT_EQ(read.ReflectionScale, 0.25f);
    EXPECT_EQ(read.RefractionScale, 0.75f);
    EXPECT_FALSE(read.UWrap);
    // VWrap was not set above and must come back with its default of true, between members that
    // were changed. The same goes for AlphaBlend with false.
    EXPECT_TRUE(read.VWrap);
    EXPECT_TRUE(read.OffsetMapping);
    EXPECT_FALSE(read.Mipmaps);
    EXPECT_FALSE(read.AlphaBlend);
    EXPECT_TRUE(read.MultiColor);
    EXPECT_EQ(read.DiffuseFormat, 16);
    EXPECT_EQ(read.SpecularFormat, 32);
    EXPECT_EQ(read.IllumFormat, 7);
    EXPECT_EQ(read.BumpFormat, 16);
    EXPECT_EQ(read.RoadType, ROADTYPE_JUNCTION);
    EXPECT_TRUE(read.RoadAlign);
    ASSERT_EQ(read.Connections.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.Connections[i].X, float(i) + 0.5f);
        EXPECT_EQ(read.Connections[i].Z, -float(i));
        EXPECT_EQ(read.Connections[i].Dir, float(i) * 90.0f);
        EXPECT_EQ(read.Connections[i].Align, i == 1);
    }

    // Water properties: the starting values and a round trip.
    GWaterMaterialProperties water;
    EXPECT_FALSE(water.IsRefractive);
    EXPECT_EQ(water.Opacity, 1.0f);
    water.FogRed = 10;
    water.Bump = "lakes/bump.tga";
    water.IsRefractive = true;
    water.Opacity = 0.5f;
    GStreamBuffer waterChunk;
    water.WriteChunk(waterChunk);
    waterChunk.Rewind();
    GWaterMaterialProperties waterRead;
    waterRead.ReadChunk(waterChunk);
    EXPECT_EQ(waterRead.FogRed, 10);
    // Only FogRed was changed, so green still carries its starting value of 128 through the chunk.
    EXPECT_EQ(waterRead.FogGreen, 128);
    EXPECT_STREQ(waterRead.Bump.CStr(), "lakes/bump.tga");
    EXPECT_TRUE(waterRead.IsRefractive);
    EXPECT_EQ(waterRead.Opacity, 0.5f);
}

// The old format is a bare list of names and values without the enclosing braces that the other
// tests write.
TEST_F(MaterialTest, OldFormatFilesStopTheProgram)
{
    PutText("old.mat", "SpecScale 1.0\n");
    GMaterialProperties properties;
    // EXPECT_EXIT runs the statement in a child process and matches the text against its error
    // output as a regular expression, hence the escaped dots and brackets. The record in this
    // process stays unchanged.
    EXPECT_EXIT(properties.Load("old.mat"), testing::ExitedWithCode(1),
                "Cannot load old format material file: old\\.mat");
    PutText("old.wmat", "FogRed 1\n");
    GWaterMaterialProperties water;
    EXPECT_EXIT(water.Load("old.wmat"), testing::ExitedWithCode(1),
                "Cannot load old format fluid \\(water material\\) file: old\\.wmat");
}

TEST_F(MaterialTest, CompanionNames)
{
    EXPECT_STREQ(GetMaterialImageName("x/tank.mat", 0).CStr(), "x/tank.tga");
    EXPECT_STREQ(GetMaterialImageName("x/tank.mat", 1).CStr(), "x/tank_spec.tga");
    EXPECT_STREQ(GetMaterialImageName("x/tank.mat", 2).CStr(), "x/tank_bump.tga");
    EXPECT_STREQ(GetMaterialImageName("x/tank.mat", 3).CStr(), "x/tank_illum.tga");
    // The name has no extension, only a dot in its directory. Cutting at the last dot without
    // regard to the slash would give a_spec.tga.
    EXPECT_STREQ(GetMaterialImageName("a.b/c", 1).CStr(), "a.b/c_spec.tga");
}

TEST_F(MaterialTest, FormatChoiceTables)
{
    GMaterialProperties plain;
    GMaterialProperties blend;
    blend.AlphaBlend = true;
    // Both flags are set to show that MultiColor takes precedence: the table expects alpha kind 0,
    // where AlphaBlend alone gives 2 for the same 32-bit source. The stored format is DXT5 even
    // for a 24-bit source.
    GMaterialProperties multi;
    multi.MultiColor = true;
    multi.AlphaBlend = true;
    GMaterialProperties diffuse16;
    diffuse16.DiffuseFormat = 16;
    GMaterialProperties diffuse32;
    diffuse32.DiffuseFormat = 32;
    GMaterialProperties specular16;
    specular16.SpecularFormat = 16;
    GMaterialProperties illum32;
    illum32.IllumFormat = 32;
    // OffsetMapping outranks the requested depth. The bump map is stored as A8R8G8B8 here, while
    // the same BumpFormat of 16 without it gives A4R4G4B4.
    GMaterialProperties offset;
    offset.OffsetMapping = true;
    offset.BumpFormat = 16;
    GMaterialProperties bump16;
    bump16.BumpFormat = 16;
    GMaterialProperties bump32;
    bump32.BumpFormat = 32;
    // A depth other than 16 or 32 is not refused but falls back to DXT5, as the default 0 does.
    GMaterialProperties bumpOther;
    bumpOther.BumpFormat = 24;

    const struct
    {
        int Index;
        const GMaterialProperties* Properties;
        GPixelFormat Source;
        // The alpha kind expected for the row. A 32-bit diffuse image gives 1 without AlphaBlend
        // and 2 with it, a 32-bit specular image gives 2 by itself, and a bump map gives 0
        // whatever its source.
        int32 Alpha;
        GPixelFormat Stored;
    } cases[] = {
        {0, &plain, PF_R8G8B8, 0, PF_DXT1},         {0, &plain, PF_A8R8G8B8, 1, PF_DXT1},
        {0, &blend, PF_A8R8G8B8, 2, PF_DXT5},       {1, &plain, PF_A8R8G8B8, 2, PF_DXT5},
        {1, &plain, PF_R8G8B8, 0, PF_DXT1},         {3, &plain, PF_R8G8B8, 0, PF_DXT1},
        {0, &multi, PF_A8R8G8B8, 0, PF_DXT5},       {0, &multi, PF_R8G8B8, 0, PF_DXT5},
        {0, &diffuse16, PF_R8G8B8, 0, PF_R5G6B5},   {0, &diffuse16, PF_A8R8G8B8, 1, PF_A1R5G5B5},
        {0, &diffuse32, PF_R8G8B8, 0, PF_X8R8G8B8}, {0, &diffuse32, PF_A8R8G8B8, 1, PF_A8R8G8B8},
        {1, &specular16, PF_A8R8G8B8, 2, PF_A4R4G4B4}, {3, &illum32, PF_R8G8B8, 0, PF_X8R8G8B8},
        {2, &plain, PF_L8, 0, PF_DXT5},             {2, &offset, PF_R8G8B8, 0, PF_A8R8G8B8},
        {2, &bump16, PF_A8R8G8B8, 0, PF_A4R4G4B4},  {2, &bump32, PF_L8, 0, PF_A8R8G8B8},
        {2, &bumpOther, PF_R8G8B8, 0, PF_DXT5},
    };
    for (const auto& c : cases)
    {
        const GMaterialFormat format = ChooseMaterialFormat(c.Index, *c.Properties, c.Source, "x.tga");
        // The rows carry no name, so a failure prints the image index and the source format to
        // identify its row.
        EXPECT_EQ(format.AlphaKind, c.Alpha) << c.Index << " " << int(c.Source);
        EXPECT_EQ(format.Format, c.Stored) << c.Index << " " << int(c.Source);
    }

    // The same 32-bit source is accepted for the diffuse, specular and bump images in the table
    // above; self-illumination alone insists on 24 bits.
    EXPECT_EQ(PackRefusal([&] { ChooseMaterialFormat(3, plain, PF_A8R8G8B8, "x_illum.tga"); }),
              "x_illum.tga: Must be 24 bit");
    EXPECT_EQ(PackRefusal([&] { ChooseMaterialFormat(0, plain, PF_L8, "x.tga"); }),
              "x.tga: Must be 24 bit or 32 bit");
    EXPECT_EQ(PackRefusal([&] { ChooseMaterialFormat(2, plain, PF_R5G6B5, "x_bump.tga"); }),
              "x_bump.tga: Must be 8 bit or 24 bit or 32 bit or errr, nothing else.");
}

TEST_F(MaterialTest, MultiColorRecolouring)
{
    uint32 s = 0, v = 0;
    // Black is the edge case of the saturation formula (max - min) / max, because the divisor is
    // 0. The expected answer is saturation 0.
    GetColourSaturationValue(0.0f, 0.0f, 0.0f, s, v);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(v, 0u);
    // Both results are whole percentages: the largest part is 1.0, so the value is 100, and (1.0 -
    // 0.5) / 1.0 gives a saturation of 50.
    GetColourSaturationValue(1.0f, 0.5f, 0.5f, s, v);
    EXPECT_EQ(s, 50u);
    EXPECT_EQ(v, 100u);
    GetColourSaturationValue(0.2f, 0.2f, 0.2f, s, v);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(v, 20u);

    // Alpha 0 keeps the colour and alpha 0; opaque pure red becomes black
    // with full alpha; opaque grey keeps its grey, alpha carries its value.
    EXPECT_EQ(RecolourMultiColorPixel(0x00123456u), 0x00123456u);
    EXPECT_EQ(RecolourMultiColorPixel(0xFFFF0000u), 0xFF000000u);
    const uint32 grey = RecolourMultiColorPixel(0xFF808080u);
    // 0x80 is 128 of 255, or 50.2 %, which is cut to 50. Then 50 % of 255 is 127.5, cut to 127, so
    // the grey comes out one step darker than it went in.
    EXPECT_EQ(grey >> 24, 127u); // v = 50 %
    EXPECT_EQ(grey & 0xFF, 127u);
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
}

TEST_F(MaterialTest, PackerPayloads)
{
    // No companion images: four absent images, four dependencies at time 0.
    PutText("bare.mat", "{\n bool AlphaBlend = true;\n}\n");
    // A missing companion still gets its place in the dependency list, with time 0. That is what
    // lets a companion added later count as a change.
    Payload bare = Parse(Packed("bare.mat"));
    ASSERT_EQ(bare.Names.size(), 4u);
    EXPECT_EQ(bare.Names[0], "bare.tga");
    EXPECT_EQ(bare.Names[3], "bare_illum.tga");
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bare.Times[size_t(i)], 0u);
        EXPECT_FALSE(bare.Images[i].Present);
    }
    EXPECT_TRUE(bare.Properties.AlphaBlend);

    // A full set: 256 x 64 diffuse with mips (9 levels), 32-bit specular,
    // a height map, a 24-bit self-illumination map.
    PutText("full.mat", "{\n bool AlphaBlend = true;\n bool VWrap = false;\n}\n");
    PutTga("full.tga", PF_A8R8G8B8, 256, 64);
    PutTga("full_spec.tga", PF_A8R8G8B8, 16, 16);
    PutTga("full_bump.tga", PF_L8, 32, 8);
    PutTga("full_illum.tga", PF_R8G8B8, 8, 8);
    Payload full = Parse(Packed("full.mat"));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NE(full.Times[size_t(i)], 0u);
        // Checked with ASSERT because the fields of an absent image are all 0, and comparing them
        // would only add misleading failures.
        ASSERT_TRUE(full.Images[i].Present);
        EXPECT_EQ(full.Images[i].Fields[0], 1u);
        EXPECT_EQ(full.Images[i].Fields[5], 1u);
        EXPECT_EQ(full.Images[i].Fields[6], 0u);
    }
    // The field order is that of Record. Diffuse has alpha kind 2 because the file sets AlphaBlend
    // and the image has 32 bits; specular has it from its 32 bits alone.
    const uint32 diffuse[7] = {1, 2, 256, 64, uint32(PF_DXT5), 1, 0};
    const uint32 specular[7] = {1, 2, 16, 16, uint32(PF_DXT5), 1, 0};
    const uint32 bump[7] = {1, 0, 32, 8, uint32(PF_DXT5), 1, 0};
    const uint32 illum[7] = {1, 0, 8, 8, uint32(PF_DXT1), 1, 0};
    const uint32* expected[4] = {diffuse, specular, bump, illum};
    for (int i = 0; i < 4; ++i)
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(full.Images[i].Fields[f], expected[i][f]) << i << " " << f;

    // Without mipmaps only the top level; the exact byte count shows it.
    PutText("flat.mat", "{\n bool Mipmaps = false;\n int DiffuseFormat = 16;\n}\n");
    PutTga("flat.tga", PF_R8G8B8, 256, 64);
    // Parse does the real check: it skips a single level because the mipmap flag is 0, and then
    // finds the end marker and the end of the payload only if nothing else was stored.
    const std::string flat = Packed("flat.mat");
    Payload flatPayload = Parse(flat);
    EXPECT_EQ(flatPayload.Images[0].Fields[0], 0u);
    EXPECT_EQ(flatPayload.Images[0].Fields[4], uint32(PF_R5G6B5));
    EXPECT_EQ(ChainSize(PF_R5G6B5, 256, 64, false), 256u * 64u * 2u);
    // DXT1 takes 8 bytes per block of 4 x 4 pixels, and a level smaller than a block still takes a
    // whole one. The nine levels have 1024, 256, 64, 16, 4, 2, 1, 1 and 1 blocks, together 1369
    // blocks or 10952 bytes.
    EXPECT_EQ(ChainSize(PF_DXT1, 256, 64, true), 8u * (64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1 + 1 + 1));

    // Multi-colour: the stored 32-bit top level carries the recoloured pixels.
    PutText("team.mat", "{\n bool MultiColor = true;\n int DiffuseFormat = 32;\n bool Mipmaps = false;\n}\n");
    PutTga("team.tga", PF_A8R8G8B8, 4, 4, 0xFFFF0000u);
    const std::string team = Packed("team.mat");
    // The level is found by counting back from the end, which avoids depending on the length of
    // the dependency list and the chunk. The 64 is the level itself, 4 x 4 pixels of 4 bytes; each
    // absent image is a marker and a presence word.
    const size_t levelStart = team.size() - 4 /* end marker */ - 3 * 8 /* three absent */ - 64;
    // The seven record words stand right before the level, so word 1 is 4 bytes and word 4 is 16
    // bytes into the record. The source has alpha, yet recolouring leaves alpha kind 0 and a
    // format without alpha.
    EXPECT_EQ(U32(team, levelStart - 7 * 4 + 4), 0u);                  // alpha kind
    EXPECT_EQ(U32(team, levelStart - 7 * 4 + 16), uint32(PF_X8R8G8B8)); // stored format
    // Opaque pure red is recoloured to black. The top byte is masked off because X8R8G8B8 gives it
    // no meaning.
    EXPECT_EQ(U32(team, levelStart) & 0x00FFFFFFu, 0u);
}

TEST_F(MaterialTest, PackerRefusesImages)
{
    // Each row writes one faulty image and nothing else. No w.mat is written either: a missing
    // properties file leaves the defaults, so the refusal comes from the image.
    const struct
    {
        const char* Image;
        GPixelFormat Format;
        int32 Width, Height;
        const char* Message;
    } cases[] = {
        {"w_illum.tga", PF_R8G8B8, 12, 8, "w_illum.tga: Width must be power of 2"},
        {"w_spec.tga", PF_R8G8B8, 8, 12, "w_spec.tga: Height must be power of 2"},
        {"w_illum.tga", PF_A8R8G8B8, 8, 8, "w_illum.tga: Must be 24 bit"},
        {"w.tga", PF_L8, 8, 8, "w.tga: Must be 24 bit or 32 bit"},
    };
    for (const auto& c : cases)
    {
        // An image left from the row before would still be faulty and could be refused in place of
        // the one under test. Removing a file that does not exist is no error here.
        for (const char* name : {"w.tga", "w_spec.tga", "w_illum.tga"})
            fs::remove(Dir / name);
        PutTga(c.Image, c.Format, c.Width, c.Height);
        EXPECT_EQ(PackRefusal([&] { Packed("w.mat"); }), c.Message) << c.Image;
    }
}

TEST_F(MaterialTest, LoadedMaterialFields)
{
    PutText("m.mat", "{\n bool OffsetMapping = true;\n}\n");
    PutTga("m.tga", PF_R8G8B8, 256, 64);
    PutTga("m_spec.tga", PF_A8R8G8B8, 8, 8);
    PutTga("m_bump.tga", PF_R8G8B8, 8, 8);
    uint32 handle = 0;
    // LoadMaterial stores the handle in its first argument and also returns it; 0 means that
    // nothing was loaded.
    ASSERT_NE(Engine->LoadMaterial(handle, "m.mat"), 0u);
    GMaterial* material = Engine->GetMaterial(handle);
    // The aspect is width over height of the diffuse image, 256 / 64 = 4, and the inverse is 64 /
    // 256 = 0.25.
    EXPECT_EQ(material->Aspect, 4.0f);
    EXPECT_EQ(material->InverseAspect, 0.25f);
    EXPECT_FALSE(material->DiffuseHasAlpha);
    EXPECT_TRUE(material->SpecularHasAlpha);
    EXPECT_NE(material->BumpTexture, 0u);
    EXPECT_TRUE(material->OffsetMapping);
    EXPECT_EQ(material->IllumTexture, 0u);
    EXPECT_STREQ(material->Name.CStr(), "m.mat");
    // There is no m_illum.tga, yet it counts among the four dependencies.
    EXPECT_EQ(material->Dependencies.GetCount(), 4);
    int w = 0, h = 0;
    Engine->GetMaterialTextureSize(handle, w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(Engine->GetMaterialDiffuseTexture(handle), material->DiffuseTexture);
    EXPECT_EQ(Engine->GetMaterialAlpha(handle), 0u);

    // Without per-pixel shading the bump record is read and dropped.
    PutText("n.mat", "{\n bool OffsetMapping = true;\n}\n");
    PutTga("n_bump.tga", PF_L8, 8, 8);
    // This affects more than later loads: materials already in the table are reloaded under the
    // new setting, which the checks on the first handle below rely on.
    Engine->SetOption(kPerPixelShading, 0);
    uint32 flat = 0;
    ASSERT_NE(Engine->LoadMaterial(flat, "n.mat"), 0u);
    GMaterial* flatMaterial = Engine->GetMaterial(flat);
    EXPECT_EQ(flatMaterial->BumpTexture, 0u);
    // The file asks for offset mapping, but without a bump texture the flag is cleared as well.
    EXPECT_FALSE(flatMaterial->OffsetMapping);
    EXPECT_EQ(flatMaterial->DiffuseTexture, 0u);
    // With no diffuse image there is no size to divide, and both ratios are 1.
    EXPECT_EQ(flatMaterial->Aspect, 1.0f);
    EXPECT_EQ(flatMaterial->InverseAspect, 1.0f);
    // The option change reloaded the first material in place: bump gone.
    EXPECT_EQ(Engine->GetMaterial(handle)->BumpTexture, 0u);
    // The material is fetched by its handle again, since the handle is what stays valid across a
    // reload. The diffuse texture must exist afterwards, so the reload did not simply empty the
    // material.
    EXPECT_NE(Engine->GetMaterial(handle)->DiffuseTexture, 0u);

    Engine->ReleaseMaterial(handle);
    Engine->ReleaseMaterial(flat);
    EXPECT_EQ(Engine->GetMaterial(handle), nullptr);
}

TEST_F(MaterialTest, SharingByNameAndRelease)
{
    PutText("a.mat", "{\n}\n");
    PutTga("a.tga", PF_R8G8B8, 8, 8);
    PutText("A.mat", "{\n}\n");
    uint32 first = 0, again = 0, other = 0;
    // An empty name, a null name and a missing file all give 0 and leave no material behind.
    EXPECT_EQ(Engine->LoadMaterial(first, ""), 0u);
    EXPECT_EQ(Engine->LoadMaterial(first, nullptr), 0u);
    EXPECT_EQ(Engine->LoadMaterial(first, "none.mat"), 0u);
    ASSERT_NE(Engine->LoadMaterial(first, "a.mat"), 0u);
    // The second load finds the name in the table, returns the existing handle and adds a
    // reference, so two releases are needed below.
    EXPECT_EQ(Engine->LoadMaterial(again, "a.mat"), first);
    EXPECT_EQ(Engine->GetMaterial(first)->RefCount, 2u);
    // Names are compared exactly.
    ASSERT_NE(Engine->LoadMaterial(other, "A.mat"), 0u);
    EXPECT_NE(other, first);

    // The texture handle is noted while the material still exists. The check that it resolves now
    // gives meaning to the later check that it no longer does.
    const uint32 diffuse = Engine->GetMaterial(first)->DiffuseTexture;
    ASSERT_NE(Engine->GetTextureObject(diffuse), nullptr);
    Engine->ReleaseMaterial(first);
    EXPECT_NE(Engine->GetMaterial(first), nullptr);
    Engine->ReleaseMaterial(first);
    EXPECT_EQ(Engine->GetMaterial(first), nullptr);
    // The material's texture went with it.
    EXPECT_EQ(Engine->GetTextureObject(diffuse), nullptr);
    Engine->ReleaseMaterial(first); // an invalid handle does nothing

    uint32 ref = 0;
    // AddMaterialRef takes one more reference on a material already loaded and returns its handle.
    // A handle that names no material, like 999, comes back as it was passed.
    EXPECT_EQ(Engine->AddMaterialRef(ref, other), other);
    EXPECT_EQ(Engine->GetMaterial(other)->RefCount, 2u);
    EXPECT_EQ(Engine->AddMaterialRef(ref, 999), 999u);

    // Statistics: one node per path part, named materials only.
    GResourceStatNode* stats = Engine->GetMaterialStatistics();
    EXPECT_STREQ(stats->Name.CStr(), "materials");
    ASSERT_EQ(stats->Children.GetCount(), 1);
    EXPECT_STREQ(stats->Children[0].Name.CStr(), "A.mat");
    delete stats;

    // A material from a bare texture: unnamed, never found by name.
    PutTga("t.tga", PF_A8R8G8B8, 32, 8);
    uint32 texture = 0;
    Engine->LoadTexture(texture, "t.tga", false, false);
    uint32 wrapped = 0;
    ASSERT_NE(Engine->CreateMaterialFromTexture(wrapped, texture), 0u);
    GMaterial* bare = Engine->GetMaterial(wrapped);
    EXPECT_TRUE(bare->Name.IsEmpty());
    EXPECT_EQ(bare->DiffuseTexture, texture);
    EXPECT_TRUE(bare->DiffuseHasAlpha);
    EXPECT_EQ(bare->Aspect, 4.0f);
    // The count is still 1, so the material has taken over the reference from LoadTexture instead
    // of adding one. Whoever wraps a texture must not release it as well.
    EXPECT_EQ(Engine->GetTextureObject(texture)->GetRefCount(), 1);

    // Two releases, one for the LoadMaterial call and one for AddMaterialRef.
    Engine->ReleaseMaterial(other);
    Engine->ReleaseMaterial(other);
    Engine->ReleaseMaterial(wrapped);
    // The wrapped material released the texture it was given.
    EXPECT_EQ(Engine->GetTextureObject(texture), nullptr);
}

TEST_F(MaterialTest, ReleaseBelowZeroAndInvalidQueriesStop)
{
    // A newly constructed material already holds one reference. Release only returns the remaining
    // count and does not delete the object, which is why a material on the stack works here.
    GMaterial material(*Engine);
    EXPECT_EQ(material.Release(), 0u);
    EXPECT_EXIT(material.Release(), testing::ExitedWithCode(1), "Material has 0 reference");
    EXPECT_EXIT(Engine->GetMaterialAlpha(5), testing::ExitedWithCode(1), "Invalid material index 5\\.");
}

TEST_F(MaterialTest, CompanionChangeRebuildsThroughTheCache)
{
    // The directory has to be set before the first load, otherwise no packed file is written for
    // the later steps to rebuild.
    Engine->SetCacheDirectory("cache");
    PutText("c.mat", "{\n}\n");
    PutTga("c.tga", PF_R8G8B8, 8, 8);
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadMaterial(handle, "c.mat"), 0u);
    EXPECT_EQ(Engine->GetMaterial(handle)->SpecularTexture, 0u);
    const std::string cached = Dir / GetCacheFileName("cache/", EntityMaterial, "c.mat").CStr();
    ASSERT_TRUE(fs::exists(cached));
    // Nothing has changed yet. This pass shows that the missing companions with time 0 do not
    // disturb an unchanged material.
    Engine->ReloadModifiedResources();
    EXPECT_EQ(Engine->GetMaterial(handle)->SpecularTexture, 0u);

    // A new specular companion: the material file itself is unchanged, but
    // its dependency changed, so the cached file is rebuilt and the material
    // reloaded under the same handle with its references.
    uint32 shared = 0;
    // A second reference, so that the reload has a count above 1 to preserve.
    Engine->LoadMaterial(shared, "c.mat");
    PutTga("c_spec.tga", PF_A8R8G8B8, 4, 4);
    Engine->ReloadModifiedResources();
    GMaterial* material = Engine->GetMaterial(handle);
    EXPECT_NE(material->SpecularTexture, 0u);
    EXPECT_TRUE(material->SpecularHasAlpha);
    EXPECT_EQ(material->RefCount, 2u);
    EXPECT_STREQ(material->Name.CStr(), "c.mat");
    // Entry 1 is the specular image. Its time was 0 while the file was missing, and the difference
    // is what triggers the rebuild.
    EXPECT_NE(material->Dependencies[1].Time, 0u);
    // A reload that deleted the old material while it was still referenced would leave this
    // message in the log.
    EXPECT_EQ(Log().find("Deleted material with nonzero"), std::string::npos);

    // A changed companion time alone rebuilds too.
    const uint64 time = material->Dependencies[0].Time;
    PutTga("c.tga", PF_R8G8B8, 16, 4);
    // The time is moved ahead explicitly, because a file rewritten within the same clock step
    // could keep its old time and look unchanged. The new 16 x 4 image shows through the aspect of
    // 4.
    GetFileSystem().SetFileTime("c.tga", time + 50000000);
    Engine->ReloadChangedMaterials();
    EXPECT_EQ(Engine->GetMaterial(handle)->Aspect, 4.0f);

    Engine->ReleaseMaterial(handle);
    Engine->ReleaseMaterial(handle);
}

TEST_F(MaterialTest, DamagedPackedFilesAreRefused)
{
    PutText("d.mat", "{\n}\n");
    PutTga("d.tga", PF_R8G8B8, 8, 8);
    PutTga("d_spec.tga", PF_R8G8B8, 4, 4);
    const std::string good = Packed("d.mat");
    {
        GMaterial material(*Engine);
        GStreamBuffer* stream = StreamOf(good);
        EXPECT_TRUE(material.Load(*stream));
        delete stream;
        // This material sits outside the engine's table and is never released, so its count is
        // cleared by hand before the destructor runs. The loops below do the same.
        material.RefCount = 0;
    }

    // Every truncation throws; none reads past the end.
    for (size_t length = 0; length < good.size(); length += 7)
    {
        GMaterial material(*Engine);
        material.RefCount = 0;
        GStreamBuffer* stream = StreamOf(good.substr(0, length));
        EXPECT_THROW(material.Load(*stream), GError) << length;
        delete stream;
    }

    // A wrong presence word, a broken marker, a huge dependency count and
    // an impossible texture size.
    size_t chunkEnd = 0;
    {
        GStreamBuffer* stream = StreamOf(good);
        GArray<GFileDependency> list;
        ReadDependencyList(*stream, list);
        GMaterialProperties properties;
        properties.ReadChunk(*stream);
        chunkEnd = size_t(stream->Seek(0, GStream::SeekCurrent));
        delete stream;
    }
    // Confirms that the offset really points at the first image's marker; otherwise the patches
    // below would hit arbitrary bytes.
    ASSERT_EQ(good.substr(chunkEnd, 4), "ZAPP");
    // Works on a copy, so each damaged payload differs from the good one in a single word.
    auto patched = [&good](size_t offset, uint32 value)
    {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Relative to the first image, the marker is at 0, the presence word at 4 and the record at 8.
    // Adding another 8 skips the mipmap flag and alpha kind and reaches the width. 0x40000000 is
    // itself a power of two, so a power-of-two check alone would let it through. Offset 0 of the
    // payload is the dependency count.
    const std::string damaged[] = {
        patched(chunkEnd + 4, 7),
        patched(chunkEnd, 0x12345678),
        patched(0, 0x7FFFFFFF),
        patched(chunkEnd + 8 + 8, 0x40000000),
    };
    for (const std::string& bytes : damaged)
    {
        GMaterial material(*Engine);
        material.RefCount = 0;
        GStreamBuffer* stream = StreamOf(bytes);
        EXPECT_THROW(material.Load(*stream), GError);
        delete stream;
    }
}

TEST_F(MaterialTest, PreviewCentresTheHalvedDiffuseOnGrey)
{
    EXPECT_EQ(Engine->CreateMaterialPreview("none.mat"), nullptr);

    // Without a diffuse image: plain grey.
    PutText("plain.mat", "{\n}\n");
    GImage* grey = Engine->CreateMaterialPreview("plain.mat");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->Width, 64);
    EXPECT_EQ(grey->Height, 64);
    EXPECT_EQ(grey->Format, PF_A8R8G8B8);
    // Steps of 9 and 7 take a sample spread over the whole picture instead of all 4096 pixels.
    for (int32 y = 0; y < 64; y += 9)
        for (int32 x = 0; x < 64; x += 7)
        {
            uint32 pixel;
            std::memcpy(&pixel, grey->PixelAddress(x, y), 4);
            EXPECT_EQ(pixel, 0xFF808080u);
        }
    delete grey;

    // A 256 x 64 opaque white diffuse is halved twice to 64 x 16 and
    // centred: rows 24..39 white, the rest the opaque magenta frame.
    PutText("wide.mat", "{\n bool Mipmaps = false;\n int DiffuseFormat = 32;\n}\n");
    PutTga("wide.tga", PF_R8G8B8, 256, 64, 0xFFFFFFFFu);
    GImage* wide = Engine->CreateMaterialPreview("wide.mat");
    ASSERT_NE(wide, nullptr);
    // Holds the bare pointer, so it may be called only until wide is deleted.
    auto at = [wide](int32 x, int32 y)
    {
        uint32 pixel;
        std::memcpy(&pixel, wide->PixelAddress(x, y), 4);
        return pixel;
    };
    // The rows are checked on both sides of each edge. The halved image is 16 rows high in a
    // picture of 64, which leaves (64 - 16) / 2 = 24 rows of frame above and below; column 63
    // shows that the full width is covered.
    EXPECT_EQ(at(10, 30), 0xFFFFFFFFu);
    EXPECT_EQ(at(63, 24), 0xFFFFFFFFu);
    EXPECT_EQ(at(10, 39), 0xFFFFFFFFu);
    EXPECT_EQ(at(10, 23), 0xFFFF00FFu);
    EXPECT_EQ(at(10, 40), 0xFFFF00FFu);
    delete wide;
}
