#pragma once
// What the engine benchmarks share: a scratch folder as the search path
// (for "engine.ini" and generated data) and one engine on the recording
// back end or on OpenGL (headless) for the duration of a benchmark.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "platform/Device.h"
#include "platform/RecordingDevice.h"

// The scratch folders not yet removed, removed at exit: many benchmarks
// keep their world, and with it their engine and its folder, to the end
// and never delete it.
class LiveScratchFolders
{
public:
    static LiveScratchFolders& Get()
    {
        static LiveScratchFolders live;
        return live;
    }
    void Add(const std::string& path) { Paths.push_back(path); }
    void Remove(const std::string& path)
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        std::erase(Paths, path);
    }
    ~LiveScratchFolders()
    {
        std::error_code ignored;
        for (const std::string& path : Paths)
            std::filesystem::remove_all(path, ignored);
    }

private:
    std::vector<std::string> Paths;
};

// A scratch folder for "engine.ini", removed with its contents at the end;
// the project's data (the shader sources the shader records compile when
// first asked for) and the build's generated data are searched after it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // Under the system's temporary folder (TMPDIR when set).
        std::error_code failed;
        std::string name = (std::filesystem::temp_directory_path(failed) / "bench_engine_XXXXXX").string();
        if (!failed && mkdtemp(name.data()) != nullptr)
        {
            Path = name;
            LiveScratchFolders::Get().Add(Path);
        }
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Path.c_str()));
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
        paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
        GetFileSystem().SetSearchPaths(paths, Path.c_str());
    }
    ~ScratchFolder()
    {
        if (!Path.empty())
            LiveScratchFolders::Get().Remove(Path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path;
};

// The engine's platform for the next engine made: the recording back end
// when a recording is given, OpenGL on the offscreen driver otherwise.
inline void UseBenchPlatform(const std::shared_ptr<Platform::GRecording>& recording)
{
    EngineInit::RegisterHandleKinds();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GEnginePlatform platform = GEnginePlatform::Default();
    if (recording != nullptr)
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
    GEngine::SetPlatform(platform);
}

// One engine for the duration of a benchmark.
class BenchEngine
{
public:
    explicit BenchEngine(std::shared_ptr<Platform::GRecording> recording)
    {
        UseBenchPlatform(recording);
        Engine = new GEngine();
        uint32 width = 0, height = 0;
        if (Engine->Initialize(nullptr, 0, true, true, nullptr, false, false, width, height) != 0)
        {
            Engine->Release();
            Engine = nullptr;
        }
    }
    ~BenchEngine()
    {
        if (Engine != nullptr)
            Engine->Release();
        GEngine::SetPlatform(GEnginePlatform::Default());
    }
    GEngine* Engine = nullptr;
    ScratchFolder Folder;
};

inline bool HaveGL()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return Platform::CreateGLGraphics(nullptr) != nullptr;
}
