/*
 * Links an off-map support type to the skill it needs, and searches a skill tree for a skill that
 * is available.
 */
#include "game/units/SupportSkills.h"

#include "game/units/PUnit.h"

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

// The first available match in branch order wins; unavailable ones are passed over. On false,
// modifier keeps its old value.
bool HasAvailableSkill(const GSkillTree& tree, GSkillType type, float* modifier)
{
    for (const GSkillTreeBranch& branch : tree.Branches)
        for (const GSkill& skill : branch.Skills)
            if (skill.Type == type && skill.Available)
            {
                if (modifier != nullptr)
                    *modifier = skill.Modifier;
                return true;
            }
    return false;
}
