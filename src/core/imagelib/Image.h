#pragma once
// GImage: the one in-memory picture: pixels of one GPixelFormat with size and
// row pitch. Texture sources (TGA files), converted and compressed textures,
// screenshots, glyph sheets and the raw images of map files all travel as
// GImage.
//
// Pitch is the signed byte distance from one row to the next (from one row of
// 4 x 4 blocks to the next for block formats); a bottom-up picture has a
// negative Pitch and Data pointing at its top row, the last one in memory.
// An image owns at most one allocation, Buffer; it may instead describe
// foreign memory (a locked surface): then Buffer is null and the caller
// fills Data, Pitch and the size fields.
//
// Every operation walks rows top to bottom through Pitch, so bottom-up
// pictures work everywhere.

#include "core/imagelib/PixelFormat.h"
#include "platform/Types.h"

class GStream;

class GImage
{
public:
    // Largest side accepted from a stream or a file. Sizes read from outside
    // are also checked against the bytes that remain before allocating.
    static constexpr uint32 MaxSide = 65536;

    GPixelFormat Format = PF_UNKNOWN;
    int32 Width = 0;
    int32 Height = 0;
    int32 Pitch = 0;
    int32 PixelSize = 0;
    int32 DataSize = 0;
    bool BlockCompressed = false;
    uint8* Data = nullptr;
    uint8* Buffer = nullptr;

    GImage() = default;
    ~GImage();
    // An image owns its buffer: copying would free it twice.
    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;

    // Releases Buffer; the image holds no pixels afterwards.
    void Free();
    // Sets PixelSize and BlockCompressed from Format; returns the size.
    int32 UpdatePixelSize();
    // Allocates a tightly packed buffer for Format, Width and Height as set
    // (no row alignment). Called on empty or freed images only.
    void Allocate();
    void Create(GPixelFormat format, int32 width, int32 height);
    // A converted copy of the whole source.
    void CreateFrom(GPixelFormat format, const GImage& source);
    // Tightly packed byte size of the pixels (the size of one mip level);
    // ignores Pitch and DataSize.
    int32 GetDataSize() const;

    // Reads u32 width, u32 height, u32 format and the pixels. Throws GError
    // for a short stream and for a header whose sizes or format are not
    // acceptable (the image is then left empty).
    void Load(GStream& stream);

    // Copies a rectangle of source at (srcX, srcY) to (dstX, dstY),
    // converting to this image's format. Clipped against both images.
    void Blit(int32 dstX, int32 dstY, int32 width, int32 height, const GImage& source, int32 srcX,
              int32 srcY);

    // Format 2 only: every alpha byte becomes 255.
    void SetAlphaOpaque();
    // Formats 2 and 3 only: every pixel becomes value.
    void FillRaw32(uint32 value);
    // Tints half-way towards 0xAARRGGBB colour (formats 2, 33, 37).
    void BlendWithColor(uint32 colour);
    // Format 2 only: alpha = old lowest byte, colour = colour's low 24 bits.
    void AlphaFromRed(uint32 colour);

    // Uncompressed TGA files (types 2 and 3) through the file system;
    // problems are warnings and a false result.
    bool LoadTGA(const char* fileName, const char* callerName);
    bool SaveTGA(const char* fileName, const char* callerName);

    // Filters (formats as noted at each).
    void GenerateNextMipLevel(bool wrapX, bool wrapY);
    void Blur(int32 offsetX, int32 offsetY);
    void Blend(const GImage& source);
    void MakeNormalMap(const GImage& heights, float scale);
    void MakeNormalMap2(const GImage& normals);

    // Address of pixel (x, y) (of block (x, y) for block formats).
    uint8* PixelAddress(int32 x, int32 y) const { return Data + int64(y) * Pitch + int64(x) * PixelSize; }
};
