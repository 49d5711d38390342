#pragma once
// Little-endian loads and stores of 16, 32 and 64-bit integers and of
// floats, the one byte order of every file and wire layout (and of pixel
// words in memory). The pointers need no alignment.

#include <bit>

#include "platform/Types.h"

inline uint16 LoadU16(const uint8* bytes)
{
    return uint16(bytes[0] | bytes[1] << 8);
}

inline uint32 LoadU32(const uint8* bytes)
{
    return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}

inline uint64 LoadU64(const uint8* bytes)
{
    return uint64(LoadU32(bytes)) | uint64(LoadU32(bytes + 4)) << 32;
}

inline float LoadFloat(const uint8* bytes)
{
    return std::bit_cast<float>(LoadU32(bytes));
}

inline double LoadDouble(const uint8* bytes)
{
    return std::bit_cast<double>(LoadU64(bytes));
}

inline void StoreU16(uint8* bytes, uint16 value)
{
    bytes[0] = uint8(value);
    bytes[1] = uint8(value >> 8);
}

inline void StoreU32(uint8* bytes, uint32 value)
{
    bytes[0] = uint8(value);
    bytes[1] = uint8(value >> 8);
    bytes[2] = uint8(value >> 16);
    bytes[3] = uint8(value >> 24);
}

inline void StoreU64(uint8* bytes, uint64 value)
{
    StoreU32(bytes, uint32(value));
    StoreU32(bytes + 4, uint32(value >> 32));
}

inline void StoreFloat(uint8* bytes, float value)
{
    StoreU32(bytes, std::bit_cast<uint32>(value));
}

inline void StoreDouble(uint8* bytes, double value)
{
    StoreU64(bytes, std::bit_cast<uint64>(value));
}
