// The OpenGL 4.5 core back end of the graphics device.
//
// Conventions that keep the original device's results:
//  - glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE): depth is 0..1 as on the
//    original, and row 0 of every surface in memory is its top row, so
//    viewports, scissor rectangles, locks and texture coordinates all use
//    the original top-down numbers. The back buffer is an off-screen
//    surface; Present blits it upside down into the window.
//  - Pixel centres: the original rasteriser puts pixel centres at whole
//    coordinates, OpenGL at halves; every vertex stage shifts positions by
//    half a pixel (GLShaderText.h), so 2D output lands on the same pixels.
//  - Front faces are the triangles that are clockwise on screen, as on the
//    original.

#include "platform/Device.h"

#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/DeviceCore.h"
#include "platform/gl/GLFunctions.h"
#include "platform/gl/GLShaderText.h"

namespace Platform::GL
{
namespace
{
// ---------------------------------------------------------------------------
// Formats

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

constexpr GLenum R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// The upload formats are chosen so that the original's memory layout of
// each format is OpenGL's as well: no conversion on lock or unlock.
const GGLFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}, true, false, false, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {0, 0, 0, ONE}, true, false, false, false},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {}, true, false, false, false},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {0, 0, 0, ONE}, true, false, false, false},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {}, false, false, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {}, true, false, false, false},
    {D3DFMT_X1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {0, 0, 0, ONE},
     true,
     false,
     false,
     false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}, true, false, false, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}, true, false, false, false},
    {D3DFMT_X4R4G4B4,
     GL_RGBA4,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     {0, 0, 0, ONE},
     true,
     false,
     false,
     false},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, {}, true, false, false, false},
    {D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, {}, true, false, false, false},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {0, 0, ONE, ONE}, true, false, false, false},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {}, true, false, false, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}, false, false, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, false, false, false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, false, false, false, false},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, R, R, ONE}, false, false, false, false},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {0, 0, ONE, ONE}, false, false, false, false},
    {D3DFMT_Q8W8V8U8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, {}, false, false, false, false},
    {D3DFMT_V16U16, GL_RG16_SNORM, GL_RG, GL_SHORT, {0, 0, ONE, ONE}, false, false, false, false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {0, ONE, ONE, ONE}, true, false, false, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {0, 0, ONE, ONE}, true, false, false, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {}, true, false, false, false},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {0, ONE, ONE, ONE}, true, false, false, false},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, {0, 0, ONE, ONE}, true, false, false, false},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, {}, true, false, false, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}, false, true, false, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}, false, true, false, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}, false, true, false, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}, false, true, false, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}, false, true, false, false},
    // Depth textures sample as the depth in red, green and blue.
    {D3DFMT_D16,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     {R, R, R, ONE},
     false,
     false,
     true,
     false},
    {D3DFMT_D16_LOCKABLE,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     {R, R, R, ONE},
     false,
     false,
     true,
     false},
    {D3DFMT_D24X8,
     GL_DEPTH_COMPONENT24,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     {R, R, R, ONE},
     false,
     false,
     true,
     false},
    {D3DFMT_D32,
     GL_DEPTH_COMPONENT32,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     {R, R, R, ONE},
     false,
     false,
     true,
     false},
    {D3DFMT_D32F_LOCKABLE,
     GL_DEPTH_COMPONENT32F,
     GL_DEPTH_COMPONENT,
     GL_FLOAT,
     {R, R, R, ONE},
     false,
     false,
     true,
     false},
    {D3DFMT_D24S8,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     {R, R, R, ONE},
     false,
     false,
     true,
     true},
    {D3DFMT_D24X4S4,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     {R, R, R, ONE},
     false,
     false,
     true,
     true},
};

// ---------------------------------------------------------------------------
// What the driver offers, measured once per process.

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

bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e != nullptr && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const char* debug = std::getenv("TESS_GL_DEBUG");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                        debug != nullptr && *debug == '1' ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

std::string GLString(GLenum name)
{
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s != nullptr ? s : "";
}

void MeasureInfo(GGLInfo& info)
{
    info.Vendor = GLString(GL_VENDOR);
    info.Renderer = GLString(GL_RENDERER);
    info.Version = GLString(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info.MaxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &info.Max3DSize);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &info.MaxDrawBuffers);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIB_BINDINGS, &info.MaxAttribBindings);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIB_STRIDE, &info.MaxAttribStride);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &info.UniformAlignment);
    info.UniformAlignment = std::max(info.UniformAlignment, 16);
    info.Anisotropy = HasExtension("GL_ARB_texture_filter_anisotropic") ||
                      HasExtension("GL_EXT_texture_filter_anisotropic");
    if (info.Anisotropy)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &info.MaxAnisotropy);
    info.S3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    info.MaxPointSize = range[1];

    // Sample counts both the colour and the depth formats offer.
    auto counts = [](GLenum format)
    {
        GLint n = 0;
        glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
        std::vector<GLint> list(size_t(std::max(n, 0)));
        if (n > 0)
            glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, list.data());
        return list;
    };
    std::vector<GLint> colour = counts(GL_RGBA8), depth = counts(GL_DEPTH24_STENCIL8);
    for (GLint c : colour)
        if (c >= 2 && c <= 16 && std::find(depth.begin(), depth.end(), c) != depth.end())
            info.SampleCounts.push_back(uint32(c));
    std::sort(info.SampleCounts.begin(), info.SampleCounts.end());

    if (HasExtension("GL_NVX_gpu_memory_info"))
    {
        GLint kb = 0;
        glGetIntegerv(0x9047 /* GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kb);
        info.VideoMemoryMB = uint32(std::max(kb, 0) / 1024);
    }
    else if (HasExtension("GL_ATI_meminfo"))
    {
        GLint kb[4] = {};
        glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, kb);
        info.VideoMemoryMB = uint32(std::max(kb[0], 0) / 1024);
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// Creates a throw-away context to learn the driver's limits. The video
// subsystem and the OpenGL library stay loaded from here to the end of the
// process: unloading a driver whenever the last device goes and loading it
// again for the next is slow, and a driver unloaded that way leaves its
// memory unreachable.
const GGLInfo& Probe()
{
    static GGLInfo info;
    static bool done = false;
    if (done)
        return info;
    done = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        info.Error = std::string("SDL video: ") + SDL_GetError();
        return info;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0)
    {
        info.Error = std::string("no OpenGL library: ") + SDL_GetError();
        return info;
    }
    SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
        info.Error = std::string("no OpenGL 4.5 core context: ") + SDL_GetError();
    else
    {
        std::string missing;
        if (!LoadFunctions(missing))
            info.Error = "OpenGL functions missing: " + missing;
        else
        {
            MeasureInfo(info);
            info.Ok = true;
        }
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr)
        SDL_DestroyWindow(window);
    return info;
}

const GGLFormat* FindFormat(uint32 format)
{
    for (const GGLFormat& f : kFormats)
        if (f.D3D == format)
            return f.Compressed && !Probe().S3tc ? nullptr : &f;
    return nullptr;
}

bool DisplayFormat(uint32 format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A2R10G10B10;
}

bool FormatUsable(uint32 format, uint32 resourceType, uint32 usage)
{
    if (resourceType == D3DRTYPE_VERTEXBUFFER)
        return format == D3DFMT_VERTEXDATA;
    if (resourceType == D3DRTYPE_INDEXBUFFER)
        return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
    const GGLFormat* f = FindFormat(format);
    if (f == nullptr || resourceType < D3DRTYPE_SURFACE || resourceType > D3DRTYPE_CUBETEXTURE ||
        resourceType == D3DRTYPE_VOLUME)
        return false;
    const uint32 unsupported = D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP | D3DUSAGE_QUERY_LEGACYBUMPMAP |
                               D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE;
    if (usage & unsupported)
        return false;
    if (f->Depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0))
        return false;
    if (f->Depth && resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE)
        return false;
    if (f->Depth && (usage & (D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_VERTEXTEXTURE)))
        return false;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) &&
        (!f->Renderable || resourceType == D3DRTYPE_VOLUMETEXTURE))
        return false;
    if (f->Compressed && resourceType == D3DRTYPE_VOLUMETEXTURE)
        return false;
    return true;
}

uint32 SampleCount(uint32 type, uint32 quality)
{
    const std::vector<uint32>& counts = Probe().SampleCounts;
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return quality < counts.size() ? counts[quality] : 0;
    if (quality != 0)
        return 0;
    return std::find(counts.begin(), counts.end(), type) != counts.end() ? type : 0;
}

GDeviceCaps MakeCaps(uint32 adapter, uint32 deviceType)
{
    const GGLInfo& info = Probe();
    GDeviceCaps c;
    c.DeviceType = deviceType;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    c.Caps3 =
        D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals =
        D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                D3DDEVCAPS_HWRASTERIZATION;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES |
                 D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                          D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                          D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_INDEPENDENTWRITEMASKS |
                          D3DPMISCCAPS_SEPARATEALPHABLEND | D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS |
                          D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING | D3DPMISCCAPS_FOGVERTEXCLAMPED;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS |
                   D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                   D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_MULTISAMPLE_TOGGLE |
                   (info.Anisotropy ? D3DPRASTERCAPS_ANISOTROPY : 0u);
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    uint32 filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                     D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    if (info.Anisotropy)
        filters |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps = filters;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
        D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.MaxTextureWidth = c.MaxTextureHeight = uint32(info.MaxTextureSize);
    c.MaxVolumeExtent = uint32(info.Max3DSize);
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = uint32(info.MaxTextureSize);
    c.MaxAnisotropy = info.Anisotropy ? uint32(info.MaxAnisotropy) : 1;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = 0x1FF;
    c.MaxTextureBlendStages = kTextureStageCount;
    c.MaxSimultaneousTextures = kTextureStageCount;
    c.MaxPointSize = info.MaxPointSize;
    c.MaxPrimitiveCount = 0xFFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = uint32(std::min<GLint>(info.MaxAttribBindings, kMaxVertexStreams));
    c.MaxStreamStride = uint32(std::min<GLint>(info.MaxAttribStride > 0 ? info.MaxAttribStride : 2048, 2048));
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = kVertexConstantRegisters;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    c.NumSimultaneousRTs = uint32(std::min<GLint>(info.MaxDrawBuffers, kMaxRenderTargets));
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                  D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.MaxVShaderInstructionsExecuted = c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = c.MaxPixelShader30InstructionSlots = 32768;
    return c;
}

// ---------------------------------------------------------------------------
// Value maps

GLenum CompareFunc(uint32 v)
{
    switch (v)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32 v)
{
    switch (v)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Source and destination factors; the "both" factors set the destination.
void BlendPair(uint32 src, uint32 dst, GLenum& glSrc, GLenum& glDst)
{
    if (src == D3DBLEND_BOTHSRCALPHA)
    {
        glSrc = GL_SRC_ALPHA;
        glDst = GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    if (src == D3DBLEND_BOTHINVSRCALPHA)
    {
        glSrc = GL_ONE_MINUS_SRC_ALPHA;
        glDst = GL_SRC_ALPHA;
        return;
    }
    glSrc = BlendFactor(src);
    glDst = BlendFactor(dst);
}

GLenum BlendEquation(uint32 v)
{
    switch (v)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOp(uint32 v)
{
    switch (v)
    {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum AddressMode(uint32 v)
{
    switch (v)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLenum PrimitiveMode(uint32 type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

void ColorFloats(uint32 argb, float out[4])
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

float BitsToFloat(uint32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void SetAttribFormat(GLuint vao, GLuint location, uint32 type, GLuint offset)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        glVertexArrayAttribFormat(vao, location, GLint(type - D3DDECLTYPE_FLOAT1 + 1), GL_FLOAT, GL_FALSE,
                                  offset);
        break;
    // The original's colour is four bytes in the order B, G, R, A.
    case D3DDECLTYPE_D3DCOLOR:
        glVertexArrayAttribFormat(vao, location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_UBYTE4:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_UBYTE4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_SHORT2:
        glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_SHORT4:
        glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_SHORT2N:
        glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_SHORT4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_USHORT2N:
        glVertexArrayAttribFormat(vao, location, 2, GL_UNSIGNED_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_USHORT4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_UDEC3:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_DEC3N:
        glVertexArrayAttribFormat(vao, location, 4, GL_INT_2_10_10_10_REV, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_FLOAT16_2:
        glVertexArrayAttribFormat(vao, location, 2, GL_HALF_FLOAT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_FLOAT16_4:
        glVertexArrayAttribFormat(vao, location, 4, GL_HALF_FLOAT, GL_FALSE, offset);
        break;
    default:
        break;
    }
}

void DrainErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// ---------------------------------------------------------------------------
// A streaming buffer written front to back; when full its storage is
// replaced (the driver keeps the old one for draws still in flight).

class GGLRing
{
public:
    void Create(GLenum usage, uint32 capacity)
    {
        Usage = usage;
        Capacity = capacity;
        glCreateBuffers(1, &Name);
        glNamedBufferData(Name, Capacity, nullptr, GL_STREAM_DRAW);
    }
    void Destroy()
    {
        if (Name != 0)
            glDeleteBuffers(1, &Name);
        Name = 0;
    }
    // Copies the bytes in and answers their offset, or -1 when the buffer
    // cannot be mapped.
    int64 Write(const void* data, uint32 size, uint32 alignment)
    {
        uint32 start = (Cursor + alignment - 1) / alignment * alignment;
        if (size > Capacity)
        {
            Capacity = std::max(size, Capacity * 2);
            start = Capacity; // forces new storage below
        }
        if (uint64(start) + size > Capacity)
        {
            glNamedBufferData(Name, Capacity, nullptr, GL_STREAM_DRAW);
            Generation++;
            start = 0;
        }
        void* p = glMapNamedBufferRange(
            Name, start, size, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (p == nullptr)
            return -1;
        std::memcpy(p, data, size);
        glUnmapNamedBuffer(Name);
        Cursor = start + size;
        return start;
    }

    GLuint Name = 0;
    uint32 Generation = 0;

private:
    GLenum Usage = 0;
    uint32 Capacity = 0;
    uint32 Cursor = 0;
};

// ---------------------------------------------------------------------------
// Back-end objects

struct GGLObject : GBackendObject
{
    GDeviceHandle Handle = 0;
    const GGLFormat* Format = nullptr;
    GLuint Texture = 0;
    GLenum Target = 0;
    GLuint Renderbuffer = 0;
    GLuint Buffer = 0;
    GLuint Query = 0;
    std::vector<std::vector<uint8>> Staging;
    std::vector<uint8> Written; // per subresource: holds data worth reading back
    // Shaders.
    GGLShaderText Text;
    GLuint Compiled = 0; // the vertex stage, compiled on first use
    // Swap chains.
    SDL_Window* Window = nullptr;
    GLuint Resolve = 0; // single-sample copy of a multisampled back buffer
    uint32 ResolveWidth = 0, ResolveHeight = 0;
};

GGLObject* Of(const GObject& o)
{
    return static_cast<GGLObject*>(o.Backend.get());
}

struct GGLProgram
{
    GLuint Program = 0;
    uint32 VertexBytes = 0;
    uint32 PixelBytes = 0;
    std::string Error;
};

SDL_GLContext gCurrentContext = nullptr;

// ---------------------------------------------------------------------------
// The device

class GGLDevice final : public GDeviceCore
{
public:
    explicit GGLDevice(const GDeviceCaps& caps) : GDeviceCore(caps, nullptr) {}

    ~GGLDevice() override
    {
        if (Context != nullptr)
        {
            MakeCurrent();
            ShutdownDevice();
            for (auto& entry : Programs)
                if (entry.second.Program != 0)
                    glDeleteProgram(entry.second.Program);
            if (BuiltinVertex != 0)
                glDeleteShader(BuiltinVertex);
            glDeleteVertexArrays(1, &Vao);
            GLuint fbos[] = {DrawFbo, ReadFbo, BlitFbo};
            glDeleteFramebuffers(3, fbos);
            glDeleteSamplers(GLsizei(kSamplerSlots), Samplers);
            UniformRing.Destroy();
            StreamRing.Destroy();
            SDL_GL_MakeCurrent(Window, nullptr);
            gCurrentContext = nullptr;
            SDL_GL_DeleteContext(Context);
        }
        if (Cursor != nullptr)
            SDL_FreeCursor(Cursor);
        if (OwnWindow && Window != nullptr)
            SDL_DestroyWindow(Window);
        if (VideoStarted)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    GResult Create(GWindowHandle focusWindow, GPresentParameters& parameters)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            SetError(std::string("SDL video: ") + SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        VideoStarted = true;
        if (parameters.DeviceWindow == nullptr)
            parameters.DeviceWindow = focusWindow;
        Window = static_cast<SDL_Window*>(parameters.DeviceWindow);
        if (Window == nullptr)
        {
            // Off-screen only: a hidden window carries the context.
            SetContextAttributes();
            Window = SDL_CreateWindow("tessarine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            OwnWindow = true;
            if (Window == nullptr)
            {
                SetError(std::string("no window: ") + SDL_GetError());
                return D3DERR_NOTAVAILABLE;
            }
        }
        SetContextAttributes();
        Context = SDL_GL_CreateContext(Window);
        if (Context == nullptr)
        {
            SetError(std::string("no OpenGL 4.5 core context on the window: ") + SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        gCurrentContext = Context;
        std::string missing;
        if (!LoadFunctions(missing))
        {
            SetError("OpenGL functions missing: " + missing);
            return D3DERR_NOTAVAILABLE;
        }
        InitializeGL();
        GResult r = InitializeDevice(parameters);
        if (Failed(r))
            return r;
        ApplyPresentation(parameters);
        return D3D_OK;
    }

protected:
    // --- Policy -------------------------------------------------------------
    bool KeepsMemory(const GObject& o) const override
    {
        return (o.IsTexture() || (o.Kind == GObjectKind::Surface && o.Container == 0)) &&
               (o.Pool == D3DPOOL_SYSTEMMEM || o.Pool == D3DPOOL_SCRATCH);
    }

    bool FormatSupported(uint32 format, uint32 resourceType, uint32 usage) const override
    {
        return FormatUsable(format, resourceType, usage);
    }

    bool MultiSampleSupported(uint32 format, uint32 type, uint32 quality) const override
    {
        const GGLFormat* f = FindFormat(format);
        return f != nullptr && (f->Renderable || f->Depth) && SampleCount(type, quality) != 0;
    }

    void WindowSize(GWindowHandle window, uint32& width, uint32& height) override
    {
        width = height = 0;
        if (window == nullptr)
            return;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
        width = uint32(std::max(w, 0));
        height = uint32(std::max(h, 0));
    }

    // --- Objects ------------------------------------------------------------
    GResult BackendCreate(GDeviceHandle handle, GObject& o) override
    {
        MakeCurrent();
        auto b = std::make_unique<GGLObject>();
        b->Handle = handle;
        DrainErrors();
        switch (o.Kind)
        {
        case GObjectKind::Texture:
        case GObjectKind::CubeTexture:
        case GObjectKind::VolumeTexture:
            if (KeepsMemory(o))
                break;
            b->Format = FindFormat(o.Format);
            if (b->Format == nullptr)
                return D3DERR_INVALIDCALL;
            b->Target = o.Kind == GObjectKind::Texture       ? GL_TEXTURE_2D
                        : o.Kind == GObjectKind::CubeTexture ? GL_TEXTURE_CUBE_MAP
                                                             : GL_TEXTURE_3D;
            glCreateTextures(b->Target, 1, &b->Texture);
            if (b->Target == GL_TEXTURE_3D)
                glTextureStorage3D(b->Texture, GLsizei(o.Levels), b->Format->Internal, GLsizei(o.Width),
                                   GLsizei(o.Height), GLsizei(o.Depth));
            else
                glTextureStorage2D(b->Texture, GLsizei(o.Levels), b->Format->Internal, GLsizei(o.Width),
                                   GLsizei(o.Height));
            SetSwizzle(b->Texture, *b->Format);
            b->Written.assign(o.SubresourceCount(), 0);
            break;
        case GObjectKind::Surface:
            if (o.Container != 0 || KeepsMemory(o))
                break;
            b->Format = FindFormat(o.Format);
            if (b->Format == nullptr)
                return D3DERR_INVALIDCALL;
            if (o.MultiSample != D3DMULTISAMPLE_NONE || b->Format->Depth)
            {
                glCreateRenderbuffers(1, &b->Renderbuffer);
                uint32 samples = o.MultiSample == D3DMULTISAMPLE_NONE
                                     ? 0
                                     : SampleCount(o.MultiSample, o.MultiSampleQuality);
                glNamedRenderbufferStorageMultisample(b->Renderbuffer, GLsizei(samples), b->Format->Internal,
                                                      GLsizei(o.Width), GLsizei(o.Height));
            }
            else
            {
                b->Target = GL_TEXTURE_2D;
                glCreateTextures(GL_TEXTURE_2D, 1, &b->Texture);
                glTextureStorage2D(b->Texture, 1, b->Format->Internal, GLsizei(o.Width), GLsizei(o.Height));
                SetSwizzle(b->Texture, *b->Format);
            }
            b->Written.assign(1, 1);
            break;
        case GObjectKind::VertexBuffer:
        case GObjectKind::IndexBuffer:
            glCreateBuffers(1, &b->Buffer);
            glNamedBufferData(b->Buffer, o.Length, nullptr,
                              (o.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            break;
        case GObjectKind::VertexShader:
        case GObjectKind::PixelShader:
        {
            std::string error;
            if (!TranslateShader(o.Code, b->Text, error))
            {
                SetError("shader translation: " + error);
                return D3DERR_INVALIDCALL;
            }
            break;
        }
        case GObjectKind::Query:
            glCreateQueries(GL_SAMPLES_PASSED, 1, &b->Query);
            break;
        case GObjectKind::SwapChain:
            b->Window = handle == ImplicitChain() ? (OwnWindow ? nullptr : Window)
                                                  : static_cast<SDL_Window*>(o.Present.DeviceWindow);
            break;
        default:
            break;
        }
        GLenum error = glGetError();
        o.Backend = std::move(b);
        if (error == GL_OUT_OF_MEMORY)
            return D3DERR_OUTOFVIDEOMEMORY;
        if (error != GL_NO_ERROR)
        {
            SetError("OpenGL error " + std::to_string(error) + " creating an object");
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    void BackendDestroy(GObject& o) override
    {
        GGLObject* b = Of(o);
        if (b == nullptr)
            return;
        MakeCurrent();
        if (b->Texture != 0)
            glDeleteTextures(1, &b->Texture);
        if (b->Renderbuffer != 0)
            glDeleteRenderbuffers(1, &b->Renderbuffer);
        if (b->Buffer != 0)
            glDeleteBuffers(1, &b->Buffer);
        if (b->Query != 0)
            glDeleteQueries(1, &b->Query);
        if (b->Compiled != 0)
            glDeleteShader(b->Compiled);
        if (b->Resolve != 0)
            glDeleteTextures(1, &b->Resolve);
        if (o.Kind == GObjectKind::VertexShader || o.Kind == GObjectKind::PixelShader)
        {
            for (auto it = Programs.begin(); it != Programs.end();)
            {
                if (it->first.first == b->Handle || it->first.second == b->Handle)
                {
                    if (it->second.Program == CurrentProgram)
                        CurrentProgram = 0;
                    if (it->second.Program != 0)
                        glDeleteProgram(it->second.Program);
                    it = Programs.erase(it);
                }
                else
                    ++it;
            }
        }
        o.Backend.reset();
    }

    // --- Locks --------------------------------------------------------------
    GResult BackendLock(GObject& o, uint32 sub, const GDeviceBox& region, uint32 flags,
                        GLockedBox& locked) override
    {
        if (KeepsMemory(o))
            return GDeviceCore::BackendLock(o, sub, region, flags, locked);
        MakeCurrent();
        GGLObject* b = Of(o);
        uint32 w = region.Right - region.Left, h = region.Bottom - region.Top, d = region.Back - region.Front;
        uint32 pitch = FormatPitch(o.Format, w);
        uint32 slice = pitch * FormatRows(o.Format, h);
        if (b->Staging.size() < o.Locks.size())
            b->Staging.resize(o.Locks.size());
        std::vector<uint8>& staging = b->Staging[sub];
        staging.assign(size_t(slice) * d, 0);
        if (!(flags & D3DLOCK_DISCARD) && b->Written[sub])
        {
            GResult r = ReadRegion(o, sub, region, staging);
            if (Failed(r))
                return r;
        }
        locked.Bits = staging.data();
        locked.RowPitch = int32(pitch);
        locked.SlicePitch = int32(slice);
        return D3D_OK;
    }

    void BackendUnlock(GObject& o, uint32 sub) override
    {
        if (KeepsMemory(o))
            return;
        MakeCurrent();
        GGLObject* b = Of(o);
        const GLockState& lock = o.Locks[sub];
        std::vector<uint8>& staging = b->Staging[sub];
        if (!(lock.Flags & D3DLOCK_READONLY) && b->Texture != 0)
        {
            const GDeviceBox& r = lock.Region;
            GLint level = o.IsTexture() ? GLint(sub % o.Levels) : 0;
            GLint z = o.Kind == GObjectKind::CubeTexture ? GLint(sub / o.Levels) : GLint(r.Front);
            GLsizei w = GLsizei(r.Right - r.Left), h = GLsizei(r.Bottom - r.Top),
                    d = GLsizei(r.Back - r.Front);
            const GGLFormat& f = *b->Format;
            if (f.Compressed)
            {
                if (b->Target == GL_TEXTURE_2D)
                    glCompressedTextureSubImage2D(b->Texture, level, GLint(r.Left), GLint(r.Top), w, h,
                                                  f.Internal, GLsizei(staging.size()), staging.data());
                else
                    glCompressedTextureSubImage3D(b->Texture, level, GLint(r.Left), GLint(r.Top), z, w, h, d,
                                                  f.Internal, GLsizei(staging.size()), staging.data());
            }
            else if (b->Target == GL_TEXTURE_2D)
                glTextureSubImage2D(b->Texture, level, GLint(r.Left), GLint(r.Top), w, h, f.Format, f.Type,
                                    staging.data());
            else
                glTextureSubImage3D(b->Texture, level, GLint(r.Left), GLint(r.Top), z, w, h, d, f.Format,
                                    f.Type, staging.data());
            b->Written[sub] = 1;
        }
        std::vector<uint8>().swap(staging);
    }

    GResult BackendLockBuffer(GObject& o, uint32 offset, uint32 size, uint32 flags, void*& data) override
    {
        MakeCurrent();
        GLbitfield access;
        if (flags & D3DLOCK_READONLY)
            access = GL_MAP_READ_BIT;
        else
        {
            access = GL_MAP_WRITE_BIT;
            if (flags & D3DLOCK_DISCARD)
                access |= GL_MAP_INVALIDATE_BUFFER_BIT;
            else if (flags & D3DLOCK_NOOVERWRITE)
                access |= GL_MAP_UNSYNCHRONIZED_BIT;
            else if (!(o.Usage & D3DUSAGE_WRITEONLY))
                access |= GL_MAP_READ_BIT;
        }
        data = glMapNamedBufferRange(Of(o)->Buffer, offset, size, access);
        if (data == nullptr)
        {
            SetError("the buffer could not be mapped");
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    void BackendUnlockBuffer(GObject& o) override
    {
        MakeCurrent();
        glUnmapNamedBuffer(Of(o)->Buffer);
    }

    GResult ReadSurface(GObject& surface, std::vector<uint8>& bytes) override
    {
        GObject* tex = SurfaceTexture(surface);
        GObject& holder = tex != nullptr ? *tex : surface;
        if (KeepsMemory(holder))
            return GDeviceCore::ReadSurface(surface, bytes);
        MakeCurrent();
        uint32 sub = tex != nullptr ? surface.Face * tex->Levels + surface.Level : 0;
        GDeviceBox region{0, 0, surface.Width, surface.Height, 0, 1};
        bytes.assign(size_t(FormatPitch(surface.Format, surface.Width)) *
                         FormatRows(surface.Format, surface.Height),
                     0);
        if (surface.MultiSample != D3DMULTISAMPLE_NONE)
        {
            GLuint resolved = ResolveSurface(surface);
            GResult r = ReadTexture(resolved, *Of(surface)->Format, 0, 0, region, bytes);
            glDeleteTextures(1, &resolved);
            return r;
        }
        return ReadRegion(holder, sub, region, bytes);
    }

    // --- Drawing ------------------------------------------------------------
    GResult BackendClear(const std::vector<GDeviceRect>& rects, uint32 flags, uint32 color, float z,
                         uint32 stencil) override
    {
        MakeCurrent();
        if (!ApplyTargets())
            return D3DERR_INVALIDCALL;
        // Clears ignore the write masks, as on the original device.
        for (GLuint i = 0; i < kMaxRenderTargets; ++i)
            glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        glEnable(GL_SCISSOR_TEST);
        State.Dirty |= kDirtyBlend | kDirtyDepthStencil | kDirtyScissor;
        float rgba[4];
        ColorFloats(color, rgba);
        GObject* depth = Find(State.DepthStencil);
        bool hasStencil = depth != nullptr && FormatLayout(depth->Format).Stencil;
        GLint s = GLint(stencil);
        for (const GDeviceRect& r : rects)
        {
            glScissor(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
            if (flags & D3DCLEAR_TARGET)
                for (uint32 i = 0; i < kMaxRenderTargets; ++i)
                    if (State.RenderTargets[i] != 0)
                        glClearNamedFramebufferfv(DrawFbo, GL_COLOR, GLint(i), rgba);
            bool clearZ = (flags & D3DCLEAR_ZBUFFER) != 0, clearS = (flags & D3DCLEAR_STENCIL) != 0;
            if (clearZ && clearS && hasStencil)
                glClearNamedFramebufferfi(DrawFbo, GL_DEPTH_STENCIL, 0, z, s);
            else
            {
                if (clearZ)
                    glClearNamedFramebufferfv(DrawFbo, GL_DEPTH, 0, &z);
                if (clearS)
                    glClearNamedFramebufferiv(DrawFbo, GL_STENCIL, 0, &s);
            }
        }
        return D3D_OK;
    }

    GResult BackendDraw(const GDrawCall& d) override
    {
        MakeCurrent();
        bool fromMemory = d.UserVertices != nullptr;
        if (fromMemory)
            State.Dirty |= kDirtyStreams | kDirtyIndices; // the draw binds its own sources
        if (!ApplyTargets())
            return D3DERR_INVALIDCALL;
        GGLProgram* program = ApplyProgram();
        if (program == nullptr)
            return D3DERR_INVALIDCALL;
        ApplyRenderStates();
        ApplyTextures();
        if (!ApplyUniforms(*program))
        {
            SetError("uniform data could not be written");
            return D3DERR_INVALIDCALL;
        }
        ApplyLayout();

        const GLenum mode = PrimitiveMode(d.Type);
        if (fromMemory)
        {
            // Vertices and indices go into the stream ring in one piece.
            uint32 indexSize = d.UserIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
            uint32 vertexBytes = (d.UserVertexBytes + 15) / 16 * 16;
            const void* data = d.UserVertices;
            uint32 size = d.UserVertexBytes;
            if (d.Indexed)
            {
                uint32 indexBytes = d.VertexCount * indexSize;
                Scratch.assign(vertexBytes + indexBytes, 0);
                std::memcpy(Scratch.data(), d.UserVertices, d.UserVertexBytes);
                std::memcpy(Scratch.data() + vertexBytes, d.UserIndices, indexBytes);
                data = Scratch.data();
                size = vertexBytes + indexBytes;
            }
            int64 offset = StreamRing.Write(data, size, 16);
            if (offset < 0)
            {
                SetError("vertex data could not be written");
                return D3DERR_INVALIDCALL;
            }
            glVertexArrayVertexBuffer(Vao, 0, StreamRing.Name, GLintptr(offset), GLsizei(d.UserStride));
            SetDivisor(0, 0);
            if (!d.Indexed)
            {
                glDrawArrays(mode, 0, GLsizei(d.VertexCount));
                return CheckDrawError();
            }
            glVertexArrayElementBuffer(Vao, StreamRing.Name);
            glDrawElementsBaseVertex(mode, GLsizei(d.VertexCount),
                                     indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t(offset + vertexBytes)), 0);
            return CheckDrawError();
        }

        ApplyStreams(d.Instanced);
        if (!d.Indexed)
        {
            glDrawArrays(mode, GLint(d.StartVertex), GLsizei(d.VertexCount));
            return CheckDrawError();
        }
        GObject* indices = Find(State.Indices);
        uint32 indexSize = indices->Format == D3DFMT_INDEX32 ? 4 : 2;
        glDrawElementsInstancedBaseVertex(mode, GLsizei(d.VertexCount),
                                          indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                          reinterpret_cast<const void*>(uintptr_t(d.StartIndex) * indexSize),
                                          GLsizei(d.InstanceCount), d.BaseVertex);
        return CheckDrawError();
    }

    GResult BackendPresent(GObject& chain, uint32) override
    {
        MakeCurrent();
        GGLObject* c = Of(chain);
        GObject* buffer = Find(chain.BackBuffer);
        if (c == nullptr || c->Window == nullptr || buffer == nullptr)
            return D3D_OK; // nothing on screen to show it in
        GLuint source = 0;
        bool temporary = false;
        if (buffer->MultiSample != D3DMULTISAMPLE_NONE)
        {
            source = ResolveSurface(*buffer);
            temporary = true;
        }
        else
            source = Of(*buffer)->Texture;
        glNamedFramebufferTexture(ReadFbo, GL_COLOR_ATTACHMENT0, source, 0);
        glNamedFramebufferTexture(ReadFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        glNamedFramebufferReadBuffer(ReadFbo, GL_COLOR_ATTACHMENT0);
        bool other = c->Window != Window;
        if (other && SDL_GL_MakeCurrent(c->Window, Context) != 0)
        {
            SetError(std::string("swap chain window: ") + SDL_GetError());
            SDL_GL_MakeCurrent(Window, Context);
            return D3DERR_INVALIDCALL;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(c->Window, &w, &h);
        glDisable(GL_SCISSOR_TEST);
        State.Dirty |= kDirtyScissor;
        // Row 0 of the back buffer is the top of the picture.
        glBlitNamedFramebuffer(
            ReadFbo, 0, 0, 0, GLint(buffer->Width), GLint(buffer->Height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
            uint32(w) == buffer->Width && uint32(h) == buffer->Height ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(c->Window);
        if (other)
            SDL_GL_MakeCurrent(Window, Context);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, DrawFbo);
        if (temporary)
            glDeleteTextures(1, &source);
        return D3D_OK;
    }

    GResult BackendReset(GObject& chain) override
    {
        MakeCurrent();
        CurrentProgram = 0;
        glUseProgram(0);
        ApplyPresentation(chain.Present);
        return D3D_OK;
    }

    GResult BackendStretchRect(GObject& src, const GDeviceRect& sr, GObject& dst, const GDeviceRect& dr,
                               uint32 filter) override
    {
        MakeCurrent();
        bool depth = FormatLayout(src.Format).Depth;
        GLuint resolved = 0;
        bool scaled = sr.Right - sr.Left != dr.Right - dr.Left || sr.Bottom - sr.Top != dr.Bottom - dr.Top;
        if (src.MultiSample != D3DMULTISAMPLE_NONE && scaled && !depth)
            resolved = ResolveSurface(src); // a multisampled source cannot be scaled in one step
        if (resolved != 0)
        {
            glNamedFramebufferTexture(ReadFbo, GL_COLOR_ATTACHMENT0, resolved, 0);
            glNamedFramebufferTexture(ReadFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
            glNamedFramebufferReadBuffer(ReadFbo, GL_COLOR_ATTACHMENT0);
        }
        else
            AttachRead(src);
        DetachAll(BlitFbo);
        Attach(BlitFbo, depth ? DepthAttachment(dst) : GL_COLOR_ATTACHMENT0, dst);
        glNamedFramebufferDrawBuffer(BlitFbo, depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        glDisable(GL_SCISSOR_TEST);
        State.Dirty |= kDirtyScissor;
        DrainErrors();
        GLbitfield mask =
            depth ? GL_DEPTH_BUFFER_BIT | (FormatLayout(src.Format).Stencil ? GL_STENCIL_BUFFER_BIT : 0)
                  : GL_COLOR_BUFFER_BIT;
        glBlitNamedFramebuffer(ReadFbo, BlitFbo, sr.Left, sr.Top, sr.Right, sr.Bottom, dr.Left, dr.Top,
                               dr.Right, dr.Bottom, mask,
                               filter == D3DTEXF_LINEAR && !depth ? GL_LINEAR : GL_NEAREST);
        GLenum error = glGetError();
        if (resolved != 0)
            glDeleteTextures(1, &resolved);
        if (error != GL_NO_ERROR)
        {
            SetError("StretchRect: OpenGL error " + std::to_string(error));
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }


    GResult BackendIssueQuery(GObject& query, uint32 flags) override
    {
        MakeCurrent();
        if (flags == D3DISSUE_BEGIN)
            glBeginQuery(GL_SAMPLES_PASSED, Of(query)->Query);
        else
            glEndQuery(GL_SAMPLES_PASSED);
        return D3D_OK;
    }

    GResult BackendQueryResult(GObject& query, uint32& pixels) override
    {
        MakeCurrent();
        GLuint available = 0;
        glGetQueryObjectuiv(Of(query)->Query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
        {
            glFlush();
            return S_FALSE;
        }
        GLuint result = 0;
        glGetQueryObjectuiv(Of(query)->Query, GL_QUERY_RESULT, &result);
        pixels = result;
        return D3D_OK;
    }

    void BackendGammaRamp(const GGammaRamp& ramp) override
    {
        if (!OwnWindow)
            SDL_SetWindowGammaRamp(Window, ramp.Red, ramp.Green,
                                   ramp.Blue); // may be refused; nothing depends on it
    }

    GResult BackendCursor(uint32 hotSpotX, uint32 hotSpotY, const std::vector<uint8>& argb, uint32 width,
                          uint32 height) override
    {
        // A8R8G8B8 in memory is SDL's ARGB8888 on a little-endian machine.
        std::vector<uint8> pixels = argb;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(width), int(height), 32,
                                                                  int(width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (surface == nullptr)
            return D3D_OK; // a cursor is cosmetic: the window system has none to give
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, int(hotSpotX), int(hotSpotY));
        SDL_FreeSurface(surface);
        if (cursor == nullptr)
            return D3D_OK;
        SDL_SetCursor(cursor);
        if (Cursor != nullptr)
            SDL_FreeCursor(Cursor);
        Cursor = cursor;
        return D3D_OK;
    }

    // The window system moves the cursor with the mouse.
    void BackendCursorPosition(int32, int32) override {}

    void BackendShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

private:
    void MakeCurrent()
    {
        if (gCurrentContext != Context)
        {
            SDL_GL_MakeCurrent(Window, Context);
            gCurrentContext = Context;
        }
    }

    void InitializeGL()
    {
        const GGLInfo& info = Probe();
        UniformAlignment = uint32(info.UniformAlignment);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // With the upper-left origin OpenGL turns its sense of winding
        // round too: GL_CW names what is clockwise on screen.
        glFrontFace(GL_CW);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glCreateVertexArrays(1, &Vao);
        glBindVertexArray(Vao);
        GLuint fbos[3];
        glCreateFramebuffers(3, fbos);
        DrawFbo = fbos[0];
        ReadFbo = fbos[1];
        BlitFbo = fbos[2];
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, DrawFbo);
        glCreateSamplers(GLsizei(kSamplerSlots), Samplers);
        for (GLuint unit = 0; unit < kSamplerSlots; ++unit)
            glBindSampler(unit, Samplers[unit]);
        UniformRing.Create(GL_UNIFORM_BUFFER, 4u << 20);
        StreamRing.Create(GL_ARRAY_BUFFER, 8u << 20);
        // Inputs a vertex does not carry: the original's white diffuse and
        // a specular alpha that leaves fog off.
        glVertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
        glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 1.0f);
        const char* debug = std::getenv("TESS_GL_DEBUG");
        if (debug != nullptr && *debug == '1')
        {
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(
                [](GLenum, GLenum, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
                {
                    if (severity != GL_DEBUG_SEVERITY_NOTIFICATION)
                        std::fprintf(stderr, "GL: %s\n", message);
                },
                nullptr);
        }
    }

    void ApplyPresentation(const GPresentParameters& p)
    {
        int interval = 1;
        switch (p.PresentationInterval)
        {
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            interval = 0;
            break;
        case D3DPRESENT_INTERVAL_TWO:
            interval = 2;
            break;
        case D3DPRESENT_INTERVAL_THREE:
            interval = 3;
            break;
        case D3DPRESENT_INTERVAL_FOUR:
            interval = 4;
            break;
        default:
            interval = 1;
            break;
        }
        SDL_GL_SetSwapInterval(interval);
        if (OwnWindow)
            return;
        if (!p.Windowed)
        {
            SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, int(p.BackBufferWidth), int(p.BackBufferHeight),
                                 int(p.FullScreenRefreshRateInHz), nullptr};
            SDL_SetWindowDisplayMode(Window, &mode);
            SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN);
        }
        else if (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(Window, 0);
    }

    static void SetSwizzle(GLuint texture, const GGLFormat& f)
    {
        const GLenum identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        GLint swizzle[4];
        for (int i = 0; i < 4; ++i)
            swizzle[i] = GLint(f.Swizzle[i] != 0 ? f.Swizzle[i] : identity[i]);
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }

    static GLenum DepthAttachment(const GObject& surface)
    {
        return FormatLayout(surface.Format).Stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }

    void Attach(GLuint fbo, GLenum attachment, const GObject& surface)
    {
        if (GObject* tex = SurfaceTexture(surface))
        {
            GGLObject* b = Of(*tex);
            if (tex->Kind == GObjectKind::CubeTexture)
                glNamedFramebufferTextureLayer(fbo, attachment, b->Texture, GLint(surface.Level),
                                               GLint(surface.Face));
            else
                glNamedFramebufferTexture(fbo, attachment, b->Texture, GLint(surface.Level));
            return;
        }
        GGLObject* b = Of(surface);
        if (b->Renderbuffer != 0)
            glNamedFramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, b->Renderbuffer);
        else
            glNamedFramebufferTexture(fbo, attachment, b->Texture, 0);
    }

    static void DetachAll(GLuint fbo)
    {
        for (GLenum i = 0; i < kMaxRenderTargets; ++i)
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    }

    void AttachRead(const GObject& surface)
    {
        DetachAll(ReadFbo);
        if (FormatLayout(surface.Format).Depth)
        {
            Attach(ReadFbo, DepthAttachment(surface), surface);
            glNamedFramebufferReadBuffer(ReadFbo, GL_NONE);
        }
        else
        {
            Attach(ReadFbo, GL_COLOR_ATTACHMENT0, surface);
            glNamedFramebufferReadBuffer(ReadFbo, GL_COLOR_ATTACHMENT0);
        }
    }

    // A single-sample texture copy of a multisampled surface (the caller
    // deletes it).
    GLuint ResolveSurface(const GObject& surface)
    {
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, Of(surface)->Format->Internal, GLsizei(surface.Width),
                           GLsizei(surface.Height));
        AttachRead(surface);
        DetachAll(BlitFbo);
        glNamedFramebufferTexture(BlitFbo, GL_COLOR_ATTACHMENT0, texture, 0);
        glNamedFramebufferDrawBuffer(BlitFbo, GL_COLOR_ATTACHMENT0);
        glDisable(GL_SCISSOR_TEST);
        State.Dirty |= kDirtyScissor;
        glBlitNamedFramebuffer(ReadFbo, BlitFbo, 0, 0, GLint(surface.Width), GLint(surface.Height), 0, 0,
                               GLint(surface.Width), GLint(surface.Height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return texture;
    }

    GResult ReadTexture(GLuint texture, const GGLFormat& f, GLint level, GLint z, const GDeviceBox& r,
                        std::vector<uint8>& bytes)
    {
        DrainErrors();
        GLsizei w = GLsizei(r.Right - r.Left), h = GLsizei(r.Bottom - r.Top), d = GLsizei(r.Back - r.Front);
        if (f.Compressed)
            glGetCompressedTextureSubImage(texture, level, GLint(r.Left), GLint(r.Top), z, w, h, d,
                                           GLsizei(bytes.size()), bytes.data());
        else
            glGetTextureSubImage(texture, level, GLint(r.Left), GLint(r.Top), z, w, h, d, f.Format, f.Type,
                                 GLsizei(bytes.size()), bytes.data());
        if (glGetError() != GL_NO_ERROR)
        {
            SetError("reading back texture data failed");
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    GResult ReadRegion(GObject& o, uint32 sub, const GDeviceBox& r, std::vector<uint8>& bytes)
    {
        GGLObject* b = Of(o);
        if (b->Texture != 0)
        {
            GLint level = o.IsTexture() ? GLint(sub % o.Levels) : 0;
            GLint z = o.Kind == GObjectKind::CubeTexture ? GLint(sub / o.Levels) : GLint(r.Front);
            return ReadTexture(b->Texture, *b->Format, level, z, r, bytes);
        }
        // A renderbuffer (depth surfaces): read through a framebuffer.
        DrainErrors();
        AttachRead(o);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFbo);
        glReadnPixels(GLint(r.Left), GLint(r.Top), GLsizei(r.Right - r.Left), GLsizei(r.Bottom - r.Top),
                      b->Format->Format, b->Format->Type, GLsizei(bytes.size()), bytes.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (glGetError() != GL_NO_ERROR)
        {
            SetError("reading back surface data failed");
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    GResult CheckDrawError()
    {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            return D3D_OK;
        DrainErrors();
        SetError("draw: OpenGL error " + std::to_string(error));
        return D3DERR_INVALIDCALL;
    }

    // --- State application ----------------------------------------------------
    bool ApplyTargets()
    {
        if (!(State.Dirty & kDirtyTargets))
            return TargetsComplete;
        State.Dirty &= ~kDirtyTargets;
        GLenum buffers[kMaxRenderTargets];
        for (uint32 i = 0; i < kMaxRenderTargets; ++i)
        {
            GObject* s = Find(State.RenderTargets[i]);
            if (s != nullptr)
            {
                Attach(DrawFbo, GL_COLOR_ATTACHMENT0 + i, *s);
                buffers[i] = GL_COLOR_ATTACHMENT0 + i;
            }
            else
            {
                glNamedFramebufferTexture(DrawFbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
                buffers[i] = GL_NONE;
            }
        }
        glNamedFramebufferDrawBuffers(DrawFbo, kMaxRenderTargets, buffers);
        glNamedFramebufferTexture(DrawFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        DepthBits = 24;
        if (GObject* depth = Find(State.DepthStencil))
        {
            Attach(DrawFbo, DepthAttachment(*depth), *depth);
            DepthBits = FormatLayout(depth->Format).BytesPerUnit == 2 ? 16 : 24;
        }
        TargetsComplete =
            glCheckNamedFramebufferStatus(DrawFbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!TargetsComplete)
            SetError("the render targets and depth surface do not go together (sizes, formats or samples)");
        State.Dirty |= kDirtyRaster; // the depth bias scale follows the depth format
        return TargetsComplete;
    }

    GLuint CompileStage(GLenum type, const std::string& source, std::string& error)
    {
        GLuint shader = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            GLint length = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            std::string log(size_t(std::max(length, 1)), '\0');
            glGetShaderInfoLog(shader, length, nullptr, log.data());
            error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "pixel") + " stage: " + log.c_str();
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    GGLProgram* ApplyProgram()
    {
        std::pair<GShaderHandle, GShaderHandle> key{State.VertexShader, State.PixelShader};
        auto it = Programs.find(key);
        if (it == Programs.end())
            it = Programs.emplace(key, Link(key.first, key.second)).first;
        GGLProgram& p = it->second;
        if (p.Program == 0)
        {
            SetError(p.Error);
            return nullptr;
        }
        if (p.Program != CurrentProgram)
        {
            glUseProgram(p.Program);
            CurrentProgram = p.Program;
            ProgramChanged = true;
        }
        return &p;
    }

    GGLProgram Link(GShaderHandle vs, GShaderHandle ps)
    {
        GGLProgram p;
        GObject* vo = Find(vs, GObjectKind::VertexShader);
        GObject* po = Find(ps, GObjectKind::PixelShader);
        const GGLShaderText& vt = vo != nullptr ? Of(*vo)->Text : BuiltinVertexShader();
        const GGLShaderText& pt = po != nullptr ? Of(*po)->Text : BuiltinPixelShader();
        GLuint& vertexStage = vo != nullptr ? Of(*vo)->Compiled : BuiltinVertex;
        if (vertexStage == 0)
            vertexStage = CompileStage(GL_VERTEX_SHADER, AssembleVertexSource(vt), p.Error);
        if (vertexStage == 0)
            return p;
        GLuint pixelStage = CompileStage(GL_FRAGMENT_SHADER, AssemblePixelSource(pt, vt), p.Error);
        if (pixelStage == 0)
            return p;
        GLuint program = glCreateProgram();
        glAttachShader(program, vertexStage);
        glAttachShader(program, pixelStage);
        glLinkProgram(program);
        glDetachShader(program, vertexStage);
        glDetachShader(program, pixelStage);
        glDeleteShader(pixelStage);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string log(size_t(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program, length, nullptr, log.data());
            p.Error = std::string("program link: ") + log.c_str();
            glDeleteProgram(program);
            return p;
        }
        p.Program = program;
        p.VertexBytes = vt.ConstantBytes;
        p.PixelBytes = pt.ConstantBytes;
        return p;
    }

    void ApplyRenderStates()
    {
        const uint32* rs = State.RenderStates;
        if (State.Dirty & kDirtyBlend)
        {
            if (rs[D3DRS_ALPHABLENDENABLE])
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            GLenum src, dst, srcAlpha, dstAlpha;
            BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], src, dst);
            GLenum op = BlendEquation(rs[D3DRS_BLENDOP]), opAlpha = op;
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
            {
                BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], srcAlpha, dstAlpha);
                opAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
            }
            else
            {
                srcAlpha = src;
                dstAlpha = dst;
            }
            glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
            glBlendEquationSeparate(op, opAlpha);
            float factor[4];
            ColorFloats(rs[D3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
            const uint32 masks[kMaxRenderTargets] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1],
                                                     rs[D3DRS_COLORWRITEENABLE2],
                                                     rs[D3DRS_COLORWRITEENABLE3]};
            for (GLuint i = 0; i < kMaxRenderTargets; ++i)
                glColorMaski(i, (masks[i] & 1) != 0, (masks[i] & 2) != 0, (masks[i] & 4) != 0,
                             (masks[i] & 8) != 0);
        }
        if (State.Dirty & kDirtyDepthStencil)
        {
            if (rs[D3DRS_ZENABLE])
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
            glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
            if (rs[D3DRS_STENCILENABLE])
                glEnable(GL_STENCIL_TEST);
            else
                glDisable(GL_STENCIL_TEST);
            // OpenGL's front faces are the clockwise ones (the regular
            // stencil state); the others take the CCW state when two-sided.
            bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
            glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                                  rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                                StencilOp(rs[D3DRS_STENCILPASS]));
            glStencilFuncSeparate(GL_BACK,
                                  CompareFunc(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]),
                                  GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, StencilOp(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                                StencilOp(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                                StencilOp(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        }
        if (State.Dirty & kDirtyRaster)
        {
            switch (rs[D3DRS_CULLMODE])
            {
            case D3DCULL_CW:
                glEnable(GL_CULL_FACE);
                glCullFace(GL_FRONT);
                break;
            case D3DCULL_CCW:
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                break;
            default:
                glDisable(GL_CULL_FACE);
                break;
            }
            GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                          : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                    : GL_FILL;
            glPolygonMode(GL_FRONT_AND_BACK, fill);
            float bias = BitsToFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsToFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
            if (bias != 0.0f || slope != 0.0f)
            {
                // The original adds the bias in depth units; OpenGL counts
                // in steps of the depth buffer.
                glEnable(GL_POLYGON_OFFSET_FILL);
                glEnable(GL_POLYGON_OFFSET_LINE);
                glEnable(GL_POLYGON_OFFSET_POINT);
                glPolygonOffset(slope, bias * float(1u << DepthBits));
            }
            else
            {
                glDisable(GL_POLYGON_OFFSET_FILL);
                glDisable(GL_POLYGON_OFFSET_LINE);
                glDisable(GL_POLYGON_OFFSET_POINT);
            }
            if (rs[D3DRS_MULTISAMPLEANTIALIAS])
                glEnable(GL_MULTISAMPLE);
            else
                glDisable(GL_MULTISAMPLE);
        }
        if (State.Dirty & kDirtyViewport)
        {
            const GDeviceViewport& v = State.Viewport;
            glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
            glDepthRangef(v.MinZ, v.MaxZ);
        }
        if (State.Dirty & kDirtyScissor)
        {
            if (rs[D3DRS_SCISSORTESTENABLE])
            {
                const GDeviceRect& r = State.Scissor;
                int32 left = std::max(r.Left, 0), top = std::max(r.Top, 0);
                glEnable(GL_SCISSOR_TEST);
                glScissor(left, top, std::max(r.Right - left, 0), std::max(r.Bottom - top, 0));
            }
            else
                glDisable(GL_SCISSOR_TEST);
        }
        State.Dirty &= ~(kDirtyBlend | kDirtyDepthStencil | kDirtyRaster | kDirtyViewport | kDirtyScissor);
    }

    void ApplyTextures()
    {
        if (State.Dirty & kDirtyTextures)
        {
            for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
            {
                if (!(State.DirtyTextures & (1u << slot)))
                    continue;
                glBindTextureUnit(slot, 0);
                if (GObject* t = Find(State.Textures[slot]))
                    if (GGLObject* b = Of(*t); b != nullptr && b->Texture != 0)
                        glBindTextureUnit(slot, b->Texture);
            }
            State.DirtyTextures = 0;
        }
        if (State.Dirty & kDirtySamplers)
        {
            const GGLInfo& info = Probe();
            for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
            {
                if (!(State.DirtySamplers & (1u << slot)))
                    continue;
                const uint32* s = State.SamplerStates[slot];
                GLuint sampler = Samplers[slot];
                glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[D3DSAMP_ADDRESSU])));
                glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[D3DSAMP_ADDRESSV])));
                glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(s[D3DSAMP_ADDRESSW])));
                float border[4];
                ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
                glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
                bool magPoint = s[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || s[D3DSAMP_MAGFILTER] == D3DTEXF_NONE;
                bool minPoint = s[D3DSAMP_MINFILTER] == D3DTEXF_POINT || s[D3DSAMP_MINFILTER] == D3DTEXF_NONE;
                glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magPoint ? GL_NEAREST : GL_LINEAR);
                GLenum min;
                switch (s[D3DSAMP_MIPFILTER])
                {
                case D3DTEXF_NONE:
                    min = minPoint ? GL_NEAREST : GL_LINEAR;
                    break;
                case D3DTEXF_POINT:
                    min = minPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
                    break;
                default:
                    min = minPoint ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
                    break;
                }
                glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
                if (info.Anisotropy)
                {
                    bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                                 s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
                    float level =
                        aniso ? std::clamp(float(s[D3DSAMP_MAXANISOTROPY]), 1.0f, info.MaxAnisotropy) : 1.0f;
                    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, level);
                }
                glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(s[D3DSAMP_MIPMAPLODBIAS]));
                glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
            }
            State.DirtySamplers = 0;
        }
        State.Dirty &= ~(kDirtyTextures | kDirtySamplers);
    }

    GGLFixedBlock MakeFixedBlock() const
    {
        const uint32* rs = State.RenderStates;
        const GDeviceViewport& v = State.Viewport;
        GGLFixedBlock f;
        float w = float(std::max(v.Width, 1u)), h = float(std::max(v.Height, 1u));
        f.ViewportRect[0] = float(v.X);
        f.ViewportRect[1] = float(v.Y);
        f.ViewportRect[2] = w;
        f.ViewportRect[3] = h;
        f.DepthRange[0] = v.MinZ;
        f.DepthRange[1] = v.MaxZ;
        // Half a pixel right and down (down is -y in clip space).
        f.PixelOffset[0] = 1.0f / w;
        f.PixelOffset[1] = -1.0f / h;
        ColorFloats(rs[D3DRS_FOGCOLOR], f.FogColor);
        uint32 func = rs[D3DRS_ALPHAFUNC];
        f.State[0] = rs[D3DRS_ALPHATESTENABLE]
                         ? int32(func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS ? func : D3DCMP_ALWAYS)
                         : 0;
        f.State[1] = int32(rs[D3DRS_ALPHAREF] & 0xFF);
        f.State[2] = rs[D3DRS_FOGENABLE] ? 1 : 0;
        int32 flags = 0;
        if (State.VertexShader == 0)
            for (const GVertexElement& e : State.Elements)
                if (e.Usage == D3DDECLUSAGE_POSITIONT)
                    flags |= kFixedPretransformed;
        if (State.PixelShader == 0 && State.StageStates[0][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            if (GObject* t = Find(State.Textures[0]); t != nullptr && t->Kind == GObjectKind::Texture)
                flags |= kFixedTexture0;
        f.State[3] = flags;
        return f;
    }

    // Uploads what the program reads from the uniform blocks; false when
    // the ring cannot be written.
    bool ApplyUniforms(const GGLProgram& p)
    {
        GGLFixedBlock fixed = MakeFixedBlock();
        bool fixedChanged = !FixedValid || std::memcmp(&fixed, &LastFixed, sizeof(fixed)) != 0;
        bool vsNeeded = p.VertexBytes > 0 && (ProgramChanged || (State.Dirty & kDirtyVSConstants) ||
                                              BoundVertexBytes < p.VertexBytes);
        bool psNeeded = p.PixelBytes > 0 && (ProgramChanged || (State.Dirty & kDirtyPSConstants) ||
                                             BoundPixelBytes < p.PixelBytes);
        // A ring that fills up gets new storage, and every range bound
        // from the old one must be written again.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            uint32 generation = UniformRing.Generation;
            if (generation != BoundGeneration)
            {
                fixedChanged = true;
                vsNeeded = p.VertexBytes > 0;
                psNeeded = p.PixelBytes > 0;
            }
            if (fixedChanged && !WriteUniform(kFixedBinding, &fixed, sizeof(fixed)))
                return false;
            if (vsNeeded && !WriteUniform(kVertexConstantBinding, State.VSConstants, p.VertexBytes))
                return false;
            if (psNeeded && !WriteUniform(kPixelConstantBinding, State.PSConstants, p.PixelBytes))
                return false;
            if (UniformRing.Generation == generation)
                break;
            BoundGeneration = ~0u; // forces everything again
        }
        BoundGeneration = UniformRing.Generation;
        LastFixed = fixed;
        FixedValid = true;
        if (vsNeeded)
            BoundVertexBytes = p.VertexBytes;
        if (psNeeded)
            BoundPixelBytes = p.PixelBytes;
        ProgramChanged = false;
        State.Dirty &= ~(kDirtyVSConstants | kDirtyPSConstants | kDirtyShaders | kDirtyFixed);
        return true;
    }

    bool WriteUniform(GLuint binding, const void* data, uint32 size)
    {
        int64 offset = UniformRing.Write(data, size, UniformAlignment);
        if (offset < 0)
            return false;
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, UniformRing.Name, GLintptr(offset), GLsizeiptr(size));
        return true;
    }

    void ApplyLayout()
    {
        if (!(State.Dirty & kDirtyLayout))
            return;
        State.Dirty &= ~kDirtyLayout;
        bool used[16] = {};
        for (const GVertexElement& e : State.Elements)
        {
            int location = VertexInputLocation(e.Usage, e.UsageIndex);
            if (location < 0 || location >= 16 || used[location])
                continue;
            used[location] = true;
            SetAttribFormat(Vao, GLuint(location), e.Type, e.Offset);
            glVertexArrayAttribBinding(Vao, GLuint(location), e.Stream);
            glEnableVertexArrayAttrib(Vao, GLuint(location));
        }
        for (GLuint location = 0; location < 16; ++location)
            if (!used[location])
                glDisableVertexArrayAttrib(Vao, location);
    }

    void SetDivisor(uint32 stream, uint32 divisor)
    {
        if (Divisors[stream] != divisor)
        {
            glVertexArrayBindingDivisor(Vao, stream, divisor);
            Divisors[stream] = divisor;
        }
    }

    void ApplyStreams(bool instanced)
    {
        if (State.Dirty & kDirtyStreams)
        {
            for (uint32 s = 0; s < kMaxVertexStreams; ++s)
            {
                const GStreamSource& stream = State.Streams[s];
                GObject* buffer = Find(stream.Buffer);
                glVertexArrayVertexBuffer(Vao, s, buffer != nullptr ? Of(*buffer)->Buffer : 0,
                                          GLintptr(stream.Offset), GLsizei(stream.Stride));
            }
        }
        for (uint32 s = 0; s < kMaxVertexStreams; ++s)
        {
            uint32 f = State.Streams[s].Frequency;
            SetDivisor(s,
                       instanced && (f & D3DSTREAMSOURCE_INSTANCEDATA) ? std::max(1u, f & 0x3FFFFFFFu) : 0);
        }
        if (State.Dirty & (kDirtyIndices | kDirtyStreams))
        {
            GObject* indices = Find(State.Indices);
            glVertexArrayElementBuffer(Vao, indices != nullptr ? Of(*indices)->Buffer : 0);
        }
        State.Dirty &= ~(kDirtyStreams | kDirtyIndices);
    }

    SDL_Window* Window = nullptr;
    bool OwnWindow = false;
    bool VideoStarted = false;
    SDL_GLContext Context = nullptr;
    GLuint Vao = 0, DrawFbo = 0, ReadFbo = 0, BlitFbo = 0;
    GLuint Samplers[kSamplerSlots] = {};
    GGLRing UniformRing, StreamRing;
    std::vector<uint8> Scratch;
    uint32 UniformAlignment = 256;
    std::map<std::pair<GShaderHandle, GShaderHandle>, GGLProgram> Programs;
    GLuint BuiltinVertex = 0;
    GLuint CurrentProgram = 0;
    bool ProgramChanged = true;
    bool TargetsComplete = false;
    uint32 DepthBits = 24;
    GGLFixedBlock LastFixed;
    bool FixedValid = false;
    uint32 BoundGeneration = ~0u;
    uint32 BoundVertexBytes = 0, BoundPixelBytes = 0;
    uint32 Divisors[kMaxVertexStreams] = {};
    SDL_Cursor* Cursor = nullptr;
};

// ---------------------------------------------------------------------------
// The graphics object

uint32 ModeFormat(uint32 sdlFormat)
{
    switch (SDL_BITSPERPIXEL(sdlFormat))
    {
    case 24:
    case 32:
        return D3DFMT_X8R8G8B8;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

class GGLGraphics final : public GGraphics
{
public:
    GGLGraphics() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
    ~GGLGraphics() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    uint32 GetAdapterCount() override { return uint32(std::max(SDL_GetNumVideoDisplays(), 1)); }

    GResult GetAdapterIdentifier(uint32 adapter, uint32, GAdapterIdentifier& identifier) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        const GGLInfo& info = Probe();
        identifier = GAdapterIdentifier{};
        std::snprintf(identifier.Driver, sizeof(identifier.Driver), "OpenGL %s", info.Version.c_str());
        std::snprintf(identifier.Description, sizeof(identifier.Description), "%s", info.Renderer.c_str());
        const char* display = SDL_GetDisplayName(int(adapter));
        std::snprintf(identifier.DeviceName, sizeof(identifier.DeviceName), "%s", display ? display : "");
        std::string vendor = info.Vendor;
        for (char& ch : vendor)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (vendor.find("nvidia") != std::string::npos)
            identifier.VendorId = 0x10DE;
        else if (vendor.find("amd") != std::string::npos || vendor.find("ati ") != std::string::npos)
            identifier.VendorId = 0x1002;
        else if (vendor.find("intel") != std::string::npos)
            identifier.VendorId = 0x8086;
        return D3D_OK;
    }

    uint32 GetAdapterModeCount(uint32 adapter, uint32 format) override
    {
        return uint32(Modes(adapter, format).size());
    }

    GResult EnumAdapterModes(uint32 adapter, uint32 format, uint32 mode, GDeviceDisplayMode& result) override
    {
        std::vector<GDeviceDisplayMode> modes = Modes(adapter, format);
        if (mode >= modes.size())
            return D3DERR_INVALIDCALL;
        result = modes[mode];
        return D3D_OK;
    }

    GResult GetAdapterDisplayMode(uint32 adapter, GDeviceDisplayMode& mode) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(int(adapter), &m) != 0)
            return D3DERR_NOTAVAILABLE;
        mode = GDeviceDisplayMode{uint32(m.w), uint32(m.h), uint32(std::max(m.refresh_rate, 0)),
                                  ModeFormat(m.format)};
        if (mode.Format == D3DFMT_UNKNOWN)
            mode.Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    GResult CheckDeviceFormat(uint32 adapter, uint32 deviceType, uint32 adapterFormat, uint32 usage,
                              uint32 resourceType, uint32 checkFormat) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        if (!DisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        return FormatUsable(checkFormat, resourceType, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    GResult CheckDeviceMultiSampleType(uint32 adapter, uint32 deviceType, uint32 surfaceFormat, bool,
                                       uint32 multiSampleType, uint32* qualityLevels) override
    {
        if (qualityLevels)
            *qualityLevels = 0;
        if (adapter >= GetAdapterCount() || !ValidType(deviceType) || multiSampleType > 16)
            return D3DERR_INVALIDCALL;
        const GGLFormat* f = FindFormat(surfaceFormat);
        if (f == nullptr || !(f->Renderable || f->Depth))
            return D3DERR_NOTAVAILABLE;
        uint32 levels = 0;
        if (multiSampleType == D3DMULTISAMPLE_NONE)
            levels = 1;
        else if (multiSampleType == D3DMULTISAMPLE_NONMASKABLE)
            levels = uint32(Probe().SampleCounts.size());
        else
            levels = SampleCount(multiSampleType, 0) != 0 ? 1 : 0;
        if (levels == 0)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = levels;
        return D3D_OK;
    }

    GResult CheckDepthStencilMatch(uint32 adapter, uint32 deviceType, uint32 adapterFormat,
                                   uint32 renderTargetFormat, uint32 depthStencilFormat) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        if (!DisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        bool target = FormatUsable(renderTargetFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET);
        bool depth = FormatUsable(depthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL);
        return target && depth ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    GResult GetDeviceCaps(uint32 adapter, uint32 deviceType, GDeviceCaps& caps) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        caps = MakeCaps(adapter, deviceType);
        return D3D_OK;
    }

    GResult CreateDevice(uint32 adapter, uint32 deviceType, GWindowHandle focusWindow, uint32 behaviorFlags,
                         GPresentParameters& parameters, std::unique_ptr<GDevice>& device) override
    {
        device.reset();
        if (adapter >= GetAdapterCount() || !ValidType(deviceType) ||
            !(behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING)))
            return D3DERR_INVALIDCALL;
        auto created = std::make_unique<GGLDevice>(MakeCaps(adapter, deviceType));
        GPresentParameters p = parameters;
        GResult r = created->Create(focusWindow, p);
        if (Failed(r))
        {
            LastError = created->GetLastErrorDetail();
            return r;
        }
        parameters = p;
        device = std::move(created);
        return D3D_OK;
    }

    GResult GetVideoMemory(uint32& megabytes) override
    {
        megabytes = Probe().VideoMemoryMB;
        return D3D_OK;
    }

    std::string LastError;

private:
    // The hardware and the reference device are the same OpenGL driver.
    static bool ValidType(uint32 type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

    std::vector<GDeviceDisplayMode> Modes(uint32 adapter, uint32 format)
    {
        std::vector<GDeviceDisplayMode> modes;
        if (adapter >= GetAdapterCount())
            return modes;
        int count = SDL_GetNumDisplayModes(int(adapter));
        for (int i = 0; i < count; ++i)
        {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(int(adapter), i, &m) != 0 || ModeFormat(m.format) != format)
                continue;
            GDeviceDisplayMode mode{uint32(m.w), uint32(m.h), uint32(std::max(m.refresh_rate, 0)), format};
            bool duplicate = false;
            for (const GDeviceDisplayMode& other : modes)
                duplicate |= other.Width == mode.Width && other.Height == mode.Height &&
                             other.RefreshRate == mode.RefreshRate;
            if (!duplicate)
                modes.push_back(mode);
        }
        // The original lists modes from the smallest up.
        std::sort(modes.begin(), modes.end(),
                  [](const GDeviceDisplayMode& a, const GDeviceDisplayMode& b)
                  {
                      if (a.Width != b.Width)
                          return a.Width < b.Width;
                      if (a.Height != b.Height)
                          return a.Height < b.Height;
                      return a.RefreshRate < b.RefreshRate;
                  });
        return modes;
    }
};
} // namespace
} // namespace Platform::GL

namespace Platform
{
std::unique_ptr<GGraphics> CreateGLGraphics(std::string* failure)
{
    const GL::GGLInfo& info = GL::Probe();
    if (!info.Ok)
    {
        if (failure != nullptr)
            *failure = info.Error;
        return nullptr;
    }
    return std::make_unique<GL::GGLGraphics>();
}
} // namespace Platform
