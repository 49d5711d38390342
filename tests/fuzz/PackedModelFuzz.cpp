// Fuzz target: packed model files through the engine's loader on the
// recording device (the first byte asks for instancing), then each node's
// physics cooked and hit by a ray and every inline track sampled. A damaged
// file is a GError or a refusal and loses nothing.

#include "ModelFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    GFuzzEngine::Get();
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data + 1, size - 1);
    LoadFuzzModel(*stream, data[0] % 2 != 0);
    return 0;
}
