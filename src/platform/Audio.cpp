/*
 * Plays 16-bit sound through an SDL device whose callback drains a ring filled by a producer. Open
 * prepares the ring and the counters before playback starts; the producer then calls Lock, writes
 * its frames and calls Unlock, which advances Written, while Fill advances Read and Played on the
 * callback's side. The counters keep growing and are reduced modulo kRingFrames only to find a
 * slot, so an empty ring (difference 0) and a full one (8192) stay distinct.
 */
#include "platform/Audio.h"

#include <SDL.h>

#include <cstring>

namespace Platform
{
GAudioOutput::~GAudioOutput()
{
    Close();
}

bool GAudioOutput::Open(int channels)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        Error = SDL_GetError();
        return false;
    }
    // Set before the device is opened, so that Close also undoes the subsystem start when opening
    // fails.
    SubsystemStarted = true;
    SDL_AudioSpec wanted = {};
    wanted.freq = kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = uint8(channels);
    wanted.samples = 1024;
    wanted.callback = Callback;
    wanted.userdata = this;
    SDL_AudioSpec got = {};
    Ring.assign(size_t(kRingFrames) * size_t(channels), 0);
    Written = 0;
    Read = 0;
    Played = 0;
    Channels = channels;
    // No changes allowed: the ring is in exactly the format asked for.
    Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (Device == 0)
    {
        Error = SDL_GetError();
        Close();
        return false;
    }
    // SDL opens a device paused; the callback first runs after this call.
    SDL_PauseAudioDevice(Device, 0);
    return true;
}

void GAudioOutput::Close()
{
    if (Device != 0)
    {
        // Closing waits for a running callback, after which none follows.
        SDL_CloseAudioDevice(Device);
        Device = 0;
    }
    if (SubsystemStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SubsystemStarted = false;
    }
    Ring.clear();
    Channels = 0;
}

uint32 GAudioOutput::FramesFree() const
{
    if (Device == 0)
        return 0;
    const uint64 pending = Written.load() - Read.load();
    const uint64 free = pending >= kRingFrames ? 0 : kRingFrames - pending;
    // With 1001 frames pending, 7191 are free and 7188 are reported.
    return uint32(free) & ~3u;
}

GAudioOutput::GRegion GAudioOutput::Lock(uint32 frames)
{
    GRegion region;
    const uint32 free = FramesFree();
    if (frames > free)
        frames = free;
    if (frames == 0)
        return region;
    const uint32 start = uint32(Written.load() % kRingFrames);
    region.First = &Ring[size_t(start) * size_t(Channels)];
    // From slot 8000, 500 frames split into 192 up to the ring's end and 308 from its beginning.
    region.FirstFrames = frames < kRingFrames - start ? frames : kRingFrames - start;
    if (region.FirstFrames < frames)
    {
        region.Second = Ring.data();
        region.SecondFrames = frames - region.FirstFrames;
    }
    return region;
}

void GAudioOutput::Unlock(uint32 frames)
{
    const uint32 free = FramesFree();
    Written += frames < free ? frames : free;
}

void GAudioOutput::Callback(void* self, uint8* stream, int length)
{
    GAudioOutput& output = *static_cast<GAudioOutput*>(self);
    const uint32 frameBytes = uint32(output.Channels) * 2;
    output.Fill(reinterpret_cast<int16*>(stream), uint32(length) / frameBytes);
}

void GAudioOutput::Fill(int16* out, uint32 frames)
{
    const uint64 read = Read.load();
    const uint64 available = Written.load() - read;
    const uint32 take = available < frames ? uint32(available) : frames;
    const size_t channels = size_t(Channels);
    for (uint32 i = 0; i < take; ++i)
    {
        const uint32 slot = uint32((read + i) % kRingFrames);
        std::memcpy(out + i * channels, &Ring[slot * channels], channels * sizeof(int16));
    }
    std::memset(out + take * channels, 0, (frames - take) * channels * sizeof(int16));
    // Stored after the copy, so the producer is not offered these slots while they are still being
    // read.
    Read = read + take;
    // Counts the silence too, so Played runs ahead of Read after a shortfall.
    Played += frames;
}
} // namespace Platform
