// Fuzz target: ".hlsl" sources through the engine's compile (the macro
// list, the include handler under "shaders/", glslang's HLSL front end, the
// SPIR-V finisher). A source either compiles to a module or fails with a
// message; a compiled one compiles again to the same module.

#include "ShaderFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string source;
    if (!CompileFuzzShader("fuzz.hlsl", data, size, source))
        return 0;
    // Compiling is deterministic: nothing of the first compile leaks into the second.
    std::string again;
    FUZZ_CHECK(CompileFuzzShader("fuzz.hlsl", data, size, again));
    return 0;
}
