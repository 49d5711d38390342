#pragma once
// The game logic's answers to shooting and dying: line of sight, area
// damage and the bookkeeping of a death; the AI groups answer the strength
// comparison and the alarms. Every other question goes on to the services
// installed before (the stand-in, or a test's).

#include "game/world/AIGroupServices.h"
#include "game/world/CombatLogic.h"

class GGameLogic;

class GLogicCombat : public GICombatLogic
{
public:
    GLogicCombat(GGameLogic& logic, GICombatLogic& next) : Logic(logic), Next(next) {}

    bool LineOfSight(const GPoint3& from, const GPoint3& to, int32 observerIdx, int32 ignoreIdx) override;
    void ApplyAreaDamage(float amount, int32 attackerIdx, int32 excludedIdx, const GPoint3& centre, float radius,
                         int32 mode, int32 weaponType, int32 flags) override;
    void OnUnitKilled(int32 victimIdx, int32 killerIdx) override;
    int32 FindProjectileHit(int32 shooterIdx, int32 projectileIdx, GPoint3& hit) override;

    void BlinkOnMinimap(int32 unitIdx) override { Next.BlinkOnMinimap(unitIdx); }
    void OnUnitAttacked(int32 unitIdx, int32 attackerIdx) override { Next.OnUnitAttacked(unitIdx, attackerIdx); }
    void PlaySpeech(int32 unitIdx, const char* event) override;
    uint32 GetLastFireWarningFrame() override { return Next.GetLastFireWarningFrame(); }
    void SetLastFireWarningFrame(uint32 frame) override { Next.SetLastFireWarningFrame(frame); }
    int64 GetLastGasSpeechFrame() override { return LastGasSpeechFrame; }
    void SetLastGasSpeechFrame(int64 frame) override { LastGasSpeechFrame = frame; }
    int64 GetLastSmokeAutocastFrame(int32 player) override;
    void SetLastSmokeAutocastFrame(int32 player, int64 frame) override;
    float GetKillRewardFactor() override { return Next.GetKillRewardFactor(); }
    bool IsUnitKnown(int32 player, int32 unitIdx) override { return Next.IsUnitKnown(player, unitIdx); }
    bool IsIdleStaringOn() override { return Next.IsIdleStaringOn(); }
    float GetNightVisionFactor() override { return Next.GetNightVisionFactor(); }
    GBattleEstimate CompareStrengths(const float* firepower, const float* strength) override
    {
        return GetAIGroups().CompareStrengths(firepower, strength);
    }
    void MarkEnemiesNear(int32 aiGroup, int32 otherIdx) override { GetAIGroups().MarkEnemiesNear(aiGroup, otherIdx); }
    void StartUnitEffects(int32 unitIdx, const char* which) override { Next.StartUnitEffects(unitIdx, which); }
    void StartShotEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& from, const GPoint3& to) override
    {
        Next.StartShotEffects(unitIdx, gunnerIdx, from, to);
    }
    void StartImpactEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& point, bool water) override
    {
        Next.StartImpactEffects(unitIdx, gunnerIdx, point, water);
    }

private:
    GGameLogic& Logic;
    GICombatLogic& Next;
    // Long before the first frame: the first gas hit is heard.
    int64 LastGasSpeechFrame = -1000000;
};
