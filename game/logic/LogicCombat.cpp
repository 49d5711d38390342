// The game logic's combat services and their installation for the logic's
// lifetime.

#include "game/logic/LogicCombat.h"

#include "game/logic/GameLogic.h"
#include "game/world/Player.h"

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

void GLogicCombat::PlaySpeech(int32 unitIdx, const char* event)
{
    if (Logic.UnitSpeech)
        Logic.UnitSpeech(unitIdx, event);
    else
        Next.PlaySpeech(unitIdx, event);
}

void GLogicCombat::OnUnitKilled(int32 victimIdx, int32 killerIdx) { Logic.OnUnitKilled(victimIdx, killerIdx); }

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
    if (player >= 0 && player < kPlayerCount)
        Logic.SupportLastUse[player][kSmokeAutocastSlot] = frame;
}

int32 GLogicCombat::FindProjectileHit(int32 shooterIdx, int32 projectileIdx, GPoint3& hit)
{
    return Logic.FindProjectileHitUnit(shooterIdx, projectileIdx, hit);
}

void GGameLogic::StartSightLogic()
{
    PreviousCombatLogic = &GetCombatLogic();
    SightCombatLogic = std::make_unique<GLogicCombat>(*this, *PreviousCombatLogic);
    SetCombatLogic(SightCombatLogic.get());
}

void GGameLogic::StopSightLogic()
{
    if (&GetCombatLogic() == SightCombatLogic.get())
        SetCombatLogic(PreviousCombatLogic);
    SightCombatLogic.reset();
}
