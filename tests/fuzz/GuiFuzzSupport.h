#pragma once
// For the toolkit's targets: one started toolkit per process, as the game
// starts it but on the recording graphics back end and SDL's offscreen
// video driver: a window of 800 x 600, the layout, and the project's skin
// (the authored data/ and the main build's build/data/, where the skin's
// fonts and sheets are made). A scratch folder comes first in the search
// path, so an input written there as "widgets_skin.ini" or a ".form" file
// is the one read.

#include "FuzzRecordingHost.h"
#include "core/dstruct/Localizer.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"

class GFuzzToolkit : public GFuzzRecordingHost
{
public:
    static GFuzzToolkit& Get()
    {
        static GFuzzToolkit instance;
        instance.ClearRecord();
        return instance;
    }

    GWindow& Window() { return *Window_; }

private:
    class ToolkitWindow final : public GWindow
    {
    protected:
        GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
        {
            return Platform::CreateToolkitWindow(title, width, height, false, failure);
        }
    };

    GFuzzToolkit() : GFuzzRecordingHost({TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"}, 800, 600)
    {
        GLocalizer::Get().SetLanguage(0);
        GLocalizer::Get().LoadCommon("locales/common.loc");
        InstallRecordingPlatform();
        Window_ = new ToolkitWindow();
        Window_->SetSoundEnabled(false);
        GWindowDisplayMode mode;
        mode.WindowedWidth = 800;
        mode.WindowedHeight = 600;
        Window_->Create(mode, u"Tessarine", &Units_);
        GWidgetResources::LoadWidgetResources(false);
    }

    GRTTIUnits Units_;
    // Never destroyed: the process ends with the toolkit still started.
    GWindow* Window_ = nullptr;
};
