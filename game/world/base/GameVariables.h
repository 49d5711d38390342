#pragma once
// The game-wide tuning record: damage factors, experience thresholds, AI
// group behaviour, support recharge, sight, smoke and cover values, the
// per-race unit names, equipment lists, the multiplayer defaults, the skill
// prototypes, the hero pool, the intros of maps and the hint texts. One
// instance lives for the whole run, reached through GetGameVariables();
// GGameVariables::Load fills it from "gamevariables.ini" at start-up, after
// which nothing writes to it and every subsystem reads it directly.
//
// The members are declared in the order of the file (the keys are the
// member names); a member the file leaves out keeps its default.

#include <string>

#include "core/dstruct/RTTI.h"
#include "core/math/Color.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/base/SkillType.h"
#include "platform/Types.h"

// Weapon kinds as prototypes and the damage tables index them.
enum GWeaponType : int32
{
    WEAPONTYPE_BULLET = 0,
    WEAPONTYPE_HB = 1,
    WEAPONTYPE_AP = 2,
    WEAPONTYPE_HE = 3,
    WEAPONTYPE_FIRE = 4,
    WEAPONTYPE_GAS = 5,
    WEAPONTYPE_THERMITE = 6,
    WEAPONTYPE_SNIPER = 7,
    WEAPONTYPE_MISC = 8,
};

// Armour kinds of unit prototypes.
enum GArmorType : int32
{
    ARMORTYPE_WOOD = 0,
    ARMORTYPE_STONE = 1,
    ARMORTYPE_CONCRETE = 2,
    ARMORTYPE_SOFT_VEHICLE = 3,
    ARMORTYPE_LIGHTARMOURED_VEHICLE = 4,
    ARMORTYPE_HEAVYARMOURED_VEHICLE = 5,
    ARMORTYPE_MANPOWER = 6,
};

class GLocalizer;

// The six races the per-race unit tables are indexed by.
constexpr int32 kRaceCount = 6;

// The multiplayer game types.
enum GMGameType : int32
{
    MGAME_DM = 0,
    MGAME_DOMI = 1,
    MGAME_BR = 2,
    MGAME_FREE = 3,
};
G_RTTI_ENUM(GMGameType)
constexpr int32 kGameTypeCount = 4;

// The rules a multiplayer game can switch on.
enum GMutatorType : int32
{
    MUTATOR_DEFAULT = 0,
    MUTATOR_BOUNTY = 1,
    MUTATOR_CASH_FLOW = 2,
    MUTATOR_RF_TCS = 3,
    MUTATOR_RF_HELIDROP = 4,
    MUTATOR_RF_LZ = 5,
    MUTATOR_RF_AIRCRAFT = 6,
    MUTATOR_RF_STRIKE = 7,
    MUTATOR_SUPPLY = 8,
    MUTATOR_ARMAGEDDON = 9,
    MUTATOR_SUDDEN_DEATH = 10,
    MUTATOR_DANGER_ZONE = 11,
    MUTATOR_VIETNAM = 12,
    MUTATOR_CLAIRVOYANCE = 13,
    MUTATOR_COUNTDOWN = 14,
    MUTATOR_PERM_FLAGS = 15,
    MUTATOR_CTF = 16,
    MUTATOR_COUNT = 17,
};
G_RTTI_ENUM(GMutatorType)

// Whom a skill's range effect reaches: a bit set (1 the unit itself, 2 its
// allies, 4 its enemies), every combination named for the text files.
enum GSkillRange : int32
{
    SKILLRANGE_NONE = 0,
    SKILLRANGE_SELF = 1,
    SKILLRANGE_ALLIES = 2,
    SKILLRANGE_SELF_AND_ALLIES = 3,
    SKILLRANGE_ENEMIES = 4,
    SKILLRANGE_SELF_AND_ENEMIES = 5,
    SKILLRANGE_ALLIES_AND_ENEMIES = 6,
    SKILLRANGE_ALL = 7,
};
G_RTTI_ENUM(GSkillRange)

struct GGameTypeDefault
{
    GMGameType Type = MGAME_DM;
    GBaseString<char> NameKey;
    // The mutators the game type switches on.
    GArray<GMutatorType> Mutators;
};
G_RELOCATABLE(GGameTypeDefault)
G_RTTI_STRUCT(GGameTypeDefault)

// A mutator's menu texts (localisation keys) and the ranges and defaults of
// its two parameters.
struct GMutatorDefault
{
    GMutatorType Type = MUTATOR_DEFAULT;
    GBaseString<char> NameKey;
    GBaseString<char> Param1Key;
    GBaseString<char> Param1DimKey;
    int32 MinParam1 = 0;
    int32 MaxParam1 = 0;
    int32 StepParam1 = 0;
    int32 Param1 = 0;
    GBaseString<char> Param2Key;
    GBaseString<char> Param2DimKey;
    int32 MinParam2 = 0;
    int32 MaxParam2 = 0;
    int32 StepParam2 = 0;
    int32 Param2 = 0;
    GBaseString<char> DescritpionKey;
};
G_RELOCATABLE(GMutatorDefault)
G_RTTI_STRUCT(GMutatorDefault)

struct GPSkill
{
    GSkillType Type = SKILL_NONE;
    GSkillRange Range = SKILLRANGE_NONE;
    float Modifier = 1.0f;
    float EffectRadius = 0.0f; // metres in the file
    int32 SkillIconIndex = 0;
    float SkillWeight = 0.0f;
    GBaseString<char> NameKey;
    // Filled by Load from the localisation tables; not in the file.
    GBaseString<GWChar> LocalizedName;
    GBaseString<GWChar> LocalizedDescription;
};
G_RELOCATABLE(GPSkill)
G_RTTI_STRUCT(GPSkill)

// A unit of a multiplayer army with its gear and, for vehicles and
// buildings, the units stored inside (to any depth).
struct GMultiArmyUnit
{
    GBaseString<char> UnitName;
    GBaseString<char> Gear;
    GArray<GMultiArmyUnit> StoredUnits;
};
G_RELOCATABLE(GMultiArmyUnit)
G_RTTI_STRUCT(GMultiArmyUnit)

struct GMultiArmy
{
    GBaseString<char> Commander;
    GArray<GMultiArmyUnit> Units;
};
G_RELOCATABLE(GMultiArmy)
G_RTTI_STRUCT(GMultiArmy)

struct GMultiArmyOptions
{
    GArray<GMultiArmy> Armies;
};
G_RELOCATABLE(GMultiArmyOptions)
G_RTTI_STRUCT(GMultiArmyOptions)

// The movies played before and after a map.
struct GIntroOutroInfo
{
    GBaseString<char> Intro;
    GBaseString<char> AssociatedMap;
    GBaseString<char> Outro;
};
G_RELOCATABLE(GIntroOutroInfo)
G_RTTI_STRUCT(GIntroOutroInfo)

struct GGameVariables
{
    GBaseString<char> CampaignStartMap;
    GBaseString<char> TutorialMap;
    int32 CivilTolerance = 0;

    float Damage_Bullet_To_Wood = 0.0f;
    float Damage_Bullet_To_SoftVehicle = 0.0f;
    float Damage_Bullet_To_ManPower = 0.0f;
    float Damage_HB_To_Wood = 0.0f;
    float Damage_HB_To_SoftVehicle = 0.0f;
    float Damage_HB_To_LightArmour = 0.0f;
    float Damage_HB_To_ManPower = 0.0f;
    float Damage_AP_To_Wood = 0.0f;
    float Damage_AP_To_Stone = 0.0f;
    float Damage_AP_To_Concrete = 0.0f;
    float Damage_AP_To_SoftVehicle = 0.0f;
    float Damage_AP_To_LightArmour = 0.0f;
    float Damage_AP_To_HeavyArmour = 0.0f;
    float Damage_AP_To_ManPower = 0.0f;
    float Damage_HE_To_Wood = 0.0f;
    float Damage_HE_To_Stone = 0.0f;
    float Damage_HE_To_Concrete = 0.0f;
    float Damage_HE_To_SoftVehicle = 0.0f;
    float Damage_HE_To_LightArmour = 0.0f;
    float Damage_HE_To_HeavyArmour = 0.0f;
    float Damage_HE_To_ManPower = 0.0f;
    float Damage_Incendiary_To_Wood = 0.0f;
    float Damage_Incendiary_To_Stone = 0.0f;
    float Damage_Incendiary_To_SoftVehicle = 0.0f;
    float Damage_Incendiary_To_LightArmour = 0.0f;
    float Damage_Incendiary_To_HeavyArmour = 0.0f;
    float Damage_Incendiary_To_ManPower = 0.0f;
    float Damage_Gas_To_ManPower = 0.0f;
    float Damage_THERMITE_To_ManPower = 0.0f;
    float Damage_Sniper_To_Wood = 0.0f;
    float Damage_Sniper_To_SoftVehicle = 0.0f;
    float Damage_Sniper_To_ManPower = 0.0f;
    float Damage_AP_To_ExposedCrew = 0.0f;
    float Damage_HE_To_ExposedCrew = 0.0f;
    float Damage_HB_To_ExposedCrew = 0.0f;
    float Damage_B_To_ExposedCrew = 0.0f;
    float Damage_Incendiary_To_ExposedCrew = 0.0f;
    float Damage_Gas_To_ExposedCrew = 0.0f;

    float ZeroDamageFactor = 0.0f;
    float DamageMultiplier_Hero = 0.0f;
    float DamageMultiplier_Easy = 0.0f;
    float DamageMultiplier_Hard = 0.0f;
    float DamageMultiplier_ProneInfantry = 0.0f;
    float DamageMultiplier_DugInUnit = 0.0f;
    float DamageMultiplier_Commandos = 0.0f;
    float DamageMultiplier_VehicleWithCrew = 0.0f;
    float DamageMultipiler_GroundToAir = 0.0f;
    float WreckReserveHP_SoftVehicles = 0.0f;
    float WreckReserveHP = 0.0f;
    int32 WreckDurationBeforeDying = 0;
    float CriticalDamage = 0.0f;
    float HardcoreCriticalHP = 0.0f;
    float TargetFollowingDistanceAllowance = 0.0f;
    float OptimumRangeScatter = 0.0f;

    // Metres in the file.
    float AIGroupEnemySearchRadius = 0.0f;
    float AIGRoupDefenseRadius = 0.0f;
    float AIGRoupDefenseTolerance = 0.0f;
    float AIGroupEnemyFledRadius = 0.0f;
    float AIGroupCombatRadius = 0.0f;

    float AIGroupDefenseTacticMultiplier = 0.0f;
    float AIGroupScoutTacticMultiplier = 0.0f;
    float AIGroupDefaultTacticMultiplier = 0.0f;
    float ContinuousShotPeriod = 0.0f;
    float AIGroupCoward = 0.0f;
    float AIGroupNormal = 0.0f;
    float AIGroupBrave = 0.0f;
    float AIGroupFanatic = 0.0f;
    float AIGroupHOwnDefense = 0.0f;
    float AIGroupHOwnInvulnerability = 0.0f;
    float AIGroupHDistance = 0.0f;
    float AIGroupHEnemyDefense = 0.0f;
    float AIGroupHEnemyInvulnerability = 0.0f;
    float AIGroupEfficiencyThreshold = 0.0f;
    float AIGroupWeaponBravery[6] = {};

    // Seconds.
    int32 AirSupportInterval = 0;
    int32 BombardmentInterval = 0;
    int32 MissileInterval = 0;
    int32 ReconInterval = 0;
    int32 SatelliteInterval = 0;
    float ChainBombSpacing = 0.0f; // metres in the file
    int32 AirSupportEvalInterval = 0;
    int32 AirSupportMobCount = 0;
    int32 AirSupportMobSpread = 0;
    float AirSupportRequestThreshold = 0.0f;
    float AirSupportRequestSpread = 0.0f;
    float AIGroupHealingThreshold = 0.0f;
    float AIGroupHealingSpread = 0.0f;
    float AIGroupSpreadInflation = 0.0f;
    float AIGroupSpreadVariation = 0.0f;
    float AIGroupMinSpread = 0.0f; // metres in the file
    float AIGroupMaxSpread = 0.0f; // metres in the file
    int32 AIGroupArtilleryShot = 0;
    float MovingTargetFollowingFactor = 0.0f;

    int32 XpLevel_1 = 0;
    int32 XpLevel_2 = 0;
    int32 XpLevel_3 = 0;
    int32 XpLevel_4 = 0;
    int32 HeroXpLevel_1 = 0;
    int32 HeroXpLevel_2 = 0;
    int32 HeroXpLevel_3 = 0;
    int32 HeroXpLevel_4 = 0;
    int32 HeroXpLevel_5 = 0;
    int32 HeroXpLevel_6 = 0;
    int32 HeroXpLevel_7 = 0;
    int32 HeroXpLevel_8 = 0;
    int32 HeroXpLevel_9 = 0;
    float XpForHealingOneHp = 0.0f;
    float XpForRepairingOneHp = 0.0f;
    int32 XpForDeactivating = 0;
    float ContainerXPModifier = 0.0f;
    float RangerXPModifier = 0.0f;
    float SniperXPModifier = 0.0f;
    float CommandoXPModifier = 0.0f;
    float EngineerXPModifier = 0.0f;
    float MedicXPModifier = 0.0f;
    float CrewXPModifier = 0.0f;
    float PilotXPModifier = 0.0f;
    float XPToDonorHero = 0.0f;

    float Media_CivilKill = 0.0f;
    float Media_CivilBuildingDemolish = 0.0f;
    float Media_AllyKillFactor = 0.0f;
    float Media_AllyVehicleKillFactor = 0.0f;
    float Media_EnemyKillFactor = 0.0f;
    float Media_EnemyVehicleKillFactor = 0.0f;

    float MedicRange = 0.0f;
    float SupportRange = 0.0f;
    int32 RepairPack = 0;
    int32 HealPack = 0;
    int32 APCHealDurationOfOneHP = 0;
    int32 MaxControlledEngineersBySupport = 0;
    float SearchDistanceOfInvisibleAttacker = 0.0f;
    float MaxCivilMeetingLocationDistance = 0.0f;

    float Visibility_Infantry[5] = {};
    float Visibility_Spotter[5] = {};
    float Visibility_ClosedVehicle[5] = {};
    float Visibility_Aircraft[5] = {};
    float Visibility_Building[5] = {};
    float VisibilityRelaxMultiplier = 0.0f;
    float MinedetectorRange = 0.0f;

    int32 SmokeCasterReloadTime = 0;
    float SmokeAutocastDamageThreshhold = 0.0f;
    float SmokeAutocastHPThreshhold = 0.0f;
    float SmokeAutocastRandomRange = 0.0f;
    float SmokeAutocastRandomLimit = 0.0f;
    int32 SmokeAutocastInterval = 0;

    // 00-01 weak enemy, 02-04 strong enemy & player, 05-14 heroes.
    float HPBonusLevel[15] = {};
    float DamageBonusLevel[15] = {};
    int32 HeroBasePrice = 0;
    int32 HeroLevelPrice = 0;
    int32 GrenadeMaxRange_Level_0 = 0;
    int32 GrenadeMaxRange_Level_1 = 0;
    int32 GrenadeMaxRange_Level_2 = 0;
    int32 GrenadeMaxRange_Level_3 = 0;
    int32 GrenadeMaxRange_Level_4 = 0;
    float BoatAttackMinRange = 0.0f; // metres in the file
    float BoatAttackMaxRange = 0.0f; // metres in the file
    int32 HearDuration = 0;
    int32 RadarDuration = 0;
    int32 RainHearing = 0;

    float CoverReserveRange = 0.0f;
    float CoverSearchingRangeInHoldmove = 0.0f;
    float CoverLeavingDistance = 0.0f;
    float GuardMaxDistance = 0.0f;
    float AttackAlarmRange = 0.0f;
    float AIRangeFactor = 0.0f;

    GBaseString<char> MineDetectorEquipFileName;
    GBaseString<char> NightvisionEquipFileName;
    GBaseString<char> GasMaskEquipFileName;
    GBaseString<char> CamoflageEquipFileName;
    int32 HeliDeliveryDelay = 0; // logic frames
    int32 HeliDeliveryLockDistance = 0;
    int32 PlaneDeliveryDelay = 0;
    int32 FlagIncome = 0;

    // Unit prototype file names indexed by race.
    GBaseString<char> TransportHeli[kRaceCount];
    GBaseString<char> TransportPlane[kRaceCount];
    GBaseString<char> Pilot[kRaceCount];
    GBaseString<char> Crew[kRaceCount];
    GBaseString<char> Recon[kRaceCount];
    GBaseString<char> AirStrike[kRaceCount];
    GBaseString<char> Bombardment[kRaceCount];
    GBaseString<char> MissileStrike[kRaceCount];
    GBaseString<char> Engineer[kRaceCount];
    GBaseString<char> Satellite[kRaceCount];
    GBaseString<char> MultiTransportHeli[kRaceCount];
    GBaseString<char> MultiTransportPlane[kRaceCount];
    GBaseString<char> MultiPilot[kRaceCount];
    GBaseString<char> MultiCrew[kRaceCount];
    GBaseString<char> MultiRecon[kRaceCount];
    GBaseString<char> MultiAirStrike[kRaceCount];
    GBaseString<char> MultiBombardment[kRaceCount];
    GBaseString<char> MultiEngineer[kRaceCount];
    GBaseString<char> MultiMissileStrike[kRaceCount];

    GArray<GBaseString<char>> QZREquipments;
    GArray<GBaseString<char>> OPFEquipments;
    GArray<GBaseString<char>> QZRDefaultFill;
    GArray<GBaseString<char>> OPFDefaultFill;
    int32 FlagFuel = 0;
    GBaseString<char> EquipmentBox;
    GArray<GBaseString<char>> DropEquipments;
    GArray<GBaseString<char>> MultiTCSs;

    // Entry i is of type i.
    GGameTypeDefault GameTypeDefaults[kGameTypeCount];
    GMutatorDefault MutatorDefaults[MUTATOR_COUNT];

    // One per player; alpha 1.
    GColor MultiColors[12] = {
        {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
        {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
    };

    // Entry i is the prototype of skill i.
    GPSkill SkillPrototypes[SKILL_TYPE_COUNT];
    GArray<GHeroInfo> HeroPool;

    bool AutoSaveEnabled = false;
    int32 MaxNumOfAutoSaveFiles = 0;
    int32 FramesPerAutoSaves = 0;

    // QZR - DICTATOR - TERRORIST
    GMultiArmyOptions MultiArmies[3];
    GArray<GIntroOutroInfo> IntrosOutros;
    GArray<GBaseString<char>> Hints;

    GGameVariables();

    // The factor of a weapon (GWeaponType) against an armour (GArmorType);
    // 0 for a pair the table leaves empty and for values outside it.
    float GetDamageFactor(int32 weaponType, int32 armorType) const;
    // Hero level 0 to 9: the thresholds passed before the first one xp is
    // below.
    int32 GetHeroLevelForXp(int32 xp) const;
    // Level 0 gives XpLevel_4, 1 to 8 their thresholds, anything else the
    // ninth.
    int32 GetHeroXpForLevel(int32 level) const;
    // Level 0 gives 0, 1 to 3 their thresholds, anything else XpLevel_4.
    int32 GetUnitXpForLevel(int32 level) const;

    // The intro of a map: that of the first entry naming it without regard
    // to case; empty when none does.
    GBaseString<char> GetIntroOutro(const char* mapName) const;
    // The outro of a map, by the same entry; empty when none.
    GBaseString<char> GetOutro(const char* mapName) const;
    // The first entry naming the map without regard to case, or null.
    const GIntroOutroInfo* FindIntroOutro(const char* mapName) const;

    // Fills the global record from "gamevariables.ini" (a missing file stops
    // the program), then the skills' localised names and descriptions.
    static void Load();
    // Reads a text over record, as Load reads the file: keys the record
    // lacks or whose type differs are named in a warning and skipped.
    // Returns false for a file in an older form (defaults kept).
    static bool ReadText(const char* fileName, const void* bytes, uint32 size, GGameVariables& record);
    // Fills the skills' localised texts from their name keys.
    void LocalizeSkills(const GLocalizer& localizer);
    // The purchase rules' values that would divide by zero: both default
    // gear lists filled, every support interval above 0. False names the
    // first that is not (Load warns with it).
    bool CheckPurchaseRules(std::string& message) const;
};
G_RTTI_STRUCT(GGameVariables)

// The one record of the run.
GGameVariables& GetGameVariables();

