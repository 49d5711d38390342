/*
 * Tests CompileShader by compiling short HLSL sources held in this file and checking what comes
 * back: the constant table, the SPIR-V and the error text. Most cases go through Compile, which
 * picks the entry point from the profile and bundles the outputs in one Result. Successful shaders
 * are checked from two sides, first the table the compiler reports, then the names, offsets,
 * bindings and locations that SPIRV-Cross finds in the same SPIR-V, so that the two cannot drift
 * apart unnoticed. Refused sources are judged by a piece of their message as well as by the failed
 * return, since a source may fail for another reason than the one meant. Profile parsing and the
 * vertex location mapping are also called directly, without compiling.
 */
#include "platform/ShaderCompiler.h"

#include <gtest/gtest.h>
#include <spirv_cross/spirv_cross_c.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace Platform;

namespace
{
// Everything one compile hands back. Shader means something only when Ok is true, so tests assert
// Ok before they index its constants or build a Reflection, and print Errors when that assertion
// fails.
struct Result
{
    bool Ok = false;
    CompiledShader Shader;
    std::string Errors;
};

// Compiles one stage of a source that may hold both. Macros and the include callback default to
// empty, which is also how the tests compile without an include handler.
Result Compile(const std::string& source, const std::string& profile,
               const std::vector<ShaderMacro>& macros = {}, const ShaderIncludeFunction& include = {})
{
    Result r;
    // rfind with position 0 can match only at the start, so this is a prefix test: "vs_2_0" gives
    // VertexShader, and a profile with any other start gives PixelShader. Test sources passed
    // through here must therefore use these two entry names.
    const std::string entry = profile.rfind("vs", 0) == 0 ? "VertexShader" : "PixelShader";
    r.Ok = CompileShader(source, macros, include, entry, profile, r.Shader, r.Errors);
    return r;
}

// Looks a constant up by its name in the table, in table order, and returns a copy, so the result
// does not depend on the shader staying alive. An empty result means the table has no such entry,
// which several tests expect for constants the compiled stage does not read.
std::optional<ShaderConstant> FindConstant(const CompiledShader& shader, const std::string& name)
{
    for (const ShaderConstant& c : shader.Constants)
        if (c.Name == name)
            return c;
    return std::nullopt;
}

// Reads back what the device sees through SPIRV-Cross's reflection.
class Reflection
{
public:
    // Parses the SPIR-V and lists its resources once, for the queries below to share. A failure
    // leaves its text in Error_ and skips the resource listing, so List and Builtins then return
    // nothing. Look at Error() first when an empty result would be puzzling.
    explicit Reflection(const CompiledShader& shader)
    {
        spvc_context_create(&Context_);
        spvc_parsed_ir ir = nullptr;
        if (spvc_context_parse_spirv(Context_, shader.Spirv.data(), shader.Spirv.size(), &ir) !=
                SPVC_SUCCESS ||
            spvc_context_create_compiler(Context_, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &Compiler_) != SPVC_SUCCESS)
        {
            // The message belongs to the context, so it is copied into a string that stays valid
            // by itself.
            Error_ = spvc_context_get_last_error_string(Context_);
            return;
        }
        spvc_compiler_create_shader_resources(Compiler_, &Resources_);
    }
    // Destroying the context also frees the compiler, the resource list and every string they
    // handed out, which is why nothing else is released here.
    ~Reflection() { spvc_context_destroy(Context_); }
    // A copy would hold the same context and destroy it a second time.
    Reflection(const Reflection&) = delete;
    Reflection& operator=(const Reflection&) = delete;

    const std::string& Error() const { return Error_; }

    // Copies the entries but not the names inside them: each name still points into memory of the
    // context. Use the result while this Reflection lives, or turn the names into std::string as
    // Samplers and Locations do.
    std::vector<spvc_reflected_resource> List(spvc_resource_type type) const
    {
        // Null and zero make an empty range, so the vector below comes out empty when there are no
        // resources to ask.
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        if (Resources_)
            spvc_resources_get_resource_list_for_type(Resources_, type, &list, &count);
        return std::vector<spvc_reflected_resource>(list, list + count);
    }

    // Built-ins such as the position or the fragment depth are kept by SPIRV-Cross in lists of
    // their own. They carry no location, so they do not show up in Locations.
    std::vector<spvc_reflected_builtin_resource> Builtins(spvc_builtin_resource_type type) const
    {
        const spvc_reflected_builtin_resource* list = nullptr;
        size_t count = 0;
        if (Resources_)
            spvc_resources_get_builtin_resource_list_for_type(Resources_, type, &list, &count);
        return std::vector<spvc_reflected_builtin_resource>(list, list + count);
    }

    // Reads a decoration that takes a number. SPIRV-Cross answers 0 for a decoration that is
    // absent, so a 0 alone does not prove that the binding or location was written.
    unsigned Decoration(spvc_variable_id id, SpvDecoration decoration) const
    {
        return spvc_compiler_get_decoration(Compiler_, id, decoration);
    }

    // Member name → byte offset of the one uniform block, in member order.
    std::vector<std::pair<std::string, unsigned>> BlockMembers(std::string* blockName = nullptr,
                                                               unsigned* binding = nullptr) const
    {
        std::vector<std::pair<std::string, unsigned>> members;
        const auto blocks = List(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
        // With no block, or more than one, the result is empty and both out parameters keep the
        // values they came with. Callers start binding at 99 so that an unwritten one stands out.
        if (blocks.size() != 1)
            return members;
        // Member names and offsets hang on the structure type, so the queries use base_type_id,
        // not the id of the variable.
        const spvc_type type = spvc_compiler_get_type_handle(Compiler_, blocks[0].base_type_id);
        for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i)
        {
            unsigned offset = 0;
            spvc_compiler_type_struct_member_offset(Compiler_, type, i, &offset);
            members.emplace_back(spvc_compiler_get_member_name(Compiler_, blocks[0].base_type_id, i), offset);
        }
        // The block name is read from the type, while the binding below is a decoration of the
        // variable, hence the two different ids.
        if (blockName)
            *blockName = spvc_compiler_get_name(Compiler_, blocks[0].base_type_id);
        if (binding)
            *binding = Decoration(blocks[0].id, SpvDecorationBinding);
        return members;
    }

    // Sampler name → binding.
    std::map<std::string, unsigned> Samplers() const
    {
        std::map<std::string, unsigned> out;
        for (const auto& r : List(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE))
            out[r.name] = Decoration(r.id, SpvDecorationBinding);
        return out;
    }

    // Location of every stage input or output, by variable name.
    std::map<std::string, unsigned> Locations(spvc_resource_type type) const
    {
        std::map<std::string, unsigned> out;
        for (const auto& r : List(type))
            out[r.name] = Decoration(r.id, SpvDecorationLocation);
        return out;
    }

    // Keeps the order of the SPIRV-Cross list, and the vertex output test compares that order as
    // well.
    std::vector<SpvBuiltIn> BuiltinList(spvc_builtin_resource_type type) const
    {
        std::vector<SpvBuiltIn> out;
        for (const auto& b : Builtins(type))
            out.push_back(b.builtin);
        return out;
    }

    // Translates the module to desktop GLSL 4.50. On failure it returns an empty string and leaves
    // the reason in Error_, which is why this method is not const.
    std::string Glsl()
    {
        spvc_compiler_options options = nullptr;
        spvc_compiler_create_compiler_options(Compiler_, &options);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        // Without Vulkan semantics the text follows OpenGL rules: a sampler is declared with a
        // plain binding and no descriptor set, the form PairTranslatesToGlsl450 looks for.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
        // Options take effect when they are installed, so this has to come before the compile
        // call.
        spvc_compiler_install_compiler_options(Compiler_, options);
        const char* text = nullptr;
        if (spvc_compiler_compile(Compiler_, &text) != SPVC_SUCCESS)
        {
            Error_ = spvc_context_get_last_error_string(Context_);
            return {};
        }
        // The text belongs to the context. Returning std::string copies it, so callers may keep it
        // longer than the Reflection.
        return text;
    }

private:
    spvc_context Context_ = nullptr;
    spvc_compiler Compiler_ = nullptr;
    spvc_resources Resources_ = nullptr;
    std::string Error_;
};

// A vertex shader with explicit and implicit constants of every shape the
// register file holds, and one constant only the pixel entry point reads.
const char* const kConstantsSource = R"(
float4 First;                              // implicit, used: c0
float4x4 WorldViewProj : register(c4);     // explicit: c4..c7
float4x3 Skin;                             // 3 columns: c1..c3
float4 Unused;                             // never read: absent
float3x4 Wide;                             // 4 columns: c8..c11
float Weights[3];                          // one register per element: c12..c14
row_major float4x4 Rows;                   // 4 rows: c15..c18
float4 Elsewhere : register(c19);          // explicit but unused: takes nothing
float2 Late;                               // first free: c19
float4 PixelOnly;
float4 DeadBranch;                         // read only where the code cannot reach
static const float kHalf = 0.5;
static const bool kNever = false;

float4 VertexShader(float4 pos : POSITION) : POSITION
{
    float4 p = mul(pos, WorldViewProj) + First;
    p.xyz += mul(pos, Skin);
    p += mul(pos.xyz, Wide) + Weights[2] + mul(pos, Rows);
    p.xy += Late * kHalf;
    if (kNever)
        p += DeadBranch;
    return p;
}

float4 PixelShader() : COLOR0
{
    return PixelOnly;
}
)";

TEST(ShaderCompilerTest, ProfilesNameStageAndVersion)
{
    // Version holds the major number in the high byte and the minor in the low byte, so ps_1_4 is
    // 0x0104. The "a" profiles count as minor 1, which makes vs_2_a 0x0201. FloatRegisters is the
    // size of the constant file that ConstantErrors later overflows.
    const struct
    {
        const char* Name;
        ShaderStage Stage;
        uint32 Version;
        uint32 FloatRegisters;
    } cases[] = {
        {"vs_1_1", ShaderStage::Vertex, 0x0101, 96},  {"vs_2_0", ShaderStage::Vertex, 0x0200, 256},
        {"vs_2_a", ShaderStage::Vertex, 0x0201, 256}, {"vs_3_0", ShaderStage::Vertex, 0x0300, 256},
        {"ps_1_1", ShaderStage::Pixel, 0x0101, 8},    {"ps_1_4", ShaderStage::Pixel, 0x0104, 8},
        {"ps_2_0", ShaderStage::Pixel, 0x0200, 32},   {"ps_2_a", ShaderStage::Pixel, 0x0201, 32},
        {"ps_3_0", ShaderStage::Pixel, 0x0300, 224},
    };
    for (const auto& c : cases)
    {
        ShaderProfile profile;
        std::string error;
        ASSERT_TRUE(ParseShaderProfile(c.Name, profile, error)) << c.Name;
        EXPECT_EQ(profile.Stage, c.Stage) << c.Name;
        EXPECT_EQ(profile.Version, c.Version) << c.Name;
        EXPECT_EQ(profile.FloatRegisters, c.FloatRegisters) << c.Name;
    }
    // The match is exact: upper case, a trailing space and an unlisted variant such as ps_2_b are
    // refused just like an unknown stage. The message must quote the name as it was given,
    // including the space in 'vs_2_0 '.
    for (const char* bad : {"", "vs_4_0", "VS_2_0", "ps_2_b", "vs_2_0 ", "fx_2_0"})
    {
        ShaderProfile profile;
        std::string error;
        EXPECT_FALSE(ParseShaderProfile(bad, profile, error)) << bad;
        EXPECT_NE(error.find("Unknown shader profile '" + std::string(bad) + "'"), std::string::npos)
            << error;
    }
}

TEST(ShaderCompilerTest, UnknownProfileIsRefused)
{
    CompiledShader shader;
    // A marker value that no profile in the table above produces, so any write to the shader
    // before the profile is refused would show.
    shader.Version = 0x1234;
    std::string errors;
    EXPECT_FALSE(CompileShader("float4 VertexShader() : POSITION { return 0; }", {}, {}, "VertexShader",
                               "vs_4_0", shader, errors));
    EXPECT_NE(errors.find("vs_4_0"), std::string::npos) << errors;
    EXPECT_EQ(shader.Version, 0x1234u); // untouched
}

TEST(ShaderCompilerTest, ConstantTableFollowsTheRegisterModel)
{
    // The same source serves both stages. This compile covers the full allocation: explicit
    // registers are set aside first, then the implicit constants that are read take the lowest
    // free run long enough for them, in declaration order.
    const Result r = Compile(kConstantsSource, "vs_2_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_EQ(r.Shader.Stage, ShaderStage::Vertex);
    EXPECT_EQ(r.Shader.Version, 0x0200u);
    EXPECT_EQ(r.Shader.EntryPoint, "VertexShader");

    // Sorted by register, not by declaration: Skin is declared after WorldViewProj but comes
    // first, because its three registers fit in c1 to c3, ahead of c4. The same array checks the
    // table and then the block members, so its order matters to both.
    const struct
    {
        const char* Name;
        uint32 Register;
        uint32 Count;
    } expected[] = {
        {"First", 0, 1},    {"Skin", 1, 3},  {"WorldViewProj", 4, 4}, {"Wide", 8, 4},
        {"Weights", 12, 3}, {"Rows", 15, 4}, {"Late", 19, 1},
    };
    // The size must be asserted, not just expected, because the loop indexes the table by the
    // length of the expected array.
    ASSERT_EQ(r.Shader.Constants.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const ShaderConstant& c = r.Shader.Constants[i];
        EXPECT_EQ(c.Name, expected[i].Name);
        EXPECT_EQ(c.Set, RegisterSet::Float4) << c.Name;
        EXPECT_EQ(c.RegisterIndex, expected[i].Register) << c.Name;
        EXPECT_EQ(c.RegisterCount, expected[i].Count) << c.Name;
    }
    // Each of these is missing for its own reason: never read, explicit but never read, read by
    // the other stage, read behind a condition that is always false, and a static const, which is
    // a value in the code and not a constant the caller sets.
    EXPECT_FALSE(FindConstant(r.Shader, "Unused"));
    EXPECT_FALSE(FindConstant(r.Shader, "Elsewhere"));
    EXPECT_FALSE(FindConstant(r.Shader, "PixelOnly"));
    EXPECT_FALSE(FindConstant(r.Shader, "DeadBranch"));
    EXPECT_FALSE(FindConstant(r.Shader, "kHalf"));

    // The block holds exactly the table's constants at register * 16, in
    // increasing order (as GLSL requires of explicit offsets).
    Reflection reflection(r.Shader);
    ASSERT_TRUE(reflection.Error().empty()) << reflection.Error();
    std::string blockName;
    unsigned binding = 99;
    const auto members = reflection.BlockMembers(&blockName, &binding);
    EXPECT_EQ(blockName, kVertexConstantBlock);
    EXPECT_EQ(binding, kVertexConstantBinding);
    ASSERT_EQ(members.size(), std::size(expected));
    for (size_t i = 0; i < members.size(); ++i)
    {
        EXPECT_EQ(members[i].first, expected[i].Name);
        // One register is four floats, or 16 bytes. Wide at c8 must start at byte 128 and Late at
        // c19 at byte 304, so a register index converts directly to an offset in the buffer.
        EXPECT_EQ(members[i].second, expected[i].Register * 16) << members[i].first;
    }
}

TEST(ShaderCompilerTest, PixelConstantsUseThePixelBlock)
{
    // The pixel stage numbers its constants afresh: PixelOnly lands in c0 even though the vertex
    // stage gives c0 to First, and none of the vertex constants appear here.
    const Result r = Compile(kConstantsSource, "ps_2_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    ASSERT_EQ(r.Shader.Constants.size(), 1u);
    EXPECT_EQ(r.Shader.Constants[0].Name, "PixelOnly");
    EXPECT_EQ(r.Shader.Constants[0].RegisterIndex, 0u);
    Reflection reflection(r.Shader);
    std::string blockName;
    unsigned binding = 99;
    const auto members = reflection.BlockMembers(&blockName, &binding);
    EXPECT_EQ(blockName, kPixelConstantBlock);
    EXPECT_EQ(binding, kPixelConstantBinding);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].second, 0u);
}

// Each row breaks one rule of the register model. In the overlap row A takes c0 to c3, so B at c3
// collides. Register c32 is one past the last of 32 in ps_2_0. In ps_1_1, with 8 registers, A[6]
// takes c0 to c5 and leaves two, too few for the three of B.
TEST(ShaderCompilerTest, ConstantErrors)
{
    const struct
    {
        const char* Name;
        const char* Profile;
        const char* Source;
        const char* Message;
    } cases[] = {
        {"overlap", "vs_2_0",
         "float4x4 A : register(c0); float4 B : register(c3);\n"
         "float4 VertexShader(float4 p : POSITION) : POSITION { return mul(p, A) + B; }",
         "overlap at register c3"},
        {"beyond the pixel register file", "ps_2_0",
         "float4 Far : register(c32);\nfloat4 PixelShader() : COLOR { return Far; }",
         "does not fit the 32 float"},
        {"too many implicit", "ps_1_1",
         "float4 A[6]; float4 B[3];\nfloat4 PixelShader() : COLOR { return A[5] + B[2]; }",
         "'B' (3 registers) does not fit"},
        {"integer constant", "vs_2_0",
         "int Count;\nfloat4 VertexShader(float4 p : POSITION) : POSITION { return p * Count; }",
         "Constant 'Count' has a type the register model cannot hold"},
        {"structure constant", "vs_2_0",
         "struct L { float4 a; float b; }; L Light;\n"
         "float4 VertexShader(float4 p : POSITION) : POSITION { return p * Light.b; }",
         "Constant 'Light'"},
        {"wrong register class", "vs_2_0",
         "float4 A : register(s0);\nfloat4 VertexShader(float4 p : POSITION) : POSITION { return p + A; }",
         "cannot be bound to register s0"},
        {"two registers", "vs_2_0",
         "float4 A : register(c1) : register(c2);\n"
         "float4 VertexShader(float4 p : POSITION) : POSITION { return p + A; }",
         "bound to two registers (c1 and c2)"},
        {"malformed register", "vs_2_0",
         "float4 A : register(c);\nfloat4 VertexShader(float4 p : POSITION) : POSITION { return p + A; }",
         "Malformed register binding of 'A'"},
        {"separate texture object", "ps_2_0",
         "Texture2D T; SamplerState S;\n"
         "float4 PixelShader(float2 uv : TEXCOORD0) : COLOR { return T.Sample(S, uv); }",
         "Resource 'T' is not supported"},
        {"constant buffer", "vs_2_0",
         "cbuffer Things { float4 A; };\nfloat4 VertexShader(float4 p : POSITION) : POSITION { return p + A; "
         "}",
         "Constant buffer 'Things' is not supported"},
    };
    for (const auto& c : cases)
    {
        // The compile must fail and also give the expected message. A row that failed for some
        // unrelated reason, such as a syntax error, would pass on the return value alone.
        const Result r = Compile(c.Source, c.Profile);
        EXPECT_FALSE(r.Ok) << c.Name;
        EXPECT_NE(r.Errors.find(c.Message), std::string::npos) << c.Name << ": " << r.Errors;
    }
}

TEST(ShaderCompilerTest, RegistersForOneStageOnly)
{
    // Each binding names the stage it applies to, so compiling one stage sees a single register.
    // Without the stage names, two bindings on one constant are the "two registers" error of
    // ConstantErrors.
    const char* source = "float4 A : register(vs, c5) : register(ps, c2);\n"
                         "float4 VertexShader(float4 p : POSITION) : POSITION { return p + A; }\n"
                         "float4 PixelShader() : COLOR { return A; }\n";
    const Result vs = Compile(source, "vs_2_0");
    ASSERT_TRUE(vs.Ok) << vs.Errors;
    ASSERT_EQ(vs.Shader.Constants.size(), 1u);
    EXPECT_EQ(vs.Shader.Constants[0].RegisterIndex, 5u);
    const Result ps = Compile(source, "ps_2_0");
    ASSERT_TRUE(ps.Ok) << ps.Errors;
    ASSERT_EQ(ps.Shader.Constants.size(), 1u);
    EXPECT_EQ(ps.Shader.Constants[0].RegisterIndex, 2u);
}

const char* const kSamplerSource = R"(
sampler2D Diffuse : register(s3);
samplerCUBE Environment;            // implicit: s0
sampler3D Volume;                   // implicit: s1 (VertexDisplace is not a pixel sampler)
sampler2D Forgotten;                // unused: absent
sampler2D Projected : register(s2);
sampler2D Idle : register(s4);      // unused: takes nothing
sampler2D Lod;                      // implicit: s4
sampler2D VertexDisplace : register(s1);
float4 Tint;

struct VS_OUT
{
    float4 Position : POSITION;
    float4 Uv : TEXCOORD0;
};

VS_OUT VertexShader(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.Position = pos + tex2Dlod(VertexDisplace, float4(uv, 0, 0));
    o.Uv = float4(uv, 0, 1);
    return o;
}

half4 PixelShader(float4 uv : TEXCOORD0) : COLOR0
{
    half4 c = tex2D(Diffuse, uv.xy) * texCUBE(Environment, uv.xyz);
    c += tex3D(Volume, uv.xyz) + tex2Dproj(Projected, uv) + tex2Dbias(Diffuse, uv) + tex2Dlod(Lod, uv);
    clip(c.a - 0.5h);
    return c * Tint;
}
)";

TEST(ShaderCompilerTest, PixelSamplersTakeTheirUnits)
{
    // Implicit samplers fill the gaps left by explicit samplers that this stage reads. Projected
    // holds s2 and Diffuse s3, so Environment gets s0, Volume s1 and Lod s4. Idle does not keep s4
    // and VertexDisplace does not keep s1, because the pixel shader reads neither.
    const Result r = Compile(kSamplerSource, "ps_2_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    const std::map<std::string, uint32> expected = {
        {"Environment", 0}, {"Volume", 1}, {"Projected", 2}, {"Diffuse", 3}, {"Lod", 4}};
    // Samplers and float constants share one table and are told apart by Set. Tint must be
    // filtered out here and is checked separately below.
    std::map<std::string, uint32> table;
    for (const ShaderConstant& c : r.Shader.Constants)
        if (c.Set == RegisterSet::Sampler)
        {
            table[c.Name] = c.RegisterIndex;
            EXPECT_EQ(c.RegisterCount, 1u);
        }
    EXPECT_EQ(table, expected);
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(FindConstant(r.Shader, "Tint"));
    EXPECT_EQ(FindConstant(r.Shader, "Tint")->Set, RegisterSet::Float4);

    Reflection reflection(r.Shader);
    std::map<std::string, unsigned> bindings;
    // In the SPIR-V the names carry a stage prefix, while the constant table keeps the name from
    // the source. For pixel samplers the binding equals the sampler register.
    for (const auto& [name, unit] : expected)
        bindings["ps_" + name] = unit;
    EXPECT_EQ(reflection.Samplers(), bindings);
}

TEST(ShaderCompilerTest, VertexSamplersAreOffset)
{
    const Result r = Compile(kSamplerSource, "vs_3_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    // Tint is read by the pixel shader alone, so the vertex table holds nothing but the sampler.
    ASSERT_EQ(r.Shader.Constants.size(), 1u);
    EXPECT_EQ(r.Shader.Constants[0].Name, "VertexDisplace");
    EXPECT_EQ(r.Shader.Constants[0].Set, RegisterSet::Sampler);
    EXPECT_EQ(r.Shader.Constants[0].RegisterIndex, 1u);
    Reflection reflection(r.Shader);
    // The table still says register 1, as the source does, while the binding in the SPIR-V is
    // moved up by kVertexSamplerBase. That keeps it apart from the pixel sampler at s1, whose
    // binding is 1.
    const std::map<std::string, unsigned> bindings = {{"vs_VertexDisplace", kVertexSamplerBase + 1}};
    EXPECT_EQ(reflection.Samplers(), bindings);
}

TEST(ShaderCompilerTest, SamplerBeyondTheProfileIsRefused)
{
    // ps_1_1 has four sampler registers, s0 to s3, so s4 is the first one that does not fit.
    const Result r = Compile("sampler2D S : register(s4);\n"
                             "float4 PixelShader(float2 uv : TEXCOORD0) : COLOR { return tex2D(S, uv); }",
                             "ps_1_1");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Errors.find("does not fit the 4 sampler registers"), std::string::npos) << r.Errors;
}

// Every vertex format the engine declares (and the shader inputs that go
// with it) keeps its elements at distinct locations despite the sharing.
TEST(ShaderCompilerTest, VertexFormatsNeverShareALocation)
{
    using Element = std::pair<uint32, uint32>;
    const Element pos0{DECLUSAGE_POSITION, 0}, pos1{DECLUSAGE_POSITION, 1}, pos2{DECLUSAGE_POSITION, 2};
    const Element nrm0{DECLUSAGE_NORMAL, 0}, nrm1{DECLUSAGE_NORMAL, 1}, nrm2{DECLUSAGE_NORMAL, 2};
    const Element tc0{DECLUSAGE_TEXCOORD, 0}, tc1{DECLUSAGE_TEXCOORD, 1}, tc2{DECLUSAGE_TEXCOORD, 2},
        tc3{DECLUSAGE_TEXCOORD, 3};
    const Element col0{DECLUSAGE_COLOR, 0}, col1{DECLUSAGE_COLOR, 1};
    const Element indices{DECLUSAGE_BLENDINDICES, 0}, weights{DECLUSAGE_BLENDWEIGHT, 0};
    const Element tan0{DECLUSAGE_TANGENT, 0}, tan1{DECLUSAGE_TANGENT, 1};
    const Element screen{DECLUSAGE_POSITIONT, 0};
    const std::vector<std::pair<const char*, std::vector<Element>>> formats = {
        {"PNT", {pos0, nrm0, tc0}},
        {"PNTSkin", {pos0, nrm0, tc0, indices, weights}},
        {"PNDT", {pos0, nrm0, col0, tc0}},
        {"PDT4", {pos0, col0, tc0, tc1, tc2, tc3}},
        {"Tangent", {pos0, tan0, tan1, nrm0, tc0}},
        {"TangentSkin with vertex colour", {pos0, tan0, tan1, nrm0, tc0, indices, weights, col0}},
        {"Tween3 with vertex colour", {pos0, nrm0, tc0, pos1, nrm1, tc1, pos2, nrm2, tc2, col0}},
        {"Instanced", {pos0, nrm0, tc0, tc1, tc2, tc3}},
        {"ScreenDST", {screen, col0, col1, tc0}},
    };
    for (const auto& [name, elements] : formats)
    {
        // The set starts empty for each format: elements may share a location across formats, but
        // not within one vertex. An insert that returns false means two elements of this format
        // would read the same attribute.
        std::set<int> taken;
        for (const auto& [usage, index] : elements)
        {
            const int location = VertexInputLocation(usage, index);
            // A negative location is the answer for an element that has no attribute, as PSIZE
            // shows below, so it must not occur in a format listed here.
            EXPECT_GE(location, 0) << name << " usage " << usage << " index " << index;
            EXPECT_LT(location, 16) << name;
            EXPECT_TRUE(taken.insert(location).second) << name << ": location " << location << " twice";
        }
    }
    // The two usages name the same attribute, so a shader input declared as BINORMAL0 reads what a
    // declaration supplies as TANGENT1. One vertex can therefore not use both for different data.
    EXPECT_EQ(VertexInputLocation(DECLUSAGE_BINORMAL, 0), VertexInputLocation(DECLUSAGE_TANGENT, 1));
    EXPECT_EQ(VertexInputLocation(DECLUSAGE_PSIZE, 0), -1);
}

const char* const kInterfaceSource = R"(
struct VS_IN
{
    float3 Position : POSITION;
    float3 Normal : NORMAL;
    float2 Uv : TEXCOORD0;
    float4 Instance : TEXCOORD3;
    float4 Color : COLOR0;
    float4 Specular : COLOR1;
    float4 Weights : BLENDWEIGHT;
    float4 Indices : BLENDINDICES;
    float3 Tangent : TANGENT0;
    float3 Binormal : TANGENT1;
};

struct VS_OUT
{
    float4 Position : POSITION;
    float2 Uv : TEXCOORD0;
    float3 Light : TEXCOORD5;
    half4 Color : COLOR0;
    float Fog : FOG;
    float Size : PSIZE;
};

VS_OUT VertexShader(VS_IN i)
{
    VS_OUT o;
    o.Position = float4(i.Position + i.Normal + i.Tangent + i.Binormal, 1) + i.Instance + i.Weights + i.Indices;
    o.Uv = i.Uv;
    o.Light = i.Normal;
    o.Color = i.Color + i.Specular;
    o.Fog = i.Position.z;
    o.Size = 2;
    return o;
}

struct PS_OUT
{
    half4 Color : COLOR0;
    half4 Second : COLOR1;
    float Depth : DEPTH;
};

PS_OUT PixelShader(float2 uv : TEXCOORD0, half4 color : COLOR0, float3 light : TEXCOORD5)
{
    PS_OUT o;
    o.Color = color * uv.x;
    o.Second = float4(light, 1);
    o.Depth = uv.y;
    return o;
}
)";

TEST(ShaderCompilerTest, VertexInputsAndOutputsFollowTheirSemantics)
{
    const Result r = Compile(kInterfaceSource, "vs_2_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    Reflection reflection(r.Shader);
    // The members of a structure parameter become separate inputs named after the parameter, hence
    // the "i." in the keys. Expected values come from VertexInputLocation itself, so the test ties
    // the compiled shader to that function and not to fixed numbers. The cast would turn a -1 into
    // a huge value that matches no location.
    const std::map<std::string, unsigned> inputs = {
        {"i.Position", unsigned(VertexInputLocation(DECLUSAGE_POSITION, 0))},
        {"i.Normal", unsigned(VertexInputLocation(DECLUSAGE_NORMAL, 0))},
        {"i.Uv", unsigned(VertexInputLocation(DECLUSAGE_TEXCOORD, 0))},
        {"i.Instance", unsigned(VertexInputLocation(DECLUSAGE_TEXCOORD, 3))},
        {"i.Color", unsigned(VertexInputLocation(DECLUSAGE_COLOR, 0))},
        {"i.Specular", unsigned(VertexInputLocation(DECLUSAGE_COLOR, 1))},
        {"i.Weights", unsigned(VertexInputLocation(DECLUSAGE_BLENDWEIGHT, 0))},
        {"i.Indices", unsigned(VertexInputLocation(DECLUSAGE_BLENDINDICES, 0))},
        {"i.Tangent", unsigned(VertexInputLocation(DECLUSAGE_TANGENT, 0))},
        {"i.Binormal", unsigned(VertexInputLocation(DECLUSAGE_TANGENT, 1))},
    };
    EXPECT_EQ(reflection.Locations(SPVC_RESOURCE_TYPE_STAGE_INPUT), inputs);
    // Position and Size are left out on purpose: they become built-ins and are checked after this
    // map. Fog has no built-in here and travels as an ordinary varying with a location from
    // VaryingLocation.
    const std::map<std::string, unsigned> outputs = {
        {"@entryPointOutput.Uv", unsigned(VaryingLocation(DECLUSAGE_TEXCOORD, 0))},
        {"@entryPointOutput.Light", unsigned(VaryingLocation(DECLUSAGE_TEXCOORD, 5))},
        {"@entryPointOutput.Color", unsigned(VaryingLocation(DECLUSAGE_COLOR, 0))},
        {"@entryPointOutput.Fog", unsigned(VaryingLocation(DECLUSAGE_FOG, 0))},
    };
    EXPECT_EQ(reflection.Locations(SPVC_RESOURCE_TYPE_STAGE_OUTPUT), outputs);
    const auto builtins = reflection.BuiltinList(SPVC_BUILTIN_RESOURCE_TYPE_STAGE_OUTPUT);
    EXPECT_EQ(builtins, (std::vector<SpvBuiltIn>{SpvBuiltInPosition, SpvBuiltInPointSize}));
}

TEST(ShaderCompilerTest, PixelInputsMeetTheVertexOutputs)
{
    // The pixel shader takes its inputs in another order than the vertex shader writes them and
    // leaves Fog out. Both sides still meet, because locations depend on the semantic and not on
    // the position in the list.
    const Result r = Compile(kInterfaceSource, "ps_2_0");
    ASSERT_TRUE(r.Ok) << r.Errors;
    Reflection reflection(r.Shader);
    const std::map<std::string, unsigned> inputs = {
        {"uv", unsigned(VaryingLocation(DECLUSAGE_TEXCOORD, 0))},
        {"color", unsigned(VaryingLocation(DECLUSAGE_COLOR, 0))},
        {"light", unsigned(VaryingLocation(DECLUSAGE_TEXCOORD, 5))},
    };
    EXPECT_EQ(reflection.Locations(SPVC_RESOURCE_TYPE_STAGE_INPUT), inputs);
    // For pixel outputs the semantic index is the location, so COLOR1 goes to 1. DEPTH has no
    // location and must come out as the fragment depth built-in instead.
    const std::map<std::string, unsigned> outputs = {{"@entryPointOutput.Color", 0},
                                                     {"@entryPointOutput.Second", 1}};
    EXPECT_EQ(reflection.Locations(SPVC_RESOURCE_TYPE_STAGE_OUTPUT), outputs);
    EXPECT_EQ(reflection.BuiltinList(SPVC_BUILTIN_RESOURCE_TYPE_STAGE_OUTPUT),
              std::vector<SpvBuiltIn>{SpvBuiltInFragDepth});
}

// Covers both ends of the interface. POSITION1 and TANGENT1 both map to location 7, so one shader
// cannot read both. A float4x4 input needs four locations in a row, so the matrix at TEXCOORD6
// fails even though its first row would still have one.
TEST(ShaderCompilerTest, InterfaceErrors)
{
    const struct
    {
        const char* Name;
        const char* Profile;
        const char* Source;
        const char* Message;
    } cases[] = {
        {"two inputs at one location", "vs_2_0",
         "float4 VertexShader(float4 a : POSITION1, float3 b : TANGENT1) : POSITION { return a + b.xyzz; }",
         "shares location 7"},
        {"input without an attribute", "vs_2_0",
         "float4 VertexShader(float4 a : TEXCOORD8) : POSITION { return a; }",
         "Vertex input semantic 'TEXCOORD8' has no attribute location"},
        {"input matrix past the last attribute", "vs_2_0",
         "float4 VertexShader(float4 a : POSITION, float4x4 m : TEXCOORD6) : POSITION { return mul(a, m); }",
         "Vertex input semantic 'TEXCOORD6' runs past the 16 attribute locations"},
        {"output that cannot reach the pixel stage", "vs_2_0",
         "struct O { float4 p : POSITION; float3 n : NORMAL; };\n"
         "O VertexShader(float4 a : POSITION) { O o; o.p = a; o.n = a.xyz; return o; }",
         "Vertex output semantic 'NORMAL'"},
        {"position that is not a float4", "vs_2_0",
         "float3 VertexShader(float4 a : POSITION) : POSITION { return a.xyz; }",
         "POSITION output must be a float4"},
        {"pixel input of the screen position", "ps_3_0",
         "float4 PixelShader(float2 p : VPOS) : COLOR { return p.xyxy; }", "Pixel input semantic 'VPOS'"},
        {"pixel output beyond the targets", "ps_2_0", "float4 PixelShader() : COLOR4 { return 1; }",
         "Pixel output semantic 'COLOR4'"},
    };
    for (const auto& c : cases)
    {
        const Result r = Compile(c.Source, c.Profile);
        EXPECT_FALSE(r.Ok) << c.Name;
        EXPECT_NE(r.Errors.find(c.Message), std::string::npos) << c.Name << ": " << r.Errors;
    }
}

// One source, both stages, written the way the game's shader files are.
const char* const kGameStyleSource = R"(
#include "common.hlsl"

float4x4 WorldViewProj : register(c0);
float4 LightDirection : register(c4);
float4 FogParams : register(c5);
sampler2D DiffuseMap : register(s0);

struct VS_OUTPUT
{
    float4 Position : POSITION;
    float2 Uv : TEXCOORD0;
    half4 Diffuse : COLOR0;
#ifdef LINEAR_FOG
    float Fog : FOG;
#endif
};

VS_OUTPUT VertexShader(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Position = mul(position, WorldViewProj);
    o.Uv = uv * UV_SCALE;
    o.Diffuse = saturate(dot(normal, -LightDirection.xyz)) * kAmbient;
#ifdef LINEAR_FOG
    o.Fog = saturate((FogParams.y - o.Position.z) * FogParams.x);
#endif
    return o;
}

half4 PixelShader(float2 uv : TEXCOORD0, half4 diffuse : COLOR0) : COLOR0
{
    half4 c = tex2D(DiffuseMap, uv) * diffuse;
#ifdef ALPHA_TEST
    clip(c.a - 0.5);
#endif
    return c;
}
)";

// common.hlsl includes consts.hlsl, so a shader that includes the first also tests nesting.
// kGameStyleSource needs both: UV_SCALE comes from the outer file and kAmbient from the inner one.
std::map<std::string, std::string> CommonIncludes()
{
    return {{"common.hlsl", "#include \"consts.hlsl\"\n#define UV_SCALE 2.0\n"},
            {"consts.hlsl", "static const half4 kAmbient = half4(0.25, 0.25, 0.25, 1);\n"}};
}

TEST(ShaderCompilerTest, MacrosAndIncludesReachTheCompiler)
{
    const auto files = CommonIncludes();
    std::vector<std::string> asked;
    const ShaderIncludeFunction include = [&](const std::string& name, std::string& text)
    {
        // Records each request, so the test can see that the nested include comes through the same
        // callback, after the file that asks for it.
        asked.push_back(name);
        const auto it = files.find(name);
        // Returning false reports the file as not found; IncludeFailures tests what the compiler
        // makes of that.
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    };
    // The engine's macro list: "PS", the shader-level macro, the record's
    // defines (an empty leading entry for a define string starting blank).
    const std::vector<ShaderMacro> macros = {
        {"PS", ""}, {"SHADER_2_0", ""}, {"", ""}, {"LINEAR_FOG", ""}, {"ALPHA_TEST", "1"}};
    const Result vs = Compile(kGameStyleSource, "vs_2_0", macros, include);
    ASSERT_TRUE(vs.Ok) << vs.Errors;
    // Checked before the second compile below, which shares the callback and would add its own
    // requests to the list.
    EXPECT_EQ(asked, (std::vector<std::string>{"common.hlsl", "consts.hlsl"}));
    // FogParams is read only inside the LINEAR_FOG block, so its presence in the table proves that
    // the macro was defined. It also shows that the empty entry ahead of it in the list neither
    // failed the compile nor ended the list.
    ASSERT_TRUE(FindConstant(vs.Shader, "FogParams")) << "LINEAR_FOG reached the source";
    Reflection fogged(vs.Shader);
    EXPECT_EQ(fogged.Locations(SPVC_RESOURCE_TYPE_STAGE_OUTPUT).count("@entryPointOutput.Fog"), 1u);

    const Result plain = Compile(kGameStyleSource, "vs_2_0", {{"PS", ""}}, include);
    ASSERT_TRUE(plain.Ok) << plain.Errors;
    // Without LINEAR_FOG the declaration is still in the source but nothing reads it, so it drops
    // out of the table.
    EXPECT_FALSE(FindConstant(plain.Shader, "FogParams"));
}

TEST(ShaderCompilerTest, MacroValuesAndBadMacros)
{
    const char* source = "float4 VertexShader(float4 p : POSITION) : POSITION { return p * SCALE; }";
    const Result ok = Compile(source, "vs_2_0", {{"SCALE", "(1.0 + 1.0)"}});
    EXPECT_TRUE(ok.Ok) << ok.Errors;
    // Defining a macro again, with another value or the same one, must not fail the compile. The
    // test does not check which value wins.
    const Result twice = Compile(source, "vs_2_0", {{"SCALE", "1.0"}, {"SCALE", "2.0"}, {"SCALE", "2.0"}});
    EXPECT_TRUE(twice.Ok) << twice.Errors;
    // Shows that the source really depends on the macro; otherwise the two successes above would
    // prove nothing.
    const Result missing = Compile(source, "vs_2_0");
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Errors.find("SCALE"), std::string::npos) << missing.Errors;

    // SCALE is undefined here, so this compile would fail in any case. The message is what shows
    // that the name was refused.
    const Result badName = Compile(source, "vs_2_0", {{"A-B", ""}});
    EXPECT_FALSE(badName.Ok);
    EXPECT_NE(badName.Errors.find("Invalid macro name 'A-B'"), std::string::npos) << badName.Errors;
    // A line break in the value would end the definition early and turn the rest into a directive
    // of its own, here a second #define.
    const Result twoLines = Compile(source, "vs_2_0", {{"SCALE", "1\n#define X"}});
    EXPECT_FALSE(twoLines.Ok);
    EXPECT_NE(twoLines.Errors.find("spans more than one line"), std::string::npos) << twoLines.Errors;
}

TEST(ShaderCompilerTest, IncludeFailures)
{
    int calls = 0;
    const ShaderIncludeFunction none = [&](const std::string&, std::string&)
    {
        ++calls;
        return false;
    };
    const char* source =
        "#include \"missing.hlsl\"\nfloat4 VertexShader(float4 p : POSITION) : POSITION { return p; }";
    // The callback says no, so the compile must fail, name the file in its message and have asked
    // exactly once.
    const Result missing = Compile(source, "vs_2_0", {}, none);
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Errors.find("missing.hlsl"), std::string::npos) << missing.Errors;
    EXPECT_EQ(calls, 1);

    // No callback is given here, and an include must then fail with the file name in the message,
    // just like a file that was not found.
    const Result noHandler = Compile(source, "vs_2_0");
    EXPECT_FALSE(noHandler.Ok);
    EXPECT_NE(noHandler.Errors.find("missing.hlsl"), std::string::npos) << noHandler.Errors;

    // A file that includes itself stops at the nesting limit.
    const ShaderIncludeFunction loop = [](const std::string&, std::string& text)
    {
        text = "#include \"self.hlsl\"\n";
        return true;
    };
    // The callback answers every request with another include of the same file, so the nesting
    // would never end by itself. The limit has to stop it and say so.
    const Result recursive =
        Compile("#include \"self.hlsl\"\nfloat4 VertexShader() : POSITION { return 0; }", "vs_2_0", {}, loop);
    EXPECT_FALSE(recursive.Ok);
    EXPECT_NE(recursive.Errors.find("nesting"), std::string::npos) << recursive.Errors;
}

TEST(ShaderCompilerTest, CompilerErrorsComeBackAsText)
{
    CompiledShader shader;
    std::string errors;
    EXPECT_FALSE(CompileShader("float4 VertexShader(float4 p : POSITION) : POSITION\n{\n  return p +;\n}\n",
                               {}, {}, "VertexShader", "vs_2_0", shader, errors));
    EXPECT_NE(errors.find("ERROR"), std::string::npos) << errors;
    // The stray "+;" is on the third line of the source. Whatever the compiler puts in front of
    // the text must not shift the line numbers in its messages.
    EXPECT_NE(errors.find(":3:"), std::string::npos) << "line of the error: " << errors;
    // A failed compile leaves no SPIR-V behind in a shader that started out empty.
    EXPECT_TRUE(shader.Spirv.empty());

    EXPECT_FALSE(CompileShader("float4 Other(float4 p : POSITION) : POSITION { return p; }", {}, {},
                               "VertexShader", "vs_2_0", shader, errors));
    EXPECT_NE(errors.find("Entry point 'VertexShader' not found"), std::string::npos) << errors;

    // An unnamed entry point parameter would crash the front end.
    EXPECT_FALSE(CompileShader("float4 VertexShader(float4 : POSITION) : POSITION { return 0; }", {}, {},
                               "VertexShader", "vs_2_0", shader, errors));
    EXPECT_NE(errors.find("A parameter of entry point 'VertexShader' has no name"), std::string::npos)
        << errors;
    // The check for unnamed parameters applies to the requested entry point alone: PixelShader has
    // an unnamed one and is not compiled here. A lone void must also count as an empty list, not
    // as a parameter without a name.
    EXPECT_TRUE(
        CompileShader("float4 VertexShader(void) : POSITION { return 0; }\n"
                      "float4 PixelShader(in matrix<float, 4, 4> m : TEXCOORD0, float4 : COLOR) : COLOR\n"
                      "{ return m[0]; }",
                      {}, {}, "VertexShader", "vs_2_0", shader, errors))
        << errors;

    EXPECT_FALSE(CompileShader("float4 VertexShader() : POSITION { return 0; }", {}, {}, "Vertex Shader",
                               "vs_2_0", shader, errors));
    EXPECT_NE(errors.find("Invalid entry point name"), std::string::npos) << errors;
}

// Found by fuzzing: brackets that do not pair up crash the front end (the
// first source, in a function that is not the entry point); they are
// refused before it sees them.
TEST(ShaderCompilerTest, UnpairedBracketsAreRefused)
{
    // Pairs are matched by kind and order, not just counted. In the first row the ')' arrives
    // while '[' is the innermost open bracket, so it is reported as unbalanced. The second row
    // ends with a '{' still open, and the third has one '}' too many.
    const struct
    {
        const char* Source;
        const char* Message;
    } cases[] = {
        {"float4 V(float4 pos[tion : POSITION) : POSITION\n{\n   return position;\n}\n"
         "float4 PixelShader() : COLOR { return 0; }\n",
         "Unbalanced ')'"},
        {"float4 PixelShader() : COLOR { return 0; ", "Unclosed '{'"},
        {"float4 PixelShader() : COLOR { return 0; }}", "Unbalanced '}'"},
    };
    for (const auto& c : cases)
    {
        CompiledShader shader;
        std::string errors;
        EXPECT_FALSE(CompileShader(c.Source, {}, {}, "PixelShader", "ps_2_0", shader, errors)) << c.Source;
        EXPECT_NE(errors.find(c.Message), std::string::npos) << c.Source << " -> " << errors;
    }
}

TEST(ShaderCompilerTest, PairTranslatesToGlsl450)
{
    const auto files = CommonIncludes();
    const ShaderIncludeFunction include = [&](const std::string& name, std::string& text)
    {
        const auto it = files.find(name);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    };
    // LINEAR_FOG is left out, so the vertex outputs are the position plus the two varyings that
    // PixelShader reads. Both stages get the same macros and includes, as a linked pair needs.
    const std::vector<ShaderMacro> macros = {{"PS", ""}, {"SHADER_2_0", ""}, {"ALPHA_TEST", ""}};
    const Result vs = Compile(kGameStyleSource, "vs_2_0", macros, include);
    const Result ps = Compile(kGameStyleSource, "ps_2_0", macros, include);
    ASSERT_TRUE(vs.Ok) << vs.Errors;
    ASSERT_TRUE(ps.Ok) << ps.Errors;

    Reflection vsReflection(vs.Shader);
    const std::string vertex = vsReflection.Glsl();
    ASSERT_FALSE(vertex.empty()) << vsReflection.Error();
    EXPECT_NE(vertex.find("#version 450"), std::string::npos) << vertex;
    EXPECT_NE(vertex.find("uniform VertexConstants"), std::string::npos) << vertex;
    // The matrix says row_major although the HLSL uses the default column order: HLSL rows
    // correspond to GLSL columns, so the layout name flips while the bytes in the registers stay
    // the same.
    EXPECT_NE(vertex.find("layout(row_major) mat4 WorldViewProj;"), std::string::npos) << vertex;
    EXPECT_NE(vertex.find("vec4 LightDirection;"), std::string::npos) << vertex;
    EXPECT_NE(vertex.find("gl_Position"), std::string::npos) << vertex;
    // Varyings are float4 on both sides (OpenGL links only equal types).
    EXPECT_NE(vertex.find("layout(location = 2) out vec4"), std::string::npos) << vertex;
    // The two components of Uv are filled up to a vec4 with 0 and 1. The 2.0 is UV_SCALE, so this
    // line also shows that the included macro was applied.
    EXPECT_NE(vertex.find("vec4(uv * 2.0, 0.0, 1.0)"), std::string::npos) << vertex;
    EXPECT_EQ(vertex.find("hlsl"), std::string::npos) << "no HLSL annotations remain: " << vertex;

    Reflection psReflection(ps.Shader);
    const std::string pixel = psReflection.Glsl();
    ASSERT_FALSE(pixel.empty()) << psReflection.Error();
    EXPECT_NE(pixel.find("layout(binding = 0) uniform sampler2D ps_DiffuseMap;"), std::string::npos) << pixel;
    // Location 2 is also what the vertex text declares as an output, with the same vec4 type, so
    // the two stages link there.
    EXPECT_NE(pixel.find("layout(location = 2) in vec4"), std::string::npos) << pixel;
    // The shader asked for a float2, so it takes the first two components back out of the widened
    // varying.
    EXPECT_NE(pixel.find("uv.xy"), std::string::npos) << pixel;
    EXPECT_NE(pixel.find("layout(location = 0) out vec4"), std::string::npos) << pixel;
    EXPECT_NE(pixel.find("discard"), std::string::npos) << "clip() survives: " << pixel;
    // This stage reads a sampler but no float constant, and an empty block must not be declared
    // for it.
    EXPECT_EQ(pixel.find("uniform PixelConstants"), std::string::npos) << "no constants, no block: " << pixel;
}
} // namespace
