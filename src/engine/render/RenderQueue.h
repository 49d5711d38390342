#pragma once
// The render-block queue: blocks added and not yet drawn. Storage beyond the
// count is always zero. Owned by the engine.

#include "core/templates/Array.h"
#include "engine/render/RenderBlock.h"

struct GRenderQueue
{
    GArray<GRenderBlock> PendingBlocks;
};
