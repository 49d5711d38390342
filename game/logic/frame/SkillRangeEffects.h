#pragma once
// One effect of a hero's leadership skill or of a deployed command
// vehicle's service, as it reaches the units of one player in one frame.

#include "game/world/base/SkillType.h"
#include "platform/Types.h"

struct GSkillRangeEffect
{
    int32 Type = SKILL_NONE;
    // 1 for a command vehicle's effect, 0 for a hero's.
    int32 FromVehicle = 0;
    float Value = 0.0f;
    uint8 Known = 0;
    float X = 0.0f;
    float Z = 0.0f;
    // The square of the skill's effect radius; 0 or less reaches the whole map.
    float RangeSq = 0.0f;
    int32 Source = -1;
};
