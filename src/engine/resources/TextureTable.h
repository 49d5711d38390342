#pragma once
// The texture domain: every texture by handle, and the sampler states the
// device was last given for each stage (the texture itself is filtered by
// the device). Owned by the engine.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GBaseTexture;
G_TYPE_NAME(GBaseTexture, "class GBaseTexture")

struct GTextureTable
{
    static constexpr int MaxStages = 8;

    GHandleHeap<GBaseTexture*, GHandleKind::Texture> Textures;
    uint32 StageSamplingMode[MaxStages] = {};
    uint8 StageWrapU[MaxStages] = {};
    uint8 StageWrapV[MaxStages] = {};
};
