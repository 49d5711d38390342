#pragma once
// The computer players of skirmish and multiplayer games as the game logic
// drives them. The multiplayer set-up makes one for each computer slot,
// initialises them once the mutators have started, and the logic frame
// runs their six stages once a second. They live with the AI, which
// installs their maker; without one the set-up logs "Computer players: not
// available in this build" and the slot plays no part. A saved game keeps
// their state with the rules, so a game loaded in the middle goes on as
// the one never saved.

#include "platform/Types.h"

class GStream;

class GIComputerPlayer
{
public:
    virtual ~GIComputerPlayer() = default;
    virtual int32 GetPlayer() const = 0;
    // Once, after every mutator has started and before the first frame.
    virtual void Initialize() = 0;
    // The once-a-second stages in their fixed order: gather state,
    // reinforcements, orders, main group, follow-up groups, units.
    virtual void RunStages() = 0;
    // --- Saved state ----
    // Its state in a saved game; Load throws GError on a damaged one.
    virtual void Save(GStream& stream) const = 0;
    virtual void Load(GStream& stream) = 0;
    virtual uint64 Hash(uint64 hash) const = 0;
};

using GComputerPlayerMaker = GIComputerPlayer* (*)(int32 player);

// The AI installs its maker at start-up; tests install fakes. Null removes it.
void SetComputerPlayerMaker(GComputerPlayerMaker maker);
// A new computer player for the player (the caller owns it), or null when
// no maker is installed: a program without the AI (the rules' tests) runs
// its computer slots without one.
GIComputerPlayer* MakeComputerPlayer(int32 player);
