#pragma once
// Pixel-format numbers, their Direct3D 9 equivalents and sizes, and the row
// converters behind GImage::Blit.
//
// The numbers are stored in files (packed textures, raw images in maps), so
// they are never renumbered. 1..47 follow Direct3D 9's declaration order
// without the depth/stencil, vertex-data and index formats; 0 is no format.
//
// Memory layout is Direct3D's little-endian packing: an A8R8G8B8 pixel is the
// 32-bit value 0xAARRGGBB (bytes blue, green, red, alpha); R8G8B8 is the bytes
// blue, green, red; R5G6B5 has red in bits 11-15, green 5-10, blue 0-4.
// Formats 33..37 are stored as rows of 4 x 4 blocks; a partial block at the
// right or bottom edge still takes a whole block.

#include "platform/Types.h"

using GPixelFormat = int32;

enum : GPixelFormat
{
    PF_UNKNOWN = 0,
    PF_R8G8B8 = 1,
    PF_A8R8G8B8 = 2,
    PF_X8R8G8B8 = 3,
    PF_R5G6B5 = 4,
    PF_X1R5G5B5 = 5,
    PF_A1R5G5B5 = 6,
    PF_A4R4G4B4 = 7,
    PF_R3G3B2 = 8,
    PF_A8 = 9,
    PF_A8R3G3B2 = 10,
    PF_X4R4G4B4 = 11,
    PF_A2B10G10R10 = 12,
    PF_A8B8G8R8 = 13,
    PF_X8B8G8R8 = 14,
    PF_G16R16 = 15,
    PF_A2R10G10B10 = 16,
    PF_A16B16G16R16 = 17,
    PF_A8P8 = 18,
    PF_P8 = 19,
    PF_L8 = 20,
    PF_A8L8 = 21,
    PF_A4L4 = 22,
    PF_V8U8 = 23,
    PF_L6V5U5 = 24,
    PF_X8L8V8U8 = 25,
    PF_Q8W8V8U8 = 26,
    PF_V16U16 = 27,
    PF_A2W10V10U10 = 28,
    PF_UYVY = 29,
    PF_R8G8_B8G8 = 30,
    PF_YUY2 = 31,
    PF_G8R8_G8B8 = 32,
    PF_DXT1 = 33,
    PF_DXT2 = 34,
    PF_DXT3 = 35,
    PF_DXT4 = 36,
    PF_DXT5 = 37,
    PF_L16 = 38,
    PF_Q16W16V16U16 = 39,
    PF_MULTI2_ARGB8 = 40,
    PF_R16F = 41,
    PF_G16R16F = 42,
    PF_A16B16G16R16F = 43,
    PF_R32F = 44,
    PF_G32R32F = 45,
    PF_A32B32G32R32F = 46,
    PF_CxV8U8 = 47,

    PF_COUNT = 48, // one past the last number
};

// One row of the format table, kept as data: the graphics layer maps the
// numbers to its own formats from it.
struct GPixelFormatInfo
{
    const char* Name; // Direct3D 9 name without the prefix
    uint32 D3DFormat; // numeric code or four-character code
    int32 Size;       // bytes per pixel, or per 4 x 4 block; -1 = unsupported
    bool BlockCompressed;
};

// The table for 0..47 (entry 0 is "no format": size -1, Direct3D value 0).
const GPixelFormatInfo& GetPixelFormatInfo(GPixelFormat format);

// Bytes per pixel (per block for 33..37). The flag, when given, is cleared
// first and set for the block formats; without a flag the block formats
// answer 0. A number outside 1..46 or an unsupported format stops the
// program with "Pixel format unsupported".
int32 GetPixelFormatSize(GPixelFormat format, bool* outBlockFlag = nullptr);

// True when the format has a size (so an image of it can be allocated);
// never stops the program. For checking numbers that come from outside.
bool IsPixelFormatSized(GPixelFormat format);

// Direct3D mapping, exactly by the table (47 included). Any other value
// stops the program with "Invalid conversion".
GPixelFormat GetPixelFormatFromD3D(uint32 d3dFormat);
uint32 GetD3DFromPixelFormat(GPixelFormat format);

// A row converter: converts a width x height pixel rectangle. Pitches are
// signed byte distances between rows (between block rows for block
// formats), so bottom-up pictures convert unchanged. The rectangle is
// already clipped by the caller.
using GPixelConverter = void (*)(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                                 int32 height);

// True when some converter starts from this format.
bool HasPixelConverters(GPixelFormat source);
// The converter of a pair of different formats, or null when there is none.
GPixelConverter FindPixelConverter(GPixelFormat source, GPixelFormat destination);
