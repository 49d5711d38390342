#pragma once
// What the targets that start the engine or the toolkit share: a scratch
// folder first in the file system's search path (inputs are written there
// as files when a reader takes a name), the data folders after it, and the
// recording graphics back end (no window, no GPU) installed as the engine's
// platform. Derived hosts make the engine or the window.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "platform/RecordingDevice.h"

class GFuzzRecordingHost
{
public:
    const std::string& Folder() const { return Folder_; }
    std::string Path(const std::string& name) const { return Folder_ + "/" + name; }
    // Writes the bytes as the file `name` in the scratch folder; its full path.
    std::string Put(const std::string& name, const void* data, size_t size) const
    {
        const std::string path = Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FuzzWriteFile(path, data, size);
        return path;
    }

protected:
    // dataFolders follow the scratch folder in the search path; a window
    // size of 0 keeps the recording profile's own.
    GFuzzRecordingHost(std::initializer_list<const char*> dataFolders, uint32 windowWidth = 0,
                       uint32 windowHeight = 0)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarine-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Folder_ = pattern;
        EngineInit::RegisterHandleKinds();
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Folder_.c_str()));
        for (const char* folder : dataFolders)
            paths.Add(GBaseString<char>(folder));
        GetFileSystem().SetSearchPaths(paths, Folder_.c_str());
        Recording_ = std::make_shared<Platform::GRecording>();
        if (windowWidth != 0)
        {
            Recording_->Profile.WindowWidth = windowWidth;
            Recording_->Profile.WindowHeight = windowHeight;
        }
    }
    // The scratch folder goes with the process; the engine is left as it
    // is, still reachable, when the process ends.
    ~GFuzzRecordingHost()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }

    // The recording back end as the engine's graphics.
    void InstallRecordingPlatform()
    {
        GEnginePlatform platform = GEnginePlatform::Default();
        std::shared_ptr<Platform::GRecording> recording = Recording_;
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
    }
    // The device's record is emptied for every input: left to grow, it would
    // look like a leak to the fuzzer.
    void ClearRecord() { Recording_->ClearCalls(); }

    std::string Folder_;
    std::shared_ptr<Platform::GRecording> Recording_;
};
