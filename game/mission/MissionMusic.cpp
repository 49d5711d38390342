// Music: the volume fade and the three moods, and their saved form.

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/mission/Mission.h"
#include "game/world/map/MissionVariables.h"

namespace
{
// Fades the music volume in a straight line from its present value to a target, and ends a music
// mood after ten seconds without an attack. StartVolumeFade sets up the fade and takes its first
// step; UpdateMusicFade takes the following ones and hands the volume to Presentation. The state
// is saved as five floats and two 32-bit values, whose order must agree between SaveMusic,
// WriteMusic, ReadMusic and LoadMusic.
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
    // A duration of 0 means that no fade is running, and the volume sits on the target. With 1
    // second each call adds 0.05, so about 20 calls end the fade; the call after that sets the
    // exact target.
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
    // A mood of 0 is left alone, so the fade to silence starts once and not again each second.
    if (MusicMood != 0 && SecondsSinceAttack >= kQuietSeconds)
    {
        MusicMood = 0;
        StartVolumeFade(0.0f, 1.0f);
    }
}

void GMission::SaveMusic(GStream& stream) const
{
    const GMusicState state{{MusicVolume, MusicFadeTarget, MusicFadeStart, MusicFadeProgress, MusicFadeDuration},
                            MusicMood,
                            SecondsSinceAttack};
    WriteMusic(stream, state);
}

void GMission::WriteMusic(GStream& stream, const GMusicState& state)
{
    for (float value : state.Fade)
        stream.WriteFloat(value);
    stream.WriteU32(uint32(state.Mood));
    stream.WriteU32(uint32(state.SecondsSinceAttack));
}

bool GMission::ReadMusic(GStream& stream, GMusicState& state)
{
    try
    {
        for (float& value : state.Fade)
            value = stream.ReadFloat();
        state.Mood = int32(stream.ReadU32());
        state.SecondsSinceAttack = int32(stream.ReadU32());
    }
    catch (const GError&)
    {
        return false;
    }
    return true;
}

bool GMission::LoadMusic(GStream& stream)
{
    GMusicState state;
    // A failed read can leave state half filled, so the members are assigned only after the whole
    // of it was read.
    if (!ReadMusic(stream, state))
        return false;
    MusicVolume = state.Fade[0];
    MusicFadeTarget = state.Fade[1];
    MusicFadeStart = state.Fade[2];
    MusicFadeProgress = state.Fade[3];
    MusicFadeDuration = state.Fade[4];
    MusicMood = state.Mood;
    SecondsSinceAttack = state.SecondsSinceAttack;
    return true;
}
