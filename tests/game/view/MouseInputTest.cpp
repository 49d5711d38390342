// The game view's mouse machine against a recording host: press, move and
// release sequences and the orders and selection operations they write,
// the drag and double-click thresholds, targeting, the camera step, the
// placement tests and the hover cursor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "game/view/hud/MouseInput.h"
#include "game/view/hud/Screenshots.h"

namespace
{
// Feeds presses, releases and camera steps to the mouse machine and compares what it asks of its
// host, written down as short strings. The host answers the machine's questions from plain fields
// and a vector of these fake units, where a unit's id is its index and -1 means none. What the
// machine does goes into separate logs for orders, selection operations and camera moves, while
// cursor, arrows and placement mark hold just the current state. The clock and the pointer are
// host fields too, so a test controls time and place exactly. The last tests check how screenshot
// and movie names are built and kept unique.
struct GFakeUnit
{
    int Sx = 0, Sy = 0; // where it shows on the screen
    int32 Relation = UnitRelation::kOwn;
    bool Selected = false;
    bool Building = false;
    bool Dock = false;
    float X = 0.0f, Z = 0.0f;
    int32 Task = 0; // what the selection would do to it
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 159 characters is cut, since vsnprintf stays within the buffer and terminates it.
// The format attribute on the declaration lets the compiler check the arguments against the format
// string.
std::string Format(const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Screen pixel (x, y) lies over ground (x / 2, y / 2); a unit is under the
// pointer within 4 pixels of where it shows.
class GRecordingHost : public GIMouseHost
{
public:
    std::vector<GFakeUnit> Units;
    // Starts at ten seconds rather than 0, so a last-click time of 0 lies far outside the 0.3 s
    // double-click window. Tests move it by hand; nothing advances it on its own.
    uint64 Now = 10000000;
    int MouseX = 0, MouseY = 0;
    bool Blocked = false;
    bool Competitive = false;
    bool Captured = false;
    bool Ferry = false;
    bool GroundBlocked = false;
    bool PlaceFits = true;
    bool Purchases = false;
    // IsTileOpen truncates x to an int and ignores z, so one entry closes a whole strip: 100
    // closes every x from 100 up to but not including 101, which is where pixel column 200 lands.
    std::set<int> ClosedColumns; // ground x (world) closed
    int32 Cursor = -1;
    uint32 Colour = 0;
    int32 WarpedX = -1, WarpedY = -1;
    std::vector<std::string> Orders;    // command writers
    std::vector<std::string> Selection; // selection operations
    std::vector<std::string> Camera;    // camera moves
    std::vector<std::string> Occupancy; // circle tests

    uint64 NowMicroseconds() override { return Now; }
    void GetMousePos(int& x, int& y) override
    {
        x = MouseX;
        y = MouseY;
    }
    void SetCapture(bool capture) override { Captured = capture; }
    void SetCursor(int32 index, uint32 colour) override
    {
        Cursor = index;
        Colour = colour;
    }
    // Moves the fake pointer as well as recording the call, so the next GetMousePos sees the
    // warped position as it would with a real pointer.
    void WarpPointer(int x, int y) override
    {
        WarpedX = MouseX = x;
        WarpedY = MouseY = y;
    }
    bool IsInputBlocked() override { return Blocked; }
    bool IsMultiplayerCompetitive() override { return Competitive; }
    // The reach is a square, tested on each axis: for a unit at (100, 100), pixel (104, 104) hits
    // and (105, 100) misses. When units overlap, the lowest index wins.
    int32 PickUnit(int x, int y) override
    {
        for (size_t i = 0; i < Units.size(); ++i)
            if (std::abs(Units[i].Sx - x) <= 4 && std::abs(Units[i].Sy - y) <= 4)
                return int32(i);
        return -1;
    }
    // Pixel (200, 200) gives ground (100, 100), so the coordinates expected in the order strings
    // are half the pixel values. The height is a constant because the ground is flat here.
    GGroundPick PickGround(int x, int y) override
    {
        GGroundPick pick;
        pick.X = float(x) * 0.5f;
        pick.Y = 1.0f;
        pick.Z = float(y) * 0.5f;
        return pick;
    }
    bool IsTileOpen(float x, float) override { return ClosedColumns.count(int(x)) == 0; }
    // This and the other lookups by unit index without a bounds check, so the machine must sort
    // out a pick of -1 before it asks about a unit.
    int32 GetRelation(int32 unit) override { return Units[size_t(unit)].Relation; }
    bool IsUnitSelected(int32 unit) override { return Units[size_t(unit)].Selected; }
    bool IsDock(int32 unit) override { return Units[size_t(unit)].Dock; }
    bool IsFerrySelected() override { return Ferry; }
    bool GetUnitPosition(int32 unit, float& x, float& z) override
    {
        x = Units[size_t(unit)].X;
        z = Units[size_t(unit)].Z;
        return true;
    }
    // The result is 0 with nothing selected and also with only buildings selected. In both cases
    // the tests expect a right drag to pan the camera instead of giving an order.
    int32 CountSelectedNonBuildings() override
    {
        int32 n = 0;
        for (const GFakeUnit& unit : Units)
            n += unit.Selected && !unit.Building ? 1 : 0;
        return n;
    }
    bool CanPlaceUnitAt(float, float) override { return PlaceFits; }
    bool IsCircleBlocked(float, float, float) override { return GroundBlocked; }
    // Answers that the circle is free every time, so a caller that stops at the first occupied
    // circle still runs all its tests, and the log shows each radius and mask.
    bool IsCircleOccupied(float x, float z, float radius, uint16 mask) override
    {
        Occupancy.push_back(Format("%.1f %.1f r%.2f 0x%X", x, z, radius, mask));
        return false;
    }
    int32 GetSelectionTask(int32 unit) override { return Units[size_t(unit)].Task; }
    bool CanSteerDirectly(int32) override { return true; }
    void DropDirectControl() override { Orders.push_back("drop direct control"); }
    bool HasPurchaseItems() override { return Purchases; }
    // The unit goes back to the caller as well as into the log. The double-click test relies on
    // this kind of result being remembered as LastClickedUnit.
    int32 SelectUnitWithRay(int x, int y, int32 op) override
    {
        const int32 unit = PickUnit(x, y);
        Selection.push_back(Format("ray %d 0x%02X", unit, op));
        return unit;
    }
    void SelectUnitsInRect(int x1, int y1, int x2, int y2, int32 op) override
    {
        Selection.push_back(Format("rect %d %d %d %d 0x%02X", x1, y1, x2, y2, op));
    }
    void SelectSameKindInView(int32 unit, int32 op) override
    {
        Selection.push_back(Format("kind %d 0x%02X", unit, op));
    }
    void SelectAllOwnUnits(int32 op) override { Selection.push_back(Format("all 0x%02X", op)); }
    void SelectUnit(int32 unit, int32 op) override { Selection.push_back(Format("unit %d 0x%02X", unit, op)); }
    // The drawn rectangle is not recorded; the tests follow a rectangle drag through the "rect"
    // selection operations instead.
    void ShowSelectionRectangle(int, int, int, int) override {}
    void HideSelectionRectangle() override {}
    void ScrollCamera(float forward, float sideways) override
    {
        Camera.push_back(Format("scroll %.3f %.3f", forward, sideways));
    }
    void RotateCamera(float yaw, float pitch) override { Camera.push_back(Format("rotate %.3f %.3f", yaw, pitch)); }
    void MoveCameraTo(float x, float z) override { Camera.push_back(Format("to %.1f %.1f", x, z)); }
    // Empties the list instead of logging a call, so Arrows shows what is on the ground now and an
    // empty list means no arrow.
    void ClearArrowDecals() override { Arrows.clear(); }
    void AddArrowDecal(float x, float z, float angle) override
    {
        Arrows.push_back(Format("%.1f %.1f %.2f", x, z, angle));
    }
    // Goes through AddArrowDecal, so each selected unit adds one entry at its own ground position,
    // not at the pointer.
    void AddArrowDecalsOnSelection(float angle) override
    {
        for (const GFakeUnit& unit : Units)
            if (unit.Selected)
                AddArrowDecal(unit.X, unit.Z, angle);
    }
    void ShowPlacementDecal(int32 command, float x, float z) override
    {
        Placement = Format("%d %.1f %.1f", command, x, z);
    }
    // An empty string stands for no mark, which is how the cursor test sees the circle disappear.
    void ClearPlacementDecal() override { Placement.clear(); }
    void HighlightCommand(int32 command, bool on) override
    {
        if (on)
            Highlighted.insert(command);
        else
            Highlighted.erase(command);
    }
    // Shares the log with the orders, so a cancelled command can leave an entry there. Tests that
    // cancel clear Orders before they compare the next command.
    void ClearPurchaseList(bool refund) override { Orders.push_back(refund ? "purchases refunded" : "purchases kept"); }

    void OrderUnit(uint8 task, int32 unit, bool queue) override
    {
        Orders.push_back(Format("unit %d on %d q%d", task, unit, queue));
    }
    void OrderUnitByte(uint8 task, int32 unit, uint8 gunner, bool queue) override
    {
        Orders.push_back(Format("unit %d on %d g%d q%d", task, unit, gunner, queue));
    }
    void OrderPoint(uint8 task, float x, float z, bool queue) override
    {
        Orders.push_back(Format("point %d %.1f %.1f q%d", task, x, z, queue));
    }
    void OrderPointByte(uint8 task, float x, float z, uint8 gunner, bool queue) override
    {
        Orders.push_back(Format("point %d %.1f %.1f g%d q%d", task, x, z, gunner, queue));
    }
    // The direction is in radians, with 0 towards +z and a quarter turn, 1.571, towards +x. It
    // matches atan2(dx, dz) of the drag: 20 pixels left and 20 up give atan2(-20, -20) = -2.356.
    void OrderPointDir(uint8 task, float x, float z, float dir, bool queue) override
    {
        Orders.push_back(Format("point %d %.1f %.1f facing %.3f q%d", task, x, z, dir, queue));
    }
    void OrderDir(uint8 task, float dir, bool queue) override
    {
        Orders.push_back(Format("turn %d %.3f q%d", task, dir, queue));
    }
    void MoveBackwardToPoint(float x, float z, bool queue) override
    {
        Orders.push_back(Format("backward %.1f %.1f q%d", x, z, queue));
    }
    void MoveBackwardToPointDir(float x, float z, float dir, bool queue) override
    {
        Orders.push_back(Format("backward %.1f %.1f facing %.3f q%d", x, z, dir, queue));
    }
    void CallSupport(int32 kind, float x, float z, uint32 parameter) override
    {
        Orders.push_back(Format("support %d %.1f %.1f p%u", kind, x, z, parameter));
    }
    void MinimapSignal(float x, float z) override { Orders.push_back(Format("signal %.1f %.1f", x, z)); }
    void ToggleDirectControl(int32 unit) override { Orders.push_back(Format("direct %d", unit)); }
    void OrderReinforcements(float x, float z) override
    {
        Orders.push_back(Format("reinforcements %.1f %.1f", x, z));
    }

    std::vector<std::string> Arrows;
    std::string Placement;
    std::set<int32> Highlighted;
};

using Strings = std::vector<std::string>;

class MouseInputTest : public ::testing::Test
{
protected:
    // Also called by hand inside a table loop to restore the selection. It rebuilds the units and
    // the command availability and nothing else: the logs, the clock and the machine's own state
    // carry over.
    void SetUp() override
    {
        // 0: own infantry, selected; 1: enemy; 2: own building; 3: own
        // infantry, not selected.
        GFakeUnit own;
        own.Sx = 100;
        own.Sy = 100;
        own.Selected = true;
        own.X = 50.0f;
        own.Z = 50.0f;
        GFakeUnit enemy;
        enemy.Sx = 300;
        enemy.Sy = 300;
        enemy.Relation = UnitRelation::kHostile;
        GFakeUnit building;
        building.Sx = 500;
        building.Sy = 100;
        building.Building = true;
        GFakeUnit other = own;
        // The copy keeps the ground position (50, 50) of unit 0 and changes just the screen
        // position and the selection.
        other.Sx = 600;
        other.Sy = 400;
        other.Selected = false;
        Host.Units = {own, enemy, building, other};
        // The array is indexed by command code. An entry of 0 makes BeginTargeting refuse that
        // command, so all are opened here and a test closes the one it needs.
        for (uint8& available : Mouse.CommandAvailability)
            available = 1;
    }

    // Movement reaches the machine through the camera step, not through an event of its own. 16667
    // microseconds is one frame at 60 per second, and the final 0 means that the pointer touches
    // no screen edge.
    void Move(int x, int y)
    {
        Host.MouseX = x;
        Host.MouseY = y;
        Mouse.CameraStep(16667, x, y, 0);
    }
    // OnMouseDown takes no position, so the host's pointer must be set first. No camera step runs
    // here: what a test sees after Press comes from the press alone.
    void Press(int button, int x, int y)
    {
        Host.MouseX = x;
        Host.MouseY = y;
        Mouse.OnMouseDown(button);
    }
    // The step at the release point comes first, so the machine has handled the last movement
    // before the button goes up.
    void Release(int x, int y)
    {
        Move(x, y);
        Mouse.OnMouseUp();
    }
    void Click(int button, int x, int y)
    {
        Press(button, x, y);
        Release(x, y);
    }

    GRecordingHost Host;
    // Holds a reference to Host, which must therefore be declared first so that it is constructed
    // earlier and destroyed later.
    GMouseInput Mouse{Host};
};

// On the ground, 6 pixels still count as a click and the order goes to the release point: 206 / 2
// = 103. From 7 pixels on, the order stays at the press point, 100, and the drag gives the facing.
// On an own selected unit, 7 pixels are still too few to turn, even on both axes at once; 8 are
// enough.
TEST_F(MouseInputTest, RightButtonSequencesWriteTheirOrders)
{
    struct Case
    {
        const char* What;
        bool OnlyBuilding; // the selection is the building alone
        bool Shift;
        int PressX, PressY, ReleaseX, ReleaseY;
        Strings AtPress, AtRelease;
    } const cases[] = {
        {"click on the ground moves there", false, false, 200, 200, 200, 200, {}, {"point 2 100.0 100.0 q0"}},
        {"Shift queues the move", false, true, 200, 200, 200, 200, {}, {"point 2 100.0 100.0 q1"}},
        {"6 pixels is still a click", false, false, 200, 200, 206, 200, {}, {"point 2 103.0 100.0 q0"}},
        {"7 pixels to the right faces +x", false, false, 200, 200, 207, 200, {},
         {"point 2 100.0 100.0 facing 1.571 q0"}},
        {"7 pixels down faces +z", false, false, 200, 200, 200, 207, {}, {"point 2 100.0 100.0 facing 0.000 q0"}},
        {"a long drag to the upper left", false, false, 200, 200, 180, 180, {},
         {"point 2 100.0 100.0 facing -2.356 q0"}},
        {"own selected unit, same pixel: DEFAULT on it", false, false, 100, 100, 100, 100, {}, {"unit 1 on 0 q0"}},
        {"own selected unit, 1 pixel away: nothing", false, false, 100, 100, 101, 101, {}, {}},
        {"own selected unit, 7 pixels away: nothing", false, false, 100, 100, 107, 107, {}, {}},
        {"own selected unit, 8 pixels away: the selection turns", false, false, 100, 100, 108, 100, {},
         {"turn 2 1.571 q0"}},
        {"hostile unit: DEFAULT at the press", false, false, 300, 300, 300, 300, {"unit 1 on 1 q0"}, {}},
        {"unselected own unit: DEFAULT at the press", false, false, 600, 400, 620, 400, {"unit 1 on 3 q0"}, {}},
        {"only a building selected: a pan, no order", true, false, 200, 200, 230, 200, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Puts the selection back after a case that changed it. The orders are cleared separately
        // because SetUp leaves the logs alone.
        SetUp();
        Host.Orders.clear();
        // Far apart in time: no double clicks.
        Host.Now += 1000000;
        if (c.OnlyBuilding)
        {
            Host.Units[0].Selected = false;
            Host.Units[2].Selected = true;
        }
        // Written in every case, since the modifier would otherwise stay set from the case before.
        Mouse.ModifierKeys[0] = c.Shift ? 1 : 0;
        Press(2, c.PressX, c.PressY);
        EXPECT_EQ(Host.Orders, c.AtPress);
        if (c.OnlyBuilding)
        {
            EXPECT_EQ(Mouse.CursorMode, kCursorPanning);
        }
        // Clearing between press and release shows which of the two wrote the order: a hostile or
        // unselected unit is acted on at the press, a move only at the release.
        Host.Orders.clear();
        Release(c.ReleaseX, c.ReleaseY);
        EXPECT_EQ(Host.Orders, c.AtRelease);
        EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
        EXPECT_FALSE(Host.Captured);
    }
}

TEST_F(MouseInputTest, RightDoubleClickMeasuresFromThePreviousClick)
{
    // A second right click within 0.3 s and 7 pixels of the first: its
    // release 7 pixels from its own press is measured from the first
    // click instead, and is near: a plain move.
    Click(2, 200, 200);
    // 0.2 s is within the window. Measured from its own press, the second drag of -7 pixels would
    // give a facing of -1.571; measured from the first click at 200 it has length 0, so a plain
    // move to 100 follows.
    Host.Now += 200000;
    Press(2, 207, 200);
    Release(200, 200);
    EXPECT_EQ(Host.Orders, Strings({"point 2 100.0 100.0 q0", "point 2 100.0 100.0 q0"}));
    // The time is zeroed once a pair is complete, so a third click starts a new pair instead of
    // joining this one.
    EXPECT_EQ(Mouse.LastRightClickTime, 0u);
    // 0.35 s later the same drag gives a facing.
    Host.Orders.clear();
    Click(2, 200, 200);
    Host.Now += 350000;
    // Now the press stands for itself: the order point is 207 / 2 = 103.5 and the 7 pixels to the
    // left give the facing -1.571.
    Press(2, 207, 200);
    Release(200, 200);
    EXPECT_EQ(Host.Orders, Strings({"point 2 100.0 100.0 q0", "point 2 103.5 100.0 facing -1.571 q0"}));
}

TEST_F(MouseInputTest, DragsHoldTheCaptureUntilTheRelease)
{
    Press(2, 200, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorPlacing);
    EXPECT_TRUE(Host.Captured);
    // Past 7 pixels the arrow shows the facing at the press point.
    Move(205, 200);
    EXPECT_TRUE(Host.Arrows.empty());
    Move(220, 200);
    ASSERT_EQ(Host.Arrows.size(), 1u);
    // The arrow's angle is the order's facing plus a quarter turn. This drag faces 1.571, which
    // makes 3.142, the same direction as -3.14.
    EXPECT_EQ(Host.Arrows[0], "100.0 100.0 -3.14");
    Release(220, 200);
    EXPECT_TRUE(Host.Arrows.empty());
    EXPECT_FALSE(Host.Captured);

    // Turning: an arrow on every selected unit.
    Press(2, 100, 100);
    EXPECT_EQ(Mouse.CursorMode, kCursorTurning);
    Move(100, 130);
    ASSERT_EQ(Host.Arrows.size(), 1u);
    // The drag straight down faces 0, so the arrow has 1.57. It stands at the unit's ground
    // position (50, 50), the one selected unit.
    EXPECT_EQ(Host.Arrows[0], "50.0 50.0 1.57");
}

// The limit holds for each axis, not for the length of the drag: (-7, 7) is almost 10 pixels long
// and still a click, while 8 on one axis makes a rectangle. The corners are passed on unsorted,
// press point first, so a drag upwards ends in 92 after 100.
TEST_F(MouseInputTest, LeftPressBecomesARectangleAfterSevenPixels)
{
    struct Case
    {
        int Dx, Dy;
        bool Shift;
        const char* Selection;
    } const cases[] = {
        {0, 0, false, "ray 0 0x10"},           // a click selects the unit under it
        {0, 0, true, "ray 0 0x11"},            // Shift toggles it
        {7, 0, false, "ray -1 0x10"},          // 7 pixels: still a click (off the unit now)
        {-7, 7, false, "ray -1 0x10"},         //
        {8, 0, false, "rect 100 100 108 100 0x10"},  // 8 pixels: the rectangle replaces
        {0, -8, true, "rect 100 100 100 92 0x05"},   // Shift adds
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Dx << "," << c.Dy << " shift " << c.Shift);
        Host.Selection.clear();
        // Any nonzero value counts as held: 2 here, 1 in other tests.
        Mouse.ModifierKeys[0] = c.Shift ? 2 : 0;
        // The clock stands still in this loop and each press lands on the same pixel, so without
        // the reset the second case would be a double click.
        Mouse.LastLeftClickTime = 0;
        Press(0, 100, 100);
        EXPECT_EQ(Mouse.CursorMode, kCursorSelecting);
        EXPECT_TRUE(Host.Captured);
        Move(100 + c.Dx, 100 + c.Dy);
        Release(100 + c.Dx, 100 + c.Dy);
        // Stops the test before back() is called on an empty vector. The last entry is compared
        // because a dragged rectangle logs preview operations before the final one.
        ASSERT_FALSE(Host.Selection.empty());
        EXPECT_EQ(Host.Selection.back(), c.Selection);
        EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
        EXPECT_FALSE(Host.Captured);
    }
    // While the rectangle is dragged, the preview mark follows it.
    Host.Selection.clear();
    Mouse.ModifierKeys[0] = 0;
    Press(0, 100, 100);
    Move(150, 140);
    // A single camera step gives a single preview. Its operation, 0x21, differs from the 0x10 and
    // 0x05 that the release uses, so marking does not yet change the selection.
    EXPECT_EQ(Host.Selection, Strings({"rect 100 100 150 140 0x21"}));
    EXPECT_EQ(Host.Cursor, ViewCursor::kRectangle);
    // A right press abandons it for a rotation; the release selects
    // nothing.
    Press(2, 150, 140);
    // Operation 0x01 on all units takes the preview marks away again, so none remain from the
    // abandoned rectangle.
    EXPECT_EQ(Host.Selection.back(), "all 0x01");
    EXPECT_EQ(Mouse.CursorMode, kCursorRotating);
    Host.Selection.clear();
    Release(150, 140);
    EXPECT_TRUE(Host.Selection.empty());
    EXPECT_TRUE(Host.Orders.empty());
}

// Both limits are inclusive: 0.3 s and 7 pixels still make a double click, while 0.35 s or 8
// pixels do not. At 107 the pointer is already off the unit, which reaches 4 pixels, so the kind
// must come from the unit remembered from the first click.
TEST_F(MouseInputTest, DoubleClickSelectsTheKindInView)
{
    struct Case
    {
        uint64 Gap;
        int Dx;
        bool Double;
    } const cases[] = {
        {250000, 0, true}, {300000, 7, true}, {350000, 0, false}, {250000, 8, false}, {100000, -8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Gap << " us, " << c.Dx << " px");
        Mouse.LastLeftClickTime = 0;
        Host.Selection.clear();
        Click(0, 100, 100);
        ASSERT_EQ(Mouse.LastClickedUnit, 0);
        Host.Now += c.Gap;
        Press(0, 100 + c.Dx, 100);
        if (c.Double)
        {
            EXPECT_EQ(Host.Selection.back(), "kind 0 0x10");
            EXPECT_EQ(Mouse.LastLeftClickTime, 0u);
            // A double click is finished at the press. It starts no selection drag, so the release
            // that follows has nothing to complete.
            EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
        }
        else
            EXPECT_EQ(Mouse.CursorMode, kCursorSelecting);
        Release(100 + c.Dx, 100);
        // A second of distance keeps the release of this case from pairing with the first click of
        // the next one.
        Host.Now += 1000000;
    }
    // Ctrl: the unit, then its kind in view, with the same operation.
    Host.Selection.clear();
    // Key 1 is Ctrl and key 0 is Shift. Shift turns the operation into 0x05, the one that adds,
    // and Ctrl applies it to the unit and to its kind at the first press, without a double click.
    Mouse.ModifierKeys[1] = 1;
    Mouse.ModifierKeys[0] = 1;
    Press(0, 100, 100);
    EXPECT_EQ(Host.Selection, Strings({"ray 0 0x05", "kind 0 0x05"}));
}

TEST_F(MouseInputTest, AltClickTogglesDirectControl)
{
    // Key 2 is Alt. The first click is on unit 0; the second, at (250, 250), has no unit within
    // reach and therefore ends direct control.
    Mouse.ModifierKeys[2] = 1;
    Click(0, 100, 100);
    Click(0, 250, 250);
    EXPECT_EQ(Host.Orders, Strings({"direct 0", "drop direct control"}));
}

// The command code chosen in the interface is not the task code in the order, and one command can
// give different tasks: 7 becomes task 5 on a unit but task 7 on the ground. The g number tells
// apart commands that share a task, such as 7 with g0 and 24 with g2.
TEST_F(MouseInputTest, TargetingOrders)
{
    struct Case
    {
        int32 Command;
        int X, Y;
        Strings Orders;
    } const cases[] = {
        {7, 300, 300, {"unit 5 on 1 g0 q0"}},          // attack the enemy
        {7, 200, 200, {"point 7 100.0 100.0 q0"}},     // attack-move on the ground
        {8, 300, 300, {"point 5 150.0 150.0 q0"}},     // attack ground ignores the unit
        {9, 100, 100, {"unit 10 on 0 g13 q0"}},        // heal
        {10, 100, 100, {"unit 11 on 0 q0"}},           // supply
        {24, 300, 300, {"unit 5 on 1 g2 q0"}},         // hand grenade at a unit
        {34, 200, 200, {"point 5 100.0 100.0 g9 q0"}}, // mortar on the ground
        {35, 200, 200, {"point 15 100.0 100.0 q0"}},   // tank mine
        {42, 200, 200, {"support 42 100.0 100.0 p7"}}, //
        {47, 300, 300, {"signal 150.0 150.0"}},        // the notification uses the ground
        {16, 200, 200, {"point 26 100.0 100.0 q0"}},   // landing where the unit fits
        {13, 200, 200, {"point 2 100.0 100.0 q0"}},    // an unknown code moves
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Command);
        Host.Orders.clear();
        // Handed through unchanged by a support call: it comes back as p7 in the row for command
        // 42.
        Mouse.SupportParam = 7;
        Mouse.BeginTargeting(c.Command, true);
        EXPECT_TRUE(Host.Highlighted.count(c.Command));
        // Drops whatever starting the command has logged, so that the comparison sees just what
        // the press writes.
        Host.Orders.clear();
        Press(0, c.X, c.Y);
        EXPECT_EQ(Host.Orders, c.Orders);
        EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
        EXPECT_EQ(Mouse.PendingCommand, 0);
        EXPECT_FALSE(Host.Highlighted.count(c.Command));
        // The command was completed by the press; the release must do nothing but leave the
        // capture free.
        Release(c.X, c.Y);
        EXPECT_FALSE(Host.Captured);
    }
}

// Commands 1 and 2 do not finish at the press like the others: they wait for the release, because
// the drag may still give a facing. The 40 pixels down give 0.000, and a click without a drag
// gives an order with no facing.
TEST_F(MouseInputTest, MoveTargetingTakesItsFacingFromTheDrag)
{
    Mouse.BeginTargeting(1, false);
    Press(0, 200, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorPlacing);
    Release(200, 240);
    EXPECT_EQ(Host.Orders, Strings({"point 2 100.0 100.0 facing 0.000 q0"}));
    Host.Orders.clear();
    Mouse.BeginTargeting(2, false);
    Click(0, 200, 200);
    EXPECT_EQ(Host.Orders, Strings({"backward 100.0 100.0 q0"}));
    // Backwards with a facing, queued behind the current orders.
    Host.Orders.clear();
    Mouse.ModifierKeys[0] = 1;
    Mouse.BeginTargeting(2, false);
    Press(0, 200, 200);
    Release(240, 200);
    EXPECT_EQ(Host.Orders, Strings({"backward 100.0 100.0 facing 1.571 q1"}));
}

TEST_F(MouseInputTest, RefusedTargetsKeepTheMode)
{
    // Support 43 outside its circle in single player: nothing, targeting
    // goes on without the capture; in a competitive game it is called.
    Mouse.PlacementCenter[0] = 10.0f;
    Mouse.PlacementCenter[1] = 10.0f;
    Mouse.PlacementRadius = 20.0f;
    Mouse.BeginTargeting(43, false);
    Press(0, 200, 200);
    EXPECT_TRUE(Host.Orders.empty());
    EXPECT_EQ(Mouse.CursorMode, kCursorTargeting);
    EXPECT_FALSE(Host.Captured);
    // The circle has radius 20 around (10, 10). Pixel 40 is ground 20, and (20, 20) is about 14.1
    // from the centre, while the refused press at (100, 100) was about 127 away.
    Press(0, 40, 40); // (20, 20) lies inside
    EXPECT_EQ(Host.Orders, Strings({"support 43 20.0 20.0 p0"}));
    Host.Orders.clear();
    Host.Competitive = true;
    // The order above ended the targeting, so the command must be started again. The same point
    // that was refused before is now accepted, as the circle is not applied in a competitive game.
    Mouse.BeginTargeting(43, false);
    Press(0, 200, 200);
    EXPECT_EQ(Host.Orders, Strings({"support 43 100.0 100.0 p0"}));
    Host.Competitive = false;

    // A landing where the unit does not fit.
    Host.Orders.clear();
    Host.PlaceFits = false;
    Mouse.BeginTargeting(16, false);
    Press(0, 200, 200);
    EXPECT_TRUE(Host.Orders.empty());
    EXPECT_EQ(Mouse.CursorMode, kCursorTargeting);

    // A middle drag rotates and returns to targeting, without the capture.
    Press(1, 200, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorRotating);
    EXPECT_TRUE(Host.Captured);
    Release(230, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorTargeting);
    EXPECT_EQ(Mouse.PendingCommand, 16);
    EXPECT_FALSE(Host.Captured);

    // A right press cancels: the purchase list goes back.
    Press(2, 200, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    EXPECT_EQ(Host.Orders, Strings({"purchases refunded"}));
    EXPECT_TRUE(Host.Highlighted.empty());

    // A closed tile ends the targeting without an order.
    Host.Orders.clear();
    // Pixel 200 is ground x 100, so this closes the strip under the next press. Unlike a refused
    // circle or landing, a closed tile also ends the targeting.
    Host.ClosedColumns.insert(100);
    Mouse.BeginTargeting(7, false);
    Press(0, 200, 200);
    EXPECT_TRUE(Host.Orders.empty());
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);

    // A command not available to the selection starts nothing.
    Mouse.CommandAvailability[8] = 0;
    Mouse.BeginTargeting(8, false);
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
}

TEST_F(MouseInputTest, BlockedInputIgnoresPresses)
{
    Host.Blocked = true;
    // Without the block, these two presses would start a selection on unit 0 and a move on open
    // ground.
    Press(0, 100, 100);
    Press(2, 200, 200);
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
    EXPECT_FALSE(Host.Captured);
    EXPECT_TRUE(Host.Orders.empty());
    EXPECT_TRUE(Host.Selection.empty());
}

// The mask combines bits: 1 left, 2 right, 4 forward, 8 back. The eight cursors follow each other
// round the screen, from 12 at the left edge through 14 at the top. At a corner each axis keeps
// its full 0.333, so a diagonal scroll is longer than a straight one.
TEST_F(MouseInputTest, EdgeScrollingByCorner)
{
    struct Case
    {
        int32 Mask;
        int32 Cursor;
        const char* Scroll; // forward, sideways
    } const cases[] = {
        {1, 12, "scroll 0.000 -0.333"}, {1 | 4, 13, "scroll 0.333 -0.333"}, {4, 14, "scroll 0.333 0.000"},
        {2 | 4, 15, "scroll 0.333 0.333"}, {2, 16, "scroll 0.000 0.333"},  {2 | 8, 17, "scroll -0.333 0.333"},
        {8, 18, "scroll -0.333 0.000"},   {1 | 8, 19, "scroll -0.333 -0.333"},
    };
    for (const Case& c : cases)
    {
        Host.Camera.clear();
        // 0.333 in a step of 16667 microseconds corresponds to 20 units per second.
        Mouse.CameraStep(16667, 0, 0, c.Mask);
        EXPECT_EQ(Host.Cursor, c.Cursor) << c.Mask;
        EXPECT_EQ(Host.Camera, Strings({c.Scroll})) << c.Mask;
    }
}

TEST_F(MouseInputTest, RotationAndPanningPutThePointerBack)
{
    struct Case
    {
        bool InvertX, InvertY;
        const char* Rotation;
    } const cases[] = {
        {false, false, "rotate 0.020 -0.010"},
        {true, false, "rotate -0.020 -0.010"},
        {true, true, "rotate -0.020 0.010"},
    };
    for (const Case& c : cases)
    {
        Host.Camera.clear();
        Mouse.Options.InvertMouseX = c.InvertX;
        Mouse.Options.InvertMouseY = c.InvertY;
        Press(1, 400, 300);
        Move(410, 295);
        // The pointer moved by (10, -5) and each pixel turns the camera by 0.002, which gives
        // 0.020 and -0.010. Each invert option flips the sign of its own axis.
        EXPECT_EQ(Host.Camera, Strings({c.Rotation}));
        // The pointer stays still on the screen.
        EXPECT_EQ(Host.MouseX, 400);
        EXPECT_EQ(Host.MouseY, 300);
        EXPECT_EQ(Host.Cursor, ViewCursor::kRotate);
        // The pointer was put back to (400, 300), so a step at that place has no movement and must
        // not log a second rotation.
        Move(400, 300);
        EXPECT_EQ(Host.Camera.size(), 1u);
        Release(400, 300);
    }

    // Nothing movable selected: the right button pans.
    Host.Units[0].Selected = false;
    Host.Camera.clear();
    Press(2, 400, 300);
    Move(410, 320);
    // Each pixel pans by 0.02: the 20 pixels down become -0.400 forward and the 10 to the right
    // become 0.200 sideways.
    EXPECT_EQ(Host.Camera, Strings({"scroll -0.400 0.200"}));
    EXPECT_EQ(Host.MouseX, 400);
    EXPECT_EQ(Host.Cursor, ViewCursor::kPan);
    Release(400, 300);
    // Inverted: the other way, the anchor follows the pointer.
    Mouse.Options.InvertCamDrag = true;
    Host.Camera.clear();
    Press(2, 400, 300);
    Move(410, 320);
    EXPECT_EQ(Host.Camera, Strings({"scroll 0.400 -0.200"}));
    EXPECT_EQ(Host.MouseX, 410);
    // This mode does not warp the pointer back, so the anchor has to move along. Otherwise the
    // next step would count the same 10 pixels again.
    EXPECT_EQ(Mouse.DragAnchor[0], 410);
    EXPECT_EQ(Host.Cursor, ViewCursor::kDefault);
}

// A first clearance of 0 skips the first circle. Otherwise its radius in these rows is the larger
// of 2.0 and the clearance, so 0.5 and 1.0 both give 2.00 and 3.0 gives 3.00. The second circle
// has half the second clearance: 3.0 gives 1.50. From a first clearance of 1.0 upwards the first
// mask also contains 0x10.
TEST_F(MouseInputTest, PlacementTests)
{
    Mouse.PlacementCenter[0] = 50.0f;
    Mouse.PlacementCenter[1] = 50.0f;
    // Both radii are 10, so IsPlacementBlocked and IsPlacementOutside share the same boundary
    // around (50, 50).
    Mouse.DropRadius = 10.0f;
    Mouse.PlacementRadius = 10.0f;
    struct Case
    {
        float First, Second;
        Strings Tests;
    } const cases[] = {
        {0.0f, 3.0f, {"52.0 50.0 r1.50 0x421"}},
        {0.5f, 3.0f, {"52.0 50.0 r2.00 0x44B", "52.0 50.0 r1.50 0x421"}},
        {1.0f, 1.0f, {"52.0 50.0 r2.00 0x45B", "52.0 50.0 r0.50 0x421"}},
        {3.0f, 4.0f, {"52.0 50.0 r3.00 0x45B", "52.0 50.0 r2.00 0x421"}},
    };
    // The blocked test also looks at the unit under the pointer, not just at the point it is
    // given, so the pointer has to be out of the way.
    Host.MouseX = 900; // no unit under the pointer
    for (const Case& c : cases)
    {
        Host.Occupancy.clear();
        Mouse.ClearanceRadius[0] = c.First;
        Mouse.ClearanceRadius[1] = c.Second;
        EXPECT_FALSE(Mouse.IsPlacementBlocked(52.0f, 50.0f));
        EXPECT_EQ(Host.Occupancy, c.Tests) << c.First;
    }
    // Outside the drop circle, on a closed tile, under a unit: blocked.
    EXPECT_TRUE(Mouse.IsPlacementBlocked(61.0f, 50.0f));
    Host.ClosedColumns.insert(55);
    // (55, 50) is only 5 from the centre, so the refusal comes from the closed strip and not from
    // the circle. The outside test below refuses it for the same reason.
    EXPECT_TRUE(Mouse.IsPlacementBlocked(55.0f, 50.0f));
    EXPECT_TRUE(Mouse.IsPlacementOutside(55.0f, 50.0f));
    // The distance is about 7.3 for (52, 57) and about 11.2 for (52, 61), on either side of the
    // radius 10.
    EXPECT_FALSE(Mouse.IsPlacementOutside(52.0f, 57.0f));
    EXPECT_TRUE(Mouse.IsPlacementOutside(52.0f, 61.0f));
    Host.Competitive = true;
    EXPECT_FALSE(Mouse.IsPlacementOutside(52.0f, 61.0f));
    // Puts the pointer on unit 0. The point (52, 50) passed in every row above, so the pointer's
    // unit alone blocks it now.
    Host.MouseX = Host.MouseY = 100;
    EXPECT_TRUE(Mouse.IsPlacementBlocked(52.0f, 50.0f));
}

// The command picks the cursor's shape and the unit under the pointer its colour; over empty
// ground the colour is kUnknown. Blocked ground replaces the shape for command 1, and command 20
// is refused because the host reports no purchases.
TEST_F(MouseInputTest, TargetingCursors)
{
    struct Case
    {
        int32 Command;
        int X, Y;
        bool GroundBlocked;
        int32 Cursor;
        uint32 Colour;
    } const cases[] = {
        {7, 300, 300, false, ViewCursor::kTarget, CursorColour::kHostile},
        {7, 100, 100, false, ViewCursor::kTarget, CursorColour::kOwn},
        {8, 200, 200, false, ViewCursor::kAttackGround, CursorColour::kUnknown},
        {1, 200, 200, true, ViewCursor::kNotPossible, CursorColour::kUnknown},
        {9, 200, 200, false, ViewCursor::kHealTarget, CursorColour::kUnknown},
        {10, 200, 200, false, ViewCursor::kSupplyTarget, CursorColour::kUnknown},
        {35, 200, 200, false, ViewCursor::kMineTarget, CursorColour::kUnknown},
        {16, 200, 200, false, ViewCursor::kPlaceUnit, CursorColour::kUnknown},
        {20, 200, 200, false, ViewCursor::kNotPossible, CursorColour::kUnknown}, // nothing bought
    };
    for (const Case& c : cases)
    {
        // Each command starts while the one before is still being targeted, so this also covers
        // changing from one command to another.
        Mouse.BeginTargeting(c.Command, true);
        Host.GroundBlocked = c.GroundBlocked;
        Move(c.X, c.Y);
        EXPECT_EQ(Host.Cursor, c.Cursor) << c.Command;
        EXPECT_EQ(Host.Colour, c.Colour) << c.Command;
    }
    // A support's circle follows the pointer; outside its circle it goes.
    Host.GroundBlocked = false;
    Mouse.PlacementRadius = 150.0f;
    Mouse.BeginTargeting(44, true);
    Move(200, 200);
    EXPECT_EQ(Host.Placement, "44 100.0 100.0");
    // Shrinking the circle from 150 to 10 leaves the new point, (105, 100), outside. The step must
    // then remove the mark and not leave the old one on the ground.
    Mouse.PlacementRadius = 10.0f;
    Move(210, 200);
    EXPECT_EQ(Host.Placement, "");
    EXPECT_EQ(Host.Cursor, ViewCursor::kNotPossible);
}

// The task that the host reports for the unit picks the shape, and the relation picks the colour.
// There are exceptions: a move onto a dock shows the default cursor, and a restricted task is
// drawn in kUnknown even over an enemy.
TEST_F(MouseInputTest, HoverCursor)
{
    struct Case
    {
        const char* What;
        int X, Y;
        int32 Task;
        bool Dock, Ferry, Blocked;
        int32 Cursor;
        uint32 Colour;
    } const cases[] = {
        {"attack on an enemy, red", 300, 300, 5, false, false, false, ViewCursor::kAttack, CursorColour::kHostile},
        {"repair on an own vehicle, green", 100, 100, 12, false, false, false, ViewCursor::kRepair,
         CursorColour::kOwn},
        {"a mixed selection: default", 300, 300, 0, false, false, false, ViewCursor::kDefault,
         CursorColour::kHostile},
        {"move onto a dock: default", 100, 100, 2, true, false, false, ViewCursor::kDefault, CursorColour::kOwn},
        {"move onto a unit", 100, 100, 2, false, false, false, ViewCursor::kMove, CursorColour::kOwn},
        {"boarding", 100, 100, 16, false, false, false, ViewCursor::kBoard, CursorColour::kOwn},
        {"pick up", 100, 100, 19, false, false, false, ViewCursor::kPickUp, CursorColour::kOwn},
        {"heal", 100, 100, 10, false, false, false, ViewCursor::kHeal, CursorColour::kOwn},
        {"restricted: white", 300, 300, 44, false, false, false, ViewCursor::kNotPossible,
         CursorColour::kUnknown},
        {"ferry selected, empty ground", 200, 200, 0, false, true, false, ViewCursor::kNotPossible,
         CursorColour::kUnknown},
        {"blocked ground", 200, 200, 0, false, false, true, ViewCursor::kNotPossible, CursorColour::kUnknown},
        {"open ground", 200, 200, 0, false, false, false, ViewCursor::kDefault, CursorColour::kUnknown},
    };
    // Needed for any hover result. While this is false, a step clears the marks and shows the
    // default cursor, as the end of the test checks.
    Mouse.MouseInside = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        // All units get the same task and dock flag, so a case does not need to say which unit is
        // under its pointer.
        for (GFakeUnit& unit : Host.Units)
        {
            unit.Task = c.Task;
            unit.Dock = c.Dock;
        }
        Host.Ferry = c.Ferry;
        Host.GroundBlocked = c.Blocked;
        Host.Selection.clear();
        Move(c.X, c.Y);
        EXPECT_EQ(Host.Cursor, c.Cursor);
        EXPECT_EQ(Host.Colour, c.Colour);
        ASSERT_EQ(Host.Selection.size(), 1u);
        // Each step marks exactly one unit or, with -1, none. The expected index follows from the
        // case's x: 200 is empty ground, 100 is unit 0 and 300 is unit 1.
        EXPECT_EQ(Host.Selection[0], Format("unit %d 0x21", c.X == 200 ? -1 : c.X == 100 ? 0 : 1));
    }
    // With input blocked ("-hidegui") the cursor changes, no unit is marked.
    Host.Blocked = true;
    Host.Selection.clear();
    Host.Units[1].Task = 5;
    Move(300, 300);
    EXPECT_EQ(Host.Cursor, ViewCursor::kAttack);
    EXPECT_TRUE(Host.Selection.empty());
    // The pointer outside the view: the marks go, the default cursor.
    Mouse.MouseInside = false;
    Move(300, 300);
    EXPECT_EQ(Host.Selection, Strings({"all 0x01"}));
    EXPECT_EQ(Host.Cursor, ViewCursor::kDefault);
}

TEST_F(MouseInputTest, MinimapClicks)
{
    // Minimap calls take ground coordinates directly, so nothing is halved here. The result is
    // true when the click moved the camera and false when it was used up as an order.
    EXPECT_TRUE(Mouse.OnMinimapClick(30.0f, 40.0f));
    EXPECT_EQ(Host.Camera, Strings({"to 30.0 40.0"}));
    Mouse.BeginTargeting(1, false);
    EXPECT_FALSE(Mouse.OnMinimapClick(30.0f, 40.0f));
    // There is no drag on this path, so the move is written at once and without a facing.
    EXPECT_EQ(Host.Orders, Strings({"point 2 30.0 40.0 q0"}));
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    // Support 46 is not called from the minimap: the camera moves.
    Mouse.BeginTargeting(46, false);
    EXPECT_TRUE(Mouse.OnMinimapClick(5.0f, 6.0f));
    EXPECT_EQ(Host.Camera.back(), "to 5.0 6.0");
    // A right press: a move with no pending command, else a cancel.
    Mouse.CancelCommandMode();
    Host.Orders.clear();
    Mouse.ModifierKeys[0] = 1;
    Mouse.MinimapOrder(7.0f, 8.0f);
    EXPECT_EQ(Host.Orders, Strings({"point 2 7.0 8.0 q1"}));
    Mouse.BeginTargeting(7, false);
    // With command 7 pending, the press just cancels: no attack and no move is meant to follow.
    Mouse.MinimapOrder(7.0f, 8.0f);
    EXPECT_EQ(Mouse.PendingCommand, 0);
    EXPECT_EQ(Mouse.CursorMode, kCursorIdle);
}

TEST(ScreenshotsTest, NamesFromTheTimeAndNeverTwice)
{
    std::tm utc{};
    // A tm counts years from 1900 and months from 0, so month 11 must appear as 12 in the name.
    // The order is hour, minute, second, day, month, year.
    utc.tm_year = 2006 - 1900;
    utc.tm_mon = 11;
    utc.tm_mday = 31;
    utc.tm_hour = 23;
    utc.tm_min = 59;
    utc.tm_sec = 59;
    EXPECT_EQ(Screenshots::BaseName(utc), "23_59_59_31_12_2006.tga");
    // The second time has one-digit values, which must be padded to two digits. The year stays as
    // set above.
    utc.tm_mon = 0;
    utc.tm_mday = 2;
    utc.tm_hour = 4;
    utc.tm_min = 5;
    utc.tm_sec = 6;
    EXPECT_EQ(Screenshots::BaseName(utc), "04_05_06_02_01_2006.tga");

    std::set<std::string> taken;
    // Captures the set by reference, so each name inserted in the loop counts as taken in the next
    // round.
    auto exists = [&](const std::string& name) { return taken.count(name) != 0; };
    for (const char* expected : {"a.tga", "a_2.tga", "a_3.tga"})
    {
        // The number starts at 2 and goes before the extension: with a.tga and a_2.tga taken, the
        // third call gives a_3.tga.
        const std::string name = Screenshots::UniqueName("a.tga", exists);
        EXPECT_EQ(name, expected);
        taken.insert(name);
    }
}

TEST(ScreenshotsTest, MovieCapturesWithinOneSecondGetTheirOwnFolders)
{
    // The low 32 bits of the time, in hexadecimal.
    EXPECT_EQ(Screenshots::MovieFolderName(0x1'4567'89ABLL), "movie_456789AB");
    // The frame number is padded to five digits, so the names of a movie's frames sort in the
    // order they were captured.
    EXPECT_EQ(Screenshots::MovieFrameName("movie_0000002A", 7), "movie_0000002A/00007.tga");
    std::set<std::string> taken;
    auto exists = [&](const std::string& name) { return taken.count(name) != 0; };
    // 42 is 2A in hexadecimal, padded to eight digits. The fixed time stands for two captures
    // started within the same second.
    const std::string base = Screenshots::MovieFolderName(42);
    for (const char* expected : {"movie_0000002A", "movie_0000002A_2"})
    {
        // A folder name has no extension, so here the number goes at the very end.
        const std::string folder = Screenshots::UniqueName(base, exists);
        EXPECT_EQ(folder, expected);
        taken.insert(folder);
    }
}
} // namespace
