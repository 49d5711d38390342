#pragma once
// GWindow: the game's operating-system window and the root of the widget
// tree. It turns window messages into widget events (keys to the key-focus
// form, mouse events to the capturing or hovered widget, timers to the
// widget that set them), keeps the modal and low-modal form, shows
// tooltips, owns the widgets' window timers, draws the hovered widget's
// cursor, redraws dirty widgets and renders a frame, and switches between
// windowed and full-screen display.
//
// Mouse positions reach the hover search in the units of the widget tree;
// the game's main window converts client pixels into reference units with
// ClientToReference before it calls HoverSearch. The hover search is the
// window's own mouse-move operation; it has its own name here because a
// widget's OnMouseMove (a move inside the widget) has the same arguments.

#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "gui/Widget.h"
#include "platform/Events.h"

class GForm;
class GIRenderTarget;
class GIScene;
struct GRTTIUnits;

// The display-mode head of the graphics settings.
struct GWindowDisplayMode
{
    bool FullScreen = false;
    bool WindowedCenterHorizontal = true;
    bool WindowedCenterVertical = true;
    int32 WindowedX = 0;
    int32 WindowedY = 0;
    int32 WindowedWidth = 1024;
    int32 WindowedHeight = 768;
    int32 FullScreenWidth = 1024;
    int32 FullScreenHeight = 768;
    int32 FullScreenRefreshRate = 0;
    bool FullScreenVSync = false;
    int32 AntiAlias = 2;
};

class GWindow : public GWidget
{
public:
    GWindow();
    // Frees the timers; the children must be gone.
    ~GWindow() override;

    uint32 GetFrame() override;
    bool IsWindow() override;
    // Rebuilds dirty widgets, sets the hovered widget's cursor and renders.
    void Draw() override;

    // The hover search (x, y in the units of the widget tree).
    virtual void HoverSearch(int x, int y);
    virtual void ShowTooltip(GWidget* widget);
    virtual void HideTooltip(GWidget* widget);
    virtual void OnActivate(uint64 wParam, bool minimised, int64 lParam);
    // Whether the window may close; true.
    virtual bool OnClose();
    virtual void OnDestroy();
    virtual int64 WindowProc(uint32 message, uint64 wParam, int64 lParam);
    virtual bool CanShowTooltips();

    // Creates the system window, starts the engine with it and takes the
    // render target and its root frame. A window that cannot be made stops
    // the program with "CreateWindowEx failed 0x%08X (%d)".
    void Create(const GWindowDisplayMode& mode, const GWChar* title, const GRTTIUnits* units);
    void SetDisplayMode(const GWindowDisplayMode& mode);
    void GetModeInfo(GWindowDisplayMode& mode) const { mode = Mode; }
    // Handles every waiting message and returns; a quit message or the
    // window's destruction clears the window handle.
    void PumpMessages();
    // The message procedure: the window object of the message's window
    // gets it; other windows' messages go to the default procedure.
    static int64 StaticWindowProc(const Platform::GWindowMessage& message);
    // Asks the window to close (synchronously, as the close message).
    void Close();
    // Leaves full screen, releases the engine side and destroys the system
    // window.
    void Destroy();

    void SetFocusForm(GForm* form) { FocusForm = form; }
    GForm* GetFocusForm() const { return FocusForm; }
    // "There can be only one modal widget.", "There can be only one low
    // modal widget." and "This widget wasn't modal." are fatal.
    // The modal form gets a shade behind it that dims the whole window, so
    // the text of what it covers never reads through its own.
    void SetFormModal(GForm* form, bool lowModal);
    void UnsetFormModal(GForm* form);
    uint32 GetModalShade() const { return ModalShade; }
    static constexpr uint32 ModalShadeColor = 0xC0000000u;
    GForm* GetModalForm() const { return ModalForm; }
    GForm* GetLowModalForm() const { return LowModalForm; }

    // capture true takes the capture for the widget; false clears it
    // whoever holds it.
    void SetCaptureWidget(GWidget* widget, bool capture);
    GWidget* GetCaptureWidget() const { return CaptureWidget; }
    void SetHoverWidget(GWidget* widget, int x, int y);
    GWidget* GetHoverWidget() const { return HoverWidget; }
    void GetHoverPoint(int& x, int& y) const
    {
        x = HoverX;
        y = HoverY;
    }
    // The search again at the stored mouse position, then a move to the
    // hovered widget.
    void RefreshHover();

    // A window timer for the widget: its OnTimer gets the id each interval.
    int SetTimer(GWidget* widget, uint32 milliseconds);
    // Ids that are not a running timer are ignored.
    void KillTimer(int id);
    // Called by a widget's destructor: capture, hover and timers.
    void ForgetWidget(GWidget* widget);
    // The same for a widget that no longer reaches a window (taken out of
    // the tree before it is deleted): every live window forgets it, so none
    // keeps a pointer to it as capture, hover, tooltip or timer owner.
    static void ForgetWidgetEverywhere(GWidget* widget);

    void SetTooltipFont(uint32 font) { TooltipFont = font; }
    void EnableTooltips(bool enabled);
    void PlaceTooltip();
    GWidget* GetTooltipOwner() const { return TooltipOwner; }
    uint32 GetTooltipFrame() const { return TooltipFrame; }
    const GArray<uint32>& GetTooltipLines() const { return TooltipLines; }

    void SetSoundEnabled(bool enabled) { SoundEnabled = enabled; }
    void SetMovieRecord(bool record) { MovieRecord = record; }
    void SetSoftwareCursor(bool on);
    void SetMousePos(int x, int y);
    void GetMousePos(int& x, int& y) const
    {
        x = MouseX;
        y = MouseY;
    }
    void GetClientSize(int& width, int& height) const
    {
        width = Width;
        height = Height;
    }
    // The outer rectangle of the client area (no border on this platform).
    void GetFrameRect(int& x, int& y, int& width, int& height) const;
    // Reference size of a client size: 1024 x 768 for 4:3, the height kept
    // at 768 on wider displays and the width at 1024 on taller ones.
    void UpdateReferenceSize(int width, int height);
    // Full screen in Mode's size, or the offered mode the device took in
    // its place: the window's rectangle follows what the device runs.
    void EnterFullScreen();
    void GetReferenceSize(int& width, int& height) const
    {
        width = ReferenceWidth;
        height = ReferenceHeight;
    }
    // A client pixel in reference units (truncating), as the main window
    // maps the mouse before the hover search.
    void ClientToReference(int x, int y, int& referenceX, int& referenceY) const;

    GWindowHandle GetHandle() const { return Handle; }
    GIRenderTarget* GetRenderTarget() const { return RenderTarget; }
    void SetScene(GIScene* scene) { Scene = scene; }
    // The scene the window draws (it holds one reference), or null.
    GIScene* GetScene() const { return Scene; }

protected:
    // The system window; input only windows are enough where nothing is
    // rendered into them.
    virtual GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure);
    void RemoveTooltip();
    void PlaceModalShade();
    void RemoveModalShade();

    GWindowDisplayMode Mode;
    GWidget* HoverWidget = nullptr;
    int32 HoverX = 0;
    int32 HoverY = 0;
    GWidget* TooltipOwner = nullptr;
    uint32 TooltipFrame = 0;
    GArray<uint32> TooltipLines;
    int32 TooltipWidth = 0;  // the widest line
    int32 TooltipHeight = 0; // the lines together
    uint32 TooltipFont = 0;
    GWindowHandle Handle = nullptr;
    GForm* ModalForm = nullptr;
    GForm* LowModalForm = nullptr;
    uint32 ModalShade = 0;
    GForm* FocusForm = nullptr;
    GWidget* CaptureWidget = nullptr;
    int32 MouseX = 0;
    int32 MouseY = 0;
    bool SoundEnabled = true;
    bool MovieRecord = false;
    bool TooltipsEnabled = true;
    GIRenderTarget* RenderTarget = nullptr;
    uint32 RootFrame = 0;
    GIScene* Scene = nullptr;
    GHeap<GWidget*> TimerOwners;
    float AspectRatio = 4.0f / 3.0f;
    int32 ReferenceWidth = 1024;
    int32 ReferenceHeight = 768;
    int32 DisplayWidth = 0;
    int32 DisplayHeight = 0;
    bool EngineStarted = false;
};

// Shows or hides the system mouse pointer.
void GShowCursor(bool show);
