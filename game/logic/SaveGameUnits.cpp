// The "UNIS" chunk: the world's unit heap, slot for slot.

#include "core/io/Stream.h"
#include "game/logic/GameLogic.h"
#include "game/world/MapStream.h"
#include "game/world/World.h"

void GGameLogic::WriteUnitsChunk(GStream& stream) const
{
    // The units' saved state is not in this build: a world with units
    // cannot be saved without losing them.
    if (World.UnitHeap.FindNextUsed(-1) >= 0)
        throw GError("Units: not available in this build");
    stream.WriteU32(0);
}

void GGameLogic::ReadUnitsChunk(GStream& stream)
{
    const int32 slots = GMapStream::ReadCount(stream, 4);
    for (int32 i = 0; i < slots; ++i)
        if (GMapStream::ReadI32(stream) != 0)
            throw GError("Units: not available in this build");
}
