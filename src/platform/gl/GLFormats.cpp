/*
 * Answers Direct3D 9 questions about formats, sample counts and device capabilities from what the
 * OpenGL driver offers. The answers that depend on the driver go through Probe, which on its first
 * call opens a hidden window with a context, loads the function pointers, has MeasureInfo read the
 * limits and keeps the result for the life of the process. FindFormat looks a format up in the
 * fixed table, and FormatUsable builds on it to judge a resource type and usage. The probe's
 * window and context wait in two globals until TakeProbeContext hands them, and the duty to
 * destroy them, to a caller.
 */
#include "platform/gl/GLFormats.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Platform::GL
{
namespace
{
// Short names for the table's swizzle column, where each of the four entries names the source that
// a sampled component reads. The L8 row's {R, R, R, ONE} spreads the one stored channel over red,
// green and blue and makes alpha 1, which is how Direct3D samples luminance.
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

// A core profile has no single extension string, so the names are fetched one by one by index. The
// comparison is of whole names, so a longer name that merely starts with the wanted one does not
// match. Needs a current context and loaded function pointers.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        // glGetStringi returns null on an error, and strcmp must not be given null.
        if (e != nullptr && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// A failed query gives null, from which a std::string must not be built, so it becomes an empty
// string.
std::string GLString(GLenum name)
{
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s != nullptr ? s : "";
}

// Runs with the probe's context current and after LoadFunctions, since each query goes through a
// loaded pointer. A query the driver rejects leaves its target untouched, so that field keeps the
// default from GGLInfo; the error it raises is cleared at the end.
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
    // Keeps the alignment at 16 bytes or more: a driver that reports 4 gives 16, one that reports
    // 256 stays at 256.
    info.UniformAlignment = std::max(info.UniformAlignment, 16);
    // Either extension will do, because both use the same value for the limit's enum. Without them
    // the limit is not queried and MaxAnisotropy stays 1.
    info.Anisotropy = HasExtension("GL_ARB_texture_filter_anisotropic") ||
                      HasExtension("GL_EXT_texture_filter_anisotropic");
    if (info.Anisotropy)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &info.MaxAnisotropy);
    info.S3tc = HasExtension("GL_EXT_texture_compression_s3tc");
    // Starts at 1 so that a failed query still leaves a usable largest size; the second element is
    // the upper end of the range.
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    info.MaxPointSize = range[1];

    // Sample counts both the colour and the depth formats offer.
    auto counts = [](GLenum format)
    {
        // Stays 0 if the query writes nothing, which yields an empty list and skips the second
        // query.
        GLint n = 0;
        glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
        // A negative count cast to size_t would ask for an enormous vector, hence the lower bound
        // of 0.
        std::vector<GLint> list(size_t(std::max(n, 0)));
        if (n > 0)
            glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, list.data());
        return list;
    };
    // The colour and depth buffers drawn to together need the same number of samples, so a count
    // that only one of them offers is dropped. With colour {8, 4, 2} and depth {4, 2} the result
    // is 2 and 4.
    std::vector<GLint> colour = counts(GL_RGBA8), depth = counts(GL_DEPTH24_STENCIL8);
    // One sample is no multisampling, and 16 is the highest count that a Direct3D 9 multisample
    // type can name.
    for (GLint c : colour)
        if (c >= 2 && c <= 16 && std::find(depth.begin(), depth.end(), c) != depth.end())
            info.SampleCounts.push_back(uint32(c));
    // The order matters: SampleCount uses the quality level as an index into this list, so level 0
    // has to be the smallest count.
    std::sort(info.SampleCounts.begin(), info.SampleCounts.end());

    // Both extensions report kilobytes, so 8388608 becomes 8192 MB. A negative reading counts as
    // 0, and with neither extension VideoMemoryMB stays 0, meaning unknown.
    if (HasExtension("GL_NVX_gpu_memory_info"))
    {
        GLint kb = 0;
        glGetIntegerv(0x9047 /* GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kb);
        info.VideoMemoryMB = uint32(std::max(kb, 0) / 1024);
    }
    else if (HasExtension("GL_ATI_meminfo"))
    {
        // This query writes four integers, so the array must hold four although only the first,
        // the total free memory of the pool, is used. It is free memory, not the card's full size.
        GLint kb[4] = {};
        glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, kb);
        info.VideoMemoryMB = uint32(std::max(kb[0], 0) / 1024);
    }
    // glGetError hands back one recorded error per call, so it is called until none is left.
    // Otherwise an enum rejected above would later look like the failure of an unrelated call.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
} // namespace

void SetContextAttributes()
{
    // Version 4.5 is the first whose core has the direct state access functions in the loader's
    // list, such as glCreateTextures and glNamedBufferStorage.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Only the first character counts: "1" and "10" both ask for a debug context, while an unset
    // variable or "0" does not. The flags are written in either case, so a value set earlier does
    // not linger.
    const char* debug = std::getenv("TESS_GL_DEBUG");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                        debug != nullptr && *debug == '1' ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

namespace
{
// The probe's context and the hidden window it was made on, until the first
// device takes them: the limits are read on the context that then draws,
// so a start makes one context, not two.
SDL_Window* gProbeWindow = nullptr;
// Set and cleared together with gProbeWindow. Null means there is nothing to take: Probe has not
// run, it failed, or the pair was already handed over.
SDL_GLContext gProbeContext = nullptr;
} // namespace

// Creates a context to learn the driver's limits and keeps it for the first
// device. The video subsystem and the OpenGL library stay loaded from here
// to the end of the process: unloading a driver whenever the last device
// goes and loading it again for the next is slow, and a driver unloaded
// that way leaves its memory unreachable.
const GGLInfo& Probe()
{
    // Being static, it lets callers keep the returned reference for as long as the process runs.
    static GGLInfo info;
    static bool done = false;
    if (done)
        return info;
    // Set before the work starts, so a failure is remembered too: later calls return the same
    // Error with Ok false instead of trying again. Callers must look at Ok, because after a
    // failure the limits are just the defaults.
    done = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        info.Error = std::string("SDL video: ") + SDL_GetError();
        return info;
    }
    // SDL counts the loads of the library. This one has no matching unload here, so destroying an
    // OpenGL window, which drops that window's own count, does not unload the driver.
    if (SDL_GL_LoadLibrary(nullptr) != 0)
    {
        info.Error = std::string("no OpenGL library: ") + SDL_GetError();
        return info;
    }
    // Has to come before the window is created, because SDL picks the window's pixel format from
    // these attributes.
    SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("tessarine", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Without a window the context is null as well, so both failures reach the same branch and
    // SDL_GetError still describes the one that happened.
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
        info.Error = std::string("no OpenGL 4.5 core context: ") + SDL_GetError();
    else
    {
        std::string missing;
        // Creating the context has also made it current, which the loader and the queries rely on.
        // The pointers come first because MeasureInfo calls through them, and a single missing
        // function fails the whole probe.
        if (!LoadFunctions(missing))
            info.Error = "OpenGL functions missing: " + missing;
        else
        {
            MeasureInfo(info);
            info.Ok = true;
        }
        // Released on both paths: a context that is current on one thread cannot be made current
        // on another, and whoever takes it can then bind it where it is needed.
        SDL_GL_MakeCurrent(window, nullptr);
        // On success the globals become the owners and the early return skips the clean-up below.
        // On failure the context is deleted first and then the window it was made on.
        if (info.Ok)
        {
            gProbeWindow = window;
            gProbeContext = context;
            return info;
        }
        SDL_GL_DeleteContext(context);
    }
    // Reached with a live window when the context could not be created or the probe failed after
    // that, and with null when the window itself could not be created.
    if (window != nullptr)
        SDL_DestroyWindow(window);
    return info;
}

// Does not start the probe itself, so it returns false if Probe has not run yet. On false the two
// arguments are left as they were. Clearing the globals ensures that two devices never get the
// same context.
bool TakeProbeContext(SDL_Window*& window, SDL_GLContext& context)
{
    if (gProbeContext == nullptr)
        return false;
    window = gProbeWindow;
    context = gProbeContext;
    gProbeWindow = nullptr;
    gProbeContext = nullptr;
    return true;
}

// A linear search of the table. The result points into static data, so it stays valid and must not
// be freed.
const GGLFormat* FindFormat(uint32 format)
{
    // Only a compressed row asks Probe, so looking up an uncompressed format never creates a
    // context. DXT1 on a driver without S3TC gives null, just like a format that is not in the
    // table.
    for (const GGLFormat& f : kFormats)
        if (f.D3D == format)
            return f.Compressed && !Probe().S3tc ? nullptr : &f;
    return nullptr;
}

// The formats a Direct3D 9 display mode can have. A8R8G8B8 is absent because it is a back buffer
// format: the screen then runs in X8R8G8B8.
bool DisplayFormat(uint32 format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A2R10G10B10;
}

// Each test can only refuse, and a combination that passes them all is usable. Buffers are settled
// first because their formats are not in the table and would otherwise be refused as unknown.
bool FormatUsable(uint32 format, uint32 resourceType, uint32 usage)
{
    if (resourceType == D3DRTYPE_VERTEXBUFFER)
        return format == D3DFMT_VERTEXDATA;
    if (resourceType == D3DRTYPE_INDEXBUFFER)
        return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
    const GGLFormat* f = FindFormat(format);
    // The resource types are consecutive numbers, so the range admits surfaces, textures, volume
    // textures and cube textures. The plain volume lies inside that range and has to be excluded
    // by name.
    if (f == nullptr || resourceType < D3DRTYPE_SURFACE || resourceType > D3DRTYPE_CUBETEXTURE ||
        resourceType == D3DRTYPE_VOLUME)
        return false;
    // No sRGB reads or writes: D3DSAMP_SRGBTEXTURE and D3DRS_SRGBWRITEENABLE
    // are kept as state but change nothing, so the engine's gamma-correct
    // rendering option cannot be honoured (the engine logs that at start-up).
    const uint32 unsupported = D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP | D3DUSAGE_QUERY_LEGACYBUMPMAP |
                               D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE;
    // One unsupported bit is enough to refuse, whatever else was asked along with it.
    if (usage & unsupported)
        return false;
    // A depth format and the depth-stencil usage must come together: D24S8 without the usage is
    // refused, and so is A8R8G8B8 with it.
    if (f->Depth != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0))
        return false;
    // Of the types still possible here, this refuses volume and cube textures for depth.
    if (f->Depth && resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE)
        return false;
    if (f->Depth && (usage & (D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_VERTEXTEXTURE)))
        return false;
    // Blending happens when a render target is written, so a query about it has to meet the same
    // conditions. R8G8B8 can be a texture but fails here because its row is not renderable, and a
    // volume texture is refused whatever its format.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) &&
        (!f->Renderable || resourceType == D3DRTYPE_VOLUMETEXTURE))
        return false;
    if (f->Compressed && resourceType == D3DRTYPE_VOLUMETEXTURE)
        return false;
    return true;
}

// Type and quality are read in two different ways, depending on whether the type is the
// non-maskable one. After a failed probe the list is empty and the answer is 0 throughout.
uint32 SampleCount(uint32 type, uint32 quality)
{
    const std::vector<uint32>& counts = Probe().SampleCounts;
    // Here the quality level picks an entry of the ascending list: with {2, 4, 8}, level 1 gives 4
    // and level 3 is past the end and gives 0.
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return quality < counts.size() ? counts[quality] : 0;
    // The other types have a single quality level, 0.
    if (quality != 0)
        return 0;
    // Such a type is its own sample count: with {2, 4, 8}, type 4 gives 4 and type 3 gives 0. Type
    // 0, no multisampling, also gives 0 since the list starts at 2.
    return std::find(counts.begin(), counts.end(), type) != counts.end() ? type : 0;
}

// Combines fixed capability bits with the limits from Probe; adapter and deviceType are only
// copied into the result. It does not check Ok, so after a failed probe it reports the defaults,
// such as a largest texture size of 0.
GDeviceCaps MakeCaps(uint32 adapter, uint32 deviceType)
{
    const GGLInfo& info = Probe();
    GDeviceCaps c;
    c.DeviceType = deviceType;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    // No D3DCAPS3_LINEAR_TO_SRGB_PRESENTATION: D3DPRESENT_LINEAR_CONTENT is
    // accepted and ignored, frames are presented as they are stored.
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
    // The anisotropy bit here, the filter bits and MaxAnisotropy below all depend on the same flag
    // and have to agree, or a caller could select a filter the driver lacks.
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
    // Has no mipmap or anisotropic bits: an OpenGL framebuffer blit filters by nearest or linear
    // only.
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
        D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.MaxTextureWidth = c.MaxTextureHeight = uint32(info.MaxTextureSize);
    c.MaxVolumeExtent = uint32(info.Max3DSize);
    c.MaxTextureRepeat = 8192;
    // The most extreme shape is the largest size by 1, so the ratio can be as great as the size:
    // 16384 by 1 gives 16384.
    c.MaxTextureAspectRatio = uint32(info.MaxTextureSize);
    // The driver reports a float, and the cast drops any fraction. 1 stands for no anisotropy.
    c.MaxAnisotropy = info.Anisotropy ? uint32(info.MaxAnisotropy) : 1;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = 0x1FF;
    c.MaxTextureBlendStages = kTextureStageCount;
    c.MaxSimultaneousTextures = kTextureStageCount;
    c.MaxPointSize = info.MaxPointSize;
    c.MaxPrimitiveCount = 0xFFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    // The smaller of what the driver binds and what the back end has room for, so neither limit
    // can be exceeded.
    c.MaxStreams = uint32(std::min<GLint>(info.MaxAttribBindings, kMaxVertexStreams));
    // Capped at 2048, which is also used when the driver gave no positive value: 4096 and 0 both
    // become 2048, while 1024 would stay.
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
} // namespace Platform::GL
