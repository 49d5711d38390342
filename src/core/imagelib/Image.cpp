/*
 * Manages the pixel memory of a picture, fills it from a stream, and copies, converts or recolours
 * its pixels. Allocate turns Format, Width and Height into Pitch, DataSize and a packed buffer;
 * Create and Load set those three fields before calling it, and CreateFrom then hands the pixel
 * copy to Blit. PixelSize and BlockCompressed follow from Format and must be current before Blit
 * or PixelAddress is used. Wrong calls end in GLogger::Panic, while bad stream data throws GError.
 */
#include "core/imagelib/Image.h"

#include <climits>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"

namespace
{
// Pitch and data size of a picture, in 64 bits so that no header can
// overflow them.
struct GImageLayout
{
    int64 Pitch;
    int64 DataSize;
};

// Sides up to 2^27 and sizes up to 16 keep every product below 2^63.
constexpr int64 MaxLayoutSide = int64(1) << 27;

// For block formats pixelSize is the size of one 4 x 4 block and partial blocks count as whole
// ones. A 5 x 5 picture with 8-byte blocks has (5 + 3) / 4 = 2 blocks each way, so its pitch is 16
// and its size 32.
GImageLayout ComputeLayout(int64 width, int64 height, int64 pixelSize, bool block)
{
    if (block)
    {
        const int64 pitch = (width + 3) / 4 * pixelSize;
        return {pitch, (height + 3) / 4 * pitch};
    }
    const int64 pitch = width * pixelSize;
    return {pitch, height * pitch};
}

} // namespace

GImage::~GImage()
{
    Free();
}

void GImage::Free()
{
    // Format, sizes and Pitch keep their values on either path; GenerateNextMipLevel relies on
    // Format surviving this call.
    if (!Buffer)
        return; // nothing owned (empty, or describing foreign memory)
    GFree(Buffer);
    Buffer = nullptr;
    Data = nullptr;
    DataSize = 0;
}

int32 GImage::UpdatePixelSize()
{
    PixelSize = GetPixelFormatSize(Format, &BlockCompressed);
    return PixelSize;
}

void GImage::Allocate()
{
    // Replacing Buffer here would leak the old allocation, so an image is reused only after Free.
    if (Buffer)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Allocate");
        GLogger::Panic("Image is already allocated");
    }
    UpdatePixelSize();
    // The side limits are tested first, so ComputeLayout only runs on values it can multiply
    // without overflow. DataSize is an int32, hence the INT_MAX bound. Zero sides pass and give an
    // empty picture.
    if (Width < 0 || Height < 0 || Width > MaxLayoutSide || Height > MaxLayoutSide ||
        ComputeLayout(Width, Height, PixelSize, BlockCompressed).DataSize > INT_MAX)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Allocate");
        GLogger::Panic("Invalid image size (%d x %d)", Width, Height);
    }
    const GImageLayout layout = ComputeLayout(Width, Height, PixelSize, BlockCompressed);
    Pitch = int32(layout.Pitch);
    DataSize = int32(layout.DataSize);
    Buffer = static_cast<uint8*>(GAlloc(size_t(DataSize)));
    Data = Buffer;
    if (!Buffer && DataSize > 0)
    {
        // Writing through a null buffer would be a crash somewhere later.
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Allocate");
        GLogger::Panic("Out of memory (%d bytes)", DataSize);
    }
}

void GImage::Create(GPixelFormat format, int32 width, int32 height)
{
    Format = format;
    Width = width;
    Height = height;
    Allocate();
}

// This image must hold no buffer yet, because Create panics otherwise. Both pictures have the same
// size, so Blit clips nothing.
void GImage::CreateFrom(GPixelFormat format, const GImage& source)
{
    Create(format, source.Width, source.Height);
    Blit(0, 0, Width, Height, source, 0, 0);
}

// The result can differ from DataSize: a 3 x 1 R8G8B8 mip level holds a padded row of 12 bytes,
// but this returns 9.
int32 GImage::GetDataSize() const
{
    if (BlockCompressed)
        return int32(int64((Width + 3) / 4) * ((Height + 3) / 4) * PixelSize);
    return int32(int64(Width) * Height * PixelSize);
}

void GImage::Load(GStream& stream)
{
    // Freeing first lets Allocate accept the image again and leaves no old pixels behind if the
    // header is rejected.
    Free();
    const uint32 width = stream.ReadU32();
    const uint32 height = stream.ReadU32();
    const uint32 format = stream.ReadU32();
    if (format > uint32(INT_MAX) || !IsPixelFormatSized(GPixelFormat(format)))
        throw GError::Formatted("Invalid image pixel format (%u)", format);

    bool block = false;
    const int32 size = GetPixelFormatSize(GPixelFormat(format), &block);
    // Unlike Allocate, a stream may not describe an empty picture. The check works on the raw
    // unsigned values, before they are narrowed to int32.
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide ||
        ComputeLayout(width, height, size, block).DataSize > INT_MAX)
        throw GError::Formatted("Invalid image size (%u x %u)", width, height);
    const int64 bytes = ComputeLayout(width, height, size, block).DataSize;

    // Never allocate more than the stream can still deliver.
    const uint64 left = stream.GetBytesLeft();
    if (uint64(bytes) > left)
        throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(bytes), int(left));

    Format = GPixelFormat(format);
    Width = int32(width);
    Height = int32(height);
    Allocate();
    try
    {
        // One read fills the whole picture because Allocate leaves no gaps between rows.
        stream.Read(Data, uint32(DataSize));
    }
    catch (...)
    {
        Free();
        throw;
    }
}

void GImage::Blit(int32 dstX, int32 dstY, int32 width, int32 height, const GImage& source, int32 srcX,
                  int32 srcY)
{
    // Blocks can only be addressed whole, so corners on a block side must be multiples of 4. Width
    // and height need not be.
    if ((BlockCompressed && (dstX % 4 != 0 || dstY % 4 != 0)) ||
        (source.BlockCompressed && (srcX % 4 != 0 || srcY % 4 != 0)))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blit");
        GLogger::Panic("Invalid alignment for compressed format");
    }

    // Clip in 64 bits: no argument can overflow the arithmetic.
    int64 dx = dstX, dy = dstY, sx = srcX, sy = srcY, w = width, h = height;
    // Cutting the left or top edge moves the source corner by the same amount: dstX = -4 with
    // width 16 and srcX = 0 becomes dx = 0, w = 12, sx = 4.
    if (dx < 0)
    {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0)
    {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    // Negative source coordinates are clipped the same way, so that no
    // caller can make the copy read in front of the source.
    if (sx < 0)
    {
        // The destination step may leave sx negative. With dx = -2, sx = -5, w = 10 it gives dx =
        // 0, sx = -3, w = 8, and this step then gives dx = 3, sx = 0, w = 5.
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0)
    {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (w > Width - dx)
        w = Width - dx;
    if (w > source.Width - sx)
        w = source.Width - sx;
    if (h > Height - dy)
        h = Height - dy;
    if (h > source.Height - sy)
        h = source.Height - sy;
    if (w < 1 || h < 1)
        return;

    // Clipping may have moved a block-side corner off the block grid.
    if ((BlockCompressed && (dx % 4 != 0 || dy % 4 != 0)) ||
        (source.BlockCompressed && (sx % 4 != 0 || sy % 4 != 0)))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blit");
        GLogger::Panic("Invalid alignment for compressed format");
    }
    // From here the corners on a block side count blocks, as PixelAddress expects, while w and h
    // still count pixels.
    if (BlockCompressed)
        dx /= 4, dy /= 4;
    if (source.BlockCompressed)
        sx /= 4, sy /= 4;

    uint8* dst = PixelAddress(int32(dx), int32(dy));
    const uint8* src = source.PixelAddress(int32(sx), int32(sy));

    if (Format == source.Format)
    {
        int64 rowBytes = w * PixelSize, rows = h;
        if (BlockCompressed)
        {
            // A partly covered block is copied whole: 6 pixels across take 2 blocks.
            rowBytes = (w + 3) / 4 * PixelSize;
            rows = (h + 3) / 4;
        }
        for (int64 y = 0; y < rows; ++y)
            std::memmove(dst + y * Pitch, src + y * source.Pitch, size_t(rowBytes));
        return;
    }

    // The range test comes first, so HasPixelConverters is only asked about formats 1 to 37.
    if (source.Format < 1 || source.Format > 37 || !HasPixelConverters(source.Format))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blit");
        GLogger::Panic("Source pixel format not supported");
    }
    const GPixelConverter convert = FindPixelConverter(source.Format, Format);
    if (!convert)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blit");
        GLogger::Panic("Destination pixel format not supported");
    }
    convert(dst, Pitch, src, source.Pitch, int32(w), int32(h));
}

void GImage::SetAlphaOpaque()
{
    if (Format != PF_A8R8G8B8)
        return;
    for (int32 y = 0; y < Height; ++y)
    {
        uint8* row = Data + int64(y) * Pitch;
        for (int32 x = 0; x < Width; ++x)
            row[x * 4 + 3] = 255;
    }
}

void GImage::FillRaw32(uint32 value)
{
    if (Format != PF_A8R8G8B8 && Format != PF_X8R8G8B8)
        return;
    for (int32 y = 0; y < Height; ++y)
    {
        uint8* row = Data + int64(y) * Pitch;
        for (int32 x = 0; x < Width; ++x)
            StoreU32(row + x * 4, value);
    }
}

void GImage::BlendWithColor(uint32 colour)
{
    if (Format == PF_A8R8G8B8)
    {
        // The mask drops the bit each channel shifts into its lower neighbour. Both halves are at
        // most 127, so their sum cannot carry: 200 tinted with 100 gives 100 + 50 = 150.
        const uint32 half = (colour >> 1) & 0x7F7F7F;
        for (int32 y = 0; y < Height; ++y)
        {
            uint8* row = Data + int64(y) * Pitch;
            for (int32 x = 0; x < Width; ++x)
            {
                const uint32 p = LoadU32(row + x * 4);
                StoreU32(row + x * 4, (p & 0xFF000000u) + ((p >> 1) & 0x7F7F7F) + half);
            }
        }
        return;
    }
    if (Format != PF_DXT1 && Format != PF_DXT5)
        return;

    const uint32 r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // The same halving for 5:6:5 colours: 0x7BEF clears the bits that cross a channel border.
    // White gives 0x7BEF, and a white endpoint tinted with it becomes 0xF7DE.
    const uint32 h = (((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) >> 1) & 0x7BEF;
    const int32 blockBytes = Format == PF_DXT1 ? 8 : 16;
    const int32 words = Format == PF_DXT1 ? 0 : 8; // offset of the colour words in a block
    for (int32 by = 0; by < (Height + 3) / 4; ++by)
    {
        uint8* row = Data + int64(by) * Pitch;
        for (int32 bx = 0; bx < (Width + 3) / 4; ++bx)
        {
            uint8* block = row + int64(bx) * blockBytes + words;
            for (int k = 0; k < 2; ++k)
            {
                // Only the two endpoint colours change; the index bits and the 8 leading bytes of
                // a DXT5 block stay as they are.
                const uint32 e = LoadU16(block + 2 * k);
                StoreU16(block + 2 * k, uint16(((e >> 1) & 0x7BEF) + h));
            }
        }
    }
}

void GImage::AlphaFromRed(uint32 colour)
{
    if (Format != PF_A8R8G8B8)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::AlphaFromRed");
        GLogger::Panic("Only 32 bit image can be converted");
    }
    // The shift by 24 below pushes out everything but the lowest byte: pixel 0x11223380 with
    // colour 0xFFFFFF becomes 0x80FFFFFF.
    const uint32 rgb = colour & 0xFFFFFF;
    for (int32 y = 0; y < Height; ++y)
    {
        uint8* row = Data + int64(y) * Pitch;
        for (int32 x = 0; x < Width; ++x)
            StoreU32(row + x * 4, (LoadU32(row + x * 4) << 24) | rgb);
    }
}
