// libFuzzer target: the map lists' preview reader, which reads only the
// "MINI" picture of a map file. A damaged file answers false; a picture it
// accepts lies wholly inside its chunk.

#include "FuzzSupport.h"
#include "core/imagelib/Image.h"
#include "game/world/base/MapLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    GImage image;
    if (LoadMapPreview(stream.get(), &image) && image.Data != nullptr)
        FUZZ_CHECK(uint64(image.GetDataSize()) <= size);
    return 0;
}
