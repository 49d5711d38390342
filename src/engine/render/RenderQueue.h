#pragma once
// The render-block queue: blocks added and not yet drawn, and the state
// cache that Apply filters through. Owned by the engine.
//
// Blocks live in slots that are kept from pass to pass (a steady frame
// allocates nothing) and are reset to the default state when reused; their
// constant registers go back to the register pool when the list empties.
// The flushes do not rescan the list per group or per key: they sort the
// indices of the blocks to draw by a 64-bit key whose high half is the
// group (the first member's position, or the inverted depth key) and whose
// low half is the position in the list, which gives exactly the documented
// order in O(n log n).

#include <vector>

#include "engine/render/RenderBlock.h"
#include "platform/Types.h"

struct GRenderQueue
{
    // Slots [0, Count) are the pending list, in the order they were added.
    std::vector<GRenderBlock> Blocks;
    int Count = 0;

    GRenderStateCache StateCache;

    // Scratch of the flushes, kept for its capacity.
    std::vector<uint64> Keys;
    std::vector<uint64> TakenKeys;

    GRenderBlock* Add();
    // Empties the list; the slots stay for the next pass.
    void Clear();
};
