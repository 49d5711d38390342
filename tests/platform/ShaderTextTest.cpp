// SPIR-V to GLSL translation and the assembly of shader pairs (text only;
// the OpenGL tests compile and run the results).
#include <gtest/gtest.h>

#include "platform/TestShaders.h"
#include "platform/gl/GLShaderText.h"

using namespace Platform;
using namespace Platform::GL;

namespace
{
// Plain substring search: a match inside a longer identifier or in a GLSL comment counts too, so
// the negative checks are strict and the positive ones need distinctive text.
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Reduces the varyings to sorted (location, components) pairs, so the comparisons below do not
// depend on the order in which the translator lists them.
std::vector<std::pair<uint32, uint32>> Varyings(const std::vector<GGLVarying>& list)
{
    std::vector<std::pair<uint32, uint32>> out;
    for (const GGLVarying& v : list)
        out.emplace_back(v.Location, v.Components);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ShaderText, TranslationKeepsLocationsAndRenamesTheEntryPoint)
{
    GGLShaderText vs, ps;
    std::string error;
    ASSERT_TRUE(TranslateShader(TestShaders::VertexShader(), vs, error)) << error;
    EXPECT_TRUE(vs.Vertex);
    // Each constant register holds four floats, 16 bytes, so two registers make 32.
    EXPECT_EQ(vs.ConstantBytes, 32u); // c0 and c1
    EXPECT_EQ(Varyings(vs.Inputs), (std::vector<std::pair<uint32, uint32>>{{0, 4}, {9, 4}}));
    EXPECT_EQ(Varyings(vs.Outputs), (std::vector<std::pair<uint32, uint32>>{{0, 4}, {12, 4}}));
    EXPECT_TRUE(Has(vs.Body, "void tess_main()"));
    // The old name has to be gone as well: a body holding both functions would pass the check
    // above.
    EXPECT_FALSE(Has(vs.Body, "void main()"));
    EXPECT_TRUE(Has(vs.Body, "tess_out_12"));

    ASSERT_TRUE(TranslateShader(TestShaders::PixelShader(), ps, error)) << error;
    EXPECT_FALSE(ps.Vertex);
    EXPECT_TRUE(ps.AppliesFog);
    EXPECT_EQ(ps.ConstantBytes, 16u);
    EXPECT_EQ(Varyings(ps.Outputs), (std::vector<std::pair<uint32, uint32>>{{0, 4}}));

    // A copy of the same shader with only its version changed, so the different fog result comes
    // from Version and not from the SPIR-V.
    CompiledShader model3 = TestShaders::PixelShader();
    model3.Version = 0x0300; // shader model 3 pixel shaders do their own fog
    ASSERT_TRUE(TranslateShader(model3, ps, error));
    EXPECT_FALSE(ps.AppliesFog);
    // The vertex shader passed here still writes location 12, so the missing fog text is due to
    // AppliesFog being false and not to a missing fog input.
    EXPECT_FALSE(Has(AssemblePixelSource(ps, vs), "tess_FogColor.rgb, tess_color_0.rgb"));
}

TEST(ShaderText, OnlyAnAlphaTestedPixelSourceDiscards)
{
    GGLShaderText vs, ps;
    std::string error;
    ASSERT_TRUE(TranslateShader(TestShaders::VertexShader(), vs, error)) << error;
    ASSERT_TRUE(TranslateShader(TestShaders::PixelShader(), ps, error)) << error;
    const std::string tested = AssemblePixelSource(ps, vs, true);
    // The expected text includes the line break and the eight spaces of indentation, so a change
    // of layout in the assembler fails here too. Even the tested variant discards only while
    // tess_State.x is non-zero.
    EXPECT_TRUE(Has(tested, "if (tess_State.x != 0 && !tess_AlphaPass(tess_color_0.a))\n        discard;"));
    const std::string plain = AssemblePixelSource(ps, vs, false);
    EXPECT_FALSE(Has(plain, "discard"));
    EXPECT_FALSE(Has(plain, "tess_AlphaPass"));
    // The fog stays in both.
    EXPECT_TRUE(Has(tested, "tess_FogColor.rgb, tess_color_0.rgb"));
    EXPECT_TRUE(Has(plain, "tess_FogColor.rgb, tess_color_0.rgb"));
}

TEST(ShaderText, ModulesOutsideTheContractAreRefused)
{
    GGLShaderText out;
    std::string error;
    // The module stays a pixel shader and only its label says vertex, so the stage has to be
    // checked against the SPIR-V itself.
    CompiledShader wrongStage = TestShaders::PixelShader();
    wrongStage.Stage = ShaderStage::Vertex;
    EXPECT_FALSE(TranslateShader(wrongStage, out, error));
    EXPECT_FALSE(error.empty());

    CompiledShader wrongEntry = TestShaders::VertexShader();
    wrongEntry.EntryPoint = "VertexShader";
    EXPECT_FALSE(TranslateShader(wrongEntry, out, error));

    // The constant block moved to another binding: OpDecorate <id> Binding 0.
    CompiledShader moved = TestShaders::VertexShader();
    bool patched = false;
    // The scan starts at word 5 because a SPIR-V header is five words long, and the bound keeps i
    // + 3 inside the module. In 0x00040047 the high half is the instruction's length, 4 words, and
    // the low half is opcode 71, OpDecorate; decoration 33 is Binding.
    for (size_t i = 5; i + 3 < moved.Spirv.size(); ++i)
        if (moved.Spirv[i] == 0x00040047u && moved.Spirv[i + 2] == 33 && moved.Spirv[i + 3] == 0)
        {
            moved.Spirv[i + 3] = 5;
            patched = true;
        }
    // Without this, a test shader that no longer has a binding 0 would go through unchanged and
    // the refusal below would fail for a misleading reason.
    ASSERT_TRUE(patched);
    EXPECT_FALSE(TranslateShader(moved, out, error));
    EXPECT_TRUE(Has(error, "binding")) << error;

    // Input that is cut short or absent has to come back as false too, not as a crash.
    CompiledShader truncated = TestShaders::VertexShader();
    truncated.Spirv.resize(truncated.Spirv.size() / 2);
    EXPECT_FALSE(TranslateShader(truncated, out, error));
    CompiledShader empty;
    EXPECT_FALSE(TranslateShader(empty, out, error));
}

TEST(ShaderText, PixelInputsAreAdaptedToTheVertexOutputs)
{
    GGLShaderText vs, uv;
    std::string error;
    ASSERT_TRUE(TranslateShader(TestShaders::VertexShader(), vs, error)) << error;
    ASSERT_TRUE(TranslateShader(TestShaders::UvPixelShader(), uv, error)) << error;
    EXPECT_EQ(Varyings(uv.Inputs), (std::vector<std::pair<uint32, uint32>>{{0, 4}, {2, 2}}));

    // The built-in vertex stage writes a float4 where the shader reads a
    // float2: the shader gets the first two components.
    std::string withBuiltin = AssemblePixelSource(uv, BuiltinVertexShader());
    // The stage input takes the vertex side's type under a second name, and tess_in_2 is then
    // filled from it by assignment, so the translated body can go on using its own name.
    EXPECT_TRUE(Has(withBuiltin, "layout(location = 2) in vec4 tess_vary_2;"));
    EXPECT_TRUE(Has(withBuiltin, "tess_in_2 = tess_vary_2.xy;"));
    EXPECT_TRUE(Has(withBuiltin, "layout(location = 0) in vec4 tess_in_0;")); // same type: untouched

    // The test vertex shader writes nothing there: the input reads (0, 0).
    std::string withShader = AssemblePixelSource(uv, vs);
    EXPECT_FALSE(Has(withShader, "in vec2 tess_in_2"));
    // The default is (0, 0, 0, 1), and .xy cuts it to the two components this input has.
    EXPECT_TRUE(Has(withShader, "tess_in_2 = vec4(0.0, 0.0, 0.0, 1.0).xy;"));
    // Its fog output feeds the fixed-function fog.
    EXPECT_TRUE(Has(withShader, "layout(location = 12) in vec4 tess_fog_in;"));
    EXPECT_TRUE(Has(withShader, "clamp(tess_fog_in.x, 0.0, 1.0)"));

    // Without a fog output there is no fog input, and fog uses factor 1.
    GGLShaderText noFog = vs;
    // Keeps only location 0, which drops the output at location 12 that fed the fog above.
    noFog.Outputs = {GGLVarying{0, 4}};
    std::string plain = AssemblePixelSource(uv, noFog);
    EXPECT_FALSE(Has(plain, "tess_fog_in"));
    EXPECT_TRUE(Has(plain, "clamp(1.0, 0.0, 1.0)"));

    std::string vertex = AssembleVertexSource(vs);
    // The offset is multiplied by w because the perspective divide comes later: with w = 4 an
    // offset of 0.01 adds 0.04, which divides back to 0.01 at every depth.
    EXPECT_TRUE(Has(vertex, "gl_Position.xy += tess_PixelOffset.xy * gl_Position.w;"));
    // GLSL allows only white space and comments before #version; here it has to be the very first
    // text.
    EXPECT_EQ(vertex.find("#version 450"), 0u);
}
} // namespace
