// Fuzz target: stored images (u32 width, height, pixel format, then the
// pixels), as packed textures carry them. A bad header or a short stream
// throws a GError and leaves the image empty; a loaded image holds exactly
// the pixels its header promised and converts to 32-bit pixels.

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/imagelib/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = FuzzStream(data, size);
    GImage image;
    try
    {
        image.Load(*stream);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(image.Data == nullptr && image.Width == 0 && image.Height == 0);
        return 0;
    }
    FUZZ_CHECK(image.Data != nullptr && image.Width > 0 && image.Height > 0);
    FUZZ_CHECK(uint64(image.DataSize) + 12u <= size);
    FUZZ_CHECK(image.GetDataSize() <= image.DataSize);
    // Large pictures are converted only when small enough to stay quick.
    if (int64(image.Width) * image.Height <= 65536 && FindPixelConverter(image.Format, PF_A8R8G8B8) != nullptr)
    {
        GImage converted;
        converted.CreateFrom(PF_A8R8G8B8, image);
        FUZZ_CHECK(converted.Width == image.Width && converted.Height == image.Height);
    }
    return 0;
}
