// The game logic's combat services and their installation for the logic's
// lifetime.

#include "game/logic/battle/LogicCombat.h"

#include "engine/scene/IScene.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/battle/ScriptCheats.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/Player.h"
#include "game/world/base/World.h"

// Answers the combat code's questions and events by forwarding them to the game logic, its current
// mission or the world's scene, with a fixed default where there is no mission or scene.
// StartSightLogic puts such an object in place of the combat services installed at that moment,
// and StopSightLogic puts those back. The fire warning and smoke frames read and written here live
// in the game logic, not in this object.
bool GLogicCombat::LineOfSight(const GPoint3& from, const GPoint3& to, int32 observerIdx, int32 ignoreIdx)
{
    // Shots are stopped by smoke too, and a target inside a unit is not
    // hidden by it.
    return Logic.LineOfSight(observerIdx, ignoreIdx, from, to, false, true, true);
}

void GLogicCombat::ApplyAreaDamage(float amount, int32 attackerIdx, int32 excludedIdx, const GPoint3& centre,
                                   float radius, int32 mode, int32 weaponType, int32)
{
    Logic.ApplyExplosion(amount, attackerIdx, excludedIdx, centre.x, centre.y, centre.z, radius, mode, weaponType,
                         nullptr);
}

void GLogicCombat::OnUnitKilled(int32 victimIdx, int32 killerIdx) { Logic.OnUnitKilled(victimIdx, killerIdx); }

void GLogicCombat::BlinkOnMinimap(int32 unitIdx) { Logic.AddMinimapAttackBlink(unitIdx); }

void GLogicCombat::OnUnitAttacked(int32 unitIdx, int32 attackerIdx)
{
    if (GILogicMission* mission = Logic.GetMission())
        mission->OnUnitAttacked(unitIdx, attackerIdx);
}

void GLogicCombat::PlaySpeech(int32 unitIdx, const char* event)
{
    if (GILogicMission* mission = Logic.GetMission())
        mission->NamedSpeech(unitIdx, event);
}

uint32 GLogicCombat::GetLastFireWarningFrame() { return Logic.LastFireWarningFrame; }

void GLogicCombat::SetLastFireWarningFrame(uint32 frame) { Logic.LastFireWarningFrame = frame; }

float GLogicCombat::GetKillRewardFactor() { return Logic.BountyFactor; }

float GLogicCombat::GetNightVisionFactor()
{
    GIScene* scene = GetWorldScene();
    return scene != nullptr ? scene->GetNightVisionFactor() : 1.0f;
}

bool GLogicCombat::IsUnitKnown(int32 player, int32 unitIdx)
{
    const GUnit* unit = World.GetUnit(unitIdx);
    // The lookup comes before the player test, so an empty slot is unknown even when there is no
    // observing side.
    if (unit == nullptr)
        return false;
    // No observing side: the slot in use is enough.
    return player < 0 || player >= kPlayerCount || unit->SeenByPlayer[player];
}

bool GLogicCombat::IsIdleStaringOn()
{
    const GILogicMission* mission = Logic.GetMission();
    // Without a mission idle staring counts as on, the opposite of the cheats below, which then
    // count as off.
    return mission == nullptr || mission->IsIdleStaringOn();
}

// The cheats are the running mission's; a game without one has none on.
bool GLogicCombat::IsShieldOn(int32 player)
{
    // The cast gives null both for no mission and for a mission that does not implement the cheats
    // interface, so one test covers the two.
    const auto* cheats = dynamic_cast<const GIScriptCheats*>(Logic.GetMission());
    return cheats != nullptr && cheats->IsShieldOn(player);
}

bool GLogicCombat::IsOneShotKillOn(int32 player)
{
    const auto* cheats = dynamic_cast<const GIScriptCheats*>(Logic.GetMission());
    return cheats != nullptr && cheats->IsOneShotKillOn(player);
}

namespace
{
// The slot of the game logic's per-player frames that the smoke on being
// hit takes, before the supports'.
constexpr int32 kSmokeAutocastSlot = 0;
} // namespace

int64 GLogicCombat::GetLastSmokeAutocastFrame(int32 player)
{
    if (player < 0 || player >= kPlayerCount)
        return 0;
    return Logic.SupportLastUse[player][kSmokeAutocastSlot];
}

void GLogicCombat::SetLastSmokeAutocastFrame(int32 player, int64 frame)
{
    // A player out of range is dropped without a word, matching the getter, which answers 0 for
    // it.
    if (player >= 0 && player < kPlayerCount)
        Logic.SupportLastUse[player][kSmokeAutocastSlot] = frame;
}

int32 GLogicCombat::FindProjectileHit(int32 shooterIdx, int32 projectileIdx, GPoint3& hit)
{
    return Logic.FindProjectileHitUnit(shooterIdx, projectileIdx, hit);
}

void GGameLogic::StartSightLogic()
{
    // Fetched before the new object is installed. That object keeps a reference to these services
    // for its effects, so they must outlive it.
    PreviousCombatLogic = &GetCombatLogic();
    SightCombatLogic = std::make_unique<GLogicCombat>(*this, World, *PreviousCombatLogic);
    SetCombatLogic(SightCombatLogic.get());
}

void GGameLogic::StopSightLogic()
{
    // Put the earlier services back only if ours are still the installed ones; a later
    // installation is left alone. This comes before the reset, so the installed pointer does not
    // outlast the object.
    if (&GetCombatLogic() == SightCombatLogic.get())
        SetCombatLogic(PreviousCombatLogic);
    SightCombatLogic.reset();
}
