// The AI-group heap of the loaded map: its readers (legacy map sections,
// the entity archive, saved games), the groups' start and the logic
// frame's updates.

#include "game/ai/AIGroups.h"

#include <algorithm>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/ai/AIServices.h"
#include "game/ai/SkirmishAI.h"
#include "game/entities/ArchiveKinds.h"
#include "game/entities/EntityArchive.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
// Keeps the loaded map's AI groups in one process-wide set whose heap is filled by a legacy
// section, the archive or a saved game. InstallAIGroups hooks that set and its readers into the
// world and RemoveAIGroups unhooks them. Membership is held twice, as a group's Members list and
// as a unit's AIGroup field, and the field decides: InitializeGroups builds the lists from it
// once, and UpdateGroups reconciles them again before it runs the groups whose turn has come.
// SetUnitAIGroup changes both sides together.
constexpr uint32 Tag(const char (&text)[5])
{
    return GStream::MakeTag(text);
}

class GLegacyAIGroupReader : public GIMapSectionReader
{
public:
    void Read(GWorld&, uint32 tag, GStream& stream) override
    {
        // The fallback 2 stands for "AIG3", as InstallAIGroups registers this reader for just
        // these three tags.
        GetAIGroupSet().ReadLegacySection(stream, tag == Tag("AIGP") ? 0 : tag == Tag("AIG2") ? 1 : 2);
    }
};

class GAIGroupRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld&) override
    {
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        // A legacy section read before keeps its groups.
        if (heap.GetUsedCount() != 0)
            return;
        GRestoreHeap(heap, archive.AIGroupHeap, archive.AIGroups, false);
    }
};

GLegacyAIGroupReader g_LegacyReader;
GAIGroupRestorer g_Restorer;

GUnit* LiveUnit(int32 index)
{
    // No loaded world gives the same null as a missing unit, so callers need a single check.
    GWorld* world = GetWorld();
    return world != nullptr ? world->GetUnit(index) : nullptr;
}
} // namespace

int32 FindIndex(const GArray<int32>& array, int32 value)
{
    for (int32 i = 0; i < array.GetCount(); ++i)
        if (array[i] == value)
            return i;
    return -1;
}

GAIGroupSet& GetAIGroupSet()
{
    // Built on the first call and kept until the process ends, so groups outlive a map unless
    // ClearGroups or a new read empties the heap.
    static GAIGroupSet set;
    return set;
}

void InstallAIGroups()
{
    // The pointers handed out here refer to static objects, so they stay valid until
    // RemoveAIGroups takes them back.
    SetAIGroups(&GetAIGroupSet());
    for (uint32 tag : {Tag("AIGP"), Tag("AIG2"), Tag("AIG3")})
        SetMapSectionReader(tag, &g_LegacyReader);
    SetArchiveKindRestorer(GArchiveKind::AIGroups, &g_Restorer);
    SetComputerPlayerMaker(&MakeSkirmishAI);
}

void RemoveAIGroups()
{
    // The groups go too: a restorer or computer player left behind would
    // find the last map's groups in a set nobody empties any more.
    GetAIGroupSet().ClearGroups();
    SetAIGroups(nullptr);
    for (uint32 tag : {Tag("AIGP"), Tag("AIG2"), Tag("AIG3")})
        SetMapSectionReader(tag, nullptr);
    SetArchiveKindRestorer(GArchiveKind::AIGroups, nullptr);
    SetComputerPlayerMaker(nullptr);
}

void GAIGroupSet::ReadLegacySection(GStream& stream, int32 format)
{
    Groups.Clear();
    GMapStream::ReadHeap(stream, Groups,
                         [format](GStream& in, GWAIGroup& group)
                         {
                             // The callback is not told which slot it fills, hence -1;
                             // InitializeGroups passes the real slot to InitStartPosition later.
                             group.InitializeInternal(-1);
                             group.Active = 1;
                             if (format == 0)
                                 group.LoadOld(in);
                             else if (format == 1)
                                 group.LoadOld2(in);
                             else
                                 group.LoadOld3(in);
                         });
}

void GAIGroupSet::InitializeGroups()
{
    GWorld* world = GetWorld();
    if (world == nullptr)
        return;
    // Lists are emptied before the units are walked, so nothing that came with the groups' records
    // survives beside the membership rebuilt from AIGroup.
    for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
        Groups[g].Members.Clear();
    // Members in unit order; a unit naming no used group is cleared, never
    // followed.
    for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = world->UnitHeap[i];
        if (unit->AIGroup < 0)
            continue;
        if (GWAIGroup* group = Get(unit->AIGroup))
            group->AddMember(i);
        else
            unit->AIGroup = -1;
    }
    for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
    {
        // A separate pass after the unit walk, so that both calls see each group with its full
        // member list.
        GWAIGroup& group = Groups[g];
        group.InitStartPosition(g);
        group.CheckIntegrityAndFix();
    }
    AssignPhases();
}

void GAIGroupSet::AssignPhases()
{
    const int32 count = Groups.GetUsedCount();
    if (count != 0)
    {
        // Three groups give step 6 and phases 0, 6 and 12. With more than 20 groups the division
        // yields 0, which would put them all on one frame; the minimum of 1 prevents that, and the
        // wrap then doubles up: 25 groups fill phases 0 to 19 and then 0 to 4.
        const int32 step = std::max(20 / count, 1);
        int32 phase = 0;
        for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
        {
            Groups[g].RefreshPhase = phase;
            phase += step;
            if (phase >= 20)
                phase = 0;
        }
    }
    // UpdateGroups compares this with the heap's used count to notice that the phases must be
    // dealt out again.
    CountSeen = count;
}

void GAIGroupSet::AddUnitToGroup(int32 group, int32 unitIdx)
{
    Join(group, unitIdx, true);
}

void GAIGroupSet::Join(int32 group, int32 unitIdx, bool restoring)
{
    // Join writes the unit's AIGroup only to clear it, when the group is not in use. For a valid
    // group it changes the list side, through RestoreMember for a loaded unit and AddMember for
    // one joining during play.
    GUnit* unit = LiveUnit(unitIdx);
    if (unit == nullptr)
        return;
    GWAIGroup* target = Get(group);
    if (target == nullptr)
    {
        unit->AIGroup = -1;
        return;
    }
    // UpdateGroups calls Join for each grouped unit on every frame, so an existing member must
    // pass through here without being added or given anything again.
    if (FindIndex(target->Members, unitIdx) >= 0)
        return;
    if (restoring)
        target->RestoreMember(unitIdx);
    else
        target->AddMember(unitIdx);
}

void GAIGroupSet::UpdateGroups(int32 frame)
{
    // Groups made or removed since (computer players, scripts) share the
    // second anew.
    if (Groups.GetUsedCount() != CountSeen)
        AssignPhases();
    // The members are the units that name the group, in unit order, as a
    // loaded game rebuilds them: a unit that left during the frame (it died,
    // its container was left) goes, one that joined (a container that took
    // a member's soldier) comes, so that a game saved after this frame goes
    // on as the one never saved.
    if (GWorld* world = GetWorld())
    {
        for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
            for (int32 i = Groups[g].Members.GetCount() - 1; i >= 0; --i)
            {
                const int32 member = Groups[g].Members[i];
                const GUnit* unit = world->GetUnit(member);
                // A unit whose field changed from group 2 to group 5 is dropped from 2 here and
                // enters 5 in the unit walk below.
                if (unit == nullptr || unit->AIGroup != g)
                    Groups[g].RemoveMember(member);
            }
        for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
            if (world->UnitHeap[i]->AIGroup >= 0)
                Join(world->UnitHeap[i]->AIGroup, i, false);
    }
    // Membership is reconciled on every call, but a group's Update runs on one frame in 20: phase
    // 6 is due on frames 6, 26 and 46. RefreshPhase is reduced modulo 20 as well, so a loaded
    // phase of 26 would still get its turn, as 6.
    const int32 phase = frame % 20;
    for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
        if (Groups[g].RefreshPhase % 20 == phase)
            Groups[g].Update();
}

void GAIGroupSet::SaveGroups(GStream& stream) const
{
    GMapStream::WriteHeap(stream, Groups, [](GStream& out, const GWAIGroup& group) { group.Save(out); });
}

void GAIGroupSet::LoadGroups(GStream& stream)
{
    Groups.Clear();
    GMapStream::ReadHeap(stream, Groups,
                         [](GStream& in, GWAIGroup& group)
                         {
                             group.InitializeInternal(-1);
                             group.Load(in);
                             // Set after Load, so a loaded group is active whatever its record
                             // held; ReadLegacySection sets it before the record is read.
                             group.Active = 1;
                         });
    // Slots are known only once the whole heap has been read, so WorldIndex, left at -1 by the
    // callback's setup, is filled in afterwards.
    for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
        Groups[g].WorldIndex = g;
    // The saved phases stand: the game goes on as the one never saved.
    CountSeen = Groups.GetUsedCount();
}

uint64 GAIGroupSet::HashGroups(uint64 hash) const
{
    // Each group's hash is the seed of the next, so the result depends on heap order as well as on
    // the groups' contents.
    for (int32 g = Groups.FindNextUsed(-1); g >= 0; g = Groups.FindNextUsed(g))
        hash = Groups[g].Hash(hash);
    return hash;
}

void GAIGroupSet::ClearGroups()
{
    Groups.Clear();
    // Zero matches the empty heap, so the first groups added later make UpdateGroups assign
    // phases.
    CountSeen = 0;
}

GBattleEstimate GAIGroupSet::CompareStrengths(const float* firepower, const float* strength)
{
    GBattleEstimate estimate;
    // The group's function takes strength first and firepower last, the reverse of this method.
    // Both are const float pointers, so a swap would compile unnoticed.
    GWAIGroup::CompareStrengths(strength, estimate, firepower);
    return estimate;
}

void GAIGroupSet::MarkEnemiesNear(int32 group, int32 unitIdx)
{
    if (GWAIGroup* target = Get(group))
        target->MarkEnemiesNear(unitIdx);
}

void GAIGroupSet::CallSupportOnEnemy(int32 group, int32 enemyIdx)
{
    if (GWAIGroup* target = Get(group))
        target->CallSupportOnEnemy(enemyIdx);
}

float GAIGroupSet::GetTacticFactor(int32 group)
{
    const GWAIGroup* target = Get(group);
    // An index without a used group yields 1.0, which leaves a value multiplied by it unchanged.
    return target != nullptr ? target->GetTacticFactor() : 1.0f;
}

bool GAIGroupSet::GetHuntRules(int32 group, HuntRules& rules)
{
    const GWAIGroup* target = Get(group);
    // Only an enabled group with Tactic 0 has hunt rules. On false, rules is left untouched, so
    // the caller must test the result before reading it.
    if (target == nullptr || target->Tactic != 0 || target->IsDisabled())
        return false;
    rules.MaxDefenseRange = target->MaxDefenseRange;
    rules.BasePathIdx = target->BasePathIdx;
    rules.StartPos = target->StartPos;
    return true;
}

bool SetUnitAIGroup(int32 unitIdx, int32 group)
{
    GUnit* unit = LiveUnit(unitIdx);
    GWAIGroup* target = group >= 0 ? GetAIGroup(group) : nullptr;
    // Both indices are checked before anything changes, so a false result leaves the unit in its
    // old group. A negative group is a valid request to belong to none.
    if (unit == nullptr || (group >= 0 && target == nullptr))
        return false;
    // The old group is looked up through the unit's field, so this must come before AIGroup is
    // overwritten.
    if (GWAIGroup* old = GetAIGroup(unit->AIGroup))
    {
        old->RemoveMember(unitIdx);
        if (old->Members.IsEmpty())
            old->ReleaseHelpers(false);
    }
    unit->AIGroup = group;
    // The list may already hold the unit if it was out of step with the field; the search keeps it
    // from being entered twice.
    if (target != nullptr && FindIndex(target->Members, unitIdx) < 0)
        target->AddMember(unitIdx);
    return true;
}
