/*
 * Mixes the game's sounds in passes, each as long as the device has room for. A pass sums the 3D
 * sounds in a buffer of their own, optionally adds reverb, sums 2D sounds and streams in the
 * output buffer, then combines the two and hands the result to the device. The sound system's lock
 * is held while state is gathered and written back, but not while kernels run. Sounds are
 * therefore mixed from copies, and busy flags and prototype reference counts mark what a pass is
 * using.
 */
#include "engine/sound/SoundMixer.h"
#include "core/math/Elementary.h"

#include <algorithm>
#include <cmath>

#include "core/base/Logger.h"
#include "engine/sound/SoundStream.h"
#include "platform/System.h"

namespace
{
constexpr const char* kSoundMixerSource = "sound/SoundMixer";
using GMath::kTwoPi;

// Being noreturn lets Mix3DSounds leave its kernel index and gains unset in the branch that ends
// here.
[[noreturn]] void Fatal(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kSoundMixerSource, line, function);
    GLogger::Panic("%s", text);
}

// Any other rate is read as 44,100 Hz, so a block then consumes four source frames.
int RateCode(int sampleRate)
{
    return sampleRate == 22050 ? SoundRate22050 : sampleRate == 11025 ? SoundRate11025 : SoundRate44100;
}

// The samples are pointed to, not copied, so the prototype must outlive the kernel call. The
// RefCount taken when the sound was gathered stands for that use.
GKernelSource SourceOf(const GPSound& prototype, const GSound& sound)
{
    GKernelSource source;
    source.Samples = prototype.Samples;
    source.Channels = prototype.Channels;
    source.RateCode = RateCode(prototype.SampleRate);
    source.Loop = sound.Loop != 0;
    source.NumFrames = prototype.NumFrames;
    source.LoopLength = prototype.LoopLength;
    return source;
}

float Dot(const GVector3& a, const GVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Gain factor between MinDistance (1) and MaxDistance (0).
float Attenuation(float minDistance, float maxDistance, float distance)
{
    const float ratio = maxDistance > 0.0f ? minDistance / maxDistance : 0.0f;
    // A ratio of 1 would divide by zero below.
    if (distance <= 0.0f || ratio >= 1.0f)
        return 0.0f;
    // With distances 10 and 100, a sound at 40 gets (0.25 - 0.1) / 0.9 = 0.167. Outside the two
    // distances the result leaves the range 0 to 1, so callers test both limits first.
    return (minDistance / distance - ratio) / (1.0f - ratio);
}
} // namespace

GSoundMixer::GSoundMixer(GSoundSys& sound)
    : Sound(sound)
{
    // The destructor calls ReverbRelease through this table, so it must be filled even if no pass
    // ever copies the system's kernels over it.
    FillSoundKernels(Kernels, SoundCodepathREF);
}

GSoundMixer::~GSoundMixer()
{
    std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
    ReleaseDevice();
    // Releases for the maximum channel count, because the number set up depended on the device.
    Kernels.ReverbRelease(Reverb, kReverbMaxChannels);
}

// Gives back the two references MakeDevice leaves on a device. The caller holds the lock, since
// Sound.Device is cleared here.
void GSoundMixer::ReleaseDevice()
{
    if (Device == nullptr)
        return;
    // The sound system's reference, then the mixer's.
    if (Sound.Device == Device)
    {
        Sound.Device = nullptr;
        Device->Release();
    }
    Device->Release();
    Device = nullptr;
}

void GSoundMixer::Run()
{
    // The mixer must not wait behind the game's threads. Raising a thread
    // above normal needs a privilege many players lack; it then runs at
    // normal priority.
    if (!Platform::RaiseThreadPriority())
        GLogger::Message(0, "GSoundSys: SetThreadPriority() failed.");
    // A pass returns false only on an exit request; otherwise the thread waits on MixerEvent, with
    // kWaitMs as the limit, before asking the device again.
    while (Pass())
        Sound.MixerEvent.Wait(kWaitMs);
    GLogger::Message(0, "GSoundSys: ExitRequest.");
}

// Runs under the lock taken by Pass. Replaces the device and everything sized by its channel
// counts; DeviceReady is set last, once the buffers and the reverb match the new device.
void GSoundMixer::MakeDevice()
{
    ReleaseDevice();
    if (Sound.DeviceType == GSoundSys::DeviceDefault)
        Sound.DeviceType = GSoundSys::DeviceDirectSound;
    if (Sound.DeviceType < GSoundSys::DeviceDirectSound || Sound.DeviceType > GSoundSys::DeviceSilent)
        Fatal(__LINE__, "GSoundSys::MixerCore", "Invalid sounddevice type.");
    Device = Sound.DeviceFactory ? Sound.DeviceFactory(&Sound, Sound.DeviceType, Sound.OutputFormat) : nullptr;
    if (Device == nullptr)
        Fatal(__LINE__, "GSoundSys::MixerCore", "Invalid sounddevice type.");
    if (!Device->Initialize(Sound.Window))
    {
        G_LOG_LOCATION(kSoundMixerSource, "GSoundSys::MixerCore");
        GLogger::Warning("GSoundSys: Initialize() failed, trying NULL sounddevice.");
        // Sound.Device is not set yet, so the failed device has only its creation reference to
        // give back.
        Device->Release();
        Sound.DeviceType = GSoundSys::DeviceSilent;
        Device = new GSoundDevice_Null(&Sound);
        if (!Device->Initialize(Sound.Window))
            Fatal(__LINE__, "GSoundSys::MixerCore", "Unable to initialize sounddevice.");
    }
    // The second reference belongs to Sound.Device; ReleaseDevice drops both.
    Device->AddRef();
    Sound.Device = Device;
    if (dynamic_cast<GSoundDevice_WavRecorder*>(Device) != nullptr)
    {
        Device->Record(Sound.PendingRecord);
        if (!Sound.PendingRecordFile.IsEmpty())
            Device->Record2(Sound.PendingRecordFile.CStr());
        // Cleared so that a recorder made later does not start on the same file again.
        Sound.PendingRecordFile = "";
    }
    Output.Make(kBufferFrames, Device->GetOutputChannels());
    Buffer3D.Make(kBufferFrames, Device->Get3DChannels());
    Kernels.ReverbSetup(Reverb, Device->Get3DChannels());
    Sound.DeviceReady = true;
}

// Returns false only when the mixer must exit. The optional mixed receives the frames delivered, 0
// if the device had too little room.
bool GSoundMixer::Pass(int* mixed)
{
    if (mixed != nullptr)
        *mixed = 0;
    int n;
    {
        std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
        if (!Sound.DeviceReady)
            MakeDevice();
        if (Sound.ExitRequest)
        {
            Sound.MixerExited.Set();
            return false;
        }
        // Format, flags and kernels are taken once under the lock, so a change made by another
        // thread takes effect in the next pass and not halfway through this one.
        Format = Device->GetFormat();
        Flags = Sound.Flags;
        // The reverb's lines stay with the mixer; only the kernels change.
        const GSoundKernels& kernels = Sound.Kernels;
        Kernels = kernels;
        n = Device->QueryUpdateBufferNumSamples();
    }
    if (n < kMinFrames)
        return true;
    // The mix buffers were made with kBufferFrames frames; a longer request is served over several
    // passes.
    if (n > kBufferFrames)
        n = kBufferFrames;
    const int formatIndex = SoundFormatIndex(Format);
    if (formatIndex < 0)
        Fatal(__LINE__, "GSoundSys::MixerCore", "Invalid output format.");

    // The mixing kernels add to what is there, so both buffers must start at zero.
    Buffer3D.Clear(n);
    Output.Clear(n);
    Mix3DSounds(Buffer3D.Samples, n);
    // The reverb must run before the combine: it works on the 3D buffer alone, which leaves 2D
    // sounds and streams without it.
    if ((Flags & GSoundSys::FlagReverb) != 0)
        Kernels.ReverbProcess(Buffer3D.Samples, n, Reverb, Buffer3D.Channels);
    Mix2DSounds(Output.Samples, n);
    MixStreamingSounds(Output.Samples, n);
    // Comes last because it also clamps to [-1, 1]; anything added to Output afterwards could
    // exceed that range.
    Kernels.Combine[formatIndex](Output.Samples, Buffer3D.Samples, n);
    {
        std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
        Device->UpdateBuffer(Output, n);
    }
    if (mixed != nullptr)
        *mixed = n;
    return true;
}

// Ends the use of the gathered sounds; the caller holds the lock. The count is dropped through the
// slot's own Prototype, so a slot must keep its prototype while Busy is set.
void GSoundMixer::WriteBack(const std::vector<GCopy>& copies)
{
    for (const GCopy& copy : copies)
    {
        GSound& sound = Sound.Sounds[copy.Slot];
        sound.Busy = 0;
        --Sound.Prototypes[int(sound.Prototype.Value)]->RefCount;
        // OffsetSet was zeroed when the copy was taken. If it is set now, the offset was changed
        // during the mix, and that newer position wins over the one the kernel reached.
        if (sound.OffsetSet)
            continue;
        sound.Offset = copy.Sound.Offset;
        sound.Filter = copy.Sound.Filter;
        // Kernels leave a finished sound at or past its end: with 1002 frames, a step of 4 from
        // offset 1000 gives 1004. A looping sound has been wrapped back below NumFrames and goes
        // on.
        if (sound.Offset >= copy.Prototype->NumFrames)
            sound.Playing = 0;
    }
}

// Gathers under the lock, mixes the copies without it, then takes it again to write back.
void GSoundMixer::Mix2DSounds(float* out, int frames)
{
    float volumes[GSoundSys::ChannelCount];
    Copies.clear();
    {
        std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
        std::copy(Sound.Volumes, Sound.Volumes + GSoundSys::ChannelCount, volumes);
        for (int i = Sound.Sounds.FindNextUsed(0); i >= 0; i = Sound.Sounds.FindNextUsed(i))
        {
            GSound& sound = Sound.Sounds[i];
            if (!sound.Playing || sound.Positional || sound.Paused || !Sound.IsPrototype(sound.Prototype))
                continue;
            GPSound* prototype = Sound.Prototypes[int(sound.Prototype.Value)];
            // Busy and RefCount must be set before the lock is let go, since the mix reads the
            // prototype's samples without it.
            sound.Busy = 1;
            sound.OffsetSet = 0;
            ++prototype->RefCount;
            Copies.push_back(GCopy{i, sound, prototype});
        }
    }
    const int formatIndex = SoundFormatIndex(Format);
    for (GCopy& copy : Copies)
    {
        const GPSound& prototype = *copy.Prototype;
        const int sourceIndex = SoundSourceIndex(prototype.Channels);
        // A skipped sound stays in Copies, so WriteBack still releases it and stops it if its
        // offset is at the end.
        if (!copy.Sound.Playing || copy.Sound.Offset >= prototype.NumFrames)
            continue;
        if (sourceIndex < 0)
        {
            // Channel counts without a kernel advance unheard, as streams do.
            SkipSoundFrames(SourceOf(prototype, copy.Sound), copy.Sound.Offset, frames);
            continue;
        }
        // 3D sounds are halved in the same way; streams are not.
        const float gain = volumes[copy.Sound.Channel] * copy.Sound.Volume * 0.5f;
        // The kernel advances the offset in the copy; the slot sees it only through WriteBack.
        Kernels.Mix2D[formatIndex][sourceIndex](out, frames, SourceOf(prototype, copy.Sound), copy.Sound.Offset, gain);
    }
    std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
    WriteBack(Copies);
}

// Appends up to maximum sounds of one kind, looping or one-shot, to the list. The caller holds the
// lock, as slot numbers are kept between the steps. One-shots that are out of range or over the
// limit are stopped for good; looping ones stay playing at their present offset and can be chosen
// again in a later pass.
void GSoundMixer::Collect3DSounds(std::vector<GCopy>& list, const GVector3& listener, bool looping, int maximum)
{
    struct GCandidate
    {
        int Slot;
        float Estimate;
    };
    std::vector<GCandidate> candidates;
    for (int i = Sound.Sounds.FindNextUsed(0); i >= 0; i = Sound.Sounds.FindNextUsed(i))
    {
        GSound& sound = Sound.Sounds[i];
        if (!sound.Playing || sound.Paused || !sound.Positional || (sound.Loop != 0) != looping ||
            !Sound.IsPrototype(sound.Prototype))
            continue;
        const GVector3 at(sound.Position[0] - listener.x, sound.Position[1] - listener.y,
                          sound.Position[2] - listener.z);
        const float d2 = Dot(at, at);
        if (d2 > sound.MaxDistance * sound.MaxDistance)
        {
            if (!looping)
                sound.Playing = 0;
            continue;
        }
        // Used for ranking only, so distance counts here even when FlagAttenuation is off.
        float estimate = sound.Volume;
        if (d2 > sound.MinDistance * sound.MinDistance)
            estimate *= Attenuation(sound.MinDistance, sound.MaxDistance, std::sqrt(d2));
        if (!looping)
        {
            const GPSound& prototype = *Sound.Prototypes[int(sound.Prototype.Value)];
            // Weighs a one-shot by what is left of it: at offset 750 of 1000 frames it keeps a
            // quarter of its estimate, so sounds near their end give way first.
            if (prototype.NumFrames > 0)
                estimate *= float(prototype.NumFrames - sound.Offset) / float(prototype.NumFrames);
        }
        candidates.push_back(GCandidate{i, estimate});
    }
    if (int(candidates.size()) > maximum)
    {
        // Loudest first; equal estimates keep their table order.
        std::vector<GCandidate> chosen(candidates);
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const GCandidate& a, const GCandidate& b) { return a.Estimate > b.Estimate; });
        for (size_t k = size_t(maximum); k < chosen.size(); ++k)
            if (!looping)
                Sound.Sounds[chosen[k].Slot].Playing = 0;
        chosen.resize(size_t(maximum));
        candidates.swap(chosen);
    }
    for (const GCandidate& candidate : candidates)
    {
        // Only chosen sounds are marked, which matches the list WriteBack later undoes.
        GSound& sound = Sound.Sounds[candidate.Slot];
        GPSound* prototype = Sound.Prototypes[int(sound.Prototype.Value)];
        sound.Busy = 1;
        sound.OffsetSet = 0;
        ++prototype->RefCount;
        list.push_back(GCopy{candidate.Slot, sound, prototype});
    }
}

void GSoundMixer::Mix3DSounds(float* out, int frames)
{
    float volumes[GSoundSys::ChannelCount];
    GVector3 listener, forward, side;
    float worldScale;
    int rate;
    Copies.clear();
    {
        std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
        rate = Device->GetSampleRate();
        std::copy(Sound.Volumes, Sound.Volumes + GSoundSys::ChannelCount, volumes);
        listener = Sound.ListenerPosition;
        forward = Sound.ListenerForward;
        side = Sound.ListenerSide;
        worldScale = Sound.WorldScale;
        // Each kind has its own limit, so many one-shots cannot crowd out the looping sounds.
        Collect3DSounds(Copies, listener, true, kMaxLooping3D);
        Collect3DSounds(Copies, listener, false, kMaxOneShot3D);
    }
    const int channels3D = Buffer3D.Channels;
    for (GCopy& copy : Copies)
    {
        GSound& sound = copy.Sound;
        if (!sound.Playing || sound.Paused)
            continue;
        if (!sound.Positional)
            Fatal(__LINE__, "GSoundSys::Mix3DSounds", "GSoundSys::Mix3DSounds: Sound isn't positional.");
        float gain = volumes[sound.Channel] * sound.Volume * 0.5f;
        const GVector3 at(sound.Position[0] - listener.x, sound.Position[1] - listener.y,
                          sound.Position[2] - listener.z);
        float d2 = Dot(at, at);
        // Stays zero for a sound at the listener, where there is no direction to normalise; the
        // panning below then treats all sides alike.
        GVector3 direction(0.0f, 0.0f, 0.0f);
        if (d2 > 1e-36f)
            direction = at * (1.0f / std::sqrt(d2));
        // Keeps the squared distance above zero for the cutoff division below.
        d2 += 0.000001f;
        if (d2 > sound.MaxDistance * sound.MaxDistance)
            continue;
        // Rises from 0 at MinDistance to nearly 1 at the listener and spreads the sound over all
        // channels. At half of MinDistance it is 1 - 0.25 = 0.75.
        float nearFactor = 0.0f;
        const float min2 = sound.MinDistance * sound.MinDistance;
        if (d2 > min2)
        {
            if ((Flags & GSoundSys::FlagAttenuation) != 0)
                gain *= Attenuation(sound.MinDistance, sound.MaxDistance, std::sqrt(d2));
        }
        else if (min2 > 0.0f)
            nearFactor = 1.0f - d2 / min2;
        // These values pass the samples through the kernel's filter unchanged.
        float c0 = 1.0f, c1 = 0.0f;
        if ((Flags & GSoundSys::FlagLowPass) != 0)
        {
            // The cutoff falls with the square of the scaled distance. The cap of 11025 holds up
            // to a distance of 30 (9922500 / 900); at 60 the cutoff is 2756.25.
            const float cutoff = std::min(9922500.0f / (worldScale * worldScale * d2), 11025.0f);
            const float omega = kTwoPi * cutoff;
            const float twoRate = 2.0f * float(rate);
            // c0 and c1 add up to 1, so a steady level passes unchanged. At a rate of 44100 and a
            // cutoff of 11025 they are about 0.88 and 0.12.
            c0 = 2.0f * omega / (twoRate + omega);
            c1 = (twoRate - omega) / (twoRate + omega);
        }
        const GPSound& prototype = *copy.Prototype;
        if (sound.Offset >= prototype.NumFrames)
            continue;
        float gains[4];
        int kernel;
        if (channels3D == 2)
        {
            // Channel 0 lies towards ListenerSide: a sound fully on that side has p = 0 and gains
            // 1 and 0, one straight ahead has p = 0.5 and 0.707 for both. The roots need p within
            // 0 to 1, hence a ListenerSide of unit length.
            const float p = 0.5f - 0.5f * Dot(side, direction);
            const float g0 = std::sqrt(1.0f - p) * (1.0f - nearFactor) + nearFactor;
            const float g1 = std::sqrt(p) * (1.0f - nearFactor) + nearFactor;
            // Scales the squares of the gains to add up to gain squared, so neither panning nor
            // nearness changes the total power.
            const float scale = gain / std::sqrt(g0 * g0 + g1 * g1);
            gains[0] = g0 * scale;
            gains[1] = g1 * scale;
            kernel = 0;
        }
        else if (channels3D == 4)
        {
            const float f = Dot(forward, direction), s = Dot(side, direction);
            // Each weight is the cosine of the angle to one channel's direction: 30 degrees either
            // side of forward, then 120 degrees either side.
            const float w[4] = {0.866f * f + 0.5f * s, 0.866f * f - 0.5f * s, 0.866f * s - 0.5f * f,
                                -0.5f * f - 0.866f * s};
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Channels facing away are cut to 0. The added 0.1 keeps the sum above zero when f
                // and s are both 0, as for a sound directly overhead. Straight ahead gives 0.966,
                // 0.966, 0, 0, scaled to 0.707 of the gain on the first two.
                gains[k] = std::max(w[k] * (1.0f - nearFactor) + nearFactor + 0.1f, 0.0f);
                sum += gains[k] * gains[k];
            }
            const float scale = gain / std::sqrt(sum);
            for (float& g : gains)
                g *= scale;
            kernel = 1;
        }
        else
            Fatal(__LINE__, "GSoundSys::Mix3DSounds", "Invalid buffer format.");
        Kernels.Mix3D[kernel](out, frames, SourceOf(prototype, sound), sound.Offset, c0, c1, sound.Filter, gains);
    }
    std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
    WriteBack(Copies);
}

// Unlike sounds, decoders are used in place and not copied; Busy marks them until the lock is
// taken again at the end.
void GSoundMixer::MixStreamingSounds(float* out, int frames)
{
    float volume, blend;
    StreamList.clear();
    {
        std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
        volume = Sound.Volumes[GSoundSys::ChannelStreaming];
        blend = Sound.StreamingBlend;
        for (int i = Sound.Streams.FindNextUsed(0); i >= 0; i = Sound.Streams.FindNextUsed(i))
        {
            GStreamingDecoder* decoder = Sound.Streams[i];
            if (!decoder->Playing || decoder->Paused)
                continue;
            decoder->Busy = true;
            StreamList.push_back(decoder);
        }
    }
    const int formatIndex = SoundFormatIndex(Format);
    std::vector<GStreamingDecoder*> ended;
    for (GStreamingDecoder* decoder : StreamList)
    {
        const int streamIndex = SoundStreamIndex(decoder->GetChannels());
        const float gain = decoder->Volume * volume;
        int done = 0;
        bool rewound = false;
        while (done < frames)
        {
            // One pass may cross several decoded blocks. With 1024 frames to fill and 300 left in
            // the block, 300 are mixed, then the next block continues at output frame 300.
            if (decoder->BlockPosition >= decoder->BlockFrames)
            {
                if (decoder->DecodeNext() > 0)
                {
                    rewound = false;
                    continue;
                }
                // The end: a looping stream starts again in this same pass
                // (once: a stream that gives nothing after a rewind is done).
                if (decoder->Loop && !rewound && decoder->Rewind())
                {
                    rewound = true;
                    continue;
                }
                // A looping stream that gives nothing stays playing and is tried again in the next
                // pass.
                if (!decoder->Loop)
                    ended.push_back(decoder);
                break;
            }
            const int left = decoder->BlockFrames - decoder->BlockPosition;
            const int k = std::min(left, frames - done);
            // The kernel advances BlockPosition itself, through the reference.
            if (streamIndex >= 0)
                Kernels.Stream[streamIndex][formatIndex](out, done, k, decoder->Block, decoder->BlockPosition, gain,
                                                         blend);
            else
                decoder->BlockPosition += k; // channel counts without a kernel advance unheard
            done += k;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(Sound.Lock);
    // Must come before the loop below, which may free decoders that are also in ended.
    for (GStreamingDecoder* decoder : ended)
        decoder->Playing = 0;
    for (GStreamingDecoder* decoder : StreamList)
    {
        decoder->Busy = false;
        // A decoder marked Destroyed during the mix is freed only here, when the pass no longer
        // reads its block.
        if (decoder->Destroyed)
            Sound.FreeStreamingDecoder(decoder);
    }
}
