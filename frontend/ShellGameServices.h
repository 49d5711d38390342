#pragma once
// The game services the program installs: the game's own (the unit
// registry, a map's settings record, campaigns, the skin, the multiplayer
// object) with the running mission as the main window sees it after a
// movie and from the game options.

#include "game/GameServices.h"

class GShellGameServices : public GGameServices
{
public:
    // The running mission: whether a script's camera flight holds the view
    // and the mission's music stream.
    bool GetGameLogic(GGameLogicState& state) override;
    // The running mission's copy of the profile's option.
    void SetUnitAcknowledgement(bool on) override;
    // The game view forgets the keys and buttons held when the movie took
    // the window (their releases went to the movie), so the camera answers
    // the player again.
    void ResumeWorldCamera() override;
};
