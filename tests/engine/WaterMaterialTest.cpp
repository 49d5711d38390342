// The water-material packer's payload, the water material object and the
// engine's water-material table (sharing, release, hot reload through the
// cache, damaged packed files), on the recording device.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "StartedEngineSupport.h"
#include "PackTestSupport.h"
#include "core/base/Error.h"
#include "core/imagelib/Image.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/resources/Texture.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/cache/Cache.h"
#include "engine/cache/Packers.h"
#include "tools/sampledata/SampleData.h"

namespace fs = std::filesystem;

namespace
{
// Returns the whole content wherever the position stood, because it rewinds before reading. The
// buffer is left at its end, so a caller that wants to read it again must rewind.
std::string Bytes(GStreamBuffer& buffer)
{
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Rewind();
    buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

// Copies the value's bytes as they lie in memory, so a test can spell out the expected packed file
// by joining strings and compare it byte for byte.
std::string U32(uint32 value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The caller owns the stream and must delete it. Writing leaves the position at the end, hence the
// rewind before it is handed out.
GStreamBuffer* StreamOf(const std::string& bytes)
{
    auto* stream = new GStreamBuffer();
    stream->Write(bytes.data(), uint32(bytes.size()));
    stream->Rewind();
    return stream;
}

// Expected chunks come from the same WriteChunk that the properties use, so the comparisons below
// cover the values and their place in the file, not the layout inside the chunk.
std::string ChunkOf(const GWaterMaterialProperties& properties)
{
    GStreamBuffer chunk;
    properties.WriteChunk(chunk);
    return Bytes(chunk);
}

// Deletes a water material that a test made outside the engine's table.
void Discard(GWaterMaterial* material)
{
    // A new material starts with one reference, and the destructor logs an error for a count other
    // than zero. Clearing it first keeps the log clean for the tests that search it.
    material->RefCount = 0;
    delete material;
}

// The Put helpers write source files into the test's directory. Packed then runs the packer on
// them directly, while the table tests go through Engine, so both paths read the same sources.
class WaterMaterialTest : public StartedEngineTest
{
protected:
    void PutText(const std::string& name, const std::string& text) { WriteWholeFile(Dir / name, text); }

    // A height map rising by one step per pixel to the right; a format
    // other than L8 gives a black picture of that format.
    void PutRamp(const std::string& name, int32 width, int32 height, GPixelFormat format = PF_L8)
    {
        GImage ramp;
        ramp.Create(PF_L8, width, height);
        // The height wraps after 255, so the ramp is unbroken only up to a width of 256, the
        // widest used here.
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x)
                *ramp.PixelAddress(x, y) = uint8(x & 255);
        if (format != PF_L8)
        {
            GImage colour;
            colour.Create(format, width, height);
            ASSERT_TRUE(colour.SaveTGA((Dir / name).c_str(), "test"));
            return;
        }
        ASSERT_TRUE(ramp.SaveTGA((Dir / name).c_str(), "test"));
    }

    // Returns the exact bytes written, so that a test can look for them unchanged in the packed
    // file.
    std::string PutCaustics(const std::string& name, uint32 side, uint32 depth)
    {
        std::vector<uint8> voxels(size_t(side) * side * depth);
        for (size_t i = 0; i < voxels.size(); ++i)
            voxels[i] = uint8(i * 13);
        const std::string dds = MakeL8VolumeDds(side, side, depth, voxels);
        WriteWholeFile(Dir / name, dds);
        return dds;
    }

    // A complete source: bump and caustics present.
    void PutWater(const std::string& name, const std::string& bump = "w_bump.tga")
    {
        // The values are picked up again by the table test: FogGreen 51 becomes 51 / 255 = 0.2,
        // and FogDensity 0.02 is stored negated. The caustics name is fixed, so a second call in
        // the same directory rewrites w.dds.
        PutText(name, "{\n byte FogRed = 255;\n byte FogGreen = 51;\n float FogDensity = 0.02;\n"
                      " texturefilename Bump = \"" +
                          bump +
                          "\";\n texturefilename Caustics = \"w.dds\";\n float Opacity = 0.5;\n}\n");
        PutRamp(bump, 16, 8);
        PutCaustics("w.dds", 8, 4);
    }

    std::string Packed(const char* name)
    {
        GStreamBuffer out;
        PackWaterMaterial(out, name);
        return Bytes(out);
    }
};
} // namespace

TEST_F(WaterMaterialTest, SourceWithoutImagesPacksMarkersAndAbsentRecords)
{
    // Without Bump and Caustics: no dependencies and two absent records.
    PutText("plain.fluid", "{\n float Glossiness = 12;\n}\n");
    GWaterMaterialProperties properties;
    properties.Glossiness = 12.0f;
    const std::string chunk = ChunkOf(properties);
    // The order is dependency count, marker, property chunk, marker, bump presence, marker,
    // caustics presence, marker. An absent texture is just the presence word 0, with no header
    // after it.
    EXPECT_EQ(Packed("plain.fluid"), U32(0) + "ZAPP" + chunk + "ZAPP" + U32(0) + "ZAPP" + U32(0) + "ZAPP");

    // Named images that are not there: listed with time 0, still absent.
    PutText("gone.fluid", "{\n texturefilename Bump = \"no_bump.tga\";\n"
                          " texturefilename Caustics = \"no.dds\";\n}\n");
    GWaterMaterialProperties named;
    named.Bump = "no_bump.tga";
    named.Caustics = "no.dds";
    // Each entry is a two-byte length, the name without a terminator and an eight-byte time.
    // no_bump.tga has 11 characters, hence 0x0b. The explicit count of 2 is needed because the
    // literal holds a zero byte, at which the string would otherwise end.
    const std::string list = U32(2) + std::string("\x0b\x00", 2) + "no_bump.tga" + std::string(8, '\0') +
                             std::string("\x06\x00", 2) + "no.dds" + std::string(8, '\0');
    EXPECT_EQ(Packed("gone.fluid"),
              list + "ZAPP" + ChunkOf(named) + "ZAPP" + U32(0) + "ZAPP" + U32(0) + "ZAPP");
}

TEST_F(WaterMaterialTest, BumpChainHalvesImageAndScaleDownToOnePixel)
{
    PutText("b.fluid", "{\n texturefilename Bump = \"b_bump.tga\";\n float BumpScale = 4;\n}\n");
    PutRamp("b_bump.tga", 256, 64);
    const std::string bytes = Packed("b.fluid");
    // The rest of the test walks this one stream, so the reads must follow the packed order
    // exactly; a skipped marker would shift everything after it.
    GStreamBuffer* stream = StreamOf(bytes);
    GArray<GFileDependency> list;
    ReadDependencyList(*stream, list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].Path.CStr(), "b_bump.tga");
    EXPECT_NE(list[0].Time, 0u);
    stream->ReadMarker();
    GWaterMaterialProperties properties;
    properties.ReadChunk(*stream);
    stream->ReadMarker();
    // Presence word 1: a texture header of seven words and the pixels of the levels follow.
    ASSERT_EQ(stream->ReadU32(), 1u);
    uint32 header[7];
    for (uint32& word : header)
        word = stream->ReadU32();
    const uint32 expected[7] = {1, 0, 256, 64, PF_A8R8G8B8, 1, 1};
    EXPECT_EQ(std::vector<uint32>(header, header + 7), std::vector<uint32>(expected, expected + 7));

    // Level 0 is the normal map of the heights at BumpScale / 32. A ramp
    // twice as steep at half the size, with the scale halved, keeps the
    // same tilt: every level with room for it shows level 0's normal.
    GImage heights;
    heights.Create(PF_L8, 256, 64);
    for (int32 y = 0; y < 64; ++y)
        for (int32 x = 0; x < 256; ++x)
            *heights.PixelAddress(x, y) = uint8(x);
    GImage top;
    top.Create(PF_A8R8G8B8, 256, 64);
    // 4 / 32 gives 0.125. Level 1 is 128 wide and rises by 2 per pixel at 0.0625, which again
    // makes a slope of 0.125.
    top.MakeNormalMap(heights, 4.0f * 0.03125f);
    uint32 topNormal = 0;
    // The sample lies well inside the picture, away from the edges where the ramp jumps between
    // 255 and 0.
    std::memcpy(&topNormal, top.PixelAddress(64, 10), 4);
    // The mask picks the red byte of A8R8G8B8. 0x80 there would mean no tilt along x, and the
    // comparisons of the smaller levels would then prove little.
    EXPECT_NE(topNormal & 0x00FF0000u, 0x00800000u) << "the ramp must tilt the normal";

    int32 width = 256, height = 64, levels = 0;
    // Reads the levels back to back, as no size or marker stands between them; the sizes are
    // worked out here and must match the packer's.
    for (;;)
    {
        std::string level(size_t(width) * height * 4, '\0');
        stream->Read(level.data(), uint32(level.size()));
        // Level 0 is compared whole, alpha included. Comparing inside EXPECT_TRUE keeps a mismatch
        // from printing 64 KB of binary data.
        if (levels == 0)
            EXPECT_TRUE(level == std::string(reinterpret_cast<const char*>(top.Data), level.size()));
        else if (width >= 8)
        {
            uint32 normal = 0;
            // Takes the pixel a quarter across and halfway down, which is x 64 again in level 0's
            // terms. In the smallest level checked, 8 x 2, that is pixel (2, 1). Alpha is masked
            // out of the comparison.
            std::memcpy(&normal, level.data() + (size_t(height / 2) * width + width / 4) * 4, 4);
            EXPECT_EQ(normal & 0x00FFFFFFu, topNormal & 0x00FFFFFFu) << width << " x " << height;
        }
        ++levels;
        if (width == 1 && height == 1)
            break;
        // A side that has reached 1 stays there while the other goes on: 8 x 2, 4 x 1, 2 x 1, 1 x
        // 1. From 256 that makes eight halvings and so nine levels.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    EXPECT_EQ(levels, 9);
    stream->ReadMarker();
    EXPECT_EQ(stream->ReadU32(), 0u);
    stream->ReadMarker();
    // Nothing may follow the last marker; leftover bytes would mean that the level sizes or count
    // differ from what the loop assumed.
    EXPECT_EQ(stream->GetBytesLeft(), 0u);
    delete stream;
}

TEST_F(WaterMaterialTest, CausticsFileIsCopiedBehindFixedVolumeHeader)
{
    PutText("c.fluid", "{\n texturefilename Caustics = \"c.dds\";\n}\n");
    const std::string dds = PutCaustics("c.dds", 8, 4);
    const std::string bytes = Packed("c.fluid");
    std::string header;
    // After presence word 1 the header is constant except for its last word, the byte size of the
    // DDS file. It says 128 by 128 although this volume is 8 x 8 x 4.
    for (uint32 word : {1u, 1u, 0u, 128u, 128u, 25u, 20u, 1u, 1u, uint32(dds.size())})
        header += U32(word);
    const std::string tail = U32(0) + "ZAPP" + header + dds + "ZAPP";
    // Guards the subtraction below, which is unsigned and would wrap for a short result. Only the
    // tail is compared, so the file time in the dependency list need not be known.
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

TEST_F(WaterMaterialTest, PackerRefusesBumpImagesItCannotUse)
{
    // Each case breaks one condition only: the third has valid sides, so just its format can be
    // refused.
    struct Case
    {
        int32 Width, Height;
        GPixelFormat Format;
        const char* Message;
    } const cases[] = {
        {48, 64, PF_L8, "r_bump.tga: Width must be power of 2"},
        {64, 48, PF_L8, "r_bump.tga: Height must be power of 2"},
        {64, 64, PF_R8G8B8, "r_bump.tga: Must be 8 bit."},
    };
    PutText("r.fluid", "{\n texturefilename Bump = \"r_bump.tga\";\n}\n");
    for (const Case& c : cases)
    {
        PutRamp("r_bump.tga", c.Width, c.Height, c.Format);
        EXPECT_EQ(PackRefusal([&] { Packed("r.fluid"); }), c.Message);
        // The water-material table has no fallback: it stops with that text.
        uint32 handle = 0;
        // The exit happens in a child process, so Engine survives for the next case. The message
        // is matched as a regular expression, in which a dot stands for any character.
        EXPECT_EXIT(Engine->LoadWaterMaterial(handle, "r.fluid"), testing::ExitedWithCode(1), c.Message);
    }
}

TEST_F(WaterMaterialTest, RefractionVariantFollowsOpacity)
{
    // 0.995 and 0.99 lie on either side of the limit above which a material counts as opaque.
    // Below it, the flag passed to GetRefractionVariant chooses between the full and the low
    // variant.
    struct Case
    {
        float Opacity;
        GWaterRefraction Full, Simple;
    } const cases[] = {
        {1.0f, WaterRefractionNone, WaterRefractionNone},
        {0.995f, WaterRefractionNone, WaterRefractionNone},
        {0.99f, WaterRefractionFull, WaterRefractionLow},
        {0.0f, WaterRefractionFull, WaterRefractionLow},
    };
    GWaterMaterial material(*Engine);
    // This material lives on the stack and is destroyed at the end of the test, so its starting
    // reference has to be cleared to avoid the destructor's log entry.
    material.RefCount = 0;
    for (const Case& c : cases)
    {
        material.Properties.Opacity = c.Opacity;
        EXPECT_EQ(material.GetRefractionVariant(false), c.Full) << c.Opacity;
        EXPECT_EQ(material.GetRefractionVariant(true), c.Simple) << c.Opacity;
    }
}

TEST_F(WaterMaterialTest, LoadedThroughTheTableSharedAndReleased)
{
    PutWater("w.fluid");
    // The name differs from w.fluid only in case and must get an entry of its own. Its empty
    // source names no images, which is why its bump handle is 0 below.
    PutText("W.fluid", "{\n}\n");
    uint32 handle = 0, again = 0, other = 0;
    // An empty name, a null name and a missing file all give 0 instead of stopping the program,
    // unlike a bump image that the packer refuses.
    EXPECT_EQ(Engine->LoadWaterMaterial(handle, ""), 0u);
    EXPECT_EQ(Engine->LoadWaterMaterial(handle, nullptr), 0u);
    EXPECT_EQ(Engine->LoadWaterMaterial(handle, "none.fluid"), 0u);
    ASSERT_NE(Engine->LoadWaterMaterial(handle, "w.fluid"), 0u);

    GWaterMaterial* water = Engine->GetWaterMaterial(handle);
    ASSERT_NE(water, nullptr);
    EXPECT_STREQ(water->Name.CStr(), "w.fluid");
    EXPECT_NE(water->SourceTime, 0u);
    EXPECT_EQ(water->Dependencies.GetCount(), 2);
    EXPECT_FLOAT_EQ(water->FogColor[0], 1.0f);
    EXPECT_FLOAT_EQ(water->FogColor[1], 0.2f);
    EXPECT_FLOAT_EQ(water->FogColor[3], 1.0f);
    EXPECT_EQ(water->NegativeFogDensity, -0.02f);
    EXPECT_EQ(water->Properties.Opacity, 0.5f);
    auto* bump = dynamic_cast<GDot3Texture*>(Engine->GetTextureObject(water->BumpTexture));
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->Width, 16);
    EXPECT_EQ(bump->Height, 8);
    EXPECT_EQ(bump->Format, PF_A8R8G8B8);
    EXPECT_TRUE(bump->HasMipmaps);
    auto* caustics = dynamic_cast<GVolumeTexture*>(Engine->GetTextureObject(water->CausticsTexture));
    ASSERT_NE(caustics, nullptr);
    // The file's own header, not the packed one, sizes the volume.
    EXPECT_EQ(caustics->Width, 8);
    EXPECT_EQ(caustics->Depth, 4);
    EXPECT_NE(caustics->Texture, 0u);

    // Shared by the exact name.
    EXPECT_EQ(Engine->LoadWaterMaterial(again, "w.fluid"), handle);
    EXPECT_EQ(water->RefCount, 2);
    ASSERT_NE(Engine->LoadWaterMaterial(other, "W.fluid"), 0u);
    EXPECT_NE(other, handle);
    EXPECT_EQ(Engine->GetWaterMaterial(other)->BumpTexture, 0u);
    uint32 ref = 0;
    // The call returns the handle it was given and also stores it in ref. An unknown handle such
    // as 999 passes through in the same way, so the result does not prove that a material exists.
    EXPECT_EQ(Engine->AddWaterMaterialRef(ref, other), other);
    EXPECT_EQ(Engine->GetWaterMaterial(other)->RefCount, 2);
    EXPECT_EQ(Engine->AddWaterMaterialRef(ref, 999), 999u);
    EXPECT_EQ(ref, 999u);

    // The handles are copied now because the material is gone after its second release, and water
    // must not be read from then on.
    const uint32 bumpHandle = water->BumpTexture, causticsHandle = water->CausticsTexture;
    // Two loads of w.fluid made two references: the first release leaves the material in place and
    // the second removes it.
    Engine->ReleaseWaterMaterial(handle);
    EXPECT_NE(Engine->GetWaterMaterial(handle), nullptr);
    Engine->ReleaseWaterMaterial(handle);
    EXPECT_EQ(Engine->GetWaterMaterial(handle), nullptr);
    // Its textures went with it.
    EXPECT_EQ(Engine->GetTextureObject(bumpHandle), nullptr);
    EXPECT_EQ(Engine->GetTextureObject(causticsHandle), nullptr);
    Engine->ReleaseWaterMaterial(handle); // an invalid handle does nothing
    // One reference came from loading and one from AddWaterMaterialRef, so two releases are needed
    // here as well.
    Engine->ReleaseWaterMaterial(other);
    Engine->ReleaseWaterMaterial(other);
    EXPECT_EQ(Engine->GetWaterMaterial(other), nullptr);
    EXPECT_EQ(Log().find("Deleted material with nonzero"), std::string::npos);
}

TEST_F(WaterMaterialTest, ReferenceCountRules)
{
    GWaterMaterial* fresh = new GWaterMaterial(*Engine);
    EXPECT_EQ(fresh->RefCount, 1);
    EXPECT_EQ(fresh->FogColor[3], 1.0f);
    // Release only lowers the count and returns it; at 0 the object still exists, so the test can
    // call it again and must delete it itself.
    EXPECT_EQ(fresh->Release(), 0);
    EXPECT_EXIT(fresh->Release(), testing::ExitedWithCode(1), "Water material has 0 reference");
    delete fresh;

    // Destroying a referenced one only logs.
    GWaterMaterial* held = new GWaterMaterial(*Engine);
    held->Name = "held.fluid";
    held->AddRef();
    delete held;
    EXPECT_NE(Log().find("Deleted material with nonzero reference-count: held.fluid"), std::string::npos);
}

TEST_F(WaterMaterialTest, ChangedImageReloadsUnderTheSameHandle)
{
    // Without a cache directory there would be no packed file on disk for the check below to find.
    Engine->SetCacheDirectory("cache");
    PutWater("h.fluid", "h_bump.tga");
    uint32 handle = 0, shared = 0;
    ASSERT_NE(Engine->LoadWaterMaterial(handle, "h.fluid"), 0u);
    // The second reference is there to show that a reload carries the count over, not just the
    // handle.
    Engine->LoadWaterMaterial(shared, "h.fluid");
    ASSERT_TRUE(fs::exists(Dir / GetCacheFileName("cache/", EntityWaterMaterial, "h.fluid").CStr()));
    GWaterMaterial* before = Engine->GetWaterMaterial(handle);
    // With nothing changed on disk, the reload must keep the very same object.
    Engine->ReloadModifiedResources();
    EXPECT_EQ(Engine->GetWaterMaterial(handle), before);

    // Only the bump image changed: its dependency time rebuilds the cached
    // file and the material is replaced, keeping handle and references.
    const uint64 time = before->Dependencies[0].Time;
    PutRamp("h_bump.tga", 32, 32);
    // Setting the time explicitly makes the change visible even if both writes fall within the
    // file system's time resolution.
    GetFileSystem().SetFileTime("h_bump.tga", time + 50000000);
    Engine->ReloadModifiedResources();
    GWaterMaterial* after = Engine->GetWaterMaterial(handle);
    int width = 0, height = 0;
    Engine->GetTextureSize(after->BumpTexture, width, height);
    // The new width, 32 instead of 16, shows the replacement. Comparing pointers would not, since
    // a new object may get the old one's address.
    EXPECT_EQ(width, 32);
    EXPECT_EQ(after->RefCount, 2);
    EXPECT_STREQ(after->Name.CStr(), "h.fluid");
    EXPECT_EQ(Log().find("Deleted material with nonzero"), std::string::npos);

    Engine->ReleaseWaterMaterial(handle);
    Engine->ReleaseWaterMaterial(handle);
}

TEST_F(WaterMaterialTest, DamagedPackedFilesAreRefused)
{
    PutWater("d.fluid");
    const std::string good = Packed("d.fluid");
    {
        GWaterMaterial material(*Engine);
        GStreamBuffer* stream = StreamOf(good);
        EXPECT_TRUE(material.Load(*stream));
        EXPECT_EQ(stream->GetBytesLeft(), 0u);
        delete stream;
        material.RefCount = 0;
    }

    // Every truncation throws; none reads past the end.
    for (size_t length = 0; length < good.size(); length += 5)
    {
        // Each attempt gets a fresh material, so nothing left by a load that stopped halfway can
        // affect the next one.
        GWaterMaterial* material = new GWaterMaterial(*Engine);
        GStreamBuffer* stream = StreamOf(good.substr(0, length));
        EXPECT_THROW(material->Load(*stream), GError) << length;
        delete stream;
        Discard(material);
    }

    // A huge dependency count, a broken first marker, a wrong presence
    // word and an impossible bump size.
    size_t chunkEnd = 0;
    {
        // Finds where the property chunk ends by reading up to it; seeking by 0 from the current
        // position returns the offset. This way the test needs no fixed chunk size.
        GStreamBuffer* stream = StreamOf(good);
        GArray<GFileDependency> list;
        ReadDependencyList(*stream, list);
        stream->ReadMarker();
        GWaterMaterialProperties properties;
        properties.ReadChunk(*stream);
        chunkEnd = size_t(stream->Seek(0, GStream::SeekCurrent));
        delete stream;
    }
    ASSERT_EQ(good.substr(chunkEnd, 4), "ZAPP");
    // The first marker directly follows the dependency list, so its offset is also the list's end.
    const size_t listEnd = good.find("ZAPP");
    auto patched = [&good](size_t offset, uint32 value)
    {
        std::string bytes = good;
        // Overwrites four bytes in place; the length stays the same, so the damage is only in the
        // value.
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const struct
    {
        std::string Bytes;
        const char* Message;
    } damaged[] = {
        {patched(0, 0x7FFFFFFF), "Invalid Array Size"},
        {patched(listEnd, 0x12345678), "Missing marker"},
        {patched(chunkEnd + 4, 7), "Invalid texture presence 7"},
        {patched(chunkEnd + 8 + 8, 0x40000000), ""},
    };
    for (const auto& d : damaged)
    {
        GWaterMaterial* material = new GWaterMaterial(*Engine);
        GStreamBuffer* stream = StreamOf(d.Bytes);
        // The exception is caught by hand because its text is checked as well as its type.
        try
        {
            material->Load(*stream);
            ADD_FAILURE() << "no error for " << d.Message;
        }
        catch (const GError& error)
        {
            EXPECT_NE(std::string(error.What()).find(d.Message), std::string::npos) << error.What();
        }
        delete stream;
        Discard(material);
    }

    // A cached file damaged behind the cache's back: a clear stop naming
    // the file, with no read outside the data.
    Engine->SetCacheDirectory("cache");
    uint32 handle = 0;
    ASSERT_NE(Engine->LoadWaterMaterial(handle, "d.fluid"), 0u);
    // Dropping the only reference removes the material from the table, so the next load has to go
    // back to the cached file.
    Engine->ReleaseWaterMaterial(handle);
    const std::string cached = Dir / GetCacheFileName("cache/", EntityWaterMaterial, "d.fluid").CStr();
    std::string bytes = ReadWholeFile(cached);
    ASSERT_GT(bytes.size(), 40u);
    bytes.resize(bytes.size() - 3);
    GFileInfo info;
    // The time is read before the file is rewritten and put back afterwards. With a new time the
    // cache might not take the file for the one it wrote, and the damaged bytes might never be
    // loaded.
    ASSERT_TRUE(GetFileSystem().GetFileInfo(cached.c_str(), info));
    WriteWholeFile(cached, bytes);
    GetFileSystem().SetFileTime(cached.c_str(), info.LastWriteTime);
    EXPECT_EXIT(Engine->LoadWaterMaterial(handle, "d.fluid"), testing::ExitedWithCode(1),
                "Error loading d\\.fluid: ");
}
