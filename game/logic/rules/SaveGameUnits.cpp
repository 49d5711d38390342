// The "UNIS" chunk: the world's unit heap, slot for slot.

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "game/logic/frame/GameLogic.h"
#include "game/world/base/World.h"

void GGameLogic::WriteUnitsChunk(GStream& stream) const
{
    World.SaveUnits(stream);
}

void GGameLogic::ReadUnitsChunk(GStream& stream)
{
    // The reset before the chunks emptied the heap. A unit whose prototype
    // is gone is dropped with a warning; a damaged block throws.
    const GArray<GDroppedUnit> dropped = World.LoadUnits(stream);
    if (dropped.GetCount() > 0)
        GLogger::Warning("Saved game: %d units could not be restored", dropped.GetCount());
}
