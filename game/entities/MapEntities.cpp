// The world's map entities: their heaps, the readers of their map sections,
// their archive restore and the world's maintenance of them.
#include "game/entities/MapEntities.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "game/entities/ArchiveKinds.h"
#include "game/entities/EntityArchive.h"
#include "game/entities/DoodadModelCache.h"
#include "game/entities/LegacyRecords.h"
#include "game/entities/RoadUpdates.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MapWriter.h"
#include "game/world/base/World.h"

namespace
{
// The name a loader should use for an asset: the missing-asset answer when
// the file is missing (empty: drop the record).
GBaseString<char> ResolveDoodadName(GWorld& world, const GBaseString<char>& name)
{
    // An empty name and a name whose file exists both come back unchanged, so the world is asked
    // only about a name that is set but has no file. The answer is not looked up again.
    if (name.IsEmpty() || GetFileSystem().FileExists(name.CStr()))
        return name;
    return world.QueryMissingAsset(kAssetDoodad, "Doodad", name.CStr(), 0);
}

// Takes the slot, not a reference, because the heap may move its doodads while Refresh runs.
// Active is set before that first Refresh.
void InitializeDoodad(GWorld& world, int32 slot)
{
    GWDoodad& doodad = world.GetMapEntities().Doodads[slot];
    doodad.InitializeInternal(slot);
    doodad.Active = 1;
    // Refresh may create units: look the doodad up again afterwards.
    world.GetMapEntities().Doodads[slot].Refresh();
}

class GRoadSectionReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override { GRoadUpdates::ReadRoads(world, stream); }
};

// Replaces the world's doodads in two passes: the whole stored heap is read first, then each
// record is resolved and initialised. Units created by a first refresh therefore never appear
// while records are still being read.
class GLegacyDoodadReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        // FindNextUsed(-1) begins before slot 0 and a negative result ends the walk. RemoveDoodad
        // runs Destroy on each doodad, which Clear alone is not relied on to do.
        GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
        for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
            world.RemoveDoodad(i);
        doodads.Clear();
        GMapStream::ReadHeap(stream, doodads, [](GStream& s, GWDoodad& doodad) {
            ReadLegacyDoodad(s, doodad);
            // ReadLegacyDoodad sees only the GADoodad part of the record, so this run-time field
            // is set here; -1 stands for none.
            doodad.DemolitionIdx2 = -1;
        });
        GLogger::Warning("Old doodad format, resave map file!");
        for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        {
            // Names are resolved per doodad without a cache, so three doodads naming the same
            // missing model ask the world three times. GDoodadRestorer below asks once per name.
            const GBaseString<char> name = ResolveDoodadName(world, doodads[i].Name);
            if (name.IsEmpty())
            {
                // The record has not been initialised yet, so it holds no model or blocks and the
                // slot is freed without Destroy.
                doodads.Remove(i);
                continue;
            }
            doodads[i].Name = name;
            InitializeDoodad(world, i);
        }
    }
};

// Destroy has to come before Clear, since it releases the scene lake and water material by the
// handles kept in each slot. Shared by the old lake reader and ReleaseMapEntities.
void RemoveAllLakes(GWorld& world)
{
    GHeap<GWLake>& lakes = world.GetMapEntities().Lakes;
    for (int32 i = lakes.FindNextUsed(-1); i >= 0; i = lakes.FindNextUsed(i))
        lakes[i].Destroy();
    lakes.Clear();
}

class GLegacyLakeReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        // The section is read into a local heap, so a damaged record that throws leaves the
        // world's present lakes as they were.
        GHeap<GALake> old;
        // The loader has warned of the old format already.
        GMapStream::ReadHeap(stream, old, [](GStream& s, GALake& lake) { ReadLegacyLake(s, lake); });
        // The old lakes replace whatever the world held, numbered without
        // gaps; the archive's lakes are then left alone.
        RemoveAllLakes(world);
        GHeap<GWLake>& lakes = world.GetMapEntities().Lakes;
        for (int32 i = old.FindNextUsed(-1); i >= 0; i = old.FindNextUsed(i))
        {
            // Slots are handed out afresh: old lakes in slots 0, 2 and 5 become 0, 1 and 2.
            const int32 slot = lakes.Add();
            GWLake& lake = lakes[slot];
            lake.WaterMaterialName = old[i].WaterMaterialName;
            lake.Pos = old[i].Pos;
            lake.Yrel = old[i].Yrel;
            lake.InitializeInternal(slot);
            lake.Active = 1;
            // Refresh only marks the lake as changed; UpdateSceneLake does the rebuilding and must
            // follow it. A later UpdateSceneLake in InitializeMapEntities has nothing to rebuild
            // unless the lake is marked again.
            lake.Refresh();
            lake.UpdateSceneLake();
        }
    }
};

class GLakeRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWLake>& heap = world.GetMapEntities().Lakes;
        // A used slot means that the "LAKS" section has already supplied the lakes, so this check
        // relies on the sections being read before the archive is restored.
        if (heap.GetUsedCount() != 0)
            return;
        GRestoreHeap(heap, archive.LakeHeap, archive.Lakes, false);
    }
};

// Restores in stages: every slot is rebuilt and its name resolved, refused slots are freed, the
// kept doodads are initialised and made active, and only then is the first one refreshed.
class GDoodadRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWDoodad>& heap = world.GetMapEntities().Doodads;
        // An older map section filled the heap already.
        if (heap.GetUsedCount() != 0)
            return;
        const GArray<GADoodad>& records = archive.Doodads;
        // Each model name is looked up once; Validate refuses the names the
        // loader dropped (emptied), whose slots stay free. The records are
        // initialised one by one, as a doodad's first refresh may create
        // units.
        std::map<std::string, GBaseString<char>, std::less<>> resolved;
        heap.Clear();
        // Records are packed while the flags cover every slot, so next moves only on used flags.
        // With flags 1, 0, 1 and two records, slot 0 takes record 0, slot 1 stays free and slot 2
        // takes record 1.
        int32 next = 0;
        GArray<int32> kept;
        GArray<uint8> keep;
        for (int32 i = 0; i < archive.DoodadHeap.GetCount(); ++i)
        {
            // A slot is added for unused flags too, which keeps slot numbers equal to the
            // archive's. Other entities refer to doodads by slot, and keep is indexed the same
            // way.
            const int32 slot = heap.Add();
            keep.Add(0);
            // If the flags promise more records than the archive holds, the surplus slots stay
            // free instead of reading past the end of the array.
            if (archive.DoodadHeap[i] == 0 || next >= records.GetCount())
                continue;
            GWDoodad& doodad = heap[slot];
            // Only the archived base part is assigned; the run-time fields of GWDoodad keep the
            // defaults they have in the new slot.
            static_cast<GADoodad&>(doodad) = records[next++];
            auto found = resolved.find(std::string_view(doodad.Name.CStr()));
            // The empty answer that drops a model is cached as well, so the loader is not asked
            // again for the next doodad of that name.
            if (found == resolved.end())
                found = resolved.emplace(doodad.Name.CStr(), ResolveDoodadName(world, doodad.Name)).first;
            if (std::strcmp(found->second.CStr(), doodad.Name.CStr()) != 0)
                doodad.Name = found->second;
            if (doodad.Validate(false))
            {
                kept.Add(slot);
                keep[slot] = 1;
            }
        }
        // Freeing waits until all slots exist. If it were done in the loop above, a later Add
        // could hand out a freed slot and shift the numbering.
        for (int32 i = 0; i < heap.GetCount(); ++i)
            if (heap.IsValidIndex(i) && keep[i] == 0)
                heap.Remove(i);
        const int32 total = archive.Doodads.GetCount() + 54;
        // One cache serves all the doodads of this restore and goes away when it ends.
        GDoodadModelCache models;
        for (int32 slot : kept)
        {
            GWDoodad& doodad = world.GetMapEntities().Doodads[slot];
            InitializeDoodad(doodad, slot, &models);
            doodad.Active = 1;
            world.ReportLoadProgress(5, total, false);
        }
        // Each doodad is looked up by slot again, because an earlier Refresh may have created
        // units and moved the heap.
        for (int32 slot : kept)
            world.GetMapEntities().Doodads[slot].Refresh();
    }
};

// There is no check for a filled heap here, as no older section reader installed below supplies
// navigation points.
class GNavPointRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GRestoreHeap(world.GetMapEntities().NavPoints, archive.NavPointHeap, archive.NavPoints, false);
    }
};

class GDecalRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWDecal>& heap = world.GetMapEntities().Decals;
        if (heap.GetUsedCount() == 0)
            RestoreDecals(archive, world, heap);
        // The stacking range is copied from the archive even when an older section supplied the
        // decals and the archive's own were skipped.
        world.GetMapEntities().DecalMinYRel = archive.DecalMinYRel;
        world.GetMapEntities().DecalMaxYRel = archive.DecalMaxYRel;
    }

private:
    static void RestoreDecals(const GAWorld& archive, GWorld& world, GHeap<GWDecal>& heap)
    {
        // Missing materials are put to the loader (kind 1); an emptied name
        // leaves its slot free.
        GArray<GADecal> records = archive.Decals;
        for (GADecal& record : records)
            if (!record.Name.IsEmpty() && !GetFileSystem().FileExists(record.Name.CStr()))
                record.Name = world.QueryMissingAsset(kAssetDecal, "Decal (shader)", record.Name.CStr(), 0);
        GRestoreHeap(heap, archive.DecalHeap, records, false);
    }
};

class GRiverNodeRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWRiverNode>& heap = world.GetMapEntities().RiverNodes;
        // The "RVR5" section fills nodes and rivers together, and rivers name nodes by slot; this
        // check and the one in GRiverRestorer keep the archive from overwriting them.
        if (heap.GetUsedCount() == 0)
            GRestoreHeap(heap, archive.RiverNodeHeap, archive.RiverNodes, false);
    }
};

class GRiverRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GHeap<GWRiver>& heap = world.GetMapEntities().Rivers;
        if (heap.GetUsedCount() == 0)
            GRestoreHeap(heap, archive.RiverHeap, archive.Rivers, false);
    }
};

class GAmbientRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        GRestoreHeap(world.GetMapEntities().Ambients, archive.AmbientHeap, archive.Ambients, false);
    }
};

class GEffectRestorer : public GIArchiveKindRestorer
{
public:
    void Restore(const GAWorld& archive, GWorld& world) override
    {
        // An old map's effect section came first: the archive's are left
        // alone (the section's live effects would be lost otherwise).
        GHeap<GWEffect>& heap = world.GetMapEntities().Effects;
        if (heap.GetUsedCount() != 0)
            return;
        GRestoreHeap(heap, archive.EffectHeap, archive.Effects, false);
    }
};

class GWireSectionReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override { GWireOps::LoadWires(world, stream, false); }
};

// These objects stand before g_InstallMapEntities because statics of one source file are
// constructed in order of declaration. The loader is given their addresses, which stay valid until
// the program ends.
GAmbientRestorer g_AmbientRestorer;
GEffectRestorer g_EffectRestorer;
GWireSectionReader g_WireReader;
GRoadSectionReader g_RoadReader;
GRiverNodeRestorer g_RiverNodeRestorer;
GRiverRestorer g_RiverRestorer;
GDecalRestorer g_DecalRestorer;
GNavPointRestorer g_NavPointRestorer;
GLegacyDoodadReader g_LegacyDoodadReader;
GDoodadRestorer g_DoodadRestorer;
GLegacyLakeReader g_LegacyLakeReader;
GLakeRestorer g_LakeRestorer;

// The readers belong to the world's loader from the start: whatever links
// the world links these.
struct GInstallMapEntities
{
    GInstallMapEntities()
    {
        SetMapSectionReader(GStream::MakeTag("RD5S"), &g_RoadReader);
        SetMapSectionReader(GStream::MakeTag("WIR5"), &g_WireReader);
        // Doodads and lakes are registered twice: by tag for old sections and by kind for the
        // archive. The restorer steps back when the section has filled the heap.
        SetMapSectionReader(GStream::MakeTag("DODS"), &g_LegacyDoodadReader);
        SetArchiveKindRestorer(GArchiveKind::Doodads, &g_DoodadRestorer);
        SetMapSectionReader(GStream::MakeTag("LAKS"), &g_LegacyLakeReader);
        SetArchiveKindRestorer(GArchiveKind::Lakes, &g_LakeRestorer);
        SetArchiveKindRestorer(GArchiveKind::Ambients, &g_AmbientRestorer);
        SetArchiveKindRestorer(GArchiveKind::Effects, &g_EffectRestorer);
        SetArchiveKindRestorer(GArchiveKind::RiverNodes, &g_RiverNodeRestorer);
        SetArchiveKindRestorer(GArchiveKind::Rivers, &g_RiverRestorer);
        SetMapSectionReader(GStream::MakeTag("RVR5"), &GetLegacyRiverReader());
        SetArchiveKindRestorer(GArchiveKind::NavPoints, &g_NavPointRestorer);
        SetArchiveKindRestorer(GArchiveKind::Decals, &g_DecalRestorer);
        SetMapSectionReader(GStream::MakeTag("DECS"), &GetLegacyDecalReader());
        SetMapSectionReader(GStream::MakeTag("EEFS"), &GetLegacyEffectReader());
        SetMapSectionReader(GStream::MakeTag("MOB2"), &GetOldObjectiveReader());
    }
} g_InstallMapEntities;
} // namespace

void GWorld::GMapEntitiesDeleter::operator()(GMapEntities* entities) const
{
    // Deletion happens here, where GMapEntities is a complete type; deleting a type that is only
    // declared would be undefined behaviour.
    delete entities;
}

GMapEntities& GWorld::GetMapEntities()
{
    // Created on first use, so callers never get null. The reference stays good while the world
    // holds the object, but references into its heaps may not.
    if (MapEntities == nullptr)
        MapEntities.reset(new GMapEntities());
    return *MapEntities;
}

int32 GWorld::GetDoodadCount()
{
    return GetMapEntities().Doodads.GetUsedCount();
}

// Runs once the records are loaded, turning them into roads, water levels and obstacle blocks.
// Junctions are all updated before the first road is rebuilt, and lakes write their water before
// rivers do.
void GWorld::InitializeMapEntities()
{
    GMapEntities& entities = GetMapEntities();
    for (int32 i = entities.Junctions.FindNextUsed(-1); i >= 0; i = entities.Junctions.FindNextUsed(i))
        GRoadUpdates::UpdateJunction(*this, i);
    for (int32 i = entities.Roads.FindNextUsed(-1); i >= 0; i = entities.Roads.FindNextUsed(i))
        GRoadUpdates::RebuildRoad(*this, i);
    // The scene's lakes, flooded once however often they were refreshed;
    // then their water levels from the world's own flood, the last word on
    // every machine whether a scene drew the lake or not.
    for (int32 i = entities.Lakes.FindNextUsed(-1); i >= 0; i = entities.Lakes.FindNextUsed(i))
    {
        entities.Lakes[i].UpdateSceneLake();
        entities.Lakes[i].WriteWaterLevel(*this);
    }
    // The rivers' water levels: written here on every machine, never by
    // drawing, so the logic's water is the same in the runner and a window.
    for (int32 i = entities.Rivers.FindNextUsed(-1); i >= 0; i = entities.Rivers.FindNextUsed(i))
    {
        entities.Rivers[i].WriteWaterLevel(*this);
        entities.Rivers[i].UpdateSceneRiver();
    }
    // The obstacle blocks of the doodads; the game logic takes them away
    // and back when it demolishes and restores doodads.
    for (int32 i = entities.Doodads.FindNextUsed(-1); i >= 0; i = entities.Doodads.FindNextUsed(i))
        entities.Doodads[i].AddBlocks();
}

void GWorld::ReleaseMapEntities()
{
    // The pointer is tested directly because GetMapEntities would create an empty set just to
    // release it.
    if (MapEntities == nullptr)
        return;
    GMapEntities& entities = *MapEntities;
    // Doodads go first, while the wires still exist, since destroying a doodad also removes its
    // wire points.
    for (int32 i = entities.Doodads.FindNextUsed(-1); i >= 0; i = entities.Doodads.FindNextUsed(i))
        RemoveDoodad(i);
    entities.Doodads.Clear();
    GWireOps::RemoveAllWires(*this);
    RemoveAllLakes(*this);
    for (int32 i = entities.Ambients.FindNextUsed(-1); i >= 0; i = entities.Ambients.FindNextUsed(i))
        entities.Ambients[i].Destroy();
    entities.Ambients.Clear();
    for (int32 i = entities.Effects.FindNextUsed(-1); i >= 0; i = entities.Effects.FindNextUsed(i))
        entities.Effects[i].Destroy();
    entities.Effects.Clear();
    // River nodes are removed one by one while the rivers are still in their heap; the node heap
    // itself is cleared only after the rivers are destroyed.
    for (int32 i = entities.RiverNodes.FindNextUsed(-1); i >= 0; i = entities.RiverNodes.FindNextUsed(i))
        RemoveRiverNode(i);
    for (int32 i = entities.Rivers.FindNextUsed(-1); i >= 0; i = entities.Rivers.FindNextUsed(i))
        entities.Rivers[i].Destroy();
    entities.Rivers.Clear();
    entities.RiverNodes.Clear();
    // GWNavPoint adds nothing to its record, so there is nothing to destroy before clearing.
    entities.NavPoints.Clear();
    for (int32 i = entities.Decals.FindNextUsed(-1); i >= 0; i = entities.Decals.FindNextUsed(i))
        entities.Decals[i].Destroy();
    entities.Decals.Clear();
    GRoadUpdates::ReleaseRoads(*this);
}

void GWorld::RemoveDoodad(int32 index)
{
    GHeap<GWDoodad>& doodads = GetMapEntities().Doodads;
    // An index that names no used slot is ignored, so removing the same doodad twice does no harm.
    if (!doodads.IsValidIndex(index))
        return;
    doodads[index].Destroy();
    doodads.Remove(index);
}

GMapSection GMapEntitySections::WriteWires(const GWires& wires)
{
    GStreamBuffer out;
    GWireOps::SaveWires(wires, out, false);
    return GMapWriter::MakeSection(GStream::MakeTag("WIR5"), false, out);
}

GMapSection GMapEntitySections::WriteLegacyDoodads(const GArray<GADoodad>& doodads)
{
    using namespace GMapStream;
    GStreamBuffer out;
    // Writes the stored heap layout that ReadHeap takes back in GLegacyDoodadReader. No slot is
    // free, so the count appears twice: two doodads give 2, -1, 2, then a link and a record for
    // each.
    out.WriteU32(uint32(doodads.GetCount()));
    WriteI32(out, -1);
    WriteI32(out, doodads.GetCount());
    for (const GADoodad& doodad : doodads)
    {
        WriteI32(out, GHeap<int32>::UsedLink);
        WriteLegacyDoodad(out, doodad);
    }
    return GMapWriter::MakeSection(GStream::MakeTag("DODS"), true, out);
}
