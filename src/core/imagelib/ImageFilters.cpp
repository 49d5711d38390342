// Neighbourhood operations of GImage: mip halving, blur, "over" blending and
// normal maps.

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/imagelib/Dxt.h"
#include "core/imagelib/Image.h"
#include "core/math/Color.h"
#include "core/math/Vector.h"

namespace
{
// v & (v - 1) clears the lowest set bit, so only a power of two leaves zero: 8 & 7 = 0, but 6 & 5
// = 4. The first test keeps zero and negative values out.
bool IsPowerOfTwo(int32 v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Clamps a four-tap sum (weights totalling 64) back to a byte.
inline uint8 TapResult(int32 v)
{
    // The negative weights can push a sum below 0 or above 255 * 64 next to hard edges. 16352 is
    // 255.5 * 64, the first sum that would round to 256 and wrap to 0 in a byte; 16351 still gives
    // (16351 + 32) >> 6 = 255.
    if (v <= -32)
        return 0;
    if (v >= 16352)
        return 255;
    return uint8((v + 32) >> 6);
}

// Source index for a tap that may fall one step outside 0..size-1.
inline int32 TapIndex(int32 i, int32 size, bool wrap)
{
    // Wrapping continues at the opposite edge, as a tiling texture needs; otherwise the edge pixel
    // is repeated.
    if (i < 0)
        return wrap ? size - 1 : 0;
    if (i >= size)
        return wrap ? 0 : size - 1;
    return i;
}

// The separable (-1, 5, 5, -1) / 8 filter for 32-bit images of at least
// 4 x 4. Columns are summed first, then rows; in integers the order does
// not change the result.
void FourTapHalve(const GImage& src, uint8* dst, int32 dstPitch, int32 newW, int32 newH, bool wrapX,
                  bool wrapY)
{
    // Output pixel n reads source pixels 2n - 1 to 2n + 2 along each axis. The weights add up to 8
    // per axis, hence the 64 that TapResult divides by.
    static const int32 w[4] = {-1, 5, 5, -1};
    // Holds one vertical sum per source column and channel, and is refilled for every output row.
    int32* columnSums = static_cast<int32*>(GAlloc(size_t(src.Width) * 4 * sizeof(int32)));
    if (!columnSums)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::GenerateNextMipLevel");
        GLogger::Panic("Out of memory (%d bytes)", int(size_t(src.Width) * 4 * sizeof(int32)));
    }
    for (int32 y = 0; y < newH; ++y)
    {
        const uint8* rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = src.Data + int64(TapIndex(2 * y - 1 + j, src.Height, wrapY)) * src.Pitch;
        for (int32 x = 0; x < src.Width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // The sum stays undivided, in the range -510 to 2550, so rounding happens only
                // once, in TapResult.
                int32 sum = 0;
                for (int j = 0; j < 4; ++j)
                    sum += w[j] * rows[j][x * 4 + c];
                columnSums[x * 4 + c] = sum;
            }
        uint8* out = dst + int64(y) * dstPitch;
        for (int32 x = 0; x < newW; ++x)
        {
            // In a picture 8 wide, output column 0 taps -1, 0, 1, 2; the -1 becomes column 7 when
            // wrapping and column 0 when not.
            int32 columns[4];
            for (int i = 0; i < 4; ++i)
                columns[i] = TapIndex(2 * x - 1 + i, src.Width, wrapX);
            for (int c = 0; c < 4; ++c)
            {
                int32 v = 0;
                for (int i = 0; i < 4; ++i)
                    v += w[i] * columnSums[columns[i] * 4 + c];
                out[x * 4 + c] = TapResult(v);
            }
        }
    }
    GFree(columnSums);
}

// The 32-bit, V8U8 or DXT5 output of a normal-map conversion: one
// (red, green, blue, alpha) per pixel; DXT5 takes red and green only.
template <class PixelFn> void WriteNormalMap(GImage& image, PixelFn pixel)
{
    const int32 width = image.Width, height = image.Height;
    // The image must already be allocated in its final Format, since both paths write through its
    // Data and Pitch. The callback gets pixel coordinates in either path, and the block path may
    // ask for the same edge pixel several times.
    if (image.Format == PF_DXT5)
    {
        for (int32 by = 0; by < (height + 3) / 4; ++by)
            for (int32 bx = 0; bx < (width + 3) / 4; ++bx)
            {
                uint8 red[16], green[16];
                for (int py = 0; py < 4; ++py)
                    for (int px = 0; px < 4; ++px)
                    {
                        // A map smaller than a block repeats its last
                        // column and row, as the block encoder does.
                        int32 x = bx * 4 + px, y = by * 4 + py;
                        if (x >= width)
                            x = width - 1;
                        if (y >= height)
                            y = height - 1;
                        uint8 rgba[4];
                        pixel(x, y, rgba);
                        red[py * 4 + px] = rgba[0];
                        green[py * 4 + px] = rgba[1];
                    }
                DxtEncodeNormalMapBlock(red, green, image.PixelAddress(bx, by));
            }
        return;
    }
    for (int32 y = 0; y < height; ++y)
    {
        uint8* row = image.Data + int64(y) * image.Pitch;
        for (int32 x = 0; x < width; ++x)
        {
            uint8 rgba[4];
            pixel(x, y, rgba);
            // Only the first two values are read here, as in the DXT5 path, so a callback may
            // leave the other two unset for V8U8.
            if (image.Format == PF_V8U8)
            {
                row[x * 2] = rgba[0];
                row[x * 2 + 1] = rgba[1];
            }
            else
            {
                // The bytes go out as blue, green, red, alpha, the memory order of a 0xAARRGGBB
                // pixel.
                row[x * 4] = rgba[2];
                row[x * 4 + 1] = rgba[1];
                row[x * 4 + 2] = rgba[0];
                row[x * 4 + 3] = rgba[3];
            }
        }
    }
}

// WriteNormalMap treats anything but DXT5 and V8U8 as 4-byte pixels, so callers must pass this
// check first or a smaller format would be written past its rows.
bool IsNormalMapFormat(GPixelFormat format)
{
    return format == PF_A8R8G8B8 || format == PF_X8R8G8B8 || format == PF_V8U8 || format == PF_DXT5;
}
} // namespace

void GImage::GenerateNextMipLevel(bool wrapX, bool wrapY)
{
    // A side of 1 stays 1, and any other side must be even for its pixels to pair up. A width of 6
    // shrinks to 3, and the next call then panics.
    if ((Width != 1 && Width % 2 != 0) || (Height != 1 && Height % 2 != 0))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::GenerateNextMipLevel");
        GLogger::Panic("Image size is unsupported (%d x %d)", Width, Height);
    }
    int32 bytes;
    // The default case leaves bytes unset, so the code below counts on Panic not returning.
    switch (Format)
    {
    case PF_L8:
        bytes = 1;
        break;
    case PF_R8G8B8:
        bytes = 3;
        break;
    case PF_A8R8G8B8:
    case PF_X8R8G8B8:
        bytes = 4;
        break;
    default:
        G_LOG_LOCATION("core/imagelib/Image", "GImage::GenerateNextMipLevel");
        GLogger::Panic("Unsupported pixel format");
    }
    if (Width == 1 && Height == 1)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::GenerateNextMipLevel");
        GLogger::Panic("1x1 image cannot be shrinked");
    }

    const int32 newW = Width > 1 ? Width / 2 : 1;
    const int32 newH = Height > 1 ? Height / 2 : 1;
    // R8G8B8 rows are padded to a multiple of 4 bytes.
    const int32 newPitch = bytes == 3 ? (newW * 3 + 3) & ~3 : newW * bytes;
    const int64 newSize = int64(newPitch) * newH;
    uint8* out = static_cast<uint8*>(GAlloc(size_t(newSize)));
    if (!out)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::GenerateNextMipLevel");
        GLogger::Panic("Out of memory (%d bytes)", int(newSize));
    }
    // The 24-bit loops write pixels only, so this sets the row padding to zero: 3 pixels use 9
    // bytes of a 12-byte row.
    std::memset(out, 0, size_t(newSize));

    // The four-tap filter needs 32-bit pixels and at least 4 source pixels each way; other
    // pictures use plain averages. The wrap flags matter only here, because the averages never
    // look outside the picture.
    if (Width > 1 && Height > 1 && bytes == 4 && newW >= 2 && newH >= 2)
    {
        FourTapHalve(*this, out, newPitch, newW, newH, wrapX, wrapY);
    }
    else if (Width > 1 && Height > 1)
    {
        // Each output pixel is the mean of a 2 x 2 square. Adding 2 before the shift rounds to
        // nearest: 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
        for (int32 y = 0; y < newH; ++y)
        {
            const uint8* a = Data + int64(2 * y) * Pitch;
            const uint8* b = a + Pitch;
            uint8* d = out + int64(y) * newPitch;
            for (int32 x = 0; x < newW; ++x)
                for (int32 c = 0; c < bytes; ++c)
                {
                    const int32 i = 2 * x * bytes + c;
                    d[x * bytes + c] = uint8((a[i] + a[i + bytes] + b[i] + b[i + bytes] + 2) >> 2);
                }
        }
    }
    else if (Width == 1)
    {
        // With a single column, only vertical pairs are averaged, and halves round up: 1 and 2
        // give (3 + 1) >> 1 = 2.
        for (int32 y = 0; y < newH; ++y)
        {
            const uint8* a = Data + int64(2 * y) * Pitch;
            const uint8* b = a + Pitch;
            uint8* d = out + int64(y) * newPitch;
            for (int32 c = 0; c < bytes; ++c)
                d[c] = uint8((a[c] + b[c] + 1) >> 1);
        }
    }
    else
    {
        // The height is 1 here, so both samples of a pair lie in the first row and Pitch is not
        // needed.
        for (int32 x = 0; x < newW; ++x)
            for (int32 c = 0; c < bytes; ++c)
                out[x * bytes + c] =
                    uint8((Data[2 * x * bytes + c] + Data[(2 * x + 1) * bytes + c] + 1) >> 1);
    }

    // The old pixels were the filter's input, so they can go only now. If the image described
    // foreign memory, Free does nothing and the image simply switches to owning the new buffer.
    Free();
    Buffer = out;
    Data = out;
    Width = newW;
    Height = newH;
    Pitch = newPitch;
    // Kept equal to the buffer actually held, so that no caller can walk
    // past it by trusting DataSize.
    DataSize = int32(newSize);
}

void GImage::Blur(int32 offsetX, int32 offsetY)
{
    if (Format != PF_A8R8G8B8 && Format != PF_X8R8G8B8)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blur");
        GLogger::Panic("Only 32 bit image can be blurred");
    }
    // The growth is the larger of 4 and the offset's absolute value. The 5 x 5 window starts at
    // (x, y) and reaches x + 4, so the work picture needs at least 4 extra columns and rows.
    const int32 growX = offsetX < -4 || offsetX > 4 ? (offsetX < 0 ? -offsetX : offsetX) : 4;
    const int32 growY = offsetY < -4 || offsetY > 4 ? (offsetY < 0 ? -offsetY : offsetY) : 4;

    GImage work;
    work.Create(Format, Width + growX, Height + growY);
    // Whatever the copy does not cover stays zero in all four channels, so the blur fades out
    // towards the picture's edges.
    std::memset(work.Data, 0, size_t(work.DataSize));
    // The 2 places the window centre on the pixel, so the result at x is centred on source pixel x
    // - offsetX. Blit cuts off what the offset pushes outside. Reading from this copy also lets
    // the loop overwrite the image without feeding blurred pixels back in.
    work.Blit(offsetX + 2, offsetY + 2, Width, Height, *this, 0, 0);

    // Window weights around the centre (2, 2); they add up to 1.
    static const float weights[5][5] = {
        {0.0f, 0.0134f, 0.0222f, 0.0134f, 0.0f}, {0.0134f, 0.06f, 0.1f, 0.06f, 0.0134f},
        {0.0222f, 0.1f, 0.164f, 0.1f, 0.0222f},  {0.0134f, 0.06f, 0.1f, 0.06f, 0.0134f},
        {0.0f, 0.0134f, 0.0222f, 0.0134f, 0.0f},
    };
    for (int32 y = 0; y < Height; ++y)
    {
        uint8* row = Data + int64(y) * Pitch;
        for (int32 x = 0; x < Width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                for (int j = 0; j < 5; ++j)
                {
                    const uint8* w = work.Data + int64(y + j) * work.Pitch + int64(x) * 4 + c;
                    for (int i = 0; i < 5; ++i)
                        sum += weights[j][i] * float(w[i * 4]);
                }
                // The weights are not negative and add up to 1, so the sum stays in byte range.
                // The fraction is cut off, not rounded.
                row[x * 4 + c] = uint8(int32(sum));
            }
    }
}

// Lays source over this image and stores the result here, with colours not premultiplied by alpha
// on either side.
void GImage::Blend(const GImage& source)
{
    if (Format != PF_A8R8G8B8)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blend");
        GLogger::Panic("Only 32 bit image can be blended");
    }
    // One pair of coordinates walks both pictures, so their sizes must match exactly.
    if (source.Format != PF_A8R8G8B8 || source.Width != Width || source.Height != Height)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::Blend");
        GLogger::Panic("Source size doesn't match");
    }
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    for (int32 y = 0; y < Height; ++y)
    {
        const uint8* srcRow = source.Data + int64(y) * source.Pitch;
        uint8* row = Data + int64(y) * Pitch;
        for (int32 x = 0; x < Width; ++x)
        {
            // a is the source pixel on top, b the pixel already in this image.
            GColor a, b;
            a.FromARGB(LoadU32(srcRow + x * 4));
            b.FromARGB(LoadU32(row + x * 4));
            // Grouped so that an opaque source gives exactly 1 and a
            // transparent one exactly this pixel's alpha.
            const float alpha = a.a + (b.a - a.a * b.a);
            // Dividing by the combined alpha turns the weighted colours back into plain ones. With
            // both alphas 0.5, alpha is 0.75 and the weights become 2/3 for the source and 1/3 for
            // this pixel. Where both are fully transparent, f = 0 avoids the division and the
            // colour becomes black.
            const float f = alpha == 0.0f ? 0.0f : 1.0f / alpha;
            GColor out;
            out.r = clamp01(a.r * a.a * f + b.r * (1.0f - a.a) * b.a * f);
            out.g = clamp01(a.g * a.a * f + b.g * (1.0f - a.a) * b.a * f);
            out.b = clamp01(a.b * a.a * f + b.b * (1.0f - a.a) * b.a * f);
            out.a = clamp01(alpha);
            StoreU32(row + x * 4, out.ToARGB());
        }
    }
}

// Turns the height differences between neighbouring pixels into normals, written in this image's
// format. This image must already be allocated with the size of heights; a larger scale makes
// slopes steeper.
void GImage::MakeNormalMap(const GImage& heights, float scale)
{
    if (heights.Width != Width || heights.Height != Height || heights.Format != PF_L8)
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap");
        GLogger::Panic("Unsupported conversion");
    }
    // The lookup below wraps coordinates with a bit mask, which works only for powers of two.
    if (!IsPowerOfTwo(Width) || !IsPowerOfTwo(Height))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap");
        GLogger::Panic("Must be power of 2");
    }
    if (!IsNormalMapFormat(Format))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap");
        GLogger::Panic("Unsupported conversion");
    }

    // With a width of 8 the mask is 7, so x = -1 reads column 7 and x = 8 reads column 0. A side
    // of 1 has mask 0: both neighbours are the same pixel and the slope along it is 0.
    const int32 maskX = Width - 1, maskY = Height - 1;
    auto h = [&heights, maskX, maskY](int32 x, int32 y)
    { return int32(heights.Data[int64(y & maskY) * heights.Pitch + (x & maskX)]); };
    const bool signedOut = Format == PF_V8U8;
    WriteNormalMap(*this,
                   [&](int32 x, int32 y, uint8 rgba[4])
                   {
                       // The map tiles: neighbours wrap around.
                       GVector3 n(float(h(x - 1, y) - h(x + 1, y)) * scale,
                                  float(h(x, y - 1) - h(x, y + 1)) * scale, 1.0f);
                       // The z of 1 keeps the length above zero. With left height 10, right height
                       // 20, scale 0.1 and no vertical slope, the vector (-1, 0, 1) becomes about
                       // (-0.707, 0, 0.707).
                       n.Normalize();
                       if (signedOut)
                       {
                           // The cast through int8 keeps the two's complement bits: -0.707 * 127
                           // is cut to -89 and stored as byte 167.
                           rgba[0] = uint8(int8(int32(n.x * 127.0f)));
                           rgba[1] = uint8(int8(int32(n.y * 127.0f)));
                           return;
                       }
                       // Maps -1..1 to 1..255 with 128 as zero, so the example above gives red 38,
                       // green 128 and blue 217.
                       rgba[0] = uint8(int32(n.x * 127.0f + 128.0f));
                       rgba[1] = uint8(int32(n.y * 127.0f + 128.0f));
                       rgba[2] = uint8(int32(n.z * 127.0f + 128.0f));
                       // The height itself travels in alpha; it reaches 32-bit outputs only, as
                       // DXT5 drops it.
                       rgba[3] = uint8(h(x, y));
                   });
}

// Repacks normals that are already stored as colours into this image's format; the channel values
// are passed on without being normalized again.
void GImage::MakeNormalMap2(const GImage& normals)
{
    if (normals.Width != Width || normals.Height != Height ||
        (normals.Format != PF_R8G8B8 && normals.Format != PF_A8R8G8B8))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap2");
        GLogger::Panic("Unsupported conversion");
    }
    if (!IsPowerOfTwo(Width) || !IsPowerOfTwo(Height))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap2");
        GLogger::Panic("Must be power of 2");
    }
    if (!IsNormalMapFormat(Format))
    {
        G_LOG_LOCATION("core/imagelib/Image", "GImage::MakeNormalMap2");
        GLogger::Panic("Unsupported conversion");
    }

    // The pixel step must match the source format, which the first check has limited to these two.
    const int32 bytes = normals.Format == PF_R8G8B8 ? 3 : 4;
    WriteNormalMap(*this,
                   [&normals, bytes](int32 x, int32 y, uint8 rgba[4])
                   {
                       const uint8* p = normals.Data + int64(y) * normals.Pitch + int64(x) * bytes;
                       // Source pixels lie in memory as blue, green, red, so red is the third
                       // byte.
                       rgba[0] = p[2];
                       rgba[1] = p[1];
                       rgba[2] = p[0];
                       // A 24-bit source has no fourth byte; reading p[3] would fetch the next
                       // pixel's blue or run past the row, so alpha is set to 0.
                       rgba[3] = bytes == 4 ? p[3] : 0;
                   });
}
