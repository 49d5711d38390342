/*
 * Passes the front end's sound calls on to one sound system, which GShellSound holds by reference
 * and which must therefore outlive it. Handles cross the interface as plain uint32 and are turned
 * back into the sound system's own handle types on the way in. ApplyAudioOptions works without the
 * class and sets a profile's options directly.
 */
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

void GShellSound::SetStreamingSoundVolume(uint32 handle, float volume)
{
    Sound.SetStreamingSoundVolume(GStreamingHandle(handle), volume);
}

uint32 GShellSound::PlaySound2D(const char* name, int channel, float volume)
{
    // This reference is given back only after CreateSound2D has used the prototype.
    const GSoundPrototypeHandle prototype = Sound.LoadSoundPrototype(name);
    const GSoundHandle sound = Sound.CreateSound2D(prototype, channel, volume, false, 0);
    // The playing sound keeps the prototype alive.
    Sound.ReleaseSoundPrototype(prototype);
    return sound;
}

void GShellSound::StopSound(uint32 handle) { Sound.StopSound(GSoundHandle(handle)); }

void GShellSound::SetVolume(int channel, float volume) { Sound.SetVolume(channel, volume); }

// Answers the flags word, not the value of the sound system's own GetDeviceType, which
// SetOutputFormat below uses.
uint32 GShellSound::GetDeviceType() { return Sound.GetFlags(); }

void GShellSound::SetDeviceType(uint32 flags) { Sound.SetFlags(flags); }

// Hands the current device type back in, so the caller chooses only the channels.
void GShellSound::SetOutputFormat(int channels) { Sound.SetOutputFormat(Sound.GetDeviceType(), channels); }

void ApplyAudioOptions(GISoundSys& sound, const GProfile& options)
{
    sound.SetVolume(GSoundSys::ChannelWorld, options.EffectVolume);
    sound.SetVolume(GSoundSys::ChannelVoice1, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelVoice2, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelVoice3, options.VoiceVolume);
    sound.SetVolume(GSoundSys::ChannelInterface, options.EffectVolume);
    sound.SetVolume(GSoundSys::ChannelStreaming, options.MusicVolume);
    // Any value other than the two named layouts falls back to stereo, 2.
    const int format = options.Speakers == SPEAK_QUAD ? 3 : options.Speakers == SPEAK_51 ? 5 : 2;
    sound.SetOutputFormat(sound.GetDeviceType(), format);
    // The bit is cleared first so that switching the option off takes effect: flags 0x21 become
    // 0x01 with it off and stay 0x21 with it on.
    const uint32 flags = sound.GetFlags() & ~uint32(GSoundSys::FlagReverseStereo);
    sound.SetFlags(flags | (options.ReverseStereo ? uint32(GSoundSys::FlagReverseStereo) : 0u));
}
