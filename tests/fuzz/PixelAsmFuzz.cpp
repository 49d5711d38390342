// Fuzz target: ".psh" pixel-shader assembly through the engine's compile
// (translator, macros, the include handler, the HLSL back end). The
// translator's HLSL of a source without preprocessor lines must compile:
// whatever it accepts it must translate into a valid shader.

#include "ShaderFuzzSupport.h"
#include "platform/ShaderAsm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string source;
    CompileFuzzShader("fuzz.psh", data, size, source);
    if (size == 0 || source.find('#') != std::string::npos)
        return 0;
    std::string hlsl, error;
    if (!Platform::TranslatePixelAssembly(source, hlsl, error))
    {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    Platform::CompiledShader out;
    std::string errors;
    if (!Platform::CompileShader(hlsl, {}, {}, "PixelShader", "ps_2_0", out, errors))
    {
        std::fprintf(stderr, "translated source does not compile:\n%s\n%s\n", hlsl.c_str(), errors.c_str());
        FUZZ_CHECK(false);
    }
    return 0;
}
