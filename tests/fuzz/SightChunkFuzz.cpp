// Fuzz target: the saved smoke clouds ("SMOK") and demolished doodads
// ("ODDD" with its "DODD" records). The first byte picks the reader; the
// rest is the chunk's payload. A damaged chunk is refused with a GError
// and leaves nothing behind; whatever is accepted writes and reads back the
// same.

#include <functional>

#include "FuzzUnitWorld.h"
#include "core/base/Error.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/world/state/Smokes.h"
#include "game/world/base/World.h"

namespace
{
// The payload inside an open chunk, as the saved-game reader hands it on.
std::unique_ptr<GStreamBuffer> InChunk(const uint8_t* data, size_t size)
{
    auto stream = std::make_unique<GStreamBuffer>();
    stream->BeginWriteChunk(GStream::MakeTag("TEST"));
    if (size > 0)
        stream->Write(data, uint32(size));
    stream->EndWriteChunk();
    stream->Rewind();
    stream->BeginReadChunk();
    return stream;
}

std::unique_ptr<GStreamBuffer> Written(const std::function<void(GStream&)>& write)
{
    GStreamBuffer payload;
    write(payload);
    const std::string bytes = FuzzContents(payload);
    return InChunk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void Smokes(const uint8_t* data, size_t size)
{
    GSmokeList list;
    auto in = InChunk(data, size);
    try
    {
        list.Load(*in);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(list.GetUsedCount() == 0);
        return;
    }
    auto again = Written([&](GStream& s) { list.Save(s); });
    GSmokeList copy;
    copy.Load(*again);
    FUZZ_CHECK(copy.GetUsedCount() == list.GetUsedCount());
    const GHeap<GSmokeCloud>& a = list.GetClouds();
    for (int32 i = a.FindNextUsed(-1); i >= 0; i = a.FindNextUsed(i))
        FUZZ_CHECK(copy.Get(i) != nullptr && copy.Get(i)->Radius == a[i].Radius && copy.Get(i)->Top == a[i].Top);
}

void Doodads(const uint8_t* data, size_t size)
{
    GWorld world(0u, FuzzRootFrame(), 0u, 0);
    world.CreateGrids(32, 32);
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    for (int32 i = 0; i < 4; ++i)
    {
        const int32 index = doodads.Add();
        doodads[index].HeapIndex = index;
        doodads[index].Pos = GPoint2(4.0f + 6.0f * float(i), 10.0f);
        doodads[index].Properties.Obstacle = OBSTACLE_LIGHT;
        doodads[index].Properties.Demolish = GDoodadDemolishType(i);
    }
    GGameLogic logic(world, nullptr, nullptr, nullptr);
    auto in = InChunk(data, size);
    try
    {
        logic.LoadDemolishedDoodads(*in);
    }
    catch (const GError&)
    {
        FUZZ_CHECK(logic.DoodadAnimations.GetUsedCount() == 0);
        for (int32 i = 0; i < 4; ++i)
            FUZZ_CHECK(doodads[i].DemolitionValue == 0 && doodads[i].DemolitionIdx == -1);
        return;
    }
    for (int frame = 0; frame < 3; ++frame)
        logic.RefreshDoodadAnimations();
    const uint64 hash = logic.HashState();
    auto again = Written([&](GStream& s) { logic.SaveDemolishedDoodads(s); });
    logic.LoadDemolishedDoodads(*again);
    FUZZ_CHECK(logic.HashState() == hash);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        Smokes(data + 1, size - 1);
    else
        Doodads(data + 1, size - 1);
    return 0;
}
