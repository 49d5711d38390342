#include <gtest/gtest.h>

#include <vector>

#include "platform/Events.h"
#include "support/FakeCounter.h"

namespace
{
using Platform::GInputEvent;
using Platform::GWindowMessage;

std::vector<GWindowMessage> Drain()
{
    std::vector<GWindowMessage> messages;
    GWindowMessage message;
    while (Platform::PeekWindowMessage(message))
        messages.push_back(message);
    return messages;
}

class EventsTest : public testing::Test
{
protected:
    void SetUp() override { Platform::ClearWindowMessages(); }
    void TearDown() override { Platform::ClearWindowMessages(); }

    std::vector<GWindowMessage> Inject(const GInputEvent& event)
    {
        EXPECT_TRUE(Platform::InjectInput(nullptr, event));
        return Drain();
    }
};

GInputEvent Key(GInputEvent::Kind kind, int scan, uint8 modifiers = 0)
{
    GInputEvent event;
    event.Type = kind;
    event.ScanCode = scan;
    event.Modifiers = modifiers;
    return event;
}
} // namespace

TEST_F(EventsTest, KeysBecomeKeyMessagesWithScanCodeInLParam)
{
    struct Case
    {
        int Scan;
        uint8 Modifiers;
        bool Down;
        uint32 Message;
        uint32 Vk;
    };
    const Case cases[] = {
        {0x1E, 0, true, Platform::MsgKeyDown, 'A'},
        {0x1E, 0, false, Platform::MsgKeyUp, 'A'},
        {0x3E, 0, true, Platform::MsgKeyDown, Platform::VkF4},
        {0x3E, 4, true, Platform::MsgSysKeyDown, Platform::VkF4},
        {0x3E, 4, false, Platform::MsgSysKeyUp, Platform::VkF4},
        {0x148, 0, true, Platform::MsgKeyDown, Platform::VkUp},
        {0x11C, 0, true, Platform::MsgKeyDown, Platform::VkReturn},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Scan);
        const auto messages =
            Inject(Key(c.Down ? GInputEvent::Kind::KeyDown : GInputEvent::Kind::KeyUp, c.Scan, c.Modifiers));
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages[0].Message, c.Message);
        EXPECT_EQ(messages[0].WParam, c.Vk);
        // The toolkit reads the scan code with its extended bit this way.
        EXPECT_EQ((messages[0].LParam >> 16) & 0x1FF, c.Scan);
    }
}

TEST_F(EventsTest, ControlKeysAlsoGiveCharactersAndTextGivesUtf16Units)
{
    auto messages = Inject(Key(GInputEvent::Kind::KeyDown, 0x0F));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Message, Platform::MsgChar);
    EXPECT_EQ(messages[1].WParam, uint64(Platform::VkTab));

    GInputEvent text;
    text.Type = GInputEvent::Kind::Text;
    text.Text = "a\xC3\xA9\xF0\x9F\x98\x80"; // a, e-acute, one character outside the basic plane
    messages = Inject(text);
    ASSERT_EQ(messages.size(), 4u);
    const uint64 expected[] = {0x61, 0xE9, 0xD83D, 0xDE00};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(messages[i].Message, Platform::MsgChar);
        EXPECT_EQ(messages[i].WParam, expected[i]);
    }
}

TEST_F(EventsTest, MouseMessagesPackSignedPositionsAndWheelDeltas)
{
    GInputEvent move;
    move.Type = GInputEvent::Kind::MouseMove;
    move.X = -5;
    move.Y = 700;
    auto messages = Inject(move);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Message, Platform::MsgMouseMove);
    EXPECT_EQ(Platform::LowWordSigned(messages[0].LParam), -5);
    EXPECT_EQ(Platform::HighWordSigned(messages[0].LParam), 700);

    const uint32 downs[] = {Platform::MsgLButtonDown, Platform::MsgMButtonDown, Platform::MsgRButtonDown};
    const uint32 ups[] = {Platform::MsgLButtonUp, Platform::MsgMButtonUp, Platform::MsgRButtonUp};
    for (int button = 0; button < 3; ++button)
    {
        GInputEvent press;
        press.Type = GInputEvent::Kind::ButtonDown;
        press.Button = button;
        press.X = 10;
        press.Y = 20;
        messages = Inject(press);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Message, downs[button]);
        press.Type = GInputEvent::Kind::ButtonUp;
        messages = Inject(press);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Message, ups[button]);
    }

    // The wheel's message carries the pointer of its own event (the last
    // move went to -5, 700), off the window's left edge too.
    for (int delta : {-240, 60, 120})
    {
        GInputEvent wheel;
        wheel.Type = GInputEvent::Kind::Wheel;
        wheel.WheelDelta = delta;
        wheel.X = delta / 10;
        wheel.Y = 33;
        messages = Inject(wheel);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Message, Platform::MsgMouseWheel);
        EXPECT_EQ(Platform::HighWordSigned(int64(messages[0].WParam)), delta);
        EXPECT_EQ(Platform::LowWordSigned(messages[0].LParam), delta / 10);
        EXPECT_EQ(Platform::HighWordSigned(messages[0].LParam), 33);
    }
}

TEST_F(EventsTest, AltF4IsClosedByTheDefaultProcedureOnly)
{
    GWindowMessage altF4{nullptr, Platform::MsgSysKeyDown, Platform::VkF4, 0};
    Platform::DefaultWindowProc(altF4);
    auto messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Message, Platform::MsgClose);

    GWindowMessage f4{nullptr, Platform::MsgKeyDown, Platform::VkF4, 0};
    Platform::DefaultWindowProc(f4);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(EventsTest, TimersFireByIdAfterTheirIntervalAndStopWhenKilled)
{
    FakeCounter clock;
    void* window = reinterpret_cast<void*>(0x10);
    Platform::SetWindowTimer(window, 3, 200);
    Platform::SetWindowTimer(window, 5, 70);
    EXPECT_TRUE(Drain().empty());
    clock.AdvanceMs(70);
    auto messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Message, Platform::MsgTimer);
    EXPECT_EQ(messages[0].WParam, 5u);
    EXPECT_EQ(messages[0].Window, window);
    // A long stall gives one message per timer, not one per missed interval.
    clock.AdvanceMs(1000);
    messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    Platform::KillWindowTimer(window, 3);
    Platform::KillWindowTimer(window, 99);
    clock.AdvanceMs(1000);
    messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].WParam, 5u);
}

TEST_F(EventsTest, PostedMessagesComeBeforeInput)
{
    GInputEvent move;
    move.Type = GInputEvent::Kind::MouseMove;
    ASSERT_TRUE(Platform::InjectInput(nullptr, move));
    Platform::PostWindowMessage(nullptr, Platform::MsgClose, 0, 0);
    const auto messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Message, Platform::MsgClose);
    EXPECT_EQ(messages[1].Message, Platform::MsgMouseMove);
}

TEST(KeyNamesTest, NamesWithoutLeftOrRight)
{
    EXPECT_EQ(Platform::GetKeyName(Platform::ScanShift), u"Shift");
    EXPECT_EQ(Platform::GetKeyName(0x36), u"Shift");
    EXPECT_EQ(Platform::GetKeyName(Platform::ScanControl), u"Ctrl");
    EXPECT_EQ(Platform::GetKeyName(0x11D), u"Ctrl");
    EXPECT_EQ(Platform::GetKeyName(Platform::ScanAlt), u"Alt");
    EXPECT_EQ(Platform::GetKeyName(0x3E), u"F4");
    EXPECT_EQ(Platform::GetKeyName(0x1E), u"A");
    EXPECT_EQ(Platform::GetKeyName(0x7F), u"");
}
