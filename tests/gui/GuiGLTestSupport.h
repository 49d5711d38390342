#pragma once
// What the toolkit's OpenGL checks share: a window that tears down like the
// game's main window, and pixel probes of a saved screenshot.

#include <cstring>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "support/SearchPaths.h"
#include "support/TempDir.h"

// A window that deletes its forms and releases the skin before the engine
// goes, as the game's main window does.
class GTestWindow : public GWindow
{
public:
    void OnDestroy() override
    {
        while (GetFirstChild() != nullptr)
            delete GetFirstChild();
        GWidgetResources::Release();
        GWindow::OnDestroy();
    }
};

inline uint32 At(GImage& image, int x, int y)
{
    uint32 value = 0;
    std::memcpy(&value, image.PixelAddress(x, y), 4);
    return value & 0xFFFFFFu;
}

// The window's client area as last presented, saved as a TGA file and
// loaded into shot. The screenshot reads an area of the screen, so it is
// taken at the client's screen origin: a window larger than the display is
// placed off the origin, and so is one centred on a larger screen.
inline bool ShootClientArea(GWindow& window, const char* file, GImage& shot)
{
    int x = 0, y = 0;
    Platform::GetWindowClientPosition(window.GetHandle(), x, y);
    window.GetRenderTarget()->FrontBufferScreenshot(file, false, x, y);
    return shot.LoadTGA(file, "ShootClientArea");
}

// Pixels of the rectangle [x0, x1) x [y0, y1) within tolerance of rgb in
// every channel.
inline int CountNear(GImage& image, int x0, int y0, int x1, int y1, uint32 rgb, int tolerance)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint32 p = At(image, x, y);
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int a = int(p >> shift & 0xFF), b = int(rgb >> shift & 0xFF);
                near = near && (a - b <= tolerance && b - a <= tolerance);
            }
            count += near ? 1 : 0;
        }
    return count;
}

// The toolkit on OpenGL in a real window: names are searched in a scratch
// folder, then the build's generated data, then the authored data; the log
// goes to the scratch folder; the window is made and the skin loaded.
// Make it only once an OpenGL context is known to be available.
struct GToolkitGL
{
    GToolkitGL()
    {
        UseScratchSearchPaths(Dir, {TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"});
        GLogger::OpenLogFile((Dir / "gl.log").c_str(), "Tessarine", 1);
        GEngine::SetPlatform(GEnginePlatform::Default());
        Platform::ClearWindowMessages();
        Window.SetSoundEnabled(false);
        GWindowDisplayMode mode;
        mode.AntiAlias = 0;
        Window.Create(mode, u"Tessarine", &Units);
        GWidgetResources::LoadWidgetResources(false);
    }
    ~GToolkitGL() { GLogger::CloseLogFile(); }

    TempDir Dir;
    const GRTTIUnits Units;
    GTestWindow Window;
};
