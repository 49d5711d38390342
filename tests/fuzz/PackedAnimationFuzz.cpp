// Fuzz target: packed animation files ("animseq") through the prototype's
// reader, every node's tracks sampled before, at and after its length.

#include "ModelFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzEngine::Get();
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    LoadFuzzAnimation(*stream);
    return 0;
}
