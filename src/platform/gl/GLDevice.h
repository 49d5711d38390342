#pragma once
// The OpenGL 4.5 core back end's device. Internal to the OpenGL back end.

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "platform/DeviceCore.h"
#include "platform/gl/GLFormats.h"
#include "platform/gl/GLFunctions.h"
#include "platform/gl/GLShaderText.h"

namespace Platform::GL
{
inline void ColorFloats(uint32 argb, float out[4])
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

inline void DrainErrors()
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
            Name, start, size, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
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
    // Dynamic buffers: mapped once for their whole life.
    uint8* Persistent = nullptr;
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

inline GGLObject* Of(const GObject& o)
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

// A pair of shaders links twice at most: with the alpha test's discard
// and without it. A pixel stage that may discard keeps a software
// rasteriser from testing depth before shading and from skipping what
// an opaque draw covers, so draws without the test use the plain one.
struct GGLProgramKey
{
    GShaderHandle Vertex = 0;
    GShaderHandle Pixel = 0;
    bool AlphaTested = false;
    bool operator<(const GGLProgramKey& o) const
    {
        return std::tie(Vertex, Pixel, AlphaTested) < std::tie(o.Vertex, o.Pixel, o.AlphaTested);
    }
    bool operator==(const GGLProgramKey& o) const = default;
};

// ---------------------------------------------------------------------------
// The device

class GGLDevice final : public GDeviceCore
{
public:
    explicit GGLDevice(const GDeviceCaps& caps) : GDeviceCore(caps) {}
    ~GGLDevice() override;
    GResult Create(GWindowHandle focusWindow, GPresentParameters& parameters);

protected:
    // --- Policy -------------------------------------------------------------
    bool KeepsMemory(const GObject& o) const override;
    bool FormatSupported(uint32 format, uint32 resourceType, uint32 usage) const override;
    bool MultiSampleSupported(uint32 format, uint32 type, uint32 quality) const override;
    void WindowSize(GWindowHandle window, uint32& width, uint32& height) override;

    // --- Objects ------------------------------------------------------------
    GResult BackendCreate(GDeviceHandle handle, GObject& o) override;
    void BackendDestroy(GObject& o) override;

    // --- Locks --------------------------------------------------------------
    GResult BackendLock(GObject& o, uint32 sub, const GDeviceBox& region, uint32 flags,
                        GLockedBox& locked) override;
    void BackendUnlock(GObject& o, uint32 sub) override;
    GResult BackendLockBuffer(GObject& o, uint32 offset, uint32 size, uint32 flags, void*& data) override;
    void BackendUnlockBuffer(GObject& o) override;
    GResult ReadSurface(GObject& surface, std::vector<uint8>& bytes) override;

    // --- Drawing ------------------------------------------------------------
    GResult BackendClear(const std::vector<GDeviceRect>& rects, uint32 flags, uint32 color, float z,
                         uint32 stencil) override;
    GResult BackendDraw(const GDrawCall& d) override;
    GResult BackendPresent(GObject& chain, uint32) override;
    GResult BackendReset(GObject& chain) override;
    GResult BackendStretchRect(GObject& src, const GDeviceRect& sr, GObject& dst, const GDeviceRect& dr,
                               uint32 filter) override;
    GResult BackendIssueQuery(GObject& query, uint32 flags) override;
    GResult BackendQueryResult(GObject& query, uint32& pixels) override;
    void BackendGammaRamp(const GGammaRamp& ramp) override;
    GResult BackendCursor(uint32 hotSpotX, uint32 hotSpotY, const std::vector<uint8>& argb, uint32 width,
                          uint32 height) override;
    // The window system moves the cursor with the mouse.
    void BackendCursorPosition(int32, int32) override {}
    void BackendShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

private:
    void MakeCurrent();
    // Returns once the draws issued so far are done (GLSync.cpp).
    void WaitForDraws();
    void InitializeGL();
    void ApplyPresentation(const GPresentParameters& p);
    static void SetSwizzle(GLuint texture, const GGLFormat& f);
    static GLenum DepthAttachment(const GObject& surface);
    void Attach(GLuint fbo, GLenum attachment, const GObject& surface);
    static void DetachAll(GLuint fbo);
    void AttachRead(const GObject& surface);
    // A single-sample texture copy of a multisampled surface (the caller
    // deletes it).
    GLuint ResolveSurface(const GObject& surface);
    GResult ReadTexture(GLuint texture, const GGLFormat& f, GLint level, GLint z, const GDeviceBox& r,
                        std::vector<uint8>& bytes);
    GResult ReadRegion(GObject& o, uint32 sub, const GDeviceBox& r, std::vector<uint8>& bytes);
    GResult CheckDrawError();

    // --- State application ----------------------------------------------------
    bool ApplyTargets();
    GLuint CompileStage(GLenum type, const std::string& source, std::string& error);
    GGLProgram* ApplyProgram();
    GGLProgram Link(const GGLProgramKey& key);
    void ApplyRenderStates();
    void ApplyTextures();
    GGLFixedBlock MakeFixedBlock() const;
    // Uploads what the program reads from the uniform blocks; false when
    // the ring cannot be written. dirty: the state's dirty bits as the draw
    // began (the fixed block is made again only when one of its inputs may
    // have changed).
    bool ApplyUniforms(const GGLProgram& p, uint32 dirty);
    bool WriteUniform(GLuint binding, const void* data, uint32 size);
    void ApplyLayout();
    void SetDivisor(uint32 stream, uint32 divisor);
    void ApplyStreams(bool instanced);

    SDL_Window* Window = nullptr;
    bool OwnWindow = false;
    bool VideoStarted = false;
    SDL_GLContext Context = nullptr;
    GLuint Vao = 0, DrawFbo = 0, ReadFbo = 0, BlitFbo = 0;
    GLuint Samplers[kSamplerSlots] = {};
    GGLRing UniformRing, StreamRing;
    std::vector<uint8> Scratch;
    uint32 UniformAlignment = 256;
    std::map<GGLProgramKey, GGLProgram> Programs;
    // The entry the last draw used: consecutive draws mostly share their
    // shaders. Forgotten whenever entries are erased.
    GGLProgramKey LastProgramKey{};
    GGLProgram* LastProgram = nullptr;
    GLuint BuiltinVertex = 0;
    GLuint CurrentProgram = 0;
    bool ProgramChanged = true;
    bool TargetsComplete = false;
    uint32 DepthBits = 24;
    // The fixed block of the state as last made, and whether the ring has
    // not had it yet.
    GGLFixedBlock LastFixed;
    bool FixedValid = false;
    bool FixedUnwritten = true;
    uint32 BoundGeneration = ~0u;
    uint32 BoundVertexBytes = 0, BoundPixelBytes = 0;
    uint32 Divisors[kMaxVertexStreams] = {};
    // What the vertex array holds, so a layout or stream set again to the
    // same value is not specified again. Device handles are never reused,
    // so a released buffer cannot pass for a new one.
    std::vector<GVertexElement> AppliedElements;
    bool LayoutApplied = false;
    GStreamSource AppliedStreams[kMaxVertexStreams];
    GBufferHandle AppliedIndices = 0;
    bool StreamsApplied = false;
    bool AppliedInstanced = false;
    SDL_Cursor* Cursor = nullptr;
};
} // namespace Platform::GL
