#pragma once
// The skill a hero needs to call each off-map support.

#include "game/units/UnitTypes.h"

// The support unit types 42 (recon) to 46 (satellite) to their skills;
// SKILL_NONE for any other type.
GSkillType SupportTypeToSkillType(int32 supportType);
