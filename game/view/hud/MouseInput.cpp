/*
 * Turns mouse input in the game view into selection, camera movement and unit orders, all carried
 * out through Host. CursorMode and PendingCommand form a state machine: OnMouseDown chooses the
 * mode, CameraStep gives that mode's feedback while it lasts, and OnMouseUp completes it. Clicks
 * that give orders go through IssueClickOrder, which aims at the unit under the pointer or hands
 * the ground point to GroundOrder. The press stores its screen and ground points, and the later
 * steps measure drags and facings from them. Minimap clicks skip the picking and order at map
 * points directly.
 */
#include "game/view/hud/MouseInput.h"

#include <cstdlib>

#include "core/math/Elementary.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitTypes.h"

namespace
{
using GMath::kHalfPi;
// The ground point under a right press sits a little above the surface.
constexpr float kPressLift = 0.1f;
// Radius of the blocked-ground test under the pointer.
constexpr float kBlockedProbe = 0.25f;

// Commands 43 to 45 are refused outside the placement circle; 42 and 46 are not tested against it.
bool IsLimitedSupport(int32 command) { return command >= 43 && command <= 45; }

// Mask bits are 1 left, 2 right, 4 top, 8 bottom. The results run clockwise from 12 at the left to
// 19 at the bottom left, so left and top together (5) give 13. The mask must not be 0, which would
// give the right-hand cursor.
int32 EdgeCursor(int32 mask)
{
    const bool left = (mask & 1) != 0, right = (mask & 2) != 0, top = (mask & 4) != 0, bottom = (mask & 8) != 0;
    if (top)
        return left ? 13 : right ? 15 : 14;
    if (bottom)
        return left ? 19 : right ? 17 : 18;
    return left ? 12 : 16;
}
} // namespace

// With the x difference as first argument the angle is measured from the +z axis: from (0, 0) to
// (0, 5) it is 0, to (5, 0) a quarter turn.
float DragFacing(float x1, float z1, float x2, float z2) { return GMath::Atan2(x2 - x1, z2 - z1); }

int32 CommandCursor(int32 command)
{
    switch (command)
    {
    case 8: return ViewCursor::kAttackGround;
    case 1:
    case 2: return ViewCursor::kMoveTarget;
    case 10: return ViewCursor::kSupplyTarget;
    case 9: return ViewCursor::kHealTarget;
    case 35: return ViewCursor::kMineTarget;
    default: return ViewCursor::kTarget;
    }
}

uint32 RelationColour(int32 relation)
{
    switch (relation)
    {
    case UnitRelation::kHostile: return CursorColour::kHostile;
    case UnitRelation::kOwn: return CursorColour::kOwn;
    case UnitRelation::kUnknown: return CursorColour::kUnknown;
    // Relations not named above take the allied colour.
    default: return CursorColour::kAllied;
    }
}

int32 HoverTaskCursor(int32 task, bool dock)
{
    switch (task)
    {
    // The dock flag matters for a move task only: over a dock it leaves the default cursor.
    case TARGET_TASK_MOVE: return dock ? ViewCursor::kDefault : ViewCursor::kMove;
    case TARGET_TASK_ATTACK: return ViewCursor::kAttack;
    case TARGET_TASK_MEDIC: return ViewCursor::kHeal;
    case TARGET_TASK_REPAIR: return ViewCursor::kRepair;
    case TARGET_TASK_GO_ABOARD:
    case TARGET_TASK_DOCK:
    case TARGET_TASK_MOVE_UP:
    case TARGET_TASK_MOVE_DOWN: return ViewCursor::kBoard;
    case TARGET_TASK_PICKUP_EQUIPMENT:
    case TARGET_TASK_PICKUP_SUPPLYBOX: return ViewCursor::kPickUp;
    case TARGET_TASK_RESTRICT: return ViewCursor::kNotPossible;
    default: return ViewCursor::kDefault;
    }
}

// Tests each axis by itself and includes the limit, so the area is a square and not a circle.
bool GMouseInput::Near(int x, int y, int ax, int ay, int pixels) const
{
    return std::abs(x - ax) <= pixels && std::abs(y - ay) <= pixels;
}

// Compares with PreviousPress, so OnMouseDown must have stored the earlier anchor there. A time of
// 0 means no earlier click. A hit clears both times, so a third quick click starts a new pair; a
// miss records this click as the first of a pair.
bool GMouseInput::RightDoubleClick(int x, int y)
{
    const uint64 now = Host.NowMicroseconds();
    if (LastRightClickTime != 0 && Near(x, y, PreviousPress[0], PreviousPress[1], kDragPixels) &&
        now - LastRightClickTime <= kDoubleClickUs)
    {
        LastLeftClickTime = LastRightClickTime = 0;
        return true;
    }
    LastRightClickTime = now;
    return false;
}

// --- Presses and releases ---------------------------------------------------

void GMouseInput::OnMouseDown(int button)
{
    // Leaves before any anchor or mode changes, so a blocked press has no effect on a later
    // double-click test.
    if (Host.IsInputBlocked())
        return;
    int x = 0, y = 0;
    Host.GetMousePos(x, y);
    Host.ClearArrowDecals();
    // The old anchor has to be saved before it is overwritten below, because both double-click
    // tests compare with it.
    PreviousPress[0] = DragAnchor[0];
    PreviousPress[1] = DragAnchor[1];
    DragAnchor[0] = ClickPress[0] = x;
    DragAnchor[1] = ClickPress[1] = y;
    SelectionDragging = false;
    const int32 op = Shift() ? SelectionOp::kAdd : SelectionOp::kReplace;

    if (button == 0)
    {
        const uint64 now = Host.NowMicroseconds();
        if (CursorMode == kCursorTargeting)
        {
            // Commands 1 and 2 only fix their point here; the order waits for the release, since a
            // drag until then sets the facing. The other commands are issued at the press.
            if (PendingCommand == 1 || PendingCommand == 2)
            {
                const GGroundPick ground = Host.PickGround(x, y);
                PressGroundPoint[0] = ground.X;
                PressGroundPoint[1] = ground.Y + kPressLift;
                PressGroundPoint[2] = ground.Z;
                CursorMode = kCursorPlacing;
            }
            else
            {
                if (!IssueClickOrder(x, y, PendingCommand))
                    return; // targeting goes on, no capture
                PendingCommand = 0;
                CursorMode = kCursorIdle;
                Host.SetCapture(false);
            }
        }
        else if (LastLeftClickTime != 0 && Near(x, y, PreviousPress[0], PreviousPress[1], kDragPixels) &&
                 now - LastLeftClickTime <= kDoubleClickUs)
        {
            // Uses the unit that the first click's release stored. The mode is not switched to
            // selecting, so after a plain first click the release of this one does not select
            // again and undo the result.
            Host.SelectSameKindInView(LastClickedUnit, op);
            LastLeftClickTime = LastRightClickTime = 0;
        }
        else if (Ctrl())
        {
            const int32 unit = Host.SelectUnitWithRay(x, y, op);
            Host.SelectSameKindInView(unit, op);
            PendingCommand = 0;
            // Clearing the times keeps the next plain click from counting as the second half of a
            // double click.
            LastLeftClickTime = LastRightClickTime = 0;
        }
        else if (CursorMode == kCursorPanning)
            CursorMode = kCursorRotating;
        else
        {
            CursorMode = kCursorSelecting;
            LastLeftClickTime = now;
            // No unit is known until the release picks one.
            LastClickedUnit = -1;
        }
    }
    else if (button == 2)
    {
        Host.HideSelectionRectangle();
        const int32 movable = Host.CountSelectedNonBuildings();
        if (CursorMode == kCursorTargeting)
        {
            // A right press while targeting just cancels the command; it gives no order and takes
            // no capture.
            CancelCommandMode();
            return;
        }
        if (CursorMode == kCursorSelecting)
        {
            // The rectangle is given up for a rotation, so the preview marks it left on units are
            // removed.
            Host.SelectAllOwnUnits(SelectionOp::kClearPreview);
            CursorMode = kCursorRotating;
        }
        else if (movable > 0)
        {
            const int32 unit = Host.PickUnit(x, y);
            const int32 relation = unit >= 0 ? Host.GetRelation(unit) : UnitRelation::kUnknown;
            if (unit >= 0 && relation == UnitRelation::kHostile)
            {
                // Called for its effect on the click times; the result does not matter, as the
                // order goes out at the press either way.
                RightDoubleClick(x, y);
                PendingCommand = 0;
                IssueClickOrder(x, y, 0);
            }
            else
            {
                const GGroundPick ground = Host.PickGround(x, y);
                PressGroundPoint[0] = ground.X;
                PressGroundPoint[1] = ground.Y + kPressLift;
                PressGroundPoint[2] = ground.Z;
                // On a selected own unit the press may begin a turn, so the order waits for the
                // release. On other units that are not hostile the default order goes out at once,
                // and on open ground the release decides between a plain move and one with a
                // facing.
                if (unit >= 0 && relation == UnitRelation::kOwn && Host.IsUnitSelected(unit))
                {
                    CursorMode = kCursorTurning;
                    TurnUnit = unit;
                }
                else if (unit >= 0)
                {
                    PendingCommand = 0;
                    IssueClickOrder(x, y, 0);
                }
                else
                    CursorMode = kCursorPlacing;
                PendingCommand = 0;
            }
        }
        else if (CursorMode != kCursorRotating)
        {
            // With nothing movable selected there is nobody to order, so the right button drags
            // the camera.
            CursorMode = kCursorPanning;
            PendingCommand = 0;
        }
    }
    else if (button == 1)
    {
        Host.HideSelectionRectangle();
        // Remembered so that OnMouseUp can go back to targeting after the rotation.
        SavedCursorMode = CursorMode;
        CursorMode = kCursorRotating;
    }
    // Drag modes need the pointer even outside the view. Targeting works by single clicks and does
    // without capture.
    if (CursorMode != kCursorIdle && CursorMode != kCursorTargeting)
        Host.SetCapture(true);
}

// No button is passed in, so the release of whichever button completes the current mode.
void GMouseInput::OnMouseUp()
{
    int x = 0, y = 0;
    Host.GetMousePos(x, y);
    const bool blocked = Host.IsInputBlocked();
    if (CursorMode == kCursorTurning || CursorMode == kCursorPlacing)
    {
        // IssueClickOrder and GroundOrder measure the drag from ClickPress, so it has to be set
        // before the order is issued.
        ClickPress[0] = DragAnchor[0];
        ClickPress[1] = DragAnchor[1];
        if (RightDoubleClick(x, y))
        {
            // The tests measure from the previous click's point.
            ClickPress[0] = PreviousPress[0];
            ClickPress[1] = PreviousPress[1];
        }
        else
        {
            // The release point becomes the anchor, and the next press will save it as the point
            // its double-click test compares with.
            DragAnchor[0] = x;
            DragAnchor[1] = y;
        }
        if (!IssueClickOrder(x, y, PendingCommand))
            return;
        CursorMode = kCursorIdle;
        PendingCommand = 0;
        Host.ClearArrowDecals();
    }
    else if (CursorMode == kCursorSelecting)
    {
        Host.HideSelectionRectangle();
        if (SelectionDragging)
        {
            // A finished rectangle must not count as the first click of a double click, even when
            // blocked input drops its selection.
            LastLeftClickTime = LastRightClickTime = 0;
            if (!blocked)
            {
                Host.SelectUnitsInRect(DragAnchor[0], DragAnchor[1], x, y,
                                       Shift() ? SelectionOp::kAdd : SelectionOp::kReplace);
                PendingCommand = 0;
            }
        }
        else if (!blocked && Alt())
        {
            // An Alt click leaves the selection alone: on empty ground it ends direct control, on
            // a unit that can be steered it toggles it, and on other units it does nothing.
            const int32 unit = Host.PickUnit(x, y);
            if (unit < 0)
                Host.DropDirectControl();
            else if (Host.CanSteerDirectly(unit))
                Host.ToggleDirectControl(unit);
        }
        else if (!blocked)
        {
            // A Shift click toggles the unit, while a Shift drag above only adds. The result is
            // kept for a double click that may follow.
            LastClickedUnit = Host.SelectUnitWithRay(x, y, Shift() ? SelectionOp::kToggle : SelectionOp::kReplace);
            PendingCommand = 0;
        }
    }
    else if (CursorMode == kCursorRotating && SavedCursorMode == kCursorTargeting)
    {
        // PendingCommand was not touched by the rotation, so targeting resumes with the same
        // command.
        CursorMode = kCursorTargeting;
        SavedCursorMode = kCursorIdle;
        Host.SetCapture(false);
        return;
    }
    // A release while targeting belongs to a press that started no drag, so the mode stays.
    if (CursorMode != kCursorTargeting)
    {
        CursorMode = kCursorIdle;
        Host.SetCapture(false);
    }
}

// --- Orders -----------------------------------------------------------------

void GMouseInput::SupportOrder(int32 command, float x, float z) { Host.CallSupport(command, x, z, SupportParam); }

// Returns true when the click is used up, whether or not an order went out, and false when the
// place was refused and the caller should keep its mode and command for another try.
bool GMouseInput::IssueClickOrder(int x, int y, int32 command)
{
    Host.ClearPlacementDecal();
    int32 unit = Host.PickUnit(x, y);
    // A dragged button means a facing or a turn, not the unit under it.
    if ((CursorMode == kCursorTurning || CursorMode == kCursorPlacing) && (x != ClickPress[0] || y != ClickPress[1]))
        unit = -1;
    const bool queue = Shift();
    // Commands 8 and 47 go to the ground even with a unit under the pointer. A dock counts as
    // ground too, unless a ferry is selected.
    if (unit >= 0 && (!Host.IsDock(unit) || Host.IsFerrySelected()) && command != 8 && command != 47)
    {
        // Negative for commands that are not weapon commands. A command that matches no branch
        // below, 0 included, becomes the unit's default task.
        const int32 gunner = WeaponCommandGunnerType(command);
        if (command == 1)
            Host.OrderUnit(TARGET_TASK_MOVE, unit, queue);
        else if (command == 7)
            Host.OrderUnitByte(TARGET_TASK_ATTACK, unit, GUNNERTYPE_DEFAULT, queue);
        else if (command == 9)
            Host.OrderUnitByte(TARGET_TASK_MEDIC, unit, GUNNERTYPE_MEDIC, queue);
        else if (command == 10)
            Host.OrderUnit(TARGET_TASK_SUPPLY, unit, queue);
        else if (command == 16)
        {
            // Landing needs a free place, so the ground point is used although a unit was picked.
            const GGroundPick ground = Host.PickGround(x, y);
            if (!Host.CanPlaceUnitAt(ground.X, ground.Z))
                return false;
            Host.OrderPoint(TARGET_TASK_LAND, ground.X, ground.Z, queue);
        }
        else if (command == 20)
        {
            // Targeting ends; the purchase list stays.
        }
        else if (gunner >= 0)
            Host.OrderUnitByte(TARGET_TASK_ATTACK, unit, uint8(gunner), queue);
        else if (command >= 42 && command <= 46)
        {
            const GGroundPick ground = Host.PickGround(x, y);
            if (IsLimitedSupport(command) && IsPlacementOutside(ground.X, ground.Z))
                return false;
            SupportOrder(command, ground.X, ground.Z);
        }
        else
            Host.OrderUnit(TARGET_TASK_DEFAULT, unit, queue);
    }
    else
    {
        const GGroundPick ground = Host.PickGround(x, y);
        // A closed tile (outside the map, a disabled sector) ends the
        // targeting without an order.
        if (Host.IsTileOpen(ground.X, ground.Z) && !GroundOrder(x, y, command, ground))
            return false;
    }
    Host.HighlightCommand(command, false);
    return true;
}

// Relies on PressGroundPoint and ClickPress from the press. A release near the press orders to the
// release point; a longer drag orders to the press point, facing the release. Pressing at ground
// (10, 10) and releasing at (10, 20) moves to (10, 10) with facing 0.
bool GMouseInput::GroundOrder(int x, int y, int32 command, const GGroundPick& ground)
{
    const bool queue = Shift();
    const float x1 = PressGroundPoint[0], z1 = PressGroundPoint[2];
    // Strict, unlike Near: an offset of exactly kDragPixels is already a drag here.
    const bool near = std::abs(x - ClickPress[0]) < kDragPixels && std::abs(y - ClickPress[1]) < kDragPixels;
    const float facing = DragFacing(x1, z1, ground.X, ground.Z);
    const int32 gunner = WeaponCommandGunnerType(command);
    switch (command)
    {
    case 1:
        if (near)
            Host.OrderPoint(TARGET_TASK_MOVE, ground.X, ground.Z, queue);
        else
            Host.OrderPointDir(TARGET_TASK_MOVE, x1, z1, facing, queue);
        return true;
    case 2:
        if (near)
            Host.MoveBackwardToPoint(ground.X, ground.Z, queue);
        else
            Host.MoveBackwardToPointDir(x1, z1, facing, queue);
        return true;
    case 7: Host.OrderPoint(TARGET_TASK_ATTACK_MOVE, ground.X, ground.Z, queue); return true;
    case 8: Host.OrderPoint(TARGET_TASK_ATTACK, ground.X, ground.Z, queue); return true;
    case 16:
        if (!Host.CanPlaceUnitAt(ground.X, ground.Z))
            return false;
        Host.OrderPoint(TARGET_TASK_LAND, ground.X, ground.Z, queue);
        return true;
    case 20:
        // A refused place leaves the purchase list as it is, so the player can click elsewhere.
        if (IsPlacementBlocked(ground.X, ground.Z))
            return false;
        Host.OrderReinforcements(ground.X, ground.Z);
        Host.ClearPurchaseList(false);
        return true;
    case 35: Host.OrderPoint(TARGET_TASK_DEPLOYMINE, ground.X, ground.Z, queue); return true;
    case 42:
    case 46: SupportOrder(command, ground.X, ground.Z); return true;
    case 43:
    case 44:
    case 45:
        if (IsPlacementOutside(ground.X, ground.Z))
            return false;
        SupportOrder(command, ground.X, ground.Z);
        return true;
    case 47: Host.MinimapSignal(ground.X, ground.Z); return true;
    default: break;
    }
    // Tested after the switch, so a command with a case above never gets here.
    if (gunner >= 0)
    {
        Host.OrderPointByte(TARGET_TASK_ATTACK, ground.X, ground.Z, uint8(gunner), queue);
        return true;
    }
    if (CursorMode == kCursorTurning)
    {
        // A turn is measured from the unit's own position, not from the press point. A release
        // near the press, or a unit whose position is not found, gives no order but still returns
        // true, so the mode ends.
        float ux = 0.0f, uz = 0.0f;
        if (Near(x, y, ClickPress[0], ClickPress[1], kDragPixels) || !Host.GetUnitPosition(TurnUnit, ux, uz))
            return true;
        Host.OrderDir(TARGET_TASK_MOVE, DragFacing(ux, uz, ground.X, ground.Z), queue);
        return true;
    }
    // Without a command the ground click is a move, with the same drag rule as command 1.
    if (near)
        Host.OrderPoint(TARGET_TASK_MOVE, ground.X, ground.Z, queue);
    else
        Host.OrderPointDir(TARGET_TASK_MOVE, x1, z1, facing, queue);
    return true;
}

void GMouseInput::BeginTargeting(int32 command, bool cancelFirst)
{
    // The range test comes first because command indexes the availability table.
    if (command < 0 || command >= 48 || CommandAvailability[command] == 0)
        return;
    // Has to run before the new mode and command are set, since it resets both.
    if (cancelFirst)
        CancelCommandMode();
    CursorMode = kCursorTargeting;
    PendingCommand = command;
    Host.HighlightCommand(command, true);
    Host.ClearPlacementDecal();
}

void GMouseInput::CancelCommandMode()
{
    // Done before PendingCommand is cleared, because the highlight to remove is found by its
    // number.
    if (CursorMode == kCursorTargeting)
        Host.HighlightCommand(PendingCommand, false);
    PendingCommand = 0;
    Host.ClearPurchaseList(true);
    CursorMode = kCursorIdle;
    Host.SetCapture(false);
    Host.ClearPlacementDecal();
}

void GMouseInput::ResetInput()
{
    for (int32& keys : ModifierKeys)
        keys = 0;
    CursorMode = kCursorIdle;
    Host.SetCapture(false);
    Host.SetCursor(ViewCursor::kDefault, 0);
}

// --- Minimap ----------------------------------------------------------------

bool GMouseInput::OnMinimapClick(float x, float z)
{
    // The result tells the minimap widget whether a drag follows: true after a camera jump, false
    // when a command took the click.
    Host.ClearPlacementDecal();
    const bool queue = Shift();
    const int32 command = PendingCommand;
    // A minimap click has no drag, so commands 1 and 2 go out without a facing.
    switch (command)
    {
    case 1: Host.OrderPoint(TARGET_TASK_MOVE, x, z, queue); break;
    case 2: Host.MoveBackwardToPoint(x, z, queue); break;
    case 7: Host.OrderPoint(TARGET_TASK_ATTACK_MOVE, x, z, queue); break;
    case 8: Host.OrderPoint(TARGET_TASK_ATTACK, x, z, queue); break;
    case 42: SupportOrder(command, x, z); break;
    case 43:
    case 44:
    case 45:
        // A refused point keeps the command pending, so another click can still place it.
        if (IsPlacementOutside(x, z))
            return false;
        SupportOrder(command, x, z);
        break;
    case 47: Host.MinimapSignal(x, z); break;
    default:
        // No pending command (46 and 20 included): the camera follows the
        // drag while the widget keeps the capture.
        Host.MoveCameraTo(x, z);
        return true;
    }
    Host.HighlightCommand(command, false);
    PendingCommand = 0;
    CursorMode = kCursorIdle;
    return false;
}

void GMouseInput::MinimapOrder(float x, float z)
{
    // With a command pending, a right press cancels it instead of ordering a move.
    if (PendingCommand == 0)
        Host.OrderPoint(TARGET_TASK_MOVE, x, z, Shift());
    else
        CancelCommandMode();
}

void GMouseInput::MinimapHover(float x, float z)
{
    // TargetingStep reads this point in place of the ground pick while the pointer is over the
    // minimap.
    MinimapHoverPoint[0] = x;
    MinimapHoverPoint[1] = z;
}

// --- Placement tests --------------------------------------------------------

bool GMouseInput::IsPlacementOutside(float x, float z)
{
    // In competitive multiplayer this test refuses nothing, not even a closed tile.
    if (Host.IsMultiplayerCompetitive())
        return false;
    const float dx = x - PlacementCenter[0], dz = z - PlacementCenter[1];
    return dx * dx + dz * dz > PlacementRadius * PlacementRadius || !Host.IsTileOpen(x, z);
}

bool GMouseInput::IsPlacementBlocked(float x, float z)
{
    // Uses the same centre as IsPlacementOutside, but with the drop radius and without the
    // multiplayer exception.
    const float dx = x - PlacementCenter[0], dz = z - PlacementCenter[1];
    if (dx * dx + dz * dz > DropRadius * DropRadius || !Host.IsTileOpen(x, z))
        return true;
    const float first = ClearanceRadius[0];
    // A first clearance of 0 skips both the unit test and the wider circle.
    if (first != 0.0f)
    {
        int mx = 0, my = 0;
        Host.GetMousePos(mx, my);
        // Picks at the current pointer position, not at x and z.
        if (Host.PickUnit(mx, my) >= 0)
            return true;
        // From 1.0 on the mask gains bit 0x10. The radius tested is at least 2: a clearance of 0.5
        // tests 2, one of 3 tests 3.
        const uint16 mask = first >= 1.0f ? 0x45B : 0x44B;
        if (Host.IsCircleOccupied(x, z, first > 2.0f ? first : 2.0f, mask))
            return true;
    }
    // Half of the second clearance is the radius, so a value of 6 tests a circle of radius 3.
    return Host.IsCircleOccupied(x, z, ClearanceRadius[1] * 0.5f, 0x421);
}

// --- Camera and cursor step -------------------------------------------------

void GMouseInput::CameraStep(int64 elapsed, int mouseX, int mouseY, int32 edgeMask)
{
    const GGroundPick ground = Host.PickGround(mouseX, mouseY);
    // Edge scrolling comes before the mode's own step, which is left out for as long as the
    // pointer is at an edge.
    if (edgeMask != 0)
    {
        // Scaled by the elapsed time, so the speed does not depend on the frame rate. An elapsed
        // value of 10000 at speed 1 gives 1.0; mask 5 then scrolls 1 forward and 1 to the left.
        const float amount = float(elapsed) * Options.MouseScrollSpeed * 0.0001f;
        const float sideways = (edgeMask & 1) != 0 ? -amount : (edgeMask & 2) != 0 ? amount : 0.0f;
        const float forward = (edgeMask & 4) != 0 ? amount : (edgeMask & 8) != 0 ? -amount : 0.0f;
        Host.ScrollCamera(forward, sideways);
        Host.SetCursor(EdgeCursor(edgeMask), CursorColour::kUnknown);
        return;
    }
    const int dx = mouseX - DragAnchor[0], dy = mouseY - DragAnchor[1];
    const bool moved = dx != 0 || dy != 0;
    switch (CursorMode)
    {
    case kCursorSelecting:
        // Once set, the flag stays for the whole press: moving back to the anchor does not turn
        // the rectangle into a click again.
        if (!SelectionDragging && !Near(mouseX, mouseY, DragAnchor[0], DragAnchor[1], kDragPixels))
            SelectionDragging = true;
        if (SelectionDragging && !Host.IsInputBlocked())
        {
            // The preview operation keeps only bit 0 on every unit it does
            // not hit: one pass clears the old mark and sets the new one.
            Host.SelectUnitsInRect(DragAnchor[0], DragAnchor[1], mouseX, mouseY, SelectionOp::kPreview);
            Host.ShowSelectionRectangle(DragAnchor[0], DragAnchor[1], mouseX, mouseY);
            Host.SetCursor(ViewCursor::kRectangle, CursorColour::kUnknown);
        }
        break;
    case kCursorRotating:
        if (moved)
        {
            // 50 pixels turn the camera by 0.1. Putting the pointer back on the anchor afterwards
            // makes the next offset start from zero; otherwise the same movement would be applied
            // again at each step.
            Host.RotateCamera(float(dx) * 0.002f * (Options.InvertMouseX ? -1.0f : 1.0f),
                              float(dy) * 0.002f * (Options.InvertMouseY ? -1.0f : 1.0f));
            Host.WarpPointer(DragAnchor[0], DragAnchor[1]);
        }
        Host.SetCursor(ViewCursor::kRotate, CursorColour::kUnknown);
        break;
    case kCursorPanning:
        if (moved)
        {
            const float sign = Options.InvertCamDrag ? -1.0f : 1.0f;
            Host.ScrollCamera(float(dy) * Options.DragScrollSpeed * -0.02f * sign,
                              float(dx) * Options.DragScrollSpeed * 0.02f * sign);
            // Inverted dragging lets the pointer travel and moves the anchor after it, while the
            // normal kind holds the pointer at the anchor. Either way each movement is counted
            // once.
            if (Options.InvertCamDrag)
            {
                DragAnchor[0] = mouseX;
                DragAnchor[1] = mouseY;
            }
            else
                Host.WarpPointer(DragAnchor[0], DragAnchor[1]);
        }
        Host.SetCursor(Options.InvertCamDrag ? ViewCursor::kDefault : ViewCursor::kPan, CursorColour::kUnknown);
        break;
    case kCursorTargeting: TargetingStep(mouseX, mouseY, ground); break;
    case kCursorTurning:
    case kCursorPlacing: ArrowStep(mouseX, mouseY, ground); break;
    default: UpdateHoverCursor(mouseX, mouseY, ground.X, ground.Z); break;
    }
}

void GMouseInput::TargetingStep(int x, int y, const GGroundPick& ground)
{
    // The tests and the decal below use one point, whether it comes from the minimap or from the
    // ground.
    const float px = OverMinimap ? MinimapHoverPoint[0] : ground.X;
    const float pz = OverMinimap ? MinimapHoverPoint[1] : ground.Z;
    const int32 command = PendingCommand;
    if (command == 20)
    {
        // Without items to buy the place shows as not possible, however free it is.
        const bool free = Host.HasPurchaseItems() && !IsPlacementBlocked(px, pz);
        Host.SetCursor(free ? ViewCursor::kDrop : ViewCursor::kNotPossible, CursorColour::kUnknown);
        return;
    }
    if (command == 16)
    {
        Host.SetCursor(Host.CanPlaceUnitAt(px, pz) ? ViewCursor::kPlaceUnit : ViewCursor::kNotPossible,
                       CursorColour::kUnknown);
        return;
    }
    int32 cursor = CommandCursor(command);
    uint32 colour = CursorColour::kUnknown;
    const int32 unit = Host.PickUnit(x, y);
    Host.SelectUnit(unit, SelectionOp::kPreview);
    // A unit under the pointer sets the colour and spares the blocked-ground test, so units
    // standing on blocked ground can still be targeted.
    if (unit >= 0)
        colour = RelationColour(Host.GetRelation(unit));
    else if (Host.IsCircleBlocked(px, pz, kBlockedProbe))
        cursor = ViewCursor::kNotPossible;
    // Command 46 gets no decal. A refused point also loses its relation colour and the decal of
    // the previous step.
    if (command >= 42 && command <= 45)
    {
        if (IsLimitedSupport(command) && IsPlacementOutside(px, pz))
        {
            cursor = ViewCursor::kNotPossible;
            colour = CursorColour::kUnknown;
            Host.ClearPlacementDecal();
        }
        else
            Host.ShowPlacementDecal(command, px, pz);
    }
    Host.SetCursor(cursor, colour);
}

void GMouseInput::ArrowStep(int x, int y, const GGroundPick& ground)
{
    // The arrows are drawn anew at each step, so the old ones go first. Back near the anchor none
    // are shown.
    Host.ClearArrowDecals();
    if (Near(x, y, DragAnchor[0], DragAnchor[1], kDragPixels))
        return;
    // Measured from the pointer back to the press and then reduced by a quarter turn, which equals
    // the ordered facing plus a quarter turn. A press at (0, 0) with the pointer at (0, 5) gives
    // pi - pi/2 = pi/2, while the order's facing is 0.
    const float angle = DragFacing(ground.X, ground.Z, PressGroundPoint[0], PressGroundPoint[2]) - kHalfPi;
    if (CursorMode == kCursorTurning)
        Host.AddArrowDecalsOnSelection(angle);
    else
        Host.AddArrowDecal(PressGroundPoint[0], PressGroundPoint[2], angle);
}

// --- Hover cursor -----------------------------------------------------------

void GMouseInput::UpdateHoverCursor(int x, int y, float groundX, float groundZ)
{
    // With the pointer outside the view nothing is hovered, so the preview marks are taken off the
    // units.
    if (!MouseInside)
    {
        Host.SelectAllOwnUnits(SelectionOp::kClearPreview);
        Host.SetCursor(ViewCursor::kDefault, CursorColour::kUnknown);
        return;
    }
    const int32 unit = Host.PickUnit(x, y);
    // Blocked input stops the preview marks, but the cursor below still follows the pointer.
    if (!Host.IsInputBlocked())
        Host.SelectUnit(unit, SelectionOp::kPreview);
    if (unit >= 0)
    {
        const int32 cursor = HoverTaskCursor(Host.GetSelectionTask(unit), Host.IsDock(unit));
        Host.SetCursor(cursor, cursor == ViewCursor::kNotPossible ? CursorColour::kUnknown
                                                                  : RelationColour(Host.GetRelation(unit)));
        return;
    }
    // With a ferry selected, ground without a unit or dock under the pointer shows as not
    // possible, and the blocked-ground probe is not needed.
    const bool blocked = Host.IsFerrySelected() || Host.IsCircleBlocked(groundX, groundZ, kBlockedProbe);
    Host.SetCursor(blocked ? ViewCursor::kNotPossible : ViewCursor::kDefault, CursorColour::kUnknown);
}
