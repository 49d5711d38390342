// libFuzzer target: the world's map loader on the recording back end.
//
// The input is a whole map file. A damaged map must make the load answer
// false with its message (never stop the program or read outside a
// buffer); a world that loaded answers its height queries inside its grids.

#include "FuzzEngine.h"
#include "engine/2d/Layout.h"
#include "game/world/base/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GEngine& engine = GFuzzEngine::Get().Engine();
    static uint32 root = 0;
    if (root == 0)
        engine.GetLayoutObject()->AllocFrame(root, 640, 480, 0);
    // A map is read once into a new world.
    GWorld world(0u, root, 0u, 0);
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    bool loaded = false;
    FuzzAccepts([&] { loaded = world.Load(stream.get(), nullptr, true, nullptr, nullptr, nullptr, nullptr); });
    if (loaded)
    {
        const float w = float(world.GetWidth()), h = float(world.GetHeight());
        for (float t : {0.0f, 0.37f, 0.99f})
        {
            world.GetGroundHeight(w * t, h * t);
            world.GetTerrainHeight(w * t, h * (1.0f - t));
            world.GetWaterHeight(w - 0.25f, h * t);
        }
    }
    return 0;
}
