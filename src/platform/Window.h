#pragma once
// The game's top-level window and the few window-system services the
// engine and the program entry need. Windows are SDL windows made for the
// OpenGL graphics back end (platform/Device.h); outside the platform layer
// they are opaque GWindowHandle values.

#include <string>

#include "platform/Types.h"

namespace Platform
{
// Creates a visible, centred window with the given client size for the
// OpenGL back end. Null when no window can be made (then `failure`, when
// given, says why), e.g. without a display.
GWindowHandle CreateGameWindow(const char* title, uint32 width, uint32 height,
                               std::string* failure = nullptr);
// The title the window system shows for the window (UTF-8); empty for a
// null window.
std::string GetWindowTitle(GWindowHandle window);
// Destroys a window made by CreateGameWindow; null is ignored.
void DestroyGameWindow(GWindowHandle window);

// The client size of a window in pixels; false (and 0 x 0) for a null
// window or one whose size cannot be read.
bool GetWindowClientSize(GWindowHandle window, uint32& width, uint32& height);

// Sets the client size of a window (in windowed mode); false for a null
// window or when the window system refuses.
bool SetWindowClientSize(GWindowHandle window, uint32 width, uint32 height);
// The screen position of a window's client area; false (and 0, 0) for a
// null window.
bool GetWindowClientPosition(GWindowHandle window, int& x, int& y);

// Full screen in the display mode of that size and refresh rate (0: any
// rate), or back to a window of the size it had before; false when the
// window system refuses. The graphics device calls them on a reset.
bool SetWindowFullScreen(GWindowHandle window, uint32 width, uint32 height, uint32 refreshRate);
bool SetWindowWindowed(GWindowHandle window);
bool IsWindowFullScreen(GWindowHandle window);

// Handles the window-system events that are waiting; false once the player
// has asked to close the window (or a quit was posted).
bool PumpWindowEvents();

// The answer of an abort / retry / ignore box.
enum class GBoxAnswer
{
    Abort,
    Retry,
    Ignore,
};

// Shows a modal warning box with the buttons abort, retry and ignore and
// waits for the player. In a headless run, or when no box can be shown, the
// text goes to stderr and the box answers Retry at once.
GBoxAnswer AbortRetryIgnoreBox(GWindowHandle owner, const char* caption, const char* text);
} // namespace Platform
