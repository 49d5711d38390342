#pragma once
// The skill a hero needs to call each off-map support, and whether a
// unit's live skill tree holds a learnt skill.

#include "game/units/unit/UnitTypes.h"

struct GSkillTree;

// True when the tree holds the skill learnt; the rules' modifier of the
// skill (GSkillTree::GetSkill's, from the game's skill table, not the
// tree's own entry) goes to modifier when given.
bool HasAvailableSkill(const GSkillTree& tree, GSkillType type, float* modifier = nullptr);

// The support unit types 42 (recon) to 46 (satellite) to their skills;
// SKILL_NONE for any other type.
GSkillType SupportTypeToSkillType(int32 supportType);
