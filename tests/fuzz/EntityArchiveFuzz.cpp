// libFuzzer target: a map's entity archive (the ".ma2" text). A damaged
// text is refused with a GError; an archive that reads either passes its
// index checks or is refused by them, and the slot-exact rebuild of its
// heaps gives every used slot back at its archived index. Its placed units
// then come alive in a world: every kept description has its live unit
// and names only kept descriptions as carried units.

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/2d/Layout.h"
#include "game/entities/EntityArchive.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"

namespace
{
class Object : public GADoodad
{
};
} // namespace
G_RELOCATABLE(Object)
G_TYPE_NAME(Object, "class Object")

namespace
{
// The unit names of the seeds; any other name is missing.
class Prototypes : public GIUnitPrototypes
{
public:
    Prototypes()
    {
        Add(new GPInfantryUnit(), "units/Rifleman.unit");
        Add(new GPVehicleUnit(), "units/Truck.unit");
        Add(new GPBuildingUnit(), "buildings/House.unit");
    }
    ~Prototypes() override
    {
        for (GPUnit* prototype : Known)
            prototype->Release();
    }
    GPUnit* FindPrototype(const char* fileName, bool, bool) override
    {
        for (GPUnit* prototype : Known)
            if (prototype->FileName.CompareCStr(fileName, true) == 0)
                return prototype;
        return nullptr;
    }

private:
    void Add(GPUnit* prototype, const char* name)
    {
        prototype->FileName = name;
        prototype->UnitSize = 2.0f;
        prototype->HP = 100.0f;
        Known.Add(prototype);
    }
    GArray<GPUnit*> Known;
};

void CheckPlacedUnits(GWorld& world, GHeap<GWUnit>& heap)
{
    const GHeap<GWUnit>& units = world.GetPlacedUnits();
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
    {
        FUZZ_CHECK(world.GetUnit(heap[i].UnitIdx) != nullptr);
        for (int32 stored : heap[i].StoredUnits)
            FUZZ_CHECK(units.IsValidIndex(stored));
        // Selection walks the carried chains, which the archive keeps free
        // of cycles.
        heap[i].Flags = GEntity::FlagSelected;
        heap[i].PropagateSelection();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    GAWorld archive;
    if (!FuzzAccepts([&] { archive.LoadFromStream(*stream); }))
        return 0;
    GetMissionVariables() = GMissionVariables();
    if (!FuzzAccepts([&] { archive.Validate(); }))
        return 0;
    GHeap<Object> heap;
    GRestoreHeap(heap, archive.DoodadHeap, archive.Doodads, false);
    FUZZ_CHECK(heap.GetCount() == archive.DoodadHeap.GetCount());
    for (int i = 0; i < archive.DoodadHeap.GetCount(); ++i)
        FUZZ_CHECK(heap.IsValidIndex(i) == (archive.DoodadHeap[i] != 0));

    static Prototypes prototypes;
    GEngine& engine = GFuzzEngine::Get().Engine();
    static uint32 root = 0;
    if (root == 0)
        engine.GetLayoutObject()->AllocFrame(root, 640, 480, 0);
    GWorld world(0u, root, 0u, 0);
    world.CreateGrids(64, 64);
    SetUnitPrototypes(&prototypes);
    archive.RestoreData();
    CheckPlacedUnits(world, world.GetPlacedUnits());
    CheckPlacedUnits(world, world.GetPlacedBuildings());
    SetUnitPrototypes(nullptr);
    return 0;
}
