// Music: the volume fade and the three moods, and their saved form.

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/mission/Mission.h"
#include "game/world/MissionVariables.h"

namespace
{
constexpr int32 kQuietSeconds = 10;
} // namespace

bool GMission::HasMusic()
{
    return Presentation->HasSound() && GetMissionVariables().MusicPlaylist.GetCount() > 0;
}

void GMission::StartVolumeFade(float target, float seconds)
{
    if (!HasMusic())
        return;
    MusicFadeTarget = target;
    MusicFadeStart = MusicVolume;
    MusicFadeProgress = 0.0f;
    MusicFadeDuration = seconds;
    UpdateMusicFade();
}

void GMission::UpdateMusicFade()
{
    if (!HasMusic())
        return;
    if (MusicFadeDuration == 0.0f)
        MusicVolume = MusicFadeTarget;
    else
    {
        MusicVolume = MusicFadeStart + (MusicFadeTarget - MusicFadeStart) * MusicFadeProgress;
        MusicFadeProgress += 1.0f / (MusicFadeDuration * 20.0f);
        if (MusicFadeProgress >= 1.0f)
        {
            MusicFadeDuration = 0.0f;
            MusicFadeProgress = 0.0f;
        }
    }
    Presentation->SetMusicVolume(MusicVolume);
}

void GMission::OnSecond()
{
    ++SecondsSinceAttack;
    if (MusicMood != 0 && SecondsSinceAttack >= kQuietSeconds)
    {
        MusicMood = 0;
        StartVolumeFade(0.0f, 1.0f);
    }
}

void GMission::SaveMusic(GStream& stream) const
{
    for (float value : {MusicVolume, MusicFadeTarget, MusicFadeStart, MusicFadeProgress, MusicFadeDuration})
        stream.WriteFloat(value);
    stream.WriteU32(uint32(MusicMood));
    stream.WriteU32(uint32(SecondsSinceAttack));
}

bool GMission::LoadMusic(GStream& stream)
{
    float values[5];
    int32 mood = 0, seconds = 0;
    try
    {
        for (float& value : values)
            value = stream.ReadFloat();
        mood = int32(stream.ReadU32());
        seconds = int32(stream.ReadU32());
    }
    catch (const GError&)
    {
        return false;
    }
    MusicVolume = values[0];
    MusicFadeTarget = values[1];
    MusicFadeStart = values[2];
    MusicFadeProgress = values[3];
    MusicFadeDuration = values[4];
    MusicMood = mood;
    SecondsSinceAttack = seconds;
    return true;
}
