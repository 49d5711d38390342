#pragma once
// What the window sources share. Internal to the platform layer.

#include <string>

#include "platform/Types.h"

namespace Platform::WindowDetail
{
// A visible, centred SDL window of that client size with the given SDL
// window flags (besides shown); null (and the reason) on failure. Destroyed
// by DestroyGameWindow.
GWindowHandle CreateSdlWindow(const char* title, int width, int height, uint32 sdlFlags, std::string* failure);
} // namespace Platform::WindowDetail
