/*
 * Makes SDL windows, changes their size and full-screen state, drains the event queue and shows
 * the abort, retry or ignore box. Each window made by CreateSdlWindow holds one start of SDL's
 * video subsystem, which DestroyGameWindow gives back. SetWindowFullScreen stores the windowed
 * size on the window itself, and SetWindowWindowed reads it from there. A null window handle is
 * answered before SDL is called, except by the box, where it means that there is no owner.
 */
#include "platform/Window.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>

#include "platform/System.h"
#include "platform/WindowDetail.h"

namespace Platform
{
namespace
{
// The window's data slot for its size before full screen.
constexpr const char* kWindowedSize = "tessarine.windowed-size";
} // namespace

GWindowHandle WindowDetail::CreateSdlWindow(const char* title, int width, int height, uint32 sdlFlags,
                                            std::string* failure)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (failure != nullptr)
            *failure = SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          sdlFlags | SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        if (failure != nullptr)
            *failure = SDL_GetError();
        // Each successful SDL_InitSubSystem is balanced by one quit.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return window;
}

GWindowHandle CreateGameWindow(const char* title, uint32 width, uint32 height, std::string* failure)
{
    return WindowDetail::CreateSdlWindow(title, int(width), int(height), SDL_WINDOW_OPENGL, failure);
}

std::string GetWindowTitle(GWindowHandle window)
{
    if (window == nullptr)
        return std::string();
    const char* title = SDL_GetWindowTitle(static_cast<SDL_Window*>(window));
    return title != nullptr ? std::string(title) : std::string();
}

void DestroyGameWindow(GWindowHandle window)
{
    if (window == nullptr)
        return;
    // The window goes before the subsystem it lives in; the quit then balances the start made in
    // CreateSdlWindow.
    SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GetWindowClientSize(GWindowHandle window, uint32& width, uint32& height)
{
    width = 0;
    height = 0;
    if (window == nullptr)
        return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
    if (w < 0 || h < 0)
        return false;
    width = uint32(w);
    height = uint32(h);
    return true;
}

bool SetWindowClientSize(GWindowHandle window, uint32 width, uint32 height)
{
    // SDL takes signed sizes, so the upper limit is the largest int: a greater value would turn
    // negative in the cast below.
    if (window == nullptr || width < 1 || height < 1 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0)
        return false;
    SDL_SetWindowSize(w, int(width), int(height));
    return true;
}

bool GetWindowClientPosition(GWindowHandle window, int& x, int& y)
{
    x = 0;
    y = 0;
    if (window == nullptr)
        return false;
    SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &x, &y);
    return true;
}

bool SetWindowFullScreen(GWindowHandle window, uint32 width, uint32 height, uint32 refreshRate)
{
    if (window == nullptr)
        return false;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, int(width), int(height), int(refreshRate), nullptr};
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(w);
    // The closest mode the display offers; the window system scales the
    // rest.
    if (display < 0 || SDL_GetClosestDisplayMode(display, &wanted, &mode) == nullptr)
        mode = wanted;
    // The mode has to be stored on the window before the switch at the end, which takes the
    // display into the stored mode.
    if (SDL_SetWindowDisplayMode(w, &mode) != 0)
        return false;
    // Not every video driver gives the window its size back when it
    // leaves full screen: keep it for SetWindowWindowed.
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == 0)
    {
        // Measured only while the window is not yet full screen. On a change from one full-screen
        // mode to another, the size read here would be the full-screen one and would replace the
        // true windowed size.
        int windowedWidth = 0;
        int windowedHeight = 0;
        SDL_GetWindowSize(w, &windowedWidth, &windowedHeight);
        // Both numbers share one pointer-sized slot, the width in the upper 32 bits, which needs a
        // 64-bit uintptr_t: 1280 x 720 becomes 0x500000002D0.
        const uintptr_t packed = uintptr_t(uint32(windowedWidth)) << 32 | uint32(windowedHeight);
        SDL_SetWindowData(w, kWindowedSize, reinterpret_cast<void*>(packed));
    }
    return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
}

bool SetWindowWindowed(GWindowHandle window)
{
    if (window == nullptr)
        return false;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == 0)
        return true;
    if (SDL_SetWindowFullscreen(w, 0) != 0)
        return false;
    // An empty slot reads as null and unpacks to 0 x 0, which the test below takes as no stored
    // size, so the window keeps what SDL gave it.
    const uintptr_t packed = reinterpret_cast<uintptr_t>(SDL_GetWindowData(w, kWindowedSize));
    const int windowedWidth = int(uint32(packed >> 32));
    const int windowedHeight = int(uint32(packed));
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w, &width, &height);
    if (windowedWidth > 0 && windowedHeight > 0 && (width != windowedWidth || height != windowedHeight))
        SDL_SetWindowSize(w, windowedWidth, windowedHeight);
    return true;
}

bool IsWindowFullScreen(GWindowHandle window)
{
    return window != nullptr && (SDL_GetWindowFlags(static_cast<SDL_Window*>(window)) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool PumpWindowEvents()
{
    // Before SDL's events are started there is no queue to poll, and the window counts as open.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return true;
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        // A close request does not end the loop: the rest of the queue is still drained in this
        // call, and events of other kinds are dropped.
        if (event.type == SDL_QUIT)
            open = false;
        else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            open = false;
    }
    return open;
}

GBoxAnswer AbortRetryIgnoreBox(GWindowHandle owner, const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (IsHeadless())
        return GBoxAnswer::Retry;
    // Each button's id is its GBoxAnswer value, so the id that SDL reports can be cast straight
    // back.
    const SDL_MessageBoxButtonData buttons[] = {
        {0, int(GBoxAnswer::Abort), "Abort"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(GBoxAnswer::Retry), "Retry"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(GBoxAnswer::Ignore), "Ignore"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.window = static_cast<SDL_Window*>(owner);
    box.title = caption;
    box.message = text;
    box.numbuttons = 3;
    box.buttons = buttons;
    int pressed = -1;
    // SDL reports -1 when the box is closed without a button; that counts as Retry, like a box
    // that could not be shown.
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return GBoxAnswer::Retry;
    return GBoxAnswer(pressed);
}
} // namespace Platform
