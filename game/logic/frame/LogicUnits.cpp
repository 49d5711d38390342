// The game logic's answers to live units, and their installation for the
// logic's lifetime.

#include "game/logic/frame/LogicUnits.h"

#include "game/logic/frame/GameLogic.h"
#include "game/network/FrameExchange.h"
#include "game/script/ScriptProject.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

// Connects live units to one game logic: most calls are handed straight to the GGameLogic given at
// construction, which keeps the state. Calls about a movement group first check that the unit or
// group exists and otherwise give a neutral answer. Unit happenings become script events, and
// finished wreck phases become commands. StartUnitLogic puts the object in the global slot that
// GetUnitLogic reads, and StopUnitLogic puts the earlier one back before destroying it.
uint32 GLogicUnits::GetFrame()
{
    return uint32(Logic.GetFrame());
}

int32 GLogicUnits::GetUnitRelationToLocalPlayer(int32 worldIdx)
{
    return Logic.GetUnitRelationToLocalPlayer(worldIdx);
}

float GLogicUnits::GetMovementGroupMoveSpeed(int32 worldIdx)
{
    const GUnit* unit = Logic.GetMovementGroupUnit(worldIdx);
    return unit != nullptr ? Logic.GetMovementGroupMoveSpeed(*unit) : 0.0f;
}

GVector2 GLogicUnits::GetMovementGroupUnitFormationVect(int32 worldIdx)
{
    return Logic.GetMovementGroupUnitFormationVect(worldIdx);
}

int32 GLogicUnits::GetMovementGroupLeadUnit(int32 group)
{
    // An index that names no group, such as that of a unit travelling alone, gives -1 before the
    // group is looked up.
    return Logic.IsMovementGroup(group) ? Logic.GetMovementGroupLeadUnit(group) : -1;
}

int32 GLogicUnits::GetMovementGroupBiggestUnit(int32 group)
{
    return Logic.IsMovementGroup(group) ? Logic.GetMovementGroupBiggestUnit(group) : -1;
}

void GLogicUnits::LeaveMovementGroup(int32 worldIdx)
{
    if (GUnit* unit = Logic.GetMovementGroupUnit(worldIdx))
        Logic.UpdateUnitMovementGroup(*unit);
}

bool GLogicUnits::ComputeGroupMoveGoal(int32 worldIdx, const GTarget& target, GVector2& goal)
{
    const GUnit* unit = Logic.GetMovementGroupUnit(worldIdx);
    // On false, goal is left as the caller had it, so the result must be checked before goal is
    // used.
    if (unit == nullptr || !Logic.IsMovementGroup(unit->MovementGroup))
        return false;
    goal = Logic.ComputeMoveGoal(*unit, target);
    return true;
}

void GLogicUnits::RaiseUnitEvent(uint32 kind, int32 unitIdx)
{
    Script::cEvent event(kind);
    event.AddParam(Script::VT_Unit, unitIdx);
    Logic.GetScript().RaiseEvent(event);
}

namespace
{
// Kinds 4 and 5 carry the unit first, then its container.
void RaiseContainerEvent(GGameLogic& logic, uint32 kind, int32 containerIdx, int32 unitIdx)
{
    Script::cEvent event(kind);
    event.AddParam(Script::VT_Unit, unitIdx);
    event.AddParam(Script::VT_Unit, containerIdx);
    logic.GetScript().RaiseEvent(event);
}
} // namespace

void GLogicUnits::RaiseUnitStoredEvent(int32 containerIdx, int32 unitIdx)
{
    // Kind 4 reports storing and kind 5 unloading; scripts tell the two apart by this number
    // alone, as the parameters are the same.
    RaiseContainerEvent(Logic, 4, containerIdx, unitIdx);
}

void GLogicUnits::RaiseUnitUnloadedEvent(int32 containerIdx, int32 unitIdx)
{
    RaiseContainerEvent(Logic, 5, containerIdx, unitIdx);
}
bool GLogicUnits::IsPointInSmoke(const GVector3& point) { return Logic.IsPointInSmoke(point.x, point.y, point.z); }

// Hands out the logic's own list, not a copy, so the pointer must not outlive the logic.
GSmokeList* GLogicUnits::GetSmokes() { return &Logic.Smokes; }

void GLogicUnits::DemolishDoodads(int32 unitIdx) { Logic.DemolishDoodad(unitIdx); }

void GLogicUnits::UpdateActiveLocations(GUnit& unit) { Logic.UpdateActiveLocations(unit, true); }

int32 GLogicUnits::GetRepairPack() { return Logic.GetRepairPack(); }

bool GLogicUnits::AssignEquipment(int32 player, const GArray<int32>& units, const char* name, bool isEquipment)
{
    return Logic.AssignEquipment(player, units, GBaseString<char>(name), isEquipment);
}

bool GLogicUnits::IsUnitTypeAllowed(int32 kind, const char* name)
{
    return Logic.IsUnitTypeAllowed(kind, name);
}

const GHeroBaseInfo* GLogicUnits::GetWaitingHero(int32 player)
{
    // The range test must come first, as player indexes the array; an empty unit name means the
    // player has no hero.
    if (player < 0 || player >= kPlayerCount || Logic.PlayerHeroes[player].Hero.UnitName.IsEmpty())
        return nullptr;
    // Bought or placed, he is on the map.
    if (World.GetUnit(World.GetPlayer(player).HeroUnit) != nullptr)
        return nullptr;
    return &Logic.PlayerHeroes[player].Hero;
}

void GLogicUnits::KeepPilotHero(int32 player, const GHeroInfo& hero, int32 activeIndex)
{
    if (player < 0 || player >= kPlayerCount)
        return;
    GHeroInfo& pilot = Logic.PilotHeroes[player];
    pilot.Hero = hero.Hero;
    // The index comes from the argument; the one inside hero is ignored, and both flags below are
    // cleared whatever hero carries.
    pilot.ActiveIndex = activeIndex;
    pilot.Active = false;
    pilot.KeyFigure = false;
}

void GGameLogic::StartUnitLogic()
{
    // Units made while the map loaded read frame 0 from the stand-in; from
    // now on they read this logic's frame.
    UnitLogic = std::make_unique<GLogicUnits>(*this, World);
    // Must be read before the next line installs the new object, or StopUnitLogic would restore
    // the very object it destroys.
    PreviousUnitLogic = &GetUnitLogic();
    SetUnitLogic(UnitLogic.get());
}

void GGameLogic::StopUnitLogic()
{
    // If something else has been installed since, it stays in place.
    if (&GetUnitLogic() == UnitLogic.get())
        SetUnitLogic(PreviousUnitLogic);
    UnitLogic.reset();
}

bool SendsWreckPhases(const GGameLogic& logic, const GWorld& world, int32 slot, bool host, int32 player)
{
    if (!logic.IsMultiplayer())
        return true;
    if (player < 0 || player >= kPlayerCount)
        return false;
    // With slot 2 hosting, it sends for player 2 and for a computer player 5, but not for a human
    // player 5, whose own machine does.
    return player == slot || (host && world.GetPlayer(player).ControllerType != CONTROLLER_HUMAN);
}

void GLogicUnits::SendWreckPhaseDone(int32 phase, int32 unitIdx, const GVector3& point)
{
    const GUnit* unit = World.GetUnit(unitIdx);
    const GIFrameExchange* exchange = Logic.GetFrameExchange();
    // Without a frame exchange the machine counts as not hosting.
    if (unit == nullptr ||
        !SendsWreckPhases(Logic, World, World.GetLocalPlayer(), exchange != nullptr && exchange->IsHost(), unit->Player))
        return;
    // Every phase other than 1 goes out as phase 2.
    if (phase == 1)
        Logic.CmdAnimationPhase1Done(uint32(unitIdx), point);
    else
        Logic.CmdAnimationPhase2Done(uint32(unitIdx), point);
}
