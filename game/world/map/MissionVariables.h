#pragma once
// The settings of a map's mission: climate, briefing texts and media, the
// localisation file, civilians, map effects, the next campaign map, the
// mission's heroes, music, start time and five mission flags. Every map's
// entity archive carries one record; reading an archive copies it into the
// one process-wide record the rest of the game reads.
//
// The member names are the reflection record's, so they are also the keys
// of the stored text. Copies are deep.

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "game/world/base/HeroInfo.h"
#include "platform/Types.h"

enum GMapClime : int32
{
    CLIME_DESERT = 0,
    CLIME_RAINFOREST = 1,
    CLIME_SNOWY = 2,
};
G_RTTI_ENUM(GMapClime)

enum GMapRotation : int32
{
    ROTATION_0_DEGREE = 0,
    ROTATION_90_DEGREE = 1,
    ROTATION_180_DEGREE = 2,
    ROTATION_270_DEGREE = 3,
};
G_RTTI_ENUM(GMapRotation)

// A hero the map places itself: the map unit with the script identifier
// becomes this hero.
struct GHiddenMissionHero
{
    GHeroBaseInfo Hero;
    GBaseString<char> ScriptID;
};
G_RTTI_STRUCT(GHiddenMissionHero)
G_RELOCATABLE(GHiddenMissionHero)

struct GBriefingElement
{
    // A localisation key and the unit that speaks it.
    GBaseString<char> Key;
    GBaseString<char> Actor;
};
G_RTTI_STRUCT(GBriefingElement)
G_RELOCATABLE(GBriefingElement)

struct GMapEffect
{
    GBaseString<char> EffectID;
    GBaseString<char> EffectName;
};
G_RTTI_STRUCT(GMapEffect)
G_RELOCATABLE(GMapEffect)

class GMissionVariables
{
public:
    // The effect file to load in place of name: the EffectName of the first
    // MapEffects record whose EffectID equals name exactly (letter case
    // counts), or name itself. One step: the answer is not looked up again.
    const GBaseString<char>& GetMapEffectName(const GBaseString<char>& name) const;

    GMapClime MapClime = CLIME_DESERT;
    GMapRotation Rotation = ROTATION_0_DEGREE;
    GBaseString<char> LocaleFileName;
    GBaseString<char> BriefingBackground;
    GBaseString<char> BriefingMusic;
    GBaseString<char> BriefingSpeech;
    GBaseString<char> MissionNameKey;
    GArray<GBriefingElement> BriefingKeys;
    GBaseString<char> LocationKey;
    GBaseString<char> TimeKey;
    GBaseString<char> WeatherKey;
    GBaseString<char> CongratsKey;
    GBaseString<char> NoCongratsKey;
    GArray<GBaseString<char>> CivilUnitNames;
    int32 MaxNumberOfCivilsOnMap = 30;
    int32 CivilCreatingTimeFrame = 0;
    float CivilAttackAlarmRange = 0.0f;
    int32 CivilWaitingTime = 20;
    int32 CivilDangerTimeFrame = 400;
    // Effect files the mission exchanges for those the unit prototypes name.
    GArray<GMapEffect> MapEffects;
    bool EnvironmentalSoundFx = false;
    GBaseString<char> NextCampaignMap;
    bool LastCampaign = false;
    GArray<GHeroBaseInfo> MissionHeroes;
    GArray<GHiddenMissionHero> HiddenHeroes;
    int32 MaxHeroes = 0;
    int32 PatrolWaitingTimeBase = 5;
    int32 PatrolWaitingTimeSpread = 3;
    GArray<GBaseString<char>> MusicPlaylist;
    bool GreenUnitsInsteadOfDesert = false;
    int32 StartTime = 1000;
    bool Assault = true;
    bool HeavyAssault = false;
    bool Covert = false;
    bool AirSupport = false;
    bool TechSupport = false;
};
G_RTTI_CLASS(GMissionVariables)
G_RELOCATABLE(GMissionVariables)

// The process-wide settings of the mission in play (replaced whenever an
// archive is read).
GMissionVariables& GetMissionVariables();
