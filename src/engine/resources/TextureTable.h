#pragma once
// The texture domain: every texture by handle, and what the device was last
// given for each stage, so a block that binds what is already bound costs
// nothing. Owned by the engine.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GBaseTexture;
G_TYPE_NAME(GBaseTexture, "class GBaseTexture")

struct GTextureTable
{
    static constexpr int MaxStages = 8;

    GHandleHeap<GBaseTexture*, GHandleKind::Texture> Textures;
    uint32 StageTexture[MaxStages] = {};
    uint32 StageSamplingMode[MaxStages] = {};
    uint8 StageWrapU[MaxStages] = {};
    uint8 StageWrapV[MaxStages] = {};
};
