#pragma once
// The game logic as live units see it: the logic frame and the smoke
// query, the unit's movement group. The game logic installs one for as
// long as it lives.

#include "game/world/UnitLogic.h"

class GGameLogic;

class GLogicUnits : public GIUnitLogic
{
public:
    explicit GLogicUnits(GGameLogic& logic) : Logic(logic) {}
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override;
    // No smoke cloud exists in this build: nothing lays one and a saved
    // game that carries one is refused, so no point lies in smoke.
    bool IsPointInSmoke(const GVector3&) override { return false; }
    float GetMovementGroupMoveSpeed(int32 worldIdx) override;
    GVector2 GetMovementGroupUnitFormationVect(int32 worldIdx) override;
    int32 GetMovementGroupLeadUnit(int32 group) override;
    int32 GetMovementGroupBiggestUnit(int32 group) override;
    void LeaveMovementGroup(int32 worldIdx) override;
    bool ComputeGroupMoveGoal(int32 worldIdx, const GTarget& target, GVector2& goal) override;

private:
    GGameLogic& Logic;
};
