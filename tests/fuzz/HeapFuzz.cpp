// Fuzz target: stored heaps and handle heaps. Stream form: slot count (u32,
// checked against the bytes left), free head, used count, then per slot its
// link word and, for a used slot, the element (a u32 here).
//
// The first byte chooses a plain heap (bit 0 clear) or a handle heap (slot 0
// reserved). A damaged record throws a GError and leaves a heap that is safe
// to use; a loaded heap writes a record
// that loads and writes again to the same bytes, and its next handles are
// free slots, never slot 0 of a handle heap.

#include <string>

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/HandleMgr.h"
#include "core/dstruct/Handle.h"

namespace
{
using GFuzzHandleHeap = GHandleHeap<uint32, GHandleKind::Query>;

void LoadHeap(GStream& stream, GHeap<uint32>& heap)
{
    heap.BeginLoad(stream.ReadArrayCount(4));
    const int32 freeHead = int32(stream.ReadU32());
    const int32 used = int32(stream.ReadU32());
    for (int i = 0; i < heap.GetCount(); ++i)
        if (uint32* element = heap.LoadSlot(i, int32(stream.ReadU32())))
            *element = stream.ReadU32();
    heap.EndLoad(freeHead, used);
}

std::string SaveHeap(const GHeap<uint32>& heap)
{
    GStreamBuffer stream;
    stream.WriteU32(uint32(heap.GetCount()));
    stream.WriteU32(uint32(heap.GetFreeHead()));
    stream.WriteU32(uint32(heap.GetUsedCount()));
    for (int i = 0; i < heap.GetCount(); ++i)
    {
        stream.WriteU32(uint32(heap.GetLink(i)));
        if (heap.IsValidIndex(i))
            stream.WriteU32(heap[i]);
    }
    return FuzzContents(stream);
}

bool Load(const uint8_t* data, size_t size, GHeap<uint32>& heap)
{
    auto stream = FuzzStream(data, size);
    try
    {
        LoadHeap(*stream, heap);
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
}

// After a load: the used slots are the ones counted, and Add hands out the
// free slots of the chain (none after an abandoned load) before it grows the
// pool, never slot 0 of a handle heap.
void Check(GHeap<uint32>& heap, bool handles, bool loaded)
{
    int32 used = 0;
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
        ++used;
    FUZZ_CHECK(used == heap.GetUsedCount());
    // Every free slot comes back before the pool grows.
    const int32 count = heap.GetCount();
    const int32 free = loaded ? count - heap.GetUsedCount() - (handles ? 1 : 0) : 0;
    for (int32 i = 0; i < free + 2 && i < 64; ++i)
    {
        const int index = heap.Add();
        FUZZ_CHECK(!(handles && index == 0));
        FUZZ_CHECK(i < free ? index < count : index >= count);
        FUZZ_CHECK(heap.IsValidIndex(index));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    GRegisterHandleKinds();
    const bool handles = (data[0] & 1) != 0;
    GHeap<uint32> plainFirst, plainSecond;
    GFuzzHandleHeap handleFirst, handleSecond;
    GHeap<uint32>& first = handles ? static_cast<GHeap<uint32>&>(handleFirst) : plainFirst;
    GHeap<uint32>& second = handles ? static_cast<GHeap<uint32>&>(handleSecond) : plainSecond;
    if (!Load(data + 1, size - 1, first))
    {
        FUZZ_CHECK(first.GetFreeHead() == -1);
        Check(first, handles, false);
        return 0;
    }
    const std::string saved = SaveHeap(first);
    FUZZ_CHECK(Load(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), second));
    FUZZ_CHECK(SaveHeap(second) == saved);
    Check(first, handles, true);
    return 0;
}
