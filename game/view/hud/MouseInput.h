#pragma once
// The game view's mouse: the press and release state machine that turns
// clicks and drags into selection changes and orders, the per-frame camera
// and cursor step (edge scrolling, the selection rectangle, rotating,
// panning, targeting cursors and arrow decals) and the hover cursor. It
// reaches the world, the command writers and the window only through
// GIMouseHost, so the whole machine runs without a window; the game view
// implements the host over the running mission.

#include "platform/Types.h"

// Mouse modes.
enum GCursorMode : int32
{
    kCursorIdle = 0,
    kCursorSelecting = 1,
    kCursorRotating = 2,
    kCursorPanning = 3,
    kCursorTargeting = 4,
    kCursorTurning = 5,
    kCursorPlacing = 6,
};

// Selection operation values: bits 0-1 kept on every unit, bits 2-3 set
// on a hit unit, bits 4-5 toggled on it after the set.
namespace SelectionOp
{
constexpr int32 kReplace = 0x10;
constexpr int32 kAdd = 0x05;
constexpr int32 kToggle = 0x11;
constexpr int32 kPreview = 0x21;
constexpr int32 kClearPreview = 0x01;
} // namespace SelectionOp

// Entries of the cursor set the view shows.
namespace ViewCursor
{
constexpr int32 kDefault = 0;
constexpr int32 kAttack = 1;
constexpr int32 kRepair = 3;
constexpr int32 kMove = 5;
constexpr int32 kHeal = 6;
constexpr int32 kPickUp = 7;
constexpr int32 kBoard = 8;
constexpr int32 kNotPossible = 9;
constexpr int32 kRotate = 10;
constexpr int32 kRectangle = 11;
// Left, top-left, top, top-right, right, bottom-right, bottom, bottom-left.
constexpr int32 kEdgeFirst = 12;
constexpr int32 kTarget = 20;
constexpr int32 kPan = 21;
constexpr int32 kAttackGround = 23;
constexpr int32 kMoveTarget = 24;
constexpr int32 kPlaceUnit = 25;
constexpr int32 kSupplyTarget = 26;
constexpr int32 kHealTarget = 27;
constexpr int32 kMineTarget = 28;
constexpr int32 kDrop = 29;
constexpr int32 kCount = 30;
} // namespace ViewCursor

namespace CursorColour
{
constexpr uint32 kHostile = 0xFFFF0000u;
constexpr uint32 kOwn = 0xFF00FF00u;
constexpr uint32 kUnknown = 0xFFFFFFFFu;
constexpr uint32 kAllied = 0xFFFFFF00u;
} // namespace CursorColour

// Relations of a unit to the local player.
namespace UnitRelation
{
constexpr int32 kHostile = -1;
constexpr int32 kAllied = 0;
constexpr int32 kOwn = 1;
constexpr int32 kUnknown = 3;
} // namespace UnitRelation

struct GGroundPick
{
    float X = -1.0f;
    float Y = 0.0f;
    float Z = -1.0f;
};

class GIMouseHost
{
public:
    virtual ~GIMouseHost() = default;

    // --- Window ----
    virtual uint64 NowMicroseconds() = 0;
    virtual void GetMousePos(int& x, int& y) = 0;
    virtual void SetCapture(bool capture) = 0;
    virtual void SetCursor(int32 index, uint32 colour) = 0;
    // Puts the pointer back on (x, y) without the move reaching the view
    // as input.
    virtual void WarpPointer(int x, int y) = 0;
    // "-hidegui", or the world's interface-allowed flag clear.
    virtual bool IsInputBlocked() = 0;
    virtual bool IsMultiplayerCompetitive() = 0;

    // --- Picking (screen points of the view) ----
    virtual int32 PickUnit(int x, int y) = 0;
    virtual GGroundPick PickGround(int x, int y) = 0;

    // --- World and logic queries ----
    virtual bool IsTileOpen(float x, float z) = 0;
    // UnitRelation values.
    virtual int32 GetRelation(int32 unit) = 0;
    virtual bool IsUnitSelected(int32 unit) = 0;
    virtual bool IsDock(int32 unit) = 0;
    virtual bool IsFerrySelected() = 0;
    virtual bool GetUnitPosition(int32 unit, float& x, float& z) = 0;
    virtual int32 CountSelectedNonBuildings() = 0;
    virtual bool CanPlaceUnitAt(float x, float z) = 0;
    // Obstacles of the view's obstacle mask.
    virtual bool IsCircleBlocked(float x, float z, float radius) = 0;
    // Units in the circle's area and the obstacles of mask.
    virtual bool IsCircleOccupied(float x, float z, float radius, uint16 mask) = 0;
    // The task the whole selection would carry out on the unit, 0 when the
    // units disagree.
    virtual int32 GetSelectionTask(int32 unit) = 0;
    // Infantry, vehicles and barriers.
    virtual bool CanSteerDirectly(int32 unit) = 0;
    // The first unit in world order with a direct controller loses it (the
    // local copy only).
    virtual void DropDirectControl() = 0;
    virtual bool HasPurchaseItems() = 0;

    // --- Selection ----
    virtual int32 SelectUnitWithRay(int x, int y, int32 op) = 0;
    virtual void SelectUnitsInRect(int x1, int y1, int x2, int y2, int32 op) = 0;
    // Own units of the unit's kind inside the whole viewport.
    virtual void SelectSameKindInView(int32 unit, int32 op) = 0;
    virtual void SelectAllOwnUnits(int32 op) = 0;
    virtual void SelectUnit(int32 unit, int32 op) = 0;
    virtual void ShowSelectionRectangle(int x1, int y1, int x2, int y2) = 0;
    virtual void HideSelectionRectangle() = 0;

    // --- Camera ----
    virtual void ScrollCamera(float forward, float sideways) = 0;
    virtual void RotateCamera(float yawStep, float pitchStep) = 0;
    virtual void MoveCameraTo(float x, float z) = 0;

    // --- Ground markers and buttons ----
    virtual void ClearArrowDecals() = 0;
    virtual void AddArrowDecal(float x, float z, float angle) = 0;
    // Arrows on every selected unit.
    virtual void AddArrowDecalsOnSelection(float angle) = 0;
    // A placement circle for commands 42 to 45 (created or moved), turned
    // from the local player's position point towards (x, z).
    virtual void ShowPlacementDecal(int32 command, float x, float z) = 0;
    virtual void ClearPlacementDecal() = 0;
    virtual void HighlightCommand(int32 command, bool on) = 0;
    virtual void ClearPurchaseList(bool refund) = 0;

    // --- Command writers (the queue flag: Shift held) ----
    virtual void OrderUnit(uint8 task, int32 unit, bool queue) = 0;
    virtual void OrderUnitByte(uint8 task, int32 unit, uint8 gunnerType, bool queue) = 0;
    virtual void OrderPoint(uint8 task, float x, float z, bool queue) = 0;
    virtual void OrderPointByte(uint8 task, float x, float z, uint8 gunnerType, bool queue) = 0;
    virtual void OrderPointDir(uint8 task, float x, float z, float dir, bool queue) = 0;
    virtual void OrderDir(uint8 task, float dir, bool queue) = 0;
    virtual void MoveBackwardToPoint(float x, float z, bool queue) = 0;
    virtual void MoveBackwardToPointDir(float x, float z, float dir, bool queue) = 0;
    virtual void CallSupport(int32 kind, float x, float z, uint32 parameter) = 0;
    virtual void MinimapSignal(float x, float z) = 0;
    virtual void ToggleDirectControl(int32 unit) = 0;
    virtual void OrderReinforcements(float x, float z) = 0;
};

// Profile options the camera step reads.
struct GMouseOptions
{
    float MouseScrollSpeed = 0.2f;
    float DragScrollSpeed = 1.0f;
    bool InvertMouseX = false;
    bool InvertMouseY = false;
    bool InvertCamDrag = false;
};

class GMouseInput
{
public:
    static constexpr int32 kDragPixels = 7;
    static constexpr uint64 kDoubleClickUs = 300000;

    explicit GMouseInput(GIMouseHost& host) : Host(host) {}

    // Buttons: 0 left, 1 middle, 2 right. The positions passed are ignored:
    // the host's mouse position is read.
    void OnMouseDown(int button);
    void OnMouseUp();
    // Picks what lies under (x, y) and writes the command's order; false
    // when the target is refused (the mode stays).
    bool IssueClickOrder(int x, int y, int32 command);
    void BeginTargeting(int32 command, bool cancelFirst);
    void CancelCommandMode();
    // Returns the machine to idle: no mode, no modifiers, no capture.
    void ResetInput();

    // The per-frame step; elapsed in microseconds; edgeMask from
    // GetEdgeScrollMask (bits 1 left, 2 right, 4 top, 8 bottom).
    void CameraStep(int64 elapsed, int mouseX, int mouseY, int32 edgeMask);
    void UpdateHoverCursor(int x, int y, float groundX, float groundZ);

    // The minimap's entry points, with a world point.
    bool OnMinimapClick(float x, float z);
    void MinimapOrder(float x, float z);
    void MinimapHover(float x, float z);

    bool IsPlacementOutside(float x, float z);
    bool IsPlacementBlocked(float x, float z);

    // --- State (the view's and the keyboard's) ----
    int32 CursorMode = kCursorIdle;
    int32 SavedCursorMode = kCursorIdle;
    int32 PendingCommand = 0;
    // Shift, Ctrl, Alt: bit 0 left key, bit 1 right key.
    int32 ModifierKeys[3] = {};
    bool MouseInside = false;
    bool SelectionDragging = false;
    int32 DragAnchor[2] = {};
    int32 PreviousPress[2] = {};
    float PressGroundPoint[3] = {};
    uint64 LastLeftClickTime = 0;
    uint64 LastRightClickTime = 0;
    int32 LastClickedUnit = -1;
    int32 TurnUnit = -1;
    // Per command code 0-47: 0 when the selection cannot use it.
    uint8 CommandAvailability[48] = {};
    uint32 SupportParam = 0;
    // The purchase record's placement circle and footprints.
    float PlacementCenter[2] = {};
    float PlacementRadius = 0.0f;
    float DropRadius = 0.0f;
    float ClearanceRadius[2] = {};
    // Over the minimap: the world point under the pointer.
    bool OverMinimap = false;
    float MinimapHoverPoint[2] = {};
    GMouseOptions Options;

    bool Shift() const { return ModifierKeys[0] != 0; }
    bool Ctrl() const { return ModifierKeys[1] != 0; }
    bool Alt() const { return ModifierKeys[2] != 0; }

private:
    // The right double click test; true for a double click.
    bool RightDoubleClick(int x, int y);
    bool Near(int x, int y, int ax, int ay, int pixels) const;
    bool GroundOrder(int x, int y, int32 command, const GGroundPick& ground);
    void SupportOrder(int32 command, float x, float z);
    void TargetingStep(int x, int y, const GGroundPick& ground);
    void ArrowStep(int x, int y, const GGroundPick& ground);
    // The press point of the click that a release answers (the previous
    // one after a right double click).
    int32 ClickPress[2] = {};

    GIMouseHost& Host;
};

// The facing of a move dragged from (x1, z1) to (x2, z2), radians.
float DragFacing(float x1, float z1, float x2, float z2);
// The cursor a targeting command shows.
int32 CommandCursor(int32 command);
// The colour of a cursor over a unit of that relation.
uint32 RelationColour(int32 relation);
// The hover cursor for the selection's task on a unit (dock: the unit's
// prototype is a dock).
int32 HoverTaskCursor(int32 task, bool dock);
