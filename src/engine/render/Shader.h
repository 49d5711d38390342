#pragma once
// Shader records and the shader table.
//
// A shader record is one source file under "shaders/" plus a define string;
// it is compiled the first time it is set on the device (or when it is
// created, with option kLazyShaderCompile at 0). A compile that fails warns
// once and is not tried again until the source file's time changes.
//
// GShaderTable holds the handles of every record the renderers can ask for,
// one member per row; a member with option dimensions is an array indexed
// in the order the dimensions are listed, the last varying fastest, and
// sized from the product of its dimensions.

#include <functional>
#include <string>
#include <vector>

#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Device.h"
#include "platform/ShaderCompiler.h"
#include "platform/Types.h"

struct GShaderProp
{
    Platform::GShaderHandle Shader = 0; // 0 until compiled, and after a failed compile
    GBaseString<char> FileName;         // e.g. "shaders/generic_sm2.hlsl"
    GBaseString<char> Defines;          // blank-separated define words
    uint64 FileTime = 0;                // source time at the last compile; 0 = never
    uint8 Failed = 0;                   // no further attempt until the source changes
};
struct GVertexShaderProp : GShaderProp
{
};
struct GPixelShaderProp : GShaderProp
{
};
template <> struct GIsRelocatable<GVertexShaderProp> : std::true_type
{
};
template <> struct GIsRelocatable<GPixelShaderProp> : std::true_type
{
};
G_TYPE_NAME(GVertexShaderProp, "struct GVertexShaderProp")
G_TYPE_NAME(GPixelShaderProp, "struct GPixelShaderProp")

// A define string as a macro list: fields separated by blanks or tabs, each
// "NAME" or "NAME=VALUE"; a leading blank or tab gives one empty leading
// macro; CR or LF ends the list. (The compiler skips empty names.)
std::vector<Platform::ShaderMacro> ParseShaderDefines(const char* defines);

// The shader table's dimension lists, in index order.
namespace GShaderOptions
{
extern const char* const Shadow[2];
extern const char* const Underwater[3];
extern const char* const Cloud[2];
extern const char* const Gradients[2];
extern const char* const VertexColour[2];
extern const char* const Fog[3];
extern const char* const LinearFog[2];
extern const char* const TextureTransform[2];
extern const char* const Deformation[5];
extern const char* const ProjectedSpot[2];
extern const char* const ParcelFade[2];
extern const char* const UnitPass[2];
extern const char* const Light[11];
extern const char* const Diffuse[4];
extern const char* const SpecularMap[5];
extern const char* const NormalMap[4];
extern const char* const SelfIllumination[3];
extern const char* const AlphaTest[2];
extern const char* const Texcoords[2];
extern const char* const Refraction[3];
extern const char* const Specular[2];
extern const char* const Texture[3];
extern const char* const Particle[5];
extern const char* const Volumetric[2];
extern const char* const CameraFade[2];
extern const char* const Occlusion[2];
extern const char* const Instancing[2];
} // namespace GShaderOptions

struct GShaderTable
{
    uint32 GenericVS[2][3][2][2][2][3][2][5][2][2][2] = {};
    uint32 GenericFlatVS[2][2][5] = {};
    uint32 GenericPS[11][4][5][4][3][3][2][2][2][2] = {};
    uint32 GenericFlatPS[4] = {};
    uint32 WaterVS[2][2][2][3][2] = {};
    uint32 WaterPS[2][3][2][2] = {};
    uint32 ShadowWriteVS[3][5] = {};
    uint32 ShadowWritePS[2] = {};
    uint32 WireframeVS[5] = {};
    uint32 WireframePS = 0;
    uint32 DistanceVS[3] = {};
    uint32 DistancePS = 0;
    uint32 DistanceAlphaTestPS = 0;
    uint32 ParticleVS[5][3][2][2] = {};
    uint32 ParticlePS[2] = {};
    uint32 FlareVS[2][3] = {};
    uint32 FlarePS[2] = {};
    uint32 ClearPS = 0;
    uint32 UnlitVS = 0;
    uint32 UnlitFogVS = 0;
    uint32 UnlitPS = 0;
    uint32 UnlitTextureVS = 0;
    uint32 UnlitTextureFogVS = 0;
    uint32 UnlitTexturePS = 0;
    uint32 SkyboxVS = 0;
    uint32 SkyboxPS = 0;
    uint32 FloraVS[2][3][3][2] = {};
    uint32 FloraLowVS[11][2][3][3][2][2] = {};
    uint32 FloraPS[11][3][2] = {};
    uint32 FloraLowPS[2][3][2] = {};
    uint32 GenericLowVS[11][2][3][2][3][2][5][2][2] = {};
    uint32 GenericLowPS[2][4][5][3][2][2] = {};
    uint32 WaterLowVS[2][2][2] = {};
    uint32 WaterLowPS[2] = {};
    uint32 WaterFoamLowPS = 0;
    // The sky blended towards the fog; weather particles [fog][soft] and
    // their pixel shader [soft].
    uint32 SkyboxFogPS = 0;
    uint32 WeatherVS[2][2] = {};
    uint32 WeatherPS[2] = {};
};

// One record the table asks for: its row, kind, source and define string.
struct GShaderRecordDesc
{
    const char* Member = nullptr; // e.g. "GenericVS"
    bool Vertex = false;
    const char* File = nullptr;   // e.g. "shaders/generic_sm2.hlsl"
    const char* Defines = nullptr;
    uint32 Index = 0;             // flat index within the member
};

// One row of the table: a GShaderTable member and how its records' define
// strings are made. The define string of a combination is the prefix, then
// one entry of each dimension (the last varying fastest): Stacked puts a
// blank after every entry, Joined a blank between entries, Concatenated
// nothing.
struct GShaderTableRow
{
    struct Dimension
    {
        const char* const* Entries = nullptr;
        int Count = 0;
    };
    enum class Joining : uint8
    {
        Stacked,
        Joined,
        Concatenated,
    };
    const char* Member = nullptr;
    bool Vertex = false;
    const char* File = nullptr;
    const char* Prefix = "";
    Joining Join = Joining::Joined;
    std::vector<Dimension> Dims;
    uint32* (*Slots)(GShaderTable& table) = nullptr; // the member's handles, flat

    // Records in the row: the product of the dimension sizes.
    uint32 GetCount() const;
    // The define string of the record at a flat index below GetCount.
    std::string GetDefines(uint32 index) const;
};

// The table's rows in creation order for a shadow method (cap 0; 3 adds
// the "NV_SHADOW " prefix and with 3-5 there is a ShadowWritePS row).
std::vector<GShaderTableRow> GetShaderTableRows(int shadowMethod);

// Produces every record of the table in creation order for a shadow method
// (cap 0; 3 adds the "NV_SHADOW " prefix and with 3-5 creates
// ShadowWritePS). The callback gets the handle slot the record belongs in
// (null when table is null).
void EnumerateShaderTable(int shadowMethod, GShaderTable* table,
                          const std::function<void(const GShaderRecordDesc&, uint32* slot)>& visit);

// Profile and shader-level macro of a stage for a render path (cap 4) and
// the device's shader versions (major << 8 | minor).
void ChooseShaderProfile(bool vertex, int renderPath, uint32 deviceVersion, std::string& profile,
                         std::string& levelMacro);

// Compiles (HLSL) or assembles (other extensions) a source as a record
// would be: the macro list is "PS", the level macro, then the record's
// defines; includes load from "shaders/" by confined names only. False with
// the error text on failure.
bool CompileShaderSource(const char* fileName, const char* source, size_t length, const char* defines,
                         bool vertex, int renderPath, uint32 deviceVersion, Platform::CompiledShader& out,
                         std::string& errors);

// Loads the record's source through the file system and compiles it as
// CompileShaderSource does; false with the error text (also for a missing
// source).
bool CompileShaderRecordDesc(const GShaderRecordDesc& desc, int renderPath, uint32 deviceVersion,
                             std::string& errors);
