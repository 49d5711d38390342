#pragma once
// What live units and their orders ask of the game logic: the logic frame
// and the smoke list. The game logic implements this interface and installs
// it when it starts. A world lives before its game logic (the map loads
// first) and without one (the map tools, the benchmarks): then the units
// hear the answers of a world with no game logic, which each member below
// states (frame 0, no smoke, no scripts, no groups, nothing sent).

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GSmokeList;
class GTarget;
class GUnit;
struct GHeroBaseInfo;
struct GHeroInfo;

class GIUnitLogic
{
public:
    virtual ~GIUnitLogic() = default;

    virtual bool HasGameLogic() = 0;
    // The current logic frame (20 a second); 0 without a game logic.
    virtual uint32 GetFrame() = 0;
    // True when the point lies inside one of the smoke cylinders.
    virtual bool IsPointInSmoke(const GVector3& point) = 0;
    // A trigger-script event about one unit (its only parameter): kind 9 a
    // soldier has lain down, 10 he has stood up; nothing without a game
    // logic, which runs the trigger scripts.
    virtual void RaiseUnitEvent(uint32 kind, int32 unitIdx) { (void)kind, (void)unitIdx; }
    // The trigger-script events of a unit taken into a container (kind 4)
    // and of one unloaded from it (kind 5); nothing without a game logic.
    virtual void RaiseUnitStoredEvent(int32 containerIdx, int32 unitIdx) { (void)containerIdx, (void)unitIdx; }
    virtual void RaiseUnitUnloadedEvent(int32 containerIdx, int32 unitIdx) { (void)containerIdx, (void)unitIdx; }
    // The game logic's smoke list, where smoke and gas wasters keep their
    // clouds; null without a game logic.
    virtual GSmokeList* GetSmokes() { return nullptr; }

    // The unit as the local player sees it: 1 own, 0 allied, -1 hostile, 3
    // unknown (no game logic: nothing is told). Presentation reads it.
    virtual int32 GetUnitRelationToLocalPlayer(int32 /*worldIdx*/) { return 3; }

    // --- Movement groups ----
    // Without a game logic there are no movement groups: a unit in none
    // keeps its own speed and steers to its target's own point.
    // The speed the unit's group keeps; 0 when it is in no group.
    virtual float GetMovementGroupMoveSpeed(int32 /*worldIdx*/) { return 0.0f; }
    // The unit's place relative to the group's goal; (0, 0) outside one.
    virtual GVector2 GetMovementGroupUnitFormationVect(int32 /*worldIdx*/) { return GVector2(0.0f, 0.0f); }
    // The group's lead and, apart from it, its biggest member; -1 for none.
    virtual int32 GetMovementGroupLeadUnit(int32 /*group*/) { return -1; }
    virtual int32 GetMovementGroupBiggestUnit(int32 /*group*/) { return -1; }
    // The unit leaves its group (a new order, death, a driver change).
    virtual void LeaveMovementGroup(int32 /*worldIdx*/) {}
    // The goal a grouped unit steers to for a unit target; false when the
    // unit is in no group.
    virtual bool ComputeGroupMoveGoal(int32 /*worldIdx*/, const GTarget& /*target*/, GVector2& /*goal*/)
    {
        return false;
    }
    // A moving unit crushes the doodads it drives or walks into; without a
    // game logic there is no doodad index and nothing is crushed.
    virtual void DemolishDoodads(int32 unitIdx) { (void)unitIdx; }
    // Infantry and vehicles report where they stand each frame: the script
    // hears them enter and leave the active locations. Without a game logic
    // there are none.
    virtual void UpdateActiveLocations(GUnit& unit) { (void)unit; }
    // A falling wreck's phase has ended here (1: it touched down, 2: it
    // rests) at the point: the game logic sends command 15 or 16 when this
    // machine speaks for the unit's player, and every machine carries it
    // out. Without a game logic nothing goes out.
    virtual void SendWreckPhaseDone(int32 phase, int32 unitIdx, const GVector3& point)
    {
        (void)phase, (void)unitIdx, (void)point;
    }

    // --- Equipment and repairs ----
    // Hit points of one repair: the game variable, doubled in multiplayer
    // games (without a game logic, as written).
    virtual int32 GetRepairPack();
    // Sends the units to the player's nearest suppliers of the item; false
    // when none was sent, as always without a game logic, whose orders
    // would send them.
    virtual bool AssignEquipment(int32 player, const GArray<int32>& units, const char* name, bool isEquipment)
    {
        (void)player, (void)units, (void)name, (void)isEquipment;
        return false;
    }

    // --- Purchases ----
    // The mission's allowance of the unit in a purchase kind; without a
    // game logic every unit is allowed.
    virtual bool IsUnitTypeAllowed(int32 kind, const char* name)
    {
        (void)kind, (void)name;
        return true;
    }

    // --- Heroes ----
    // A pilot hero whose map has no place holder for him waits in the
    // player's pilot record (not active, no key figure) until a transport
    // brings him. Without a game logic there is no pilot record: nothing
    // is kept.
    virtual void KeepPilotHero(int32 player, const GHeroInfo& hero, int32 activeIndex)
    {
        (void)player, (void)hero, (void)activeIndex;
    }
    // The hero the player may buy while he is not on the map (a flag
    // building offers him); null for none, and without a game logic.
    virtual const GHeroBaseInfo* GetWaitingHero(int32 player)
    {
        (void)player;
        return nullptr;
    }
};

// The services in use: a world's without a game logic until the game
// logic installs its own (tests install their doubles). The caller keeps
// ownership; null goes back to the world's.
GIUnitLogic& GetUnitLogic();
void SetUnitLogic(GIUnitLogic* logic);

// A world with no game logic: frame 0 and no smoke cylinders (the smoke
// list is the game logic's).
class GUnitLogicWithoutGame : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return false; }
    uint32 GetFrame() override { return 0; }
    bool IsPointInSmoke(const GVector3& point) override
    {
        (void)point;
        return false;
    }
};
