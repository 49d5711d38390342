#pragma once
// The mouse cursor of the game window: colour cursors built from pixels.

#include "platform/Types.h"

namespace Platform
{
// Makes a cursor from size x size pixels, each a u32 0xAARRGGBB (alpha 0
// transparent, 255 opaque), with the hot spot at (hotX, hotY), and shows it.
// The cursor shown before is freed. False when the window system cannot
// make or show a cursor (no video, headless runs).
bool SetColourCursor(const uint32* pixels, int size, int hotX, int hotY);
// Frees the cursor made by SetColourCursor; the system cursor comes back.
void FreeColourCursor();
} // namespace Platform
