#pragma once
// For the targets that need the engine: one engine per process, started on
// the recording graphics back end (no window, no GPU) with the real physics
// SDK, over a scratch folder that comes first in the file system's search
// path (then the project's data/). Inputs are written into that folder as
// files when a reader takes a name.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "engine/include/EngineInit.h"
#include "platform/RecordingDevice.h"

class GFuzzEngine
{
public:
    // The device's record is emptied at every call: left to grow, it would
    // look like a leak to the fuzzer after every input.
    static GFuzzEngine& Get()
    {
        static GFuzzEngine instance;
        instance.Recording_->ClearCalls();
        return instance;
    }

    GEngine& Engine() { return *Engine_; }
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

private:
    // The scratch folder goes with the process; the engine is left as it
    // is, still reachable, when the process ends.
    ~GFuzzEngine()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder_, ignored);
    }

    GFuzzEngine()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarine-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Folder_ = pattern;
        EngineInit::RegisterHandleKinds();
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Folder_.c_str()));
        // The project's authored data: the shaders' own headers.
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Folder_.c_str());
        GEngineOptions::Get() = GEngineOptions();
        GEnginePlatform platform = GEnginePlatform::Default();
        Recording_ = std::make_shared<Platform::GRecording>();
        std::shared_ptr<Platform::GRecording> recording = Recording_;
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
        Engine_ = new GEngine();
        uint32 width = 0, height = 0;
        FUZZ_CHECK(Engine_->Initialize(nullptr, 0, true, true, nullptr, false, false, width, height) == 0);
    }

    GEngine* Engine_ = nullptr;
    std::string Folder_;
    std::shared_ptr<Platform::GRecording> Recording_;
};

// Starting the engine takes longer than one input may: it happens before
// the first (libFuzzer calls this once; the replay starts it lazily).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GFuzzEngine::Get();
    return 0;
}
