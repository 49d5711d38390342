#pragma once
// GLSL for the OpenGL back end: SPIR-V shaders translated with SPIRV-Cross,
// the built-in pass-through shaders for draws without a shader, and the
// assembly of a (vertex, pixel) pair into two GLSL sources that link.
//
// Every stage's own main becomes tess_main; the pair adds a main around it
// that applies what the original device did outside the shaders: the
// half-pixel offset of the rasteriser, alpha test and fixed-function fog,
// from the uniform block kFixedBinding (GGLFixedBlock). Pixel inputs whose
// type differs from the vertex output at their location are adapted, and
// inputs no output feeds read (0, 0, 0, 1).
//
// Pure text work: no OpenGL calls.

#include <string>
#include <vector>

#include "platform/ShaderCode.h"
#include "platform/Types.h"

namespace Platform::GL
{
constexpr uint32 kFixedBinding = 2;

// The per-draw state of the uniform block at kFixedBinding (std140).
struct GGLFixedBlock
{
    float ViewportRect[4] = {}; // x, y, width, height of the viewport in pixels
    float DepthRange[4] = {};   // min z, max z
    float PixelOffset[4] = {};  // clip-space shift per w that moves pixel centres as the original device does
    float FogColor[4] = {};
    int32 State[4] = {}; // alpha function (0: no test), alpha reference, fog on, fixed-function flags
    float ClipPlane0[4] = {}; // user clip plane 0 in clip space (used while enabled)
};
static_assert(sizeof(GGLFixedBlock) == 96, "std140 layout");

// Fixed-function flags (State[3]).
constexpr int32 kFixedPretransformed = 1; // built-in vertex stage: positions are in pixels
constexpr int32 kFixedTexture0 = 2;       // built-in pixel stage: modulate by the stage-0 texture

struct GGLVarying
{
    uint32 Location = 0;
    uint32 Components = 4; // 1-4 for float scalars and vectors; 0 for anything else
};

struct GGLShaderText
{
    bool Vertex = true;
    std::string Body; // GLSL 4.50 whose entry point is tess_main
    std::vector<GGLVarying> Inputs;
    std::vector<GGLVarying> Outputs;
    uint32 ConstantBytes = 0; // size of the constant block (0: none)
    bool AppliesFog = true;   // pixel stages before shader model 3.0
};

// Translates a compiled shader. False with an error text for a module that
// cannot be read or that breaks the contract of platform/ShaderCode.h.
bool TranslateShader(const CompiledShader& shader, GGLShaderText& out, std::string& error);

// The built-in stages for draws without a vertex or a pixel shader.
const GGLShaderText& BuiltinVertexShader();
const GGLShaderText& BuiltinPixelShader();

// The full sources of a pair.
std::string AssembleVertexSource(const GGLShaderText& vertex);
// Without alphaTested the source has no alpha test: its pixels are never
// discarded.
std::string AssemblePixelSource(const GGLShaderText& pixel, const GGLShaderText& vertex, bool alphaTested = true);
} // namespace Platform::GL
