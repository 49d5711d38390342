/*
 * Routes callers to the installed AI groups, or to one shared fallback while the pointer is null;
 * the fallback's saved form is an empty heap.
 */
#include "game/world/base/AIGroupServices.h"

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/world/base/MapStream.h"

namespace
{
GIAIGroups* CurrentAIGroups = nullptr;
} // namespace

GIAIGroups& GetAIGroups()
{
    static GAIGroupsWithoutAI withoutAI;
    return CurrentAIGroups != nullptr ? *CurrentAIGroups : withoutAI;
}

void SetAIGroups(GIAIGroups* groups)
{
    CurrentAIGroups = groups;
}

void GAIGroupsWithoutAI::SaveGroups(GStream& stream) const
{
    // Slot count 0, free head -1 for no free slot, used count 0: the order the saved heap starts
    // with.
    stream.WriteU32(0);
    GMapStream::WriteI32(stream, -1);
    GMapStream::WriteI32(stream, 0);
}

void GAIGroupsWithoutAI::LoadGroups(GStream& stream)
{
    // Checked whole (counts, free list); a used slot is refused.
    GHeap<int32> heap;
    GMapStream::ReadHeap(stream, heap,
                         [](GStream&, int32&) { throw GError("AI groups: a saved group without an AI to hold it"); });
}
