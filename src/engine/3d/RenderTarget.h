#pragma once
// GRenderTarget: a place the engine draws into. Built so far: the window
// of the game (the primary target, which creates the device), its default
// viewport, selection through the engine's stack, and Render, which clears
// every viewport, draws the 2D layout's root frame and presents. Further
// windows, off-screen targets, mode changes, resizing, cursors and
// screenshots are not built yet: those operations stop the program with
// "... is not available yet".

#include "core/templates/Heap.h"
#include "core/templates/TypeName.h"
#include "engine/3d/Viewport.h"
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
    virtual void SetCursor(int cursorSet, int cursorIndex, int x, int y, bool refresh) = 0;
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
    void SetCursor(int cursorSet, int cursorIndex, int x, int y, bool refresh) override;
    void RefreshCursor() override;

    // A window's target; for the primary one the engine creates its device
    // with this target's presentation. 0, or 3 when the device cannot be
    // created.
    int CreateWindowed(int index, GWindowHandle window, bool primary, uint32 multiSampleType, uint32 flags);
    void CreateBuffers();
    void DestroyBuffers();
    void ChooseDepthStencilFormat();
    void Present();
    // Resets the engine's device with this primary target's presentation
    // parameters (which the reset may complete).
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
    GEngine& GetEngine() const { return Engine; }

private:
    void SetupPresentation(uint32 multiSampleType);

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
    int CursorSet = -1;
    int CursorIndex = 0;
    uint32 CursorFrame = 0;
    uint8 WindowsCursorShown = 1;
    uint8 CursorChangePending = 0;
    // Set once creation went through; a target whose creation failed is
    // discarded without the checks of a finished one.
    bool Created = false;
};
G_TYPE_NAME(GRenderTarget, "class GRenderTarget")
