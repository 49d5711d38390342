// libFuzzer target: a map's entity archive (the ".ma2" text). A damaged
// text is refused with a GError; an archive that reads either passes its
// index checks or is refused by them, and the slot-exact rebuild of its
// heaps gives every used slot back at its archived index.

#include "FuzzSupport.h"
#include "game/entities/EntityArchive.h"
#include "game/world/MissionVariables.h"

namespace
{
class Object : public GADoodad
{
};
} // namespace
G_RELOCATABLE(Object)
G_TYPE_NAME(Object, "class Object")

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
    return 0;
}
