#include "frontend/ShellSound.h"

#include "engine/sound/SoundSys.h"
#include "frontend/Profile.h"

void GShellSound::PreloadStreamingSound(const char* name) { Sound.PreloadStreamingSound(name); }

uint32 GShellSound::CreateStreamingSound(const char* name, float volume, int value, bool flag)
{
    // The value is the stream's loop switch, the flag whether it plays.
    return Sound.CreateStreamingSound(name, volume, value != 0, flag);
}

void GShellSound::DestroyStreamingSound(uint32 handle) { Sound.DestroyStreamingSound(GStreamingHandle(handle)); }

void GShellSound::CollectFinishedSounds() { Sound.Update(); }

void GShellSound::UnloadStreamingSound(const char* name) { Sound.UnloadStreamingSound(name); }

void ApplyAudioOptions(GISoundSys& sound, const GProfile& options)
{
    sound.SetVolume(GSoundSys::ChannelWorld, options.EffectVolume);
    sound.SetVolume(GSoundSys::ChannelVoice1, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelVoice2, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelVoice3, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelInterface, options.EffectVolume);
    sound.SetVolume(GSoundSys::ChannelStreaming, options.MusicVolume);
    const int format = options.Speakers == SPEAK_QUAD ? 3 : options.Speakers == SPEAK_51 ? 5 : 2;
    sound.SetOutputFormat(sound.GetDeviceType(), format);
    const uint32 flags = sound.GetFlags() & ~uint32(GSoundSys::FlagReverseStereo);
    sound.SetFlags(flags | (options.ReverseStereo ? uint32(GSoundSys::FlagReverseStereo) : 0u));
}
