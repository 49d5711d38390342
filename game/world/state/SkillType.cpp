/*
 * Ties each skill constant to a readable text for the run-time type system. It holds no logic: the
 * numbers behind the constants come from the enum's own declaration, and only the pairing with
 * texts is made here. A skill added to the enum needs its own entry to have a text in this
 * description.
 */
#include "game/world/base/SkillType.h"

// Each text is the constant without its SKILL_ prefix, in lower case and with spaces for
// underscores: SKILL_VEHICLE_PERCEPTION becomes "vehicle perception". The texts are written out by
// hand, so renaming a constant does not change its text.
G_RTTI_DESCRIBE_ENUM(GSkillType)
{
    G_RTTI_VALUE(SKILL_NONE, "none");
    G_RTTI_VALUE(SKILL_PERCEPTION, "perception");
    G_RTTI_VALUE(SKILL_VEHICLE_PERCEPTION, "vehicle perception");
    G_RTTI_VALUE(SKILL_AIR_PERCEPTION, "air perception");
    G_RTTI_VALUE(SKILL_MARKSMANSHIP, "marksmanship");
    G_RTTI_VALUE(SKILL_WEAPON_MASTERY, "weapon mastery");
    G_RTTI_VALUE(SKILL_PRECISE_SHOT, "precise shot");
    G_RTTI_VALUE(SKILL_HEADSHOT, "headshot");
    G_RTTI_VALUE(SKILL_TOUGHNESS, "toughness");
    G_RTTI_VALUE(SKILL_REGENERATION, "regeneration");
    G_RTTI_VALUE(SKILL_FAST_HEAL, "fast heal");
    G_RTTI_VALUE(SKILL_STEALTH, "stealth");
    G_RTTI_VALUE(SKILL_RESOURCE_MANAGEMENT, "resource management");
    G_RTTI_VALUE(SKILL_MEDIC_STATION, "medic station");
    G_RTTI_VALUE(SKILL_MINE_DETECTOR, "mine detector");
    G_RTTI_VALUE(SKILL_MAINTENANCE, "maintenance");
    G_RTTI_VALUE(SKILL_GUNNERY, "gunnery");
    G_RTTI_VALUE(SKILL_ANTI_VEHICLE, "anti vehicle");
    G_RTTI_VALUE(SKILL_ANTI_AIRCRAFT, "anti aircraft");
    G_RTTI_VALUE(SKILL_ASSAULT_LEADER, "assault leader");
    G_RTTI_VALUE(SKILL_TACTIC_LEADER, "tactic leader");
    G_RTTI_VALUE(SKILL_SPECOP_LEADER, "specop leader");
    G_RTTI_VALUE(SKILL_TANK_LEADER, "tank leader");
    G_RTTI_VALUE(SKILL_HELI_LEADER, "heli leader");
    G_RTTI_VALUE(SKILL_REPAIRS_LEADER, "repairs leader");
    G_RTTI_VALUE(SKILL_AT_STRIKE, "at strike");
    G_RTTI_VALUE(SKILL_BOMBARDMENT, "bombardment");
    G_RTTI_VALUE(SKILL_MISSILE_STRIKE, "missile strike");
    G_RTTI_VALUE(SKILL_RECON, "recon");
    G_RTTI_VALUE(SKILL_SATELLITE, "satellite");
    G_RTTI_VALUE(SKILL_BUY_TROOPS, "buy troops");
    G_RTTI_VALUE(SKILL_BUY_VEHICLE, "buy vehicle");
    G_RTTI_VALUE(SKILL_BUY_EQUIPMENT, "buy equipment");
    G_RTTI_VALUE(SKILL_BUY_SUPPLY, "buy supply");
    G_RTTI_VALUE(SKILL_BUY_AIRCRAFT, "buy aircraft");
}
