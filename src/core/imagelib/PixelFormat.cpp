/*
 * Two constant tables answer everything asked here: one row per format number with its Direct3D
 * value and size, and one row per supported conversion pair. The lookups index or scan these
 * tables and keep no other state. A caller finds a converter by its source and destination formats
 * and then runs it over a rectangle; the uncompressed converters walk it through ForEachRow, while
 * the block formats go to the Dxt functions. A number out of range yields a fallback row, a false
 * or null result or a stopped program, depending on the function.
 */
#include "core/imagelib/PixelFormat.h"

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/imagelib/Dxt.h"

namespace
{
// The first character lands in the lowest byte, so D, X, T, 1 gives 0x31545844.
constexpr uint32 FourCC(char a, char b, char c, char d)
{
    // Going through uint8 first keeps a negative char from spreading its sign over the higher
    // bytes.
    return uint32(uint8(a)) | uint32(uint8(b)) << 8 | uint32(uint8(c)) << 16 | uint32(uint8(d)) << 24;
}

// A row's position is its format number, so the rows must stay in the order of the PF_ values; a
// row inserted in the middle would shift every later lookup. Size -1 marks the formats
// IsPixelFormatSized refuses.
const GPixelFormatInfo FormatTable[PF_COUNT] = {
    {"UNKNOWN", 0, -1, false},
    {"R8G8B8", 20, 3, false},
    {"A8R8G8B8", 21, 4, false},
    {"X8R8G8B8", 22, 4, false},
    {"R5G6B5", 23, 2, false},
    {"X1R5G5B5", 24, 2, false},
    {"A1R5G5B5", 25, 2, false},
    {"A4R4G4B4", 26, 2, false},
    {"R3G3B2", 27, 1, false},
    {"A8", 28, 1, false},
    {"A8R3G3B2", 29, 2, false},
    {"X4R4G4B4", 30, 2, false},
    {"A2B10G10R10", 31, 4, false},
    {"A8B8G8R8", 32, 4, false},
    {"X8B8G8R8", 33, 4, false},
    {"G16R16", 34, 4, false},
    {"A2R10G10B10", 35, 4, false},
    {"A16B16G16R16", 36, 8, false},
    {"A8P8", 40, 2, false},
    {"P8", 41, 1, false},
    {"L8", 50, 1, false},
    {"A8L8", 51, 2, false},
    {"A4L4", 52, 1, false},
    {"V8U8", 60, 2, false},
    {"L6V5U5", 61, 2, false},
    {"X8L8V8U8", 62, 4, false},
    {"Q8W8V8U8", 63, 4, false},
    {"V16U16", 64, 4, false},
    {"A2W10V10U10", 67, 4, false},
    {"UYVY", FourCC('U', 'Y', 'V', 'Y'), -1, false},
    {"R8G8_B8G8", FourCC('R', 'G', 'B', 'G'), -1, false},
    {"YUY2", FourCC('Y', 'U', 'Y', '2'), -1, false},
    {"G8R8_G8B8", FourCC('G', 'R', 'G', 'B'), -1, false},
    {"DXT1", FourCC('D', 'X', 'T', '1'), 8, true},
    {"DXT2", FourCC('D', 'X', 'T', '2'), 16, true},
    {"DXT3", FourCC('D', 'X', 'T', '3'), 16, true},
    {"DXT4", FourCC('D', 'X', 'T', '4'), 16, true},
    {"DXT5", FourCC('D', 'X', 'T', '5'), 16, true},
    {"L16", 81, 2, false},
    {"Q16W16V16U16", 110, 8, false},
    {"MULTI2_ARGB8", FourCC('M', 'E', 'T', '1'), -1, false},
    {"R16F", 111, 2, false},
    {"G16R16F", 112, 4, false},
    {"A16B16G16R16F", 113, 8, false},
    {"R32F", 114, 4, false},
    {"G32R32F", 115, 8, false},
    {"A32B32G32R32F", 116, 16, false},
    {"CxV8U8", 117, -1, false},
};

// ---------------------------------------------------------------- converters
// All narrowing conversions truncate: the low bits are dropped.

template <class PixelFn>
void ForEachRow(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 height, PixelFn fn)
{
    // Each row address is computed from the first row in 64 bits, so a negative pitch steps
    // backwards through memory and large pictures do not overflow the product. A height of zero
    // calls nothing.
    for (int32 y = 0; y < height; ++y)
        fn(dst + int64(y) * dstPitch, src + int64(y) * srcPitch);
}

void Convert24To32(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 4, s += 3)
                   {
                       d[0] = s[0];
                       d[1] = s[1];
                       d[2] = s[2];
                       // The source has no alpha, so the pixel becomes opaque; that lets one
                       // function fill both A8R8G8B8 and X8R8G8B8.
                       d[3] = 255;
                   }
               });
}

// The fourth source byte is skipped, whether it is alpha or unused, so both 32-bit formats share
// this converter.
void Convert32To24(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 3, s += 4)
                   {
                       d[0] = s[0];
                       d[1] = s[1];
                       d[2] = s[2];
                   }
               });
}

// Serves A8R8G8B8 to X8R8G8B8: the alpha values stay behind in the unused byte. Only width * 4
// bytes of a row are copied, so padding between rows is left untouched.
void Copy32(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s) { std::memcpy(d, s, size_t(width) * 4); });
}

// A plain copy would not do in this direction, because the unused byte may hold anything and would
// turn into alpha. The OR forces it opaque: 0x00123456 becomes 0xFF123456.
void ConvertX8ToA8(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 4, s += 4)
                       StoreU32(d, LoadU32(s) | 0xFF000000u);
               });
}

// Keeps the top 5, 6 and 5 bits and ignores alpha. Red 255, green 128, blue 64 become 31, 32 and
// 8, packed as 0xFC08.
void Convert32To565(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 2, s += 4)
                       StoreU16(d, uint16((s[2] >> 3) << 11 | (s[1] >> 2) << 5 | (s[0] >> 3)));
               });
}

// Alpha shrinks to its top bit, so 128 and above becomes 1 and 127 and below becomes 0.
void Convert32To1555(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 2, s += 4)
                       StoreU16(
                           d, uint16((s[3] >> 7) << 15 | (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | (s[0] >> 3)));
               });
}

// Keeps the upper half of each channel: 0x80FF4020 becomes 0x8F42.
void Convert32To4444(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 2, s += 4)
                       StoreU16(d,
                               uint16((s[3] >> 4) << 12 | (s[2] >> 4) << 8 | (s[1] >> 4) << 4 | (s[0] >> 4)));
               });
}

void ConvertARGBToABGR(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                       int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 4, s += 4)
                   {
                       // All four bytes are read before the first write, so red and blue swap
                       // correctly even when d and s are the same pixel.
                       const uint8 b = s[0], g = s[1], r = s[2], a = s[3];
                       d[0] = r;
                       d[1] = g;
                       d[2] = b;
                       d[3] = a;
                   }
               });
}

void Convert565To32(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    ForEachRow(dst, dstPitch, src, srcPitch, height,
               [width](uint8* d, const uint8* s)
               {
                   for (int32 x = 0; x < width; ++x, d += 4, s += 2)
                   {
                       const uint32 v = LoadU16(s);
                       const uint32 r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                       // The top bits are repeated in the freed low bits so that the full range is
                       // reached: 5-bit 31 gives 248 + 7 = 255, 6-bit 63 gives 252 + 3 = 255, and
                       // 0 stays 0. A shift alone would leave white at 248 or 252.
                       d[0] = uint8(b * 8 + b / 4);
                       d[1] = uint8(g * 4 + g / 16);
                       d[2] = uint8(r * 8 + r / 4);
                       d[3] = 255;
                   }
               });
}

struct GConverterEntry
{
    GPixelFormat Source;
    GPixelFormat Destination;
    GPixelConverter Convert;
};

// Each pair occurs once, so the scan order does not matter. The source format picks the DXT1
// encoder: A8R8G8B8 takes the one with alpha, X8R8G8B8 the opaque one, since its fourth byte means
// nothing.
const GConverterEntry Converters[] = {
    {PF_R8G8B8, PF_A8R8G8B8, Convert24To32},     {PF_R8G8B8, PF_X8R8G8B8, Convert24To32},
    {PF_A8R8G8B8, PF_R8G8B8, Convert32To24},     {PF_A8R8G8B8, PF_X8R8G8B8, Copy32},
    {PF_A8R8G8B8, PF_R5G6B5, Convert32To565},    {PF_A8R8G8B8, PF_A1R5G5B5, Convert32To1555},
    {PF_A8R8G8B8, PF_A4R4G4B4, Convert32To4444}, {PF_A8R8G8B8, PF_A8B8G8R8, ConvertARGBToABGR},
    {PF_A8R8G8B8, PF_DXT1, DxtEncodeAlphaDXT1},  {PF_A8R8G8B8, PF_DXT5, DxtEncodeDXT5},
    {PF_X8R8G8B8, PF_R8G8B8, Convert32To24},     {PF_X8R8G8B8, PF_A8R8G8B8, ConvertX8ToA8},
    {PF_X8R8G8B8, PF_DXT1, DxtEncodeOpaqueDXT1}, {PF_R5G6B5, PF_A8R8G8B8, Convert565To32},
    {PF_R5G6B5, PF_X8R8G8B8, Convert565To32},    {PF_DXT1, PF_A8R8G8B8, DxtDecodeDXT1},
    {PF_DXT1, PF_X8R8G8B8, DxtDecodeDXT1},       {PF_DXT5, PF_A8R8G8B8, DxtDecodeDXT5},
    {PF_DXT5, PF_X8R8G8B8, DxtDecodeDXT5},
};
} // namespace

// An out-of-range number gets the UNKNOWN row, so the returned reference is valid for any input.
const GPixelFormatInfo& GetPixelFormatInfo(GPixelFormat format)
{
    if (format < 0 || format >= PF_COUNT)
        return FormatTable[0];
    return FormatTable[format];
}

bool IsPixelFormatSized(GPixelFormat format)
{
    // The range test must come first, as it guards the table index.
    return format >= 1 && format <= 46 && FormatTable[format].Size > 0;
}

int32 GetPixelFormatSize(GPixelFormat format, bool* outBlockFlag)
{
    // Cleared before the format is checked, so the caller's flag is defined on every path that
    // returns.
    if (outBlockFlag)
        *outBlockFlag = false;
    if (!IsPixelFormatSized(format))
    {
        G_LOG_LOCATION("core/imagelib/PixelFormat", "GetPixelFormatSize");
        GLogger::Panic("Pixel format unsupported");
    }
    const GPixelFormatInfo& info = FormatTable[format];
    if (info.BlockCompressed)
    {
        // A block size mistaken for a pixel size would spoil the caller's arithmetic, so a caller
        // that passes no flag gets 0. DXT1 gives 8 with the flag set, or 0 without one; A8R8G8B8
        // gives 4 either way.
        if (!outBlockFlag)
            return 0;
        *outBlockFlag = true;
    }
    return info.Size;
}

GPixelFormat GetPixelFormatFromD3D(uint32 d3dFormat)
{
    // Starts at 1 so that Direct3D value 0 counts as invalid instead of matching the UNKNOWN row.
    // Value 21 is found at row 2, PF_A8R8G8B8.
    for (GPixelFormat f = 1; f < PF_COUNT; ++f)
        if (FormatTable[f].D3DFormat == d3dFormat)
            return f;
    G_LOG_LOCATION("core/imagelib/PixelFormat", "GetPixelFormatFromD3D");
    GLogger::Panic("Invalid conversion");
}

uint32 GetD3DFromPixelFormat(GPixelFormat format)
{
    // Rows without a size are accepted here, unlike in GetPixelFormatSize, because they still have
    // a Direct3D value.
    if (format < 1 || format >= PF_COUNT)
    {
        G_LOG_LOCATION("core/imagelib/PixelFormat", "GetD3DFromPixelFormat");
        GLogger::Panic("Invalid conversion");
    }
    return FormatTable[format].D3DFormat;
}

// Looks at the source column only: PF_A4R4G4B4 occurs just as a destination and therefore answers
// false.
bool HasPixelConverters(GPixelFormat source)
{
    for (const GConverterEntry& entry : Converters)
        if (entry.Source == source)
            return true;
    return false;
}

// Equal formats have no row and yield null, so a caller has to handle a same-format copy itself.
GPixelConverter FindPixelConverter(GPixelFormat source, GPixelFormat destination)
{
    for (const GConverterEntry& entry : Converters)
        if (entry.Source == source && entry.Destination == destination)
            return entry.Convert;
    return nullptr;
}
