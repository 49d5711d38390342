#pragma once
// The game logic as live units see it: the logic frame and the smoke
// list, the unit's movement group. The game logic installs one for as
// long as it lives.

#include "game/world/base/UnitLogic.h"

class GGameLogic;
class GWorld;

// Whether the machine in the slot (host: it hosts the game) speaks for the
// player's falling wrecks (commands 15 and 16): alone, always; in a
// network game the player's own machine, and the host for a player no
// person controls.
bool SendsWreckPhases(const GGameLogic& logic, const GWorld& world, int32 slot, bool host, int32 player);

class GLogicUnits : public GIUnitLogic
{
public:
    GLogicUnits(GGameLogic& logic, GWorld& world) : Logic(logic), World(world) {}
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override;
    bool IsPointInSmoke(const GVector3& point) override;
    GSmokeList* GetSmokes() override;
    // Raised on the logic's trigger scripts.
    void RaiseUnitEvent(uint32 kind, int32 unitIdx) override;
    void RaiseUnitStoredEvent(int32 containerIdx, int32 unitIdx) override;
    void RaiseUnitUnloadedEvent(int32 containerIdx, int32 unitIdx) override;
    int32 GetUnitRelationToLocalPlayer(int32 worldIdx) override;
    float GetMovementGroupMoveSpeed(int32 worldIdx) override;
    GVector2 GetMovementGroupUnitFormationVect(int32 worldIdx) override;
    int32 GetMovementGroupLeadUnit(int32 group) override;
    int32 GetMovementGroupBiggestUnit(int32 group) override;
    void LeaveMovementGroup(int32 worldIdx) override;
    bool ComputeGroupMoveGoal(int32 worldIdx, const GTarget& target, GVector2& goal) override;
    void DemolishDoodads(int32 unitIdx) override;
    void UpdateActiveLocations(GUnit& unit) override;
    void SendWreckPhaseDone(int32 phase, int32 unitIdx, const GVector3& point) override;
    int32 GetRepairPack() override;
    bool AssignEquipment(int32 player, const GArray<int32>& units, const char* name, bool isEquipment) override;
    bool IsUnitTypeAllowed(int32 kind, const char* name) override;
    // Into the logic's pilot record of the player.
    void KeepPilotHero(int32 player, const GHeroInfo& hero, int32 activeIndex) override;
    const GHeroBaseInfo* GetWaitingHero(int32 player) override;

private:
    GGameLogic& Logic;
    GWorld& World;
};
