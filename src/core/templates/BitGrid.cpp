/*
 * Allocates and zeroes the grid's single block of bits, stopping the program on a bad size or
 * failed allocation, and frees it on destruction.
 */
#include "core/templates/BitGrid.h"

#include <climits>
#include <cstring>

#include "core/base/Logger.h"
#include "core/base/Memory.h"

GBitGrid::GBitGrid(int width, int height)
    : Width(width), Height(height), BytesPerRow(0), ByteSize(0), Bits(nullptr)
{
    // A negative size would make a negative byte count, which the
    // allocator reads as a huge request.
    if (width < 0 || height < 0 || (int64(width) + 7) / 8 * height > INT32_MAX)
    {
        G_LOG_LOCATION("core/templates/BitGrid", "GBitGrid::GBitGrid");
        GLogger::Panic("invalid size (%d x %d)", width, height);
    }
    BytesPerRow = (width + 7) / 8;
    // A 9 x 3 grid has two bytes per row and six in all.
    ByteSize = BytesPerRow * height;
    // An empty grid still requests one byte, so Bits is non-null here too.
    Bits = static_cast<uint8*>(GAlloc(ByteSize > 0 ? size_t(ByteSize) : 1));
    if (Bits == nullptr)
    {
        G_LOG_LOCATION("core/templates/BitGrid", "GBitGrid::GBitGrid");
        GLogger::Panic("Out of memory (%d bytes)", ByteSize);
    }
    std::memset(Bits, 0, size_t(ByteSize));
}

GBitGrid::~GBitGrid()
{
    GFree(Bits);
}
