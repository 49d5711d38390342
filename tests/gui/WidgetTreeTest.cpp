// The widget tree without a started engine: widgets that are not created
// have no frames, so the tree, anchors, notifications, focus and the
// window's dispatch run on their own.

#include <gtest/gtest.h>

#include "gui/Form.h"
#include "gui/Window.h"
#include "platform/Events.h"
#include "gui/GuiTestSupport.h"
#include "support/FakeCounter.h"

namespace
{
using Lines = std::vector<std::string>;

// Gives a widget's position and size as one string, such as "60,70 30x40". A failed comparison
// then shows all four numbers at once, and the tables below can hold the expected result as plain
// text.
std::string Rect(GWidget& w)
{
    int x, y, width, height;
    w.GetRect(x, y, width, height);
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
           std::to_string(height);
}
} // namespace

// Each case sizes the parent, inserts a 30x40 child at 10,20, then resizes the parent and compares
// the child's rectangle. The resize must come after InsertChild, because it is the change in the
// parent's size that moves or stretches the child.
TEST(WidgetAnchorTest, ChildrenFollowTheirParentsSizeByAnchor)
{
    struct Case
    {
        int32 Anchor;
        int FromW, FromH, ToW, ToH;
        // The rectangle is relative to the parent, so an anchored child can keep its numbers while
        // the parent grows.
        const char* Expected; // the child, which starts at 10,20 30x40
    };
    // Centring halves the old and the new size separately and moves by the difference. From 101 to
    // 200 that is 100 - 50 = 50, where halving the growth of 99 would give 49. Right and bottom
    // anchors move by the whole change: 10 + 50 = 60 and 20 - 10 = 10. Double anchors put the
    // change into the size instead: 30 + 50 = 80 and 40 - 10 = 30.
    const Case cases[] = {
        {ANCHOR_CENTER_H | ANCHOR_CENTER_V, 101, 101, 200, 200, "60,70 30x40"}, // 100 - 50 each way
        {ANCHOR_CENTER_H | ANCHOR_CENTER_V, 100, 100, 201, 201, "60,70 30x40"}, // 100 - 50
        {ANCHOR_CENTER_H | ANCHOR_CENTER_V, 201, 101, 300, 150, "60,45 30x40"},
        {ANCHOR_LEFT | ANCHOR_TOP, 100, 100, 300, 300, "10,20 30x40"},
        {ANCHOR_RIGHT | ANCHOR_BOTTOM, 100, 100, 150, 90, "60,10 30x40"},
        {ANCHOR_LEFT_RIGHT | ANCHOR_TOP_BOTTOM, 100, 100, 150, 90, "10,20 80x30"},
        {ANCHOR_LEFT | ANCHOR_TOP, 100, 100, 100, 100, "10,20 30x40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Anchor) + " to " + std::to_string(c.ToW));
        GForm parent;
        parent.SetRect(0, 0, c.FromW, c.FromH);
        // The child is not deleted here. A GForm may go out of scope with a child still inserted,
        // while a GProbe in that state stops the program, as the death test below shows.
        GProbe* child = new GProbe(nullptr, "child", 10, 20, 30, 40);
        child->SetAnchor(c.Anchor);
        parent.InsertChild(child);
        parent.SetSize(c.ToW, c.ToH);
        EXPECT_EQ(Rect(*child), c.Expected);
    }
}

// A resize travels down the tree: a child that is stretched by its anchors resizes its own
// children by the same amount, each by its own anchors.
TEST(WidgetAnchorTest, StretchedChildrenPassTheChangeOnToTheirOwnChildren)
{
    GForm root;
    root.SetRect(0, 0, 200, 100);
    GForm* middle = new GForm();
    middle->SetRect(10, 10, 100, 50);
    middle->SetAnchor(ANCHOR_LEFT_RIGHT | ANCHOR_TOP_BOTTOM);
    root.InsertChild(middle);
    GProbe* right = new GProbe(nullptr, "right", 80, 5, 10, 10);
    right->SetAnchor(ANCHOR_RIGHT | ANCHOR_BOTTOM);
    middle->InsertChild(right);
    GProbe* grown = new GProbe(nullptr, "grown", 0, 0, 50, 20);
    grown->SetAnchor(ANCHOR_LEFT_RIGHT | ANCHOR_TOP);
    middle->InsertChild(grown);

    // The root grows by 60 and 30, and so does the middle form: 100 + 60 = 160 and 50 + 30 = 80.
    // The right probe moves by that change to 80 + 60 = 140 and 5 + 30 = 35. The last one is tied
    // to the top only, so its width becomes 50 + 60 = 110 and its height stays 20.
    root.SetSize(260, 130);
    EXPECT_EQ(Rect(*middle), "10,10 160x80");
    EXPECT_EQ(Rect(*right), "140,35 10x10");
    EXPECT_EQ(Rect(*grown), "0,0 110x20");
}

TEST(WidgetTreeTest, FindChildLooksAtDirectChildrenOnly)
{
    GForm root;
    GForm* inner = new GForm();
    inner->SetIdentifier(1);
    root.InsertChild(inner);
    GProbe* grandchild = new GProbe(nullptr, "g", 0, 0, 1, 1);
    grandchild->SetIdentifier(2);
    inner->InsertChild(grandchild);
    EXPECT_EQ(root.FindChild(1), inner);
    // The widget with identifier 2 does exist one level further down, so nullptr shows that the
    // search does not descend. A caller has to ask the direct parent, as the next check does.
    EXPECT_EQ(root.FindChild(2), nullptr);
    EXPECT_EQ(inner->FindChild(2), grandchild);
}

// Compares two ways of sending a command through window, form, container and sender. NotifyParents
// asks the sender itself first, which the log marks with "self", and then its parent. SendCommand
// asks neither of them, so it leaves the log empty.
TEST(WidgetTreeTest, NotifyParentsStartsAtTheSenderAndSendCommandAtItsForm)
{
    Lines log;
    GWindow window;
    GProbeForm* form = new GProbeForm(&log, "form", 0, 0, 100, 100);
    window.InsertChild(form);
    GProbe* container = new GProbe(&log, "container", 0, 0, 50, 50);
    form->InsertChild(container);
    // The sender lives on the stack, so the tree must not still hold it when the form is deleted.
    // It is taken out by hand at the end.
    GProbe sender(&log, "sender", 0, 0, 10, 10);
    container->InsertChild(&sender);

    sender.NotifyParents(GCode("TB00"), 7);
    EXPECT_EQ(log, (Lines{"sender: command TB00 7 self", "container: command TB00 7"}));
    log.clear();
    sender.SendCommand(GCode("UB00"), 3);
    EXPECT_EQ(log, (Lines{}));
    // From here the container handles VB00. SendCommand with the same code must still log nothing,
    // which shows that a willing handler below the form is not consulted.
    container->HandledCode = GCode("VB00");
    sender.NotifyParents(GCode("VB00"), 1);
    EXPECT_EQ(log, (Lines{"sender: command VB00 1 self", "container: command VB00 1"}));
    log.clear();
    // SendCommand skips the widgets between the sender and its form.
    sender.SendCommand(GCode("VB00"), 2);
    EXPECT_EQ(log, (Lines{}));

    // The order matters: a probe that is destroyed with a child still inserted stops the program,
    // so the sender leaves the container before the form and its subtree go.
    container->RemoveChild(&sender);
    window.RemoveChild(form);
    delete form;
}

TEST(WidgetTreeTest, CodesAreFourCharactersFirstInTheLowByte)
{
    // Read from the low byte up, 0x41 is 'A', 0x47 is 'G', 0x4D is 'M' and 0x30 is '0'. The code
    // therefore looks reversed when written as one hexadecimal number.
    EXPECT_EQ(GCode("AGM0"), 0x304D4741u);
}

// The second argument is a scan code and the third a set of modifier flags. Scan code 0 means no
// hot key, so the Shift flag alone adds nothing to "Save".
TEST(WidgetTreeTest, TooltipTextGetsTheHotKeyWithItsModifiersInOrder)
{
    GProbe widget(nullptr, "w", 0, 0, 1, 1);
    widget.SetTooltip(u"Save", 0, HOTKEY_SHIFT);
    EXPECT_EQ(widget.GetTooltipText(), GWideString(u"Save"));
    // The flags are combined bits, so the order they are written in is lost. The text has its own
    // fixed order, with Shift before Alt.
    widget.SetTooltip(u"Save", 0x3E, HOTKEY_ALT | HOTKEY_SHIFT);
    EXPECT_EQ(widget.GetTooltipText(), GWideString(u"Save (Shift + Alt + F4)"));
    widget.SetTooltip(u"Quit", 0x10, HOTKEY_CTRL);
    EXPECT_EQ(widget.GetTooltipText(), GWideString(u"Quit (Ctrl + Q)"));
}

// EXPECT_DEATH runs its statement in a separate process and matches the error output, so a stop
// there leaves this process and its widgets as they were.
TEST(WidgetTreeDeathTest, BrokenTreeInvariantsStopTheProgram)
{
    // A widget may have one parent at a time. The second insertion fails because the child still
    // belongs to the first form.
    auto insertTwice = []
    {
        GForm first;
        GForm second;
        GProbe* child = new GProbe(nullptr, "c", 0, 0, 1, 1);
        first.InsertChild(child);
        second.InsertChild(child);
    };
    EXPECT_DEATH(insertTwice(), "Invalid parameter");
    EXPECT_DEATH(
        {
            GForm a;
            a.InsertChild(nullptr);
        },
        "Invalid parameter");
    auto removeOther = []
    {
        GForm first;
        GForm second;
        GProbe* child = new GProbe(nullptr, "c", 0, 0, 1, 1);
        // The second form gets a child of its own, so the removal has to fail because the given
        // widget is not among its children, not merely because its list is empty.
        second.InsertChild(new GProbe(nullptr, "d", 0, 0, 1, 1));
        first.InsertChild(child);
        second.RemoveChild(child);
    };
    EXPECT_DEATH(removeOther(), "Invalid parameter");
    EXPECT_DEATH(
        {
            GProbe parent(nullptr, "p", 0, 0, 1, 1);
            parent.InsertChild(new GProbe(nullptr, "c", 0, 0, 1, 1));
        },
        "Destroyed widget has unreleased descendants!");
    EXPECT_DEATH(
        {
            GProbe orphan(nullptr, "o", 0, 0, 1, 1);
            orphan.Create();
        },
        "No parent widget defined!");
}

// The window's dispatch on a tree of uncreated widgets: messages handed to
// the window procedure as the pump does.
class WindowDispatchTest : public testing::Test
{
protected:
    // Window coordinates for the tests: Back covers 0,0 to 400,400 and Front 300,300 to 500,500,
    // so they overlap in a 100 unit square. Button starts at 10,10 and Inner at 320,320, which is
    // 20,20 inside Front. Front is inserted after Back and therefore lies in front of it.
    void SetUp() override
    {
        // The message queue outlives a single test, so it is emptied before and after each one.
        // Otherwise a left-over close or timer message would show up in the next test.
        Platform::ClearWindowMessages();
        Window.SetRect(0, 0, 1024, 768);
        Back = new GProbeForm(&Events, "back", 0, 0, 400, 400);
        Window.InsertChild(Back);
        Button = new GProbe(&Events, "button", 10, 10, 100, 30);
        Back->InsertChild(Button);
        Front = new GProbeForm(&Events, "front", 300, 300, 200, 200);
        Window.InsertChild(Front);
        Inner = new GProbe(&Events, "inner", 20, 20, 50, 50);
        Front->InsertChild(Inner);
    }
    void TearDown() override
    {
        // A test may delete Front itself and must then set the pointer to null. Deleting a form
        // takes its children along, so Button and Inner are not deleted here.
        if (Front != nullptr)
        {
            Window.RemoveChild(Front);
            delete Front;
        }
        Window.RemoveChild(Back);
        delete Back;
        Platform::ClearWindowMessages();
    }

    // Packs a point in window coordinates into the message parameter and calls the window
    // procedure directly, so the effect is complete when this returns.
    void Send(uint32 message, int x, int y, uint64 wParam = 0)
    {
        Window.WindowProc(message, wParam, Platform::MakeLParam(x, y));
    }
    // Builds the key parameter: a repeat count of 1 in the low word and the scan code from bit 16
    // up. The shift binds tighter than the "or". A scan code such as 0x148 also sets bit 24, the
    // extended key bit.
    void Key(uint32 message, uint32 key, int scan)
    {
        Window.WindowProc(message, key, int64(1 | scan << 16));
    }

    // Declared before the window and so destroyed after it, because the probes hold a pointer to
    // this log and write to it.
    Lines Events;
    GWindow Window;
    GProbeForm* Back = nullptr;
    GProbe* Button = nullptr;
    GProbeForm* Front = nullptr;
    GProbe* Inner = nullptr;
};

TEST_F(WindowDispatchTest, HoverSearchDescendsFrontMostFirstWithLocalPoints)
{
    struct Case
    {
        int X, Y;
        const char* Hover;
        int LocalX, LocalY;
    };
    // Local points are the window point minus the origins on the way down. For 330,330 that is
    // 30,30 in Front and 10,10 in Inner. At 320,380 the point in Front is 20,80, below Inner's
    // last row at 69, so Front itself is hit.
    const Case cases[] = {
        {15, 12, "button", 5, 2},   {450, 450, "front", 150, 150}, {330, 330, "inner", 10, 10},
        {200, 200, "back", 200, 200}, {900, 700, "window", 900, 700},
        // The overlap of both forms: the one inserted last is in front.
        {320, 380, "front", 20, 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Hover);
        Send(Platform::MsgMouseMove, c.X, c.Y);
        GWidget* expected = std::string(c.Hover) == "button"  ? static_cast<GWidget*>(Button)
                            : std::string(c.Hover) == "front" ? static_cast<GWidget*>(Front)
                            : std::string(c.Hover) == "inner" ? static_cast<GWidget*>(Inner)
                            : std::string(c.Hover) == "back"  ? static_cast<GWidget*>(Back)
                                                               : static_cast<GWidget*>(&Window);
        EXPECT_EQ(Window.GetHoverWidget(), expected);
        int x, y;
        Window.GetHoverPoint(x, y);
        EXPECT_EQ(x, c.LocalX);
        EXPECT_EQ(y, c.LocalY);
    }
    // Hidden and disabled widgets are passed through.
    Inner->Show(false);
    Send(Platform::MsgMouseMove, 330, 330);
    EXPECT_EQ(Window.GetHoverWidget(), Front);
    Inner->Show(true);
    // Made visible again first, so that being disabled is the only reason left for the search to
    // pass it by.
    Inner->Enable(false);
    Send(Platform::MsgMouseMove, 330, 330);
    EXPECT_EQ(Window.GetHoverWidget(), Front);
}

TEST_F(WindowDispatchTest, EnterLeaveAndButtonsReachTheHoveredWidget)
{
    Send(Platform::MsgMouseMove, 15, 12);
    Send(Platform::MsgLButtonDown, 16, 13);
    Send(Platform::MsgRButtonUp, 16, 13);
    // This one move crosses from one form to the other. The old widget gets its leave before the
    // new one gets its enter, and the move itself comes last.
    Send(Platform::MsgMouseMove, 330, 330);
    EXPECT_EQ(Events, (std::vector<std::string>{"button: enter", "button: move 5,2", "button: down 0 6,3",
                                             "button: up 2 6,3", "button: leave", "inner: enter",
                                             "inner: move 10,10"}));
}

TEST_F(WindowDispatchTest, CaptureKeepsTheMouseOutsideTheWidget)
{
    Send(Platform::MsgMouseMove, 15, 12);
    Button->SetCapture();
    EXPECT_TRUE(Button->HasCapture());
    Events.clear();
    Send(Platform::MsgMouseMove, 800, 5);
    Send(Platform::MsgLButtonUp, 2, 600);
    // Captured points are still relative to the button at 10,10 and may lie outside it: 800 - 10 =
    // 790 and 5 - 10 = -5, then 2 - 10 = -8 and 600 - 10 = 590.
    EXPECT_EQ(Events, (std::vector<std::string>{"button: move 790,-5", "button: up 0 -8,590"}));
    // Hiding the holder gives the capture up; so does disabling it.
    Button->Show(false);
    EXPECT_EQ(Window.GetCaptureWidget(), nullptr);
    Button->Show(true);
    Button->SetCapture();
    Button->Enable(false);
    EXPECT_EQ(Window.GetCaptureWidget(), nullptr);
}

TEST_F(WindowDispatchTest, ShowWithTheSameValueChangesNothingButEnableAlwaysRefreshes)
{
    Send(Platform::MsgMouseMove, 15, 12);
    Events.clear();
    Button->Show(true);
    EXPECT_EQ(Events, (std::vector<std::string>{}));
    // Enabling an enabled widget still marks it dirty and repeats the last mouse point to the
    // hovered widget. That is why a move appears in the log although no mouse message was sent.
    Button->Enable(true);
    EXPECT_TRUE(Button->IsDirty());
    EXPECT_EQ(Events, (std::vector<std::string>{"button: move 5,2"}));
}

TEST_F(WindowDispatchTest, AModalFormConfinesTheMouseToItself)
{
    // The second argument chooses the low modal place when true and the modal one when false.
    Window.SetFormModal(Front, false);
    // A click on the button behind reaches the modal form itself, with the
    // point in its coordinates.
    Send(Platform::MsgLButtonDown, 15, 12);
    EXPECT_EQ(Window.GetHoverWidget(), Front);
    // Front starts at 300,300, so the click at 15,12 becomes 15 - 300 = -285 and 12 - 300 = -288.
    // A modal form has to cope with points outside its own rectangle.
    EXPECT_EQ(Events.back(), "front: down 0 -285,-288");
    Send(Platform::MsgMouseMove, 330, 330);
    EXPECT_EQ(Window.GetHoverWidget(), Inner);
    Window.UnsetFormModal(Front);
    Send(Platform::MsgMouseMove, 15, 12);
    EXPECT_EQ(Window.GetHoverWidget(), Button);
}

TEST_F(WindowDispatchTest, LowModalFormWaitsHiddenAndTakesOverWhenTheModalOneGoes)
{
    Window.SetFormModal(Front, false);
    Window.SetFormModal(Back, true);
    EXPECT_FALSE(Back->IsVisible());
    EXPECT_EQ(Window.GetModalForm(), Front);
    EXPECT_EQ(Window.GetLowModalForm(), Back);
    Window.UnsetFormModal(Front);
    EXPECT_TRUE(Back->IsVisible());
    // The promoted form now holds both places at once, so one UnsetFormModal call for it has to
    // clear both.
    EXPECT_EQ(Window.GetModalForm(), Back);
    EXPECT_EQ(Window.GetLowModalForm(), Back);
    Window.UnsetFormModal(Back);
    EXPECT_EQ(Window.GetModalForm(), nullptr);
    EXPECT_EQ(Window.GetLowModalForm(), nullptr);

    // A waiting form may leave on its own; the modal one stays.
    Window.SetFormModal(Front, false);
    Window.SetFormModal(Back, true);
    Window.UnsetFormModal(Back);
    EXPECT_EQ(Window.GetModalForm(), Front);
    EXPECT_EQ(Window.GetLowModalForm(), nullptr);
    Window.UnsetFormModal(Front);
}

// The checks that die change nothing in this process. Only the plain calls between them move the
// window on: no modal form, then Front, then Front with Back waiting, then Back promoted. The
// expected texts are regular expressions, hence the escaped full stops.
TEST_F(WindowDispatchTest, ModalStatesStopOnMisuse)
{
    GForm* other = new GForm();
    Window.InsertChild(other);
    EXPECT_DEATH(Window.UnsetFormModal(Front), "This widget wasn't modal\\.");
    Window.SetFormModal(Front, false);
    EXPECT_DEATH(Window.SetFormModal(Back, false), "There can be only one modal widget\\.");
    EXPECT_DEATH(Window.UnsetFormModal(Back), "This widget wasn't modal\\.");
    Window.SetFormModal(Back, true);
    EXPECT_DEATH(Window.SetFormModal(other, true), "There can be only one low modal widget\\.");
    EXPECT_DEATH(Window.SetFormModal(other, false), "There can be only one modal widget\\.");
    EXPECT_DEATH(Window.UnsetFormModal(other), "This widget wasn't modal\\.");
    Window.UnsetFormModal(Front);
    // Promoted: the form is both modal and low-modal.
    EXPECT_DEATH(Window.SetFormModal(other, true), "There can be only one low modal widget\\.");
    EXPECT_DEATH(Window.SetFormModal(other, false), "There can be only one modal widget\\.");
    Window.UnsetFormModal(Back);
    // TearDown deals with Front and Back only, so this extra form is removed and deleted here.
    Window.RemoveChild(other);
    delete other;
}

TEST_F(WindowDispatchTest, WheelStepsTruncateTowardZeroAndClimbToTheParents)
{
    Send(Platform::MsgMouseMove, 330, 330);
    Events.clear();
    // A wheel step is 120 units, so -240, 60 and 360 give -2, 0 and 3. The 60 is still delivered,
    // with zero steps. The delta sits in the upper half of the low 32 bits, and the cast to uint16
    // keeps a negative value from filling the bits above. The point parameter is 0, yet 10,10
    // arrives: it comes from the last mouse move.
    for (int delta : {-240, 60, 360})
        Window.WindowProc(Platform::MsgMouseWheel, uint64(uint16(int16(delta))) << 16, 0);
    EXPECT_EQ(Events, (std::vector<std::string>{"inner: wheel -2 10,10", "inner: wheel 0 10,10",
                                             "inner: wheel 3 10,10"}));
    // The base widget hands the wheel to its parent with the point moved.
    GWidget leaf;
    leaf.SetRect(5, 5, 10, 10);
    Inner->InsertChild(&leaf);
    // The leaf starts at 325,325 in the window, so the point in it is 2,3. Its parent receives 2 +
    // 5 and 3 + 5, which is 7,8.
    Send(Platform::MsgMouseMove, 327, 328);
    EXPECT_EQ(Window.GetHoverWidget(), &leaf);
    Events.clear();
    Window.WindowProc(Platform::MsgMouseWheel, uint64(uint16(int16(-120))) << 16, 0);
    EXPECT_EQ(Events, (std::vector<std::string>{"inner: wheel -1 7,8"}));
    Inner->RemoveChild(&leaf);
}

TEST_F(WindowDispatchTest, AMovedWindowKeepsNegativePositionsOnBothAxes)
{
    // A window dragged past the desktop's left or top edge.
    const struct
    {
        // Both coordinates travel as signed 16-bit halves of one parameter. Without sign extension
        // -20 would arrive as 65516. The last two cases are the ends of that range.
        int X, Y;
    } cases[] = {{-20, 15}, {15, -20}, {-32768, -1}, {32767, 0}};
    for (const auto& c : cases)
    {
        Send(Platform::MsgMove, c.X, c.Y);
        EXPECT_EQ(Window.GetX(), c.X);
        EXPECT_EQ(Window.GetY(), c.Y);
    }
}

TEST_F(WindowDispatchTest, KeysGoToTheKeyFocusFormOnlyAndAltF4IsTheSystems)
{
    // No form has the key focus yet, so the key and the character are both dropped.
    Key(Platform::MsgKeyDown, 'A', 0x1E);
    Window.WindowProc(Platform::MsgChar, 'a', 1);
    EXPECT_EQ(Events, (std::vector<std::string>{}));

    Window.SetFocusForm(Front);
    Key(Platform::MsgKeyDown, Platform::VkF4, 0x3E);
    EXPECT_EQ(Events, (std::vector<std::string>{"front: key 115 62"}));
    Events.clear();
    // Alt+F4 arrives as a system key. The window does not tell the form but posts a close message
    // to the queue, which the test takes out again below.
    Key(Platform::MsgSysKeyDown, Platform::VkF4, 0x3E);
    EXPECT_EQ(Events, (std::vector<std::string>{}));
    Platform::GWindowMessage message;
    ASSERT_TRUE(Platform::PeekWindowMessage(message));
    EXPECT_EQ(message.Message, Platform::MsgClose);
    // The extended bit stays with the scan code.
    Key(Platform::MsgKeyDown, Platform::VkUp, 0x148);
    EXPECT_EQ(Events, (std::vector<std::string>{"front: key 38 328"}));
}

TEST_F(WindowDispatchTest, TimersFireByIdAndDieWithTheirWidget)
{
    // Time moves only when the test advances this clock, so the periods are exact and nothing
    // waits.
    FakeCounter clock;
    const int first = Window.SetTimer(Button, 200);
    const int second = Window.SetTimer(Inner, 500);
    EXPECT_NE(first, second);
    // Expired timers come out of the queue as messages, so nothing reaches a widget until the
    // queue is run empty.
    auto pump = [this]
    {
        Platform::GWindowMessage message;
        while (Platform::PeekWindowMessage(message))
            Window.WindowProc(message.Message, message.WParam, message.LParam);
    };
    clock.AdvanceMs(200);
    pump();
    EXPECT_EQ(Events, (std::vector<std::string>{"button: timer " + std::to_string(first)}));
    Events.clear();
    delete Inner;
    Inner = nullptr;
    // This brings the clock to 700 ms. The first timer has passed both 400 and 600 but fires once,
    // so missed periods are not made up. The second was due at 500 and went with its widget.
    clock.AdvanceMs(500);
    pump();
    EXPECT_EQ(Events, (std::vector<std::string>{"button: timer " + std::to_string(first)}));
    // Ids that are not a running timer are dropped.
    Window.KillTimer(second);
    Window.WindowProc(Platform::MsgTimer, uint64(second), 0);
    Window.WindowProc(Platform::MsgTimer, 999, 0);
    Events.clear();
    Window.KillTimer(first);
    clock.AdvanceMs(500);
    pump();
    EXPECT_EQ(Events, (std::vector<std::string>{}));
}

// A form taken out of the tree and deleted afterwards (as owners may do)
// leaves the window holding nothing of it: its timer does not fire into
// freed memory, and hover and capture let go of it.
TEST_F(WindowDispatchTest, WidgetsDeletedOutsideTheTreeAreForgotten)
{
    FakeCounter clock;
    Send(Platform::MsgMouseMove, 330, 330);
    // Keeps the address for comparing after the widget is gone. It must not be dereferenced from
    // then on.
    const GWidget* inner = Inner;
    ASSERT_EQ(Window.GetHoverWidget(), inner);
    Inner->SetCapture();
    ASSERT_EQ(Window.GetCaptureWidget(), inner);
    Window.SetTimer(Inner, 100);
    // Front leaves the tree first, so at the time of the delete its widgets have no path up to the
    // window any more.
    Window.RemoveChild(Front);
    delete Front;
    Front = nullptr;
    Inner = nullptr;
    EXPECT_NE(Window.GetHoverWidget(), inner);
    EXPECT_EQ(Window.GetCaptureWidget(), nullptr);
    Events.clear();
    clock.AdvanceMs(500);
    Platform::GWindowMessage message;
    while (Platform::PeekWindowMessage(message))
        Window.WindowProc(message.Message, message.WParam, message.LParam);
    EXPECT_EQ(Events, (std::vector<std::string>{}));
}

TEST_F(WindowDispatchTest, DestroyingTheHoverWidgetMovesTheHoverWithoutALeave)
{
    Send(Platform::MsgMouseMove, 330, 330);
    Events.clear();
    delete Inner;
    Inner = nullptr;
    // The hover moves to what now lies under the mouse, but neither a leave for the old widget nor
    // an enter for Front is logged.
    EXPECT_EQ(Window.GetHoverWidget(), Front);
    EXPECT_EQ(Events, (std::vector<std::string>{}));
}

TEST_F(WindowDispatchTest, ReferenceSizeFollowsTheAspect)
{
    struct Case
    {
        int W, H, RefW, RefH;
    };
    // Wide windows keep 768 units of height and narrow ones 1024 of width, with the other side
    // truncated: 768 * 1280 / 720 = 1365 and 1024 * 1024 / 1280 = 819. Shapes close to 4:3 are
    // taken as exactly 4:3, so 1335x1000 gives 1024 and not 1025. A height of 0 falls back to
    // 1024x768 instead of dividing by it.
    const Case cases[] = {
        {1280, 720, 1365, 768}, {1280, 1024, 1024, 819}, {1024, 768, 1024, 768},
        {1152, 864, 1024, 768}, {1331, 1000, 1024, 768}, {1335, 1000, 1024, 768},
        {1920, 1200, 1228, 768}, {800, 0, 1024, 768},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        Window.UpdateReferenceSize(c.W, c.H);
        int w, h;
        Window.GetReferenceSize(w, h);
        EXPECT_EQ(w, c.RefW);
        EXPECT_EQ(h, c.RefH);
    }
}

TEST_F(WindowDispatchTest, ClientPixelsMapToReferenceUnitsTruncating)
{
    // The mapping scales by the reference size over the client size, so both are set. The results
    // are cut, not rounded: 640 * 1365 / 1280 is 682.5 and gives 682, and 1279 gives 1363 from
    // 1363.9.
    Window.SetRect(0, 0, 1280, 720);
    Window.UpdateReferenceSize(1280, 720);
    int x, y;
    Window.ClientToReference(640, 360, x, y);
    EXPECT_EQ(x, 682);
    EXPECT_EQ(y, 384);
    Window.ClientToReference(1279, 719, x, y);
    EXPECT_EQ(x, 1363);
    EXPECT_EQ(y, 766);
}
