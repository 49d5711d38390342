#pragma once
// GRenderTarget: a place the engine draws into: the window of the game (the
// primary target, which creates the device), a further window (an
// additional swap chain) or an off-screen surface or texture. Each target
// has its viewports, a root frame of the 2D layout sized like it, and
// optionally a cursor; Render prepares and draws the scene per viewport,
// draws the 2D layout and presents. Where the layout's opaque frames will
// cover a viewport, its scene is not shaded at all.
//
// Platform notes:
//  - The device keeps a back buffer's contents through Present (the discard
//    swap effect allows it), so between frames the back buffer holds what
//    the window shows: the front-buffer screenshot reads it there instead
//    of reading the desktop, and so never catches other windows.
//  - A primary target without a window (headless runs) keeps an explicit
//    back-buffer size: there is no client area to take it from.

#include <vector>

#include "core/templates/Heap.h"
#include "core/templates/TypeName.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/Viewport.h"
#include "platform/DeviceTypes.h"
#include "platform/Types.h"

class GIScene;
class GEngine;
namespace Platform
{
class GDevice;
}

class GIRenderTarget
{
public:
    // Declaration order is the interface's slot order.
    virtual void GetMode(bool& fullScreen, uint32& width, uint32& height, uint32& multiSampleType) = 0;
    virtual void SetWindowedMode(uint32 width, uint32 height, uint32 multiSampleType) = 0;
    virtual void SetFullScreenMode(uint32 width, uint32 height, bool vsync, uint32 refreshRate,
                                   uint32 multiSampleType) = 0;
    virtual void Resize(uint32 width, uint32 height) = 0;
    virtual uint32 GetRootFrame() = 0;
    virtual int CreateViewport(int x, int y, int width, int height) = 0;
    virtual void DestroyViewport(int index) = 0;
    virtual int GetViewportCount() = 0;
    virtual GIViewport* GetViewport(int index) = 0;
    virtual void Render(GIScene* scene, uint32 clearColour) = 0;
    virtual void FrontBufferScreenshot(const char* fileName, bool flip, int x, int y) = 0;
    virtual void SetSoftwareCursor(bool software) = 0;
    // The cursor of the engine's cursor set (-1: none) in a colour
    // (0xAARRGGBB, alpha ignored) with its hot spot at client pixel (x, y).
    virtual void SetCursor(int cursor, uint32 colour, int x, int y, bool refresh) = 0;
    virtual void RefreshCursor() = 0;
    virtual ~GIRenderTarget() = default;
};

class GRenderTarget : public GIRenderTarget
{
public:
    // Creation flags.
    enum : uint32
    {
        FlagDepth = 1,
        FlagColourTexture = 2,
        FlagDepthTexture = 4,
        FlagStencil = 8,
    };
    enum : uint32
    {
        ModeWindowed = 0,
        ModeFullScreen = 1,
        ModeOffscreen = 2,
    };

    // A target of this engine; it reaches the engine's device, graphics
    // object and layout through it.
    explicit GRenderTarget(GEngine& engine);
    ~GRenderTarget() override;

    void GetMode(bool& fullScreen, uint32& width, uint32& height, uint32& multiSampleType) override;
    void SetWindowedMode(uint32 width, uint32 height, uint32 multiSampleType) override;
    void SetFullScreenMode(uint32 width, uint32 height, bool vsync, uint32 refreshRate,
                           uint32 multiSampleType) override;
    void Resize(uint32 width, uint32 height) override;
    uint32 GetRootFrame() override { return RootFrame; }
    int CreateViewport(int x, int y, int width, int height) override;
    void DestroyViewport(int index) override;
    int GetViewportCount() override { return Viewports.GetUsedCount(); }
    GIViewport* GetViewport(int index) override;
    void Render(GIScene* scene, uint32 clearColour) override;
    void FrontBufferScreenshot(const char* fileName, bool flip, int x, int y) override;
    void SetSoftwareCursor(bool software) override { SoftwareCursor = software ? 1 : 0; }
    void SetCursor(int cursor, uint32 colour, int x, int y, bool refresh) override;
    void RefreshCursor() override;

    // A window's target; for the primary one the engine creates its device
    // with this target's presentation. 0, or 3 when the device cannot be
    // created.
    int CreateWindowed(int index, GWindowHandle window, bool primary, uint32 multiSampleType, uint32 flags);
    // An off-screen target (flags as above); its buffers are made at once.
    void CreateOffscreen(int index, uint32 width, uint32 height, uint32 colourFormat, uint32 flags);
    void CreateBuffers();
    void DestroyBuffers();
    // Stops the program when the flags ask for a depth buffer and no
    // depth-stencil format fits the colour format.
    void ChooseDepthStencilFormat();
    // The depth-stencil format a target of this colour format and these
    // flags would get (D3DFMT_UNKNOWN without FlagDepth); false when it
    // asks for one and none fits. Lets a caller leave such a target out.
    static bool FindDepthStencilFormat(GEngine& engine, uint32 colourFormat, uint32 flags, uint32& format);
    void Present();
    // Resets the engine's device with this primary target's presentation
    // parameters (which the reset may complete). Surfaces the target holds
    // while another one is selected are given back first: the device
    // cannot be reset while they are held.
    Platform::GResult ResetDevice();
    void Select();
    void Unselect();
    void SelectViewport(int index);

    bool IsPrimary() const { return Primary != 0; }
    bool IsSelected() const { return Selected != 0; }
    uint32 GetDepthStencilFormat() const { return DepthStencilFormat; }
    uint32 GetColourFormat() const { return ColourFormat; }
    uint32 GetWidth() const { return Width; }
    uint32 GetHeight() const { return Height; }
    const Platform::GPresentParameters& GetPresentParameters() const { return PresentParameters; }
    GViewport* GetCurrentViewport();
    uint32 GetMode() const { return Mode; }
    uint32 GetFlags() const { return Flags; }
    // Engine texture handles of the colour and depth textures (0: none);
    // they keep their numbers across device resets.
    uint32 GetColourTextureHandle() const { return ColourTextureHandle; }
    uint32 GetDepthTextureHandle() const { return DepthTextureHandle; }
    Platform::GSurfaceHandle GetColourSurface() const { return ColourSurface; }
    Platform::GSurfaceHandle GetDepthSurface() const { return DepthSurface; }
    uint32 GetCursorFrame() const { return CursorFrame; }
    bool IsSystemCursorShown() const { return WindowsCursorShown != 0; }
    GEngine& GetEngine() const { return Engine; }

private:
    void SetupPresentation(uint32 multiSampleType);
    // Steps 4 and 5 of a creation: the default viewport and the root frame.
    void CreateDefaultViewportAndFrame();
    // The root frame in the layout (nothing without a layout) and the scene
    // a viewport draws (RenderTargetFrames.cpp).
    void AllocRootFrame();
    void FitRootFrame();
    void DestroyRootFrame();
    void RenderFrames();
    void PrepareScene(GIScene& scene, GViewport* viewport);
    void RenderScene(GIScene& scene, GViewport* viewport);
    // Sets the nearest depth where the layout's opaque frames will cover
    // the viewport, so the scene spends nothing on pixels no one sees.
    void HideSceneUnderLayout(GViewport& viewport);
    // A single viewport takes the whole target.
    void FitSingleViewport();
    void ReleaseHeldSurfaces();

    GEngine& Engine;
    Platform::GDevice* Device = nullptr;
    Platform::GSwapChainHandle SwapChain = 0;
    Platform::GSurfaceHandle ColourSurface = 0;
    Platform::GSurfaceHandle DepthSurface = 0;
    Platform::GTextureHandle ColourTexture = 0;
    Platform::GTextureHandle DepthTexture = 0;
    uint32 ColourTextureHandle = 0;
    uint32 DepthTextureHandle = 0;
    uint32 RootFrame = 0;
    // Where the layout's opaque frames hide the scene; kept between frames
    // so that a frame allocates nothing.
    std::vector<Platform::GDeviceRect> HiddenRects;
    GWindowHandle Window = nullptr;
    Platform::GPresentParameters PresentParameters;
    uint32 ColourFormat = D3DFMT_UNKNOWN;
    uint32 DepthStencilFormat = D3DFMT_UNKNOWN;
    uint8 Primary = 0;
    uint8 Selected = 0;
    uint32 Flags = 0;
    uint32 Mode = ModeWindowed;
    int Index = -1;
    uint32 Width = 0;
    uint32 Height = 0;
    GHeap<GViewport*> Viewports;
    int DefaultViewport = -1;
    int CurrentViewport = -1;
    uint8 SoftwareCursor = 0;
    // The cursor's index in the engine's cursor set and its colour.
    int Cursor = -1;
    uint32 CursorColour = 0;
    uint32 CursorFrame = 0;
    uint8 WindowsCursorShown = 1;
    uint8 CursorChangePending = 0;
    // Set once creation went through; a target whose creation failed is
    // discarded without the checks of a finished one.
    bool Created = false;
};
G_TYPE_NAME(GRenderTarget, "class GRenderTarget")
