#pragma once
// The per-player cheats a mission script switches (the running mission
// holds them, saved and hashed with its state); the damage code asks them
// through the game logic's combat services.

#include "platform/Types.h"

class GIScriptCheats
{
public:
    virtual ~GIScriptCheats() = default;
    // The player's units take no damage unless abandoned.
    virtual bool IsShieldOn(int32 player) const = 0;
    // The player's hits kill at once.
    virtual bool IsOneShotKillOn(int32 player) const = 0;
};
