#pragma once
// Small conversions the mission's services share: rounding as scripts
// round, boolean values, and the reply for what this build lacks.

#include <cmath>

#include "core/base/Logger.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptResult.h"

namespace MissionValues
{
// Nearest integer, halves to the even one (the default rounding mode).
inline int32 RoundEven(float value)
{
    return int32(std::nearbyint(value));
}

inline Script::sValue Bool(bool value)
{
    return Script::sValue::Make(Script::VT_Bool, value ? 1 : 0);
}
} // namespace MissionValues
