#pragma once
// The game logic as the world's selection sees it: selection changes go
// into the logic's command stream. Installed by whoever owns the logic for
// as long as the logic lives.

#include "game/logic/frame/GameLogic.h"
#include "game/world/base/SelectionLogic.h"

class GLogicSelection : public GISelectionLogic
{
public:
    explicit GLogicSelection(GGameLogic& logic) : Logic(logic) {}
    bool HasGameLogic() override { return true; }
    void CmdSelectUnit(int32 unit) override { Logic.CmdSelectUnit(unit); }
    void CmdDeselectUnit(int32 unit) override { Logic.CmdDeselectUnit(unit); }
    // The speech queue is the mission's.
    void Speech(int32 unit, int32 event) override
    {
        if (GILogicMission* mission = Logic.GetMission())
            mission->Speech(unit, event);
    }
    bool IsCooperative() override { return Logic.IsCooperative(); }

private:
    GGameLogic& Logic;
};
