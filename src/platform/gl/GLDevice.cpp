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

#include "platform/gl/GLDevice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Device.h"
#include "platform/Window.h"

namespace Platform::GL
{
namespace
{
// Maps the primitive type of a draw call to the OpenGL mode. Triangle lists have no case of their
// own: they take the default, as does a value that matches none of the cases.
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

// The context last made current, shared by the devices, so that MakeCurrent can skip the SDL call
// when nothing has changed. Code that switches contexts must update it too, or MakeCurrent would
// act on a stale value.
SDL_GLContext gCurrentContext = nullptr;
} // namespace

// The OpenGL names are deleted first, while their context is current. The context follows, and the
// window and the video subsystem come last because the context depends on both. A window that the
// caller supplied is left alone.
GGLDevice::~GGLDevice()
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
        // The context is released from the window before it is deleted, and the shared record is
        // cleared so that no later MakeCurrent compares against a dead context.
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

// Picks a window in the order device window, focus window, the probe's window, a hidden one of its
// own. The context is the probe's if it can be made current on that window, else a new one.
// Functions can be loaded only once a context is current, and InitializeGL needs them. It runs
// before InitializeDevice, so the framebuffers, samplers and rings exist when the core of the
// device starts.
GResult GGLDevice::Create(GWindowHandle focusWindow, GPresentParameters& parameters)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        SetError(std::string("SDL video: ") + SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    // Set as soon as the start has succeeded, so the destructor balances it even when a later step
    // of Create fails.
    VideoStarted = true;
    if (parameters.DeviceWindow == nullptr)
        parameters.DeviceWindow = focusWindow;
    Window = static_cast<SDL_Window*>(parameters.DeviceWindow);
    // The first device draws on the context the limits were read from.
    SDL_Window* probeWindow = nullptr;
    SDL_GLContext probeContext = nullptr;
    // When this returns true, the window and the context belong to this device: each is either
    // adopted below or destroyed here.
    if (TakeProbeContext(probeWindow, probeContext))
    {
        if (Window == nullptr)
        {
            Window = probeWindow;
            OwnWindow = true;
            // The window is now this device's own; clearing the pointer keeps the destroy call
            // below away from it.
            probeWindow = nullptr;
        }
        // The context moves to the chosen window before the probe's window is destroyed, so it is
        // not left current on a window that is gone. If the move fails, Context stays null and a
        // new one is made further down.
        if (SDL_GL_MakeCurrent(Window, probeContext) == 0)
            Context = probeContext;
        else // a window whose pixel format the context cannot serve
            SDL_GL_DeleteContext(probeContext);
        if (probeWindow != nullptr)
            SDL_DestroyWindow(probeWindow);
    }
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
    if (Context == nullptr)
    {
        // SDL uses these attributes both when it chooses a window's pixel format and when it makes
        // a context, so they are set ahead of either call.
        SetContextAttributes();
        Context = SDL_GL_CreateContext(Window);
    }
    if (Context == nullptr)
    {
        SetError(std::string("no OpenGL 4.5 core context on the window: ") + SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    // A new context and a successful SDL_GL_MakeCurrent both leave the context current, so it is
    // recorded without another call.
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

// Tells whether an object's contents stay in the memory of the device core instead of in an OpenGL
// object. That holds for textures and stand-alone surfaces in the system-memory and scratch pools.
// A surface inside a texture gives false here, so ReadSurface asks about the texture that holds
// it. Creating, locking, unlocking and reading must go by the same answer, because such an object
// has no OpenGL texture behind it.
bool GGLDevice::KeepsMemory(const GObject& o) const
{
    return (o.IsTexture() || (o.Kind == GObjectKind::Surface && o.Container == 0)) &&
           (o.Pool == D3DPOOL_SYSTEMMEM || o.Pool == D3DPOOL_SCRATCH);
}

bool GGLDevice::FormatSupported(uint32 format, uint32 resourceType, uint32 usage) const
{
    return FormatUsable(format, resourceType, usage);
}

// The format must be one that can be drawn to, as colour or as depth; a SampleCount of 0 stands
// for a type and quality that cannot be had.
bool GGLDevice::MultiSampleSupported(uint32 format, uint32 type, uint32 quality) const
{
    const GGLFormat* f = FindFormat(format);
    return f != nullptr && (f->Renderable || f->Depth) && SampleCount(type, quality) != 0;
}

// Reports the drawable size in pixels, which on a high-density display can be larger than the
// window's size in screen units. A null window gives 0 x 0, and negative numbers are raised to 0
// before the cast.
void GGLDevice::WindowSize(GWindowHandle window, uint32& width, uint32& height)
{
    width = height = 0;
    if (window == nullptr)
        return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
    width = uint32(std::max(w, 0));
    height = uint32(std::max(h, 0));
}

// Makes the OpenGL side of a device object and attaches it as o.Backend, where the other Backend
// methods find it through Of. An object that KeepsMemory gets a GGLObject without any OpenGL name.
// Textures and buffers are allocated here but not filled; their contents arrive through locks or
// draws.
GResult GGLDevice::BackendCreate(GDeviceHandle handle, GObject& o)
{
    MakeCurrent();
    auto b = std::make_unique<GGLObject>();
    b->Handle = handle;
    // Errors left by earlier calls are cleared, so that the glGetError after the switch speaks for
    // this object only.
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
        // Storage is allocated for all levels at once and its size and format are fixed from then
        // on. For a cube map the 2D call covers all six faces.
        if (b->Target == GL_TEXTURE_3D)
            glTextureStorage3D(b->Texture, GLsizei(o.Levels), b->Format->Internal, GLsizei(o.Width),
                               GLsizei(o.Height), GLsizei(o.Depth));
        else
            glTextureStorage2D(b->Texture, GLsizei(o.Levels), b->Format->Internal, GLsizei(o.Width),
                               GLsizei(o.Height));
        SetSwizzle(b->Texture, *b->Format);
        // One flag per level and face, 0 until something has been put there. BackendLock uses it
        // to skip reading back contents that were never written.
        b->Written.assign(o.SubresourceCount(), 0);
        break;
    case GObjectKind::Surface:
        if (o.Container != 0 || KeepsMemory(o))
            break;
        b->Format = FindFormat(o.Format);
        if (b->Format == nullptr)
            return D3DERR_INVALIDCALL;
        // Multisampled and depth surfaces become renderbuffers, which have no texture name.
        // ReadRegion, BackendUnlock and Attach tell the two kinds apart by which name is not 0.
        if (o.MultiSample != D3DMULTISAMPLE_NONE || b->Format->Depth)
        {
            glCreateRenderbuffers(1, &b->Renderbuffer);
            // A count of 0 asks OpenGL for ordinary single-sample storage, so one call serves
            // plain depth surfaces as well as multisampled ones.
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
        // A stand-alone surface counts as written from the start, so a lock without
        // D3DLOCK_DISCARD reads its real contents back.
        b->Written.assign(1, 1);
        break;
    case GObjectKind::VertexBuffer:
    case GObjectKind::IndexBuffer:
        glCreateBuffers(1, &b->Buffer);
        if (o.Usage & D3DUSAGE_DYNAMIC)
        {
            // Mapped once, persistent and coherent: a lock is a pointer,
            // NOOVERWRITE needs no synchronisation at all, and only the
            // other locks wait for the draws in flight. Remapping per lock
            // costs a copy of the buffer on some drivers (measured in
            // bench_renderblocks).
            const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT |
                                      ((o.Usage & D3DUSAGE_WRITEONLY) ? 0u : GLbitfield(GL_MAP_READ_BIT));
            // This storage cannot be resized, and the access bits given here must cover those of
            // the mapping on the next line. The pointer stays valid until the buffer is deleted,
            // which also ends the mapping.
            glNamedBufferStorage(b->Buffer, o.Length, nullptr, access);
            b->Persistent = static_cast<uint8*>(glMapNamedBufferRange(b->Buffer, 0, o.Length, access));
            if (b->Persistent == nullptr)
            {
                SetError("the dynamic buffer could not be mapped");
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        else
            glNamedBufferData(b->Buffer, o.Length, nullptr, GL_STATIC_DRAW);
        break;
    case GObjectKind::VertexShader:
    case GObjectKind::PixelShader:
    {
        std::string error;
        // Creation stops at the translated text kept in b->Text. No OpenGL shader is made here, so
        // a compile error cannot show up in this call.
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
        // The implicit chain shows its pictures in the device's window, unless the device made
        // that window itself: then the chain gets null, and BackendPresent has nothing to do.
        b->Window = handle == ImplicitChain() ? (OwnWindow ? nullptr : Window)
                                              : static_cast<SDL_Window*>(o.Present.DeviceWindow);
        break;
    default:
        break;
    }
    GLenum error = glGetError();
    // Handed over before the error is looked at, so that names made by a failed creation stay
    // reachable for BackendDestroy.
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

// Deletes whichever OpenGL names the object holds and then its backend part. An object without a
// backend is left as it is, so a second call does nothing.
void GGLDevice::BackendDestroy(GObject& o)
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
        // Linked programs are stored by their pair of shader handles, so each one that used this
        // shader must go with it. LastProgram is dropped before any entry is erased, so it cannot
        // refer to an erased one.
        LastProgram = nullptr;
        for (auto it = Programs.begin(); it != Programs.end();)
        {
            if (it->first.Vertex == b->Handle || it->first.Pixel == b->Handle)
            {
                // CurrentProgram must not go on naming a program that is about to be deleted.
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

// OpenGL textures have no lockable memory, so a lock hands out a staging copy of the region, which
// BackendUnlock uploads. The copy belongs to the sub-resource and is valid until that unlock.
GResult GGLDevice::BackendLock(GObject& o, uint32 sub, const GDeviceBox& region, uint32 flags,
                               GLockedBox& locked)
{
    if (KeepsMemory(o))
        return GDeviceCore::BackendLock(o, sub, region, flags, locked);
    MakeCurrent();
    GGLObject* b = Of(o);
    uint32 w = region.Right - region.Left, h = region.Bottom - region.Top, d = region.Back - region.Front;
    uint32 pitch = FormatPitch(o.Format, w);
    uint32 slice = pitch * FormatRows(o.Format, h);
    // One staging vector per lock slot, made on the first lock, so different levels or faces can
    // be locked at the same time.
    if (b->Staging.size() < o.Locks.size())
        b->Staging.resize(o.Locks.size());
    std::vector<uint8>& staging = b->Staging[sub];
    // The copy starts as zeros. The unlock uploads the whole region, so after D3DLOCK_DISCARD, or
    // on contents never written, the bytes that the caller skips become zero and not leftovers.
    staging.assign(size_t(slice) * d, 0);
    // Without a discard the caller may change just a few bytes. The old contents have to be in the
    // copy, or the upload would wipe the rest of the region.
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

void GGLDevice::BackendUnlock(GObject& o, uint32 sub)
{
    if (KeepsMemory(o))
        return;
    MakeCurrent();
    GGLObject* b = Of(o);
    const GLockState& lock = o.Locks[sub];
    std::vector<uint8>& staging = b->Staging[sub];
    // A read-only lock has nothing to send back, and a renderbuffer has no texture to upload to;
    // in both cases just the copy is released.
    if (!(lock.Flags & D3DLOCK_READONLY) && b->Texture != 0)
    {
        const GDeviceBox& r = lock.Region;
        // Sub-resources are numbered face by face, with all levels of a face together. OpenGL
        // takes the face of a cube map as the z offset; in a volume texture z is the front slice
        // of the region.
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
        // From now on a lock without discard reads this level or face back.
        b->Written[sub] = 1;
    }
    // The swap frees the memory; clear would keep the capacity for as long as the object lives.
    std::vector<uint8>().swap(staging);
}

// Gives a pointer into a buffer. Dynamic buffers are mapped for good, so their lock is an addition
// and perhaps a wait; the others are mapped here and unmapped in BackendUnlockBuffer.
GResult GGLDevice::BackendLockBuffer(GObject& o, uint32 offset, uint32 size, uint32 flags, void*& data)
{
    MakeCurrent();
    if (uint8* mapped = Of(o)->Persistent)
    {
        // Only NOOVERWRITE promises not to touch what draws in flight
        // read; any other lock first lets them finish.
        if (!(flags & D3DLOCK_NOOVERWRITE))
            WaitForDraws();
        data = mapped + offset;
        return D3D_OK;
    }
    GLbitfield access;
    if (flags & D3DLOCK_READONLY)
        access = GL_MAP_READ_BIT;
    else
    {
        access = GL_MAP_WRITE_BIT;
        // D3DLOCK_DISCARD wins when both flags are given. OpenGL refuses a mapping that combines
        // the read bit with invalidation or with the unsynchronised bit, so reading is added only
        // in the plain case, and there only if the buffer was not made write-only.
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

void GGLDevice::BackendUnlockBuffer(GObject& o)
{
    if (Of(o)->Persistent != nullptr)
        return; // coherent: the writes are visible to the next draw
    MakeCurrent();
    glUnmapNamedBuffer(Of(o)->Buffer);
}

// Copies a whole surface into bytes, which is sized here. A surface inside a texture is read
// through that texture, and one whose holder keeps its contents in memory goes to the base class.
GResult GGLDevice::ReadSurface(GObject& surface, std::vector<uint8>& bytes)
{
    GObject* tex = SurfaceTexture(surface);
    GObject& holder = tex != nullptr ? *tex : surface;
    if (KeepsMemory(holder))
        return GDeviceCore::ReadSurface(surface, bytes);
    MakeCurrent();
    // Face 2, level 1 of a cube map with 4 levels is sub-resource 2 * 4 + 1 = 9; ReadRegion splits
    // the number up again.
    uint32 sub = tex != nullptr ? surface.Face * tex->Levels + surface.Level : 0;
    GDeviceBox region{0, 0, surface.Width, surface.Height, 0, 1};
    bytes.assign(size_t(FormatPitch(surface.Format, surface.Width)) *
                     FormatRows(surface.Format, surface.Height),
                 0);
    // OpenGL cannot read samples back directly, so they are first resolved into a single-sample
    // texture, which is this method's to delete.
    if (surface.MultiSample != D3DMULTISAMPLE_NONE)
    {
        GLuint resolved = ResolveSurface(surface);
        GResult r = ReadTexture(resolved, *Of(surface)->Format, 0, 0, region, bytes);
        glDeleteTextures(1, &resolved);
        return r;
    }
    return ReadRegion(holder, sub, region, bytes);
}

// Clears each rectangle by making it the scissor box, since OpenGL's clear calls have no rectangle
// of their own. An empty list of rectangles clears nothing.
GResult GGLDevice::BackendClear(const std::vector<GDeviceRect>& rects, uint32 flags, uint32 color, float z,
                                uint32 stencil)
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
    // The masks and the scissor test now differ from the device's render states; these bits mark
    // them for the next draw to set again.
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
        // Depth and stencil are cleared in one call when the surface has both. Otherwise each
        // requested part is cleared alone.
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

// Brings the OpenGL state up to date and issues one draw. Targets, program, render states,
// textures, uniforms and layout are shared by both ways of drawing. After that, a draw from the
// caller's memory copies its data into StreamRing, while the other kind binds the device's
// streams. Failure to prepare the targets, program or uniforms ends the call before anything is
// drawn.
GResult GGLDevice::BackendDraw(const GDrawCall& d)
{
    MakeCurrent();
    // Saved before the stream and index bits are added, so ApplyUniforms sees the changes as the
    // device recorded them.
    const uint32 dirty = State.Dirty;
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
    if (!ApplyUniforms(*program, dirty))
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
        // Rounds up to a multiple of 16, so the indices behind the vertices start aligned: 100
        // bytes of vertices put the indices at 112. The ring offset is asked for with an alignment
        // of 16 as well.
        uint32 vertexBytes = (d.UserVertexBytes + 15) / 16 * 16;
        const void* data = d.UserVertices;
        uint32 size = d.UserVertexBytes;
        if (d.Indexed)
        {
            // In an indexed draw VertexCount is the number of indices, not of distinct vertices.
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
        // The vertex array no longer holds what the stream cache says.
        StreamsApplied = false;
        // Binding 0 may still carry the divisor of an instanced draw, which would make all
        // vertices of this draw read the same element.
        SetDivisor(0, 0);
        if (!d.Indexed)
        {
            glDrawArrays(mode, 0, GLsizei(d.VertexCount));
            return CheckDrawError();
        }
        // The same buffer serves as vertex and index source; the byte offset passed to the draw
        // finds the indices in it.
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
    // An indexed draw relies on State.Indices naming a live index buffer.
    GObject* indices = Find(State.Indices);
    uint32 indexSize = indices->Format == D3DFMT_INDEX32 ? 4 : 2;
    // The start is given to OpenGL in bytes: StartIndex 30 with 16-bit indices becomes 60.
    // InstanceCount has to be 1 for a plain draw too, since a count of 0 draws nothing.
    glDrawElementsInstancedBaseVertex(mode, GLsizei(d.VertexCount),
                                      indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(uintptr_t(d.StartIndex) * indexSize),
                                      GLsizei(d.InstanceCount), d.BaseVertex);
    return CheckDrawError();
}

// Copies the chain's back buffer into its window and swaps. A multisampled buffer is first
// resolved into a temporary texture. The chain's window may differ from the device's, in which
// case the context visits it and comes back.
GResult GGLDevice::BackendPresent(GObject& chain, uint32)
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
    // Framebuffer 0 belongs to whichever window the context is current on, so the switch has to
    // come before the blit.
    if (other && SDL_GL_MakeCurrent(c->Window, Context) != 0)
    {
        SetError(std::string("swap chain window: ") + SDL_GetError());
        SDL_GL_MakeCurrent(Window, Context);
        return D3DERR_INVALIDCALL;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(c->Window, &w, &h);
    // The scissor test would cut the blit to the box of the last draw; the dirty bit lets the next
    // draw restore it.
    glDisable(GL_SCISSOR_TEST);
    State.Dirty |= kDirtyScissor;
    // Row 0 of the back buffer is the top of the picture.
    glBlitNamedFramebuffer(
        ReadFbo, 0, 0, 0, GLint(buffer->Width), GLint(buffer->Height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
        uint32(w) == buffer->Width && uint32(h) == buffer->Height ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(c->Window);
    // Must be undone here: MakeCurrent compares contexts, not windows, and would not notice that
    // the same context is on another window.
    if (other)
        SDL_GL_MakeCurrent(Window, Context);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, DrawFbo);
    if (temporary)
        glDeleteTextures(1, &source);
    return D3D_OK;
}

GResult GGLDevice::BackendReset(GObject& chain)
{
    MakeCurrent();
    // The cached name and the real binding are cleared together, so they still agree after the
    // reset.
    CurrentProgram = 0;
    glUseProgram(0);
    ApplyPresentation(chain.Present);
    return D3D_OK;
}

// Copies a rectangle of one surface to another with a framebuffer blit, scaling when the sizes
// differ. The source goes on ReadFbo and the destination on BlitFbo.
GResult GGLDevice::BackendStretchRect(GObject& src, const GDeviceRect& sr, GObject& dst, const GDeviceRect& dr,
                                      uint32 filter)
{
    MakeCurrent();
    bool depth = FormatLayout(src.Format).Depth;
    GLuint resolved = 0;
    bool scaled = sr.Right - sr.Left != dr.Right - dr.Left || sr.Bottom - sr.Top != dr.Bottom - dr.Top;
    // Has to come before the attachments below, because ResolveSurface uses both framebuffers
    // itself. The resolved texture has the full size of the source, so the source rectangle still
    // applies.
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
    // A depth copy has no colour attachment, so colour output is turned off for it.
    glNamedFramebufferDrawBuffer(BlitFbo, depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    State.Dirty |= kDirtyScissor;
    DrainErrors();
    GLbitfield mask =
        depth ? GL_DEPTH_BUFFER_BIT | (FormatLayout(src.Format).Stencil ? GL_STENCIL_BUFFER_BIT : 0)
              : GL_COLOR_BUFFER_BIT;
    // OpenGL refuses linear filtering when depth or stencil is copied, so those copies use the
    // nearest sample whatever the caller asked for.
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

// OpenGL counts for one samples query at a time. Ending does not name a query: it ends the one
// that is active, so begin and end must come in pairs.
GResult GGLDevice::BackendIssueQuery(GObject& query, uint32 flags)
{
    MakeCurrent();
    if (flags == D3DISSUE_BEGIN)
        glBeginQuery(GL_SAMPLES_PASSED, Of(query)->Query);
    else
        glEndQuery(GL_SAMPLES_PASSED);
    return D3D_OK;
}

// Does not wait for the graphics processor. Until the count is ready the answer is S_FALSE and
// pixels is left unchanged; the flush sends off queued commands, so a caller that keeps asking
// gets its result in the end.
GResult GGLDevice::BackendQueryResult(GObject& query, uint32& pixels)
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

void GGLDevice::BackendGammaRamp(const GGammaRamp& ramp)
{
    if (!OwnWindow)
        SDL_SetWindowGammaRamp(Window, ramp.Red, ramp.Green,
                               ramp.Blue); // may be refused; nothing depends on it
}

// Builds the cursor from a copy of the pixels, because SDL wants a pointer it may write through.
// The surface only borrows that copy, so the vector must outlive it.
GResult GGLDevice::BackendCursor(uint32 hotSpotX, uint32 hotSpotY, const std::vector<uint8>& argb, uint32 width,
                                 uint32 height)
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
    // The new cursor is set before the old one is freed, so the one in use is not the one being
    // destroyed. If no cursor could be made, the old one stays.
    SDL_SetCursor(cursor);
    if (Cursor != nullptr)
        SDL_FreeCursor(Cursor);
    Cursor = cursor;
    return D3D_OK;
}

void GGLDevice::MakeCurrent()
{
    if (gCurrentContext != Context)
    {
        SDL_GL_MakeCurrent(Window, Context);
        gCurrentContext = Context;
    }
}

// Sets the state that stays fixed for the life of the context and makes the helper objects shared
// by all draws: the vertex array, three framebuffers, the samplers and the two rings.
void GGLDevice::InitializeGL()
{
    const GGLInfo& info = Probe();
    UniformAlignment = uint32(info.UniformAlignment);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // With the upper-left origin OpenGL turns its sense of winding
    // round too: GL_CW names what is clockwise on screen.
    glFrontFace(GL_CW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows in the staging copies are taken without padding. With OpenGL's default alignment of 4,
    // a row of 3 bytes would be counted as 4 and the following rows would shift.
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
    // Each sampler stays bound to its own unit, so a sampler state is changed on the object
    // without binding it again.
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
        // Synchronous output reports a message inside the call that caused it, so a breakpoint in
        // the callback shows the culprit on the stack.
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

// Applies the swap interval and the window mode; Create and BackendReset both end here. Intervals
// not listed count as 1. A window made by the device itself keeps its mode, whatever the
// parameters ask for.
void GGLDevice::ApplyPresentation(const GPresentParameters& p)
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
        SetWindowFullScreen(Window, p.BackBufferWidth, p.BackBufferHeight, p.FullScreenRefreshRateInHz);
    else
        SetWindowWindowed(Window);
}

// A 0 in the format's table means that the channel keeps its place. GL_ZERO has that same value,
// so the table cannot use it to force a channel to zero.
void GGLDevice::SetSwizzle(GLuint texture, const GGLFormat& f)
{
    const GLenum identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    GLint swizzle[4];
    for (int i = 0; i < 4; ++i)
        swizzle[i] = GLint(f.Swizzle[i] != 0 ? f.Swizzle[i] : identity[i]);
    glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// A format with stencil needs the combined attachment point, or its stencil part would not be
// attached.
GLenum GGLDevice::DepthAttachment(const GObject& surface)
{
    return FormatLayout(surface.Format).Stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// Puts a surface on a framebuffer, whichever way it is stored: a level of a texture, a
// renderbuffer or a texture of its own.
void GGLDevice::Attach(GLuint fbo, GLenum attachment, const GObject& surface)
{
    if (GObject* tex = SurfaceTexture(surface))
    {
        GGLObject* b = Of(*tex);
        // A single face has to be named as a layer. Attaching the cube map as a whole would make
        // the attachment layered, with all six faces.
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

// Empties the colour and depth attachments. One left from an earlier use, with another sample
// count, could make the framebuffer incomplete.
void GGLDevice::DetachAll(GLuint fbo)
{
    for (GLenum i = 0; i < kMaxRenderTargets; ++i)
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
    glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
}

void GGLDevice::AttachRead(const GObject& surface)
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

// Returns a new single-sample texture with the resolved colours of a surface; the caller deletes
// it. The contents of ReadFbo and BlitFbo are replaced and the scissor test is left off, so
// callers attach their own surfaces afterwards.
GLuint GGLDevice::ResolveSurface(const GObject& surface)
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

// Reads a region of one texture level. bytes must already have the size of the region: its length
// is passed as the limit that OpenGL may write.
GResult GGLDevice::ReadTexture(GLuint texture, const GGLFormat& f, GLint level, GLint z, const GDeviceBox& r,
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

// Reads part of a level or face into bytes, which the caller has sized. Textures are read
// directly, renderbuffers through ReadFbo.
GResult GGLDevice::ReadRegion(GObject& o, uint32 sub, const GDeviceBox& r, std::vector<uint8>& bytes)
{
    GGLObject* b = Of(o);
    if (b->Texture != 0)
    {
        // The reverse of the numbering in ReadSurface: with 4 levels, sub-resource 9 is level 9 %
        // 4 = 1 of face 9 / 4 = 2.
        GLint level = o.IsTexture() ? GLint(sub % o.Levels) : 0;
        GLint z = o.Kind == GObjectKind::CubeTexture ? GLint(sub / o.Levels) : GLint(r.Front);
        return ReadTexture(b->Texture, *b->Format, level, z, r, bytes);
    }
    // A renderbuffer (depth surfaces): read through a framebuffer.
    DrainErrors();
    AttachRead(o);
    // glReadnPixels has no form that names a framebuffer, so ReadFbo is bound for the call and
    // unbound afterwards, also when the read fails.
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

// Turns an OpenGL error after a draw into a device result. glGetError gives one flag at a time, so
// the others are drained, or a later call would be blamed for them.
GResult GGLDevice::CheckDrawError()
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return D3D_OK;
    DrainErrors();
    SetError("draw: OpenGL error " + std::to_string(error));
    return D3DERR_INVALIDCALL;
}
} // namespace Platform::GL
