/*
 * Turns SPIR-V shaders into GLSL text and fits a vertex and a pixel shader together so that their
 * interfaces match. TranslateShader has SPIRV-Cross generate the body, names stage variables by
 * location, records their component counts and renames main to tess_main; the built-in shaders are
 * written by hand in the same form. The Assemble functions then insert the tess_Fixed block and
 * append a new main that calls tess_main and adds the fixed-function steps around it.
 * AssemblePixelSource also reads the vertex text's Outputs, so a pixel source belongs to the
 * vertex shader it was assembled with.
 */
#include "platform/gl/GLShaderText.h"

#include <cstdio>
#include <exception>
#include <spirv_cross_c.h>

namespace Platform::GL
{
namespace
{
const uint32 kFogLocation = uint32(VaryingLocation(DECLUSAGE_FOG, 0));

// Both stages get this same block. Under std140 each member takes 16 bytes, so the offsets run
// from 0 to 80 and the block has 96 bytes; the buffer that fills it must keep this order. In
// tess_State, x is the alpha comparison, y its reference, z switches fog on, and w holds flags:
// bit 1 for pre-transformed vertices, bit 2 for texturing in the built-in pixel shader.
const char* const kFixedBlockText = "layout(binding = 2, std140) uniform tess_Fixed\n"
                                    "{\n"
                                    "    vec4 tess_ViewportRect;\n"
                                    "    vec4 tess_DepthRange;\n"
                                    "    vec4 tess_PixelOffset;\n"
                                    "    vec4 tess_FogColor;\n"
                                    "    ivec4 tess_State;\n"
                                    "    vec4 tess_ClipPlane0;\n"
                                    "};\n\n";

// Compares whole steps from 0 to 255, so the reference in tess_State.y must be on that scale. An
// alpha of 0.5 becomes floor(127.5 + 0.5) = 128 and equals a reference of 128. Values outside 1 to
// 7 let the pixel pass.
const char* const kAlphaTestText = "bool tess_AlphaPass(float alpha)\n"
                                   "{\n"
                                   "    int a = int(floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5));\n"
                                   "    int r = tess_State.y;\n"
                                   "    switch (tess_State.x)\n"
                                   "    {\n"
                                   "    case 1: return false;\n"
                                   "    case 2: return a < r;\n"
                                   "    case 3: return a == r;\n"
                                   "    case 4: return a <= r;\n"
                                   "    case 5: return a > r;\n"
                                   "    case 6: return a != r;\n"
                                   "    case 7: return a >= r;\n"
                                   "    default: return true;\n"
                                   "    }\n"
                                   "}\n\n";

std::string Num(uint32 v)
{
    return std::to_string(v);
}

// Expects 1 to 4 components. Callers sort out a count of 0 beforehand, since it would give the
// invalid name "vec0".
std::string TypeName(uint32 components)
{
    return components == 1 ? "float" : "vec" + Num(components);
}

// A value of `from` components as one of `to` components: extra components
// are 0, and 1 in w.
std::string Convert(const std::string& value, uint32 from, uint32 to)
{
    if (from == to)
        return value;
    // Indexed by the target size: cutting v from 4 components to 2 gives "v.xy".
    static const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz", ".xyzw"};
    if (to < from)
        return value + kSwizzles[to];
    // Component 3 is w, hence the 1.0 there. Widening v from 2 to 4 gives "vec4(v, 0.0, 1.0)", and
    // from 1 to 3 "vec3(v, 0.0, 0.0)".
    std::string s = TypeName(to) + "(" + value;
    for (uint32 i = from; i < to; ++i)
        s += i == 3 ? ", 1.0" : ", 0.0";
    return s + ")";
}

const GGLVarying* FindVarying(const std::vector<GGLVarying>& list, uint32 location)
{
    for (const GGLVarying& v : list)
        if (v.Location == location)
            return &v;
    return nullptr;
}

// The text can't simply go in front of the body, because #version must stay first. Just before
// tess_main, it follows the body's header and is still declared before the code that uses it. This
// relies on the exact spelling that Translate and the built-in shaders write; without it the text
// goes to the end.
std::string InsertBeforeMain(const std::string& body, const std::string& text)
{
    size_t at = body.find("void tess_main()");
    if (at == std::string::npos)
        return body + "\n" + text;
    return body.substr(0, at) + text + body.substr(at);
}

GGLShaderText MakeBuiltinVertex()
{
    GGLShaderText t;
    t.Vertex = true;
    std::string s = "#version 450\n\n";
    s += "layout(location = 0) in vec4 tess_attr_0;\n";
    s += "layout(location = 4) in vec4 tess_attr_4;\n";
    s += "layout(location = 5) in vec4 tess_attr_5;\n";
    for (uint32 i = 0; i < 8; ++i)
        s += "layout(location = " + Num(8 + i) + ") in vec4 tess_attr_" + Num(8 + i) + ";\n";
    const uint32 color0 = uint32(VaryingLocation(DECLUSAGE_COLOR, 0));
    const uint32 color1 = uint32(VaryingLocation(DECLUSAGE_COLOR, 1));
    std::string code;
    // Keeps three things in step for each output: its declaration, its assignment inside
    // tess_main, and the Outputs entry that AssemblePixelSource matches against. The assignments
    // are gathered apart because the declarations must all come before the function.
    auto output = [&](uint32 location, const std::string& value)
    {
        s += "layout(location = " + Num(location) + ") out vec4 tess_out_" + Num(location) + ";\n";
        code += "    tess_out_" + Num(location) + " = " + value + ";\n";
        t.Outputs.push_back(GGLVarying{location, 4});
    };
    output(color0, "tess_attr_4");
    output(color1, "tess_attr_5");
    for (uint32 i = 0; i < 8; ++i)
        output(uint32(VaryingLocation(DECLUSAGE_TEXCOORD, i)), "tess_attr_" + Num(8 + i));
    // Without a vertex shader the fog factor is the specular alpha.
    output(kFogLocation, "vec4(tess_attr_5.w, 0.0, 0.0, 1.0)");
    s += "\nvoid tess_main()\n{\n";
    // A pre-transformed vertex carries 1/w, so w is recovered and multiplied back in. The
    // hardware's division then returns the wanted position, while varyings are still interpolated
    // with perspective. In a 640 by 480 viewport at 0, 0, the pixel (320, 240) maps to (0, 0) and
    // (0, 0) to (-1, 1), since y points down in pixels. Zero w and an empty depth range are caught
    // before the divisions.
    s += "    vec4 p = tess_attr_0;\n"
         "    if ((tess_State.w & 1) != 0)\n"
         "    {\n"
         "        // Pre-transformed: pixels of the target, depth as given, 1/w.\n"
         "        float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
         "        vec2 ndc = vec2((p.x - tess_ViewportRect.x) / tess_ViewportRect.z * 2.0 - 1.0,\n"
         "                        1.0 - (p.y - tess_ViewportRect.y) / tess_ViewportRect.w * 2.0);\n"
         "        float range = tess_DepthRange.y - tess_DepthRange.x;\n"
         "        float z = range != 0.0 ? (p.z - tess_DepthRange.x) / range : 0.0;\n"
         "        gl_Position = vec4(ndc, z, 1.0) * w;\n"
         "    }\n"
         "    else\n"
         "        gl_Position = p;\n";
    s += code + "}\n";
    t.Body = s;
    return t;
}

// Passes on the first colour, multiplied by texture 0 if tess_State.w has bit 2 set. Its single
// output is tess_color_0 with four components, the form that AssemblePixelSource needs to add fog
// and the alpha test.
GGLShaderText MakeBuiltinPixel()
{
    GGLShaderText t;
    t.Vertex = false;
    const uint32 color0 = uint32(VaryingLocation(DECLUSAGE_COLOR, 0));
    const uint32 tex0 = uint32(VaryingLocation(DECLUSAGE_TEXCOORD, 0));
    std::string s = "#version 450\n\n";
    s += "layout(location = " + Num(color0) + ") in vec4 tess_in_" + Num(color0) + ";\n";
    s += "layout(location = " + Num(tex0) + ") in vec4 tess_in_" + Num(tex0) + ";\n";
    s += "layout(binding = 0) uniform sampler2D tess_Texture0;\n";
    s += "layout(location = 0) out vec4 tess_color_0;\n\n";
    s += "void tess_main()\n{\n";
    s += "    vec4 c = tess_in_" + Num(color0) + ";\n";
    s += "    if ((tess_State.w & 2) != 0)\n";
    s += "        c *= texture(tess_Texture0, tess_in_" + Num(tex0) + ".xy);\n";
    s += "    tess_color_0 = c;\n}\n";
    t.Body = s;
    t.Inputs = {GGLVarying{color0, 4}, GGLVarying{tex0, 4}};
    t.Outputs = {GGLVarying{0, 4}};
    return t;
}

// The context owns what SPIRV-Cross allocates from it, including the parsed module, the compiler,
// resource lists and returned strings. Destroying it on scope exit covers early returns and
// exceptions, but results must be copied out before then.
struct GContext
{
    spvc_context Context = nullptr;
    ~GContext()
    {
        if (Context != nullptr)
            spvc_context_destroy(Context);
    }
};

// Gives 0 for whatever isn't a plain float or float vector, such as integers, matrices and arrays.
// AssemblePixelSource takes 0 as a sign not to convert the variable.
uint32 FloatComponents(spvc_compiler compiler, spvc_type_id typeId)
{
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    if (type == nullptr || spvc_type_get_basetype(type) != SPVC_BASETYPE_FP32 ||
        spvc_type_get_columns(type) != 1 || spvc_type_get_num_array_dimensions(type) != 0)
        return 0;
    unsigned n = spvc_type_get_vector_size(type);
    return n >= 1 && n <= 4 ? n : 0;
}

bool ResourceList(spvc_resources resources, spvc_resource_type type, const spvc_reflected_resource*& list,
                  size_t& count)
{
    return spvc_resources_get_resource_list_for_type(resources, type, &list, &count) == SPVC_SUCCESS;
}
} // namespace

// Built on the first call and kept for the rest of the program, so callers may hold the reference.
const GGLShaderText& BuiltinVertexShader()
{
    static const GGLShaderText text = MakeBuiltinVertex();
    return text;
}

const GGLShaderText& BuiltinPixelShader()
{
    static const GGLShaderText text = MakeBuiltinPixel();
    return text;
}

namespace
{
// Fills out step by step, so after a failure it can be half complete; TranslateShader clears it.
// It may also throw, so it should be called through that wrapper.
bool Translate(const CompiledShader& shader, GGLShaderText& out, std::string& error)
{
    const bool vertex = shader.Stage == ShaderStage::Vertex;
    out.Vertex = vertex;
    // Pixel shaders from model 3.0 on compute fog themselves. For example, version 0x0200 gets fog
    // added in AssemblePixelSource and 0x0300 doesn't.
    out.AppliesFog = !vertex && shader.Version < 0x0300;

    GContext context;
    if (spvc_context_create(&context.Context) != SPVC_SUCCESS)
    {
        error = "SPIRV-Cross: no context";
        return false;
    }
    spvc_context ctx = context.Context;
    // Returns false so that a failing step can report and leave in one statement. It adds
    // SPIRV-Cross's own message when there is one.
    auto fail = [&](const char* what)
    {
        const char* detail = spvc_context_get_last_error_string(ctx);
        error = std::string(what) + (detail && *detail ? std::string(": ") + detail : std::string());
        return false;
    };

    spvc_parsed_ir ir = nullptr;
    // The length is a count of 32-bit words, not bytes.
    if (spvc_context_parse_spirv(ctx, shader.Spirv.data(), shader.Spirv.size(), &ir) != SPVC_SUCCESS)
        return fail("SPIR-V module not readable");
    spvc_compiler compiler = nullptr;
    // The compiler takes over the parsed module, so ir must not be used after this call.
    if (spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return fail("SPIR-V module not translatable");
    // The entry point must be in the module with the shader's stage.
    const SpvExecutionModel model = vertex ? SpvExecutionModelVertex : SpvExecutionModelFragment;
    const spvc_entry_point* entries = nullptr;
    size_t entryCount = 0;
    if (spvc_compiler_get_entry_points(compiler, &entries, &entryCount) != SPVC_SUCCESS)
        return fail("entry points");
    const char* entry = nullptr;
    // An empty name in the shader accepts the first entry point of the right stage; otherwise
    // stage and name must both match.
    for (size_t i = 0; i < entryCount; ++i)
        if (entries[i].execution_model == model &&
            (shader.EntryPoint.empty() || shader.EntryPoint == entries[i].name))
        {
            entry = entries[i].name;
            break;
        }
    if (entry == nullptr)
    {
        error = "the module has no " + std::string(vertex ? "vertex" : "pixel") + " entry point '" +
                shader.EntryPoint + "'";
        return false;
    }
    if (spvc_compiler_set_entry_point(compiler, entry, model) != SPVC_SUCCESS)
        return fail("entry point");

    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return fail("SPIRV-Cross options");
    // The same GLSL version as the built-in shaders, since either kind can be paired with the
    // other. With Vulkan semantics off the output is for OpenGL, which has no separate texture and
    // sampler variables, hence the combining step below.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);

    // Separate textures and samplers (if any) become combined samplers at
    // the texture's unit.
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return fail("combined samplers");
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    // A combined sampler is a new variable without a binding of its own. It takes the image's, and
    // the sampler's is dropped: a texture at 3 used with a sampler at 7 ends up at unit 3.
    for (size_t i = 0; i < combinedCount; ++i)
    {
        unsigned binding = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
        spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding, binding);
    }

    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return fail("shader resources");
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    char name[32];

    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, list, count))
        return fail("stage inputs");
    // Naming inputs by location makes their declarations predictable: AssemblePixelSource finds
    // the pixel input at location 9 by looking for tess_in_9.
    for (size_t i = 0; i < count; ++i)
    {
        unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
        std::snprintf(name, sizeof(name), vertex ? "tess_attr_%u" : "tess_in_%u", location);
        spvc_compiler_set_name(compiler, list[i].id, name);
        out.Inputs.push_back(GGLVarying{location, FloatComponents(compiler, list[i].type_id)});
    }
    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, list, count))
        return fail("stage outputs");
    // Vertex outputs and pixel inputs have different names but link by their location. The
    // appended pixel main relies on the name tess_color_0.
    for (size_t i = 0; i < count; ++i)
    {
        unsigned location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
        std::snprintf(name, sizeof(name), vertex ? "tess_out_%u" : "tess_color_%u", location);
        spvc_compiler_set_name(compiler, list[i].id, name);
        out.Outputs.push_back(GGLVarying{location, FloatComponents(compiler, list[i].type_id)});
    }

    if (!ResourceList(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, list, count))
        return fail("uniform blocks");
    const uint32 expected = vertex ? kVertexConstantBinding : kPixelConstantBinding;
    // A shader without constants has no block, which is fine. The tess_Fixed block isn't counted,
    // as it is inserted later, during assembly.
    if (count > 1)
    {
        error = "more than one uniform block";
        return false;
    }
    if (count == 1)
    {
        unsigned binding = spvc_compiler_get_decoration(compiler, list[0].id, SpvDecorationBinding);
        if (binding != expected)
        {
            error = "the constant block is not at the stage's binding";
            return false;
        }
        size_t size = 0;
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[0].base_type_id);
        if (spvc_compiler_get_declared_struct_size(compiler, type, &size) != SPVC_SUCCESS)
            return fail("constant block size");
        const uint32 registers = vertex ? 256 : 224;
        // A register is one vec4 of 16 bytes, so the limits are 4096 bytes for vertex and 3584 for
        // pixel shaders.
        if (size > registers * 16)
        {
            error = "the constant block is larger than the register file";
            return false;
        }
        // Rounded up to whole registers: 20 bytes become 35 / 16 * 16 = 32.
        out.ConstantBytes = uint32((size + 15) / 16 * 16);
    }
    if (ResourceList(resources, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, list, count) && count > 0)
    {
        error = "storage buffers are not part of the shader model";
        return false;
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || source == nullptr)
        return fail("GLSL generation");
    // Copies the text, which belongs to the context and goes away with it.
    out.Body = source;
    size_t at = out.Body.find("void main()");
    if (at == std::string::npos)
    {
        error = "no main in the generated GLSL";
        return false;
    }
    // 11 is the length of "void main()". The rename frees the name main for the function that
    // assembly appends.
    out.Body.replace(at, 11, "void tess_main()");
    return true;
}
} // namespace

bool TranslateShader(const CompiledShader& shader, GGLShaderText& out, std::string& error)
{
    // Cleared here and again after a failure, so the caller gets either a complete result or an
    // empty one, with no leftovers from an earlier shader.
    out = GGLShaderText{};
    // Some calls of the translator's C interface let its exceptions through.
    try
    {
        if (Translate(shader, out, error))
            return true;
    }
    catch (const std::exception& e)
    {
        error = std::string("SPIR-V module not translatable: ") + e.what();
    }
    catch (...)
    {
        error = "SPIR-V module not translatable";
    }
    out = GGLShaderText{};
    return false;
}

std::string AssembleVertexSource(const GGLShaderText& vertex)
{
    std::string s = InsertBeforeMain(vertex.Body, kFixedBlockText);
    // The clip distance is taken before the offset, so shifting the picture doesn't move the clip
    // plane. The offset is scaled by w because the later division takes it out again: 0.001 at w =
    // 4 adds 0.004, which ends as 0.001 for any depth.
    s += "\nvoid main()\n"
         "{\n"
         "    tess_main();\n"
         "    gl_ClipDistance[0] = dot(gl_Position, tess_ClipPlane0);\n"
         "    gl_Position.xy += tess_PixelOffset.xy * gl_Position.w;\n"
         "}\n";
    return s;
}

// Stages must agree on the type at a shared location. A pixel input that differs from the vertex
// output is turned into an ordinary global of the same name, which the new main fills before
// tess_main runs, so the body needs no change.
std::string AssemblePixelSource(const GGLShaderText& pixel, const GGLShaderText& vertex, bool alphaTested)
{
    // Split into lines so that input declarations can be replaced whole.
    std::vector<std::string> lines;
    // The condition includes the end position so that text ending in a newline yields a last empty
    // line. Joining the lines again below then restores the body exactly.
    for (size_t start = 0; start <= pixel.Body.size();)
    {
        size_t end = pixel.Body.find('\n', start);
        if (end == std::string::npos)
            end = pixel.Body.size();
        lines.push_back(pixel.Body.substr(start, end - start));
        start = end + 1;
    }

    std::string assignments;
    bool readsFog = false;
    uint32 fogComponents = 0;
    for (const GGLVarying& in : pixel.Inputs)
    {
        // Noted before the checks that skip an input, because the fog choice below must know of it
        // even when it needs no conversion.
        if (in.Location == kFogLocation)
        {
            readsFog = in.Components > 0;
            fogComponents = in.Components;
        }
        if (in.Components == 0)
            continue;
        const GGLVarying* out = FindVarying(vertex.Outputs, in.Location);
        if (out != nullptr && out->Components == in.Components)
            continue;
        const std::string name = "tess_in_" + Num(in.Location);
        // The leading blank and the semicolon make the match exact: looking for tess_in_1 doesn't
        // hit tess_in_11.
        const std::string tail = " " + name + ";";
        for (std::string& line : lines)
        {
            if (line.compare(0, 7, "layout(") != 0 || line.size() < tail.size() ||
                line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            size_t inPos = line.find(" in ");
            if (inPos == std::string::npos)
                break;
            if (out != nullptr && out->Components > 0)
            {
                const std::string vary = "tess_vary_" + Num(in.Location);
                // Text before " in " is kept, and with it the location and interpolation
                // qualifiers. If the vertex shader writes a vec2 at 9 and the pixel shader reads a
                // vec4, the result is an input vec2 tess_vary_9, a global vec4 tess_in_9, and the
                // assignment vec4(tess_vary_9, 0.0, 1.0).
                line = line.substr(0, inPos) + " in " + TypeName(out->Components) + " " + vary + ";\n" +
                       TypeName(in.Components) + " " + name + ";";
                assignments += "    " + name + " = " + Convert(vary, out->Components, in.Components) + ";\n";
            }
            else
            {
                // No usable vertex output feeds this input, so it stops being an input and gets
                // the default 0, 0, 0, 1 cut to its size; a vec2 becomes 0, 0.
                line = TypeName(in.Components) + " " + name + ";";
                assignments +=
                    "    " + name + " = " + Convert("vec4(0.0, 0.0, 0.0, 1.0)", 4, in.Components) + ";\n";
            }
            break;
        }
    }
    std::string body;
    for (size_t i = 0; i < lines.size(); ++i)
        body += lines[i] + (i + 1 < lines.size() ? "\n" : "");

    // The block comes first because the alpha function reads tess_State from it.
    std::string prelude = kFixedBlockText;
    if (alphaTested)
        prelude += kAlphaTestText;
    // A factor of 1 leaves the colour unfogged and is used when neither stage offers a fog value.
    std::string fog = "1.0";
    if (pixel.AppliesFog)
    {
        // If the pixel shader reads fog, its own variable is used, since a second input at that
        // location would clash. Otherwise the vertex shader's fog output is declared as an extra
        // input.
        if (readsFog)
            fog = fogComponents == 1 ? "tess_in_" + Num(kFogLocation) : "tess_in_" + Num(kFogLocation) + ".x";
        else if (const GGLVarying* out = FindVarying(vertex.Outputs, kFogLocation);
                 out && out->Components > 0)
        {
            prelude += "layout(location = " + Num(kFogLocation) + ") in " + TypeName(out->Components) +
                       " tess_fog_in;\n\n";
            fog = out->Components == 1 ? "tess_fog_in" : "tess_fog_in.x";
        }
    }
    std::string s = InsertBeforeMain(body, prelude);
    s += "\nvoid main()\n{\n" + assignments + "    tess_main();\n";
    // Fog and alpha test need a colour at location 0 with an alpha component; for other outputs
    // main just calls tess_main.
    const GGLVarying* color = FindVarying(pixel.Outputs, 0);
    if (color != nullptr && color->Components == 4)
    {
        // The factor is the share of the shader's colour: 0.25 gives a quarter of it and three
        // quarters fog. Alpha isn't changed, so the test below sees the shader's own value.
        if (pixel.AppliesFog)
            s += "    if (tess_State.z != 0)\n"
                 "        tess_color_0.rgb = mix(tess_FogColor.rgb, tess_color_0.rgb, clamp(" +
                 fog + ", 0.0, 1.0));\n";
        // tess_State.x = 0 turns the test off at draw time. Sources assembled without it contain
        // no added discard, which can otherwise keep the GPU from testing depth early.
        if (alphaTested)
            s += "    if (tess_State.x != 0 && !tess_AlphaPass(tess_color_0.a))\n"
                 "        discard;\n";
    }
    s += "}\n";
    return s;
}
} // namespace Platform::GL
