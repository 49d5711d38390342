#pragma once
// The OpenGL back end's table of formats and what the driver offers,
// measured once per process. Internal to the OpenGL back end.

#include <SDL.h>
#include <string>
#include <vector>

#include "platform/DeviceCore.h"
#include "platform/gl/GLFunctions.h"

namespace Platform::GL
{
struct GGLFormat
{
    uint32 D3D;
    GLenum Internal;
    GLenum Format;
    GLenum Type;
    GLenum Swizzle[4]; // 0: keep the component
    bool Renderable;
    bool Compressed;
    bool Depth;
    bool Stencil;
};

struct GGLInfo
{
    bool Ok = false;
    std::string Error;
    std::string Vendor, Renderer, Version;
    GLint MaxTextureSize = 0, Max3DSize = 0, MaxDrawBuffers = 0, MaxAttribBindings = 0, MaxAttribStride = 0;
    GLint UniformAlignment = 256;
    bool Anisotropy = false;
    float MaxAnisotropy = 1.0f;
    bool S3tc = false;
    float MaxPointSize = 1.0f;
    std::vector<uint32> SampleCounts; // ascending, 2 and up
    uint32 VideoMemoryMB = 0;
};

// Creates a context to learn the driver's limits on first use.
const GGLInfo& Probe();
// Hands over the probe's context (not current) and its hidden 16 x 16
// window, once: the first device draws with them. False when they are gone.
bool TakeProbeContext(SDL_Window*& window, SDL_GLContext& context);
// The context attributes every context of the back end asks for.
void SetContextAttributes();
// The format's description, or null when the back end does not offer it.
const GGLFormat* FindFormat(uint32 format);
bool DisplayFormat(uint32 format);
bool FormatUsable(uint32 format, uint32 resourceType, uint32 usage);
// The driver's sample count for a multisample type and quality; 0 when none.
uint32 SampleCount(uint32 type, uint32 quality);
GDeviceCaps MakeCaps(uint32 adapter, uint32 deviceType);
} // namespace Platform::GL
