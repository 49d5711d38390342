/*
 * Builds, sizes, selects, draws and presents one render target, whose Mode and Primary decide
 * which device objects it uses. Creation picks the formats, makes the device or the buffers, then
 * adds one viewport and the root frame. A size change rebuilds the buffers or resets the device,
 * then refits the frame and a lone viewport. Render drives a frame: it deals with a lost device,
 * selects the target, draws viewport by viewport and presents. ColourSurface and DepthSurface are
 * shared state: a primary target holds them only while another target is selected, and they must
 * be released before a device reset.
 */
#include "engine/render/SurfaceImage.h"
#include "engine/render/RenderTarget.h"

#include <cstring>
#include <thread>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/FrameSections.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "platform/Device.h"
#include "platform/Window.h"

namespace
{
constexpr const char* kRenderTargetSource = "3d/RenderTarget";

// The text goes through "%s", so a percent sign in it is printed and not taken as a format. The
// noreturn promise rests on GLogger::Panic not coming back.
[[noreturn]] void Fatal(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kRenderTargetSource, line, function);
    GLogger::Panic("%s", text);
}

// A failed device call in a render-target operation stops the program.
void Check(Platform::GResult result, int line, const char* function, const char* text)
{
    if (Platform::Succeeded(result))
        return;
    GLogger::SetLocation(kRenderTargetSource, line, function);
    GLogger::Panic("%s: %s", text, Platform::ResultName(result));
}

// Alpha makes no difference here: both layouts take 32 bits per pixel, which is what the depth
// texture and multisample choices depend on.
bool Is32BitColour(uint32 format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}
} // namespace

// The device pointer is read once, here. For a primary target CreateWindowed reads it again after
// the engine has made the device.
GRenderTarget::GRenderTarget(GEngine& engine) : Engine(engine), Device(engine.GetDevice()) {}

// Tears down in the reverse of creation: viewports, cursor, root frame, then device objects. A
// finished target must be down to one viewport by now, as others may still be in use by their
// creators; a target whose creation failed has Created false and skips that check.
GRenderTarget::~GRenderTarget()
{
    if (Created && Viewports.GetUsedCount() != 1)
    {
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::~GRenderTarget");
        GLogger::Panic("RenderTarget deleted before its viewports!");
    }
    // Removing slot i inside the loop is fine for the walk, because the next search starts from
    // the index i and not from the removed entry.
    for (int i = Viewports.FindNextUsed(-1); i >= 0; i = Viewports.FindNextUsed(i))
    {
        delete Viewports[i];
        Viewports.Remove(i);
    }
    if (Cursor != -1 || CursorFrame != 0)
        SetCursor(-1, 0, 0, 0, false);
    DestroyRootFrame();
    // A primary target has no buffers of its own, and DestroyBuffers is fatal for it, so it only
    // gives back the surfaces it may be holding.
    if (Primary != 0)
    {
        // Surfaces held while another target was selected go before the
        // device that made them.
        ReleaseHeldSurfaces();
        Device = nullptr;
    }
    else if (Created)
    {
        DestroyBuffers();
        // The handles were kept, empty, for the next CreateBuffers.
        if (ColourTextureHandle != 0)
            Engine.ReleaseTexture(ColourTextureHandle);
        if (DepthTextureHandle != 0)
            Engine.ReleaseTexture(DepthTextureHandle);
        ColourTextureHandle = 0;
        DepthTextureHandle = 0;
    }
}

// Both handles are zeroed even without a device, so a second call releases nothing and Select sees
// that there is no saved pair to bind.
void GRenderTarget::ReleaseHeldSurfaces()
{
    if (Device != nullptr)
    {
        if (ColourSurface != 0)
            Device->Release(ColourSurface);
        if (DepthSurface != 0)
            Device->Release(DepthSurface);
    }
    ColourSurface = 0;
    DepthSurface = 0;
}

// The multisample type reported is the one accepted into the presentation parameters, so a request
// the adapter refused reads back as the default. An off-screen target reports fullScreen as false.
void GRenderTarget::GetMode(bool& fullScreen, uint32& width, uint32& height, uint32& multiSampleType)
{
    fullScreen = Mode == ModeFullScreen;
    width = Width;
    height = Height;
    multiSampleType = PresentParameters.MultiSampleType;
}

void GRenderTarget::SetWindowedMode(uint32 width, uint32 height, uint32 multiSampleType)
{
    if (Mode == ModeOffscreen)
        Fatal(__LINE__, "GRenderTarget::SetWindowedMode", "Invalid call for offscreen viewport");
    // The window leaves full screen first, so that its client area (which
    // the back buffer follows) is the windowed one when the device resets.
    if (Mode == ModeFullScreen)
        Platform::SetWindowWindowed(Window);
    // Mode changes before Resize, which returns at once in full-screen mode. SetupPresentation
    // also comes first, because for a primary target Resize resets the device with the parameters
    // it fills in.
    Mode = ModeWindowed;
    SetupPresentation(multiSampleType);
    if (width == 0 && height == 0)
        Platform::GetWindowClientSize(Window, width, height);
    // For a window these sizes are only a fallback: Resize asks for the client area again and uses
    // the arguments when that query fails.
    Resize(width, height);
}

namespace
{
// What a window's and the full screen's presentation share: one discarded
// back buffer of the colour format (the structure's defaults: no
// multisampling), and the automatic depth-stencil buffer when it has a
// format (D3DFMT_UNKNOWN: none).
Platform::GPresentParameters BasePresentParameters(uint32 width, uint32 height, uint32 colourFormat,
                                                   GWindowHandle window, bool windowed,
                                                   uint32 depthStencilFormat)
{
    Platform::GPresentParameters p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = colourFormat;
    p.DeviceWindow = window;
    p.Windowed = windowed;
    // The discard flag lets the driver drop the depth contents after a present, so a frame must
    // not count on the depth of the one before.
    if (depthStencilFormat != D3DFMT_UNKNOWN)
    {
        p.EnableAutoDepthStencil = true;
        p.AutoDepthStencilFormat = depthStencilFormat;
        p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    }
    return p;
}
} // namespace

void GRenderTarget::SetFullScreenMode(uint32 width, uint32 height, bool vsync, uint32 refreshRate,
                                      uint32 multiSampleType)
{
    if (Mode == ModeOffscreen)
        Fatal(__LINE__, "GRenderTarget::SetFullScreenMode", "Invalid call for offscreen viewport");
    if (Primary == 0)
        Fatal(__LINE__, "GRenderTarget::SetFullScreenMode", "Not yet implemented for secondary windows");
    // The answer is an index into the engine's display mode list, and the size used from here on
    // is that of the listed mode, which may differ from the one asked for. A negative index
    // returns before any member has changed.
    const int found = Engine.FindDisplayMode(int(width), int(height));
    if (found < 0)
    {
        // An adapter without a 32-bit mode cannot go full screen; the
        // window stays as it is.
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::SetFullScreenMode");
        GLogger::Warning("No full-screen display mode is available");
        return;
    }
    const GDisplayMode& mode = Engine.GetDisplayModeList()[found];
    Mode = ModeFullScreen;
    // The engine's back buffer format and ColourFormat are set before ChooseDepthStencilFormat,
    // which tests its candidates against both.
    Engine.SetBackBufferFormat(D3DFMT_X8R8G8B8);
    ColourFormat = D3DFMT_A8R8G8B8;
    ChooseDepthStencilFormat();

    Platform::GPresentParameters& p = PresentParameters;
    p = BasePresentParameters(mode.Width, mode.Height, ColourFormat, Window, false, DepthStencilFormat);
    p.FullScreenRefreshRateInHz = refreshRate;
    p.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Bit n of the mask stands for multisample type n: type 4 is accepted when bit 4 (0x10) is
    // set. The test below 32 comes first because shifting a 32-bit value by 32 or more is
    // undefined. A refused type leaves the default of no multisampling.
    if (multiSampleType != 0 && multiSampleType < 32 &&
        ((Engine.GetFullScreenMultiSampleTypes32() >> multiSampleType) & 1u) != 0)
        p.MultiSampleType = multiSampleType;
    Width = mode.Width;
    Height = mode.Height;

    Engine.ResetDevice();
    // The cursor, root frame and viewport are brought up to date only after the reset and after
    // Width and Height hold the new mode's size.
    RefreshCursor();
    FitRootFrame();
    FitSingleViewport();
}

// What happens depends on the kind of target: full screen ignores the call, an off-screen target
// and a secondary window rebuild their buffers, and the primary window resets the device. Except
// for the early returns, each path ends by refitting the root frame and a lone viewport.
void GRenderTarget::Resize(uint32 width, uint32 height)
{
    if (Mode == ModeFullScreen)
        return;
    if (Mode == ModeOffscreen)
    {
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::Resize");
        GLogger::Warning("Offscreen buffers should not be resized.");
        // An unchanged size keeps the buffers, and with them their contents.
        if (width == Width && height == Height)
            return;
        DestroyBuffers();
        Width = width;
        Height = height;
        CreateBuffers();
        FitRootFrame();
        FitSingleViewport();
        return;
    }

    uint32 clientWidth = 0;
    uint32 clientHeight = 0;
    const bool client = Platform::GetWindowClientSize(Window, clientWidth, clientHeight);
    // The window's real client area wins over the arguments, which count only when it cannot be
    // read, as may happen without a window.
    Width = client ? clientWidth : width;
    Height = client ? clientHeight : height;
    if (Primary == 0)
    {
        DestroyBuffers();
        CreateBuffers();
    }
    else if (Width >= 1 && Height >= 1)
    {
        // A window's back buffer follows its client area; a windowless one
        // has no client area to follow.
        PresentParameters.BackBufferWidth = Window != nullptr ? 0 : Width;
        PresentParameters.BackBufferHeight = Window != nullptr ? 0 : Height;
        Engine.ResetDevice();
        RefreshCursor();
    }
    FitRootFrame();
    FitSingleViewport();
}

// With two or more viewports nothing changes: their rectangles were chosen by the caller and
// cannot be derived from the new size.
void GRenderTarget::FitSingleViewport()
{
    if (Viewports.GetUsedCount() == 1)
        Viewports[Viewports.FindNextUsed(-1)]->SetRect(0, 0, int(Width), int(Height));
}

// Copies the target's colour surface to system memory, converts it to an image, cuts out the area
// at (x, y) and saves it as TGA. The saved picture has the target's Width and Height.
void GRenderTarget::FrontBufferScreenshot(const char* fileName, bool flip, int x, int y)
{
    constexpr const char* function = "GRenderTarget::FrontBufferScreenshot";
    Platform::GSurfaceHandle source = 0;
    // Each branch leaves one reference in source. The off-screen surface belongs to the target, so
    // it gets an extra one; without it the Release below would take the target's own.
    if (Mode == ModeOffscreen)
    {
        source = ColourSurface;
        if (source != 0)
            Device->AddRef(source);
    }
    else if (Primary != 0)
        Check(Device->GetBackBuffer(0, 0, source), __LINE__, function, "GetBackBuffer failed");
    else
        Check(Device->SwapChainGetBackBuffer(SwapChain, 0, source), __LINE__, function, "GetBackBuffer failed");
    if (source == 0)
        Fatal(__LINE__, function, "Screen to Compat Blt Failed");

    Platform::GSurfaceDesc desc;
    Check(Device->GetSurfaceDesc(source, desc), __LINE__, function, "Screen to Compat Blt Failed");
    // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
    // the copy is made from the source's description.
    Platform::GSurfaceHandle copy = 0;
    Check(Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy),
          __LINE__, function, "CreateDIBSection failed");
    Check(Device->GetRenderTargetData(source, copy), __LINE__, function, "Screen to Compat Blt Failed");
    Device->Release(source);
    GImage* picture = ReadDirect3DSurface(*Device, copy, PF_A8R8G8B8);
    Device->Release(copy);

    // (x, y) is the area's place on the screen; the picture starts at the
    // window's client origin. What lies outside the picture is black.
    int originX = 0;
    int originY = 0;
    if (Window != nullptr)
        Platform::GetWindowClientPosition(Window, originX, originY);
    // Subtracting the client origin turns screen coordinates into picture coordinates. With the
    // client area at (100, 50) and a request for (110, 60), copying starts at pixel (10, 10) of
    // the picture.
    GImage shot;
    shot.Create(PF_A8R8G8B8, int32(Width), int32(Height));
    shot.FillRaw32(0xFF000000u);
    shot.Blit(0, 0, int32(Width), int32(Height), *picture, x - originX, y - originY);
    delete picture;
    if (flip)
    {
        const int32 rowBytes = shot.Width * shot.PixelSize;
        GImage row;
        row.Create(PF_A8R8G8B8, shot.Width, 1);
        // Swaps rows from the outside in through one spare row. With 5 rows it swaps 0 with 4 and
        // 1 with 3, and the middle row stays where it is.
        for (int32 top = 0, bottom = shot.Height - 1; top < bottom; ++top, --bottom)
        {
            std::memcpy(row.Data, shot.PixelAddress(0, top), size_t(rowBytes));
            std::memcpy(shot.PixelAddress(0, top), shot.PixelAddress(0, bottom), size_t(rowBytes));
            std::memcpy(shot.PixelAddress(0, bottom), row.Data, size_t(rowBytes));
        }
    }
    shot.SaveTGA(fileName, function);
}

// Tries candidates in order of preference and takes the first the adapter supports. Stencil is
// tested before depth texture, so with both flags the stencil list decides. Flags 9 (depth and
// stencil) start with D24S8; flags 5 (depth and depth texture) with a 32-bit colour format accept
// D24X8 or nothing.
bool GRenderTarget::FindDepthStencilFormat(GEngine& engine, uint32 colourFormat, uint32 flags, uint32& format)
{
    Platform::GGraphics* graphics = engine.GetGraphics();
    const uint32 adapterFormat = engine.GetBackBufferFormat();
    // A candidate must pass two tests: it exists as a depth-stencil surface on this adapter, and
    // it can be used together with the colour format. Without a graphics object none passes.
    auto acceptable = [&](uint32 candidate)
    {
        return graphics != nullptr &&
               Platform::Succeeded(graphics->CheckDeviceFormat(engine.GetAdapter(), engine.GetDeviceType(),
                                                               adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                               D3DRTYPE_SURFACE, candidate)) &&
               Platform::Succeeded(graphics->CheckDepthStencilMatch(engine.GetAdapter(), engine.GetDeviceType(),
                                                                    adapterFormat, colourFormat, candidate));
    };
    auto first = [&](std::initializer_list<uint32> candidates) -> uint32
    {
        for (const uint32 candidate : candidates)
            if (acceptable(candidate))
                return candidate;
        return D3DFMT_UNKNOWN;
    };

    format = D3DFMT_UNKNOWN;
    // Without FlagDepth nothing was asked for, so D3DFMT_UNKNOWN counts as success, even if the
    // stencil or depth texture flag is set.
    if ((flags & FlagDepth) == 0)
        return true;
    if ((flags & FlagStencil) != 0)
        format = first({D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1});
    else if ((flags & FlagDepthTexture) != 0)
    {
        const uint32 wanted = Is32BitColour(colourFormat) ? D3DFMT_D24X8 : D3DFMT_D16;
        format = acceptable(wanted) ? wanted : uint32(D3DFMT_UNKNOWN);
    }
    else
        format = first({D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16});
    return format != D3DFMT_UNKNOWN;
}

// The messages are tested in the same order as the format search, stencil first. Panic does not
// return, so only the first that fits is reported.
void GRenderTarget::ChooseDepthStencilFormat()
{
    if (FindDepthStencilFormat(Engine, ColourFormat, Flags, DepthStencilFormat))
        return;
    G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::ChooseDepthStencilFormat");
    if ((Flags & FlagStencil) != 0)
        GLogger::Panic("Stencil buffer missing");
    if ((Flags & FlagDepthTexture) != 0)
        GLogger::Panic("No available depth-stencil format were found for shadow buffer");
    GLogger::Panic("No available depth-stencil format were found");
}

// Fills the presentation parameters for a window from the desktop's format. The engine's back
// buffer format and ColourFormat must be set before the depth-stencil choice, which reads both.
void GRenderTarget::SetupPresentation(uint32 multiSampleType)
{
    const uint32 displayFormat = Engine.GetAdapterDisplayMode().Format;
    Engine.SetBackBufferFormat(displayFormat);
    // The window's back buffer keeps an alpha channel for the effects that
    // write one.
    ColourFormat = displayFormat == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : displayFormat;
    ChooseDepthStencilFormat();

    // The assignment replaces the whole structure, so a refresh rate or multisample type left from
    // full screen is gone. A back buffer size of 0 by 0 makes Direct3D use the window's client
    // area.
    Platform::GPresentParameters& p = PresentParameters;
    // Only the primary window's back buffer has the automatic depth buffer.
    p = BasePresentParameters(0, 0, ColourFormat, Window, true,
                              Primary != 0 ? DepthStencilFormat : uint32(D3DFMT_UNKNOWN));
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    if (multiSampleType != 0 && multiSampleType < 32)
    {
        // The mask depends on the desktop's colour depth. With any other display format it stays
        // 0, and the request falls back to no multisampling.
        uint32 mask = 0;
        if (Is32BitColour(displayFormat))
            mask = Engine.GetWindowedMultiSampleTypes32();
        else if (displayFormat == D3DFMT_R5G6B5)
            mask = Engine.GetWindowedMultiSampleTypes16();
        if ((mask >> multiSampleType) & 1u)
            p.MultiSampleType = multiSampleType;
    }
}

// Index, Window, Primary and Flags are stored first because the steps below read them. A primary
// target starts as selected: a new device already has its back buffer bound.
int GRenderTarget::CreateWindowed(int index, GWindowHandle window, bool primary, uint32 multiSampleType,
                                  uint32 flags)
{
    Index = index;
    Window = window;
    Primary = primary ? 1 : 0;
    Selected = Primary;
    Flags = flags;
    Mode = ModeWindowed;
    if (!Platform::GetWindowClientSize(window, Width, Height))
    {
        Width = 0;
        Height = 0;
    }

    SetupPresentation(multiSampleType);
    // Without a window (a headless run) the primary target draws off screen
    // at the desktop's size.
    if (Primary != 0 && window == nullptr)
    {
        PresentParameters.BackBufferWidth = Engine.GetAdapterDisplayMode().Width;
        PresentParameters.BackBufferHeight = Engine.GetAdapterDisplayMode().Height;
    }

    if (Primary != 0)
    {
        // Returning here leaves Created false, so the destructor does not demand a viewport that
        // was never made.
        if (!Engine.CreateDevice(window, PresentParameters))
            return 3;
        // The pointer read in the constructor is older than this device and has to be replaced
        // before its first use.
        Device = Engine.GetDevice();
        // Without a window the target takes the size of the back buffer the
        // device made.
        if (window == nullptr)
        {
            Platform::GSurfaceHandle backBuffer = 0;
            // If either query fails, Width and Height keep the values they had.
            if (Platform::Succeeded(Device->GetBackBuffer(0, 0, backBuffer)))
            {
                Platform::GSurfaceDesc desc;
                if (Platform::Succeeded(Device->GetSurfaceDesc(backBuffer, desc)))
                {
                    Width = desc.Width;
                    Height = desc.Height;
                }
                Device->Release(backBuffer);
            }
        }
    }
    else
    {
        CreateBuffers();
    }

    CreateDefaultViewportAndFrame();
    return 0;
}

// Flags and ColourFormat must be set before the depth-stencil choice, and the size and Mode before
// CreateBuffers, which picks its branch by Mode. The target starts unselected.
void GRenderTarget::CreateOffscreen(int index, uint32 width, uint32 height, uint32 colourFormat, uint32 flags)
{
    Index = index;
    Flags = flags;
    Window = nullptr;
    Primary = 0;
    Selected = 0;
    Mode = ModeOffscreen;
    ColourFormat = colourFormat;
    ChooseDepthStencilFormat();
    Width = width;
    Height = height;
    CreateBuffers();
    CreateDefaultViewportAndFrame();
}

// Expects an empty viewport heap, so it can run once per target. The size must be final by now,
// since the viewport takes it over.
void GRenderTarget::CreateDefaultViewportAndFrame()
{
    if (Viewports.GetUsedCount() != 0)
    {
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::CreateDefaultViewportAndFrame");
        GLogger::Panic("Viewports heap is not empty.");
    }
    DefaultViewport = CreateViewport(0, 0, int(Width), int(Height));
    GViewport* viewport = Viewports[DefaultViewport];
    viewport->SetProjection(1.0471976f, 1.0f, 600.0f);
    viewport->SetCamera(GVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
    CurrentViewport = DefaultViewport;
    viewport->Activate(Primary != 0);

    AllocRootFrame();
    // Set last: from here on the destructor insists on a single viewport and frees the buffers and
    // texture handles.
    Created = true;
}

// Makes the objects of a secondary window or an off-screen target; the primary's belong to the
// device. With a zero width or height it returns with nothing made, and a later Resize can create
// them. Old buffers must have been destroyed first, because the handles are overwritten.
void GRenderTarget::CreateBuffers()
{
    constexpr const char* function = "GRenderTarget::CreateBuffers";
    if (Primary != 0)
        Fatal(__LINE__, function, "Invalid call for primary");
    if (Width < 1 || Height < 1)
        return;
    if (Mode != ModeOffscreen)
    {
        // Zero sizes make the additional swap chain take the window's client area, as for the
        // primary window.
        PresentParameters.BackBufferWidth = 0;
        PresentParameters.BackBufferHeight = 0;
        Check(Device->CreateAdditionalSwapChain(PresentParameters, SwapChain), __LINE__, function,
              "CreateAdditionalSwapChain");
    }
    else if ((Flags & FlagColourTexture) != 0)
    {
        Check(Device->CreateTexture(Width, Height, 1, D3DUSAGE_RENDERTARGET, ColourFormat, D3DPOOL_DEFAULT,
                                    ColourTexture),
              __LINE__, function, "CreateRenderTargetTexture failed");
        // The surface carries a reference of its own besides the texture's, so DestroyBuffers
        // releases both.
        Check(Device->GetSurfaceLevel(ColourTexture, 0, ColourSurface), __LINE__, function,
              "GetSurfaceLevel failed");
        // The same handle is passed in and received back, so a rebuilt texture is registered again
        // under its earlier number.
        Engine.RegisterTexture(ColourTextureHandle, ColourTextureHandle, ColourTexture, int(Width), int(Height),
                               0);
    }
    else
    {
        Check(Device->CreateRenderTarget(Width, Height, ColourFormat, D3DMULTISAMPLE_NONE, 0, true, ColourSurface),
              __LINE__, function, "CreateRenderTarget failed");
    }

    if ((Flags & FlagDepth) == 0)
        return;
    if ((Flags & FlagDepthTexture) != 0)
    {
        Check(Device->CreateTexture(Width, Height, 1, D3DUSAGE_DEPTHSTENCIL, DepthStencilFormat, D3DPOOL_DEFAULT,
                                    DepthTexture),
              __LINE__, function, "CreateDepthStencilTexture failed");
        Check(Device->GetSurfaceLevel(DepthTexture, 0, DepthSurface), __LINE__, function,
              "GetSurfaceLevel failed");
        Engine.RegisterTexture(DepthTextureHandle, DepthTextureHandle, DepthTexture, int(Width), int(Height), 0);
        return;
    }
    // A depth surface must have the same multisampling as the colour surface it is used with. A
    // window follows its swap chain's settings; the off-screen surfaces above are made without
    // multisampling.
    const bool window = Mode != ModeOffscreen;
    Check(Device->CreateDepthStencilSurface(Width, Height, DepthStencilFormat,
                                            window ? PresentParameters.MultiSampleType : 0u,
                                            window ? PresentParameters.MultiSampleQuality : 0u, true, DepthSurface),
          __LINE__, function, "CreateDepthStencilSurface");
}

// Releases what exists and zeroes each handle, so it can run on a target whose buffers were never
// made. FreeTexture is called only for a texture that was there, and the engine handles are kept
// for the next CreateBuffers.
void GRenderTarget::DestroyBuffers()
{
    if (Primary != 0)
        Fatal(__LINE__, "GRenderTarget::DestroyBuffers", "Invalid call for primary");
    if (DepthSurface != 0)
        Device->Release(DepthSurface);
    DepthSurface = 0;
    if (DepthTexture != 0)
    {
        Device->Release(DepthTexture);
        Engine.FreeTexture(DepthTextureHandle);
    }
    DepthTexture = 0;
    if (SwapChain != 0)
        Device->Release(SwapChain);
    SwapChain = 0;
    if (ColourSurface != 0)
        Device->Release(ColourSurface);
    ColourSurface = 0;
    if (ColourTexture != 0)
    {
        Device->Release(ColourTexture);
        Engine.FreeTexture(ColourTextureHandle);
    }
    ColourTexture = 0;
}

// The index returned is the heap slot. The new viewport does not become current, and the existing
// ones keep their rectangles even if one fills the target.
int GRenderTarget::CreateViewport(int x, int y, int width, int height)
{
    const int slot = Viewports.Add();
    Viewports[slot] = new GViewport(this, x, y, width, height);
    return slot;
}

// The count is tested before the index, so with one viewport left the call is fatal whatever index
// is given.
void GRenderTarget::DestroyViewport(int index)
{
    if (Viewports.GetUsedCount() < 2)
    {
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::DestroyViewport");
        GLogger::Panic("Last viewport cannot be destroyed.");
    }
    if (Viewports.IsValidIndex(index))
        delete Viewports[index];
    Viewports.Remove(index);
    // The current viewport becomes the first one in use, whichever was destroyed. If it is the
    // only one left it takes the whole target again.
    CurrentViewport = Viewports.FindNextUsed(-1);
    if (Viewports.GetUsedCount() == 1)
        Viewports[CurrentViewport]->SetRect(0, 0, int(Width), int(Height));
}

GIViewport* GRenderTarget::GetViewport(int index)
{
    // An index not in use answers null rather than reading a free slot.
    return Viewports.IsValidIndex(index) ? Viewports[index] : nullptr;
}

GViewport* GRenderTarget::GetCurrentViewport()
{
    return Viewports.IsValidIndex(CurrentViewport) ? Viewports[CurrentViewport] : nullptr;
}

// Device state is touched only while this target is selected, with the old viewport deactivated
// before the new one is activated. Otherwise only the index is recorded, and Select activates that
// viewport later.
void GRenderTarget::SelectViewport(int index)
{
    if (!Viewports.IsValidIndex(index))
    {
        G_LOG_LOCATION(kRenderTargetSource, "GRenderTarget::SelectViewport");
        GLogger::Panic("Invalid viewport index: %d", index);
    }
    if (Selected != 0)
        if (GViewport* current = GetCurrentViewport())
            current->Deactivate();
    CurrentViewport = index;
    if (Selected != 0)
        Viewports[index]->Activate(true);
}

// Binds the surfaces of this kind of target, then activates the current viewport. The order
// matters: setting a render target makes Direct3D reset its viewport to the full surface, which
// would undo an earlier activation.
void GRenderTarget::Select()
{
    if (Mode == ModeOffscreen)
    {
        Check(Device->SetRenderTarget(0, ColourSurface), __LINE__, "GRenderTarget::Select",
              "SetRenderTarget failed");
        Check(Device->SetDepthStencilSurface(DepthSurface), __LINE__, "GRenderTarget::Select",
              "SetDepthStencilSurface failed");
    }
    else if (Primary != 0)
    {
        // A primary target has a saved pair only after Unselect. With none, its back buffer is
        // still bound, or a device reset has bound it again.
        if (ColourSurface != 0)
        {
            Check(Device->SetRenderTarget(0, ColourSurface), __LINE__, "GRenderTarget::Select",
                  "SetRenderTarget failed");
            Check(Device->SetDepthStencilSurface(DepthSurface), __LINE__, "GRenderTarget::Select",
                  "SetDepthStencilSurface failed");
            // The device holds its own references to bound surfaces, so those taken by Unselect
            // can go now. Keeping them would make the next device reset fail.
            Device->Release(ColourSurface);
            if (DepthSurface != 0)
                Device->Release(DepthSurface);
            ColourSurface = 0;
            DepthSurface = 0;
        }
    }
    else
    {
        Platform::GSurfaceHandle backBuffer = 0;
        Check(Device->SwapChainGetBackBuffer(SwapChain, 0, backBuffer), __LINE__, "GRenderTarget::Select",
              "GetBackBuffer failed");
        Check(Device->SetRenderTarget(0, backBuffer), __LINE__, "GRenderTarget::Select",
              "SetRenderTarget failed");
        Check(Device->SetDepthStencilSurface(DepthSurface), __LINE__, "GRenderTarget::Select",
              "SetDepthStencilSurface failed");
        // Balances the reference from SwapChainGetBackBuffer; the back buffer is fetched again on
        // each selection and not stored.
        Device->Release(backBuffer);
    }
    // A new target starts without a scissor rectangle; the render-block
    // cache must know it.
    GRenderBlock::ResetScissor();
    Selected = 1;
    if (GViewport* viewport = GetCurrentViewport())
        viewport->Activate(true);
}

// A primary target has to remember what is bound, as it has no other handle to its surfaces. Both
// queries add a reference, given back by Select or ReleaseHeldSurfaces. Other targets can find
// their surfaces again and save nothing.
void GRenderTarget::Unselect()
{
    if (Primary != 0 && Mode != ModeOffscreen)
    {
        Check(Device->GetRenderTarget(0, ColourSurface), __LINE__, "GRenderTarget::Unselect",
              "GetRenderTarget failed");
        Check(Device->GetDepthStencilSurface(DepthSurface), __LINE__, "GRenderTarget::Unselect",
              "GetDepthStencilSurface failed");
    }
    Selected = 0;
    if (GViewport* viewport = GetCurrentViewport())
        viewport->Deactivate();
}

// The result goes to the caller and not through Check, so a failed reset does not stop the program
// here.
Platform::GResult GRenderTarget::ResetDevice()
{
    ReleaseHeldSurfaces();
    return Device->Reset(PresentParameters);
}

void GRenderTarget::Present()
{
    const bool linear = Engine.GetOption(kGammaCorrectRendering) != 0;
    if (Mode == ModeOffscreen)
        return;
    if (Primary == 0)
    {
        Check(Device->SwapChainPresent(SwapChain, linear ? uint32(D3DPRESENT_LINEAR_CONTENT) : 0u), __LINE__,
              "GRenderTarget::Present", "Present failed");
        return;
    }
    // The device's own Present takes no flags, so linear content in a window goes through the
    // device's first swap chain, whose reference is released afterwards. In full screen the option
    // has no effect here.
    if (Mode == ModeWindowed && linear)
    {
        Platform::GSwapChainHandle chain = 0;
        Check(Device->GetSwapChain(0, chain), __LINE__, "GRenderTarget::Present", "GetSwapChain failed");
        Check(Device->SwapChainPresent(chain, D3DPRESENT_LINEAR_CONTENT), __LINE__, "GRenderTarget::Present",
              "Present failed");
        Device->Release(chain);
        return;
    }
    // A lost device is noticed by the next frame's cooperative-level query.
    Device->Present();
}

// Once StartRender has succeeded, each way out must call EndRender, including the early returns
// for a lost device.
void GRenderTarget::Render(GIScene* scene, uint32 clearColour)
{
    if (!Engine.StartRender())
        return;
    const Platform::GResult level = Device->TestCooperativeLevel();
    // A device that is still lost cannot be reset yet, so the frame is dropped and the thread
    // yields its time before the caller tries again.
    if (level == D3DERR_DEVICELOST)
    {
        Engine.EndRender();
        std::this_thread::yield();
        return;
    }
    // A reset is due when the device reports it can be reset, or when the engine still has one
    // outstanding although the device itself reports no problem.
    if (level == D3DERR_DEVICENOTRESET || Engine.IsResetOutstanding())
    {
        if (level == D3DERR_DEVICENOTRESET)
            GLogger::Message(0, "Device not reset: reseting");
        // Until a reset succeeds there is nothing to draw with.
        if (!Engine.ResetDevice())
        {
            Engine.EndRender();
            std::this_thread::yield();
            return;
        }
        RefreshCursor();
    }

    Engine.SelectRenderTarget(Index);
    for (int i = Viewports.FindNextUsed(-1); i >= 0; i = Viewports.FindNextUsed(i))
    {
        SelectViewport(i);
        GViewport* viewport = Viewports[i];
        // An empty viewport is skipped before BeginScene, so each BeginScene in this loop still
        // meets its EndScene.
        if (viewport->GetWidth() < 1 || viewport->GetHeight() < 1)
            continue;
        if (scene != nullptr && viewport->GetDrawScene())
        {
            // The scene is prepared before BeginScene and drawn after it. This branch leaves
            // clearing to the scene code; only the other one uses clearColour.
            PrepareScene(*scene, viewport);
            Check(Device->BeginScene(), __LINE__, "GRenderTarget::Render", "BeginScene failed");
            RenderScene(*scene, viewport);
        }
        else
        {
            {
                GFrameSectionScope section(GFrameSection::Clear);
                viewport->Clear(clearColour, 1.0f, 0);
            }
            Check(Device->BeginScene(), __LINE__, "GRenderTarget::Render", "BeginScene failed");
        }
        // The 2D layout is drawn inside the same BeginScene and EndScene pair, after the scene or
        // the clear, so it lies on top.
        if (viewport->GetDrawLayout())
            RenderFrames();
        Check(Device->EndScene(), __LINE__, "GRenderTarget::Render", "EndScene failed");
    }
    // Presenting waits until the last viewport has ended its scene, and comes before the target is
    // unselected.
    if (Mode != ModeOffscreen)
    {
        GFrameSectionScope section(GFrameSection::Present);
        Present();
    }
    Engine.UnselectRenderTarget();
    Engine.EndRender();
}
