#pragma once
// The AI-group heap of the loaded map and what the world and the game logic
// ask of it (GIAIGroups): the groups' start, members rejoining after a
// load, the once-a-second updates spread over the 20 frames of a second,
// the saved "AIG3" heap and the state hash. InstallAIGroups puts it in
// place together with the map readers of the legacy sections "AIGP",
// "AIG2", "AIG3" and the entity archive's AI groups.

#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "game/ai/AIGroup.h"
#include "game/world/base/AIGroupServices.h"

class GAIGroupSet : public GIAIGroups
{
public:
    void InitializeGroups() override;
    void AddUnitToGroup(int32 group, int32 unitIdx) override;
    void UpdateGroups(int32 frame) override;
    void SaveGroups(GStream& stream) const override;
    void LoadGroups(GStream& stream) override;
    uint64 HashGroups(uint64 hash) const override;
    void ClearGroups() override;
    GBattleEstimate CompareStrengths(const float* firepower, const float* strength) override;
    void MarkEnemiesNear(int32 group, int32 unitIdx) override;
    void CallSupportOnEnemy(int32 group, int32 enemyIdx) override;
    float GetTacticFactor(int32 group) override;
    bool GetHuntRules(int32 group, HuntRules& rules) override;

    // One legacy map record format: 0 "AIGP", 1 "AIG2", 2 "AIG3". Throws
    // GError on a damaged heap (the map loader reports it).
    void ReadLegacySection(GStream& stream, int32 format);

    GWAIGroup* Get(int32 index) { return Groups.IsValidIndex(index) ? &Groups[index] : nullptr; }
    GHeap<GWAIGroup> Groups;

private:
    // Spreads the groups' once-a-second updates evenly over the 20 frames
    // of a second, in heap order; again whenever the group count changes.
    void AssignPhases();
    // A live unit joins a used group once (a unit naming no used group is
    // cleared); one read from a saved game orders nobody.
    void Join(int32 group, int32 unitIdx, bool restoring);
    int32 CountSeen = 0;
};

GAIGroupSet& GetAIGroupSet();
// The group in a used slot of the heap, else null.
inline GWAIGroup* GetAIGroup(int32 index)
{
    return GetAIGroupSet().Get(index);
}
// The unit leaves its group (a group left without members releases its
// helpers) and joins group (-1: none). False for a unit or group index
// that names none.
bool SetUnitAIGroup(int32 unitIdx, int32 group);
// Installs the set as the world's AI groups and its map readers, the
// game logic's supports for the groups, and the computer players' maker.
void InstallAIGroups();
// Takes back all InstallAIGroups installed, the groups emptied: the
// process is as before the install, and no computer player can be made.
void RemoveAIGroups();

// The position of value in the array, -1 when absent.
int32 FindIndex(const GArray<int32>& array, int32 value);
