#pragma once
// The game logic's answers to shooting and dying: line of sight, area
// damage, the bookkeeping of a death, knowledge, the kill reward and the
// fire warnings; its mission answers speech, the unit-attacked event and
// idle staring; the AI groups answer the strength comparison and the
// alarms; the world's scene answers night vision (full sight without one).
// The effects go on to the services installed before (the stand-in, or a
// test's).

#include "game/world/base/AIGroupServices.h"
#include "game/world/base/CombatLogic.h"

class GGameLogic;
class GWorld;

class GLogicCombat : public GICombatLogic
{
public:
    GLogicCombat(GGameLogic& logic, GWorld& world, GICombatLogic& next) : Logic(logic), World(world), Next(next) {}

    bool LineOfSight(const GPoint3& from, const GPoint3& to, int32 observerIdx, int32 ignoreIdx) override;
    void ApplyAreaDamage(float amount, int32 attackerIdx, int32 excludedIdx, const GPoint3& centre, float radius,
                         int32 mode, int32 weaponType, int32 flags) override;
    void OnUnitKilled(int32 victimIdx, int32 killerIdx) override;
    int32 FindProjectileHit(int32 shooterIdx, int32 projectileIdx, GPoint3& hit) override;

    void BlinkOnMinimap(int32 unitIdx) override;
    void OnUnitAttacked(int32 unitIdx, int32 attackerIdx) override;
    void PlaySpeech(int32 unitIdx, const char* event) override;
    uint32 GetLastFireWarningFrame() override;
    void SetLastFireWarningFrame(uint32 frame) override;
    int64 GetLastGasSpeechFrame() override { return LastGasSpeechFrame; }
    void SetLastGasSpeechFrame(int64 frame) override { LastGasSpeechFrame = frame; }
    int64 GetLastSmokeAutocastFrame(int32 player) override;
    void SetLastSmokeAutocastFrame(int32 player, int64 frame) override;
    float GetKillRewardFactor() override;
    bool IsUnitKnown(int32 player, int32 unitIdx) override;
    bool IsIdleStaringOn() override;
    bool IsShieldOn(int32 player) override;
    bool IsOneShotKillOn(int32 player) override;
    float GetNightVisionFactor() override;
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
    GWorld& World;
    GICombatLogic& Next;
    // Long before the first frame: the first gas hit is heard.
    int64 LastGasSpeechFrame = -1000000;
};
