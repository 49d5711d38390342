#pragma once
// For the toolkit's targets: one started toolkit per process, as the game
// starts it but on the recording graphics back end and SDL's offscreen
// video driver: a window of 800 x 600, the layout, and the project's skin
// (the authored data/ and the main build's build/data/, where the skin's
// fonts and sheets are made). A scratch folder comes first in the search
// path, so an input written there as "widgets_skin.ini" or a ".form" file
// is the one read.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"
#include "platform/RecordingDevice.h"

class GFuzzToolkit
{
public:
    // The device's record is emptied at every call: left to grow, it would
    // look like a leak to the fuzzer after every input.
    static GFuzzToolkit& Get()
    {
        static GFuzzToolkit instance;
        instance.Recording_->ClearCalls();
        return instance;
    }

    GWindow& Window() { return *Window_; }
    std::string Put(const std::string& name, const void* data, size_t size) const
    {
        const std::string path = Folder_ + "/" + name;
        FuzzWriteFile(path, data, size);
        return path;
    }

private:
    class ToolkitWindow final : public GWindow
    {
    protected:
        GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
        {
            return Platform::CreateToolkitWindow(title, width, height, false, failure);
        }
    };

    // The scratch folder goes with the process; the engine is left as it
    // is, still reachable, when the process ends.
    ~GFuzzToolkit()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }

    GFuzzToolkit()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarine-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Folder_ = pattern;
        EngineInit::RegisterHandleKinds();
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Folder_.c_str()));
        paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Folder_.c_str());
        GLocalizer::Get().SetLanguage(0);
        GLocalizer::Get().LoadCommon("locales/common.loc");
        GEnginePlatform platform = GEnginePlatform::Default();
        Recording_ = std::make_shared<Platform::GRecording>();
        std::shared_ptr<Platform::GRecording> recording = Recording_;
        Recording_->Profile.WindowWidth = 800;
        Recording_->Profile.WindowHeight = 600;
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
        Window_ = new ToolkitWindow();
        Window_->SetSoundEnabled(false);
        GWindowDisplayMode mode;
        mode.WindowedWidth = 800;
        mode.WindowedHeight = 600;
        Window_->Create(mode, u"Tessarine", &Units_);
        GWidgetResources::LoadWidgetResources(false);
    }

    std::string Folder_;
    std::shared_ptr<Platform::GRecording> Recording_;
    GRTTIUnits Units_;
    // Never destroyed: the process ends with the toolkit still started.
    GWindow* Window_ = nullptr;
};
