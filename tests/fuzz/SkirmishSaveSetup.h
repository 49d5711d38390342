#pragma once
// The skirmish game whose saved states seed SaveGameFuzz: the skirmish map
// with one human in slot 0 (team 3) against computer players in slots 1
// and 2 (teams 1 and 2), the support rules and the countdown rule with its
// first parameter 5, as the headless runner's "--skirmish h3-c1c2 --rules
// 14:5" plays it. The seeds' generator and the target both make the game
// from here: a saved "MUTA" chunk loads only into the rules and computer
// players of the set-up that wrote it.

#include <memory>

#include "game/network/GameSetup.h"
#include "game/network/LocalFrameExchange.h"
#include "game/world/base/GameVariables.h"

namespace SkirmishSaveSetup
{
inline constexpr const char* kMap = "maps/multi/Marsh Crossing.map";
inline constexpr int32 kSeed = 3;

// The local machine's frames of that game; the game variables (the rules'
// defaults) must be loaded.
inline std::unique_ptr<GLocalFrameExchange> MakeExchange()
{
    GMultiplayerSetup setup;
    setup.Seed = kSeed;
    setup.Skirmish = 1;
    const GGameVariables& variables = GetGameVariables();
    for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
    {
        setup.Rules[k].Param1 = variables.MutatorDefaults[k].Param1;
        setup.Rules[k].Param2 = variables.MutatorDefaults[k].Param2;
    }
    for (GMutatorType k : {MUTATOR_RF_TCS, MUTATOR_RF_HELIDROP, MUTATOR_RF_LZ, MUTATOR_RF_AIRCRAFT, MUTATOR_RF_STRIKE,
                           MUTATOR_COUNTDOWN})
        setup.Rules[k].On = 1;
    setup.Rules[MUTATOR_COUNTDOWN].Param1 = 5;
    const int32 teams[3] = {3, 1, 2};
    for (int32 slot = 0; slot < 3; ++slot)
    {
        setup.Slots[slot].Colour = slot;
        setup.Slots[slot].Side = slot % 2;
        setup.Slots[slot].Team = teams[slot];
    }
    auto exchange = std::make_unique<GLocalFrameExchange>(0);
    exchange->SetLatency(0);
    exchange->AddComputerSlot(1);
    exchange->AddComputerSlot(2);
    exchange->SetGameSetup(setup);
    return exchange;
}
} // namespace SkirmishSaveSetup
