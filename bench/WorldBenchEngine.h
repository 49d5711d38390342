#pragma once
// What the world benchmarks share: one engine for the whole program (there
// is one per process) on the recording back end, a root frame for the
// worlds' scenes, and world services whose navigation update and weather
// are nothing, so that a benchmark measures the world's own work.

#include "BenchEngine.h"
#include "engine/2d/Layout.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

class QuietServices : public GWorldServicesWithoutGame
{
public:
    void UpdateSearchGraph(GWorld& world) override { world.ClearUpdateFlags(0xFFFF); }
    void CreateWeather() override {}
};

struct SharedEngine
{
    SharedEngine() : Engine(std::make_shared<Platform::GRecording>())
    {
        SetWorldServices(&Services);
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
    }
    BenchEngine Engine;
    QuietServices Services;
    uint32 Root = 0;
};

inline SharedEngine& Shared()
{
    static SharedEngine shared;
    return shared;
}
