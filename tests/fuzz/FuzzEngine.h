#pragma once
// For the targets that need the engine: one engine per process, started on
// the recording graphics back end with the real physics SDK, over a scratch
// folder that comes first in the search path (then the project's data/).

#include "FuzzRecordingHost.h"
#include "engine/include/EngineOptions.h"

class GFuzzEngine : public GFuzzRecordingHost
{
public:
    static GFuzzEngine& Get()
    {
        static GFuzzEngine instance;
        instance.ClearRecord();
        return instance;
    }

    GEngine& Engine() { return *Engine_; }

private:
    GFuzzEngine() : GFuzzRecordingHost({TESS_SOURCE_DIR "/data"}) // the shaders' own headers
    {
        GEngineOptions::Get() = GEngineOptions();
        InstallRecordingPlatform();
        Engine_ = new GEngine();
        uint32 width = 0, height = 0;
        FUZZ_CHECK(Engine_->Initialize(nullptr, 0, true, true, nullptr, false, false, width, height) == 0);
    }

    GEngine* Engine_ = nullptr;
};
// Starting the engine takes longer than one input may: it happens before
// the first (libFuzzer calls this once; the replay starts it lazily).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GFuzzEngine::Get();
    return 0;
}
