/*
 * Drives one system window through a message procedure: each mouse message first runs the hover
 * search, which descends from the window, the modal form or the capturing widget to a target, and
 * the event then goes to that target in its own coordinates. Enter, leave and tooltip changes come
 * out of that same search. Create has to run before drawing or mode switches, since it makes the
 * engine, the render target and the root frame; OnDestroy drops these again. Client size,
 * reference size and mouse position are shared state that the display-mode, hover and tooltip code
 * all read, so a resize must update them together. A list of live windows lets a widget's
 * destruction reach windows it is no longer attached to.
 */
#include "gui/Window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/Logger.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "engine/include/IEngine.h"
#include "gui/Form.h"
#include "gui/SkinInfo.h"

namespace
{
const char kWindowSource[] = "gui/Window";
// Tooltip lines are cut to this width in reference units.
constexpr int kTooltipLineWidth = 400;


// Callers pass their own __LINE__ so the log names the broken rule's place, not this helper.
// Control does not come back, so the code after a call may rely on the checked condition.
[[noreturn]] void Fail(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kWindowSource, line, function);
    GLogger::Panic("%s", text);
}

// The position of a widget's origin in the window's coordinates.
void OffsetInWindow(GWidget* widget, int& x, int& y)
{
    // On entry x and y are a point in the window; on exit they are the same point local to the
    // widget, because each position on the way up is taken off. The walk stops at the window,
    // whose own X and Y are its place on the screen and not part of widget coordinates.
    for (GWidget* w = widget; w != nullptr && !w->IsWindow(); w = w->GetParent())
    {
        x -= w->GetX();
        y -= w->GetY();
    }
}

// The title as UTF-8 for the window system; an unpaired surrogate becomes
// U+FFFD.
std::string Narrow(const GWChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
    {
        uint32 c = *text;
        // Looking at text[1] stays inside the string, since at worst it is the terminating zero,
        // which is no low surrogate. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600, written below as F0 9F 98 80. The extra step over the second unit keeps it from
        // being read again as an unpaired one.
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32(text[1]) - 0xDC00);
            ++text;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

void GShowCursor(bool show) { Platform::ShowSystemCursor(show); }

namespace
{
// The live windows, for widgets deleted outside the tree (a handful at
// most: the game has one).
std::vector<GWindow*>& LiveWindows()
{
    // Built on first use, so a window constructed during static initialisation still finds a
    // working list.
    static std::vector<GWindow*> windows;
    return windows;
}
} // namespace

GWindow::GWindow()
{
    LiveWindows().push_back(this);
}

GWindow::~GWindow()
{
    // Leaving the list comes first, so ForgetWidgetEverywhere can no longer reach a window that is
    // half torn down. The base destructor runs after this body.
    auto& live = LiveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (int id = TimerOwners.FindNextUsed(-1); id >= 0; id = TimerOwners.FindNextUsed(id))
        Platform::KillWindowTimer(Handle, uint32(id));
    TimerOwners.Clear();
    RemoveTooltip();
}

uint32 GWindow::GetFrame() { return RootFrame; }

bool GWindow::IsWindow() { return true; }

void GWindow::Draw()
{
    int32 index = -1;
    uint32 colour = 0;
    // The nearest widget with a cursor of its own wins, so a child with index -1 inherits its
    // parent's. If none is set up to the window, index -1 goes to the render target.
    for (GWidget* widget = HoverWidget; widget != nullptr; widget = widget->GetParent())
        if (widget->GetCursorIndex() >= 0)
        {
            index = widget->GetCursorIndex();
            colour = widget->GetCursorColor();
            break;
        }
    if (RenderTarget != nullptr)
        RenderTarget->SetCursor(index, colour, MouseX, MouseY, false);
    // Dirty widgets rebuild their frames before the render call, otherwise the picture would show
    // their previous state for one more frame.
    RedrawDirty();
    if (RenderTarget != nullptr)
        RenderTarget->Render(Scene, 0);
}

void GWindow::HoverSearch(int x, int y)
{
    MouseX = x;
    MouseY = y;
    // A capture outranks everything, even the modal form: the capturing widget stays the hover
    // target although the point may lie outside it, so its local coordinates can be negative or
    // beyond its size.
    if (CaptureWidget != nullptr)
    {
        int lx = x, ly = y;
        OffsetInWindow(CaptureWidget, lx, ly);
        SetHoverWidget(CaptureWidget, lx, ly);
        return;
    }
    GWidget* current = this;
    // The search starts inside the modal form without a hit test on it. Widgets behind it are
    // therefore never found, and a point beside the form still hovers the form itself.
    if (ModalForm != nullptr)
    {
        current = ModalForm;
        OffsetInWindow(ModalForm, x, y);
    }
    for (bool descended = true; descended;)
    {
        descended = false;
        // The list runs from front to back, so the first hit is the visible one and overlapped
        // siblings are skipped. Taking off the child's position makes the point local for the next
        // level: (115, 75) over a form at (100, 50) becomes (15, 25), and over its button at (10,
        // 20) becomes (5, 5). When no child is hit, the last widget found is the target.
        for (GWidget* child = current->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (child->HitTest(x, y))
            {
                x -= child->GetX();
                y -= child->GetY();
                current = child;
                descended = true;
                break;
            }
    }
    SetHoverWidget(current, x, y);
}

void GWindow::RemoveTooltip()
{
    // Only the box is destroyed here, as the line frames were created beneath it. The width and
    // height go back to zero because ShowTooltip accumulates into them.
    if (TooltipFrame != 0)
        Layout().DestroyFrame(TooltipFrame);
    TooltipFrame = 0;
    TooltipLines.Clear(0);
    TooltipOwner = nullptr;
    TooltipWidth = 0;
    TooltipHeight = 0;
}

void GWindow::ShowTooltip(GWidget* widget)
{
    if (TooltipFont == 0 || widget == nullptr)
        return;
    // These early exits leave a tooltip that is already up untouched; past this point the old one
    // is removed even if the new widget has no text.
    if (!TooltipsEnabled && !widget->IsTooltipAlwaysOn())
        return;
    RemoveTooltip();
    const GWideString text = widget->GetTooltipText();
    if (text.IsEmpty() || !CanShowTooltips())
        return;
    GILayout& layout = Layout();
    GIEngine* engine = GEngine::GetCurrent();
    const GSkinInfo& skin = GetSkin();
    // The box starts with no size, because the lines have to be created and measured before their
    // extent is known.
    layout.CreateFrame(TooltipFrame, GFrameKinds::KindImage, RootFrame, 0, 0, 0, 0, ANCHOR_LEFT | ANCHOR_TOP);
    layout.SetColor(TooltipFrame, skin.TooltipBackgroundColor);
    GArray<GWideString> pieces;
    text.Split(u'\n', pieces);
    for (int i = 0; i < pieces.GetCount(); ++i)
    {
        GWideString rest = pieces[i];
        // BreakTextLine moves one line out of rest, and the loop runs until rest is empty. An
        // empty piece between two line feeds produces no frame and adds no height, so blank lines
        // vanish.
        while (!rest.IsEmpty())
        {
            GWideString line;
            engine->BreakTextLine(line, TooltipFont, kTooltipLineWidth, rest);
            uint32 frame = 0;
            layout.CreateFrame(frame, GFrameKinds::KindText, TooltipFrame, skin.TooltipX, skin.TooltipY + TooltipHeight,
                               0, 0, ANCHOR_LEFT | ANCHOR_TOP);
            layout.SetText(frame, TooltipFont, 0, line.CStr());
            layout.SetColor(frame, widget->GetTooltipTextColor());
            int w = 0, h = 0;
            layout.GetSize(frame, w, h);
            TooltipWidth = std::max(TooltipWidth, w);
            TooltipHeight += h;
            TooltipLines.Add(frame);
        }
    }
    layout.SetSize(TooltipFrame, TooltipWidth + 2 * skin.TooltipX, TooltipHeight + 2 * skin.TooltipY);
    TooltipOwner = widget;
    PlaceTooltip();
}

void GWindow::HideTooltip(GWidget* widget)
{
    // A request from a widget that does not own the tooltip is ignored, so a late leave cannot
    // remove the tooltip of another one.
    if (widget != nullptr && widget == TooltipOwner)
        RemoveTooltip();
}

void GWindow::OnActivate(uint64, bool, int64) {}

bool GWindow::OnClose() { return true; }

void GWindow::OnDestroy()
{
    GLogger::Message(0, "WM_DESTROY");
    // The scene reference is given back and the tooltip frame destroyed while the engine and its
    // layout still exist; both calls would fail to find them after DestroyEngine.
    if (Scene != nullptr)
        Scene->Release();
    Scene = nullptr;
    if (RenderTarget != nullptr)
        RenderTarget->SetCursor(-1, 0, 0, 0, false);
    RenderTarget = nullptr;
    RemoveTooltip();
    RootFrame = 0;
    // The layout goes with the engine, the shade's frame with it.
    ModalShade = 0;
    // The flag keeps a repeated call, or one for a window whose engine never started, from
    // destroying the engine.
    if (EngineStarted)
        EngineInit::DestroyEngine();
    EngineStarted = false;
    // With the user data cleared, StaticWindowProc sends later messages of this window to the
    // default procedure instead of to this object.
    if (Handle != nullptr)
        Platform::SetWindowUserData(Handle, nullptr);
    Handle = nullptr;
}

int64 GWindow::WindowProc(uint32 message, uint64 wParam, int64 lParam)
{
    const Platform::GWindowMessage self{Handle, message, wParam, lParam};
    switch (message)
    {
    case Platform::MsgDestroy:
        OnDestroy();
        return 0;
    case Platform::MsgMove:
        // Moves in full screen are ignored, so X and Y keep the zero origin set by
        // EnterFullScreen.
        if (!Mode.FullScreen)
        {
            X = Platform::LowWordSigned(lParam);
            Y = Platform::HighWordSigned(lParam);
            OnMove(X, Y);
        }
        return 0;
    case Platform::MsgSize:
    {
        if (Mode.FullScreen)
            return Platform::DefaultWindowProc(self);
        const int w = int(Platform::LowWord(lParam)), h = int(Platform::HighWord(lParam));
        SetSize(w, h);
        // A zero width or height, as a minimised window reports, must not reach the render target.
        // The widget size is still updated, and the divisions in PlaceTooltip and
        // ClientToReference check for zero themselves.
        if (RenderTarget != nullptr && w != 0 && h != 0)
            RenderTarget->Resize(uint32(w), uint32(h));
        UpdateReferenceSize(w, h);
        OnSize(w, h);
        return 0;
    }
    case Platform::MsgActivate:
        OnActivate(wParam, Platform::HighWord(int64(wParam)) != 0, lParam);
        return Platform::DefaultWindowProc(self);
    case Platform::MsgPaint:
        return 0;
    case Platform::MsgClose:
        // OnClose is the veto: answering false in a derived window keeps it open.
        if (OnClose())
            Destroy();
        return 0;
    case Platform::MsgSetCursor:
        if (RenderTarget != nullptr)
            RenderTarget->RefreshCursor();
        // A nonzero answer tells the system that the cursor is dealt with, so it does not put its
        // own back.
        return 1;
    case Platform::MsgKeyDown:
    case Platform::MsgSysKeyDown:
        // Alt+F4 goes to the default procedure, which turns it into a close request; other system
        // keys are routed like ordinary ones.
        if (message == Platform::MsgSysKeyDown && wParam == Platform::VkF4)
            return Platform::DefaultWindowProc(self);
        if (FocusForm != nullptr)
            FocusForm->RouteKeyDown(uint32(wParam), int((lParam >> 16) & 0x1FF));
        return 0;
    case Platform::MsgKeyUp:
    case Platform::MsgSysKeyUp:
        if (FocusForm != nullptr)
            FocusForm->RouteKeyUp(uint32(wParam), int((lParam >> 16) & 0x1FF));
        return 0;
    case Platform::MsgChar:
        if (FocusForm != nullptr)
            FocusForm->RouteChar(uint32(wParam));
        return 0;
    case Platform::MsgTimer:
        // The range test comes before the narrowing to int, or a large id could wrap onto a
        // running timer. A message still queued for a timer that has been killed finds no valid
        // index and is dropped.
        if (wParam <= uint64(INT32_MAX) && TimerOwners.IsValidIndex(int(wParam)))
            TimerOwners[int(wParam)]->OnTimer(uint32(wParam));
        return 0;
    case Platform::MsgMouseMove:
        HoverSearch(Platform::LowWordSigned(lParam), Platform::HighWordSigned(lParam));
        // The tooltip follows the pointer on every move, also while the hovered widget stays the
        // same.
        PlaceTooltip();
        if (HoverWidget != nullptr)
            HoverWidget->OnMouseMove(HoverX, HoverY);
        return 0;
    case Platform::MsgLButtonDown:
    case Platform::MsgMButtonDown:
    case Platform::MsgRButtonDown:
    case Platform::MsgLButtonUp:
    case Platform::MsgMButtonUp:
    case Platform::MsgRButtonUp:
    {
        // The search runs again for the click's own point, so the press reaches the widget under
        // it even when no move came before. It may send leave and enter calls ahead of the button
        // event.
        HoverSearch(Platform::LowWordSigned(lParam), Platform::HighWordSigned(lParam));
        if (HoverWidget == nullptr)
            return 0;
        const int button = message == Platform::MsgLButtonDown || message == Platform::MsgLButtonUp   ? 0
                           : message == Platform::MsgMButtonDown || message == Platform::MsgMButtonUp ? 1
                                                                                                      : 2;
        if (message == Platform::MsgLButtonDown || message == Platform::MsgMButtonDown ||
            message == Platform::MsgRButtonDown)
            HoverWidget->OnMouseDown(button, HoverX, HoverY);
        else
            HoverWidget->OnMouseUp(button, HoverX, HoverY);
        return 0;
    }
    case Platform::MsgMouseWheel:
        // The message's own position is not read; the search repeats at the stored mouse position.
        HoverSearch(MouseX, MouseY);
        if (HoverWidget != nullptr)
            HoverWidget->OnMouseWheel(Platform::HighWordSigned(int64(wParam)) / 120, HoverX, HoverY);
        return 0;
    default:
        return Platform::DefaultWindowProc(self);
    }
}

bool GWindow::CanShowTooltips() { return true; }

GWindowHandle GWindow::CreateSystemWindow(const char* title, int width, int height, std::string* failure)
{
    return Platform::CreateToolkitWindow(title, width, height, true, failure);
}

void GWindow::Create(const GWindowDisplayMode& mode, const GWChar* title, const GRTTIUnits* units)
{
    Mode = mode;
    std::string failure;
    Handle = CreateSystemWindow(Narrow(title).c_str(), Mode.WindowedWidth, Mode.WindowedHeight, &failure);
    if (Handle == nullptr)
    {
        G_LOG_LOCATION(kWindowSource, "GWindow::Create");
        GLogger::Panic("CreateWindowEx failed 0x%08X (%d): %s", 0u, 0, failure.c_str());
    }
    int screenW = 0, screenH = 0;
    Platform::GetDesktopSize(screenW, screenH);
    // Centring halves what the desktop has left: a 1024 wide window on a 1920 wide desktop starts
    // at 448. A window larger than the desktop gets a negative start.
    const int x = Mode.WindowedCenterHorizontal ? (screenW - Mode.WindowedWidth) / 2 : Mode.WindowedX;
    const int y = Mode.WindowedCenterVertical ? (screenH - Mode.WindowedHeight) / 2 : Mode.WindowedY;
    SetRect(x, y, Mode.WindowedWidth, Mode.WindowedHeight);
    // The object is attached before the placement, so the move and size messages that follow find
    // it. The render target is still null then, which the size handler checks.
    Platform::SetWindowUserData(Handle, this);
    Platform::SetWindowPlacement(Handle, x, y, Mode.WindowedWidth, Mode.WindowedHeight, true);
    GLogger::SetOwnerWindow(Handle);

    GEngineStartParams params;
    params.Window = Handle;
    params.MultiSampleType = uint32(Mode.AntiAlias);
    params.SoundEnabled = SoundEnabled ? 1 : 0;
    params.Units = units;
    params.RecordSound = MovieRecord ? 1 : 0;
    EngineInit::CreateEngine(params);
    EngineStarted = true;
    // The screen size is read back from the parameters after the engine has started;
    // EnterFullScreen later derives the reference size from it.
    DisplayWidth = int32(params.ScreenWidth);
    DisplayHeight = int32(params.ScreenHeight);

    RenderTarget = GEngine::GetCurrent()->GetRenderTarget(0);
    RootFrame = RenderTarget != nullptr ? RenderTarget->GetRootFrame() : 0;

    if (Mode.FullScreen)
    {
        Platform::SetWindowPlacement(Handle, 0, 0, Mode.FullScreenWidth, Mode.FullScreenHeight, false);
        EnterFullScreen();
        OnSize(Width, Height);
    }
    else
        UpdateReferenceSize(Width, Height);
}

void GWindow::SetDisplayMode(const GWindowDisplayMode& mode)
{
    // Read before Mode is overwritten, because only a change out of full screen needs
    // SetWindowedMode.
    const bool wasFullScreen = Mode.FullScreen;
    Mode = mode;
    if (Mode.FullScreen)
        EnterFullScreen();
    else
    {
        if (wasFullScreen)
            RenderTarget->SetWindowedMode(uint32(Mode.WindowedWidth), uint32(Mode.WindowedHeight),
                                          uint32(Mode.AntiAlias));
        else
            RenderTarget->Resize(uint32(Width), uint32(Height));
        int screenW = 0, screenH = 0;
        Platform::GetDesktopSize(screenW, screenH);
        const int x = Mode.WindowedCenterHorizontal ? (screenW - Mode.WindowedWidth) / 2 : Mode.WindowedX;
        const int y = Mode.WindowedCenterVertical ? (screenH - Mode.WindowedHeight) / 2 : Mode.WindowedY;
        SetRect(x, y, Mode.WindowedWidth, Mode.WindowedHeight);
        Platform::SetWindowPlacement(Handle, x, y, Mode.WindowedWidth, Mode.WindowedHeight, true);
        UpdateReferenceSize(Width, Height);
    }
    OnSize(Width, Height);
    // Messages caused by the switch are handled before the frame is drawn. One of them may destroy
    // the window and clear RenderTarget, hence the test that follows.
    PumpMessages();
    if (RenderTarget != nullptr)
        RenderTarget->Render(nullptr, 0);
}

void GWindow::EnterFullScreen()
{
    RenderTarget->SetFullScreenMode(uint32(Mode.FullScreenWidth), uint32(Mode.FullScreenHeight),
                                    Mode.FullScreenVSync, uint32(Mode.FullScreenRefreshRate),
                                    uint32(Mode.AntiAlias));
    // The device takes the offered mode nearest to the one asked for: the
    // window, the picture and the mouse all use the size it took, or the
    // picture would fill a corner while clicks follow the whole screen.
    int width = Mode.FullScreenWidth, height = Mode.FullScreenHeight;
    // If the device reports no full-screen mode or a zero size, the requested size stays in use.
    bool fullScreen = false;
    uint32 runWidth = 0, runHeight = 0, samples = 0;
    RenderTarget->GetMode(fullScreen, runWidth, runHeight, samples);
    if (fullScreen && runWidth != 0 && runHeight != 0)
    {
        width = int(runWidth);
        height = int(runHeight);
    }
    if (width != Mode.FullScreenWidth || height != Mode.FullScreenHeight)
    {
        G_LOG_LOCATION(kWindowSource, "GWindow::EnterFullScreen");
        GLogger::Warning("Full screen %d x %d is not offered; the display runs at %d x %d", Mode.FullScreenWidth,
                         Mode.FullScreenHeight, width, height);
    }
    Platform::SetWindowPlacement(Handle, 0, 0, width, height, false);
    SetRect(0, 0, width, height);
    // The reference size follows the screen size noted by Create and not the mode: with a 1920 x
    // 1080 screen, a 1024 x 768 mode still gives 1365 x 768 units.
    UpdateReferenceSize(DisplayWidth, DisplayHeight);
}

void GWindow::PumpMessages()
{
    Platform::GWindowMessage message;
    // The handle is tested on each round, since the message just handled may have destroyed the
    // window.
    while (Handle != nullptr && Platform::PeekWindowMessage(message))
    {
        if (message.Message == Platform::MsgQuit)
        {
            Handle = nullptr;
            return;
        }
        StaticWindowProc(message);
    }
}

int64 GWindow::StaticWindowProc(const Platform::GWindowMessage& message)
{
    if (auto* window = static_cast<GWindow*>(Platform::GetWindowUserData(message.Window)))
        return window->WindowProc(message.Message, message.WParam, message.LParam);
    return Platform::DefaultWindowProc(message);
}

void GWindow::Close()
{
    if (Handle != nullptr)
        WindowProc(Platform::MsgClose, 0, 0);
}

void GWindow::Destroy()
{
    // Full screen is left first, while the render target is still there; OnDestroy drops the
    // pointer.
    if (Mode.FullScreen && RenderTarget != nullptr)
        RenderTarget->SetWindowedMode(uint32(Mode.WindowedWidth), uint32(Mode.WindowedHeight),
                                      uint32(Mode.AntiAlias));
    // Kept in a local because OnDestroy clears Handle, while the timers and the final destroy call
    // still need it.
    GWindowHandle handle = Handle;
    if (handle == nullptr)
        return;
    for (int id = TimerOwners.FindNextUsed(-1); id >= 0; id = TimerOwners.FindNextUsed(id))
        Platform::KillWindowTimer(handle, uint32(id));
    WindowProc(Platform::MsgDestroy, 0, 0);
    Platform::DestroyToolkitWindow(handle);
}

void GWindow::SetFormModal(GForm* form, bool lowModal)
{
    // The first form becomes the modal one whatever lowModal says, and it must not be null, as the
    // shade is placed from it. The capture is dropped because it would outrank the modal form in
    // the hover search, and the refresh moves the hover off anything now covered.
    if (ModalForm == nullptr)
    {
        ModalForm = form;
        PlaceModalShade();
        SetCaptureWidget(nullptr, false);
        RefreshHover();
        return;
    }
    if (!lowModal)
        Fail(__LINE__, "GWindow::SetFormModal", "There can be only one modal widget.");
    if (LowModalForm != nullptr)
        Fail(__LINE__, "GWindow::SetFormModal", "There can be only one low modal widget.");
    // The form only waits, hidden, until UnsetFormModal releases the current modal one.
    LowModalForm = form;
    form->Show(false);
}

void GWindow::UnsetFormModal(GForm* form)
{
    if (ModalForm == nullptr || form == nullptr)
        Fail(__LINE__, "GWindow::UnsetFormModal", "This widget wasn't modal.");
    if (form == ModalForm)
    {
        // Take A modal with B waiting. Releasing A makes B modal while it stays in LowModalForm,
        // so another low-modal request is fatal until B is gone. Releasing B then finds both
        // pointers equal and takes the other branch, which clears both and removes the shade.
        if (LowModalForm != nullptr && LowModalForm != ModalForm)
        {
            // The waiting form becomes modal and stays recorded as the
            // low-modal one.
            ModalForm = LowModalForm;
            SetCaptureWidget(nullptr, false);
            ModalForm->Show(true);
            PlaceModalShade();
        }
        else
        {
            ModalForm = nullptr;
            LowModalForm = nullptr;
            RemoveModalShade();
        }
    }
    else if (form == LowModalForm)
        LowModalForm = nullptr;
    else
        Fail(__LINE__, "GWindow::UnsetFormModal", "This widget wasn't modal.");
    RefreshHover();
}

void GWindow::PlaceModalShade()
{
    RemoveModalShade();
    GWidget* parent = ModalForm->GetParent();
    const uint32 formFrame = ModalForm->GetFrame();
    // Without a parent or frames there is nothing to put a shade on; the form is modal all the
    // same, only without dimming.
    if (parent == nullptr || formFrame == 0 || parent->GetFrame() == 0)
        return;
    // The shade lies in the form's own parent, just behind the form, and
    // reaches over the whole window from there.
    int x = 0, y = 0;
    for (GWidget* w = parent; w != nullptr && w != this; w = w->GetParent())
    {
        x += w->GetX();
        y += w->GetY();
    }
    GILayout& layout = Layout();
    // The parent's offset in the window is negated to start at the window's corner: under a parent
    // at (100, 50) the shade lies at (-100, -50). The larger of reference and client size is used
    // in each direction.
    layout.CreateFrame(ModalShade, GFrameKinds::KindImage, parent->GetFrame(), -x, -y,
                       std::max(ReferenceWidth, Width), std::max(ReferenceHeight, Height),
                       uint32(ANCHOR_LEFT | ANCHOR_TOP));
    if (ModalShade == 0)
        return;
    layout.SetColor(ModalShade, ModalShadeColor);
    // The order matters: the shade rises above its siblings first, then the form rises above the
    // shade. Swapped, the shade would cover the form.
    layout.BringToFront(ModalShade);
    layout.BringToFront(formFrame);
}

void GWindow::RemoveModalShade()
{
    if (ModalShade == 0)
        return;
    Layout().DestroyFrame(ModalShade);
    ModalShade = 0;
}

void GWindow::SetCaptureWidget(GWidget* widget, bool capture)
{
    // Only the pointer changes; the hover follows at the next search. A null pointer gives the
    // mouse back to the normal descent.
    CaptureWidget = capture ? widget : nullptr;
}

void GWindow::SetHoverWidget(GWidget* widget, int x, int y)
{
    // While the widget stays the same, only the local point is updated, so enter and leave come
    // once per crossing and the tooltip is not rebuilt on every move.
    if (widget != HoverWidget)
    {
        GWidget* old = HoverWidget;
        // Stored first: a leave or enter handler may look at the hover.
        HoverWidget = widget;
        if (old != nullptr)
        {
            old->OnMouseLeave();
            HideTooltip(old);
        }
        if (widget != nullptr)
        {
            widget->OnMouseEnter();
            ShowTooltip(widget);
        }
    }
    HoverWidget = widget;
    HoverX = x;
    HoverY = y;
}

void GWindow::RefreshHover()
{
    // Needed after changes under a resting mouse, such as a form opening or a widget going away,
    // because no mouse message arrives then.
    HoverSearch(MouseX, MouseY);
    if (HoverWidget != nullptr)
        HoverWidget->OnMouseMove(HoverX, HoverY);
}

int GWindow::SetTimer(GWidget* widget, uint32 milliseconds)
{
    // The slot index doubles as the system timer's id, which lets the timer message find its owner
    // directly. The owner is stored before the timer starts.
    const int id = TimerOwners.Add();
    TimerOwners[id] = widget;
    Platform::SetWindowTimer(Handle, uint32(id), milliseconds);
    return id;
}

void GWindow::KillTimer(int id)
{
    if (!TimerOwners.IsValidIndex(id))
        return;
    TimerOwners.Remove(id);
    Platform::KillWindowTimer(Handle, uint32(id));
}

void GWindow::ForgetWidget(GWidget* widget)
{
    if (CaptureWidget == widget)
        CaptureWidget = nullptr;
    if (TooltipOwner == widget)
        RemoveTooltip();
    // The hover is cleared before the new search; otherwise SetHoverWidget would call OnMouseLeave
    // on the widget being destroyed.
    if (HoverWidget == widget)
    {
        HoverWidget = nullptr;
        RefreshHover();
    }
    // The next id is looked up after the current one, so removing the current slot does not upset
    // the walk. A widget may own several timers, and all of them end here.
    for (int id = TimerOwners.FindNextUsed(-1); id >= 0; id = TimerOwners.FindNextUsed(id))
        if (TimerOwners[id] == widget)
            KillTimer(id);
}

void GWindow::ForgetWidgetEverywhere(GWidget* widget)
{
    for (GWindow* window : LiveWindows())
        if (window != widget)
            window->ForgetWidget(widget);
}

void GWindow::EnableTooltips(bool enabled)
{
    TooltipsEnabled = enabled;
    // The visible tooltip goes even if its widget is always-on; such a widget can show one again
    // at its next enter.
    if (!enabled)
        RemoveTooltip();
}

void GWindow::PlaceTooltip()
{
    if (TooltipFrame == 0 || Width == 0 || Height == 0)
        return;
    // Adding half the divisor rounds to the nearest unit: mouse 960 in a 1920 wide client with
    // 1365 units gives 683, where truncation would give 682. The constants then set the box to the
    // right of and below the pointer.
    int x = (MouseX * ReferenceWidth + Width / 2) / Width + 24;
    int y = (MouseY * ReferenceHeight + Height / 2) / Height + 19;
    // The box is the lines plus the skin's margins on both sides: with
    // margins wider than the 7 and 2 units the placement allows, a box
    // pushed against the edge ran past it and lost its last letters.
    const GSkinInfo& skin = GetSkin();
    // For a 200 wide text, a margin of 5 needs max(207, 211) = 211 units, while a margin of 2
    // leaves the 207. A box crossing the edge is pushed back by exactly this extent.
    const int right = std::max(TooltipWidth + 7, TooltipWidth + 2 * skin.TooltipX + 1);
    const int bottom = std::max(TooltipHeight + 2, TooltipHeight + 2 * skin.TooltipY);
    if (x + right > ReferenceWidth)
        x = ReferenceWidth - right;
    if (y + bottom > ReferenceHeight)
        y = ReferenceHeight - bottom;
    Layout().SetPosition(TooltipFrame, x, y);
}

void GWindow::SetSoftwareCursor(bool on)
{
    if (RenderTarget == nullptr)
        return;
    RenderTarget->SetSoftwareCursor(on);
    // The window's own cursor is applied at once, with -1 when it has none; the next Draw puts the
    // hovered widget's cursor back.
    int32 index = -1;
    uint32 colour = 0;
    if (CursorIndex >= 0)
    {
        index = CursorIndex;
        colour = CursorColor;
    }
    RenderTarget->SetCursor(index, colour, MouseX, MouseY, true);
}

void GWindow::SetMousePos(int x, int y)
{
    // The stored position changes without a hover search, so the hovered widget stays until the
    // next search.
    MouseX = x;
    MouseY = y;
    Platform::WarpMouse(Handle, x, y);
}

void GWindow::GetFrameRect(int& x, int& y, int& width, int& height) const
{
    x = X;
    y = Y;
    width = Width;
    height = Height;
}

void GWindow::UpdateReferenceSize(int width, int height)
{
    // No ratio can be formed from a zero height, so the 4:3 size is used and AspectRatio keeps its
    // last value.
    if (height == 0)
    {
        ReferenceWidth = 1024;
        ReferenceHeight = 768;
        return;
    }
    AspectRatio = float(width) / float(height);
    // The two limits enclose 4/3 = 1.3333, so rounding in the ratio cannot shift a 4:3 client off
    // 1024 x 768. A client of 1920 x 1080 gives 1365 x 768, and one of 1280 x 1024, ratio 1.25,
    // gives 1024 x 819.
    if (AspectRatio > 1.335f)
    {
        ReferenceWidth = int32(AspectRatio * 768.0f);
        ReferenceHeight = 768;
    }
    else
    {
        ReferenceWidth = 1024;
        ReferenceHeight = AspectRatio < 1.331f ? int32(1024.0f / AspectRatio) : 768;
    }
}

void GWindow::ClientToReference(int x, int y, int& referenceX, int& referenceY) const
{
    // The product is formed in 64 bits so that large coordinates cannot overflow. With a zero
    // client size the coordinate passes through unscaled.
    referenceX = Width != 0 ? int(int64(x) * ReferenceWidth / Width) : x;
    referenceY = Height != 0 ? int(int64(y) * ReferenceHeight / Height) : y;
}
