#pragma once
// What shooting, damage and dying ask of the game logic and the subsystems
// above the units: line of sight, area damage, the handling of a death, the
// kill reward, the side's knowledge of a unit, the idle-staring switch, the
// scene's night-vision factor, the AI group's strength comparison and the
// effects of shots and deaths. The game logic installs its own. A world
// without a game logic (the map tools, the benchmarks, tests of the units
// alone) hears the answers below: nothing blocks a shot, every unit is
// known, nothing else happens. The effects are that class's own work (the
// world's scene shows them), and the game logic passes them on to it.

#include "core/math/Vector.h"
#include "platform/Types.h"


// The outcome of an AI comparison of attackers' firepower against
// defenders' strength over the eight categories (the armour classes and
// the operators of gunners inside containers): the time the attackers need
// for the defenders they can damage, the hit points they cannot damage at
// all, and which categories those are.
struct GBattleEstimate
{
    float Time = 0.0f;
    float Unhurtable = 0.0f;
    uint8 Hopeless[8] = {};
};

class GICombatLogic
{
public:
    virtual ~GICombatLogic() = default;

    // True when nothing blocks the line from one point to the other for the
    // observer's eyes; the unit ignoreIdx (-1: none) does not block.
    virtual bool LineOfSight(const GPoint3& from, const GPoint3& to, int32 observerIdx, int32 ignoreIdx) = 0;
    // Damage around a point (mode 0 plain, 2 for fire and mines), the unit
    // excludedIdx (-1: none) left out.
    virtual void ApplyAreaDamage(float amount, int32 attackerIdx, int32 excludedIdx, const GPoint3& centre,
                                 float radius, int32 mode, int32 weaponType, int32 flags) = 0;
    // A unit was hit: the minimap blinks it (at most every 40 frames), and
    // after 100 quiet frames the unit-attacked event runs (script event,
    // music, speech, the AI group's call for support).
    virtual void BlinkOnMinimap(int32 unitIdx) = 0;
    virtual void OnUnitAttacked(int32 unitIdx, int32 attackerIdx) = 0;
    // A speech event of the unit (-1: of the side).
    virtual void PlaySpeech(int32 unitIdx, const char* event) = 0;
    // The frame of the last warning of incoming fire the local player heard
    // (kept by the game logic, saved with it).
    virtual uint32 GetLastFireWarningFrame() = 0;
    virtual void SetLastFireWarningFrame(uint32 frame) = 0;
    // The frame of the last "under gas attack" the local player heard (the
    // game logic's, presentation only: neither saved nor hashed).
    virtual int64 GetLastGasSpeechFrame() = 0;
    virtual void SetLastGasSpeechFrame(int64 frame) = 0;
    // The frame of the player's last smoke cast on being hit (kept by the
    // game logic per player, saved and hashed with it).
    virtual int64 GetLastSmokeAutocastFrame(int32 player) = 0;
    virtual void SetLastSmokeAutocastFrame(int32 player, int64 frame) = 0;
    // The game logic's own work when a unit starts dying.
    virtual void OnUnitKilled(int32 victimIdx, int32 killerIdx) = 0;
    // Money for a kill is the victim's price times this.
    virtual float GetKillRewardFactor() = 0;
    // The unit is known to the player's side.
    virtual bool IsUnitKnown(int32 player, int32 unitIdx) = 0;
    // Mission scripts may switch idle staring off; on at start.
    virtual bool IsIdleStaringOn() = 0;
    // Mission scripts' cheats, off at start: the player's units take no
    // damage unless abandoned (shield), the player's hits kill at once.
    virtual bool IsShieldOn(int32 player) = 0;
    virtual bool IsOneShotKillOn(int32 player) = 0;
    // The scene's current night-vision factor.
    virtual float GetNightVisionFactor() = 0;
    // The AI group's comparison of the defenders' strength with the
    // attackers' firepower, one float per row of the world's damage table.
    virtual GBattleEstimate CompareStrengths(const float* firepower, const float* strength) = 0;
    // The AI group of the member marks the enemies near the other unit.
    virtual void MarkEnemiesNear(int32 aiGroup, int32 otherIdx) = 0;
    // Presentation only: the effects of a unit's death and destruction, and
    // a shot's muzzle and impact effects (nothing in the simulation reads
    // them back).
    virtual void StartUnitEffects(int32 unitIdx, const char* which) = 0;
    virtual void StartShotEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& from, const GPoint3& to) = 0;
    virtual void StartImpactEffects(int32 unitIdx, int32 gunnerIdx, const GPoint3& point, bool water) = 0;
    // The unit a projectile's step of this frame (its LastPos to its Pos)
    // crossed, the shooter skipped, with the point hit; the projectile's own
    // index for scenery, -1 for nothing.
    virtual int32 FindProjectileHit(int32 shooterIdx, int32 projectileIdx, GPoint3& hit) = 0;
};

// The services in use: a world's without a game logic until the game
// logic installs its own (tests install their doubles). The caller keeps
// ownership; null goes back to the world's.
GICombatLogic& GetCombatLogic();
void SetCombatLogic(GICombatLogic* logic);

class GCombatLogicWithoutGame : public GICombatLogic
{
public:
    // Nothing blocks a shot: units can still fight.
    bool LineOfSight(const GPoint3&, const GPoint3&, int32, int32) override { return true; }
    // Area damage, the minimap, the unit-attacked event, speech, kill
    // handling and the AI groups' alarm are the game logic's work.
    void ApplyAreaDamage(float, int32, int32, const GPoint3&, float, int32, int32, int32) override {}
    void BlinkOnMinimap(int32) override {}
    void OnUnitAttacked(int32, int32) override {}
    void PlaySpeech(int32, const char*) override {}
    uint32 GetLastFireWarningFrame() override { return 0; }
    void SetLastFireWarningFrame(uint32) override {}
    int64 GetLastGasSpeechFrame() override { return 0; }
    void SetLastGasSpeechFrame(int64) override {}
    // A frame in the future: no unit casts smoke on being hit.
    int64 GetLastSmokeAutocastFrame(int32) override;
    void SetLastSmokeAutocastFrame(int32, int64) override {}
    void OnUnitKilled(int32, int32) override {}
    // No money for kills.
    float GetKillRewardFactor() override { return 0.0f; }
    // Every unit counts as seen, so orders can be carried out.
    bool IsUnitKnown(int32, int32) override { return true; }
    // No mission script has switched staring off or a cheat on.
    bool IsIdleStaringOn() override { return true; }
    bool IsShieldOn(int32) override { return false; }
    bool IsOneShotKillOn(int32) override { return false; }
    // Full night vision: no scene darkens it.
    float GetNightVisionFactor() override { return 1.0f; }
    // No AI group compares or is alarmed.
    GBattleEstimate CompareStrengths(const float*, const float*) override { return {}; }
    void MarkEnemiesNear(int32, int32) override {}
    void StartUnitEffects(int32, const char*) override;
    void StartShotEffects(int32, int32, const GPoint3&, const GPoint3&) override;
    void StartImpactEffects(int32, int32, const GPoint3&, bool) override;
    // No projectile hit search: the projectile's own step decides.
    int32 FindProjectileHit(int32, int32, GPoint3&) override { return -1; }
};
