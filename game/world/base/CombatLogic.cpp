#include "game/world/base/CombatLogic.h"

#include <cstdint>

#include "core/base/Logger.h"

namespace
{
GICombatLogic* Current = nullptr;
} // namespace

GICombatLogic& GetCombatLogic()
{
    static GCombatLogicStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetCombatLogic(GICombatLogic* logic)
{
    Current = logic;
}

void GCombatLogicStandIn::Missing(int kind, const char* what)
{
    if (Logged[kind])
        return;
    Logged[kind] = true;
    GLogger::Message(0, "%s: not available in this build", what);
}

// Without a game logic nothing blocks a shot: units can still fight.
bool GCombatLogicStandIn::LineOfSight(const GPoint3&, const GPoint3&, int32, int32)
{
    Missing(0, "Line of sight");
    return true;
}

void GCombatLogicStandIn::ApplyAreaDamage(float, int32, int32, const GPoint3&, float, int32, int32, int32)
{
    Missing(1, "Area damage");
}

void GCombatLogicStandIn::BlinkOnMinimap(int32)
{
    Missing(11, "Minimap");
}

void GCombatLogicStandIn::OnUnitAttacked(int32, int32)
{
    Missing(12, "Unit-attacked event");
}

void GCombatLogicStandIn::PlaySpeech(int32, const char*)
{
    Missing(13, "Speech");
}

uint32 GCombatLogicStandIn::GetLastFireWarningFrame()
{
    Missing(14, "Fire warnings");
    return 0;
}

void GCombatLogicStandIn::SetLastFireWarningFrame(uint32)
{
    Missing(14, "Fire warnings");
}

int64 GCombatLogicStandIn::GetLastGasSpeechFrame()
{
    Missing(17, "Gas attack warnings");
    return 0;
}

void GCombatLogicStandIn::SetLastGasSpeechFrame(int64)
{
    Missing(17, "Gas attack warnings");
}

int64 GCombatLogicStandIn::GetLastSmokeAutocastFrame(int32)
{
    Missing(16, "Smoke on being hit");
    return INT64_MAX / 2;
}

void GCombatLogicStandIn::SetLastSmokeAutocastFrame(int32, int64)
{
    Missing(16, "Smoke on being hit");
}

void GCombatLogicStandIn::OnUnitKilled(int32, int32)
{
    Missing(2, "Kill handling");
}

float GCombatLogicStandIn::GetKillRewardFactor()
{
    Missing(3, "Kill reward");
    return 0.0f;
}

// Without knowledge every unit counts as seen, so orders can be carried out.
bool GCombatLogicStandIn::IsUnitKnown(int32, int32)
{
    Missing(4, "Knowledge of units");
    return true;
}

bool GCombatLogicStandIn::IsIdleStaringOn()
{
    return true;
}

// Without a mission no script has switched a cheat on.
bool GCombatLogicStandIn::IsShieldOn(int32)
{
    return false;
}

bool GCombatLogicStandIn::IsOneShotKillOn(int32)
{
    return false;
}

float GCombatLogicStandIn::GetNightVisionFactor()
{
    Missing(5, "Night vision");
    return 1.0f;
}

GBattleEstimate GCombatLogicStandIn::CompareStrengths(const float*, const float*)
{
    Missing(6, "AI strength comparison");
    return {};
}

void GCombatLogicStandIn::MarkEnemiesNear(int32, int32)
{
    Missing(7, "AI group alarm");
}

int32 GCombatLogicStandIn::FindProjectileHit(int32, int32, GPoint3&)
{
    Missing(15, "Projectile hit search");
    return -1;
}
