/*
 * Holds the one set of mission settings and describes it, with its enums and nested records, to
 * the run-time type system. Members that name a file carry a kind telling which sort of file it
 * is, while the others are registered by name alone. GetMapEffectName is the only lookup among
 * them and translates an effect ID through the mission's own list.
 */
#include <cstring>
#include "game/world/map/MissionVariables.h"

// The object is created on the first call and then shared: callers get a reference, so a change
// made by one is seen by all.
GMissionVariables& GetMissionVariables()
{
    static GMissionVariables variables;
    return variables;
}

G_RTTI_DESCRIBE_ENUM(GMapClime)
{
    G_RTTI_VALUE(CLIME_DESERT, "Desert");
    G_RTTI_VALUE(CLIME_RAINFOREST, "Rain forest");
    G_RTTI_VALUE(CLIME_SNOWY, "Snowy");
}

G_RTTI_DESCRIBE_ENUM(GMapRotation)
{
    G_RTTI_VALUE(ROTATION_0_DEGREE, "0 degrees");
    G_RTTI_VALUE(ROTATION_90_DEGREE, "90 degrees");
    G_RTTI_VALUE(ROTATION_180_DEGREE, "180 degrees");
    G_RTTI_VALUE(ROTATION_270_DEGREE, "270 degrees");
}

G_RTTI_DESCRIBE(GBriefingElement)
{
    G_RTTI_MEMBER(Key);
    G_RTTI_MEMBER(Actor, GRTTIKind::UnitFileName);
}

G_RTTI_DESCRIBE(GMapEffect)
{
    G_RTTI_MEMBER(EffectID);
    G_RTTI_MEMBER(EffectName, GRTTIKind::EffectFileName);
}

G_RTTI_DESCRIBE(GMissionVariables)
{
    G_RTTI_MEMBER(MapClime);
    G_RTTI_MEMBER(Rotation);
    G_RTTI_MEMBER(LocaleFileName, GRTTIKind::LocaleFileName);
    G_RTTI_MEMBER(BriefingBackground, GRTTIKind::BackgroundFileName);
    G_RTTI_MEMBER(BriefingMusic, GRTTIKind::SoundFileName);
    G_RTTI_MEMBER(BriefingSpeech, GRTTIKind::SpeechFileName);
    G_RTTI_MEMBER(MissionNameKey);
    G_RTTI_MEMBER(BriefingKeys);
    G_RTTI_MEMBER(LocationKey);
    G_RTTI_MEMBER(TimeKey);
    G_RTTI_MEMBER(WeatherKey);
    G_RTTI_MEMBER(CongratsKey);
    G_RTTI_MEMBER(NoCongratsKey);
    G_RTTI_MEMBER(CivilUnitNames, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(MaxNumberOfCivilsOnMap);
    G_RTTI_MEMBER(CivilCreatingTimeFrame);
    G_RTTI_MEMBER(CivilAttackAlarmRange);
    G_RTTI_MEMBER(CivilWaitingTime);
    G_RTTI_MEMBER(CivilDangerTimeFrame);
    G_RTTI_MEMBER(MapEffects);
    G_RTTI_MEMBER(EnvironmentalSoundFx);
    G_RTTI_MEMBER(NextCampaignMap, GRTTIKind::MapFileName);
    G_RTTI_MEMBER(LastCampaign);
    G_RTTI_MEMBER(MissionHeroes);
    G_RTTI_MEMBER(HiddenHeroes);
    G_RTTI_MEMBER(MaxHeroes);
    G_RTTI_MEMBER(PatrolWaitingTimeBase);
    G_RTTI_MEMBER(PatrolWaitingTimeSpread);
    G_RTTI_MEMBER(MusicPlaylist, GRTTIKind::SoundFileName);
    G_RTTI_MEMBER(GreenUnitsInsteadOfDesert);
    G_RTTI_MEMBER(StartTime);
    G_RTTI_MEMBER(Assault);
    G_RTTI_MEMBER(HeavyAssault);
    G_RTTI_MEMBER(Covert);
    G_RTTI_MEMBER(AirSupport);
    G_RTTI_MEMBER(TechSupport);
}

G_RTTI_DESCRIBE(GHiddenMissionHero)
{
    G_RTTI_MEMBER(Hero);
    G_RTTI_MEMBER(ScriptID);
}

// The comparison is case-sensitive, and of several records with the same ID the first wins. The
// result refers either into MapEffects or to the caller's own argument, so it must not outlive a
// temporary passed as name or a change to the list.
const GBaseString<char>& GMissionVariables::GetMapEffectName(const GBaseString<char>& name) const
{
    for (const GMapEffect& record : MapEffects)
        if (std::strcmp(record.EffectID.CStr(), name.CStr()) == 0)
            return record.EffectName;
    return name;
}
