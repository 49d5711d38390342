#pragma once
// The game logic as live units see it: the logic frame and the smoke
// list. The game logic installs one for as long as it lives.

#include "game/world/UnitLogic.h"

class GGameLogic;

class GLogicUnits : public GIUnitLogic
{
public:
    explicit GLogicUnits(GGameLogic& logic) : Logic(logic) {}
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override;
    bool IsPointInSmoke(const GVector3& point) override;
    GSmokeList* GetSmokes() override;
    void DemolishDoodads(int32 unitIdx) override;

private:
    GGameLogic& Logic;
};
