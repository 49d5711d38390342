/*
 * Builds the list of shader variants and turns a variant's source into compiled code.
 * GetShaderTableRows describes each family of variants as a row of option lists, and two paths
 * read a row: RowWalker visits its combinations in turn for EnumerateShaderTable, while GetDefines
 * works out a single one from its flat index. Both go through AppendEntry and must agree on index
 * order, since the index also picks the handle's slot. ParseShaderDefines splits the define string
 * again when CompileShaderSource builds the macro list. Nothing here keeps state between calls.
 */
#include "engine/render/Shader.h"

#include <cstring>

#include "core/base/Memory.h"
#include "core/io/FileSystem.h"
#include "platform/ShaderAsm.h"

// --- Define strings ---------------------------------------------------------------

std::vector<Platform::ShaderMacro> ParseShaderDefines(const char* defines)
{
    std::vector<Platform::ShaderMacro> macros;
    if (defines == nullptr || *defines == 0)
        return macros;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const char* p = defines;
    // Each pass consumes at least one character: a word, or the blanks that end the word scan at
    // once. Blanks at the end are skipped before the loop tests again, so "A B=2 " gives A and B
    // with the value 2, and no empty macro at the back.
    while (*p != 0 && *p != '\r' && *p != '\n')
    {
        const char* start = p;
        while (*p != 0 && !isBlank(*p) && *p != '\r' && *p != '\n')
            ++p;
        const std::string field(start, size_t(p - start));
        // The first equals sign splits the field, so "A=B=C" is the name A with the value "B=C".
        const size_t equals = field.find('=');
        if (equals == std::string::npos)
            macros.push_back({field, std::string()});
        else
            macros.push_back({field.substr(0, equals), field.substr(equals + 1)});
        // A run of blanks counts as one separator. Stacked rows rely on this: the WaterPS record
        // at index 1 without a prefix has three blanks before CLOUD_SHADOW, which parse as one
        // empty macro followed by CLOUD_SHADOW.
        while (isBlank(*p))
            ++p;
    }
    return macros;
}

namespace GShaderOptions
{
// The position of an entry is its index in the matching GShaderTable dimension, and the list must
// be as long as that dimension. Reordering a list gives other variants to code that indexes the
// table; adding an entry means resizing each member that uses the list.
const char* const Shadow[2] = {"", "SHADOW"};
// An entry may hold several words, which become separate macros: index 2 defines both UNDERWATER
// and CAUSTICS.
const char* const Underwater[3] = {"", "UNDERWATER", "UNDERWATER CAUSTICS"};
const char* const Cloud[2] = {"", "CLOUD_SHADOW"};
const char* const Gradients[2] = {"", "TRUE_GRADIENTS"};
const char* const VertexColour[2] = {"", "PER_VERTEX_DIFFUSE_COLOR"};
const char* const Fog[3] = {"", "LINEAR_FOG", "SELECTION_FOG"};
// Shares its first two entries with Fog but has no SELECTION_FOG, so the fog dimension of the rows
// that use it is two wide instead of three.
const char* const LinearFog[2] = {"", "LINEAR_FOG"};
const char* const TextureTransform[2] = {"", "TEXTURE_TRANSFORM"};
const char* const Deformation[5] = {"", "SKINNING", "SKINNING SKINNING1", "TWEENING", "TWEENING TWEENING3"};
const char* const ProjectedSpot[2] = {"", "PROJECTED_SPOT_LIGHT"};
const char* const ParcelFade[2] = {"", "PARCELFADE"};
const char* const UnitPass[2] = {"", "UNITPASS_INVZCOMP"};
// There is no empty entry, so a row with this dimension always names a light. Indices 0 and 1 are
// the directional light without and with SHADOW. From 2 on, three light types follow with three
// attenuations each, so the index is 2 + 3 * type + attenuation: PROJECTED_SPOT_LIGHT with
// ATTENUATION_INVERSE is 2 + 3 * 2 + 1 = 9.
const char* const Light[11] = {"SKYLIGHT DIRECTIONAL_LIGHT",
                               "SKYLIGHT DIRECTIONAL_LIGHT SHADOW",
                               "POINT_LIGHT ATTENUATION_CONSTANT",
                               "POINT_LIGHT ATTENUATION_INVERSE",
                               "POINT_LIGHT ATTENUATION_INVERSE_SQUARE",
                               "SPOT_LIGHT ATTENUATION_CONSTANT",
                               "SPOT_LIGHT ATTENUATION_INVERSE",
                               "SPOT_LIGHT ATTENUATION_INVERSE_SQUARE",
                               "PROJECTED_SPOT_LIGHT ATTENUATION_CONSTANT",
                               "PROJECTED_SPOT_LIGHT ATTENUATION_INVERSE",
                               "PROJECTED_SPOT_LIGHT ATTENUATION_INVERSE_SQUARE"};
const char* const Diffuse[4] = {"", "DIFF", "DIFF OPACITY", "DIFF MULTI_COLOR"};
const char* const SpecularMap[5] = {"", "SPEC", "SPEC GLOSS", "SPEC REFLECT", "SPEC GLOSS REFLECT"};
const char* const NormalMap[4] = {"", "NORM NORM_DXT5", "NORM", "NORM OFFSET"};
const char* const SelfIllumination[3] = {"", "SELF_ILLUMINATION", "REFRACT"};
const char* const AlphaTest[2] = {"", "ALPHA_TEST"};
const char* const Texcoords[2] = {"", "TEXCOORDS"};
const char* const Refraction[3] = {"", "WATER_REFRACTION_LOW", "WATER_REFRACTION"};
const char* const Specular[2] = {"", "SPECULAR"};
const char* const Texture[3] = {"", "TEXTURE", "TEXTURE TEXTURE_TRANSFORM"};
const char* const Particle[5] = {"PARTICLE_SPRITE", "PARTICLE_CLOUD", "PARTICLE_BILLBOARD", "PARTICLE_TRAIL",
                                 "PARTICLE_TAPE"};
const char* const Volumetric[2] = {"", "VOLUMETRIC_RENDERING"};
const char* const CameraFade[2] = {"", "CAMERA_ANGLE_FADEOUT"};
const char* const Occlusion[2] = {"", "FLARE_OCCLUSION"};
const char* const Instancing[2] = {"", "INSTANCING"};
} // namespace GShaderOptions

// --- The table's rows ---------------------------------------------------------------

namespace
{
using Dimension = GShaderTableRow::Dimension;
using Joining = GShaderTableRow::Joining;

// Taking the array by reference lets N be deduced, so the count cannot drift from the list. The
// Dimension keeps a pointer to the array, which must therefore outlive the row, as the constant
// lists here do.
template <int N> Dimension Dim(const char* const (&entries)[N])
{
    return {entries, N};
}

// Separators are added for empty entries too. The entries "" and "LINEAR_FOG" become " LINEAR_FOG"
// when Joined, " LINEAR_FOG " when Stacked and "LINEAR_FOG" when Concatenated. Both the walker and
// GetDefines use this function, so a record gets the same string either way.
void AppendEntry(std::string& out, Joining joining, size_t level, const char* entry)
{
    if (joining == Joining::Joined && level > 0)
        out += ' ';
    out += entry;
    if (joining == Joining::Stacked)
        out += ' ';
}

// Walks every combination of a row, the last dimension fastest. The define
// string is built in one buffer: each level appends its word and cuts back
// to the saved length, so no string is made per combination.
class RowWalker
{
public:
    // The constructor does the whole walk, so a walker can be a temporary that is finished when
    // its expression ends. The row and the callback are held by reference and must live that long.
    RowWalker(const GShaderTableRow& row, uint32* slots,
              const std::function<void(const GShaderRecordDesc&, uint32*)>& visit)
        : Row(row)
        , Slots(slots)
        , Visit(visit)
    {
        Desc.Member = row.Member;
        Desc.Vertex = row.Vertex;
        Desc.File = row.File;
        // The prefix stays at the front for the whole walk, because Walk never cuts the buffer
        // below the length it found on entry.
        Buffer = row.Prefix;
        Walk(0);
    }

private:
    void Walk(size_t level)
    {
        // A row without dimensions gets here on the first call and so yields exactly one record.
        if (level == Row.Dims.size())
        {
            // Points into Buffer, which the next combination changes. A callback that keeps the
            // string must copy it.
            Desc.Defines = Buffer.c_str();
            Visit(Desc, Slots != nullptr ? Slots + Desc.Index : nullptr);
            // Combinations arrive in the memory order of a C++ array, last index fastest, so a
            // plain counter is also the flat position in the member.
            ++Desc.Index;
            return;
        }
        const size_t saved = Buffer.size();
        const Dimension& dim = Row.Dims[level];
        for (int i = 0; i < dim.Count; ++i)
        {
            AppendEntry(Buffer, Row.Join, level, dim.Entries[i]);
            Walk(level + 1);
            Buffer.resize(saved);
        }
    }

    const GShaderTableRow& Row;
    uint32* Slots;
    const std::function<void(const GShaderRecordDesc&, uint32*)>& Visit;
    std::string Buffer;
    GShaderRecordDesc Desc;
};

// Views a member as a flat run of handles, whether it is a single uint32 or an array of many
// dimensions. This works because the elements of a nested array lie next to each other in memory.
template <typename T> uint32* Flat(T& member)
{
    return reinterpret_cast<uint32*>(&member);
}

// The fixed words of the shadow-write rows.
const char* const kPlainMiddle[1] = {" "};
// Both middles are lists of one entry, so they add to the text but not to the count: ShadowWriteVS
// has 3 * 1 * 5 = 15 records and fits its [3][5] member. The blanks inside the strings are needed,
// since Concatenated adds none.
const char* const kColourBufferMiddle[1] = {" SHADOW_IN_COLOR_BUFFER "};
const char* const kShadowWritePS3[2] = {"", "TEXTURE ALPHA_TEST"};
const char* const kShadowWritePS4[2] = {"SHADOW_IN_COLOR_BUFFER PS14",
                                        "SHADOW_IN_COLOR_BUFFER PS14 TEXTURE ALPHA_TEST"};
const char* const kShadowWritePS5[2] = {"SHADOW_IN_COLOR_BUFFER", "SHADOW_IN_COLOR_BUFFER TEXTURE ALPHA_CLIP"};
const char* const kSoft[2] = {"", "SOFT"};
} // namespace

uint32 GShaderTableRow::GetCount() const
{
    // Starting at 1 makes a row without dimensions count as one record. The eleven dimensions of
    // GenericVS multiply to 11520.
    uint32 count = 1;
    for (const Dimension& dim : Dims)
        count *= uint32(dim.Count);
    return count;
}

std::string GShaderTableRow::GetDefines(uint32 index) const
{
    // The entry of each dimension, last fastest, as the walker meets them.
    uint32 picks[16] = {};
    // Bounded by the size of picks. The longest row listed below has eleven dimensions.
    const size_t levels = Dims.size() < 16 ? Dims.size() : 16;
    // Takes the index apart digit by digit, with the dimension sizes as bases. For GenericFlatVS,
    // with sizes 2, 2 and 5, index 13 gives 13 % 5 = 3, then 2 % 2 = 0, then 1:
    // PER_VERTEX_DIFFUSE_COLOR, no transform and TWEENING. Putting it back together, 1 * 10 + 0 *
    // 5 + 3 is 13.
    for (size_t level = levels; level-- > 0;)
    {
        picks[level] = index % uint32(Dims[level].Count);
        index /= uint32(Dims[level].Count);
    }
    std::string defines = Prefix;
    for (size_t level = 0; level < levels; ++level)
        AppendEntry(defines, Join, level, Dims[level].Entries[picks[level]]);
    return defines;
}

std::vector<GShaderTableRow> GetShaderTableRows(int shadowMethod)
{
    using namespace GShaderOptions;
    using J = Joining;
    // The blank at the end is part of the prefix because no joining mode puts one between the
    // prefix and the first entry.
    const char* const b = shadowMethod == 3 ? "NV_SHADOW " : "";
    std::vector<GShaderTableRow> rows;
// Ties a row to its GShaderTable member: the name becomes the Member text and also picks the field
// in the lambda, which captures nothing and so converts to the plain function pointer in Slots.
// The dimensions must match the member's array bounds in order and size, because slots are filled
// by flat index.
#define G_ROW(member, vertex, file, prefix, joining, ...)                                                    \
    rows.push_back({#member, vertex, file, prefix, joining, __VA_ARGS__,                                    \
                    [](GShaderTable& table) { return Flat(table.member); }})
    // A row of one record: its define string is the prefix.
#define G_ONE(member, vertex, file, defines) G_ROW(member, vertex, file, defines, J::Joined, {})

    // MakeTable numbers the handles in the order of these rows, separately for vertex and pixel
    // shaders, so moving a row changes the handles of its neighbours.
    G_ROW(GenericVS, true, "shaders/generic_sm2.hlsl", b, J::Stacked,
          {Dim(Shadow), Dim(Underwater), Dim(Cloud), Dim(Gradients), Dim(VertexColour), Dim(Fog),
           Dim(TextureTransform), Dim(Deformation), Dim(ProjectedSpot), Dim(ParcelFade), Dim(UnitPass)});
    G_ROW(GenericFlatVS, true, "shaders/generic_flat.hlsl", b, J::Joined,
          {Dim(VertexColour), Dim(TextureTransform), Dim(Deformation)});
    G_ROW(GenericPS, false, "shaders/generic_sm2.hlsl", b, J::Stacked,
          {Dim(Light), Dim(Diffuse), Dim(SpecularMap), Dim(NormalMap), Dim(SelfIllumination), Dim(Underwater),
           Dim(Cloud), Dim(AlphaTest), Dim(ParcelFade), Dim(UnitPass)});
    G_ROW(GenericFlatPS, false, "shaders/generic_flat.hlsl", b, J::Joined, {Dim(Diffuse)});
    G_ROW(WaterVS, true, "shaders/water_sm2.hlsl", b, J::Stacked,
          {Dim(Shadow), Dim(Texcoords), Dim(LinearFog), Dim(Refraction), Dim(Cloud)});
    G_ROW(WaterPS, false, "shaders/water_sm2.hlsl", b, J::Stacked,
          {Dim(Shadow), Dim(Refraction), Dim(Specular), Dim(Cloud)});
    // ShadowWriteVS: texture entry, the colour-buffer word or a blank, the
    // deformation entry; no prefix.
    G_ROW(ShadowWriteVS, true, "shaders/shadow_write_sm2.hlsl", "", J::Concatenated,
          {Dim(Texture), shadowMethod > 3 ? Dim(kColourBufferMiddle) : Dim(kPlainMiddle), Dim(Deformation)});
    // For other shadow methods the row is left out, and the ShadowWritePS slots of a new table
    // keep their initial 0, the handle for no shader.
    if (shadowMethod >= 3 && shadowMethod <= 5)
        G_ROW(ShadowWritePS, false, "shaders/shadow_write_sm2.hlsl", "", J::Joined,
              {shadowMethod == 3   ? Dim(kShadowWritePS3)
               : shadowMethod == 4 ? Dim(kShadowWritePS4)
                                   : Dim(kShadowWritePS5)});
    G_ROW(WireframeVS, true, "shaders/wireframe_sm2.hlsl", "", J::Joined, {Dim(Deformation)});
    G_ONE(WireframePS, false, "shaders/wireframe_sm2.hlsl", "");
    G_ROW(DistanceVS, true, "shaders/distance_sm2.hlsl", "", J::Joined, {Dim(Texture)});
    G_ONE(DistancePS, false, "shaders/distance_sm2.hlsl", "");
    G_ONE(DistanceAlphaTestPS, false, "shaders/distance_sm2.hlsl", "TEXTURE ALPHA_TEST");
    G_ROW(ParticleVS, true, "shaders/particle_sm2.hlsl", b, J::Stacked,
          {Dim(Particle), Dim(Fog), Dim(Volumetric), Dim(CameraFade)});
    G_ROW(ParticlePS, false, "shaders/particle_sm2.hlsl", b, J::Stacked, {Dim(Volumetric)});
    G_ROW(FlareVS, true, "shaders/flare_sm2.hlsl", "", J::Joined, {Dim(Occlusion), Dim(Fog)});
    G_ROW(FlarePS, false, "shaders/flare_sm2.hlsl", "", J::Joined, {Dim(Occlusion)});
    G_ONE(ClearPS, false, "shaders/clear_sm2.hlsl", "");
    G_ONE(UnlitVS, true, "shaders/unlit_sm2.hlsl", "");
    G_ONE(UnlitFogVS, true, "shaders/unlit_sm2.hlsl", "LINEAR_FOG");
    G_ONE(UnlitPS, false, "shaders/unlit_sm2.hlsl", "");
    G_ONE(UnlitTextureVS, true, "shaders/unlit_sm2.hlsl", "TEXTURE");
    G_ONE(UnlitTextureFogVS, true, "shaders/unlit_sm2.hlsl", "TEXTURE LINEAR_FOG");
    G_ONE(UnlitTexturePS, false, "shaders/unlit_sm2.hlsl", "TEXTURE");
    G_ONE(SkyboxVS, true, "shaders/skybox_sm2.hlsl", "");
    G_ONE(SkyboxPS, false, "shaders/skybox_sm2.hlsl", "");
    G_ROW(FloraVS, true, "shaders/flora_sm2.hlsl", b, J::Joined,
          {Dim(Shadow), Dim(Underwater), Dim(Fog), Dim(ParcelFade)});
    G_ROW(FloraLowVS, true, "shaders/flora_low.hlsl", b, J::Joined,
          {Dim(Light), Dim(Shadow), Dim(Underwater), Dim(Fog), Dim(Instancing), Dim(ParcelFade)});
    G_ROW(FloraPS, false, "shaders/flora_sm2.hlsl", b, J::Joined, {Dim(Light), Dim(Underwater), Dim(ParcelFade)});
    G_ROW(FloraLowPS, false, "shaders/flora_low.hlsl", b, J::Joined,
          {Dim(Shadow), Dim(Underwater), Dim(ParcelFade)});
    G_ROW(GenericLowVS, true, "shaders/generic_low.hlsl", b, J::Stacked,
          {Dim(Light), Dim(Shadow), Dim(Underwater), Dim(VertexColour), Dim(Fog), Dim(TextureTransform),
           Dim(Deformation), Dim(ParcelFade), Dim(UnitPass)});
    G_ROW(GenericLowPS, false, "shaders/generic_low.hlsl", b, J::Stacked,
          {Dim(Shadow), Dim(Diffuse), Dim(SpecularMap), Dim(Underwater), Dim(ParcelFade), Dim(UnitPass)});
    G_ROW(WaterLowVS, true, "shaders/water_low.hlsl", b, J::Stacked, {Dim(Shadow), Dim(Texcoords), Dim(LinearFog)});
    // A name that does not end in ".hlsl" takes the assembler route in CompileShaderSource, which
    // accepts pixel shaders only. A ".psh" file therefore has to be in a pixel row.
    G_ROW(WaterLowPS, false, "shaders/water_low.psh", b, J::Stacked, {Dim(Shadow)});
    G_ONE(WaterFoamLowPS, false, "shaders/water_foam_low.psh", "");
    // The sky with fog and the weather particles (plain, fogged, soft).
    G_ONE(SkyboxFogPS, false, "shaders/skybox_sm2.hlsl", "LINEAR_FOG");
    G_ROW(WeatherVS, true, "shaders/weather_sm2.hlsl", "", J::Joined, {Dim(LinearFog), Dim(kSoft)});
    G_ROW(WeatherPS, false, "shaders/weather_sm2.hlsl", "", J::Joined, {Dim(kSoft)});
#undef G_ONE
#undef G_ROW
    return rows;
}

void EnumerateShaderTable(int shadowMethod, GShaderTable* table,
                          const std::function<void(const GShaderRecordDesc&, uint32* slot)>& visit)
{
    // The loop keeps the returned vector alive until it ends, so each walker can hold its row by
    // reference.
    for (const GShaderTableRow& row : GetShaderTableRows(shadowMethod))
        RowWalker(row, table != nullptr ? row.Slots(*table) : nullptr, visit);
}

// --- Compiling ----------------------------------------------------------------------

void ChooseShaderProfile(bool vertex, int renderPath, uint32 deviceVersion, std::string& profile,
                         std::string& levelMacro)
{
    if (vertex)
    {
        // Any render path other than 0 pins vertex shaders to model 1.1, whatever the device
        // reports.
        if (renderPath != 0)
        {
            profile = "vs_1_1", levelMacro = "SHADER_1_1";
            return;
        }
        // The highest model of the device; 3.0 is compiled as 2.a.
        profile = deviceVersion >= 0x0300 ? "vs_2_a" : deviceVersion >= 0x0200 ? "vs_2_0" : "vs_1_1";
        // The level macro follows the render path, not the profile: on path 0 a device at 0x0101
        // compiles with vs_1_1 and still gets SHADER_2_0.
        levelMacro = "SHADER_2_0";
        return;
    }
    if (renderPath == 1)
        profile = "ps_1_1", levelMacro = "SHADER_1_1";
    else if (renderPath == 2)
        profile = "ps_1_4", levelMacro = "SHADER_1_4";
    else
    {
        // Tested from the highest version down, so the first match is the best one the device
        // allows: 0x0200 gives ps_2_0, and 0x0104, version 1.4, gives ps_1_4.
        profile = deviceVersion >= 0x0300   ? "ps_2_a"
                  : deviceVersion >= 0x0200 ? "ps_2_0"
                  : deviceVersion >= 0x0104 ? "ps_1_4"
                                            : "ps_1_1";
        levelMacro = "SHADER_2_0";
    }
}

bool CompileShaderSource(const char* fileName, const char* source, size_t length, const char* defines,
                         bool vertex, int renderPath, uint32 deviceVersion, Platform::CompiledShader& out,
                         std::string& errors)
{
    std::vector<Platform::ShaderMacro> macros;
    // Added before the stage is looked at, so HLSL vertex shaders see this macro as well.
    macros.push_back({"PS", ""});
    std::string profile;
    std::string levelMacro;
    ChooseShaderProfile(vertex, renderPath, deviceVersion, profile, levelMacro);

    // An include name from a source stays under "shaders/".
    const Platform::ShaderIncludeFunction include = [](const std::string& name, std::string& text)
    {
        // Checked before the name is joined to the folder, so a rejected name never reaches the
        // file system.
        if (!GFileSystem::IsConfinedName(name.c_str()))
            return false;
        const std::string path = "shaders/" + name;
        uint8* data = nullptr;
        int size = 0;
        GetFileSystem().LoadFile(path.c_str(), &data, &size, nullptr);
        if (data == nullptr)
            return false;
        // The text is copied because the loaded buffer has to go back through GFree before the
        // function returns.
        text.assign(reinterpret_cast<const char*>(data), size_t(size));
        GFree(data);
        return true;
    };

    // The extension alone picks the route, by the last dot and in exact case. A name without a dot
    // is treated as assembly.
    const char* dot = std::strrchr(fileName, '.');
    if (dot != nullptr && std::strcmp(dot + 1, "hlsl") == 0)
    {
        macros.push_back({levelMacro, ""});
        for (Platform::ShaderMacro& macro : ParseShaderDefines(defines))
            macros.push_back(std::move(macro));
        return Platform::CompileShader(std::string_view(source, length), macros, include,
                                       vertex ? "VertexShader" : "PixelShader", profile, out, errors);
    }
    // Assembled sources get "PS" and the record's own defines, so that the
    // variants of one assembly source differ.
    if (vertex)
    {
        errors = "vertex-shader assembly is not supported";
        return false;
    }
    for (Platform::ShaderMacro& macro : ParseShaderDefines(defines))
        macros.push_back(std::move(macro));
    return Platform::AssemblePixelShader(std::string_view(source, length), macros, include, out, errors);
}

bool CompileShaderRecordDesc(const GShaderRecordDesc& desc, int renderPath, uint32 deviceVersion,
                             std::string& errors)
{
    // Tests whether a record compiles, without making a device object or touching the records the
    // engine holds. The compiled code is dropped on return; the result and the error text are what
    // the caller gets.
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(desc.File, &data, &size, nullptr);
    if (data == nullptr)
    {
        errors = std::string("cannot read ") + desc.File;
        return false;
    }
    Platform::CompiledShader code;
    const bool ok = CompileShaderSource(desc.File, reinterpret_cast<const char*>(data), size_t(size), desc.Defines,
                                        desc.Vertex, renderPath, deviceVersion, code, errors);
    GFree(data);
    return ok;
}
