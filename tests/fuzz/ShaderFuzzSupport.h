#pragma once
// Shared by the shader fuzz targets: the engine's compile of one source
// (its include handler reads "shaders/" of the scratch folder, where two
// small headers wait to be included).

#include <string>

#include "FuzzEngine.h"
#include "engine/render/Shader.h"

inline void PutShaderHeaders()
{
    static const bool done = [] {
        const char common[] = "#define SCALE 2\nfloat4 Tint : register(c4);\n";
        const char ops[] = "mov r0, v0\nmul r0, r0, c1\n";
        GFuzzEngine::Get().Put("shaders/common.h", common, sizeof common - 1);
        GFuzzEngine::Get().Put("shaders/ops.psh", ops, sizeof ops - 1);
        return true;
    }();
    (void)done;
}

// The first byte chooses the stage, render path and device model; the
// rest is the source. True when it compiled.
inline bool CompileFuzzShader(const char* fileName, const uint8_t* data, size_t size, std::string& source)
{
    PutShaderHeaders();
    if (size == 0)
        return false;
    const uint8_t selector = data[0];
    source.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool vertex = (selector & 1) != 0;
    const int renderPath = (selector >> 1) % 3;
    const uint32 versions[] = {0x0101, 0x0104, 0x0200, 0x0300};
    Platform::CompiledShader out;
    std::string errors;
    bool compiled = false;
    FUZZ_CHECK(FuzzAccepts([&] {
        compiled = CompileShaderSource(fileName, source.data(), source.size(), "FUZZ=1 LEVEL", vertex, renderPath,
                                       versions[(selector >> 3) % 4], out, errors);
    }));
    // A failed compile always says why.
    FUZZ_CHECK(compiled || !errors.empty());
    FUZZ_CHECK(!compiled || !out.Spirv.empty());
    return compiled;
}
