#pragma once
// The process-wide parameters of the next model draw. The scene's pass
// resets some at fixed points (the tint enable at the start of a pass, the
// copy of a model's flag bit 11 and the found-water-plane flag after the
// models); the model draw sets them for the blocks it queues and hands the
// ones the material passes read to the material render state.

#include "core/math/Color.h"
#include "platform/Types.h"

struct GModelDrawParameters
{
    uint8 TintEnable = 0;
    uint8 ModelFlag11 = 0;
    uint8 WaterPlaneFound = 0;
    float WaterPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    uint32 HighlightColour = 0; // packed ARGB, 0 none
    float ModelAlpha = 1.0f;
    uint8 Translucent = 0;
    uint8 OverlayEnable = 0;
    uint32 OverlayValue = 0;
    uint8 ColorOverrideEnable = 0;
    GColor ColorOverride{0.0f, 0.0f, 0.0f, 0.0f};
    GColor SecondColor{0.0f, 0.0f, 1.0f, 0.0f};
    GColor Tint{0.0f, 0.0f, 0.0f, 1.0f};
    uint8 ReducedSkinning = 0;
    uint32 MaterialVariant = 0;
    int32 TextureAnimation = 0; // 0 none, 1 offset, 2 rotation
    float TextureValues[3] = {0.0f, 0.0f, 0.0f};
    int32 MorphMode = 0; // 0 none, 2 two keys
    float MorphWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    static GModelDrawParameters& Get();
};
