#pragma once
// The game logic as the world's selection sees it: selection changes go
// into the logic's command stream. Installed by whoever owns the logic for
// as long as the logic lives.

#include "game/logic/GameLogic.h"
#include "game/world/SelectionLogic.h"

class GLogicSelection : public GISelectionLogic
{
public:
    explicit GLogicSelection(GGameLogic& logic) : Logic(logic) {}
    bool HasGameLogic() override { return true; }
    void CmdSelectUnit(int32 unit) override { Logic.CmdSelectUnit(unit); }
    void CmdDeselectUnit(int32 unit) override { Logic.CmdDeselectUnit(unit); }
    // The speech queue is the mission's; until it is reachable from here
    // the stand-in's message is logged once.
    void Speech(int32 unit, int32 event) override { NoSpeech.Speech(unit, event); }
    bool IsCooperative() override { return Logic.IsCooperative(); }

private:
    GGameLogic& Logic;
    GSelectionLogicStandIn NoSpeech;
};
