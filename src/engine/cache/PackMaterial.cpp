// The material packer: a ".mat" file and its companion images become the
// packed "material" payload: the dependency list of the four images, the
// properties chunk, then per image a "ZAPP" marker, a presence word and a
// texture record, and a closing marker.

#include "engine/cache/PackMaterial.h"

#include <cstring>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/math/Color.h"
#include "core/io/FileSystem.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/cache/Cache.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kPackMaterialSource = "resources/PackMaterial";
// The position in this table is the image index the packer branches on: 2 takes the bump path and
// 3 the illumination rules, so reordering the suffixes would pair files with the wrong formats.
constexpr const char* kSuffixes[kMaterialImageCount] = {"", "_spec", "_bump", "_illum"};

// A power of two has a single set bit: 64 & 63 is 0, but 96 & 95 is 64. The first test is needed
// because 0 would pass the mask.
bool IsPowerOfTwo(int32 value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Adding a half before the truncating cast rounds to the nearest percent: 0.256 gives 26.1 and so
// 26. The fraction must not be negative, as the result is unsigned.
uint32 RoundPercent(float fraction)
{
    return uint32(fraction * 100.0f + 0.5f);
}

// Must run before the first GenerateNextMipLevel on the same image, because that call shrinks the
// image in place and the header has to hold the top level's size.
void WriteRecordHeader(GStream& out, const GMaterialProperties& properties, const GMaterialFormat& format,
                       const GImage& source)
{
    out.WriteU32(properties.Mipmaps ? 1 : 0);
    out.WriteU32(uint32(format.AlphaKind));
    out.WriteU32(uint32(source.Width));
    out.WriteU32(uint32(source.Height));
    out.WriteU32(uint32(format.Format));
    out.WriteU32(properties.UWrap ? 1 : 0);
    out.WriteU32(properties.VWrap ? 1 : 0);
}

// Uses up the source image: each round writes the normal map of the current level and then halves
// the source itself. The strength halves too, because a texel of the next level spans twice the
// distance and the same height step is then half as steep. A BumpScale of 1 starts at 0.03125 and
// continues with 0.015625.
void PackBump(GStream& out, const GMaterialProperties& properties, GImage& source, const char* imageName)
{
    const GMaterialFormat format = ChooseMaterialFormat(2, properties, source.Format, imageName);
    WriteRecordHeader(out, properties, format, source);
    float strength = properties.BumpScale * 0.03125f;
    for (;;)
    {
        // The DXT5 normal-map encoding is made by the normal-map builder
        // itself; 16-bit maps are built at 32 bits and converted.
        const GPixelFormat built = format.Format == PF_DXT5 ? PF_DXT5 : PF_A8R8G8B8;
        GImage level;
        level.Create(built, source.Width, source.Height);
        // An 8-bit source is a height map and is scaled by the strength. The 24- and 32-bit
        // sources take the other builder, which gets no strength, so BumpScale does not affect
        // them.
        if (source.Format == PF_L8)
            level.MakeNormalMap(source, strength);
        else
            level.MakeNormalMap2(source);
        if (built != format.Format)
        {
            GImage converted;
            converted.CreateFrom(format.Format, level);
            out.Write(converted.Data, uint32(converted.GetDataSize()));
        }
        else
            out.Write(level.Data, uint32(level.GetDataSize()));
        // Tested after the write and before the halving, so the 1 x 1 level is still stored. Both
        // sides must reach 1, which lets a non-square image run on until its longer side is down.
        // Without Mipmaps the loop ends after the top level.
        if ((source.Width == 1 && source.Height == 1) || !properties.Mipmaps)
            break;
        source.GenerateNextMipLevel(properties.UWrap, properties.VWrap);
        strength *= 0.5f;
    }
}

// The format is chosen from the source's own pixel format, before the conversion to 32 bits hides
// whether the file had alpha. Each smaller level is made from the 32-bit work image and not from
// the stored level, so compression losses do not add up down the chain.
void PackColour(GStream& out, const GMaterialProperties& properties, int index, const GImage& source,
                const char* imageName)
{
    const GMaterialFormat format = ChooseMaterialFormat(index, properties, source.Format, imageName);
    WriteRecordHeader(out, properties, format, source);
    GImage work;
    work.CreateFrom(PF_A8R8G8B8, source);
    // Recolouring is done once, on the full-size image, so the smaller levels are derived from
    // pixels that are already recoloured.
    if (index == 0 && properties.MultiColor)
        for (int32 y = 0; y < work.Height; ++y)
            for (int32 x = 0; x < work.Width; ++x)
            {
                uint32 pixel;
                std::memcpy(&pixel, work.PixelAddress(x, y), 4);
                pixel = RecolourMultiColorPixel(pixel);
                std::memcpy(work.PixelAddress(x, y), &pixel, 4);
            }
    for (;;)
    {
        GImage level;
        level.CreateFrom(format.Format, work);
        out.Write(level.Data, uint32(level.GetDataSize()));
        if ((work.Width == 1 && work.Height == 1) || !properties.Mipmaps)
            break;
        work.GenerateNextMipLevel(properties.UWrap, properties.VWrap);
    }
}
} // namespace

// The extension is removed first so that the suffix joins the bare name. The index is not checked
// and must be 0 to 3.
GBaseString<char> GetMaterialImageName(const char* materialName, int index)
{
    GBaseString<char> name(materialName);
    name.SetExtension(nullptr);
    name += kSuffixes[index];
    name += ".tga";
    return name;
}

// Colour images are settled in three steps, each able to override the one before: the source's
// pixel format, then MultiColor, then the bit depth asked for in the properties. A 32-bit diffuse
// image without AlphaBlend starts as kind 1 in DXT1; a DiffuseFormat of 16 turns that into
// A1R5G5B5, 32 into A8R8G8B8, and other values leave DXT1.
GMaterialFormat ChooseMaterialFormat(int index, const GMaterialProperties& properties, GPixelFormat source,
                                     const char* imageName)
{
    GMaterialFormat choice;
    if (index == 2)
    {
        if (source != PF_L8 && source != PF_R8G8B8 && source != PF_A8R8G8B8)
            ThrowPackError(kPackMaterialSource, __LINE__, "PackMaterial",
                           "%s: Must be 8 bit or 24 bit or 32 bit or errr, nothing else.", imageName);
        choice.AlphaKind = 0;
        // OffsetMapping is tested first and so forces 32 bits even when BumpFormat asks for 16.
        if (properties.OffsetMapping || properties.BumpFormat == 32)
            choice.Format = PF_A8R8G8B8;
        else if (properties.BumpFormat == 16)
            choice.Format = PF_A4R4G4B4;
        else
            choice.Format = PF_DXT5;
        return choice;
    }

    if (source == PF_R8G8B8)
    {
        choice.AlphaKind = 0;
        choice.Format = PF_DXT1;
    }
    else if (source == PF_A8R8G8B8)
    {
        if (index == 3)
            ThrowPackError(kPackMaterialSource, __LINE__, "PackMaterial", "%s: Must be 24 bit", imageName);
        // Only the diffuse image can get the one-bit kind; a 32-bit specular image takes kind 2
        // whatever AlphaBlend says.
        if (index == 0 && !properties.AlphaBlend)
        {
            choice.AlphaKind = 1;
            choice.Format = PF_DXT1;
        }
        else
        {
            choice.AlphaKind = 2;
            choice.Format = PF_DXT5;
        }
    }
    else
        ThrowPackError(kPackMaterialSource, __LINE__, "PackMaterial", "%s: Must be 24 bit or 32 bit", imageName);
    // RecolourMultiColorPixel stores a graded value in the alpha, which the one-bit alpha of DXT1
    // could not hold. This applies to 24-bit sources as well.
    if (index == 0 && properties.MultiColor)
    {
        choice.AlphaKind = 0;
        choice.Format = PF_DXT5;
    }

    // Index 2 has already returned, so the last branch stands for index 3 alone.
    const int32 wanted = index == 0 ? properties.DiffuseFormat
                         : index == 1 ? properties.SpecularFormat
                                      : properties.IllumFormat;
    if (wanted == 16)
        choice.Format = choice.AlphaKind == 1 ? PF_A1R5G5B5 : choice.AlphaKind == 2 ? PF_A4R4G4B4 : PF_R5G6B5;
    else if (wanted == 32)
        choice.Format = choice.AlphaKind == 0 ? PF_X8R8G8B8 : PF_A8R8G8B8;
    return choice;
}

// Value is the largest channel and saturation is the spread relative to it: 0.8, 0.4, 0.2 gives
// value 80 and saturation 0.6 / 0.8 = 75. Near-black returns early, which also keeps the division
// away from zero.
void GetColourSaturationValue(float r, float g, float b, uint32& saturation, uint32& value)
{
    const float high = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float low = r < g ? (r < b ? r : b) : (g < b ? g : b);
    if (high < 0.000001f)
    {
        saturation = 0;
        value = 0;
        return;
    }
    value = RoundPercent(high);
    saturation = RoundPercent((high - low) / high);
}

// Alpha blends between the original colour and its grey. With alpha 1 and colour 0.8, 0.4, 0.2, s
// is 0.75 and v is 0.8, so the grey is 0.25 * 0.8 = 0.2 and the result is 0.2 in each channel with
// alpha 0.8. With alpha 0 the grey term vanishes and the pixel keeps its colour and its zero
// alpha.
uint32 RecolourMultiColorPixel(uint32 argb)
{
    GColor colour;
    colour.FromARGB(argb);
    uint32 saturation = 0, value = 0;
    GetColourSaturationValue(colour.r, colour.g, colour.b, saturation, value);
    const float s = float(saturation) * 0.01f;
    const float v = float(value) * 0.01f;
    const float a = colour.a;
    const float grey = a * (1.0f - s) * v;
    GColor result((1.0f - a) * colour.r + grey, (1.0f - a) * colour.g + grey, (1.0f - a) * colour.b + grey, a * v);
    return result.ToARGB();
}

void PackMaterial(GStream& out, const char* sourcePath)
{
    GMaterialProperties properties;
    properties.Load(sourcePath);

    GBaseString<char> names[kMaterialImageCount];
    GArray<GFileDependency> dependencies;
    for (int i = 0; i < kMaterialImageCount; ++i)
    {
        names[i] = GetMaterialImageName(sourcePath, i);
        // Added for each of the four names without asking whether the file exists, so the list has
        // the same length for every material.
        dependencies.Add(MakeFileDependency(names[i].CStr()));
    }
    WriteDependencyList(out, dependencies);
    properties.WriteChunk(out);

    for (int i = 0; i < kMaterialImageCount; ++i)
    {
        // Written before the file is looked for, so an absent image still takes up its slot and
        // the order of the slots alone tells which image is which.
        out.WriteMarker();
        const char* name = names[i].CStr();
        GImage source;
        // A companion that is not there is simply absent; one that is there
        // but cannot be read has been warned about by the TGA reader.
        if (!GetFileSystem().FileExists(name))
        {
            out.WriteU32(0);
            continue;
        }
        if (!source.LoadTGA(name, "PackMaterial"))
        {
            out.WriteU32(0);
            continue;
        }
        // The presence word precedes the size checks, so a throw from here on leaves a partial
        // payload in the stream; the packers rely on the cache to discard it.
        out.WriteU32(1);
        if (!IsPowerOfTwo(source.Width))
            ThrowPackError(kPackMaterialSource, __LINE__, "PackMaterial", "%s: Width must be power of 2", name);
        if (!IsPowerOfTwo(source.Height))
            ThrowPackError(kPackMaterialSource, __LINE__, "PackMaterial", "%s: Height must be power of 2", name);
        if (i == 2)
            PackBump(out, properties, source, name);
        else
            PackColour(out, properties, i, source, name);
    }
    out.WriteMarker();
}
