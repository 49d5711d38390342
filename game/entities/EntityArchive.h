#pragma once
// The entity archive of a map: the file beside the map (extension "ma2")
// holding one GAWorld in the reflection text format. It carries every
// placed entity as a descriptor, the weather presets and sky names, the
// decal stacking range and the mission's settings.
//
// Each heap of the world is stored as a pair: a byte array with one entry
// per slot (nonzero for a used slot) and the records of the used slots in
// ascending slot order. Entities refer to each other by slot index, so a
// restore gives every entity back its archived slot and leaves free slots
// free (GRestoreHeap).
//
// Differences from the obvious:
// - Archives travel with maps between players, so Validate refuses, before
//   anything is restored, an archive whose slot bytes name more used slots
//   than it holds records, or whose indices (a unit's cover unit, AI group
//   and stored units, a river's nodes, a river node's river, an AI group's
//   fallback location is left to the AI) name a slot that is not in use.
// - The mission's localisation file is loaded only when its name is a
//   relative name without ".." (it is looked up through the search paths
//   only); any other name is refused with a warning.

#include <functional>

#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "game/entities/Descriptors.h"
#include "game/world/base/MapLoading.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/Weather.h"
#include "platform/Types.h"

class GAWorld : public GIEntityArchive
{
public:
    GAWorld() = default;
    GAWorld(const GAWorld&) = default;
    GAWorld& operator=(const GAWorld&) = default;
    virtual ~GAWorld() = default;

    // Reads the archive text, installs its mission settings as the
    // process-wide record and loads the mission's localisation file when it
    // exists. A text the reflection reader refuses throws GError.
    void LoadFromStream(GStream& stream);
    // Throws GError naming the first inconsistency (see above).
    void Validate() const;
    // Rebuilds the live world's heaps from the record (the world's entity
    // loader calls it after the map file's entity section).
    void RestoreData() override;

    GArray<uint8> AIGroupHeap;
    GArray<GAAIGroup> AIGroups;
    GArray<uint8> DecalHeap;
    GArray<GADecal> Decals;
    GArray<uint8> DoodadHeap;
    GArray<GADoodad> Doodads;
    GArray<uint8> UnitHeap;
    GArray<GAUnit> Units;
    GArray<uint8> BuildingHeap;
    GArray<GAUnit> Buildings;
    GArray<uint8> AmbientHeap;
    GArray<GAAmbient> Ambients;
    GArray<uint8> EffectHeap;
    GArray<GAEffect> Effects;
    GArray<uint8> NavPointHeap;
    GArray<GANavPoint> NavPoints;
    GArray<uint8> LakeHeap;
    GArray<GALake> Lakes;
    GArray<uint8> RiverNodeHeap;
    GArray<GARiverNode> RiverNodes;
    GArray<uint8> RiverHeap;
    GArray<GARiver> Rivers;
    GArray<uint8> ObjectiveHeap;
    GArray<GAObjective> Objectives;
    GArray<uint8> WeatherHeap;
    GArray<GAWeather> Weathers;
    GBaseString<char> WeatherSkyBox;
    GBaseString<char> WeatherCloud;
    GBaseString<char> WeatherEnvironmentMap;
    int32 WeatherIdx = 0;
    GMissionVariables AMissionVariables;
    int32 DecalMinYRel = 0;
    int32 DecalMaxYRel = 0;
};
G_RTTI_CLASS(GAWorld)

// Rebuilds one heap slot for slot from an archived pair: slot i is added
// (so its index is i) for every entry of used; a used entry takes the next
// record, is validated with validateArgument and, when that answers true,
// initialised with its slot and made active (progress() then runs); slots
// that stay inactive are removed again in ascending order, and every kept
// object is refreshed. Object derives from Record.
template <typename Object, typename Record>
void GRestoreHeap(GHeap<Object>& heap, const GArray<uint8>& used, const GArray<Record>& records,
                  bool validateArgument, const std::function<void()>& progress = {})
{
    heap.Clear();
    int next = 0;
    for (int i = 0; i < used.GetCount(); ++i)
    {
        const int slot = heap.Add();
        if (used[i] == 0 || next >= records.GetCount())
            continue;
        Object& object = heap[slot];
        static_cast<Record&>(object) = records[next++];
        if (object.Validate(validateArgument))
        {
            object.InitializeInternal(slot);
            object.Active = 1;
            if (progress)
                progress();
        }
    }
    for (int i = 0; i < used.GetCount(); ++i)
        if (heap.IsValidIndex(i) && !heap[i].IsActive())
            heap.Remove(i);
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
        heap[i].Refresh();
}
