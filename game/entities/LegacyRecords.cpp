// The older forms of decals, placed effects and mission objectives,
// converted as a map loads.
#include "game/entities/LegacyRecords.h"

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/Objective.h"
#include "game/world/base/World.h"

namespace
{
// Marker written ahead of a used target slot; any other value is taken as a free slot.
constexpr int32 kUsedSlot = 0x7FFFFFFF;
// A "DECA" record at its smallest: chunk header, version, an empty name
// and three ints.
constexpr int32 kLegacyDecalBytes = 8 + 4 + 2 + 12;
// A stored target: its marker, and for a used slot Indx and Type.
constexpr int32 kTargetSlotBytes = 4;

// Adds to the world's decals without clearing them. All records are parsed into a local array
// first, so a damaged one throws before the world is touched.
class GLegacyDecalReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        const int32 count = GMapStream::ReadCount(stream, kLegacyDecalBytes);
        GArray<GADecal> old;
        old.Resize(count);
        for (GADecal& decal : old)
            ReadLegacyDecal(stream, decal);
        GLogger::Warning("Old decal format, resave map file!");
        // Each old decal is stacked above every decal laid so far.
        GMapEntities& entities = world.GetMapEntities();
        for (const GADecal& record : old)
        {
            // An unnamed record takes neither a slot nor a stacking level. With DecalMaxYRel at 5
            // and the second of three records unnamed, the other two get 6 and 7.
            if (record.Name.IsEmpty())
                continue;
            const int32 slot = entities.Decals.Add();
            GWDecal& decal = entities.Decals[slot];
            static_cast<GADecal&>(decal) = record;
            // Replaces the 0 that ReadLegacyDecal filled in. The raised maximum stays in the
            // entities, so decals laid later can continue from it.
            decal.YRel = ++entities.DecalMaxYRel;
            decal.InitializeInternal(slot);
            decal.Active = 1;
            decal.Refresh();
        }
    }
};

class GLegacyEffectReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        // The whole section is read before the world's effects change, so a
        // damaged record leaves them as they were.
        GHeap<GAEffect> old;
        GMapStream::ReadHeap(stream, old, [](GStream& s, GAEffect& effect) { ReadLegacyEffect(s, effect); });
        GHeap<GWEffect>& effects = world.GetMapEntities().Effects;
        // The live effects are destroyed while their slots still exist, before BeginLoad starts to
        // replace the heap's contents.
        for (int32 i = effects.FindNextUsed(-1); i >= 0; i = effects.FindNextUsed(i))
            effects[i].Destroy();
        // Slot for slot, as the section stores them.
        effects.BeginLoad(old.GetCount());
        // Each slot's link is passed on with it, and EndLoad gets the old free head and used
        // count, so the free list carries over along with the slot numbers. Only the GAEffect part
        // is copied.
        for (int32 i = 0; i < old.GetCount(); ++i)
            if (GWEffect* effect = effects.LoadSlot(i, old.GetLink(i)))
                static_cast<GAEffect&>(*effect) = old[i];
        effects.EndLoad(old.GetFreeHead(), old.GetUsedCount());
        // A separate pass after EndLoad, so that FindNextUsed walks the finished heap.
        for (int32 i = effects.FindNextUsed(-1); i >= 0; i = effects.FindNextUsed(i))
        {
            effects[i].InitializeInternal(-1);
            effects[i].Active = 1;
            effects[i].Refresh();
        }
    }
};

// Reads straight into the world's heap: the GWObjective binds to ReadOldObjective's GAObjective
// reference, so only the archived part is filled. The loop then sets up the live part, with
// InitializeInternal before Refresh.
class GOldObjectiveReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override
    {
        // The loader has warned of the old format already.
        GMapStream::ReadHeap(stream, world.Objectives,
                             [](GStream& s, GWObjective& objective) { ReadOldObjective(s, objective); });
        // As the archive's objectives come in: active, their texts looked up.
        for (int32 i = world.Objectives.FindNextUsed(-1); i >= 0; i = world.Objectives.FindNextUsed(i))
        {
            world.Objectives[i].InitializeInternal(i);
            world.Objectives[i].Active = 1;
            world.Objectives[i].Refresh();
        }
    }
};

// The readers have no fields and keep nothing between calls, so one instance of each can serve
// every map load.
GLegacyDecalReader g_LegacyDecalReader;
GLegacyEffectReader g_LegacyEffectReader;
GOldObjectiveReader g_OldObjectiveReader;
} // namespace

// The order of reads is the record's layout and must match WriteLegacyDecal. The form has no
// stacking height, so YRel is set to 0 for the caller to assign.
void ReadLegacyDecal(GStream& stream, GADecal& decal)
{
    using namespace GMapStream;
    if (stream.BeginReadChunk() != GStream::MakeTag("DECA"))
        throw GError("Expected decal chunk");
    if (ReadVersion(stream) != GStream::MakeTag("v100"))
        throw GError("Unsupported decal version");
    ReadString(stream, decal.Name);
    decal.X = ReadI32(stream);
    decal.Z = ReadI32(stream);
    decal.Dir = ReadI32(stream);
    decal.YRel = 0;
    stream.EndReadChunk();
}

// YRel is not written, so a decal written and read back returns with 0 there.
void WriteLegacyDecal(GStream& stream, const GADecal& decal)
{
    using namespace GMapStream;
    stream.BeginWriteChunk(GStream::MakeTag("DECA"));
    WriteVersion(stream, "v100");
    WriteString(stream, decal.Name.CStr());
    for (int32 value : {decal.X, decal.Z, decal.Dir})
        WriteI32(stream, value);
    stream.EndWriteChunk();
}

// Every value is checked for NaN and infinity before the record is accepted. The form stores no
// direction, hence Dir is set to 0.
void ReadLegacyEffect(GStream& stream, GAEffect& effect)
{
    using namespace GMapStream;
    if (stream.BeginReadChunk() != GStream::MakeTag("EFFE"))
        throw GError("Expected effect chunk");
    if (ReadVersion(stream) != GStream::MakeTag("v100"))
        throw GError("Unsupported effect version");
    ReadString(stream, effect.Name);
    effect.Pos.x = stream.ReadFloat();
    effect.Yrel = stream.ReadFloat();
    effect.Pos.y = stream.ReadFloat();
    effect.TiltX = stream.ReadFloat();
    effect.TiltZ = stream.ReadFloat();
    effect.Dir = 0.0f;
    for (float value : {effect.Pos.x, effect.Yrel, effect.Pos.y, effect.TiltX, effect.TiltZ})
        if (!std::isfinite(value))
            throw GError::Formatted("Old effect \"%s\" has an invalid position", effect.Name.CStr());
    stream.EndReadChunk();
}

// Uses the field order ReadLegacyEffect expects, with Yrel between the two map coordinates. Dir is
// left out and is lost in this form.
void WriteLegacyEffect(GStream& stream, const GAEffect& effect)
{
    using namespace GMapStream;
    stream.BeginWriteChunk(GStream::MakeTag("EFFE"));
    WriteVersion(stream, "v100");
    WriteString(stream, effect.Name.CStr());
    for (float value : {effect.Pos.x, effect.Yrel, effect.Pos.y, effect.TiltX, effect.TiltZ})
        stream.WriteFloat(value);
    stream.EndWriteChunk();
}

// These records have no chunk tag or version of their own, so nothing resynchronises the stream:
// each value must be read, even the unused ones, or everything after it shifts.
void ReadOldObjective(GStream& stream, GAObjective& objective)
{
    using namespace GMapStream;
    ReadString(stream, objective.ShortName);
    ReadString(stream, objective.Description);
    ReadI32(stream);
    objective.Type = ReadI32(stream);
    objective.Status = ReadI32(stream);
    objective.Reward = ReadI32(stream);
    // Free target slots leave no entry: the targets close up.
    const int32 slots = ReadCount(stream, kTargetSlotBytes);
    // Two integers stand between the slot count and the slots; neither is kept.
    ReadI32(stream);
    ReadI32(stream);
    objective.Targets.Clear();
    for (int32 i = 0; i < slots; ++i)
    {
        // A free slot consists of this marker alone, while a used one goes on with a four-byte
        // index and a one-byte type. With slots used, free, used, the third becomes Targets[1], so
        // positions in Targets are not the stored slot numbers.
        if (ReadI32(stream) != kUsedSlot)
            continue;
        GAObjectiveTarget target;
        target.Indx = ReadI32(stream);
        uint8 type = 0;
        stream.Read(&type, 1);
        target.Type = type;
        // Visibility is not in the old form; converted targets start hidden.
        target.Visible = false;
        objective.Targets.Add(target);
    }
}

// The reader classes are local to this source, so callers get them through the interface. The
// objects are static: callers must not delete them.
GIMapSectionReader& GetLegacyDecalReader()
{
    return g_LegacyDecalReader;
}

GIMapSectionReader& GetLegacyEffectReader()
{
    return g_LegacyEffectReader;
}

GIMapSectionReader& GetOldObjectiveReader()
{
    return g_OldObjectiveReader;
}
