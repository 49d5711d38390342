#pragma once
// The DDS volume files our own data uses (the water's caustics): a "DDS "
// magic, the 124-byte header with the volume flag, and the levels of an
// uncompressed L8, A8L8, A8R8G8B8 or X8R8G8B8 volume, each level its depth
// slices of tightly packed rows. Any other layout, a header whose sizes are
// out of range, or bytes too short for the levels the header announces are
// refused with a thrown GError; nothing is read outside the bytes.

#include "core/imagelib/PixelFormat.h"
#include "platform/Types.h"

struct GDdsVolume
{
    GPixelFormat Format = PF_UNKNOWN;
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Depth = 0;
    uint32 Levels = 0;
    uint32 PixelSize = 0;
    const uint8* Data = nullptr;  // the first level, inside the caller's bytes
};

// Largest side accepted.
constexpr uint32 kDdsMaxVolumeSide = 2048;

// Describes the volume held by bytes (size bytes). Throws GError when it is
// not one of the layouts above.
void ReadDdsVolume(const uint8* bytes, uint64 size, GDdsVolume& volume);

// Bytes of level `level` of the volume, and its sides.
uint64 GetDdsLevelSize(const GDdsVolume& volume, uint32 level, uint32& width, uint32& height, uint32& depth);
