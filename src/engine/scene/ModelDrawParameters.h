#pragma once
// The process-wide parameters of the next model draw that the scene's pass
// resets at fixed points: the tint enable at the start of a pass, and the
// copy of a model's flag bit 11 and the found-water-plane flag after the
// models. The model draw sets them for the blocks it queues.

#include "platform/Types.h"

struct GModelDrawParameters
{
    uint8 TintEnable = 0;
    uint8 ModelFlag11 = 0;
    uint8 WaterPlaneFound = 0;

    static GModelDrawParameters& Get();
};
