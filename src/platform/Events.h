#pragma once
// The window messages of the game's windows: SDL's events turned into the
// messages the GUI toolkit's window procedure is written for (numbers,
// virtual keys, scan codes and parameter packing of the original system),
// window timers that arrive as timer messages, key names, and the window
// services the top-level window needs.
//
// One queue serves the process (the main thread's): posted messages first,
// then input and window events in arrival order, then timers that are due.
// Tests inject input with InjectInput, which pushes a window-system event
// into SDL's own queue, so injected and real input take the same
// translation path. Timers read the platform counter (Clock.h), so a fake
// counter drives them in tests.

#include <string>

#include "platform/Types.h"

namespace Platform
{
// Message numbers.
enum : uint32
{
    MsgDestroy = 0x0002,
    MsgMove = 0x0003,
    MsgSize = 0x0005,
    MsgActivate = 0x0006,
    MsgPaint = 0x000F,
    MsgClose = 0x0010,
    MsgQuit = 0x0012,
    MsgSetCursor = 0x0020,
    MsgKeyDown = 0x0100,
    MsgKeyUp = 0x0101,
    MsgChar = 0x0102,
    MsgSysKeyDown = 0x0104,
    MsgSysKeyUp = 0x0105,
    MsgTimer = 0x0113,
    MsgMouseMove = 0x0200,
    MsgLButtonDown = 0x0201,
    MsgLButtonUp = 0x0202,
    MsgRButtonDown = 0x0204,
    MsgRButtonUp = 0x0205,
    MsgMButtonDown = 0x0207,
    MsgMButtonUp = 0x0208,
    MsgMouseWheel = 0x020A,
};

// Virtual keys the toolkit names; letters and digits are their upper-case
// ASCII codes.
enum : uint32
{
    VkBack = 0x08,
    VkTab = 0x09,
    VkReturn = 0x0D,
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12,
    VkEscape = 0x1B,
    VkSpace = 0x20,
    VkPrior = 0x21,
    VkNext = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkF1 = 0x70,
    VkF4 = 0x73,
};

// Scan codes (set 1; 0x100 marks an extended key) of the modifier keys.
enum : int
{
    ScanShift = 0x2A,
    ScanControl = 0x1D,
    ScanAlt = 0x38,
};

struct GWindowMessage
{
    GWindowHandle Window = nullptr;
    uint32 Message = 0;
    uint64 WParam = 0;
    int64 LParam = 0;
};

// Packing of two 16-bit values into a parameter, and their signed reading.
inline int64 MakeLParam(int low, int high)
{
    return int64(uint32(uint16(low)) | uint32(uint16(high)) << 16);
}
inline int LowWordSigned(int64 value) { return int16(uint16(value)); }
inline int HighWordSigned(int64 value) { return int16(uint16(value >> 16)); }
inline uint32 LowWord(int64 value) { return uint16(value); }
inline uint32 HighWord(int64 value) { return uint16(value >> 16); }

// Takes the next message of any window (removing it); false when nothing
// is waiting. Never waits.
bool PeekWindowMessage(GWindowMessage& message);
// Appends a message behind the posted ones.
void PostWindowMessage(GWindowHandle window, uint32 message, uint64 wParam, int64 lParam);
// What the system does with a message the window procedure passes on:
// Alt+F4 (a system key-down of F4) posts a close message to the window;
// everything else is ignored. Answers 0.
int64 DefaultWindowProc(const GWindowMessage& message);
// Drops every queued message and timer (a window going away, a test's
// clean start).
void ClearWindowMessages();

// Window timers: a timer message with the id as wParam each time the
// interval has passed (at most one waiting per timer). Setting an id again
// restarts it; killing an unknown id does nothing.
void SetWindowTimer(GWindowHandle window, uint32 id, uint32 milliseconds);
void KillWindowTimer(GWindowHandle window, uint32 id);

// The name of a key by scan code (0x100 set for extended keys), without
// a left/right distinction ("Shift", "Ctrl", "Alt", "F4", "A"); empty for
// an unknown code.
std::u16string GetKeyName(int scanCode);

// Input for InjectInput. Keys are scan codes as above; modifiers bit 0
// Shift, bit 1 Ctrl, bit 2 Alt; buttons 0 left, 1 middle, 2 right; wheel
// deltas in the system's units (120 per notch).
struct GInputEvent
{
    enum class Kind
    {
        KeyDown,
        KeyUp,
        Text,
        MouseMove,
        ButtonDown,
        ButtonUp,
        Wheel,
        Close,
        Resize,
    };
    Kind Type = Kind::MouseMove;
    int ScanCode = 0;
    uint8 Modifiers = 0;
    std::string Text; // UTF-8
    int X = 0;        // mouse position in client pixels, or the new size
    int Y = 0;
    int Button = 0;
    int WheelDelta = 0;
};
// Puts an input event for the window into the window system's queue; false
// when the event system cannot be started.
bool InjectInput(GWindowHandle window, const GInputEvent& event);

// Per-window pointer the toolkit keeps its window object in.
void SetWindowUserData(GWindowHandle window, void* data);
void* GetWindowUserData(GWindowHandle window);

// Window services of the top-level window.
// A window for the toolkit with the given client size; without OpenGL when
// `forRendering` is false (a window that only receives input). Null (and
// the reason) on failure.
GWindowHandle CreateToolkitWindow(const char* title, int width, int height, bool forRendering,
                                  std::string* failure = nullptr);
// Destroys a window made by CreateToolkitWindow; null is ignored.
void DestroyToolkitWindow(GWindowHandle window);
// The desktop size of the window's display (1024 x 768 when unknown).
void GetDesktopSize(int& width, int& height);
// Moves and sizes a window's client area; `decorated` false takes the
// border and title away (full screen).
void SetWindowPlacement(GWindowHandle window, int x, int y, int width, int height, bool decorated);
// Moves the system mouse pointer to a client position.
void WarpMouse(GWindowHandle window, int x, int y);
// Shows or hides the system mouse pointer.
void ShowSystemCursor(bool show);
} // namespace Platform
