#include "engine/render/Shader.h"

#include <cstring>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/time/Timer.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "platform/ShaderAsm.h"
#include "engine/render/ShaderRecords.h"

namespace
{
constexpr const char* kSource = "3d/Shader";
} // namespace

// --- Define strings ---------------------------------------------------------------

std::vector<Platform::ShaderMacro> ParseShaderDefines(const char* defines)
{
    std::vector<Platform::ShaderMacro> macros;
    if (defines == nullptr || *defines == 0)
        return macros;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const char* p = defines;
    while (*p != 0 && *p != '\r' && *p != '\n')
    {
        const char* start = p;
        while (*p != 0 && !isBlank(*p) && *p != '\r' && *p != '\n')
            ++p;
        const std::string field(start, size_t(p - start));
        const size_t equals = field.find('=');
        if (equals == std::string::npos)
            macros.push_back({field, std::string()});
        else
            macros.push_back({field.substr(0, equals), field.substr(equals + 1)});
        while (isBlank(*p))
            ++p;
    }
    return macros;
}

namespace GShaderOptions
{
const char* const Shadow[2] = {"", "SHADOW"};
const char* const Underwater[3] = {"", "UNDERWATER", "UNDERWATER CAUSTICS"};
const char* const Cloud[2] = {"", "CLOUD_SHADOW"};
const char* const Gradients[2] = {"", "TRUE_GRADIENTS"};
const char* const VertexColour[2] = {"", "PER_VERTEX_DIFFUSE_COLOR"};
const char* const Fog[3] = {"", "LINEAR_FOG", "SELECTION_FOG"};
const char* const LinearFog[2] = {"", "LINEAR_FOG"};
const char* const TextureTransform[2] = {"", "TEXTURE_TRANSFORM"};
const char* const Deformation[5] = {"", "SKINNING", "SKINNING SKINNING1", "TWEENING", "TWEENING TWEENING3"};
const char* const ProjectedSpot[2] = {"", "PROJECTED_SPOT_LIGHT"};
const char* const ParcelFade[2] = {"", "PARCELFADE"};
const char* const UnitPass[2] = {"", "UNITPASS_INVZCOMP"};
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
struct Dimension
{
    const char* const* Entries;
    int Count;
};
template <int N> Dimension Dim(const char* const (&entries)[N])
{
    return {entries, N};
}

enum class Joining
{
    Stacked, // prefix, then each entry and one blank
    Joined,  // prefix, then the entries separated by single blanks
};

// Walks every combination of a row, the last dimension fastest. The define
// string is built in one buffer: each level appends its word and cuts back
// to the saved length, so no string is made per combination.
class RowWalker
{
public:
    RowWalker(const char* member, bool vertex, const char* file, const std::string& prefix, Joining joining,
              std::vector<Dimension> dims, uint32* slots,
              const std::function<void(const GShaderRecordDesc&, uint32*)>& visit)
        : Dims(std::move(dims))
        , Slots(slots)
        , Visit(visit)
        , Mode(joining)
    {
        Desc.Member = member;
        Desc.Vertex = vertex;
        Desc.File = file;
        Buffer = prefix;
        Walk(0);
    }

private:
    void Walk(size_t level)
    {
        if (level == Dims.size())
        {
            Desc.Defines = Buffer.c_str();
            Visit(Desc, Slots != nullptr ? Slots + Desc.Index : nullptr);
            ++Desc.Index;
            return;
        }
        const size_t saved = Buffer.size();
        for (int i = 0; i < Dims[level].Count; ++i)
        {
            if (Mode == Joining::Joined && level > 0)
                Buffer += ' ';
            Buffer += Dims[level].Entries[i];
            if (Mode == Joining::Stacked)
                Buffer += ' ';
            Walk(level + 1);
            Buffer.resize(saved);
        }
    }

    std::vector<Dimension> Dims;
    uint32* Slots;
    const std::function<void(const GShaderRecordDesc&, uint32*)>& Visit;
    Joining Mode;
    std::string Buffer;
    GShaderRecordDesc Desc;
};

template <typename T> uint32* Flat(T& member)
{
    return reinterpret_cast<uint32*>(&member);
}
} // namespace

void EnumerateShaderTable(int shadowMethod, GShaderTable* table,
                          const std::function<void(const GShaderRecordDesc&, uint32* slot)>& visit)
{
    using namespace GShaderOptions;
    using J = Joining;
    const std::string b = shadowMethod == 3 ? "NV_SHADOW " : "";
    const auto row = [&](const char* member, bool vertex, const char* file, const std::string& prefix, J joining,
                         std::vector<Dimension> dims, uint32* slots)
    { RowWalker(member, vertex, file, prefix, joining, std::move(dims), slots, visit); };
#define G_SLOTS(name) (table != nullptr ? Flat(table->name) : nullptr)
    const auto one = [&](const char* member, bool vertex, const char* file, const char* defines, uint32* slot)
    {
        GShaderRecordDesc desc;
        desc.Member = member;
        desc.Vertex = vertex;
        desc.File = file;
        desc.Defines = defines;
        visit(desc, slot);
    };

    row("GenericVS", true, "shaders/generic_sm2.hlsl", b, J::Stacked,
        {Dim(Shadow), Dim(Underwater), Dim(Cloud), Dim(Gradients), Dim(VertexColour), Dim(Fog),
         Dim(TextureTransform), Dim(Deformation), Dim(ProjectedSpot), Dim(ParcelFade), Dim(UnitPass)},
        G_SLOTS(GenericVS));
    row("GenericFlatVS", true, "shaders/generic_flat.hlsl", b, J::Joined,
        {Dim(VertexColour), Dim(TextureTransform), Dim(Deformation)}, G_SLOTS(GenericFlatVS));
    row("GenericPS", false, "shaders/generic_sm2.hlsl", b, J::Stacked,
        {Dim(Light), Dim(Diffuse), Dim(SpecularMap), Dim(NormalMap), Dim(SelfIllumination), Dim(Underwater),
         Dim(Cloud), Dim(AlphaTest), Dim(ParcelFade), Dim(UnitPass)},
        G_SLOTS(GenericPS));
    row("GenericFlatPS", false, "shaders/generic_flat.hlsl", b, J::Joined, {Dim(Diffuse)}, G_SLOTS(GenericFlatPS));
    row("WaterVS", true, "shaders/water_sm2.hlsl", b, J::Stacked,
        {Dim(Shadow), Dim(Texcoords), Dim(LinearFog), Dim(Refraction), Dim(Cloud)}, G_SLOTS(WaterVS));
    row("WaterPS", false, "shaders/water_sm2.hlsl", b, J::Stacked,
        {Dim(Shadow), Dim(Refraction), Dim(Specular), Dim(Cloud)}, G_SLOTS(WaterPS));

    // ShadowWriteVS: texture entry, the colour-buffer word or a blank, the
    // deformation entry; no prefix.
    {
        const char* middle = shadowMethod > 3 ? " SHADOW_IN_COLOR_BUFFER " : " ";
        GShaderRecordDesc desc;
        desc.Member = "ShadowWriteVS";
        desc.Vertex = true;
        desc.File = "shaders/shadow_write_sm2.hlsl";
        for (int t = 0; t < 3; ++t)
            for (int d = 0; d < 5; ++d)
            {
                const std::string defines = std::string(Texture[t]) + middle + Deformation[d];
                desc.Defines = defines.c_str();
                visit(desc, table != nullptr ? &table->ShadowWriteVS[t][d] : nullptr);
                ++desc.Index;
            }
    }
    {
        const char* pair[2] = {nullptr, nullptr};
        if (shadowMethod == 3)
            pair[0] = "", pair[1] = "TEXTURE ALPHA_TEST";
        else if (shadowMethod == 4)
            pair[0] = "SHADOW_IN_COLOR_BUFFER PS14", pair[1] = "SHADOW_IN_COLOR_BUFFER PS14 TEXTURE ALPHA_TEST";
        else if (shadowMethod == 5)
            pair[0] = "SHADOW_IN_COLOR_BUFFER", pair[1] = "SHADOW_IN_COLOR_BUFFER TEXTURE ALPHA_CLIP";
        if (pair[0] != nullptr)
            for (uint32 i = 0; i < 2; ++i)
            {
                GShaderRecordDesc desc;
                desc.Member = "ShadowWritePS";
                desc.File = "shaders/shadow_write_sm2.hlsl";
                desc.Defines = pair[i];
                desc.Index = i;
                visit(desc, table != nullptr ? &table->ShadowWritePS[i] : nullptr);
            }
    }
    row("WireframeVS", true, "shaders/wireframe_sm2.hlsl", "", J::Joined, {Dim(Deformation)},
        G_SLOTS(WireframeVS));
    one("WireframePS", false, "shaders/wireframe_sm2.hlsl", "", G_SLOTS(WireframePS));
    row("DistanceVS", true, "shaders/distance_sm2.hlsl", "", J::Joined, {Dim(Texture)}, G_SLOTS(DistanceVS));
    one("DistancePS", false, "shaders/distance_sm2.hlsl", "", G_SLOTS(DistancePS));
    one("DistanceAlphaTestPS", false, "shaders/distance_sm2.hlsl", "TEXTURE ALPHA_TEST",
        G_SLOTS(DistanceAlphaTestPS));
    row("ParticleVS", true, "shaders/particle_sm2.hlsl", b, J::Stacked,
        {Dim(Particle), Dim(Fog), Dim(Volumetric), Dim(CameraFade)}, G_SLOTS(ParticleVS));
    row("ParticlePS", false, "shaders/particle_sm2.hlsl", b, J::Stacked, {Dim(Volumetric)}, G_SLOTS(ParticlePS));
    row("FlareVS", true, "shaders/flare_sm2.hlsl", "", J::Joined, {Dim(Occlusion), Dim(Fog)}, G_SLOTS(FlareVS));
    row("FlarePS", false, "shaders/flare_sm2.hlsl", "", J::Joined, {Dim(Occlusion)}, G_SLOTS(FlarePS));
    one("ClearPS", false, "shaders/clear_sm2.hlsl", "", G_SLOTS(ClearPS));
    one("UnlitVS", true, "shaders/unlit_sm2.hlsl", "", G_SLOTS(UnlitVS));
    one("UnlitFogVS", true, "shaders/unlit_sm2.hlsl", "LINEAR_FOG", G_SLOTS(UnlitFogVS));
    one("UnlitPS", false, "shaders/unlit_sm2.hlsl", "", G_SLOTS(UnlitPS));
    one("UnlitTextureVS", true, "shaders/unlit_sm2.hlsl", "TEXTURE", G_SLOTS(UnlitTextureVS));
    one("UnlitTextureFogVS", true, "shaders/unlit_sm2.hlsl", "TEXTURE LINEAR_FOG", G_SLOTS(UnlitTextureFogVS));
    one("UnlitTexturePS", false, "shaders/unlit_sm2.hlsl", "TEXTURE", G_SLOTS(UnlitTexturePS));
    one("SkyboxVS", true, "shaders/skybox_sm2.hlsl", "", G_SLOTS(SkyboxVS));
    one("SkyboxPS", false, "shaders/skybox_sm2.hlsl", "", G_SLOTS(SkyboxPS));
    row("FloraVS", true, "shaders/flora_sm2.hlsl", b, J::Joined,
        {Dim(Shadow), Dim(Underwater), Dim(Fog), Dim(ParcelFade)}, G_SLOTS(FloraVS));
    row("FloraLowVS", true, "shaders/flora_low.hlsl", b, J::Joined,
        {Dim(Light), Dim(Shadow), Dim(Underwater), Dim(Fog), Dim(Instancing), Dim(ParcelFade)},
        G_SLOTS(FloraLowVS));
    row("FloraPS", false, "shaders/flora_sm2.hlsl", b, J::Joined, {Dim(Light), Dim(Underwater), Dim(ParcelFade)},
        G_SLOTS(FloraPS));
    row("FloraLowPS", false, "shaders/flora_low.hlsl", b, J::Joined,
        {Dim(Shadow), Dim(Underwater), Dim(ParcelFade)}, G_SLOTS(FloraLowPS));
    row("GenericLowVS", true, "shaders/generic_low.hlsl", b, J::Stacked,
        {Dim(Light), Dim(Shadow), Dim(Underwater), Dim(VertexColour), Dim(Fog), Dim(TextureTransform),
         Dim(Deformation), Dim(ParcelFade), Dim(UnitPass)},
        G_SLOTS(GenericLowVS));
    row("GenericLowPS", false, "shaders/generic_low.hlsl", b, J::Stacked,
        {Dim(Shadow), Dim(Diffuse), Dim(SpecularMap), Dim(Underwater), Dim(ParcelFade), Dim(UnitPass)},
        G_SLOTS(GenericLowPS));
    row("WaterLowVS", true, "shaders/water_low.hlsl", b, J::Stacked, {Dim(Shadow), Dim(Texcoords), Dim(LinearFog)},
        G_SLOTS(WaterLowVS));
    row("WaterLowPS", false, "shaders/water_low.psh", b, J::Stacked, {Dim(Shadow)}, G_SLOTS(WaterLowPS));
    one("WaterFoamLowPS", false, "shaders/water_foam_low.psh", "", G_SLOTS(WaterFoamLowPS));
    // The sky with fog and the weather particles (plain, fogged, soft).
    static const char* const Soft[2] = {"", "SOFT"};
    one("SkyboxFogPS", false, "shaders/skybox_sm2.hlsl", "LINEAR_FOG", G_SLOTS(SkyboxFogPS));
    row("WeatherVS", true, "shaders/weather_sm2.hlsl", "", J::Joined, {Dim(LinearFog), Dim(Soft)},
        G_SLOTS(WeatherVS));
    row("WeatherPS", false, "shaders/weather_sm2.hlsl", "", J::Joined, {Dim(Soft)}, G_SLOTS(WeatherPS));
#undef G_SLOTS
}

// --- Compiling ----------------------------------------------------------------------

void ChooseShaderProfile(bool vertex, int renderPath, uint32 deviceVersion, std::string& profile,
                         std::string& levelMacro)
{
    if (vertex)
    {
        if (renderPath != 0)
        {
            profile = "vs_1_1", levelMacro = "SHADER_1_1";
            return;
        }
        // The highest model of the device; 3.0 is compiled as 2.a.
        profile = deviceVersion >= 0x0300 ? "vs_2_a" : deviceVersion >= 0x0200 ? "vs_2_0" : "vs_1_1";
        levelMacro = "SHADER_2_0";
        return;
    }
    if (renderPath == 1)
        profile = "ps_1_1", levelMacro = "SHADER_1_1";
    else if (renderPath == 2)
        profile = "ps_1_4", levelMacro = "SHADER_1_4";
    else
    {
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
    macros.push_back({"PS", ""});
    std::string profile;
    std::string levelMacro;
    ChooseShaderProfile(vertex, renderPath, deviceVersion, profile, levelMacro);

    // An include name from a source stays under "shaders/".
    const Platform::ShaderIncludeFunction include = [](const std::string& name, std::string& text)
    {
        if (!GFileSystem::IsConfinedName(name.c_str()))
            return false;
        const std::string path = "shaders/" + name;
        uint8* data = nullptr;
        int size = 0;
        GetFileSystem().LoadFile(path.c_str(), &data, &size, nullptr);
        if (data == nullptr)
            return false;
        text.assign(reinterpret_cast<const char*>(data), size_t(size));
        GFree(data);
        return true;
    };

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

// --- Records in the engine ----------------------------------------------------------

namespace
{
struct Kind
{
    bool Vertex;
    const char* Create;
    const char* Compile;
    const char* Set;
};
constexpr Kind kKinds[2] = {
    {false, "GEngine::CreatePixelShader", "GEngine::CompilePixelShader", "GEngine::SetPixelShader"},
    {true, "GEngine::CreateVertexShader", "GEngine::CompileVertexShader", "GEngine::SetVertexShader"}};
} // namespace

template <typename Heap>
void GEngine::CreateShaderRecord(Heap& heap, bool vertex, uint32& handle, const char* file,
                                 const char* defines)
{
    const Kind& kind = kKinds[vertex];
    if (handle != 0)
    {
        GLogger::SetLocation(kSource, __LINE__, kind.Create);
        GLogger::Panic("Passed handle is already used");
    }
    const int index = heap.Add();
    GShaderProp& record = heap[index];
    record = GShaderProp();
    record.FileName = file;
    record.Defines = defines;
    record.FileTime = 0;
    handle = uint32(index);
    if (Options[kLazyShaderCompile] == 0)
        CompileShaderRecord(record, vertex);
}

void GEngine::CompileShaderRecord(GShaderProp& record, bool vertex)
{
    const Kind& kind = kKinds[vertex];
    if (record.Shader != 0 || record.Failed != 0)
        return;
    const char* fileName = record.FileName.CStr();
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(fileName, &data, &size, kind.Compile);
    GFileInfo info;
    if (GetFileSystem().GetFileInfo(fileName, info))
        record.FileTime = info.LastWriteTime;
    // A source without a time still counts as compiled once (reload looks
    // only at records with a time).
    if (record.FileTime == 0)
        record.FileTime = 1;

    const bool timed = GTimerInstance != nullptr;
    if (timed)
        GTimerInstance->StartPeriod();
    Platform::CompiledShader code;
    std::string errors;
    const bool compiled =
        CompileShaderSource(fileName, reinterpret_cast<const char*>(data), size_t(size), record.Defines.CStr(),
                            kind.Vertex, Caps[kCapRenderPath],
                            kind.Vertex ? VertexShaderVersion : PixelShaderVersion, code, errors);
    GFree(data);
    const uint64 compileTime = timed ? GTimerInstance->EndPeriodH() : 0;
    if (!compiled)
    {
        if (errors.empty())
            errors = "the compiler gave no reason";
        GLogger::Warning("%s: %s\n#define %s", fileName, errors.c_str(), record.Defines.CStr());
        record.Failed = 1;
        return;
    }
    (kind.Vertex ? ShaderRecords->VertexShaderStats : ShaderRecords->PixelShaderStats).CompileTime += compileTime;

    if (timed)
        GTimerInstance->StartPeriod();
    Platform::GShaderHandle shader = 0;
    const Platform::GResult result =
        kind.Vertex ? Device->CreateVertexShader(code, shader) : Device->CreatePixelShader(code, shader);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kSource, __LINE__, kind.Compile);
        GLogger::Panic("%s: %s", kind.Vertex ? "CreateVertexShader failed" : "CreatePixelShader failed",
                       Platform::ResultName(result));
    }
    record.Shader = shader;
    (kind.Vertex ? ShaderRecords->VertexShaderStats : ShaderRecords->PixelShaderStats).CreateTime += timed ? GTimerInstance->EndPeriodH() : 0;
}

void GEngine::CreateVertexShader(uint32& handle, const char* file, const char* defines)
{
    CreateShaderRecord(ShaderRecords->VertexShaders, true, handle, file, defines);
}

void GEngine::CreatePixelShader(uint32& handle, const char* file, const char* defines)
{
    CreateShaderRecord(ShaderRecords->PixelShaders, false, handle, file, defines);
}

void GEngine::CompileVertexShader(uint32 handle)
{
    if (ShaderRecords->VertexShaders.IsValidIndex(int(handle)))
        CompileShaderRecord(ShaderRecords->VertexShaders[int(handle)], true);
}

void GEngine::CompilePixelShader(uint32 handle)
{
    if (ShaderRecords->PixelShaders.IsValidIndex(int(handle)))
        CompileShaderRecord(ShaderRecords->PixelShaders[int(handle)], false);
}

template <typename Heap> void GEngine::SetShader(Heap& heap, bool vertex, uint32 handle)
{
    const Kind& kind = kKinds[vertex];
    Platform::GShaderHandle shader = 0;
    if (handle != 0)
    {
        if (!heap.IsValidIndex(int(handle)))
        {
            GLogger::SetLocation(kSource, __LINE__, kind.Set);
            GLogger::Panic("invalid index");
        }
        GShaderProp& record = heap[int(handle)];
        CompileShaderRecord(record, vertex);
        shader = record.Shader;
    }
    const Platform::GResult result =
        kind.Vertex ? Device->SetVertexShader(shader) : Device->SetPixelShader(shader);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kSource, __LINE__, kind.Set);
        GLogger::Panic("%s: %s", kind.Vertex ? "SetVertexShader failed" : "SetPixelShader failed",
                       Platform::ResultName(result));
    }
}

void GEngine::SetVertexShader(uint32 shader)
{
    SetShader(ShaderRecords->VertexShaders, true, shader);
}

void GEngine::SetPixelShader(uint32 shader)
{
    SetShader(ShaderRecords->PixelShaders, false, shader);
}

const GShaderProp* GEngine::GetShaderRecord(bool vertex, uint32 handle) const
{
    if (vertex)
        return ShaderRecords->VertexShaders.IsValidIndex(int(handle)) ? &ShaderRecords->VertexShaders[int(handle)] : nullptr;
    return ShaderRecords->PixelShaders.IsValidIndex(int(handle)) ? &ShaderRecords->PixelShaders[int(handle)] : nullptr;
}

template <typename Heap> void GEngine::ReloadChangedShaders(Heap& heap, bool vertex)
{
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
    {
        GShaderProp& record = heap[i];
        if (record.FileName.IsEmpty() || record.FileTime == 0)
            continue;
        GFileInfo info;
        if (!GetFileSystem().GetFileInfo(record.FileName.CStr(), info) || info.LastWriteTime == record.FileTime)
            continue;
        if (record.Shader != 0)
            Device->Release(record.Shader);
        record.Shader = 0;
        record.Failed = 0;
        if (Options[kLazyShaderCompile] == 0)
            CompileShaderRecord(record, vertex);
    }
}

void GEngine::ReloadChangedVertexShaders()
{
    ReloadChangedShaders(ShaderRecords->VertexShaders, true);
}

void GEngine::ReloadChangedPixelShaders()
{
    ReloadChangedShaders(ShaderRecords->PixelShaders, false);
}

template <typename Heap> void GEngine::ReleaseShaderObjects(Heap& heap)
{
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
    {
        GShaderProp& record = heap[i];
        if (record.Shader != 0 && Device != nullptr)
            Device->Release(record.Shader);
        record.Shader = 0;
        record.Failed = 0;
    }
}

void GEngine::ReleaseVertexShaderObjects()
{
    ReleaseShaderObjects(ShaderRecords->VertexShaders);
}

void GEngine::ReleasePixelShaderObjects()
{
    ReleaseShaderObjects(ShaderRecords->PixelShaders);
}

void GEngine::CreateShaderTable()
{
    const bool timed = GTimerInstance != nullptr;
    if (timed)
        GTimerInstance->StartPeriod();
    GLogger::Message(0, "Engine: START Creating shaders");
    ShaderRecords->VertexShaderStats = {};
    ShaderRecords->PixelShaderStats = {};
    ShaderRecords->ShaderTable = std::make_unique<GShaderTable>();
    EnumerateShaderTable(Caps[kCapShadowMethod], ShaderRecords->ShaderTable.get(),
                         [this](const GShaderRecordDesc& desc, uint32* slot)
                         {
                             if (desc.Vertex)
                             {
                                 CreateVertexShader(*slot, desc.File, desc.Defines);
                                 ++ShaderRecords->VertexShaderStats.Count;
                             }
                             else
                             {
                                 CreatePixelShader(*slot, desc.File, desc.Defines);
                                 ++ShaderRecords->PixelShaderStats.Count;
                             }
                         });
    const int64 total = timed ? int64(GTimerInstance->EndPeriodH()) : 0;
    const int64 slack = total - int64(ShaderRecords->PixelShaderStats.CreateTime + ShaderRecords->PixelShaderStats.CompileTime +
                                      ShaderRecords->VertexShaderStats.CreateTime + ShaderRecords->VertexShaderStats.CompileTime);
    GLogger::Message(0, "Engine: END Creating shaders %d PS(%d):%d + %d VS(%d):%d + %d Slack:%d", int(total),
                     ShaderRecords->PixelShaderStats.Count, int(ShaderRecords->PixelShaderStats.CreateTime), int(ShaderRecords->PixelShaderStats.CompileTime),
                     ShaderRecords->VertexShaderStats.Count, int(ShaderRecords->VertexShaderStats.CreateTime),
                     int(ShaderRecords->VertexShaderStats.CompileTime), int(slack));
}

void GEngine::DestroyShaderTable()
{
    ReleaseVertexShaderObjects();
    ReleasePixelShaderObjects();
    ShaderRecords->VertexShaders.Clear();
    ShaderRecords->PixelShaders.Clear();
    ShaderRecords->ShaderTable.reset();
}

const GShaderTable* GEngine::GetShaderTable() const
{
    return ShaderRecords->ShaderTable.get();
}

int GEngine::GetVertexShaderCount() const
{
    return ShaderRecords->VertexShaders.GetUsedCount();
}

int GEngine::GetPixelShaderCount() const
{
    return ShaderRecords->PixelShaders.GetUsedCount();
}
