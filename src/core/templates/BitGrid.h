#pragma once
// GBitGrid: a rectangle of bits, one per cell, rows of (width + 7) / 8
// bytes; cell (x, y) is bit x % 8 of byte x / 8 of row y. The origin says
// where cell (0, 0) lies in the owner's coordinates; both start at 0.

#include "platform/Types.h"

class GBitGrid
{
public:
    // A zeroed grid. A negative size, or one whose bytes do not fit 32
    // bits, stops the program.
    GBitGrid(int width, int height);
    ~GBitGrid();
    GBitGrid(const GBitGrid&) = delete;
    GBitGrid& operator=(const GBitGrid&) = delete;

    int32 OriginX = 0;
    int32 OriginY = 0;
    int32 Width;
    int32 Height;
    int32 BytesPerRow;
    int32 ByteSize;
    uint8* Bits; // program allocator (GAlloc)
};
