// Fuzz target: a trigger-script project block run as the mission's script
// of a scenario of the build (Alder Ridge: units, areas, objectives, AI
// groups, camera curves). The block takes the place of the map's own, and
// the mission's services answer the script as in the game, so its
// conditions and actions read and change the world. A block that does not
// load is refused with its reason; one that loads runs 200 logic frames
// with the game's steps and a few events raised besides the game's own. It
// must neither crash nor hang.

#include <memory>
#include <string>

#include "FuzzUnitWorld.h"
#include "game/GameParts.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/script/ScriptProject.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/state/Campaign.h"

namespace
{
constexpr const char* kScriptRunMap = "maps/scenario/Alder Ridge.map";
constexpr uint32 kScriptRunFrames = 200;

void RunScriptInMission(const uint8_t* data, size_t size)
{
    const GRunningGameServices services;
    GGameVariables::Load();
    GWorld world(0u, FuzzRootFrame(), 0u, 0);
    GViewMissionLoad load;
    load.MapPath = kScriptRunMap;
    std::string error;
    FUZZ_CHECK(LoadMissionWorld(world, load, error));
    world.Scripts.Clear();
    GArray<uint8>& block = world.Scripts[world.Scripts.AddEmpty()];
    for (size_t i = 0; i < size; ++i)
        block.Add(data[i]);
    GGameLogicSteps steps(world);
    auto logic = std::make_unique<GGameLogic>(world, nullptr, &steps, nullptr);
    auto mission = std::make_unique<GMission>(world, *logic, nullptr);
    std::string message;
    bool loaded = false;
    FUZZ_CHECK(FuzzAccepts([&] { loaded = mission->LoadScript(message); }));
    // A refusal names its reason.
    FUZZ_CHECK(loaded || !message.empty());
    if (loaded)
    {
        // Started as from the game's scenario list.
        ReplaceCurrentCampaign(new GScenario(kScriptRunMap));
        StartCampaignOnMap(*logic);
        GetCurrentCampaign()->StartCurrentMap();
        logic->SetSpeed(1);
        for (uint32 frame = 0; frame < kScriptRunFrames; ++frame)
        {
            Script::cEvent event(frame % 11);
            event.AddParam(Script::VT_Unit, int32(frame % 7));
            event.AddParam(Script::VT_Location, int32(frame % 3));
            logic->GetScript().RaiseEvent(event);
            logic->Update(2 * GGameLogic::kStepMicroseconds);
        }
    }
    mission.reset();
    ReplaceCurrentCampaign(nullptr);
    logic.reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        // The map's search graphs, AI groups and wires, as the game has them.
        InstallGameParts();
        return true;
    }();
    (void)installed;
    SetUnitPrototypes(&FuzzUnitRegistry());
    RunScriptInMission(data, size);
    // What the mission leaves in the process's globals goes before the next
    // input.
    GetAIGroupSet().ClearGroups();
    GetMissionVariables() = GMissionVariables();
    SetUnitPrototypes(nullptr);
    return 0;
}
