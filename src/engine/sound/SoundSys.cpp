/*
 * Keeps the tables of prototypes, sounds and streams that the game thread edits and a mixer thread
 * plays, with one recursive lock guarding the shared state. A prototype holds decoded samples and
 * a reference count; each sound made from it holds one reference. Stopping or releasing something
 * only changes marks and counts, and the memory goes later: Update sweeps finished sounds and
 * unused streaming records, and CleanupSoundPrototypes sweeps unreferenced prototypes. Files are
 * opened and decoded outside the lock, and their results are entered under it. Destroy must join
 * the mixer before the tables can go.
 */
#include "engine/sound/SoundSys.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/cache/Cache.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundStream.h"

namespace
{
constexpr const char* kSoundSysSource = "sound/SoundSys";
constexpr int kDecodeFrames = 4096;
// How long Destroy and GetDirectSound wait for the mixer.
constexpr int kMixerWaitMs = 2000;

// Takes the caller's line and function so that the log points at the failing call and not at this
// helper. It can be marked noreturn only because Panic does not come back.
[[noreturn]] void Fatal(int line, const char* function, const char* format, const char* text)
{
    GLogger::SetLocation(kSoundSysSource, line, function);
    GLogger::Panic(format, text);
}

bool HasWavExtension(const char* name)
{
    // Only the text after the last dot counts, in either case: "hit.WAV" passes, "hit.wave" does
    // not. The length is tested first, so the three characters read are known to exist, and the
    // 0x20 bit turns capital letters into small ones.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    const char* ext = dot + 1;
    return std::strlen(ext) == 3 && (ext[0] | 0x20) == 'w' && (ext[1] | 0x20) == 'a' && (ext[2] | 0x20) == 'v';
}

// The volume curve: a 30 dB range over 0..1.
float CurveVolume(float level)
{
    // Level 1 gives 1, level 0.5 gives 10^-0.75 or about 0.178, and levels just above the
    // threshold give about 0.032. The curve itself never reaches zero, so the threshold is what
    // makes level 0 silent. Levels above 1 are not clamped and amplify.
    if (level > 0.000001f)
        return GMath::Pow(10.0f, (level - 1.0f) * 1.5f);
    return 0.0f;
}

// The default asset opener. It finds files through the current engine, so without an engine it
// opens nothing and loads fail as if the file were missing.
GStream* OpenCachedSound(const char* fileName)
{
    GEngine* engine = GEngine::GetCurrent();
    return engine != nullptr ? OpenPackedOrWarn(*engine, EntityWave, fileName) : nullptr;
}

// The prototype takes the interleaved samples, with the guard frames the
// mixer reads past the end.
void StoreSamples(GPSound& prototype, const int16* samples, int32 frameCount, int channels, int rate)
{
    prototype.SampleRate = rate;
    prototype.Channels = channels;
    prototype.NumFrames = frameCount;
    prototype.LoopLength = prototype.NumFrames;
    const size_t frames = size_t(prototype.NumFrames);
    // Three extra frames for each channel: 100 stereo frames take (100 + 3) * 2 = 206 samples.
    const size_t total = (frames + 3) * size_t(channels);
    // Old samples are released first, so a prototype can be filled again.
    std::free(prototype.Samples);
    prototype.Samples = static_cast<int16*>(std::calloc(total, sizeof(int16)));
    // A stream of headers only decodes to no frames: an empty prototype
    // (silent guard frames) that ends as soon as it plays.
    if (frames > 0)
        std::memcpy(prototype.Samples, samples, frames * size_t(channels) * sizeof(int16));
    // Guard frames: the loop's first frames again, wrapped for loops shorter
    // than three frames.
    if (prototype.LoopLength > 0)
        for (size_t k = 0; k < 3; ++k)
        {
            // The loop spans the whole sound here, so the copy starts from frame 0. With two
            // frames, k = 2 gives from = 2, which wraps to 0, and the guard frames become frames
            // 0, 1, 0.
            size_t from = frames - size_t(prototype.LoopLength) + k;
            while (from >= frames)
                from -= size_t(prototype.LoopLength);
            std::memcpy(prototype.Samples + (frames + k) * size_t(channels),
                        prototype.Samples + from * size_t(channels), size_t(channels) * sizeof(int16));
        }
}

// The default device factory. The format matters only to the DirectSound device; the recorder is
// made in stereo whatever was asked. An unknown type gives null.
GSoundDevice* MakeDevice(GSoundSys* owner, int type, int format)
{
    switch (type)
    {
    case GSoundSys::DeviceDirectSound:
        return new GSoundDevice_DSound(owner, format);
    case GSoundSys::DeviceWavRecorder:
        return new GSoundDevice_WavRecorder(owner, SoundFormatStereo, true);
    case GSoundSys::DeviceSilent:
        return new GSoundDevice_Null(owner);
    default:
        return nullptr;
    }
}
} // namespace

GPSound::~GPSound()
{
    // Matches the calloc in StoreSamples, so Samples must not come from new or GAlloc.
    std::free(Samples);
}

GSoundSys::GSoundSys()
    : AssetOpener(OpenCachedSound)
    , DeviceFactory(MakeDevice)
{
    // The kernel table is filled from the start, so it is usable even if InitializeMT never
    // switches to SSE.
    FillSoundKernels(Kernels, SoundCodepathREF);
}

GSoundSys::~GSoundSys()
{
    // The mixer thread has to be gone before the tables are taken apart, since it works on the
    // same prototypes and decoders.
    Destroy();
    for (int i = StreamingRecords.FindNextUsed(-1); i >= 0; i = StreamingRecords.FindNextUsed(i))
    {
        GLogger::Message(0, "GSoundSys::~GSoundSys(): Leaked streaming sound: \"%s\"",
                         StreamingRecords[i]->Name.CStr());
        delete StreamingRecords[i];
    }
    // Decoders are deleted directly and not through FreeStreamingDecoder, which would touch the
    // reader counts of records deleted just above.
    for (int i = Streams.FindNextUsed(0); i >= 0; i = Streams.FindNextUsed(i))
        delete Streams[i];
    // Every prototype left in the table counts as leaked, including one with no references that
    // CleanupSoundPrototypes has not swept.
    int leaked = 0;
    for (int i = Prototypes.FindNextUsed(0); i >= 0; i = Prototypes.FindNextUsed(i))
    {
        GLogger::Message(0, "GSoundSys::~GSoundSys(): Leaked sound: \"%s\", RefCount = %d.",
                         Prototypes[i]->Name.CStr(), Prototypes[i]->RefCount);
        delete Prototypes[i];
        ++leaked;
    }
    if (leaked > 0)
        GLogger::Warning("GSoundSys::~GSoundSys(): Leaked %d sounds.", leaked);
}

// Starts the mixer thread. When one is already running the call succeeds but ignores its
// arguments; use SetOutputFormat to change the device of a running system.
bool GSoundSys::InitializeMT(GWindowHandle window, int deviceType, bool useSSE)
{
    if (Mixer.joinable())
    {
        GLogger::Message(0, "MixerThread != NULL, already initialized.");
        return true;
    }
    {
        // These are set before the thread starts, so its first pass finds no old exit request and
        // sees that a device has to be made.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        Window = window;
        DeviceType = deviceType;
        OutputFormat = 0;
        DeviceReady = false;
        ExitRequest = false;
    }
    // SSE is only ever switched on here; passing false leaves the current codepath as it is.
    if (useSSE && IsCodepathSupported(SoundCodepathSSE))
        SetCodepath(SoundCodepathSSE);
    try
    {
        // The mixer object is built and destroyed on its own thread, so its destructor, which
        // releases the device, the reverb and the buffers, has run by the time the join returns.
        Mixer = std::thread([this] { GSoundMixer(*this).Run(); });
    }
    catch (const std::system_error&)
    {
        GLogger::Message(0, "CreateThread() failed.");
        // No thread was started, so this skips the wait and the join and only clears the window.
        Destroy();
        return false;
    }
    GLogger::Message(0, "GSoundSys: Initialized (MT).");
    return true;
}

// Asks the mixer to end and waits for it. A second call finds no thread to join and does little
// more than log.
void GSoundSys::Destroy()
{
    GLogger::Message(0, "GSoundSys::Destroy()...");
    if (Mixer.joinable())
    {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock);
            // Set under the lock, which is released again before waiting; the mixer needs the lock
            // to finish its pass.
            ExitRequest = true;
        }
        // Update sets the mixer's event, which cuts short its sleep between passes so that it
        // notices the request at once.
        Update();
        // The result only picks the message; the join below waits for as long as the mixer needs.
        const bool ended = MixerExited.Wait(kMixerWaitMs);
        GLogger::Message(1, ended ? "GSoundSys::Destroy(): WaitForSingleObject(): WAIT_OBJECT_0."
                                  : "GSoundSys::Destroy(): WaitForSingleObject(): WAIT_TIMEOUT.");
        // Joined in every case: the tables must outlive the mixer.
        Mixer.join();
    }
    Window = nullptr;
    GLogger::Message(0, "GSoundSys: Destroyed.");
}

// Handles.

bool GSoundSys::IsSound(GSoundHandle sound) const
{
    // A handle is a slot number, and 0 stands for no sound, which is why the loops over Sounds
    // start their search after slot 0. Call with Lock held, as the answer can change once it is
    // released.
    return sound.Value != 0 && Sounds.IsValidIndex(int(sound.Value));
}

bool GSoundSys::IsPrototype(GSoundPrototypeHandle prototype) const
{
    return prototype.Value != 0 && Prototypes.IsValidIndex(int(prototype.Value));
}

// The pointer is good only while Lock stays held, because DestroyStreamingSound may free the
// decoder afterwards.
GStreamingDecoder* GSoundSys::FindStream(GStreamingHandle stream) const
{
    if (stream.Value == 0 || !Streams.IsValidIndex(int(stream.Value)))
        return nullptr;
    return Streams[int(stream.Value)];
}

// Game-thread operations.

bool GSoundSys::Update()
{
    // Wakes the mixer before taking the lock, so that it gets a chance to run. The game must call
    // this regularly, as finished sounds and unloaded streaming records are removed nowhere else
    // while the system runs.
    MixerEvent.Set();
    std::this_thread::yield();
    const GEngine* engine = GEngine::GetCurrent();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (engine != nullptr)
        WorldScale = engine->GetWorldScale();
    for (int i = Sounds.FindNextUsed(0); i >= 0; i = Sounds.FindNextUsed(i))
    {
        GSound& sound = Sounds[i];
        // A sound goes only when it has ended, the game has let go of it and the mixer is not
        // working on a copy. One started by PlaySound2D is unheld at once but stays until Playing
        // drops to 0.
        if (sound.Playing || sound.Held || sound.Busy)
            continue;
        // Gives back the reference taken in CreateSound. The prototype itself stays, even at 0,
        // until CleanupSoundPrototypes.
        if (IsPrototype(sound.Prototype))
            --Prototypes[int(sound.Prototype.Value)]->RefCount;
        Sounds.Remove(i);
    }
    for (int i = StreamingRecords.FindNextUsed(-1); i >= 0; i = StreamingRecords.FindNextUsed(i))
    {
        GStreamingSound* record = StreamingRecords[i];
        // A record needs both counts at 0: a live decoder reads straight from its memory.
        if (record->UseCount > 0 || record->Readers > 0)
            continue;
        delete record;
        StreamingRecords.Remove(i);
    }
    return true;
}

void GSoundSys::ComputeSide()
{
    // The side is forward cross up: forward (1, 0, 0) and up (0, 0, 1) give (0, -1, 0), or (0, 1,
    // 0) with the stereo reversed. It is not normalized, so its length follows from the two
    // vectors.
    const GVector3& f = ListenerForward;
    const GVector3& u = ListenerUp;
    GVector3 side(f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x);
    ListenerSide = (Flags & FlagReverseStereo) != 0 ? -side : side;
}

void GSoundSys::SetListener(const GVector3& position, const GVector3& forward, const GVector3& up)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ListenerPosition = position;
    ListenerForward = forward;
    ListenerUp = up;
    ComputeSide();
}

// Stores the curve's result and not the level, so after setting 0.5 GetChannelVolume returns about
// 0.178. A channel outside the range is ignored.
void GSoundSys::SetVolume(int channel, float level)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (channel >= 0 && channel < ChannelCount)
        Volumes[channel] = CurveVolume(level);
}

float GSoundSys::GetChannelVolume(int channel)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return channel >= 0 && channel < ChannelCount ? Volumes[channel] : 0.0f;
}

GVector3 GSoundSys::GetListenerSide()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return ListenerSide;
}

uint32 GSoundSys::GetFlags()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Flags;
}

void GSoundSys::SetFlags(uint32 flags)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The listener's side vector is not recomputed here; a change of FlagReverseStereo shows in it
    // after the next SetListener.
    Flags = flags;
}

int GSoundSys::GetDeviceType()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return DeviceType;
}

int GSoundSys::GetOutputFormat()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return OutputFormat;
}

// Only records the wish. Clearing DeviceReady makes the mixer build the new device on its own
// thread in a later pass, so the old device may still be in place when this returns.
void GSoundSys::SetOutputFormat(int deviceType, int format)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    DeviceType = deviceType;
    OutputFormat = format;
    DeviceReady = false;
}

void GSoundSys::AdvanceTime(uint64 microseconds)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (DeviceType == DeviceWavRecorder && Device != nullptr)
        Device->AdvanceTime(microseconds);
}

void GSoundSys::Record(uint8 on)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (DeviceType != DeviceWavRecorder)
        return;
    // Remembered even when a device exists, while the call below reaches the present recorder
    // directly. Calls made for another device type are dropped.
    PendingRecord = on;
    if (Device != nullptr)
        Device->Record(on);
}

void GSoundSys::Record2(const char* fileName)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (DeviceType != DeviceWavRecorder)
        return;
    if (Device != nullptr)
        Device->Record2(fileName);
    else // kept for the recorder the mixer is about to make
        PendingRecordFile = fileName != nullptr ? fileName : "";
}

bool GSoundSys::IsCodepathSupported(int codepath)
{
    return codepath == SoundCodepathREF || codepath == SoundCodepathSSE;
}

int GSoundSys::GetCodepath()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Codepath;
}

void GSoundSys::SetCodepath(int codepath)
{
    if (!IsCodepathSupported(codepath))
    {
        // An unsupported codepath panics before anything changes, so Codepath and the kernel table
        // always agree.
        G_LOG_LOCATION(kSoundSysSource, "GSoundSys::SetCodepath");
        GLogger::Panic("Unsupported codepath (%d)", codepath);
    }
    GLogger::Message(0, codepath == SoundCodepathREF ? "GSoundSys: REF codepath" : "GSoundSys: SSE codepath");
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Codepath = codepath;
    // The table is refilled under the lock together with Codepath, so nobody holding the lock sees
    // kernels of two codepaths mixed.
    FillSoundKernels(Kernels, codepath);
}

void GSoundSys::NextCodepath()
{
    // Steps to the following codepath and wraps from SSE to REF. REF is always supported, so the
    // loop ends.
    int next = GetCodepath();
    do
        next = next == SoundCodepathSSE ? SoundCodepathREF : next + 1;
    while (!IsCodepathSupported(next));
    SetCodepath(next);
}

GISoundSys::GReserved GSoundSys::ReservedQuery()
{
    return GReserved();
}

// Prototypes.

GSoundPrototypeHandle GSoundSys::LoadSoundPrototype(const char* fileName)
{
    // Returns the handle of a prototype, decoding the file only if no prototype of that exact name
    // exists. A null or empty name or a missing file gives an empty handle, but a wrong extension
    // or undecodable data panics.
    if (fileName == nullptr || fileName[0] == '\0')
        return GSoundPrototypeHandle();
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        for (int i = Prototypes.FindNextUsed(0); i >= 0; i = Prototypes.FindNextUsed(i))
            if (std::strcmp(Prototypes[i]->Name.CStr(), fileName) == 0)
            {
                // Each load counts as one reference, so each needs its own ReleaseSoundPrototype.
                ++Prototypes[i]->RefCount;
                return GSoundPrototypeHandle(uint32(i));
            }
    }
    // The name must end in .wav although the contents are decoded as Vorbis, so "hit.ogg" is
    // refused.
    if (!HasWavExtension(fileName))
        Fatal(__LINE__, "GSoundSys::LoadSoundPrototype", "Unsupported sound format: %s", fileName);
    std::unique_ptr<GStream> stream(OpenAsset(fileName));
    if (stream == nullptr)
    {
        G_LOG_LOCATION(kSoundSysSource, "GSoundSys::LoadSoundPrototype");
        GLogger::Message(0, "GSoundSys::LoadSoundPrototype(): \"%s\": File not found!", fileName);
        return GSoundPrototypeHandle();
    }
    // Filled while only this thread knows it, so decoding needs no lock; it is entered in the
    // table when its samples are complete.
    GPSound* prototype = new GPSound;
    prototype->Name = fileName;
    try
    {
        LoadPackedWaveFile(*prototype, *stream);
    }
    catch (const Platform::GVorbisError& error)
    {
        G_LOG_LOCATION(kSoundSysSource, "GSoundSys::LoadSoundPrototype");
        GLogger::Panic("Error loading \"%s\": %s", fileName, error.Text);
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int slot = Prototypes.Add();
    Prototypes[slot] = prototype;
    return GSoundPrototypeHandle(uint32(slot));
}

// Decodes the whole stream into interleaved 16-bit samples. Decoder errors are thrown on to
// LoadSoundPrototype, which turns them into a panic.
void GSoundSys::LoadPackedWaveFile(GPSound& prototype, GStream& stream)
{
    GStreamVorbisSource source(stream);
    Platform::GVorbisDecoder decoder(source);
    const int channels = decoder.GetChannels();
    GLogger::Message(1, "GSoundSys::LoadPackedWaveFile(): '%s', %.3f kHz, %1d channel(s), %.1f kbps",
                     prototype.Name.CStr(), decoder.GetRate() / 1000.0, channels,
                     decoder.GetNominalBitrate() / 1000.0);
    std::vector<int16> samples;
    for (;;)
    {
        // The mixer runs at a higher priority; loading leaves it room.
        std::this_thread::yield();
        const float* const* planar = nullptr;
        int holes = 0;
        const int frames = decoder.Decode(&planar, kDecodeFrames, holes);
        for (int h = 0; h < holes; ++h)
            GLogger::Message(1, "Corrupt or missing data in bitstream; continuing...");
        if (frames <= 0)
            break;
        // The decoder delivers one array per channel; the mixer's samples are interleaved, so
        // stereo comes out as left 0, right 0, left 1, right 1.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                float v = planar[c][f];
                // Clamping keeps the conversion within 16 bits, and the test v == v fails only for
                // NaN, which becomes silence. So 0.5 gives 16383, 1.7 gives 32767 and -1 gives
                // -32767.
                v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : (v == v ? v : 0.0f));
                samples.push_back(int16(int(v * 32767.0f)));
            }
    }
    StoreSamples(prototype, samples.data(), int32(samples.size() / size_t(channels)), channels,
                 decoder.GetRate());
}

GSoundPrototypeHandle GSoundSys::CreateSoundPrototype(const char* name, const int16* samples, int32 frames,
                                                     int32 channels, int32 rate)
{
    // Only mono and stereo with at least one frame are accepted; anything else gives an empty
    // handle and no prototype.
    if (samples == nullptr || frames <= 0 || channels < 1 || channels > 2 || rate <= 0)
        return GSoundPrototypeHandle();
    GPSound* prototype = new GPSound;
    // No search is made for the name, so two calls with the same one make two prototypes.
    // LoadSoundPrototype can find a prototype made here by its name.
    prototype->Name = name != nullptr ? name : "";
    StoreSamples(*prototype, samples, frames, channels, rate);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int slot = Prototypes.Add();
    Prototypes[slot] = prototype;
    return GSoundPrototypeHandle(uint32(slot));
}

// Only lowers the count. The samples stay until CleanupSoundPrototypes, so loading the same name
// before that costs no decoding.
void GSoundSys::ReleaseSoundPrototype(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsPrototype(prototype))
    {
        GLogger::Message(0, "GSoundSys::ReleaseSoundPrototype(): Invalid SoundPrototype handle.");
        return;
    }
    --Prototypes[int(prototype.Value)]->RefCount;
}

void GSoundSys::AddRefSoundPrototype(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsPrototype(prototype))
    {
        GLogger::Message(0, "GSoundSys::AddRefSoundPrototype(): Invalid SoundPrototype handle.");
        return;
    }
    ++Prototypes[int(prototype.Value)]->RefCount;
}

// Deletes the prototypes nobody refers to. A sound in the table keeps its reference until Update
// removes it, so call Update first if the prototypes of finished sounds should go as well.
void GSoundSys::CleanupSoundPrototypes()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int i = Prototypes.FindNextUsed(0); i >= 0; i = Prototypes.FindNextUsed(i))
    {
        if (Prototypes[i]->RefCount != 0)
        {
            GLogger::Message(1, "GSoundSys::CleanupSoundPrototypes()");
            continue;
        }
        delete Prototypes[i];
        Prototypes.Remove(i);
    }
}

int GSoundSys::GetSoundPrototypeChannels(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsPrototype(prototype))
    {
        GLogger::Message(0, "Invalid SoundPrototype handle.");
        return 0;
    }
    return Prototypes[int(prototype.Value)]->Channels;
}

float GSoundSys::GetSoundPrototypeDuration(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsPrototype(prototype))
    {
        GLogger::Message(0, "Invalid SoundPrototype handle.");
        return 0.0f;
    }
    const GPSound& p = *Prototypes[int(prototype.Value)];
    // 22050 frames at 44100 Hz last 0.5 seconds. The duration counts frames, so the number of
    // channels does not matter.
    return p.SampleRate > 0 ? float(p.NumFrames) / float(p.SampleRate) : 0.0f;
}

int GSoundSys::GetPrototypeRefCount(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // A result of 0 can mean an invalid handle as well as a prototype without references.
    return IsPrototype(prototype) ? Prototypes[int(prototype.Value)]->RefCount : 0;
}

// The lock ends with the call, so the caller needs a reference of its own for as long as it uses
// the pointer; CleanupSoundPrototypes spares only prototypes with a count other than 0.
const GPSound* GSoundSys::GetPrototype(GSoundPrototypeHandle prototype)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return IsPrototype(prototype) ? Prototypes[int(prototype.Value)] : nullptr;
}

// Sounds.

GSoundHandle GSoundSys::CreateSound(GSoundPrototypeHandle prototype, int channel, const float* position, float volume,
                                    float minDistance, float maxDistance, bool loop, int startOffset,
                                    bool positional)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsPrototype(prototype))
        return GSoundHandle();
    // Checked before the reference is taken, so a refused sound leaves the prototype's count
    // unchanged.
    if (channel < 0 || channel >= ChannelCount)
    {
        GLogger::Message(0, "GSoundSys: volume channel %d does not exist; the sound is not played.", channel);
        return GSoundHandle();
    }
    GPSound& p = *Prototypes[int(prototype.Value)];
    // Keeps the samples alive for the sound, even if the game releases the prototype right away.
    // Update gives it back with the slot.
    ++p.RefCount;
    const int slot = Sounds.Add();
    GSound& sound = Sounds[slot];
    // The handle returned holds the slot until ReleaseSound, even after the sound has ended.
    sound.Held = 1;
    sound.Prototype = prototype;
    sound.Channel = channel;
    // Wraps any offset into the sound. The remainder of a negative number is negative in C++,
    // hence the added length: with 100 frames, -1 becomes 99 and 250 becomes 50. An empty
    // prototype would divide by zero and so takes 0.
    sound.Offset = p.NumFrames > 0 ? ((startOffset % p.NumFrames) + p.NumFrames) % p.NumFrames : 0;
    sound.Volume = volume;
    sound.Playing = 1;
    sound.Loop = loop ? 1 : 0;
    sound.Positional = positional ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        sound.Position[i] = position[i];
    sound.MinDistance = minDistance;
    sound.MaxDistance = maxDistance;
    return GSoundHandle(uint32(slot));
}

GSoundHandle GSoundSys::CreateSound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position,
                                      float volume, float minDistance, float maxDistance, bool loop, int startOffset)
{
    const float at[3] = {position.x, position.y, position.z};
    return CreateSound(prototype, channel, at, volume, minDistance, maxDistance, loop, startOffset, true);
}

GSoundHandle GSoundSys::CreateSound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop,
                                      int startOffset)
{
    // A sound without a place in the world still fills the shared fields; Positional is what tells
    // the two kinds apart.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    return CreateSound(prototype, channel, origin, volume, 0.0f, 0.0f, loop, startOffset, false);
}

void GSoundSys::PlaySound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position, float volume,
                            float minDistance, float maxDistance, bool loop, int startOffset)
{
    // Letting go of the handle at once leaves the sound to play out and be swept by Update. A
    // looping one has no handle to stop it by, so it takes StopReleasedSounds or ReleaseAllSounds.
    // If creation failed, the empty handle is ignored.
    ReleaseSound(CreateSound3D(prototype, channel, position, volume, minDistance, maxDistance, loop, startOffset));
}

void GSoundSys::PlaySound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop, int startOffset)
{
    ReleaseSound(CreateSound2D(prototype, channel, volume, loop, startOffset));
}

// Ends playback but keeps the slot: a held sound stays readable through its handle until it is
// released and Update runs.
void GSoundSys::StopSound(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (IsSound(sound))
        Sounds[int(sound.Value)].Playing = 0;
}

void GSoundSys::ReleaseSound(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (IsSound(sound))
        Sounds[int(sound.Value)].Held = 0;
}

// Stops and unholds everything, so the next Update clears these slots, except those the mixer is
// busy with, and handles the game still keeps become invalid.
void GSoundSys::ReleaseAllSounds()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int i = Sounds.FindNextUsed(0); i >= 0; i = Sounds.FindNextUsed(i))
        Sounds[i].Playing = Sounds[i].Held = 0;
}

// Silences the sounds started without a handle and those already let go; held ones play on.
void GSoundSys::StopReleasedSounds()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int i = Sounds.FindNextUsed(0); i >= 0; i = Sounds.FindNextUsed(i))
        if (!Sounds[i].Held)
            Sounds[i].Playing = 0;
}

void GSoundSys::SetSoundPosition(GSoundHandle sound, const GVector3& position)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsSound(sound))
        return;
    float* at = Sounds[int(sound.Value)].Position;
    at[0] = position.x;
    at[1] = position.y;
    at[2] = position.z;
}

void GSoundSys::SetSoundVolume(GSoundHandle sound, float volume)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (IsSound(sound))
        Sounds[int(sound.Value)].Volume = volume;
}

void GSoundSys::SetSoundRange(GSoundHandle sound, float minDistance, float maxDistance)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsSound(sound))
        return;
    Sounds[int(sound.Value)].MinDistance = minDistance;
    Sounds[int(sound.Value)].MaxDistance = maxDistance;
}

// The offset is counted in frames. An invalid handle also gives 0, the same as a sound at its
// start.
int GSoundSys::GetSoundParam(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return IsSound(sound) ? Sounds[int(sound.Value)].Offset : 0;
}

void GSoundSys::SetSoundParam(GSoundHandle sound, int offset)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsSound(sound))
        return;
    GSound& s = Sounds[int(sound.Value)];
    // The offset wraps as in CreateSound: with 100 frames, -30 becomes 70.
    const int frames = IsPrototype(s.Prototype) ? Prototypes[int(s.Prototype.Value)]->NumFrames : 0;
    s.Offset = frames > 0 ? ((offset % frames) + frames) % frames : 0;
    // Tells the mixer's WriteBack that the game moved the sound, so that the position reached by a
    // pass already under way does not overwrite this one.
    s.OffsetSet = 1;
}

// Playing stays set, so a paused sound still reports as playing and Update does not sweep it.
void GSoundSys::PauseSound(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (IsSound(sound))
        Sounds[int(sound.Value)].Paused = 1;
}

void GSoundSys::ResumeSound(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (IsSound(sound))
        Sounds[int(sound.Value)].Paused = 0;
}

void GSoundSys::PauseAllSounds()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int i = Sounds.FindNextUsed(0); i >= 0; i = Sounds.FindNextUsed(i))
        Sounds[i].Paused = 1;
}

// Clears the mark on every sound, including those paused one by one with PauseSound.
void GSoundSys::ResumeAllSounds()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int i = Sounds.FindNextUsed(0); i >= 0; i = Sounds.FindNextUsed(i))
        Sounds[i].Paused = 0;
}

bool GSoundSys::IsSoundPlaying(GSoundHandle sound)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return IsSound(sound) && Sounds[int(sound.Value)].Playing != 0;
}

// Hands out a snapshot taken under the lock; later changes to the sound do not reach it. With an
// invalid handle out is left untouched.
bool GSoundSys::CopySound(GSoundHandle sound, GSound& out)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!IsSound(sound))
        return false;
    out = Sounds[int(sound.Value)];
    return true;
}

int GSoundSys::GetSoundCount()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Sounds that have ended still count until Update removes them.
    return Sounds.GetUsedCount();
}

// Devices.

void GSoundSys::SetAssetOpener(GAssetOpener opener)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    AssetOpener = std::move(opener);
}

void GSoundSys::SetDeviceFactory(GDeviceFactory factory)
{
    // Only the factory is replaced; a device already made stays in use.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    DeviceFactory = std::move(factory);
}

// The opener is copied under the lock and called without it, so a slow file does not stall the
// mixer and a replaced opener stays alive for its call. The caller owns the stream; null means it
// was not opened.
GStream* GSoundSys::OpenAsset(const char* fileName)
{
    GAssetOpener opener;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        opener = AssetOpener;
    }
    return opener ? opener(fileName) : nullptr;
}

// The reference is added under the lock, so the device cannot be released between reading the
// pointer and counting it. The caller must release it again, and must expect null before the mixer
// has made one.
GSoundDevice* GSoundSys::AcquireDevice()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (Device != nullptr)
        Device->AddRef();
    return Device;
}

// Waits for the mixer to make a device, at most about two seconds. The lock is held only for each
// look, since the mixer needs it to put the device in place.
void* GSoundSys::GetDirectSound()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMixerWaitMs);
    for (;;)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock);
            if (Device != nullptr)
                return Device->GetDirectSound();
            // Without a mixer no device will come.
            if (!Mixer.joinable() || std::chrono::steady_clock::now() >= deadline)
                return nullptr;
        }
        // Each turn wakes the mixer, so that it need not sleep out its wait before making the
        // device.
        Update();
        std::this_thread::yield();
    }
}

// Front-end creation.

namespace SoundSystem
{
GSoundSys* Create(GWindowHandle window, int deviceType, bool useSSE)
{
    // Returns a running sound system, or null when the thread could not be started; the
    // half-started object is released here, so the caller has nothing to clean up.
    GSoundSys* sound = new GSoundSys();
    if (sound->InitializeMT(window, deviceType, useSSE))
        return sound;
    sound->Release();
    return nullptr;
}

void Destroy(GSoundSys* sound)
{
    if (sound == nullptr)
        return;
    // The order matters: Update first gives back the references of finished sounds, so that the
    // cleanup can delete their prototypes. Otherwise the destructor would report them as leaked.
    sound->Update();
    sound->CleanupSoundPrototypes();
    sound->Release();
}
} // namespace SoundSystem
