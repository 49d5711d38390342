// The AI group's record: defaults, start position, membership, the saved
// "rt_t" form and the three legacy map records.

#include <cstring>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

// Registers the AI group's types and fields for the saved form, sets their starting values and
// keeps the member list in order. Save and Load pass the group through the fields described here,
// and Load then refuses values out of range. Members are added and removed by unit index, but unit
// backups name them by position, so a change to one list can touch the other. The legacy readers
// take only settings from a map stream, and Hash folds the running state into a value handed in by
// the caller.
G_RTTI_DESCRIBE_ENUM(GAICommand)
{
    G_RTTI_VALUE(AIC_NONE, "AIC_NONE");
    G_RTTI_VALUE(AIC_MOVE, "AIC_MOVE");
    G_RTTI_VALUE(AIC_ATTACK_MOVE, "AIC_ATTACK_MOVE");
    G_RTTI_VALUE(AIC_SET_BASE, "AIC_SET_BASE");
    G_RTTI_VALUE(AIC_SET_BASE_COMBAT, "AIC_SET_BASE_COMBAT");
}

G_RTTI_DESCRIBE_ENUM(GAIStatus)
{
    G_RTTI_VALUE(AIS_EASE, "AIS_EASE");
    G_RTTI_VALUE(AIS_MOVE, "AIS_MOVE");
    G_RTTI_VALUE(AIS_FIGHT, "AIS_FIGHT");
    G_RTTI_VALUE(AIS_BOARD, "AIS_BOARD");
    G_RTTI_VALUE(AIS_REGROUP, "AIS_REGROUP");
}

G_RTTI_DESCRIBE_ENUM(GSupplyState)
{
    G_RTTI_VALUE(GSS_WAITING, "GSS_WAITING");
    G_RTTI_VALUE(GSS_UNDER_SERVICE, "GSS_UNDER_SERVICE");
    G_RTTI_VALUE(GSS_FINISHED, "GSS_FINISHED");
}

G_RTTI_DESCRIBE(GAITask)
{
    G_RTTI_MEMBER(task);
    G_RTTI_MEMBER(targetpath);
    G_RTTI_MEMBER(startnode);
    G_RTTI_MEMBER(target);
}

G_RTTI_DESCRIBE(GAIMemory)
{
    G_RTTI_MEMBER(cmd);
    G_RTTI_MEMBER(intvar);
    G_RTTI_MEMBER(pointvar);
}

G_RTTI_DESCRIBE(GUnitBackup)
{
    // This is a position in the group's member list, not a unit index.
    G_RTTI_MEMBER(Idx);
    G_RTTI_MEMBER(SupplyIdx);
    G_RTTI_MEMBER(State);
    G_RTTI_MEMBER(HP);
    G_RTTI_MEMBER(Ammo);
    G_RTTI_MEMBER(PosBackup);
}

G_RTTI_DESCRIBE(GAIGroupMember)
{
    G_RTTI_MEMBER(idx);
    G_RTTI_MEMBER(inbuilding);
    G_RTTI_MEMBER(efficiency);
    G_RTTI_MEMBER(efficiency2);
}

G_RTTI_DESCRIBE(GAIGroupVehicle)
{
    rtti.Base<GAIGroupMember>();
    G_RTTI_MEMBER(crewcount);
    G_RTTI_MEMBER(gunnercount);
    G_RTTI_MEMBER(passengercount);
    G_RTTI_MEMBER(canheal);
    G_RTTI_MEMBER(walkersinside);
}

// The member list and the battle estimates are not listed here. Members are rebuilt from the
// units, and AssessEnemies works out the estimates when it next runs.
G_RTTI_DESCRIBE(GWAIGroup)
{
    rtti.Base<GAAIGroup>();
    G_RTTI_MEMBER(StartPos);
    G_RTTI_MEMBER(BasePathIdx);
    G_RTTI_MEMBER(WorldIndex);
    G_RTTI_MEMBER(Task);
    G_RTTI_MEMBER(Status);
    G_RTTI_MEMBER(Flags);
    G_RTTI_MEMBER(Memory);
    G_RTTI_MEMBER(HelpID);
    G_RTTI_MEMBER(Helpers);
    G_RTTI_MEMBER(IgnoreList);
    G_RTTI_MEMBER(HelpTarget);
    G_RTTI_MEMBER(CurrentPos);
    G_RTTI_MEMBER(EnemyPos);
    G_RTTI_MEMBER(WaitCounter);
    G_RTTI_MEMBER(CombatCounter);
    G_RTTI_MEMBER(Enemies);
    G_RTTI_MEMBER(EnemyIndices);
    G_RTTI_MEMBER(UnitBackups);
    G_RTTI_MEMBER(Caps);
    G_RTTI_MEMBER(RefreshPhase);
    G_RTTI_MEMBER(LoFreqPhase);
    G_RTTI_MEMBER(LastReconFrame);
    G_RTTI_MEMBER(LastArtilleryFrame);
}

// In the index fields -1 means none; for BasePathIdx it also means that the base is a point, not a
// path.
void GWAIGroup::InitializeInternal(int32)
{
    Memory.cmd = AIC_NONE;
    Memory.intvar = -1;
    RefreshPhase = 0;
    // Update advances this before testing it for 0. Starting from 1, the first tenth-turn work
    // comes on the ninth update that gets that far, and then on every tenth.
    LoFreqPhase = 1;
    Task.task = AIC_NONE;
    Task.targetpath = -1;
    Task.startnode = -1;
    StartPos = GPoint2(0.0f, 0.0f);
    BasePathIdx = -1;
    WorldIndex = -1;
    HelpID = -1;
    TCSMember = -1;
    LastReconFrame = -10000;
    LastArtilleryFrame = -10000;
    for (bool& cap : Caps)
        cap = true;
}

// Makes the mean position of the members outside containers the group's base. The task is written
// directly, not through OrderSetBasePoint, so no unit is stopped or moved. WorldIndex is set even
// for an empty group, because Update compares it with each unit's AIGroup.
void GWAIGroup::InitStartPosition(int32 worldIndex)
{
    WorldIndex = worldIndex;
    if (Members.IsEmpty())
        return;
    // A help range of 0 counts as not set.
    if (MaxHelpRange == 0.0f)
        MaxHelpRange = 600.0f;
    GVector2 sum(0.0f, 0.0f);
    int32 count = 0;
    for (int32 i = 0; i < Members.GetCount(); ++i)
        if (const GUnit* unit = Member(i); unit != nullptr && !IsInsideContainer(*unit))
        {
            sum.x += unit->Pos.x;
            // Ground points hold the world's z in their y. Units at (100, 200) and (300, 400) give
            // a base at (200, 300).
            sum.y += unit->Pos.z;
            ++count;
        }
    StartPos = count > 0 ? GPoint2(sum.x / float(count), sum.y / float(count)) : GPoint2(0.0f, 0.0f);
    CurrentPos = StartPos;
    Task.task = AIC_SET_BASE;
    Task.target = StartPos;
}

void GWAIGroup::AddMember(int32 unitIdx)
{
    InsertMember(unitIdx);
    RefreshTCS();
}

void GWAIGroup::RestoreMember(int32 unitIdx)
{
    InsertMember(unitIdx);
    FindTCSMember();
}

void GWAIGroup::InsertMember(int32 unitIdx)
{
    // Members stay in unit order, the order a loaded game rebuilds them in
    // from the units: a unit joining later (a slot reused, a soldier back
    // from a vehicle) must not stand elsewhere in the uninterrupted game.
    const int32 count = Members.GetCount();
    int32 position = count;
    // With members 3, 7, 9 and new unit 5, the walk stops at position 1 and the list becomes 3, 5,
    // 7, 9. A backup for position 1, unit 7, then moves to 2, while one for position 0 stays.
    while (position > 0 && Members[position - 1] > unitIdx)
        --position;
    Members[Members.Insert(position)] = unitIdx;
    // Backups name members by position: those behind move up with them. A
    // load adds the members in order, at the end, and keeps its backups.
    if (position < count)
        for (GUnitBackup& backup : UnitBackups)
            if (backup.Idx >= position)
                ++backup.Idx;
}

// Finds the unit by its index; one that is not in the group changes nothing. The backup kept for
// the removed position goes too, or it would be taken for that of the member who moves into the
// place.
void GWAIGroup::RemoveMember(int32 unitIdx)
{
    const int32 position = FindIndex(Members, unitIdx);
    if (position < 0)
        return;
    Members.Remove(position);
    for (int32 i = 0; i < UnitBackups.GetCount(); ++i)
        if (UnitBackups[i].Idx == position)
        {
            UnitBackups.Remove(i);
            break;
        }
    RefreshTCS();
}

void GWAIGroup::CheckIntegrityAndFix()
{
    bool warned = false;
    // Runs from the end because a removal shifts later members down; a forward loop would skip the
    // one after each removed unit.
    for (int32 i = Members.GetCount() - 1; i >= 0; --i)
    {
        GUnit* unit = Member(i);
        if (unit == nullptr || !unit->Abandoned ||
            !(unit->GetPrototype()->IsMobileVehicle() || unit->GetPrototype()->IsBuilding()))
            continue;
        // One warning covers the group, however many units are dropped.
        if (!warned)
            GLogger::Warning("Abandoned container unit found in AIGroup %s", Name.CStr());
        warned = true;
        // The unit no longer belongs to any group.
        unit->AIGroup = -1;
        RemoveMember(Members[i]);
    }
}

// The first member's owner stands for the whole group. The result is -1 for an empty group and
// also when the first unit no longer exists, so callers test the range before using it as an
// index.
int32 GWAIGroup::GetPlayer() const
{
    const GUnit* first = Members.IsEmpty() ? nullptr : Member(0);
    return first != nullptr ? first->Player : -1;
}

void GWAIGroup::Save(GStream& stream) const
{
    GRTTI::WriteChunk(&stream, *this, GRTTIUnits());
}

void GWAIGroup::Load(GStream& stream)
{
    GRTTI::ReadChunk(&stream, *this, GRTTIUnits());
    // A saved game comes from another player: indices it names are checked
    // where they are used; counts the record cannot hold are refused here.
    if (Enemies.GetCount() > GRTTI::MaxArrayCount || Status < AIS_EASE || Status > AIS_REGROUP ||
        Task.task < AIC_NONE || Task.task > AIC_SET_BASE_COMBAT || Memory.cmd < AIC_NONE ||
        Memory.cmd > AIC_SET_BASE_COMBAT)
        throw GError("Saved game: invalid AI group");
    // Brings any stored number into 0 to 9, negative ones included: -3 % 10 is -3, plus 10 is 7,
    // and 27 also gives 7. The next line does the same for 0 to 19.
    LoFreqPhase = ((LoFreqPhase % 10) + 10) % 10;
    RefreshPhase = ((RefreshPhase % 20) + 20) % 20;
}

namespace
{
using namespace GMapStream;

// The order of the reads is the record's format and must not change. When the record has no
// defense range, the group keeps the value it had.
void ReadCommon(GStream& stream, GWAIGroup& group, bool withDefenseRange)
{
    ReadString(stream, group.Name);
    group.Color = stream.ReadU32();
    group.Tactic = ReadI32(stream);
    group.Bravery = ReadI32(stream);
    if (withDefenseRange)
        group.MaxDefenseRange = stream.ReadFloat();
    group.HelpTypes = stream.ReadU32();
    group.MaxHelpRange = stream.ReadFloat();
    group.MaxHelpCount = ReadI32(stream);
    group.FallbackLocation = ReadI32(stream);
}
} // namespace

void GWAIGroup::LoadOld(GStream& stream)
{
    ReadCommon(stream, *this, false);
    // The oldest record lists its members; units name their group instead.
    const int32 count = ReadCount(stream, 4);
    // The listed members are read and dropped so that the stream ends up behind the record.
    for (int32 i = 0; i < count; ++i)
        ReadI32(stream);
}

void GWAIGroup::LoadOld2(GStream& stream)
{
    ReadCommon(stream, *this, true);
}

void GWAIGroup::LoadOld3(GStream& stream)
{
    ReadCommon(stream, *this, true);
    // A non-zero byte counts as true.
    EnableAdvancedVehicleUsage = stream.ReadByte() != 0;
    ShareVision = stream.ReadByte() != 0;
}

// Extends the hash passed in, so several objects can be chained. The order of the fields is part
// of the result: moving a line changes the value for the same state.
uint64 GWAIGroup::Hash(uint64 hash) const
{
    auto add = [&hash](uint32 value)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Taking the low byte first by shifting makes the result independent of the machine's
            // byte order. Xor before multiply is the FNV-1a step.
            hash ^= uint8(value >> (8 * i));
            hash *= 0x100000001b3ull;
        }
    };
    auto addFloat = [&add](float value)
    {
        uint32 bits;
        // Hashes the exact bits, so 0.0 and -0.0 give different results although they compare
        // equal.
        std::memcpy(&bits, &value, 4);
        add(bits);
    };
    add(uint32(WorldIndex));
    // Packs three values into one word: task 2, status 1 and flags 4 give 0x00040102. Task and
    // status must stay below 256, and flag bits above 15 are shifted out.
    add(uint32(Task.task) | uint32(Status) << 8 | Flags << 16);
    add(uint32(Task.targetpath));
    add(uint32(Task.startnode));
    addFloat(Task.target.x);
    addFloat(Task.target.y);
    add(uint32(Memory.cmd));
    add(uint32(HelpID));
    add(uint32(BasePathIdx));
    addFloat(StartPos.x);
    addFloat(StartPos.y);
    addFloat(CurrentPos.x);
    addFloat(CurrentPos.y);
    add(WaitCounter);
    add(CombatCounter);
    add(uint32(LoFreqPhase));
    // The count goes in before the items, so that the end of one list cannot pass for the start of
    // the next.
    add(uint32(Members.GetCount()));
    for (int32 member : Members)
        add(uint32(member));
    // Only the number of helpers counts; two states that differ just in which groups help hash
    // alike.
    add(uint32(Helpers.GetCount()));
    add(uint32(EnemyIndices.GetCount()));
    for (int32 enemy : EnemyIndices)
        add(uint32(enemy));
    add(uint32(UnitBackups.GetCount()));
    add(uint32(LastReconFrame));
    add(uint32(LastArtilleryFrame));
    return hash;
}
