/*
 * Answers which skills a hero's tree holds learnt and what modifier each one carries. Whether a
 * skill is available comes from the tree's branches, while its modifier comes from the skill table
 * in the game variables. GetSkill joins the two, and HasAvailableSkill passes its result on.
 */
#include "game/units/unit/SupportSkills.h"

#include "game/units/unit/PUnit.h"
#include "game/world/base/GameVariables.h"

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

const GSkill* GSkillTree::FindAvailable(GSkillType type) const
{
    for (const GSkillTreeBranch& branch : Branches)
        for (const GSkill& skill : branch.Skills)
            if (skill.Type == type && skill.Available)
                return &skill;
    return nullptr;
}

uint64 GSkillTree::AvailableTypes() const
{
    static_assert(SKILL_TYPE_COUNT <= 64, "a skill type is a bit of a 64-bit word");
    uint64 types = 0;
    // A type numbered 3 sets the bit worth 8. Types outside the enum's range are passed over,
    // since they have no bit in the word.
    for (const GSkillTreeBranch& branch : Branches)
        for (const GSkill& skill : branch.Skills)
            if (skill.Available && skill.Type >= 0 && skill.Type < SKILL_TYPE_COUNT)
                types |= uint64(1) << uint32(skill.Type);
    return types;
}

GSkill GSkillTree::GetSkill(GSkillType type) const
{
    GSkill skill;
    skill.Type = type;
    skill.MinimumHeroLevel = 0;
    const int32 index = int32(type);
    // A type outside the table gets the neutral 1.0 instead of reading past the table's ends.
    skill.Modifier = index >= 0 && index < SKILL_TYPE_COUNT ? GetGameVariables().SkillPrototypes[index].Modifier : 1.0f;
    skill.Available = FindAvailable(type) != nullptr;
    return skill;
}

bool HasAvailableSkill(const GSkillTree& tree, GSkillType type, float* modifier)
{
    const GSkill skill = tree.GetSkill(type);
    // Without the skill the caller's variable stays as it was, so it can hold a default
    // beforehand.
    if (skill.Available && modifier != nullptr)
        *modifier = skill.Modifier;
    return skill.Available;
}
