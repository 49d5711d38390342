/*
 * Loads the game's tuning values from a text file into one global record. The reflection tables in
 * the first half say which members the text can set and how they are read. Load fetches the file,
 * lets ReadText first warn about keys that will be skipped and then fill the record, looks up the
 * skill texts and finally checks the rules that purchases depend on. The order matters: the skill
 * texts are found through keys that come from the file, and the check needs the loaded values.
 * Until Load has run, GetGameVariables hands out a record holding only its defaults.
 */
#include "game/world/base/GameVariables.h"

#include <cstring>
#include <string>
#include <utility>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/FileSystem.h"

// Pairs each enumerator with the text by which the reflection knows it. An enumerator added to the
// type needs a line here too, or it has no text name.
G_RTTI_DESCRIBE_ENUM(GMGameType)
{
    G_RTTI_VALUE(MGAME_DM, "deathmatch");
    G_RTTI_VALUE(MGAME_DOMI, "domination");
    G_RTTI_VALUE(MGAME_BR, "battle royale");
    G_RTTI_VALUE(MGAME_FREE, "free");
}

// The text need not resemble the enumerator: MUTATOR_VIETNAM goes by "jungle war". Look up the
// text here rather than deriving it from the identifier.
G_RTTI_DESCRIBE_ENUM(GMutatorType)
{
    G_RTTI_VALUE(MUTATOR_DEFAULT, "default");
    G_RTTI_VALUE(MUTATOR_BOUNTY, "bounty");
    G_RTTI_VALUE(MUTATOR_CASH_FLOW, "cash flow");
    G_RTTI_VALUE(MUTATOR_RF_TCS, "reinforcement: command post");
    G_RTTI_VALUE(MUTATOR_RF_HELIDROP, "reinforcement: helicopter drop");
    G_RTTI_VALUE(MUTATOR_RF_LZ, "reinforcement: landing zone");
    G_RTTI_VALUE(MUTATOR_RF_AIRCRAFT, "reinforcement: aircraft");
    G_RTTI_VALUE(MUTATOR_RF_STRIKE, "reinforcement: strike");
    G_RTTI_VALUE(MUTATOR_SUPPLY, "supply");
    G_RTTI_VALUE(MUTATOR_ARMAGEDDON, "armageddon");
    G_RTTI_VALUE(MUTATOR_SUDDEN_DEATH, "sudden death");
    G_RTTI_VALUE(MUTATOR_DANGER_ZONE, "danger zone");
    G_RTTI_VALUE(MUTATOR_VIETNAM, "jungle war");
    G_RTTI_VALUE(MUTATOR_CLAIRVOYANCE, "clairvoyance");
    G_RTTI_VALUE(MUTATOR_COUNTDOWN, "countdown");
    G_RTTI_VALUE(MUTATOR_PERM_FLAGS, "permanent flags");
    G_RTTI_VALUE(MUTATOR_CTF, "capture the flag");
    // Also the loop bound in the GGameVariables constructor, so the last slot of MutatorDefaults
    // it fills is MUTATOR_COUNT - 1.
    G_RTTI_VALUE(MUTATOR_COUNT, "count");
}

// The eight entries are the eight combinations of self, allies and enemies, from none of them to
// all three.
G_RTTI_DESCRIBE_ENUM(GSkillRange)
{
    G_RTTI_VALUE(SKILLRANGE_NONE, "none");
    G_RTTI_VALUE(SKILLRANGE_SELF, "self");
    G_RTTI_VALUE(SKILLRANGE_ALLIES, "allies");
    G_RTTI_VALUE(SKILLRANGE_SELF_AND_ALLIES, "self and allies");
    G_RTTI_VALUE(SKILLRANGE_ENEMIES, "enemies");
    G_RTTI_VALUE(SKILLRANGE_SELF_AND_ENEMIES, "self and enemies");
    G_RTTI_VALUE(SKILLRANGE_ALLIES_AND_ENEMIES, "allies and enemies");
    G_RTTI_VALUE(SKILLRANGE_ALL, "all");
}

G_RTTI_DESCRIBE(GGameTypeDefault)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(NameKey);
    G_RTTI_MEMBER(Mutators);
}

// Both parameters carry the same set of keys, so a key added for one usually needs its twin for
// the other.
G_RTTI_DESCRIBE(GMutatorDefault)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(NameKey);
    G_RTTI_MEMBER(Param1Key);
    G_RTTI_MEMBER(Param1DimKey);
    G_RTTI_MEMBER(MinParam1);
    G_RTTI_MEMBER(MaxParam1);
    G_RTTI_MEMBER(StepParam1);
    G_RTTI_MEMBER(Param1);
    G_RTTI_MEMBER(Param2Key);
    G_RTTI_MEMBER(Param2DimKey);
    G_RTTI_MEMBER(MinParam2);
    G_RTTI_MEMBER(MaxParam2);
    G_RTTI_MEMBER(StepParam2);
    G_RTTI_MEMBER(Param2);
    G_RTTI_MEMBER(DescritpionKey);
}

// The localised texts are filled after loading, never read from the file.
G_RTTI_DESCRIBE(GPSkill)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Range);
    G_RTTI_MEMBER(Modifier);
    // FloatM marks a length in metres, which the reader takes through the unit table that ReadText
    // passes in. The metre factor there is 1, so a radius of 25 stays 25.
    G_RTTI_MEMBER(EffectRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(SkillIconIndex);
    G_RTTI_MEMBER(SkillWeight);
    G_RTTI_MEMBER(NameKey);
}

G_RTTI_DESCRIBE(GMultiArmyUnit)
{
    G_RTTI_MEMBER(UnitName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Gear, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(StoredUnits);
}

G_RTTI_DESCRIBE(GMultiArmy)
{
    G_RTTI_MEMBER(Commander, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Units);
}

G_RTTI_DESCRIBE(GMultiArmyOptions)
{
    G_RTTI_MEMBER(Armies);
}

G_RTTI_DESCRIBE(GIntroOutroInfo)
{
    G_RTTI_MEMBER(Intro);
    G_RTTI_MEMBER(AssociatedMap, GRTTIKind::MapFileName);
    G_RTTI_MEMBER(Outro);
}

// The one table that both the reader and WarnAboutStrayKeys go by. A member declared in the class
// but not entered here cannot be set from the file: its key is reported as unknown and the default
// stays. No separate text name is given, so the key is the member's own identifier, odd spellings
// included. Renaming a member therefore means renaming its key in the file as well.
G_RTTI_DESCRIBE(GGameVariables)
{
    G_RTTI_MEMBER(CampaignStartMap, GRTTIKind::MapFileName);
    G_RTTI_MEMBER(TutorialMap, GRTTIKind::MapFileName);
    G_RTTI_MEMBER(CivilTolerance);
    G_RTTI_MEMBER(Damage_Bullet_To_Wood);
    G_RTTI_MEMBER(Damage_Bullet_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_Bullet_To_ManPower);
    G_RTTI_MEMBER(Damage_HB_To_Wood);
    G_RTTI_MEMBER(Damage_HB_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_HB_To_LightArmour);
    G_RTTI_MEMBER(Damage_HB_To_ManPower);
    G_RTTI_MEMBER(Damage_AP_To_Wood);
    G_RTTI_MEMBER(Damage_AP_To_Stone);
    G_RTTI_MEMBER(Damage_AP_To_Concrete);
    G_RTTI_MEMBER(Damage_AP_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_AP_To_LightArmour);
    G_RTTI_MEMBER(Damage_AP_To_HeavyArmour);
    G_RTTI_MEMBER(Damage_AP_To_ManPower);
    G_RTTI_MEMBER(Damage_HE_To_Wood);
    G_RTTI_MEMBER(Damage_HE_To_Stone);
    G_RTTI_MEMBER(Damage_HE_To_Concrete);
    G_RTTI_MEMBER(Damage_HE_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_HE_To_LightArmour);
    G_RTTI_MEMBER(Damage_HE_To_HeavyArmour);
    G_RTTI_MEMBER(Damage_HE_To_ManPower);
    G_RTTI_MEMBER(Damage_Incendiary_To_Wood);
    G_RTTI_MEMBER(Damage_Incendiary_To_Stone);
    G_RTTI_MEMBER(Damage_Incendiary_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_Incendiary_To_LightArmour);
    G_RTTI_MEMBER(Damage_Incendiary_To_HeavyArmour);
    G_RTTI_MEMBER(Damage_Incendiary_To_ManPower);
    G_RTTI_MEMBER(Damage_Gas_To_ManPower);
    G_RTTI_MEMBER(Damage_THERMITE_To_ManPower);
    G_RTTI_MEMBER(Damage_Sniper_To_Wood);
    G_RTTI_MEMBER(Damage_Sniper_To_SoftVehicle);
    G_RTTI_MEMBER(Damage_Sniper_To_ManPower);
    G_RTTI_MEMBER(Damage_AP_To_ExposedCrew);
    G_RTTI_MEMBER(Damage_HE_To_ExposedCrew);
    G_RTTI_MEMBER(Damage_HB_To_ExposedCrew);
    G_RTTI_MEMBER(Damage_B_To_ExposedCrew);
    G_RTTI_MEMBER(Damage_Incendiary_To_ExposedCrew);
    G_RTTI_MEMBER(Damage_Gas_To_ExposedCrew);
    G_RTTI_MEMBER(ZeroDamageFactor);
    G_RTTI_MEMBER(DamageMultiplier_Hero);
    G_RTTI_MEMBER(DamageMultiplier_Easy);
    G_RTTI_MEMBER(DamageMultiplier_Hard);
    G_RTTI_MEMBER(DamageMultiplier_ProneInfantry);
    G_RTTI_MEMBER(DamageMultiplier_DugInUnit);
    G_RTTI_MEMBER(DamageMultiplier_Commandos);
    G_RTTI_MEMBER(DamageMultiplier_VehicleWithCrew);
    G_RTTI_MEMBER(DamageMultipiler_GroundToAir);
    G_RTTI_MEMBER(WreckReserveHP_SoftVehicles);
    G_RTTI_MEMBER(WreckReserveHP);
    G_RTTI_MEMBER(WreckDurationBeforeDying);
    G_RTTI_MEMBER(CriticalDamage);
    G_RTTI_MEMBER(HardcoreCriticalHP);
    G_RTTI_MEMBER(TargetFollowingDistanceAllowance);
    G_RTTI_MEMBER(OptimumRangeScatter);
    // Only distances marked FloatM follow the metre factor. Others, such as MedicRange, are plain
    // numbers, so a different unit table in ReadText would change the marked ones and leave the
    // rest.
    G_RTTI_MEMBER(AIGroupEnemySearchRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGRoupDefenseRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGRoupDefenseTolerance, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGroupEnemyFledRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGroupCombatRadius, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGroupDefenseTacticMultiplier);
    G_RTTI_MEMBER(AIGroupScoutTacticMultiplier);
    G_RTTI_MEMBER(AIGroupDefaultTacticMultiplier);
    G_RTTI_MEMBER(ContinuousShotPeriod);
    G_RTTI_MEMBER(AIGroupCoward);
    G_RTTI_MEMBER(AIGroupNormal);
    G_RTTI_MEMBER(AIGroupBrave);
    G_RTTI_MEMBER(AIGroupFanatic);
    G_RTTI_MEMBER(AIGroupHOwnDefense);
    G_RTTI_MEMBER(AIGroupHOwnInvulnerability);
    G_RTTI_MEMBER(AIGroupHDistance);
    G_RTTI_MEMBER(AIGroupHEnemyDefense);
    G_RTTI_MEMBER(AIGroupHEnemyInvulnerability);
    G_RTTI_MEMBER(AIGroupEfficiencyThreshold);
    G_RTTI_MEMBER(AIGroupWeaponBravery);
    // This interval and the next four must be above 0; CheckPurchaseRules tests them after
    // loading.
    G_RTTI_MEMBER(AirSupportInterval);
    G_RTTI_MEMBER(BombardmentInterval);
    G_RTTI_MEMBER(MissileInterval);
    G_RTTI_MEMBER(ReconInterval);
    G_RTTI_MEMBER(SatelliteInterval);
    G_RTTI_MEMBER(ChainBombSpacing, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AirSupportEvalInterval);
    G_RTTI_MEMBER(AirSupportMobCount);
    G_RTTI_MEMBER(AirSupportMobSpread);
    G_RTTI_MEMBER(AirSupportRequestThreshold);
    G_RTTI_MEMBER(AirSupportRequestSpread);
    G_RTTI_MEMBER(AIGroupHealingThreshold);
    G_RTTI_MEMBER(AIGroupHealingSpread);
    G_RTTI_MEMBER(AIGroupSpreadInflation);
    G_RTTI_MEMBER(AIGroupSpreadVariation);
    G_RTTI_MEMBER(AIGroupMinSpread, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGroupMaxSpread, GRTTIKind::FloatM);
    G_RTTI_MEMBER(AIGroupArtilleryShot);
    G_RTTI_MEMBER(MovingTargetFollowingFactor);
    G_RTTI_MEMBER(XpLevel_1);
    G_RTTI_MEMBER(XpLevel_2);
    G_RTTI_MEMBER(XpLevel_3);
    G_RTTI_MEMBER(XpLevel_4);
    G_RTTI_MEMBER(HeroXpLevel_1);
    G_RTTI_MEMBER(HeroXpLevel_2);
    G_RTTI_MEMBER(HeroXpLevel_3);
    G_RTTI_MEMBER(HeroXpLevel_4);
    G_RTTI_MEMBER(HeroXpLevel_5);
    G_RTTI_MEMBER(HeroXpLevel_6);
    G_RTTI_MEMBER(HeroXpLevel_7);
    G_RTTI_MEMBER(HeroXpLevel_8);
    G_RTTI_MEMBER(HeroXpLevel_9);
    G_RTTI_MEMBER(XpForHealingOneHp);
    G_RTTI_MEMBER(XpForRepairingOneHp);
    G_RTTI_MEMBER(XpForDeactivating);
    G_RTTI_MEMBER(ContainerXPModifier);
    G_RTTI_MEMBER(RangerXPModifier);
    G_RTTI_MEMBER(SniperXPModifier);
    G_RTTI_MEMBER(CommandoXPModifier);
    G_RTTI_MEMBER(EngineerXPModifier);
    G_RTTI_MEMBER(MedicXPModifier);
    G_RTTI_MEMBER(CrewXPModifier);
    G_RTTI_MEMBER(PilotXPModifier);
    G_RTTI_MEMBER(XPToDonorHero);
    G_RTTI_MEMBER(Media_CivilKill);
    G_RTTI_MEMBER(Media_CivilBuildingDemolish);
    G_RTTI_MEMBER(Media_AllyKillFactor);
    G_RTTI_MEMBER(Media_AllyVehicleKillFactor);
    G_RTTI_MEMBER(Media_EnemyKillFactor);
    G_RTTI_MEMBER(Media_EnemyVehicleKillFactor);
    G_RTTI_MEMBER(MedicRange);
    G_RTTI_MEMBER(SupportRange);
    G_RTTI_MEMBER(RepairPack);
    G_RTTI_MEMBER(HealPack);
    G_RTTI_MEMBER(APCHealDurationOfOneHP);
    G_RTTI_MEMBER(MaxControlledEngineersBySupport);
    G_RTTI_MEMBER(SearchDistanceOfInvisibleAttacker);
    G_RTTI_MEMBER(MaxCivilMeetingLocationDistance);
    G_RTTI_MEMBER(Visibility_Infantry);
    G_RTTI_MEMBER(Visibility_Spotter);
    G_RTTI_MEMBER(Visibility_ClosedVehicle);
    G_RTTI_MEMBER(Visibility_Aircraft);
    G_RTTI_MEMBER(Visibility_Building);
    G_RTTI_MEMBER(VisibilityRelaxMultiplier);
    G_RTTI_MEMBER(MinedetectorRange);
    G_RTTI_MEMBER(SmokeCasterReloadTime);
    G_RTTI_MEMBER(SmokeAutocastDamageThreshhold);
    G_RTTI_MEMBER(SmokeAutocastHPThreshhold);
    G_RTTI_MEMBER(SmokeAutocastRandomRange);
    G_RTTI_MEMBER(SmokeAutocastRandomLimit);
    G_RTTI_MEMBER(SmokeAutocastInterval);
    G_RTTI_MEMBER(HPBonusLevel).Help("00-01 weak enemy, 02-04 strong enemy & player, 05-14 heroes");
    G_RTTI_MEMBER(DamageBonusLevel).Help("00-01 weak enemy, 02-04 strong enemy & player, 05-14 heroes");
    G_RTTI_MEMBER(HeroBasePrice);
    G_RTTI_MEMBER(HeroLevelPrice);
    G_RTTI_MEMBER(GrenadeMaxRange_Level_0);
    G_RTTI_MEMBER(GrenadeMaxRange_Level_1);
    G_RTTI_MEMBER(GrenadeMaxRange_Level_2);
    G_RTTI_MEMBER(GrenadeMaxRange_Level_3);
    G_RTTI_MEMBER(GrenadeMaxRange_Level_4);
    G_RTTI_MEMBER(BoatAttackMinRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(BoatAttackMaxRange, GRTTIKind::FloatM);
    G_RTTI_MEMBER(HearDuration);
    G_RTTI_MEMBER(RadarDuration);
    G_RTTI_MEMBER(RainHearing);
    G_RTTI_MEMBER(CoverReserveRange);
    G_RTTI_MEMBER(CoverSearchingRangeInHoldmove);
    G_RTTI_MEMBER(CoverLeavingDistance);
    G_RTTI_MEMBER(GuardMaxDistance);
    G_RTTI_MEMBER(AttackAlarmRange);
    G_RTTI_MEMBER(AIRangeFactor);
    G_RTTI_MEMBER(MineDetectorEquipFileName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(NightvisionEquipFileName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(GasMaskEquipFileName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(CamoflageEquipFileName, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(HeliDeliveryDelay);
    G_RTTI_MEMBER(HeliDeliveryLockDistance);
    G_RTTI_MEMBER(PlaneDeliveryDelay);
    G_RTTI_MEMBER(FlagIncome);
    G_RTTI_MEMBER(TransportHeli, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(TransportPlane, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Pilot, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Crew, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Recon, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(AirStrike, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Bombardment, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MissileStrike, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Engineer, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Satellite, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiTransportHeli, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiTransportPlane, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiPilot, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiCrew, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiRecon, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiAirStrike, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiBombardment, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiEngineer, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiMissileStrike, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(QZREquipments, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(OPFEquipments, GRTTIKind::UnitFileName);
    // This list and OPFDefaultFill each need at least one entry, which CheckPurchaseRules tests.
    G_RTTI_MEMBER(QZRDefaultFill, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(OPFDefaultFill, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(FlagFuel);
    G_RTTI_MEMBER(EquipmentBox, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(DropEquipments, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MultiTCSs, GRTTIKind::UnitFileName);
    // The constructor numbers the slots of this table, MutatorDefaults and SkillPrototypes by type
    // before any text is read. Type is itself a registered member of their records, so the file
    // can set it too.
    G_RTTI_MEMBER(GameTypeDefaults);
    G_RTTI_MEMBER(MutatorDefaults);
    G_RTTI_MEMBER(MultiColors);
    G_RTTI_MEMBER(SkillPrototypes);
    // The source of every new roster: a single-player campaign copies the whole pool, a scenario
    // only the heroes with an empty HeroName.
    G_RTTI_MEMBER(HeroPool);
    G_RTTI_MEMBER(AutoSaveEnabled);
    G_RTTI_MEMBER(MaxNumOfAutoSaveFiles);
    G_RTTI_MEMBER(FramesPerAutoSaves);
    G_RTTI_MEMBER(MultiArmies).Help("QZR - DICTATOR - TERRORIST");
    G_RTTI_MEMBER(IntrosOutros);
    G_RTTI_MEMBER(Hints);
}

namespace
{
// Filled in place by Load, so a reference from GetGameVariables taken earlier stays valid and sees
// the loaded values.
GGameVariables g_GameVariables;

const char* const kFileName = "gamevariables.ini";

// The reflection reader skips keys the record lacks and keys of another
// type without a word; a mistyped key in the tuning file would silently
// leave a default, so this pass names them first.
void WarnAboutStrayKeys(const char* fileName, const void* bytes, uint32 size)
{
    GTokenizer tokenizer(bytes, size);
    tokenizer.FileName = fileName;
    tokenizer.Next();
    // Text that does not open with a left brace is not checked here; the reader gets the same
    // bytes next and deals with it.
    if (tokenizer.Token != GTokenizer::LeftBrace)
        return;
    const GRTTITypeDesc* record = GRTTIOf<GGameVariables>();
    // Each round takes one member: its type, its name, its value. The loop ends when no further
    // type can be parsed or when no name follows the type.
    for (;;)
    {
        // A type that was parsed must be given back with ReleaseTypeText on every way out of the
        // round, including the early return below.
        GRTTI::GForeignClass* type = GRTTI::ParseTypeText(&tokenizer);
        if (type == nullptr)
            return;
        if (tokenizer.Token != GTokenizer::Identifier)
        {
            // The reader itself reports the broken member.
            GRTTI::ReleaseTypeText(type);
            return;
        }
        // Copied because the token is a pointer with a length, while strcmp needs a terminated
        // string, and because the tokenizer moves on before the next round.
        GBaseString<char> name;
        name.Assign(tokenizer.GetText(), tokenizer.GetTextLength());
        // The member list ends with an entry whose Name is null. The search stops there when
        // nothing matches, and the comparison is case-sensitive, so "civiltolerance" does not find
        // CivilTolerance.
        const GRTTIMemberDesc* member = record->Members;
        while (member->Name != nullptr && std::strcmp(member->Name, name.CStr()) != 0)
            ++member;
        // The null test must come first, since the end entry describes no member whose Type could
        // be compared. A known key written with another type gets the second warning, which names
        // the type it should have.
        if (member->Name == nullptr)
            GLogger::Warning("%s(%d): unknown key %s skipped", fileName, tokenizer.Line, name.CStr());
        else if (!type->Matches(member->Type))
            GLogger::Warning("%s(%d): key %s is not of type %s; skipped", fileName, tokenizer.Line,
                             name.CStr(), GRTTI::GetTypeName(member->Type).CStr());
        GRTTI::ReleaseTypeText(type);
        // Runs for good keys as well, as this pass stores nothing and only has to reach the next
        // member. A nested record is passed over as one value, so the keys inside a skill or an
        // army are not checked here.
        GRTTI::SkipValueText(&tokenizer);
    }
}
} // namespace

GGameVariables& GetGameVariables()
{
    return g_GameVariables;
}

// Gives slot i of each table the type with value i, so that a table can be indexed by its enum.
// This relies on the enums counting up from 0 without gaps and on the arrays having at least as
// many slots as the loops run.
GGameVariables::GGameVariables()
{
    for (int32 i = 0; i < kGameTypeCount; ++i)
        GameTypeDefaults[i].Type = GMGameType(i);
    for (int32 i = 0; i < MUTATOR_COUNT; ++i)
        MutatorDefaults[i].Type = GMutatorType(i);
    for (int32 i = 0; i < SKILL_TYPE_COUNT; ++i)
        SkillPrototypes[i].Type = GSkillType(i);
}

// Works on the record passed in, not on the global one, and does neither the skill lookup nor the
// purchase check; a caller other than Load has to do both. The stray key warnings do not affect
// the result, which is the reader's alone.
bool GGameVariables::ReadText(const char* fileName, const void* bytes, uint32 size, GGameVariables& record)
{
    WarnAboutStrayKeys(fileName, bytes, size);
    // The standard unit table: of its factors only the metres (1) touch
    // this record.
    const GRTTIUnits units;
    return GRTTI::LoadVariablesAsText(fileName, bytes, size, GRTTIOf<GGameVariables>(), &record, &units);
}

// Needs the NameKey values, so it must run after ReadText. A skill with the key "SKILL_X" gets its
// name from "SKILL_X" and its description from "SKILL_X_DSC". Running it again with another
// localizer replaces both texts.
void GGameVariables::LocalizeSkills(const GLocalizer& localizer)
{
    for (GPSkill& skill : SkillPrototypes)
    {
        skill.LocalizedName = localizer.LookupString(skill.NameKey);
        skill.LocalizedDescription = localizer.LookupString(skill.NameKey + "_DSC");
    }
}

void GGameVariables::Load()
{
    uint8* data = nullptr;
    int size = 0;
    // A missing file stops the program here.
    GetFileSystem().LoadFile(kFileName, &data, &size, "GGameVariables::Load");
    // A null buffer or a size of 0 or less is passed on as length 0; cast directly, a size of -1
    // would become 4294967295.
    ReadText(kFileName, data, data != nullptr && size > 0 ? uint32(size) : 0, g_GameVariables);
    // Freed only now because ReadText goes through the bytes twice, once for the warnings and once
    // to fill the record.
    GFree(data);
    // The localizer must already hold its texts at this point, as they are stored in the skills
    // here.
    g_GameVariables.LocalizeSkills(GLocalizer::Get());
    std::string message;
    // Named at start-up; the purchases and supports then give no gear and
    // count a support as charged instead of dividing by zero.
    if (!g_GameVariables.CheckPurchaseRules(message))
        GLogger::Warning("%s: %s", kFileName, message.c_str());
}

// Stops at the first broken rule, so the message names one problem even if there are several: with
// ReconInterval 0 and MissileInterval -5 only ReconInterval is reported. On success the message is
// left untouched.
bool GGameVariables::CheckPurchaseRules(std::string& message) const
{
    if (QZRDefaultFill.IsEmpty() || OPFDefaultFill.IsEmpty())
    {
        message = "QZRDefaultFill and OPFDefaultFill need at least one entry";
        return false;
    }
    // The name is kept beside the value so the message can quote the key to correct. A new
    // interval that is used as a divisor belongs in this list as well.
    const std::pair<const char*, int32> intervals[] = {{"ReconInterval", ReconInterval},
                                                       {"AirSupportInterval", AirSupportInterval},
                                                       {"BombardmentInterval", BombardmentInterval},
                                                       {"MissileInterval", MissileInterval},
                                                       {"SatelliteInterval", SatelliteInterval}};
    for (const auto& [name, seconds] : intervals)
        if (seconds <= 0)
        {
            message = std::string(name) + " must be above 0";
            return false;
        }
    return true;
}
