/*
 * Joins the layout's minimap frame to the GUI's widget events. Create makes the frame and loads
 * the sheets, and the mouse handlers turn widget pixels into fractions and pass them to Input. A
 * left press that Input accepts starts a captured drag, which lasts until the left button is
 * released. OnMouseMove stores the pointer and marks the widget dirty, and Draw then compares that
 * stored position with the targets to show or hide the tooltip.
 */
#include "game/view/hud/MinimapWidget.h"

#include <utility>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "gui/Window.h"

namespace
{
constexpr const char* kSheetName = "menu/panel/minimap.tga";
constexpr const char* kBorderName = "menu/panel/minimap_frame.tga";
constexpr int kLeft = 0, kRight = 2;

// A sheet the build makes; without it the minimap goes on without that
// picture instead of stopping the game.
uint32 LoadSheet(const char* name)
{
    // Sheet 0 stands for no picture; callers test for it before they use or release a sheet.
    uint32 sheet = 0;
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return 0;
    if (!GetFileSystem().FileExists(name))
    {
        GLogger::Warning("Minimap sheet not found: %s", name);
        return 0;
    }
    engine->LoadFont(sheet, name);
    return sheet;
}
} // namespace

GMinimap::~GMinimap()
{
    // The zero tests let a widget that was never created be destroyed too.
    if (MinimapFrame != 0)
        Layout().DestroyFrame(MinimapFrame);
    MinimapFrame = 0;
    if (Sheet != 0)
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(Sheet);
    Sheet = 0;
}

void GMinimap::Create(GIMinimapInput* input, GTargetSource targets)
{
    Input = input;
    Targets = std::move(targets);
    SetSize(kSize, kSize);
    GWidget::Create();
    GILayout& layout = Layout();
    // Parent is used without a test, so the widget must have its parent before Create is called.
    layout.CreateFrame(MinimapFrame, GFrameKinds::KindMinimap, Parent->GetFrame(), X, Y, kSize, kSize,
                       ANCHOR_LEFT | ANCHOR_TOP);
    // Show passes nothing to the layout while there is no frame, so a visibility set before Create
    // is applied here.
    layout.SetVisible(MinimapFrame, Visible);
    Sheet = LoadSheet(kSheetName);
    if (const uint32 border = LoadSheet(kBorderName); border != 0)
    {
        // The frame keeps its own reference and draws the border last.
        if (GIMinimapFrame* minimap = layout.GetMinimap(MinimapFrame))
            minimap->SetOverlaySheet(border);
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseFont(border);
    }
    MarkDirty();
}

void GMinimap::Show(bool visible)
{
    // Compared before the base call, which may change Visible.
    const bool changed = visible != Visible;
    GWidget::Show(visible);
    if (changed && MinimapFrame != 0)
        Layout().SetVisible(MinimapFrame, visible);
}

bool GMinimap::HitTest(int px, int py)
{
    if (Frame == 0 || !IsVisible() || !IsEnabled())
        return false;
    // Compares squares, so no root is needed. The widget's top left corner gives 119 * 119 * 2 =
    // 28322 against 14161 and misses, which lets clicks in the corners outside the circle pass by.
    const int dx = px - X - kRadius, dy = py - Y - kRadius;
    return dx * dx + dy * dy < kRadius * kRadius;
}

void GMinimap::OnMouseDown(int button, int x, int y)
{
    if (Input == nullptr || x < 0 || x >= kSize || y < 0 || y >= kSize + 1)
        return;
    // x and y are relative to the widget: pixel 119 gives 0.5, the centre.
    const float fx = float(x) / float(kSize), fy = float(y) / float(kSize);
    if (button == kLeft)
    {
        // When Input used the click for something else it answers false; Dragging then stays 0 and
        // later moves are reported as hovering.
        if (Input->OnMinimapClick(fx, fy))
        {
            Dragging = 1;
            SetCapture();
        }
    }
    else if (button == kRight)
        Input->MinimapOrder(fx, fy);
}

void GMinimap::OnMouseUp(int button, int, int)
{
    if (button != kLeft)
        return;
    Dragging = 0;
    if (HasCapture())
        ReleaseCapture();
}

void GMinimap::OnMouseMove(int x, int y)
{
    if (Frame == 0)
        return;
    if (Input != nullptr)
    {
        // The fractions are not clamped: in a captured drag the pointer can leave the widget, and
        // they can then fall below 0 or pass 1.
        const float fx = float(x) / float(kSize), fy = float(y) / float(kSize);
        if (Dragging)
            Input->MinimapJump(fx, fy);
        else
            Input->MinimapHover(fx, fy);
    }
    MouseX = x;
    MouseY = y;
    MarkDirty();
}

void GMinimap::OnMouseLeave()
{
    // The corner 0, 0 lies about 49 pixels outside the circle, so the next Draw finds no target
    // inside the circle near the pointer.
    MouseX = 0;
    MouseY = 0;
}

void GMinimap::SetPosition(int x, int y)
{
    GWidget::SetPosition(x, y);
    // The minimap frame is a frame of its own beside the widget's, so it has to be moved along.
    if (MinimapFrame != 0)
        Layout().SetPosition(MinimapFrame, x, y);
}

void GMinimap::Draw()
{
    Dirty = false;
    const GArray<GMinimapTarget>* targets = Targets ? Targets() : nullptr;
    if (targets == nullptr)
        return;
    const GMinimapTarget* near = nullptr;
    // The newest target near the pointer wins.
    for (int32 i = targets->GetCount() - 1; i >= 0 && near == nullptr; --i)
    {
        const GMinimapTarget& target = (*targets)[i];
        // The limit 49 is 7 pixels squared. The turned coordinates are compared directly with the
        // pointer, so both must be in widget pixels.
        const float dx = target.TurnedX - float(MouseX), dy = target.TurnedY - float(MouseY);
        if (dx * dx + dy * dy < 49.0f)
            near = &target;
    }
    GWindow* window = GetWindow();
    if (near != nullptr)
    {
        TooltipText = near->Label;
        TooltipTextColor = near->Secondary ? kSecondaryTooltip : kPrimaryTooltip;
        if (window != nullptr)
            window->ShowTooltip(this);
    }
    else
    {
        TooltipText = GWideString();
        if (window != nullptr)
            window->HideTooltip(this);
    }
}
