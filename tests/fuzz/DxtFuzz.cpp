// Fuzz target: the DXT1/DXT5 decoder on any block bytes, over rectangles of
// any size up to 64 x 64 (blocks sticking out of the picture write only the
// pixels inside). The rectangle decode must agree with block decodes, and
// the decoded pixels must encode again.
//
// Input: mode (bit 0: DXT5), width - 1, height - 1 (6 bits each), blocks.

#include <vector>

#include "FuzzSupport.h"
#include "core/imagelib/Dxt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool dxt5 = (data[0] & 1) != 0;
    const int32 width = (data[1] & 63) + 1;
    const int32 height = (data[2] & 63) + 1;
    const int32 blockBytes = dxt5 ? 16 : 8;
    const int32 blocksX = (width + 3) / 4;
    const int32 blocksY = (height + 3) / 4;
    const size_t needed = size_t(blocksX) * blocksY * blockBytes;
    if (size - 3 < needed)
        return 0;
    const uint8* blocks = data + 3;
    const int32 srcPitch = blocksX * blockBytes;

    std::vector<uint32> pixels(size_t(width) * height, 0xDEADBEEFu);
    const int32 dstPitch = width * 4;
    if (dxt5)
        DxtDecodeDXT5(reinterpret_cast<uint8*>(pixels.data()), dstPitch, blocks, srcPitch, width, height);
    else
        DxtDecodeDXT1(reinterpret_cast<uint8*>(pixels.data()), dstPitch, blocks, srcPitch, width, height);

    for (int32 by = 0; by < blocksY; ++by)
        for (int32 bx = 0; bx < blocksX; ++bx)
        {
            uint32 block[16];
            const uint8* source = blocks + size_t(by) * srcPitch + size_t(bx) * blockBytes;
            if (dxt5)
                DxtDecodeDXT5Block(source, block);
            else
                DxtDecodeDXT1Block(source, block);
            for (int32 y = 0; y < 4; ++y)
                for (int32 x = 0; x < 4; ++x)
                {
                    const int32 px = bx * 4 + x;
                    const int32 py = by * 4 + y;
                    if (px < width && py < height)
                        FUZZ_CHECK(pixels[size_t(py) * width + px] == block[y * 4 + x]);
                }
        }

    std::vector<uint8> encoded(needed);
    if (dxt5)
        DxtEncodeDXT5(encoded.data(), srcPitch, reinterpret_cast<const uint8*>(pixels.data()), dstPitch, width,
                      height);
    else
        DxtEncodeAlphaDXT1(encoded.data(), srcPitch, reinterpret_cast<const uint8*>(pixels.data()), dstPitch, width,
                           height);
    return 0;
}
