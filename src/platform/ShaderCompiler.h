#pragma once
// The run-time shader compiler: HLSL source (Direct3D 9 dialect) to a
// CompiledShader (SPIR-V plus constant table, see platform/ShaderCode.h),
// in process. It takes what the game hands a run-time compiler: the
// source text, a macro list, an include handler, the entry point and a
// profile string such as "vs_2_0" or "ps_2_a".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ShaderCode.h"
#include "platform/Types.h"

namespace Platform
{
struct ShaderMacro
{
    std::string Name;  // an empty name defines nothing and is skipped
    std::string Value; // may be empty
};

// Loads the text of an included file by the name the #include directive
// gives (quotes or angle brackets removed). Returns false when there is no
// such file. Called at most once per distinct name per compile.
using ShaderIncludeFunction = std::function<bool(const std::string& name, std::string& text)>;

// What a profile string stands for.
struct ShaderProfile
{
    ShaderStage Stage = ShaderStage::Vertex;
    uint32 Version = 0;        // major << 8 | minor; the "_a" models are 2.1 (0x0201)
    uint32 FloatRegisters = 0; // c0 .. c(FloatRegisters - 1) exist
    uint32 Samplers = 0;       // s0 .. s(Samplers - 1) exist
};

// Profiles: vs_1_1, vs_2_0, vs_2_a, vs_3_0, ps_1_1, ps_1_4, ps_2_0, ps_2_a,
// ps_3_0 (exact, lower case). Unknown ones return false with an error text.
bool ParseShaderProfile(std::string_view profile, ShaderProfile& out, std::string& error);

// Compiles the entry point of source for the profile. On success fills out
// and returns true (errors is cleared); on failure returns false with the
// compiler's message in errors and out unchanged. include may be empty (then
// every #include fails).
bool CompileShader(std::string_view source, const std::vector<ShaderMacro>& macros,
                   const ShaderIncludeFunction& include, const std::string& entryPoint,
                   std::string_view profile, CompiledShader& out, std::string& errors);
} // namespace Platform
