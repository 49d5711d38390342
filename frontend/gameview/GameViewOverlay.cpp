// The game view's range circles and the units' status overlay, both
// refreshed every drawn frame after the HUD's data: the circles of the unit
// under the pointer on the ground with its name as the view's tooltip, and
// over every unit on screen its health bar, brackets, warning icons and
// group number in the 2D layer.

#include "frontend/gameview/GameViewForm.h"

#include "core/math/Vector.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/render/Viewport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/units/unit/Unit.h"
#include "game/view/hud/OverlayPlaces.h"
#include "game/world/base/World.h"
#include "gui/Window.h"

void GGameViewForm::RefreshRangeCircles()
{
    GWorld* world = Mission.GetWorld();
    if (world == nullptr)
        return;
    const GGameLogic* logic = Mission.GetLogic();
    const bool singleOrCoop = !IsMultiplayerGame() || (logic != nullptr && logic->IsCooperative());
    const GameViewRules::GRangeCircles circles = GameViewRules::RangeCircles(
        HudState.RangeFlag, HudState.RangeUnit, Mouse != nullptr ? Mouse->PendingCommand : 0,
        !HudState.Reinforcements.IsEmpty(), !HudState.Supports.IsEmpty(), singleOrCoop, HudState.DropRadius);
    world->UpdateUnitRanges(circles.Unit, circles.Flags, circles.Radius);

    // Over the view the tooltip names the range unit, except while the
    // camera is turned or panned with the mouse.
    GWindow* window = GetWindow();
    if (window == nullptr || window->GetHoverWidget() != this)
        return;
    const int32 mode = Mouse != nullptr ? Mouse->CursorMode : kCursorIdle;
    const GUnit* unit = HudState.RangeFlag ? world->GetUnit(HudState.RangeUnit) : nullptr;
    GWideString name;
    if (unit != nullptr && mode != kCursorRotating && mode != kCursorPanning)
        name = unit->GetDisplayName();
    if (name == ShownUnitName)
        return;
    ShownUnitName = name;
    SetTooltipText(name.CStr());
    window->ShowTooltip(this);
}

void GGameViewForm::RefreshStatusOverlay(int64 now)
{
    GWorld* world = Mission.GetWorld();
    if (world == nullptr || Viewport == nullptr)
        return;
    if (StatusOverlay == nullptr)
    {
        if (OverlaySheet.Handle == 0)
            if (GEngine* engine = GEngine::GetCurrent())
                engine->LoadFont(OverlaySheet.Handle, kStatusOverlaySheet);
        StatusOverlay =
            std::make_unique<GStatusOverlayFrames>(Layout(), GetFrame(), world->GetSelectionFont(), OverlaySheet.Handle);
    }
    // Render-target pixels to the layout's units.
    float toViewX = 1.0f, toViewY = 1.0f;
    if (GWindow* window = GetWindow())
    {
        int rw = 0, rh = 0, w = 0, h = 0;
        window->GetReferenceSize(rw, rh);
        window->GetClientSize(w, h);
        if (rw > 0 && rh > 0 && w > 0 && h > 0)
        {
            toViewX = float(rw) / float(w);
            toViewY = float(rh) / float(h);
        }
    }
    GameViewRules::GRectI rect;
    Viewport->GetRect(rect.X, rect.Y, rect.Width, rect.Height);
    GIViewport& viewport = *Viewport;
    GViewOverlayPlaces places([&viewport](const GVector3& point, float& x, float& y, float& scale)
                              { viewport.ProjectToScreen(point, x, y, scale); },
                              rect, toViewX, toViewY);
    for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world->UnitHeap[i];
        // A passenger shows its own only at a place a shot can reach; a
        // unit without a model has no place on the screen.
        const auto* carrier = unit.Stored ? dynamic_cast<const GContainerUnit*>(world->GetUnit(unit.OwnerUnitIdx)) : nullptr;
        const bool placed = !unit.Stored || (carrier != nullptr && carrier->IsStoredUnitShootable(i));
        if (unit.GetModel() != nullptr && placed && !unit.Hidden)
            StatusOverlay->Refresh(unit, places, now);
    }
    StatusOverlay->Sweep();
}

void GGameViewForm::ReleaseStatusOverlay() { StatusOverlay.reset(); }
