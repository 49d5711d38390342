#include "platform/Cursor.h"

#include <SDL.h>

namespace Platform
{
namespace
{
// The window system keeps using the cursor while it is shown, so it lives
// until the next one replaces it.
SDL_Cursor* Current = nullptr;
} // namespace

bool SetColourCursor(const uint32* pixels, int size, int hotX, int hotY)
{
    if (pixels == nullptr || size <= 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32*>(pixels), size, size, 32,
                                                              size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (cursor == nullptr)
        return false;
    SDL_SetCursor(cursor);
    if (Current != nullptr)
        SDL_FreeCursor(Current);
    Current = cursor;
    return true;
}

void FreeColourCursor()
{
    if (Current == nullptr)
        return;
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(Current);
    Current = nullptr;
}
} // namespace Platform
