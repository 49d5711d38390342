// Fuzz target: TGA files (uncompressed types 2 and 3) read through the file
// system. A bad file is a warning and a false result; a loaded picture saves
// (unless it is 16-bit, whose format the writer does not take) and loads back
// with the same size, format and pixels.

#include <string>

#include "FuzzSupport.h"
#include "core/imagelib/Image.h"

namespace
{
bool SamePixels(const GImage& a, const GImage& b)
{
    // X8R8G8B8 keeps no meaning in its top byte.
    const bool ignoreTop = a.Format == PF_X8R8G8B8;
    for (int32 y = 0; y < a.Height; ++y)
    {
        const uint8* rowA = a.PixelAddress(0, y);
        const uint8* rowB = b.PixelAddress(0, y);
        for (int32 i = 0; i < a.Width * a.PixelSize; ++i)
            if (rowA[i] != rowB[i] && !(ignoreTop && i % 4 == 3))
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = FuzzScratchFolder() + "/in.tga";
    static const std::string output = FuzzScratchFolder() + "/out.tga";
    FuzzWriteFile(input, data, size);
    GImage image;
    if (!image.LoadTGA(input.c_str(), "TgaFuzz"))
        return 0;
    FUZZ_CHECK(image.Data != nullptr && image.Width > 0 && image.Height > 0);
    // 16-bit files load as X1R5G5B5, a format the writer does not take.
    if (image.Format == PF_X1R5G5B5)
        return 0;
    FUZZ_CHECK(image.SaveTGA(output.c_str(), "TgaFuzz"));
    GImage again;
    FUZZ_CHECK(again.LoadTGA(output.c_str(), "TgaFuzz"));
    FUZZ_CHECK(again.Width == image.Width && again.Height == image.Height && again.Format == image.Format);
    FUZZ_CHECK(SamePixels(image, again));
    return 0;
}
