#pragma once
// What the world, its units and the game logic ask of the AI groups:
// starting the groups once the units exist, taking a loaded unit back into
// its group, the groups' once-a-second updates, their saved "AIG3" heap and
// state hash, the strength comparison of the world's battle estimates and
// the alarms the units raise. The AI groups implement this interface and
// install it. A world whose program has no AI (the map tools, tests of the
// units alone) holds no group: the answers below.

#include "game/world/base/CombatLogic.h"
#include "platform/Types.h"

class GStream;

class GIAIGroups
{
public:
    virtual ~GIAIGroups() = default;

    // Every group takes its start position and world index from its units.
    virtual void InitializeGroups() = 0;
    // A unit read from a saved game joins the group it belonged to; it
    // joined long before, so the group orders nobody for it.
    virtual void AddUnitToGroup(int32 group, int32 unitIdx) = 0;
    // The logic frame's step: the groups whose second starts at this frame.
    virtual void UpdateGroups(int32 frame) = 0;
    // The saved heap (slot count, free head, used count, per slot a marker
    // and for a used one the group's record). The reader throws GError on
    // damaged data.
    virtual void SaveGroups(GStream& stream) const = 0;
    virtual void LoadGroups(GStream& stream) = 0;
    virtual uint64 HashGroups(uint64 hash) const = 0;
    // The map is gone: no groups.
    virtual void ClearGroups() = 0;
    // Defenders' strength against attackers' firepower, eight categories.
    virtual GBattleEstimate CompareStrengths(const float* firepower, const float* strength) = 0;
    // The group learns of the hostile units around the unit.
    virtual void MarkEnemiesNear(int32 group, int32 unitIdx) = 0;
    // An enemy unit attacked a member of the group.
    virtual void CallSupportOnEnemy(int32 group, int32 enemyIdx) = 0;

    // What a member's own choices read of its group. Outside a live group
    // the tactic factor is 1.0 and there is no hunt.
    virtual float GetTacticFactor(int32 group)
    {
        (void)group;
        return 1.0f;
    }
    // A group hunts when it is in use, its tactic is 0 and it is not
    // disabled; then the rules hold how far from its base it may go
    // (MaxDefenseRange, the largest float for no bound) measured along its
    // base path (-1 none) or from its start position.
    struct HuntRules
    {
        float MaxDefenseRange = 0.0f;
        int32 BasePathIdx = -1;
        GPoint2 StartPos{0.0f, 0.0f};
    };
    virtual bool GetHuntRules(int32 group, HuntRules& rules)
    {
        (void)group, (void)rules;
        return false;
    }
};

// The groups in use: a world's without AI until the AI installs its own
// (tests install their doubles). The caller keeps ownership; null goes
// back to the world's.
GIAIGroups& GetAIGroups();
void SetAIGroups(GIAIGroups* groups);

// Holds no group: nothing to start, update, join, compare or alarm; saves
// an empty heap and refuses a saved one that is not.
class GAIGroupsWithoutAI : public GIAIGroups
{
public:
    void InitializeGroups() override {}
    void AddUnitToGroup(int32, int32) override {}
    void UpdateGroups(int32) override {}
    void SaveGroups(GStream& stream) const override;
    void LoadGroups(GStream& stream) override;
    uint64 HashGroups(uint64 hash) const override { return hash; }
    void ClearGroups() override {}
    GBattleEstimate CompareStrengths(const float*, const float*) override { return {}; }
    void MarkEnemiesNear(int32, int32) override {}
    void CallSupportOnEnemy(int32, int32) override {}
};
