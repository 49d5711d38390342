#pragma once
// The DXT1/DXT5 block codec.
//
// The encoder's choices (endpoint search, index assignment, tie-breaks and
// roundings) define the bytes of every packed texture, so they must never
// change: a different but "better" encoder would make every peer's cache
// differ. Block layouts are the standard DXT1/DXT5 ones.
//
// Rectangle conversions take the destination/source pointer and signed pitch
// (pitch of block rows on the compressed side) and a width and height in
// pixels. Blocks are visited block row by block row from the top; a block
// that sticks out of the picture repeats the last column/row inside when
// encoding and writes only the pixels inside when decoding.
//
// The codec keeps nothing but its constant tables between calls, so
// conversions may run on any thread.

#include "platform/Types.h"

// X8R8G8B8 -> opaque DXT1.
void DxtEncodeOpaqueDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                         int32 height);
// A8R8G8B8 -> DXT1 with one-bit alpha (alpha >= 128 is opaque).
void DxtEncodeAlphaDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                        int32 height);
// A8R8G8B8 -> DXT5.
void DxtEncodeDXT5(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height);
// DXT1 / DXT5 -> 32-bit pixels (alpha in the top byte).
void DxtDecodeDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height);
void DxtDecodeDXT5(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height);

// Single blocks: 16 pixels 0xAARRGGBB, row by row.
void DxtEncodeOpaqueBlock(const uint32 pixels[16], uint8 out[8]);
void DxtEncodeAlphaBlock(const uint32 pixels[16], uint8 out[8]);
void DxtEncodeDXT5Block(const uint32 pixels[16], uint8 out[16]);
void DxtDecodeDXT1Block(const uint8 block[8], uint32 out[16]);
void DxtDecodeDXT5Block(const uint8 block[16], uint32 out[16]);

// The normal-map DXT5 block: x (red values) in the alpha half, y (green
// values) in the green bits of the colour half; 16 values each, row by row.
void DxtEncodeNormalMapBlock(const uint8 red[16], const uint8 green[16], uint8 out[16]);
