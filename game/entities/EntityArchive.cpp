/*
 * Reads a map's entity archive through the reflection reader and checks it before a restore relies
 * on it. LoadFromStream fills the record's fields, makes its mission settings the current ones and
 * loads the mission texts when a usable file is named; it does not validate. Validate is a
 * separate const pass that throws at the first fault, working from the slot byte arrays and the
 * index fields that refer to them. Its order matters, because the stored-unit walk subscripts
 * arrays with values the unit check has already confined to used slots.
 */
#include "game/entities/EntityArchive.h"

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"

void GAWorld::LoadFromStream(GStream& stream)
{
    GRTTI::LoadVariablesFromStream(&stream, GRTTIOf<GAWorld>(), this, nullptr);
    // Installed before the locale name is looked at, so a refused or missing text file still
    // leaves the mission settings in force.
    GetMissionVariables() = AMissionVariables;
    const char* locale = AMissionVariables.LocaleFileName.CStr();
    if (locale[0] == '\0')
        return;
    // The name comes with a map from another player: only a name inside
    // the search paths is looked up.
    if (!GFileSystem::IsConfinedName(locale))
    {
        GLogger::Warning("Mission locale \"%s\" refused: not a relative name inside the data folders", locale);
        return;
    }
    // A confined name without a file behind it is skipped silently; only a refused name is logged.
    if (GetFileSystem().FileExists(locale))
        GLocalizer::Get().LoadMission(locale);
}

namespace
{
int CountUsed(const GArray<uint8>& used)
{
    int count = 0;
    for (uint8 entry : used)
        count += entry != 0 ? 1 : 0;
    return count;
}

// The range test comes before the subscript, so negative and too large indices from the file
// simply answer false. -1 is false as well: callers for whom it means "none" test for it first.
bool IsUsedSlot(const GArray<uint8>& used, int32 index)
{
    return index >= 0 && index < used.GetCount() && used[index] != 0;
}

// Slot bytes {1, 0, 1} use two slots, so one record throws while two or three pass. Surplus
// records are tolerated because GRestoreHeap takes a record only for a used slot.
template <typename Record> void CheckPair(const char* kind, const GArray<uint8>& used, const GArray<Record>& records)
{
    if (CountUsed(used) > records.GetCount())
        throw GError::Formatted("Entity archive: %s heap names more used slots than it has records", kind);
}

// Serves units and buildings alike, since both are GAUnit records. The indices always refer to the
// unit and AI group heaps, even when the record checked is a building.
void CheckUnitIndices(const char* kind, const GArray<GAUnit>& units, const GArray<uint8>& unitHeap,
                      const GArray<uint8>& aiGroupHeap)
{
    for (const GAUnit& unit : units)
    {
        if (unit.CoverWUnitIdx != -1 && !IsUsedSlot(unitHeap, unit.CoverWUnitIdx))
            throw GError::Formatted("Entity archive: %s \"%s\" has an invalid cover unit", kind, unit.Name.CStr());
        if (unit.AIGroup != -1 && !IsUsedSlot(aiGroupHeap, unit.AIGroup))
            throw GError::Formatted("Entity archive: %s \"%s\" has an invalid AI group", kind, unit.Name.CStr());
        // There is no "none" value here: -1 in the stored list is refused like any other unused
        // slot.
        for (int32 stored : unit.StoredUnits)
            if (!IsUsedSlot(unitHeap, stored))
                throw GError::Formatted("Entity archive: %s \"%s\" stores an invalid unit", kind, unit.Name.CStr());
    }
}
// Stored units are created depth first from their containers: a chain that
// comes back to a unit on it would never end. Indices are already checked.
void CheckStoredUnitCycles(const GArray<GAUnit>& units, const GArray<uint8>& unitHeap)
{
    const int32 slots = unitHeap.GetCount();
    GArray<int32> recordOf;
    recordOf.Resize(slots);
    // Maps each slot to its record, as records exist only for used slots. Bytes {1, 0, 1} give {0,
    // -1, 1}: the unit in slot 2 is the second record.
    for (int32 slot = 0, next = 0; slot < slots; ++slot)
        recordOf[slot] = unitHeap[slot] != 0 && next < units.GetCount() ? next++ : -1;
    // 0 not visited, 1 on the current chain, 2 done.
    GArray<uint8> state;
    state.Resize(slots);
    struct Step
    {
        int32 Slot;
        int32 Child;
    };
    // An explicit stack in place of recursion, so the nesting depth an archive asks for does not
    // use up the call stack.
    GArray<Step> chain;
    for (int32 start = 0; start < slots; ++start)
    {
        if (recordOf[start] < 0 || state[start] != 0)
            continue;
        chain.Add(Step{start, 0});
        state[start] = 1;
        while (chain.GetCount() > 0)
        {
            // This reference into the chain is not used again once a child has been added below,
            // since growing the array may move its elements.
            Step& top = chain[chain.GetCount() - 1];
            const GArray<int32>& stored = units[recordOf[top.Slot]].StoredUnits;
            if (top.Child >= stored.GetCount())
            {
                // Marked done only after all its children, so a unit reached again by another
                // route is not walked twice and is not mistaken for a cycle.
                state[top.Slot] = 2;
                chain.Remove(chain.GetCount() - 1);
                continue;
            }
            // The child counter advances before the descent, so the walk resumes at the next child
            // when this one is finished.
            const int32 child = stored[top.Child++];
            if (recordOf[child] < 0)
                continue;
            // If slot 0 stores 2 and slot 2 stores 0, the walk comes back to 0 while it is still
            // in state 1 and throws here.
            if (state[child] == 1)
                throw GError::Formatted("Entity archive: unit \"%s\" is stored inside itself",
                                        units[recordOf[child]].Name.CStr());
            if (state[child] == 0)
            {
                state[child] = 1;
                chain.Add(Step{child, 0});
            }
        }
    }
}

// Refuses NaN as well as both infinities. Record needs only GetPosition() and Name, which lets one
// template serve all the placed kinds.
template <typename Record> void CheckPositions(const char* kind, const GArray<Record>& records)
{
    for (const Record& record : records)
    {
        const GPoint2 pos = record.GetPosition();
        if (!std::isfinite(pos.x) || !std::isfinite(pos.y))
            throw GError::Formatted("Entity archive: %s \"%s\" has an invalid position", kind, record.Name.CStr());
    }
}
} // namespace

void GAWorld::Validate() const
{
    CheckPair("AI group", AIGroupHeap, AIGroups);
    CheckPair("decal", DecalHeap, Decals);
    CheckPair("doodad", DoodadHeap, Doodads);
    CheckPair("unit", UnitHeap, Units);
    CheckPair("building", BuildingHeap, Buildings);
    CheckPair("ambient", AmbientHeap, Ambients);
    CheckPair("effect", EffectHeap, Effects);
    CheckPair("navigation point", NavPointHeap, NavPoints);
    CheckPair("lake", LakeHeap, Lakes);
    CheckPair("river node", RiverNodeHeap, RiverNodes);
    CheckPair("river", RiverHeap, Rivers);
    CheckPair("objective", ObjectiveHeap, Objectives);
    CheckPair("weather", WeatherHeap, Weathers);
    CheckUnitIndices("unit", Units, UnitHeap, AIGroupHeap);
    CheckUnitIndices("building", Buildings, UnitHeap, AIGroupHeap);
    // Must follow the unit check above, which proves every stored index is in range. Buildings
    // need no walk of their own: stored indices name unit slots, so no chain can lead back to a
    // building.
    CheckStoredUnitCycles(Units, UnitHeap);
    // -1 means no river for either index, and the connection index may run from -1 to 3.
    for (const GARiverNode& node : RiverNodes)
        if ((node.WRiverIdx != -1 && !IsUsedSlot(RiverHeap, node.WRiverIdx)) ||
            (node.ConnRiverIdx != -1 && !IsUsedSlot(RiverHeap, node.ConnRiverIdx)) || node.ConnRiverConnIdx < -1 ||
            node.ConnRiverConnIdx > 3)
            throw GError("Entity archive: a river node names an invalid river");
    for (const GARiver& river : Rivers)
    {
        for (int32 node : river.WRiverNodeIndices)
            if (!IsUsedSlot(RiverNodeHeap, node))
                throw GError::Formatted("Entity archive: river \"%s\" names an invalid node", river.Name.CStr());
        // Either end of a connection may be -1, whereas the river's own node list above must name
        // used nodes throughout.
        for (const GARiverConnection& connection : river.AConnections)
            for (int32 node : {connection.WRiverNodeIdx, connection.ConnNodeIdx})
                if (node != -1 && !IsUsedSlot(RiverNodeHeap, node))
                    throw GError::Formatted("Entity archive: a connection of river \"%s\" names an invalid node",
                                            river.Name.CStr());
    }
    CheckPositions("unit", Units);
    CheckPositions("building", Buildings);
    CheckPositions("doodad", Doodads);
    CheckPositions("effect", Effects);
    CheckPositions("ambient", Ambients);
    CheckPositions("lake", Lakes);
    CheckPositions("navigation point", NavPoints);
    CheckPositions("river node", RiverNodes);
}

// The load works from this description, so a new archived field needs an entry here too. A heap's
// slot bytes and its records are separate entries, and both are needed to rebuild it.
G_RTTI_DESCRIBE(GAWorld)
{
    G_RTTI_MEMBER(AIGroupHeap);
    G_RTTI_MEMBER(AIGroups);
    G_RTTI_MEMBER(DecalHeap);
    G_RTTI_MEMBER(Decals);
    G_RTTI_MEMBER(DoodadHeap);
    G_RTTI_MEMBER(Doodads);
    G_RTTI_MEMBER(UnitHeap);
    G_RTTI_MEMBER(Units);
    G_RTTI_MEMBER(BuildingHeap);
    G_RTTI_MEMBER(Buildings);
    G_RTTI_MEMBER(AmbientHeap);
    G_RTTI_MEMBER(Ambients);
    G_RTTI_MEMBER(EffectHeap);
    G_RTTI_MEMBER(Effects);
    G_RTTI_MEMBER(NavPointHeap);
    G_RTTI_MEMBER(NavPoints);
    G_RTTI_MEMBER(LakeHeap);
    G_RTTI_MEMBER(Lakes);
    G_RTTI_MEMBER(RiverNodeHeap);
    G_RTTI_MEMBER(RiverNodes);
    G_RTTI_MEMBER(RiverHeap);
    G_RTTI_MEMBER(Rivers);
    G_RTTI_MEMBER(ObjectiveHeap);
    G_RTTI_MEMBER(Objectives);
    G_RTTI_MEMBER(WeatherHeap);
    G_RTTI_MEMBER(Weathers);
    G_RTTI_MEMBER(WeatherSkyBox, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(WeatherCloud, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(WeatherEnvironmentMap, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(WeatherIdx);
    G_RTTI_MEMBER(AMissionVariables);
    G_RTTI_MEMBER(DecalMinYRel);
    G_RTTI_MEMBER(DecalMaxYRel);
}
