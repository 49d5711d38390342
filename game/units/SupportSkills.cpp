#include "game/units/SupportSkills.h"

GSkillType SupportTypeToSkillType(int32 supportType)
{
    switch (supportType)
    {
    case 42:
        return SKILL_RECON;
    case 43:
        return SKILL_AT_STRIKE;
    case 44:
        return SKILL_BOMBARDMENT;
    case 45:
        return SKILL_MISSILE_STRIKE;
    case 46:
        return SKILL_SATELLITE;
    default:
        return SKILL_NONE;
    }
}
