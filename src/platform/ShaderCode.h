#pragma once
// A compiled shader as the shader compiler produces it and the device takes
// it: SPIR-V for one entry point plus its constant table.
//
// The SPIR-V follows these rules so that the device can run it with the
// register model the game's renderers use (constants set by register
// number, textures bound by sampler number, vertex elements matched by
// usage):
//  - Float constants: every global numeric constant the entry point uses
//    lives in one uniform block per stage whose member offsets are
//    register * 16 bytes (a register is one float4), declared at binding
//    kVertexConstantBinding or kPixelConstantBinding; the block is named
//    kVertexConstantBlock or kPixelConstantBlock so that the two stages'
//    blocks never clash in one program. Members are in increasing register
//    order and never overlap; constants the entry point does not use are
//    not in the block. A matrix occupies consecutive registers, one per
//    column (the default packing the game's matrices are uploaded for:
//    transposed, row-vector maths); an array element starts a new register.
//    The block is no larger than the profile's register file.
//  - Samplers: a sampler of register sN is bound at texture unit N for the
//    pixel stage, kVertexSamplerBase + N for the vertex stage. Its name is
//    prefixed "vs_" or "ps_" so that equal names of the two stages stay
//    apart in one program.
//  - Vertex inputs: the input of semantic (usage, index) has location
//    VertexInputLocation(usage, index).
//  - Vertex outputs and pixel inputs: POSITION is the built-in position
//    (gl_Position), PSIZE the built-in point size; every other semantic
//    has location VaryingLocation(usage, index) in both stages, and every
//    float one is a float4 there (OpenGL links only equal types; the vertex
//    stage fills components it does not write with 0, w with 1).
//  - Pixel outputs: COLORn is output location n; DEPTH is the built-in
//    fragment depth.
// Integer and boolean registers are not supported.

#include <string>
#include <vector>

#include "platform/Types.h"

namespace Platform
{
enum class ShaderStage : uint32
{
    Vertex = 0,
    Pixel = 1,
};

constexpr uint32 kVertexConstantBinding = 0;
constexpr uint32 kPixelConstantBinding = 1;
constexpr uint32 kVertexSamplerBase = 16;
constexpr const char* kVertexConstantBlock = "VertexConstants";
constexpr const char* kPixelConstantBlock = "PixelConstants";

// Register sets of the constant table.
enum class RegisterSet : uint32
{
    Bool = 0,
    Int4 = 1,
    Float4 = 2,
    Sampler = 3,
};

// One entry of the constant table: a float constant (Float4) or a sampler
// (Sampler) and the registers it occupies.
struct ShaderConstant
{
    std::string Name;
    RegisterSet Set = RegisterSet::Float4;
    uint32 RegisterIndex = 0;
    uint32 RegisterCount = 0;
};

struct CompiledShader
{
    ShaderStage Stage = ShaderStage::Vertex;
    uint32 Version = 0;                    // shader model, major << 8 | minor (0x0200 = 2.0)
    std::string EntryPoint;                // the SPIR-V entry point name
    std::vector<uint32> Spirv;             // the module
    std::vector<ShaderConstant> Constants; // ordered by set, then register
};

// Direct3D vertex-declaration usages (the numbers the game stores).
enum : uint32
{
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_TESSFACTOR = 8,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12,
    DECLUSAGE_SAMPLE = 13,
};

// The attribute location of a vertex element: 16 locations (all that some
// OpenGL implementations offer) cover every usage the game's vertex formats
// use. Usages that never meet in one vertex format share a
// location: the second and third tween key (POSITION1/2, NORMAL1/2) reuse
// the skinning, binormal and specular-colour slots, since tweened formats
// carry neither skin, tangent frame nor specular colour. The binormal is
// stored as TANGENT1; BINORMAL0 names the same vector. Returns -1 for a
// usage no shader input can take.
constexpr int VertexInputLocation(uint32 usage, uint32 index)
{
    switch (usage)
    {
    case DECLUSAGE_POSITION:
        return index == 0 ? 0 : (index == 1 ? 7 : (index == 2 ? 2 : -1));
    case DECLUSAGE_POSITIONT:
        return index == 0 ? 0 : -1;
    case DECLUSAGE_BLENDWEIGHT:
        return index == 0 ? 1 : -1;
    case DECLUSAGE_BLENDINDICES:
        return index == 0 ? 2 : -1;
    case DECLUSAGE_NORMAL:
        return index == 0 ? 3 : (index == 1 ? 1 : (index == 2 ? 5 : -1));
    case DECLUSAGE_COLOR:
        return index < 2 ? int(4 + index) : -1;
    case DECLUSAGE_TANGENT:
        return index == 0 ? 6 : (index == 1 ? 7 : -1);
    case DECLUSAGE_BINORMAL:
        return index == 0 ? 7 : -1;
    case DECLUSAGE_TEXCOORD:
        return index < 8 ? int(8 + index) : -1;
    default:
        return -1;
    }
}

// The location of a value passed from the vertex to the pixel stage (a
// vertex output and the pixel input of the same semantic meet there).
// Returns -1 for a semantic that cannot pass between the stages.
constexpr int VaryingLocation(uint32 usage, uint32 index)
{
    switch (usage)
    {
    case DECLUSAGE_COLOR:
        return index < 2 ? int(index) : -1;
    case DECLUSAGE_TEXCOORD:
        return index < 10 ? int(2 + index) : -1;
    case DECLUSAGE_FOG:
        return index == 0 ? 12 : -1;
    default:
        return -1;
    }
}
} // namespace Platform
