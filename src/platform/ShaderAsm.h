#pragma once
// Pixel-shader assembly (ps.1.1 - ps.1.4) for the run-time compiler: the
// instructions and registers the game's ".psh" sources use are translated
// into the HLSL of an equivalent pixel shader and compiled through the same
// back end (platform/ShaderCompiler.h). Preprocessor lines pass through, so
// the macro list and includes work as for HLSL. Anything it does not know
// (an instruction, a register, a modifier) is a compile error naming the
// line, never a different shader.
//
// Known: the version line "ps.1.N" / "ps_1_N"; def; tex (1.1-1.3); texld
// (1.4); phase; mov add sub mul mad lrp dp3 dp4 cnd cmp; registers c0-c7,
// v0-v1, t0-t3 (t0-t5 on 1.4), r0-r1 (r0-r5 on 1.4); destination masks
// .rgb .a .rgba (and xyzw spellings); instruction modifiers _x2 _x4 _d2
// _sat; source negation, "1-" complement, _bx2 _bias _x2 and the replicate
// selectors .r .g .b .a (.x .y .z .w); '+' co-issue; "//" and ';' comments.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ShaderCompiler.h"

namespace Platform
{
// The HLSL equivalent of an assembly source; false with an error text.
bool TranslatePixelAssembly(std::string_view source, std::string& hlsl, std::string& error);

// Translates and compiles (profile ps_2_0, entry "PixelShader").
bool AssemblePixelShader(std::string_view source, const std::vector<ShaderMacro>& macros,
                         const ShaderIncludeFunction& include, CompiledShader& out, std::string& errors);
} // namespace Platform
