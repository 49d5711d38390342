// The game view's mouse: the window's events into the mouse state machine
// (game/view/hud/MouseInput.h), which reaches the running mission through the
// host below; the per-frame camera step; screenshots.

#include <ctime>

#include "core/base/Logger.h"
#include "core/geometry/Bounds.h"
#include "core/geometry/Circle.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/2d/Layout.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/terrain/Terrain.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/InGameForms.h"
#include "frontend/Profile.h"
#include "frontend/Settings.h"
#include "game/logic/frame/GameLogic.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/view/hud/Screenshots.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/World.h"
#include "gui/Window.h"
#include "platform/Events.h"

namespace
{
// Obstacles a pointer over the ground counts as blocked by: everything a
// unit cannot be placed on.
constexpr uint16 kViewObstacleMask = 0x5EB;
// Tints for the ground marks: the arrows take the first, and ShowPlacementDecal picks one of the
// other two by command.
constexpr uint32 kArrowColour = 0xFFFFFF;
constexpr uint32 kSupportGreen = 0x20FF20;
constexpr uint32 kSupportRed = 0xFF3000;

} // namespace

// Carries the mouse state machine's questions and orders to the form and its mission. World and
// logic are looked up on every call instead of being kept, and when one is missing a query gives a
// neutral answer such as -1 or false and an order is dropped. Decal handles and rectangle frames
// are kept in the form, so they outlast this object and StopInput has to clear them.
class GViewMouseHost final : public GIMouseHost
{
public:
    explicit GViewMouseHost(GGameViewForm& view) : View(view) {}

    GWorld* World() { return View.Mission.GetWorld(); }
    GGameLogic* Logic() { return View.Mission.GetLogic(); }

    // Takes window reference coordinates and converts them to client pixels, which the viewport
    // expects. The viewport is not checked here, so callers test it first.
    GRay Ray(int x, int y)
    {
        int cx = 0, cy = 0;
        View.ToClient(x, y, cx, cy);
        return View.Viewport->GetPickRay(cx, cy);
    }
    GTerrain* Terrain() { return World() != nullptr ? World()->GetTerrain() : nullptr; }

    // --- Window ----
    uint64 NowMicroseconds() override { return GTimerInstance != nullptr ? uint64(GTimerInstance->GetTimeH()) : 0; }
    void GetMousePos(int& x, int& y) override
    {
        // The position of the last move event is the answer when there is no window; otherwise the
        // window overwrites it with the current one.
        x = View.MousePos[0];
        y = View.MousePos[1];
        if (GWindow* window = View.GetWindow())
            window->GetMousePos(x, y);
    }
    void SetCapture(bool capture) override
    {
        // Capture is released only if this view holds it, so another widget's capture is left
        // alone.
        if (capture)
            View.SetCapture();
        else if (View.HasCapture())
            View.ReleaseCapture();
    }
    void SetCursor(int32 index, uint32 colour) override { View.SetCursor(index, colour); }
    void WarpPointer(int x, int y) override
    {
        if (GWindow* window = View.GetWindow())
            window->SetMousePos(x, y);
    }
    bool IsInputBlocked() override { return View.IsInputBlocked(); }
    bool IsMultiplayerCompetitive() override
    {
        return Logic() != nullptr && Logic()->IsMultiplayer() && !Logic()->IsCooperative();
    }

    // --- Picking ----
    int32 PickUnit(int x, int y) override
    {
        if (World() == nullptr || View.Viewport == nullptr)
            return -1;
        return World()->FindNearestUnit(Ray(x, y));
    }
    GGroundPick PickGround(int x, int y) override
    {
        // Without a world or viewport the caller gets the pick just as it was constructed, so its
        // default values have to mean that nothing was hit.
        GGroundPick pick;
        if (World() != nullptr && View.Viewport != nullptr)
        {
            const GRay ray = Ray(x, y);
            World()->PickGroundPoint(ray.origin, ray.direction, pick.X, pick.Y, pick.Z);
        }
        return pick;
    }

    // --- Queries ----
    bool IsTileOpen(float x, float z) override { return World() != nullptr && World()->IsTileOpen(x, z); }
    int32 GetRelation(int32 unit) override
    {
        return Logic() != nullptr ? Logic()->GetUnitRelationToLocalPlayer(unit) : UnitRelation::kUnknown;
    }
    bool IsUnitSelected(int32 unit) override { return World() != nullptr && World()->IsUnitSelected(unit); }
    bool IsDock(int32 unit) override
    {
        const GUnit* found = World() != nullptr ? World()->GetUnit(unit) : nullptr;
        return found != nullptr && found->GetPrototype()->IsDock();
    }
    bool IsFerrySelected() override { return World() != nullptr && World()->IsFerrySelected(); }
    bool GetUnitPosition(int32 unit, float& x, float& z) override
    {
        return World() != nullptr && World()->GetUnitGroundPosition(unit, x, z);
    }
    int32 CountSelectedNonBuildings() override { return World() != nullptr ? World()->CountSelectedNonBuildings() : 0; }
    bool CanPlaceUnitAt(float x, float z) override
    {
        // The test is made for a single unit, the one FindLocallySelectedUnit returns. With none
        // selected no place counts as free.
        GWorld* world = World();
        const int32 index = world != nullptr ? FindLocallySelectedUnit(*world) : -1;
        if (index < 0)
            return false;
        // Asked on this machine alone: the air state the test leaves set is
        // lock-step state, so the unit keeps its own.
        GUnit& unit = *world->GetUnit(index);
        const bool inTheAir = unit.InTheAir;
        // The leading colons reach the free function; the member of the same name would hide it.
        const bool free = ::CanPlaceUnitAt(*world, x, z, index);
        unit.InTheAir = inTheAir;
        return free;
    }
    bool IsCircleBlocked(float x, float z, float radius) override
    {
        return World() != nullptr && GetRouteServices(*World()).IsCircleBlocked(GCircle(GVector2(x, z), radius), kViewObstacleMask);
    }
    bool IsCircleOccupied(float x, float z, float radius, uint16 mask) override
    {
        if (World() == nullptr)
            return false;
        // The units near the circle are collected first, and the test then looks at that list.
        GArray<int32> units;
        World()->GetUnitsInArea(x, z, radius, false, nullptr, units, true);
        return ::IsCircleOccupied(*World(), GCircle(GVector2(x, z), radius), mask, units, false);
    }
    int32 GetSelectionTask(int32 unit) override { return Logic() != nullptr ? Logic()->GetSelectionTaskOnUnit(unit) : 0; }
    bool CanSteerDirectly(int32 unit) override
    {
        const GUnit* found = World() != nullptr ? World()->GetUnit(unit) : nullptr;
        return found != nullptr && found->CanBeDirectlyControlled();
    }
    void DropDirectControl() override
    {
        GWorld* world = World();
        if (world == nullptr)
            return;
        // The search starts at -1 and ends when FindNextUsed gives a negative index. It stops at
        // the first unit that has a controller, so one call releases at most one unit.
        for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
            if (world->UnitHeap[i]->DirectController >= 0)
            {
                world->UnitHeap[i]->SetDirectController(-1);
                return;
            }
    }
    bool HasPurchaseItems() override { return View.HasPurchaseItems(); }

    // --- Selection ----
    int32 SelectUnitWithRay(int x, int y, int32 op) override
    {
        return World() != nullptr && View.Viewport != nullptr ? World()->SelectUnitWithRay(Ray(x, y), op) : -1;
    }
    // Turns a screen rectangle into four bounding planes, one from each row of the matrix the
    // viewport returns. Corners are converted like those of a pick, and the viewport must exist.
    void Planes(int x1, int y1, int x2, int y2, GVector4 planes[4])
    {
        int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
        View.ToClient(x1, y1, cx1, cy1);
        View.ToClient(x2, y2, cx2, cy2);
        const GMatrix4 m = View.Viewport->GetRectPlanes(cx1, cy1, cx2, cy2);
        for (int i = 0; i < 4; ++i)
            planes[i] = GVector4(m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]);
    }
    void SelectUnitsInRect(int x1, int y1, int x2, int y2, int32 op) override
    {
        if (World() == nullptr || View.Viewport == nullptr)
            return;
        GVector4 planes[4];
        Planes(x1, y1, x2, y2, planes);
        World()->SelectUnitsInFrustum(planes, op);
    }
    void SelectSameKindInView(int32 unit, int32 op) override
    {
        if (World() == nullptr || View.Viewport == nullptr)
            return;
        // The viewport's own rectangle is passed to GetRectPlanes as it is. Going through Planes
        // would scale it from reference to client size a second time, so the rows are copied here
        // instead.
        int x = 0, y = 0, w = 0, h = 0;
        View.Viewport->GetRect(x, y, w, h);
        const GMatrix4 m = View.Viewport->GetRectPlanes(x, y, x + w, y + h);
        GVector4 planes[4];
        for (int i = 0; i < 4; ++i)
            planes[i] = GVector4(m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]);
        World()->SelectSameTypeInFrustum(planes, unit, op);
    }
    void SelectAllOwnUnits(int32 op) override
    {
        if (World() != nullptr)
            World()->SelectAllOwnUnits(op);
    }
    void SelectUnit(int32 unit, int32 op) override
    {
        if (World() != nullptr)
            World()->SelectUnit(unit, op);
    }
    // Draws the outline as four frames, each one unit thick. The corners may come in any order, as
    // a drag can go in any direction.
    void ShowSelectionRectangle(int x1, int y1, int x2, int y2) override
    {
        GILayout& layout = GGameViewForm::Layout();
        const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
        const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
        // Both ends belong to the outline, hence the + 1. A drag from (50, 40) to (10, 20) gives
        // left 10, top 20, right 50 and bottom 40, so the top edge is 41 wide and the left edge 21
        // high.
        const int rects[4][4] = {{left, top, right - left + 1, 1},
                                 {left, bottom, right - left + 1, 1},
                                 {left, top, 1, bottom - top + 1},
                                 {right, top, 1, bottom - top + 1}};
        for (int i = 0; i < 4; ++i)
        {
            uint32& frame = View.RectangleFrames[i];
            // A frame is made the first time it is needed and reused for later drags.
            // HideSelectionRectangle only hides it, and StopInput destroys it and sets the handle
            // back to 0.
            if (frame == 0)
            {
                layout.CreateFrame(frame, GFrameKinds::KindImage, View.GetFrame(), 0, 0, 1, 1, 5);
                layout.SetColor(frame, 0xFFFFFFFFu);
            }
            layout.SetRect(frame, rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
            layout.SetVisible(frame, true);
            layout.BringToFront(frame);
        }
    }
    void HideSelectionRectangle() override
    {
        for (uint32 frame : View.RectangleFrames)
            if (frame != 0)
                GGameViewForm::Layout().SetVisible(frame, false);
    }

    // --- Camera ----
    void ScrollCamera(float forward, float sideways) override
    {
        if (World() != nullptr)
            World()->PanCamera(forward, sideways);
    }
    void RotateCamera(float yawStep, float pitchStep) override
    {
        if (World() != nullptr)
            World()->RotateCamera(yawStep, pitchStep);
    }
    void MoveCameraTo(float x, float z) override
    {
        if (World() == nullptr)
            return;
        // Following ends before the new target is set, so that a followed unit does not keep hold
        // of the camera after the jump.
        World()->SetCameraFollow(kFollowNone, -1);
        World()->SetCameraTarget(x, z);
    }

    // --- Ground markers ----
    void ClearArrowDecals() override
    {
        // The list is emptied even when the terrain is gone, because the handles mean nothing
        // without it.
        if (GTerrain* terrain = Terrain())
            for (GDynamicDecalHandle handle : View.DecalHandles)
                terrain->DestroyDynamicDecal(handle);
        View.DecalHandles.Clear();
    }
    void AddArrow(float x, float z, float angle)
    {
        // A terrain comes only from an existing world, so this one check also covers the use of
        // World() below.
        GTerrain* terrain = Terrain();
        if (terrain == nullptr)
            return;
        GDynamicDecalDesc desc;
        desc.Angle = angle;
        desc.Colour = kArrowColour;
        View.DecalHandles.Add(terrain->CreateDynamicDecal(World()->GetDecalMaterial(kDecalArrow), x, z, desc));
    }
    void AddArrowDecal(float x, float z, float angle) override { AddArrow(x, z, angle); }
    void AddArrowDecalsOnSelection(float angle) override
    {
        GWorld* world = World();
        if (world == nullptr)
            return;
        // Bit 0 of ClientSelection picks the units, and each gets an arrow at its own position,
        // all with the same angle.
        for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
            if ((world->UnitHeap[i]->ClientSelection & 1) != 0)
                AddArrow(world->UnitHeap[i]->Pos.x, world->UnitHeap[i]->Pos.z, angle);
    }
    void ShowPlacementDecal(int32 command, float x, float z) override
    {
        // One decal follows the pointer: the first call creates it, and later calls move and turn
        // it. Material and colour are set only at creation, so ClearPlacementDecal has to run
        // before another command's mark can appear.
        GTerrain* terrain = Terrain();
        if (terrain == nullptr)
            return;
        // Turned from the circle's centre towards the point.
        const float angle = DragFacing(View.Mouse->PlacementCenter[0], View.Mouse->PlacementCenter[1], x, z);
        if (!View.PlacementDecal.IsNone())
        {
            terrain->SetDynamicDecalPosition(View.PlacementDecal, x, z);
            terrain->SetDynamicDecalAngle(View.PlacementDecal, angle);
            return;
        }
        // Indexed by command - 42, so the command must be 42 to 45. Command 42 takes material 1 in
        // green, 43 takes material 0 and 44 material 2, both in red.
        static const int kMaterials[4] = {1, 0, 2, 3};
        GDynamicDecalDesc desc;
        desc.Angle = angle;
        desc.Colour = command == 42 ? kSupportGreen : kSupportRed;
        View.PlacementDecal = terrain->CreateDynamicDecal(World()->GetDecalMaterial(kMaterials[command - 42]), x, z, desc);
        terrain->SetDynamicDecalAlpha(View.PlacementDecal, 0.75f);
    }
    void ClearPlacementDecal() override
    {
        if (View.PlacementDecal.IsNone())
            return;
        if (GTerrain* terrain = Terrain())
            terrain->DestroyDynamicDecal(View.PlacementDecal);
        // The handle is reset with or without a terrain; otherwise ShowPlacementDecal would try to
        // move a decal that no longer exists.
        View.PlacementDecal = GDynamicDecalHandle();
    }
    // Command 47 has its button in another panel, and 0 to 46 light a command button. Other
    // numbers, such as -1 for no command, are ignored.
    void HighlightCommand(int32 command, bool on) override
    {
        // A notification waiting for its point lights the minimap
        // panel's button.
        if (command == 47)
            View.GetViewButton(ViewButton::kNotify).SetHighlight(on);
        else if (command >= 0 && command < 48)
            View.GetCommandButton(command).SetHighlight(on);
    }
    void ClearPurchaseList(bool refund) override { View.ClearPurchaseList(refund); }

    // --- Command writers ----
    void OrderUnit(uint8 task, int32 unit, bool queue) override
    {
        // This and the writers below hand the order to the logic and change no unit themselves.
        if (Logic() != nullptr)
            Logic()->CmdOrderUnit(task, uint32(unit), queue);
    }
    void OrderUnitByte(uint8 task, int32 unit, uint8 gunnerType, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderUnitByte(task, uint32(unit), gunnerType, queue);
    }
    void OrderPoint(uint8 task, float x, float z, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderPoint(task, x, z, queue);
    }
    void OrderPointByte(uint8 task, float x, float z, uint8 gunnerType, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderPointByte(task, x, z, gunnerType, queue);
    }
    void OrderPointDir(uint8 task, float x, float z, float dir, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderPointDir(task, x, z, dir, queue);
    }
    void OrderDir(uint8 task, float dir, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdOrderDir(task, dir, queue);
    }
    void MoveBackwardToPoint(float x, float z, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdMoveBackwardToPoint(x, z, queue);
    }
    void MoveBackwardToPointDir(float x, float z, float dir, bool queue) override
    {
        if (Logic() != nullptr)
            Logic()->CmdMoveBackwardToPointDir(x, z, dir, queue);
    }
    void CallSupport(int32 kind, float x, float z, uint32 parameter) override
    {
        if (Logic() != nullptr)
            Logic()->CmdCallSupport(uint32(kind), x, z, parameter);
    }
    void MinimapSignal(float x, float z) override
    {
        if (Logic() != nullptr)
            Logic()->CmdMinimapSignal(x, z);
    }
    void ToggleDirectControl(int32 unit) override
    {
        if (Logic() != nullptr)
            Logic()->CmdToggleDirectControl(unit);
    }
    // Goes to the form and not straight to the logic, because the form holds the purchase record
    // the order is made from.
    void OrderReinforcements(float x, float z) override { View.OrderReinforcements(x, z); }

private:
    // The form owns this host through MouseHost, so the reference is good for as long as the host
    // exists.
    GGameViewForm& View;
};

// --- Life of the input --------------------------------------------------------

void GGameViewForm::StartInput()
{
    // A repeated call does nothing while input is running. StartPlay relies on this: in a
    // competitive game CloseHeroPool may already have started the input when StartPlay asks for it
    // again.
    if (Mouse != nullptr || Mission.GetLogic() == nullptr)
        return;
    // Each object is built after those it refers to: the mouse uses its host, and the controls use
    // both their own host and the mouse. StopInput takes them down in the opposite order.
    MouseHost = std::make_unique<GViewMouseHost>(*this);
    Mouse = std::make_unique<GMouseInput>(*MouseHost);
    // From now on selection changes go into the command stream.
    SelectionLogic = std::make_unique<GLogicSelection>(*Mission.GetLogic());
    SetSelectionLogic(SelectionLogic.get());
    ControlHost = MakeControlHost();
    // CloseHeroPool sets RequestedSpeed before it starts the input, so the controls begin with the
    // speed the game was just given.
    Controls = std::make_unique<GViewControls>(*ControlHost, *Mouse, RequestedSpeed);
}

// Undoes StartInput while the mission is still there. The status overlay is released even when
// input was never started.
void GGameViewForm::StopInput()
{
    // The overlay's frames go with the mission they show.
    ReleaseStatusOverlay();
    if (Mouse == nullptr)
        return;
    // The marks are removed while the host can still reach the terrain that holds them.
    static_cast<GViewMouseHost&>(*MouseHost).ClearArrowDecals();
    static_cast<GViewMouseHost&>(*MouseHost).ClearPlacementDecal();
    if (HasCapture())
        ReleaseCapture();
    // The registered pointer is withdrawn before its object is destroyed, or the next selection
    // change would go through a dangling pointer.
    SetSelectionLogic(nullptr);
    SelectionLogic.reset();
    // Users go before what they use: the controls refer to the mouse, and the mouse refers to its
    // host.
    Controls.reset();
    ControlHost.reset();
    Mouse.reset();
    MouseHost.reset();
    // Setting the handles to 0 makes ShowSelectionRectangle create new frames when input is
    // started again.
    if (GILayout* layout = GLayout::GetCurrent())
        for (uint32& frame : RectangleFrames)
            if (frame != 0)
            {
                layout->DestroyFrame(frame);
                frame = 0;
            }
}

// Mouse and controls each keep input state of their own, so both are reset; before StartInput
// there is neither.
void GGameViewForm::ResetInput()
{
    if (Mouse != nullptr)
        Mouse->ResetInput();
    if (Controls != nullptr)
        Controls->ResetInput();
}

// Scales from the window's reference size to its real client size. With a reference of 1024 by 768
// and a client area of 2048 by 1536, (100, 50) becomes (200, 100). Without a window or a valid
// reference size the point is returned unchanged.
void GGameViewForm::ToClient(int x, int y, int& cx, int& cy)
{
    cx = x;
    cy = y;
    GWindow* window = GetWindow();
    if (window == nullptr)
        return;
    int rw = 0, rh = 0, w = 0, h = 0;
    window->GetReferenceSize(rw, rh);
    window->GetClientSize(w, h);
    if (rw > 0 && rh > 0)
    {
        // The product is taken in 64 bits so that it cannot overflow, and the division comes last
        // to keep precision.
        cx = int(int64(x) * w / rw);
        cy = int(int64(y) * h / rh);
    }
}

// Input is blocked while the interface is hidden or the world has taken control from the user.
// Without a world only the setting counts.
bool GGameViewForm::IsInputBlocked()
{
    if (GetSettings().HideGui != 0)
        return true;
    GWorld* world = Mission.GetWorld();
    return world != nullptr && !world->IsUserControl();
}

// --- Window events ------------------------------------------------------------

void GGameViewForm::OnMouseDown(int button, int, int)
{
    // The event's position is not passed on; the state machine can ask for it through the host's
    // GetMousePos.
    if (Mouse != nullptr && Mission.GetWorld() != nullptr)
        Mouse->OnMouseDown(button);
}

// The release is reported without its button, so the state machine has to know from the press what
// is ending.
void GGameViewForm::OnMouseUp(int, int, int)
{
    if (Mouse != nullptr && Mission.GetWorld() != nullptr)
        Mouse->OnMouseUp();
}

void GGameViewForm::OnMouseMove(int x, int y)
{
    if (Mission.GetWorld() == nullptr)
        return;
    // The event's position is stored first and then replaced by the window's, if there is one, so
    // MousePos agrees with what the host's GetMousePos reports.
    MousePos[0] = x;
    MousePos[1] = y;
    if (GWindow* window = GetWindow())
        window->GetMousePos(MousePos[0], MousePos[1]);
}

// Each step changes the zoom by 2 with the sign turned: three steps forward give -6, and one step
// back gives 2.
void GGameViewForm::OnMouseWheel(int steps, int, int)
{
    // The wheel always zooms, with the in-game menu open or not.
    if (GWorld* world = Mission.GetWorld())
        world->ZoomCamera(-2.0f * float(steps));
}

void GGameViewForm::OnMouseEnter()
{
    if (Mouse != nullptr)
        Mouse->MouseInside = true;
}

void GGameViewForm::OnMouseLeave()
{
    if (Mouse != nullptr)
        Mouse->MouseInside = false;
}

bool GGameViewForm::OnKeyDown(uint32 virtualKey, int scanCode)
{
    // Once the controls and a world exist, their answer is final and the base class does not see
    // the key.
    if (Controls != nullptr && Mission.GetWorld() != nullptr)
        return Controls->OnKeyDown(scanCode);
    return GGameView::OnKeyDown(virtualKey, scanCode);
}

bool GGameViewForm::OnKeyUp(uint32 virtualKey, int scanCode)
{
    // Unlike a press, a release needs no world, so a key held down when the world goes away still
    // gets its release.
    if (Controls != nullptr)
        return Controls->OnKeyUp(scanCode);
    return GGameView::OnKeyUp(virtualKey, scanCode);
}

// --- Camera step and minimap ----------------------------------------------------

int32 GGameViewForm::GetEdgeScrollMask()
{
    GWindow* window = GetWindow();
    if (window == nullptr)
        return 0;
    GWindowDisplayMode mode;
    window->GetModeInfo(mode);
    // Edge scrolling works in full screen only; in a window the pointer has to be able to cross
    // the border to leave it.
    if (!mode.FullScreen)
        return 0;
    int32 mask = 0;
    const int x = MousePos[0], y = MousePos[1];
    auto inside = [&](GEdgeWidget& edge)
    {
        int ex = 0, ey = 0, ew = 0, eh = 0;
        edge.GetRect(ex, ey, ew, eh);
        // The far sides are excluded: an edge at x 0 with width 4 covers 0 to 3.
        return x >= ex && x < ex + ew && y >= ey && y < ey + eh;
    };
    // Edges 0 and 1 exclude each other, as do 2 and 3, but one of each pair can combine for a
    // diagonal: edges 0 and 2 together give 1 + 4 = 5.
    if (inside(Edges[0]))
        mask |= 1;
    else if (inside(Edges[1]))
        mask |= 2;
    if (inside(Edges[2]))
        mask |= 4;
    else if (inside(Edges[3]))
        mask |= 8;
    return mask;
}

void GGameViewForm::CameraStep(int64 elapsed, int mouseX, int mouseY)
{
    if (Mouse == nullptr || Mission.GetWorld() == nullptr)
        return;
    // The options are copied on every step, so a change made in the settings during play takes
    // effect at the next one.
    const GProfile& options = GetCurrentOptions();
    Mouse->Options.MouseScrollSpeed = options.MouseScrollSpeed;
    Mouse->Options.DragScrollSpeed = options.DragScrollSpeed;
    Mouse->Options.InvertMouseX = options.InvertMouseX;
    Mouse->Options.InvertMouseY = options.InvertMouseY;
    Mouse->Options.InvertCamDrag = options.InvertCamDrag;
    Mouse->CameraStep(elapsed, mouseX, mouseY, GetEdgeScrollMask());
}

void GGameViewForm::MinimapJump(float x, float z)
{
    // Uses the host's move, which also ends any following of a unit.
    if (MouseHost != nullptr)
        MouseHost->MoveCameraTo(x, z);
}

void GGameViewForm::MinimapHover(float x, float z)
{
    if (Mouse != nullptr)
        Mouse->MinimapHover(x, z);
}

void GGameViewForm::MinimapOrder(float x, float z)
{
    if (Mouse != nullptr)
        Mouse->MinimapOrder(x, z);
}

bool GGameViewForm::OnMinimapClick(float x, float z)
{
    // The checks run from left to right, so the mouse is asked only when world and logic both
    // exist. False tells the caller that the click was not used.
    return Mouse != nullptr && Mission.GetWorld() != nullptr && Mission.GetLogic() != nullptr &&
           Mouse->OnMinimapClick(x, z);
}

// --- Screenshots ----------------------------------------------------------------

std::string GGameViewForm::TakeScreenshot()
{
    GWindow* window = GetWindow();
    // An empty name tells the caller that no picture was taken.
    if (window == nullptr || window->GetRenderTarget() == nullptr)
        return std::string();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The name is built from UTC, so it does not depend on the machine's time zone. The _r form
    // fills the local struct instead of a shared static one.
    gmtime_r(&now, &utc);
    GFileSystem& files = GetFileSystem();
    const std::string home = files.GetHomePath() != nullptr ? files.GetHomePath() : "";
    GFileSystem::CreatePath((home + "/screenshots").c_str());
    // The lambda reports whether a candidate already exists in the screenshots folder, so a second
    // picture with the same base name gets another name and does not overwrite the first.
    const std::string name = Screenshots::UniqueName(Screenshots::BaseName(utc), [&](const std::string& candidate)
                                                     { return files.FileExists(("screenshots/" + candidate).c_str()); });
    window->GetRenderTarget()->FrontBufferScreenshot(("screenshots/" + name).c_str(), false, 0, 0);
    // The name is returned without its folder.
    return name;
}
