// Pixel-shader assembly: what it translates, what it refuses.

#include <gtest/gtest.h>

#include "platform/ShaderAsm.h"

using namespace Platform;

namespace
{
// Hands an empty third argument to the assembler, so the tests vary only the source and the
// macros. The result comes back in out and the messages in errors.
bool Assemble(const std::string& source, const std::vector<ShaderMacro>& macros, CompiledShader& out,
              std::string& errors)
{
    return AssemblePixelShader(source, macros, {}, out, errors);
}
} // namespace

TEST(ShaderAsmTest, KnownInstructionsCompileOnEveryVersion)
{
    // Together the sources cover dotted and underscored version lines, a paired instruction with a
    // leading plus, a comment, constants, source and result modifiers, and the two phases of
    // ps.1.4.
    const char* sources[] = {
        "ps.1.1\ntex t0\ntex t1\nmul r0, t0, v0\nmad_sat r0.rgb, t1_bx2, c2, -r0 ; comment\n"
        "+mov r0.a, 1-t0.a\n",
        "ps_1_3\ndef c7, 0.5, 1, -2.5e-1, 0\ntex t0\ndp3_x2 r1, t0_bx2, c7\nlrp r0, r1.a, t0, v1\n"
        "cnd r0, r0.a, r1, c0\n",
        "ps.1.4\ntexld r0, t0\ntexld r3, t5\nphase\ncmp r1, r0_bias, r3, c1\nsub_d2 r0, r1, -v0\n"
        "dp4_x4 r2, r0, c3\nmul r0.xyz, r2, r1.w\n",
    };
    for (const char* source : sources)
    {
        // New objects for each source keep the result or message of one from showing up under the
        // next.
        CompiledShader out;
        std::string errors;
        EXPECT_TRUE(Assemble(source, {}, out, errors)) << source << "\n" << errors;
    }
}

TEST(ShaderAsmTest, TheRecordsDefinesReachTheSource)
{
    // With SHADOW defined, a second texture is read and multiplied in; without it the first is
    // copied alone.
    const std::string source = "ps.1.1\ntex t0\n#ifdef SHADOW\ntex t1\nmul r0, t0, t1\n#else\nmov r0, t0\n#endif\n";
    CompiledShader plain, shadow;
    std::string errors;
    ASSERT_TRUE(Assemble(source, {{"PS", ""}}, plain, errors)) << errors;
    // PS is defined in both calls, so SHADOW is the sole difference between the two outputs.
    ASSERT_TRUE(Assemble(source, {{"PS", ""}, {"SHADOW", ""}}, shadow, errors)) << errors;
    EXPECT_NE(plain.Spirv, shadow.Spirv);
}

TEST(ShaderAsmTest, WhatItDoesNotKnowIsAClearError)
{
    const struct
    {
        const char* Source;
        const char* Message;
    } cases[] = {
        {"tex t0\n", "line 1: the version line must come first"},
        {"ps.2.0\nmov r0, v0\n", "line 1: unsupported version 'ps.2.0'"},
        {"", "no version line"},
        {"ps.1.1\ntexkill t0\n", "line 2: unknown instruction 'texkill'"},
        {"ps.1.1\nmov r2, v0\n", "register 'r2' does not exist"},
        {"ps.1.1\nmov r0, c8\n", "register 'c8' does not exist"},
        {"ps.1.1\ntexld r0, t0\n", "'texld' needs ps.1.4"},
        {"ps.1.4\ntex t0\n", "'tex' does not exist in ps.1.4"},
        {"ps.1.1\nmov r0.rg, v0\n", "unknown destination mask '.rg'"},
        {"ps.1.1\nmov r0, v0.gbra\n", "unknown source selector '.gbra'"},
        {"ps.1.1\nmov_x8 r0, v0\n", "unknown instruction modifier '_x8'"},
        {"ps.1.1\nmov v0, r0\n", "'v0' cannot be written"},
        {"ps.1.1\nadd r0, v0\n", "'add' takes 3 operands"},
        {"ps.1.1\ndef c0, 1, 2, x, 4\n", "def value 'x' is not a number"},
        // Found by fuzzing: a number beyond int, a value that is an expression.
        {"ps.1.1\nmov r9999999999,v0\n", "line 2: register 'r9999999999' does not exist"},
        {"ps.1.1\nmov r0, v0x\n", "line 2: unknown register 'v0x'"},
        {"ps.1.1\nmov r0, t02\n", "line 2: unknown register 't02'"},
        {"ps.1.1\ndef c0,1++,0,0,0\n", "line 2: def value '1++' is not a number"},
        {"ps.1.1\ndef c0,1e,.,-,0\n", "line 2: def value '1e' is not a number"},
        {"ps.1.1\ndef c0,1,2,3,4ff\n", "line 2: def value '4ff' is not a number"},
        {"ps.1.1\ndef c0,0777,0,0,0\n", "line 2: def value '0777' is not a number"},
        {"ps.1.1\ndef c0,1,2,3,0f\n", "line 2: def value '0f' is not a number"},
        {"ps.1.1\ndef c0,1234567890,0,0,0\n", "line 2: def value '1234567890' is not a number"},
        {"ps.1.4\ndef c7, 0, 0, 0, 0\ntexld r0, t0\ndef c7, 1, 1, 1, 1\n", "line 4: 'c7' is defined twice"},
    };
    for (const auto& c : cases)
    {
        CompiledShader out;
        std::string errors;
        EXPECT_FALSE(Assemble(c.Source, {}, out, errors)) << c.Source;
        // The expected text may stand anywhere in the output, which lets entries leave out the
        // line prefix.
        EXPECT_NE(errors.find(c.Message), std::string::npos) << c.Source << " -> " << errors;
    }
}

// The shortest source: glslang reads the source name after the call that set
// it returned, so this is the input that shows a dangling name under the
// address sanitizer. Every spelling of a number HLSL takes is a def value.
TEST(ShaderAsmTest, TheVersionLineAloneAndEveryNumberSpellingCompile)
{
    // The second source holds the accepted neighbours of spellings refused above: 007.5 passes
    // where 0777 does not, nine digits pass where ten do not, and 1e3f passes where 0f does not.
    for (const char* source :
         {"ps.1.1", "ps.1.1\ndef c0, 1., .5, -2.5E+1, 1e3f\ndef c1, 0, 007.5, 123456789, 0e0\nmov r0, c0\n"})
    {
        CompiledShader out;
        std::string errors;
        EXPECT_TRUE(Assemble(source, {}, out, errors)) << source << "\n" << errors;
        // Even a version line with no instructions has to yield a shader, so success with empty
        // output counts as a failure.
        EXPECT_FALSE(out.Spirv.empty()) << source;
    }
}
