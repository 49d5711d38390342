// libFuzzer target: a saved game's "UNIS" block read into a fresh world
// whose unit prototypes are the authored registry. A damaged block must be
// refused with a GError and leave the unit heap empty, never crash or read
// outside a buffer; an accepted one holds every live unit at its own index,
// and what the world then saves reads back into a fresh world with the
// same units at the same indices.

#include "FuzzUnitWorld.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
// The used slots of the heap.
std::string UsedSlots(const GWorld& world)
{
    std::string used;
    for (int32 i = 0; i < world.UnitHeap.GetCount(); ++i)
        used += world.GetUnit(i) != nullptr ? '1' : '0';
    return used;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    std::string saved;
    std::string used;
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(64, 64);
        std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
        if (!FuzzAccepts([&] { world.LoadUnits(*stream); }))
        {
            FUZZ_CHECK(world.UnitHeap.GetCount() == 0);
            SetUnitPrototypes(nullptr);
            return 0;
        }
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            FUZZ_CHECK(world.GetUnit(i)->WorldIdx == i);
        used = UsedSlots(world);
        GStreamBuffer again;
        world.SaveUnits(again);
        saved = FuzzContents(again);
    }
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(64, 64);
        std::unique_ptr<GStreamBuffer2> stream = FuzzStream(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
        GArray<GDroppedUnit> dropped;
        FUZZ_CHECK(FuzzAccepts([&] { dropped = world.LoadUnits(*stream); }));
        FUZZ_CHECK(dropped.GetCount() == 0);
        FUZZ_CHECK(UsedSlots(world) == used);
    }
    SetUnitPrototypes(nullptr);
    return 0;
}
