// Fuzz target: the TV queue's saved form (the "TVTV" chunk). The first byte
// is the number of camera curves the map has (curves 0 to n - 1 exist);
// whatever the reader accepts writes and reads back the same, and holds
// only known kinds and existing curves.

#include "FuzzSupport.h"
#include "core/base/Error.h"
#include "game/logic/frame/TVPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32 curves = data[0] % 8;
    const auto exists = [curves](int32 curve) { return curve >= 0 && curve < curves; };
    // The payload inside its chunk, as a saved game holds it.
    GStreamBuffer in;
    in.BeginWriteChunk(GStream::MakeTag("TVTV"));
    if (size > 1)
        in.Write(data + 1, uint32(size - 1));
    in.EndWriteChunk();
    in.Rewind();
    in.BeginReadChunk();
    GArray<GTVPool> pool;
    try
    {
        ReadTVPool(in, pool, exists);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(pool.GetCount() == 0);
        return 0;
    }
    for (const GTVPool& entry : pool)
    {
        FUZZ_CHECK(entry.Kind >= kTVMovie && entry.Kind <= kTVClose);
        FUZZ_CHECK(entry.Kind != kTVCameraCurve || exists(entry.Curve));
    }
    FUZZ_CHECK(pool.GetCount() == 0 || !pool[0].Started);
    // Nothing started: the written pool reads back whole.
    for (GTVPool& entry : pool)
        entry.Started = 0;
    GStreamBuffer first;
    first.BeginWriteChunk(GStream::MakeTag("TVTV"));
    WriteTVPool(first, pool);
    first.EndWriteChunk();
    first.Rewind();
    first.BeginReadChunk();
    GArray<GTVPool> again;
    ReadTVPool(first, again, exists);
    FUZZ_CHECK(first.IsChunkEnd());
    FUZZ_CHECK(again.GetCount() == pool.GetCount());
    for (int32 i = 0; i < pool.GetCount(); ++i)
        FUZZ_CHECK(again[i] == pool[i]);
    return 0;
}
