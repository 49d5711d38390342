/*
 * Turns SDL events into messages in the Windows style and hands them out one at a time, next to
 * posted messages and timers. PeekWindowMessage serves posted messages first, then input, then a
 * due timer; it polls SDL when the input queue is empty, and Translate appends the resulting
 * messages. InjectInput pushes made-up events into SDL's own queue, so they take the same path as
 * real ones. All of this shares one queue object without a lock, so the calls belong on a single
 * thread. The remaining functions manage SDL windows, the pointer and the desktop size, and
 * destroying a window also removes its queued messages and timers.
 */
#include "platform/Events.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/WindowDetail.h"

namespace Platform
{
namespace
{
// One key: SDL's scan code, the set-1 scan code (0x100: extended), the
// virtual key and the system's name of the key.
struct GKeyEntry
{
    SDL_Scancode Sdl;
    int Scan;
    // Not unique: the left and right Ctrl, Shift and Alt keys share a virtual key, as do Enter and
    // keypad Enter. Lookups therefore go by Sdl or Scan.
    uint32 Vk;
    const char16_t* Name;
};

// clang-format off
const GKeyEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, VkEscape, u"Esc"},
    {SDL_SCANCODE_1, 0x02, '1', u"1"}, {SDL_SCANCODE_2, 0x03, '2', u"2"}, {SDL_SCANCODE_3, 0x04, '3', u"3"},
    {SDL_SCANCODE_4, 0x05, '4', u"4"}, {SDL_SCANCODE_5, 0x06, '5', u"5"}, {SDL_SCANCODE_6, 0x07, '6', u"6"},
    {SDL_SCANCODE_7, 0x08, '7', u"7"}, {SDL_SCANCODE_8, 0x09, '8', u"8"}, {SDL_SCANCODE_9, 0x0A, '9', u"9"},
    {SDL_SCANCODE_0, 0x0B, '0', u"0"},
    {SDL_SCANCODE_MINUS, 0x0C, 0xBD, u"-"}, {SDL_SCANCODE_EQUALS, 0x0D, 0xBB, u"="},
    {SDL_SCANCODE_BACKSPACE, 0x0E, VkBack, u"Backspace"}, {SDL_SCANCODE_TAB, 0x0F, VkTab, u"Tab"},
    {SDL_SCANCODE_Q, 0x10, 'Q', u"Q"}, {SDL_SCANCODE_W, 0x11, 'W', u"W"}, {SDL_SCANCODE_E, 0x12, 'E', u"E"},
    {SDL_SCANCODE_R, 0x13, 'R', u"R"}, {SDL_SCANCODE_T, 0x14, 'T', u"T"}, {SDL_SCANCODE_Y, 0x15, 'Y', u"Y"},
    {SDL_SCANCODE_U, 0x16, 'U', u"U"}, {SDL_SCANCODE_I, 0x17, 'I', u"I"}, {SDL_SCANCODE_O, 0x18, 'O', u"O"},
    {SDL_SCANCODE_P, 0x19, 'P', u"P"}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB, u"["},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD, u"]"}, {SDL_SCANCODE_RETURN, 0x1C, VkReturn, u"Enter"},
    {SDL_SCANCODE_LCTRL, 0x1D, VkControl, u"Ctrl"},
    {SDL_SCANCODE_A, 0x1E, 'A', u"A"}, {SDL_SCANCODE_S, 0x1F, 'S', u"S"}, {SDL_SCANCODE_D, 0x20, 'D', u"D"},
    {SDL_SCANCODE_F, 0x21, 'F', u"F"}, {SDL_SCANCODE_G, 0x22, 'G', u"G"}, {SDL_SCANCODE_H, 0x23, 'H', u"H"},
    {SDL_SCANCODE_J, 0x24, 'J', u"J"}, {SDL_SCANCODE_K, 0x25, 'K', u"K"}, {SDL_SCANCODE_L, 0x26, 'L', u"L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA, u";"}, {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE, u"'"},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0, u"`"}, {SDL_SCANCODE_LSHIFT, 0x2A, VkShift, u"Shift"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC, u"\\"},
    {SDL_SCANCODE_Z, 0x2C, 'Z', u"Z"}, {SDL_SCANCODE_X, 0x2D, 'X', u"X"}, {SDL_SCANCODE_C, 0x2E, 'C', u"C"},
    {SDL_SCANCODE_V, 0x2F, 'V', u"V"}, {SDL_SCANCODE_B, 0x30, 'B', u"B"}, {SDL_SCANCODE_N, 0x31, 'N', u"N"},
    {SDL_SCANCODE_M, 0x32, 'M', u"M"}, {SDL_SCANCODE_COMMA, 0x33, 0xBC, u","},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE, u"."}, {SDL_SCANCODE_SLASH, 0x35, 0xBF, u"/"},
    {SDL_SCANCODE_RSHIFT, 0x36, VkShift, u"Shift"}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A, u"Num *"},
    {SDL_SCANCODE_LALT, 0x38, VkMenu, u"Alt"}, {SDL_SCANCODE_SPACE, 0x39, VkSpace, u"Space"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14, u"Caps Lock"},
    {SDL_SCANCODE_F1, 0x3B, 0x70, u"F1"}, {SDL_SCANCODE_F2, 0x3C, 0x71, u"F2"},
    {SDL_SCANCODE_F3, 0x3D, 0x72, u"F3"}, {SDL_SCANCODE_F4, 0x3E, 0x73, u"F4"},
    {SDL_SCANCODE_F5, 0x3F, 0x74, u"F5"}, {SDL_SCANCODE_F6, 0x40, 0x75, u"F6"},
    {SDL_SCANCODE_F7, 0x41, 0x76, u"F7"}, {SDL_SCANCODE_F8, 0x42, 0x77, u"F8"},
    {SDL_SCANCODE_F9, 0x43, 0x78, u"F9"}, {SDL_SCANCODE_F10, 0x44, 0x79, u"F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145, 0x90, u"Num Lock"}, {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91, u"Scroll Lock"},
    {SDL_SCANCODE_KP_7, 0x47, 0x67, u"Num 7"}, {SDL_SCANCODE_KP_8, 0x48, 0x68, u"Num 8"},
    {SDL_SCANCODE_KP_9, 0x49, 0x69, u"Num 9"}, {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D, u"Num -"},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64, u"Num 4"}, {SDL_SCANCODE_KP_5, 0x4C, 0x65, u"Num 5"},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66, u"Num 6"}, {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B, u"Num +"},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61, u"Num 1"}, {SDL_SCANCODE_KP_2, 0x50, 0x62, u"Num 2"},
    {SDL_SCANCODE_KP_3, 0x51, 0x63, u"Num 3"}, {SDL_SCANCODE_KP_0, 0x52, 0x60, u"Num 0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E, u"Num Del"},
    {SDL_SCANCODE_F11, 0x57, 0x7A, u"F11"}, {SDL_SCANCODE_F12, 0x58, 0x7B, u"F12"},
    {SDL_SCANCODE_KP_ENTER, 0x11C, VkReturn, u"Num Enter"}, {SDL_SCANCODE_RCTRL, 0x11D, VkControl, u"Ctrl"},
    {SDL_SCANCODE_KP_DIVIDE, 0x135, 0x6F, u"Num /"}, {SDL_SCANCODE_PRINTSCREEN, 0x137, 0x2C, u"Prnt Scrn"},
    {SDL_SCANCODE_RALT, 0x138, VkMenu, u"Alt"}, {SDL_SCANCODE_PAUSE, 0x45, 0x13, u"Pause"},
    {SDL_SCANCODE_HOME, 0x147, VkHome, u"Home"}, {SDL_SCANCODE_UP, 0x148, VkUp, u"Up"},
    {SDL_SCANCODE_PAGEUP, 0x149, VkPrior, u"Page Up"}, {SDL_SCANCODE_LEFT, 0x14B, VkLeft, u"Left"},
    {SDL_SCANCODE_RIGHT, 0x14D, VkRight, u"Right"}, {SDL_SCANCODE_END, 0x14F, VkEnd, u"End"},
    {SDL_SCANCODE_DOWN, 0x150, VkDown, u"Down"}, {SDL_SCANCODE_PAGEDOWN, 0x151, VkNext, u"Page Down"},
    {SDL_SCANCODE_INSERT, 0x152, VkInsert, u"Insert"}, {SDL_SCANCODE_DELETE, 0x153, VkDelete, u"Delete"},
    {SDL_SCANCODE_LGUI, 0x15B, 0x5B, u"Left Windows"}, {SDL_SCANCODE_RGUI, 0x15C, 0x5C, u"Right Windows"},
    {SDL_SCANCODE_APPLICATION, 0x15D, 0x5D, u"Application"},
};
// clang-format on

const GKeyEntry* KeyBySdl(SDL_Scancode code)
{
    // A key missing from the table gives null, and Translate then drops its event without a
    // message.
    for (const GKeyEntry& key : kKeys)
        if (key.Sdl == code)
            return &key;
    return nullptr;
}

// The scan code must include the extended bit: 0x1C finds Enter and 0x11C finds keypad Enter.
const GKeyEntry* KeyByScan(int scan)
{
    for (const GKeyEntry& key : kKeys)
        if (key.Scan == scan)
            return &key;
    return nullptr;
}

// A timer is identified by its window and Id together, so two windows may use the same Id.
struct GTimer
{
    GWindowHandle Window;
    uint32 Id;
    // Counted in ticks of QueryCounter, not milliseconds; SetWindowTimer converts and keeps it at
    // 1 or more.
    int64 IntervalTicks;
    int64 Due;
};

// Posted and Input are separate so that a posted message overtakes input that is already waiting.
struct GQueue
{
    std::deque<GWindowMessage> Posted;
    std::deque<GWindowMessage> Input;
    std::vector<GTimer> Timers;
};

// The queue is built on first use, so it does not depend on the order in which static objects are
// initialised.
GQueue& Queue()
{
    static GQueue queue;
    return queue;
}

// Returns the current tick count and, on request, the ticks per second. The rate falls back to
// 1000 when it cannot be read or is not positive, so interval arithmetic never sees a zero or
// negative rate.
int64 Now(int64* frequency = nullptr)
{
    int64 ticks = 0;
    int64 perSecond = 1;
    if (!QueryCounterFrequency(perSecond) || perSecond <= 0)
        perSecond = 1000;
    QueryCounter(ticks);
    if (frequency != nullptr)
        *frequency = perSecond;
    return ticks;
}

// Starts SDL's event subsystem on demand for InjectInput. PeekWindowMessage does not start it and
// merely skips polling while it is down.
bool EnsureEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
        return true;
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

// SDL answers null for an id that no longer names a window, so a late event yields a message with
// a null window instead of a stale handle.
GWindowHandle WindowOf(Uint32 windowId)
{
    return SDL_GetWindowFromID(windowId);
}

// Key messages carry the repeat count 1, the scan code with its extended
// bit in bits 16-24, the Alt state in bit 29 and, for a release, the
// previous-state and transition bits.
int64 KeyLParam(int scan, bool alt, bool up)
{
    // Pressing right Ctrl, scan 0x11D, gives 0x011D0001; its release gives 0xC11D0001. The value
    // is built unsigned, so bit 31 does not make the 64-bit result negative.
    uint32 value = 1u | uint32(scan & 0x1FF) << 16;
    if (alt)
        value |= 1u << 29;
    if (up)
        value |= 3u << 30;
    return int64(value);
}

// Appends to Input. Messages that must come ahead of input go through PostWindowMessage instead.
void Add(GWindowHandle window, uint32 message, uint64 wParam, int64 lParam)
{
    Queue().Input.push_back(GWindowMessage{window, message, wParam, lParam});
}

// The messages of one window-system event, appended to the input queue.
void Translate(const SDL_Event& event)
{
    // One event can yield no message, one, or several, so PeekWindowMessage keeps polling until
    // something reaches the queue.
    switch (event.type)
    {
    case SDL_QUIT:
        Add(nullptr, MsgQuit, 0, 0);
        break;
    case SDL_WINDOWEVENT:
    {
        GWindowHandle window = WindowOf(event.window.windowID);
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            Add(window, MsgClose, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            Add(window, MsgMove, 0, MakeLParam(event.window.data1, event.window.data2));
            break;
        // SDL reports this for size changes by the program as well as by the user. Its RESIZED
        // event accompanies the user's changes too, so handling both would send MsgSize twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Add(window, MsgSize, 0, MakeLParam(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Add(window, MsgActivate, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Add(window, MsgActivate, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Add(window, MsgPaint, 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const GKeyEntry* key = KeyBySdl(event.key.keysym.scancode);
        if (key == nullptr)
            break;
        const bool up = event.type == SDL_KEYUP;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        GWindowHandle window = WindowOf(event.key.windowID);
        // Keys pressed with Alt (and Alt itself, and F10) are system keys.
        const bool system = alt || key->Vk == VkMenu || key->Vk == 0x79;
        // Testing the key itself, besides the modifier state, keeps the release of Alt a system
        // message even when the state no longer shows Alt.
        const uint32 message = up ? (system ? MsgSysKeyUp : MsgKeyUp) : (system ? MsgSysKeyDown : MsgKeyDown);
        Add(window, message, key->Vk, KeyLParam(key->Scan, alt, up));
        // Control characters arrive as characters too; text arrives by
        // SDL's text events.
        if (!up && !alt && (event.key.keysym.mod & KMOD_CTRL) == 0)
        {
            // These four virtual keys have the same values as their control characters, so Vk
            // serves as the character code. The character follows its key-down message in the
            // queue.
            if (key->Vk == VkBack || key->Vk == VkTab || key->Vk == VkReturn || key->Vk == VkEscape)
                Add(window, MsgChar, key->Vk, KeyLParam(key->Scan, false, false));
        }
        break;
    }
    case SDL_TEXTINPUT:
    {
        GWindowHandle window = WindowOf(event.text.windowID);
        // The length includes the terminating zero, so the converted text ends in a 16-bit zero,
        // which stops the loop below. SDL allocates the result, and it must be released with
        // SDL_free.
        char* wide = SDL_iconv_string("UTF-16LE", "UTF-8", event.text.text, SDL_strlen(event.text.text) + 1);
        if (wide == nullptr)
            break;
        // Units are put together from bytes, low byte first, to match UTF-16LE on any host. A
        // character outside the 16-bit range arrives as two messages: U+1F600 sends 0xD83D, then
        // 0xDE00.
        for (const unsigned char* unit = reinterpret_cast<const unsigned char*>(wide);; unit += 2)
        {
            const uint32 value = uint32(unit[0]) | uint32(unit[1]) << 8;
            if (value == 0)
                break;
            // The lParam of 1 is a repeat count without a scan code, because the text event names
            // no key.
            Add(window, MsgChar, value, 1);
        }
        SDL_free(wide);
        break;
    }
    case SDL_MOUSEMOTION:
        // The wParam is 0 for motion and button messages, so a receiver cannot read held buttons
        // or modifiers from it.
        Add(WindowOf(event.motion.windowID), MsgMouseMove, 0, MakeLParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32 message = 0;
        // Buttons other than these three leave the switch without a message.
        if (event.button.button == SDL_BUTTON_LEFT)
            message = down ? MsgLButtonDown : MsgLButtonUp;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            message = down ? MsgMButtonDown : MsgMButtonUp;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message = down ? MsgRButtonDown : MsgRButtonUp;
        else
            break;
        Add(WindowOf(event.button.windowID), message, 0, MakeLParam(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        // The system's wheel message carries the delta (120 a notch) in the
        // high word of wParam and the pointer in lParam.
        float precise = event.wheel.preciseY;
        // A flipped wheel reports the opposite sign; negating it gives the same direction whatever
        // the system's scroll setting.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            precise = -precise;
        // Half a notch becomes 60. A delta of -120 is packed as 0xFF88 in bits 16 to 31; the cast
        // to uint16 keeps the sign from spreading into the upper bits of wParam.
        const int delta = int(std::lround(double(precise) * 120.0));
        // The pointer where the wheel turned, not where it is by now.
        Add(WindowOf(event.wheel.windowID), MsgMouseWheel, uint64(uint16(int16(delta))) << 16,
            MakeLParam(event.wheel.mouseX, event.wheel.mouseY));
        break;
    }
    default:
        break;
    }
}

// Yields at most one timer message per call, from the first due timer in the order of
// registration. The message is left untouched when none is due.
bool TakeDueTimer(GWindowMessage& message)
{
    std::vector<GTimer>& timers = Queue().Timers;
    if (timers.empty())
        return false;
    const int64 now = Now();
    for (GTimer& timer : timers)
    {
        if (now < timer.Due)
            continue;
        // The next due time counts from now, so missed periods are not made up. With an interval
        // of 10 and a due time of 100, a call at 135 gives one message and moves the due time to
        // 145.
        timer.Due = now + timer.IntervalTicks;
        message = GWindowMessage{timer.Window, MsgTimer, timer.Id, 0};
        return true;
    }
    return false;
}
} // namespace

// Removes the message it returns and never waits; on false the argument keeps its old contents.
bool PeekWindowMessage(GWindowMessage& message)
{
    GQueue& queue = Queue();
    if (!queue.Posted.empty())
    {
        message = queue.Posted.front();
        queue.Posted.pop_front();
        return true;
    }
    // Polling stops at the first event that yields messages. The rest of a longer text event stays
    // in Input for the following calls, before SDL is asked again.
    if (queue.Input.empty() && SDL_WasInit(SDL_INIT_EVENTS) != 0)
    {
        SDL_Event event;
        while (queue.Input.empty() && SDL_PollEvent(&event) != 0)
            Translate(event);
    }
    if (!queue.Input.empty())
    {
        message = queue.Input.front();
        queue.Input.pop_front();
        return true;
    }
    // Timers are looked at when nothing else is waiting, so a steady flow of messages delays them.
    return TakeDueTimer(message);
}

// The message is not handled here but by a later PeekWindowMessage, in posting order.
void PostWindowMessage(GWindowHandle window, uint32 message, uint64 wParam, int64 lParam)
{
    Queue().Posted.push_back(GWindowMessage{window, message, wParam, lParam});
}

// Alt+F4 arrives as a system key and becomes a close request, which the window's handler may still
// act on or ignore. F4 without Alt is an ordinary key message and has no effect here.
int64 DefaultWindowProc(const GWindowMessage& message)
{
    if (message.Message == MsgSysKeyDown && message.WParam == VkF4)
        PostWindowMessage(message.Window, MsgClose, 0, 0);
    return 0;
}

// Timers are dropped along with the messages, so a caller that still needs one must set it again.
void ClearWindowMessages()
{
    GQueue& queue = Queue();
    queue.Posted.clear();
    queue.Input.clear();
    queue.Timers.clear();
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
    {
        // Pumping first moves pending system events into SDL's queue, where the flush can reach
        // them; otherwise they would turn up at the next poll.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// Setting a timer that exists restarts it with the new interval, which keeps each window and id
// pair unique in the list.
void SetWindowTimer(GWindowHandle window, uint32 id, uint32 milliseconds)
{
    int64 frequency = 1;
    const int64 now = Now(&frequency);
    // At 10,000,000 ticks per second, 16 milliseconds become 160,000 ticks. The minimum of 1 keeps
    // the interval positive when the division gives 0.
    const int64 interval = std::max<int64>(1, int64(milliseconds) * frequency / 1000);
    for (GTimer& timer : Queue().Timers)
        if (timer.Window == window && timer.Id == id)
        {
            timer.IntervalTicks = interval;
            timer.Due = now + interval;
            return;
        }
    Queue().Timers.push_back(GTimer{window, id, interval, now + interval});
}

// Does nothing for an unknown pair. Timer messages are made when PeekWindowMessage asks for them
// and are not queued, so no message from this timer is left waiting.
void KillWindowTimer(GWindowHandle window, uint32 id)
{
    std::vector<GTimer>& timers = Queue().Timers;
    for (size_t i = 0; i < timers.size(); ++i)
        if (timers[i].Window == window && timers[i].Id == id)
        {
            timers.erase(timers.begin() + std::ptrdiff_t(i));
            return;
        }
}

// Expects the extended bit in the scan code, as KeyByScan does, and returns an empty string for a
// code outside the table.
std::u16string GetKeyName(int scanCode)
{
    const GKeyEntry* key = KeyByScan(scanCode);
    return key != nullptr ? std::u16string(key->Name) : std::u16string();
}

// Builds an SDL event and pushes it, so the message appears once PeekWindowMessage polls. An
// unknown scan code, overlong text or a bad button number returns false before anything is pushed.
bool InjectInput(GWindowHandle window, const GInputEvent& input)
{
    if (!EnsureEvents())
        return false;
    // Id 0 names no SDL window, so a null window comes back as null in the translated message.
    const Uint32 windowId = window != nullptr ? SDL_GetWindowID(static_cast<SDL_Window*>(window)) : 0;
    SDL_Event event{};
    switch (input.Type)
    {
    case GInputEvent::Kind::KeyDown:
    case GInputEvent::Kind::KeyUp:
    {
        const GKeyEntry* key = KeyByScan(input.ScanCode);
        if (key == nullptr)
            return false;
        event.type = input.Type == GInputEvent::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId;
        event.key.state = input.Type == GInputEvent::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key->Sdl;
        event.key.keysym.sym = SDL_GetKeyFromScancode(key->Sdl);
        // Modifiers come from this input alone: bit 1 is Shift, 2 is Ctrl and 4 is Alt. An Alt key
        // injected earlier does not count, so Alt+F4 needs bit 4 set on the F4 input itself.
        Uint16 mod = KMOD_NONE;
        if ((input.Modifiers & 1) != 0)
            mod |= KMOD_LSHIFT;
        if ((input.Modifiers & 2) != 0)
            mod |= KMOD_LCTRL;
        if ((input.Modifiers & 4) != 0)
            mod |= KMOD_LALT;
        event.key.keysym.mod = mod;
        break;
    }
    case GInputEvent::Kind::Text:
        // The size is in UTF-8 bytes and must leave room for the terminator. Longer text is
        // refused whole, since a cut could fall inside a character.
        if (input.Text.size() >= sizeof(event.text.text))
            return false;
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId;
        SDL_strlcpy(event.text.text, input.Text.c_str(), sizeof(event.text.text));
        break;
    case GInputEvent::Kind::MouseMove:
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = windowId;
        event.motion.x = input.X;
        event.motion.y = input.Y;
        break;
    case GInputEvent::Kind::ButtonDown:
    case GInputEvent::Kind::ButtonUp:
    {
        // Button numbers 0, 1 and 2 mean left, middle and right; the range check below guards this
        // lookup.
        static const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
        if (input.Button < 0 || input.Button > 2)
            return false;
        event.type = input.Type == GInputEvent::Kind::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = buttons[input.Button];
        event.button.state = input.Type == GInputEvent::Kind::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = input.X;
        event.button.y = input.Y;
        break;
    }
    case GInputEvent::Kind::Wheel:
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = windowId;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        // The whole-notch field drops fractions: a delta of 60 gives 0 here but 0.5 in preciseY,
        // which Translate reads and turns back into 60.
        event.wheel.y = input.WheelDelta / 120;
        event.wheel.preciseY = float(input.WheelDelta) / 120.0f;
        event.wheel.mouseX = input.X;
        event.wheel.mouseY = input.Y;
        break;
    case GInputEvent::Kind::Close:
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case GInputEvent::Kind::Resize:
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        // Reports a new size without resizing the window itself.
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.data1 = input.X;
        event.window.data2 = input.Y;
        break;
    }
    // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // error.
    return SDL_PushEvent(&event) == 1;
}

// SDL stores just the pointer under this name, so the caller keeps ownership of the data.
// GetWindowUserData must use the same name.
void SetWindowUserData(GWindowHandle window, void* data)
{
    if (window != nullptr)
        SDL_SetWindowData(static_cast<SDL_Window*>(window), "tessarine.window", data);
}

// Also null when no data was set for the window.
void* GetWindowUserData(GWindowHandle window)
{
    if (window == nullptr)
        return nullptr;
    return SDL_GetWindowData(static_cast<SDL_Window*>(window), "tessarine.window");
}

GWindowHandle CreateToolkitWindow(const char* title, int width, int height, bool forRendering,
                                  std::string* failure)
{
    // SDL needs the OpenGL flag when the window is created, so the choice has to be made here.
    const uint32 flags = SDL_WINDOW_RESIZABLE | (forRendering ? SDL_WINDOW_OPENGL : 0);
    return WindowDetail::CreateSdlWindow(title, width, height, flags, failure);
}

// Entries with a null window, such as MsgQuit, match no live window and stay queued.
void DestroyToolkitWindow(GWindowHandle window)
{
    if (window == nullptr)
        return;
    // Nothing addressed to the window may outlive it: its handle would be
    // read after the window is freed.
    GQueue& queue = Queue();
    std::erase_if(queue.Timers, [window](const GTimer& timer) { return timer.Window == window; });
    std::erase_if(queue.Posted, [window](const GWindowMessage& m) { return m.Window == window; });
    std::erase_if(queue.Input, [window](const GWindowMessage& m) { return m.Window == window; });
    // Comes last, after the queues have let go of the handle.
    DestroyGameWindow(window);
}

// The size stays 1024 x 768 while SDL video is not running or when the first display gives no
// usable mode, so callers always get positive numbers.
void GetDesktopSize(int& width, int& height)
{
    width = 1024;
    height = 768;
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
    {
        width = mode.w;
        height = mode.h;
    }
}

// A width or height of 0 or less leaves the present size alone and still applies border and
// position.
void SetWindowPlacement(GWindowHandle window, int x, int y, int width, int height, bool decorated)
{
    if (window == nullptr)
        return;
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    SDL_SetWindowBordered(sdlWindow, decorated ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(sdlWindow, x, y);
    if (width > 0 && height > 0)
        SDL_SetWindowSize(sdlWindow, width, height);
}

// Coordinates are relative to the window. The null check matters because SDL would otherwise take
// the window that has the mouse focus.
void WarpMouse(GWindowHandle window, int x, int y)
{
    if (window != nullptr)
        SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
}

// Has no effect before SDL video is running, and the request is not remembered for later.
void ShowSystemCursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace Platform
