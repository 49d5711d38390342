/*
 * Reads a DDS volume texture held in memory and works out the size of its mip levels.
 * ReadDdsVolume checks the header, matches the pixel layout against a small table of uncompressed
 * formats, and then uses GetDdsLevelSize to prove that every level fits in the bytes given. No
 * pixels are copied, so the bytes must outlive the filled description. Bad input throws GError,
 * which can leave that description partly filled.
 */
#include "engine/resources/TextureDds.h"

#include <cstring>
#include <initializer_list>

#include "core/base/Error.h"

namespace
{
constexpr uint32 kHeaderSize = 124;
constexpr uint32 kPixelFormatSize = 32;
constexpr uint32 kFlagMipMapCount = 0x20000;
constexpr uint32 kCaps2Volume = 0x200000;
constexpr uint32 kPixelAlpha = 0x1;
constexpr uint32 kPixelFourCC = 0x4;
constexpr uint32 kPixelRGB = 0x40;
constexpr uint32 kPixelLuminance = 0x20000;

// Assembles a little-endian value byte by byte, so neither the alignment of the bytes nor the
// processor's byte order matters.
uint32 Field(const uint8* bytes, uint32 offset)
{
    return uint32(bytes[offset]) | uint32(bytes[offset + 1]) << 8 | uint32(bytes[offset + 2]) << 16 |
           uint32(bytes[offset + 3]) << 24;
}

struct GLayout
{
    GPixelFormat Format;
    uint32 Flags;
    uint32 Bits;
    uint32 Masks[4]; // red (or luminance), green, blue, alpha
};

constexpr GLayout kLayouts[] = {
    {PF_L8, kPixelLuminance, 8, {0xFF, 0, 0, 0}},
    {PF_A8L8, kPixelLuminance | kPixelAlpha, 16, {0xFF, 0, 0, 0xFF00}},
    {PF_A8R8G8B8, kPixelRGB | kPixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {PF_X8R8G8B8, kPixelRGB, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
};

// Sides halve rounding down but stop at 1, since a short side runs out before a long one; level
// must stay below 32.
uint32 Side(uint32 full, uint32 level)
{
    const uint32 side = full >> level;
    return side > 0 ? side : 1;
}
} // namespace

uint64 GetDdsLevelSize(const GDdsVolume& volume, uint32 level, uint32& width, uint32& height, uint32& depth)
{
    width = Side(volume.Width, level);
    height = Side(volume.Height, level);
    depth = Side(volume.Depth, level);
    // Widening the first factor makes the whole product 64-bit. An 8 x 4 x 1 volume of 4-byte
    // pixels at level 2 is 2 x 1 x 1, so 8 bytes.
    return uint64(width) * height * depth * volume.PixelSize;
}

void ReadDdsVolume(const uint8* bytes, uint64 size, GDdsVolume& volume)
{
    volume = GDdsVolume();
    if (size < 4 + kHeaderSize || std::memcmp(bytes, "DDS ", 4) != 0)
        throw GError("Not a DDS file");
    const uint8* header = bytes + 4;
    if (Field(header, 0) != kHeaderSize || Field(header, 72) != kPixelFormatSize)
        throw GError("DDS header size is wrong");
    if ((Field(header, 108) & kCaps2Volume) == 0)
        throw GError("DDS file is not a volume");

    const uint32 flags = Field(header, 4);
    const uint32 height = Field(header, 8);
    const uint32 width = Field(header, 12);
    const uint32 depth = Field(header, 20);
    const uint32 mipCount = (flags & kFlagMipMapCount) != 0 ? Field(header, 24) : 1;
    for (uint32 side : {width, height, depth})
        if (side == 0 || side > kDdsMaxVolumeSide)
            throw GError::Formatted("DDS volume size is out of range (%u x %u x %u)", width, height, depth);

    const uint32 pixelFlags = Field(header, 76);
    if ((pixelFlags & kPixelFourCC) != 0)
        throw GError("DDS volume format is not supported");
    const uint32 bits = Field(header, 84);
    const uint32 masks[4] = {Field(header, 88), Field(header, 92), Field(header, 96), Field(header, 100)};
    for (const GLayout& layout : kLayouts)
    {
        const uint32 kindFlags = pixelFlags & (kPixelLuminance | kPixelRGB | kPixelAlpha);
        // Flags, bit count and all four masks must match exactly; the same masks in another
        // channel order are refused.
        if (kindFlags == layout.Flags && bits == layout.Bits &&
            std::memcmp(masks, layout.Masks, sizeof masks) == 0)
        {
            volume.Format = layout.Format;
            volume.PixelSize = bits / 8;
            break;
        }
    }
    if (volume.Format == PF_UNKNOWN)
        throw GError("DDS volume format is not supported");

    uint32 maxLevels = 1;
    // The OR keeps the highest bit of the longest side: 64 x 16 x 4 gives 84, which halves six
    // times, so 7 levels.
    for (uint32 side = width | height | depth; side > 1; side >>= 1)
        ++maxLevels;
    volume.Width = width;
    volume.Height = height;
    volume.Depth = depth;
    volume.Levels = mipCount == 0 ? 1 : mipCount;
    if (volume.Levels > maxLevels)
        throw GError::Formatted("DDS volume has too many levels (%u)", mipCount);

    uint64 total = 0;
    for (uint32 level = 0; level < volume.Levels; ++level)
    {
        uint32 w, h, d;
        total += GetDdsLevelSize(volume, level, w, h, d);
    }
    // The subtraction cannot wrap, because the size was checked against the header first. Extra
    // bytes after the last level are accepted.
    if (total > size - (4 + kHeaderSize))
        throw GError("DDS volume data is short");
    volume.Data = bytes + 4 + kHeaderSize;
}
