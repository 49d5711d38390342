#pragma once
// What the host decides before a skirmish or multiplayer game starts and
// every machine sets the game up from: the random seed, the rule entries
// and the player slots. The real multiplayer fills it from the host's
// settings block; the local frame exchange holds one that the headless
// runner and tests fill. It comes from another machine: the game logic
// checks every value before it uses one.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

// One player slot as the host set it. The slot's flags (human, computer,
// in game) are the frame exchange's.
struct GMultiplayerSlot
{
    GBaseString<GWChar> Name;
    int32 Side = 0;
    int32 Team = 0;
    int32 Army = 0;
    int32 Colour = 0;
};

// One rule entry: switched on, and its two parameters.
struct GMultiplayerRule
{
    uint8 On = 0;
    int32 Param1 = 0;
    int32 Param2 = 0;
};

struct GMultiplayerSetup
{
    static constexpr int32 kRuleCount = 17;
    static constexpr int32 kSlotCount = 8;
    int32 Seed = 0;
    // 1: a skirmish, one machine against computer players (the network
    // game's mode 3); 0: a game of several machines.
    uint8 Skirmish = 0;
    GMultiplayerRule Rules[kRuleCount];
    GMultiplayerSlot Slots[kSlotCount];
};
