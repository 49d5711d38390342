// libFuzzer target: the world's readers of saved-game and map chunks.
//
// The first input byte chooses the reader, the rest is its chunk payload:
//   0-3 players ("PLY6", "PLY5", "PLY4", "PLY3")
//   4   the sector heap ("SSEC")
//   5   saved weather ("WTH6"), 6 old saved weather ("WTH5")
//   7   one hero record: the rest is the stream itself, chunk header and all
//   8   the camera state ("CAM "); 9-15 are read as 0-6
// Each payload is wrapped in its chunk and followed by another chunk that a
// runaway reader would walk into. A damaged payload must be refused with a
// GError, reading nothing past its chunk; what a reader accepts must write
// back to the same bytes.

#include "FuzzEngine.h"
#include "engine/2d/Layout.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/World.h"

namespace
{
GWorld& TheWorld()
{
    static GWorld* world = []
    {
        GEngine& engine = GFuzzEngine::Get().Engine();
        uint32 root = 0;
        engine.GetLayoutObject()->AllocFrame(root, 640, 480, 0);
        return new GWorld(0u, root, 0u, 0);
    }();
    return *world;
}

const char* const kTags[] = {"PLY6", "PLY5", "PLY4", "PLY3", "SSEC", "WTH6", "WTH5", "", "CAM "};

// The payload in its chunk and a guard chunk after it, the first opened.
void Wrap(GStreamBuffer& stream, const char* tag, const uint8_t* data, size_t size)
{
    stream.BeginWriteChunk(GStream::MakeTag(reinterpret_cast<const char(&)[5]>(*tag)));
    if (size > 0)
        stream.Write(data, uint32(size));
    stream.EndWriteChunk();
    stream.BeginWriteChunk(GStream::MakeTag("GARD"));
    for (int i = 0; i < 16; ++i)
        stream.WriteU32(0x7FFFFFFF);
    stream.EndWriteChunk();
    stream.Rewind();
    stream.BeginReadChunk();
}

void ReadChunk(GWorld& world, int kind, GStream& stream)
{
    switch (kind)
    {
    case 0:
        world.LoadPlayers6(stream);
        break;
    case 1:
        world.LoadPlayers5(stream);
        break;
    case 2:
        world.LoadPlayers4(stream);
        break;
    case 3:
        world.LoadPlayers3(stream);
        break;
    case 4:
        world.LoadSectors(stream);
        break;
    case 5:
        world.LoadWeather(stream);
        break;
    case 8:
        world.LoadCameraState(stream);
        break;
    default:
        world.LoadWeather_OLD(stream);
        break;
    }
}

std::string Written(GWorld& world, int kind)
{
    GStreamBuffer out;
    if (kind == 0)
        world.SavePlayers(out);
    else if (kind == 4)
        world.SaveSectors(out);
    else if (kind == 8)
        world.SaveCameraState(out);
    else
        world.SaveWeather(out);
    return FuzzContents(out);
}

void FuzzWorldChunk(int kind, const uint8_t* data, size_t size)
{
    GWorld& world = TheWorld();
    GStreamBuffer stream;
    Wrap(stream, kTags[kind], data, size);
    const bool accepted = FuzzAccepts([&] { ReadChunk(world, kind, stream); });
    FUZZ_CHECK(stream.Seek(0, GStream::SeekCurrent) <= 8 + size);
    if (!accepted || (kind != 0 && kind != 4 && kind != 5 && kind != 8))
        return;
    // The same record written and read again writes the same bytes.
    std::string first = Written(world, kind);
    if (kind == 8)
    {
        // What the camera keeps is finite. A refused state leaves the
        // world's first state, which need not lie within the limits yet:
        // one pass through the setter brings it there.
        FUZZ_CHECK(world.GetCameraState().IsFinite());
        GStreamBuffer settle;
        Wrap(settle, kTags[kind], reinterpret_cast<const uint8_t*>(first.data()), first.size());
        ReadChunk(world, kind, settle);
        first = Written(world, kind);
    }
    GStreamBuffer again;
    Wrap(again, kTags[kind], reinterpret_cast<const uint8_t*>(first.data()), first.size());
    ReadChunk(world, kind, again);
    FUZZ_CHECK(Written(world, kind) == first);
    if (kind == 4)
    {
        // The loaded heap stays usable.
        GHeap<GSector>& sectors = world.Sectors;
        const int32 added = sectors.Add();
        FUZZ_CHECK(sectors.IsValidIndex(added));
        world.SetSectorEnabled(added, false);
        sectors.Remove(added);
    }
}

void FuzzHeroRecord(const uint8_t* data, size_t size)
{
    std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data, size);
    GHeroInfo hero;
    if (!FuzzAccepts([&] { hero.Load(stream.get()); }))
        return;
    GStreamBuffer first;
    hero.Save(&first);
    first.Rewind();
    GHeroInfo again;
    again.Load(&first);
    GStreamBuffer second;
    again.Save(&second);
    FUZZ_CHECK(FuzzContents(first) == FuzzContents(second));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int kind = data[0] & 15;
    if (kind > 8)
        kind -= 9;
    if (kind == 7)
        FuzzHeroRecord(data + 1, size - 1);
    else
        FuzzWorldChunk(kind, data + 1, size - 1);
    return 0;
}
