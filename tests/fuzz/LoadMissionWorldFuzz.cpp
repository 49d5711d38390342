// libFuzzer target: a map and its mission description loaded as the game
// and the headless runner load them (LoadMissionWorld), then the world it
// built run for some logic frames with the game's own steps.
//
// The input is the map file's size (a little-endian u32), the map file and
// then the ".ma2" description. A damaged pair must be refused with its
// reason, never stop the program nor read outside a buffer; a world that
// loads plays its frames.

#include <cstring>
#include <fstream>
#include <string>

#include "FuzzUnitWorld.h"
#include "core/base/ByteOrder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
void WriteMissionWorldFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

constexpr int32 kMissionWorldFuzzFrames = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t mapSize = LoadU32(data);
    if (mapSize > size - 4)
        return 0;
    SetUnitPrototypes(&FuzzUnitRegistry());
    GFuzzEngine& host = GFuzzEngine::Get();
    WriteMissionWorldFile(host.Path("fuzz.map"), data + 4, mapSize);
    WriteMissionWorldFile(host.Path("fuzz.ma2"), data + 4 + mapSize, size - 4 - mapSize);
    {
        const GRunningGameServices services;
        GGameVariables::Load();
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        GViewMissionLoad load;
        load.MapPath = "fuzz.map";
        std::string error;
        bool loaded = false;
        const bool settled = FuzzAccepts([&] { loaded = LoadMissionWorld(world, load, error); });
        FUZZ_CHECK(settled);
        // A refusal names its reason.
        FUZZ_CHECK(loaded || !error.empty());
        if (loaded)
        {
            GGameLogicSteps steps(world);
            GGameLogic logic(world, nullptr, &steps, nullptr);
            for (int32 frame = 0; frame < kMissionWorldFuzzFrames; ++frame)
                logic.Update(2 * GGameLogic::kStepMicroseconds);
            FUZZ_CHECK(logic.GetFrame() == kMissionWorldFuzzFrames);
        }
    }
    SetUnitPrototypes(nullptr);
    return 0;
}
