#pragma once
// The sound system: one object per process behind GISoundSys. It keeps
// three handle tables (prototypes: decoded 16-bit samples of one file;
// sounds: 2D and positional sounds playing a prototype; streaming sounds:
// Ogg Vorbis decoded while they play), the listener, six volume channels,
// the mixing flags, the output device's type and format and the kernel
// table of the chosen code path. One mixer thread (SoundMixer.h) mixes
// everything in software into the output device (SoundDevice.h).
//
// Locking: every public operation changes the shared records under one
// lock; the mixer copies what it needs under the lock, mixes without it
// and writes back under it. A sound it works on is marked busy, and holds
// an extra prototype reference, so that neither is freed meanwhile.
//
// Differences from the plain reading of the sound system's description:
// - Destroy joins the mixer thread; the tables are never freed under a
//   running mixer. A thread that does not end within 2 s is still joined
//   (after the time-out is logged). GetDirectSound waits at most 2 s.
// - A streaming sound the mixer is decoding is not freed by
//   DestroyStreamingSound: its handle goes at once, the decoder when the
//   mixer hands it back. An offset set by SetSoundParam while the mixer
//   works on the sound is kept, not overwritten by the mixer's write-back.
// - Preload and Unload take the lock; each streaming sound reads the
//   preloaded data through its own position, so two streams of one name
//   play independently (a record stays while any stream uses it).
// - A looping stream goes on in the pass in which it wraps (no gap); a
//   cached stream of any length plays.
// - Outside MinDistance with attenuation off (flag 1 clear) the near factor
//   is 0, never negative.
// - SetSoundParam and the Create operations take the offset modulo the
//   prototype's length, so no offset reads outside the samples.

#include <atomic>
#include <functional>
#include <thread>

#include "core/dstruct/BaseObject.h"
#include "core/dstruct/Handle.h"
#include "core/math/Vector.h"
#include "core/templates/BaseString.h"
#include "core/templates/TypeName.h"
#include "engine/sound/SoundKernels.h"
#include "platform/Event.h"
#include "platform/Types.h"

#include <mutex>

class GStream;
class GSoundDevice;
class GSoundMixer;
struct GStreamingSound;
struct GStreamingDecoder;

// A sound prototype: the decoded samples of one file, NumFrames frames
// followed by three guard frames that repeat the loop's first frames, so
// the kernels may read three frames past the end.
struct GPSound
{
    int32 RefCount = 1;
    GBaseString<char> Name;
    int32 SampleRate = 0;
    int32 Channels = 0;
    int32 NumFrames = 0;
    int32 LoopLength = 0;
    int16* Samples = nullptr;

    ~GPSound();
};

// One playing sound (a slot of the sound table).
struct GSound
{
    uint8 Held;
    uint8 Busy;
    GHandle<GHandleKind::SoundPrototype> Prototype;
    int32 Channel;
    int32 Offset;
    float Volume;
    uint8 Playing;
    uint8 Paused;
    uint8 Loop;
    uint8 Positional;
    float Position[3];
    float MinDistance;
    float MaxDistance;
    float Filter;
    // Set when the game moves the offset while the mixer holds a copy.
    uint8 OffsetSet;
};

G_TYPE_NAME(GPSound, "class GPSound")
G_TYPE_NAME(GSound, "class GSound")
G_TYPE_NAME(GStreamingDecoder, "class GStreamingDecoder")
G_TYPE_NAME(GStreamingSound, "class GStreamingSound")

using GSoundPrototypeHandle = GHandle<GHandleKind::SoundPrototype>;
using GSoundHandle = GHandle<GHandleKind::Sound>;
using GStreamingHandle = GHandle<GHandleKind::StreamingSound>;

class GISoundSys : public virtual GIBaseObject
{
public:
    virtual bool Update() = 0;
    virtual void SetListener(const GVector3& position, const GVector3& forward, const GVector3& up) = 0;
    virtual void SetVolume(int channel, float level) = 0;
    virtual uint32 GetFlags() = 0;
    virtual void SetFlags(uint32 flags) = 0;
    virtual int GetDeviceType() = 0;
    virtual int GetOutputFormat() = 0;
    virtual void SetOutputFormat(int deviceType, int format) = 0;
    virtual void AdvanceTime(uint64 microseconds) = 0;
    virtual void Record(uint8 on) = 0;
    virtual void Record2(const char* fileName) = 0;
    virtual bool IsCodepathSupported(int codepath) = 0;
    virtual int GetCodepath() = 0;
    virtual void SetCodepath(int codepath) = 0;
    virtual void NextCodepath() = 0;
    struct GReserved
    {
        int32 A = 0;
        int32 B = 0;
    };
    virtual GReserved ReservedQuery() = 0;
    virtual GSoundPrototypeHandle LoadSoundPrototype(const char* fileName) = 0;
    virtual void ReleaseSoundPrototype(GSoundPrototypeHandle prototype) = 0;
    virtual void CleanupSoundPrototypes() = 0;
    virtual int GetSoundPrototypeChannels(GSoundPrototypeHandle prototype) = 0;
    virtual float GetSoundPrototypeDuration(GSoundPrototypeHandle prototype) = 0;
    virtual void PlaySound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position, float volume,
                             float minDistance, float maxDistance, bool loop, int startOffset) = 0;
    virtual void PlaySound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop,
                             int startOffset) = 0;
    virtual GSoundHandle CreateSound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position,
                                       float volume, float minDistance, float maxDistance, bool loop,
                                       int startOffset) = 0;
    virtual GSoundHandle CreateSound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop,
                                       int startOffset) = 0;
    virtual void StopSound(GSoundHandle sound) = 0;
    virtual void ReleaseSound(GSoundHandle sound) = 0;
    virtual void ReleaseAllSounds() = 0;
    virtual void StopReleasedSounds() = 0;
    virtual void SetSoundPosition(GSoundHandle sound, const GVector3& position) = 0;
    virtual void SetSoundVolume(GSoundHandle sound, float volume) = 0;
    virtual void SetSoundRange(GSoundHandle sound, float minDistance, float maxDistance) = 0;
    virtual int GetSoundParam(GSoundHandle sound) = 0;
    virtual void SetSoundParam(GSoundHandle sound, int offset) = 0;
    virtual void PauseSound(GSoundHandle sound) = 0;
    virtual void ResumeSound(GSoundHandle sound) = 0;
    virtual void PauseAllSounds() = 0;
    virtual void ResumeAllSounds() = 0;
    virtual bool IsSoundPlaying(GSoundHandle sound) = 0;
    virtual void PreloadStreamingSound(const char* fileName) = 0;
    virtual void UnloadStreamingSound(const char* fileName) = 0;
    virtual void SetStreamingBlend(float blend) = 0;
    virtual GStreamingHandle CreateStreamingSound(const char* fileName, float volume, bool loop, bool play) = 0;
    virtual void DestroyStreamingSound(GStreamingHandle stream) = 0;
    virtual bool IsStreamingSoundPlaying(GStreamingHandle stream) = 0;
    virtual void ResumeStreamingSound(GStreamingHandle stream, bool play) = 0;
    virtual void SetStreamingSoundVolume(GStreamingHandle stream, float volume) = 0;
    // The system output's platform object (platform/Audio.h), or null.
    virtual void* GetDirectSound() = 0;
    // A prototype of samples in memory (a movie's sound track): `frames`
    // interleaved 16-bit frames of 1 or 2 channels at `rate`, named for the
    // log; none for an empty or malformed set. Released as a loaded one.
    virtual GSoundPrototypeHandle CreateSoundPrototype(const char* name, const int16* samples, int32 frames,
                                                       int32 channels, int32 rate) = 0;

protected:
    ~GISoundSys() = default;
};

class GSoundSys : public GISoundSys, public GBaseObject
{
public:
    // Output device types.
    enum : int
    {
        DeviceDefault = 0,
        DeviceDirectSound = 1,
        DeviceWavRecorder = 2,
        DeviceSilent = 3,
    };
    // Volume channels.
    enum : int
    {
        ChannelWorld = 0,
        ChannelVoice1 = 1,
        ChannelVoice2 = 2,
        ChannelVoice3 = 3,
        ChannelInterface = 4,
        ChannelStreaming = 5,
        ChannelCount = 6,
    };
    // Flags.
    enum : uint32
    {
        FlagAttenuation = 1,
        FlagLowPass = 2,
        FlagReverb = 4,
        FlagDefault8 = 8,
        FlagReverseStereo = 32,
        DefaultFlags = 11,
    };

    // Where the sound system reads its "ogg" assets: a new stream for the
    // name, or null when there is none. The default asks the engine's
    // packed-asset cache.
    using GAssetOpener = std::function<GStream*(const char* fileName)>;
    // Makes an output device of a type for a format (null: refused type).
    // The default makes the system output, the recorder or the silent one.
    using GDeviceFactory = std::function<GSoundDevice*(GSoundSys* owner, int type, int format)>;

    GSoundSys();
    ~GSoundSys() override;

    // Starts the mixer thread for the window and device type; false (after
    // Destroy) when the thread cannot be created.
    bool InitializeMT(GWindowHandle window, int deviceType, bool useSSE);
    // Ends and joins the mixer thread.
    void Destroy();
    void LoadPackedWaveFile(GPSound& prototype, GStream& stream);
    void AddRefSoundPrototype(GSoundPrototypeHandle prototype);

    bool Update() override;
    void SetListener(const GVector3& position, const GVector3& forward, const GVector3& up) override;
    void SetVolume(int channel, float level) override;
    uint32 GetFlags() override;
    void SetFlags(uint32 flags) override;
    int GetDeviceType() override;
    int GetOutputFormat() override;
    void SetOutputFormat(int deviceType, int format) override;
    void AdvanceTime(uint64 microseconds) override;
    void Record(uint8 on) override;
    void Record2(const char* fileName) override;
    bool IsCodepathSupported(int codepath) override;
    int GetCodepath() override;
    void SetCodepath(int codepath) override;
    void NextCodepath() override;
    GReserved ReservedQuery() override;
    GSoundPrototypeHandle LoadSoundPrototype(const char* fileName) override;
    GSoundPrototypeHandle CreateSoundPrototype(const char* name, const int16* samples, int32 frames, int32 channels,
                                               int32 rate) override;
    void ReleaseSoundPrototype(GSoundPrototypeHandle prototype) override;
    void CleanupSoundPrototypes() override;
    int GetSoundPrototypeChannels(GSoundPrototypeHandle prototype) override;
    float GetSoundPrototypeDuration(GSoundPrototypeHandle prototype) override;
    void PlaySound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position, float volume,
                     float minDistance, float maxDistance, bool loop, int startOffset) override;
    void PlaySound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop, int startOffset) override;
    GSoundHandle CreateSound3D(GSoundPrototypeHandle prototype, int channel, const GVector3& position, float volume,
                               float minDistance, float maxDistance, bool loop, int startOffset) override;
    GSoundHandle CreateSound2D(GSoundPrototypeHandle prototype, int channel, float volume, bool loop,
                               int startOffset) override;
    void StopSound(GSoundHandle sound) override;
    void ReleaseSound(GSoundHandle sound) override;
    void ReleaseAllSounds() override;
    void StopReleasedSounds() override;
    void SetSoundPosition(GSoundHandle sound, const GVector3& position) override;
    void SetSoundVolume(GSoundHandle sound, float volume) override;
    void SetSoundRange(GSoundHandle sound, float minDistance, float maxDistance) override;
    int GetSoundParam(GSoundHandle sound) override;
    void SetSoundParam(GSoundHandle sound, int offset) override;
    void PauseSound(GSoundHandle sound) override;
    void ResumeSound(GSoundHandle sound) override;
    void PauseAllSounds() override;
    void ResumeAllSounds() override;
    bool IsSoundPlaying(GSoundHandle sound) override;
    void PreloadStreamingSound(const char* fileName) override;
    void UnloadStreamingSound(const char* fileName) override;
    void SetStreamingBlend(float blend) override;
    GStreamingHandle CreateStreamingSound(const char* fileName, float volume, bool loop, bool play) override;
    void DestroyStreamingSound(GStreamingHandle stream) override;
    bool IsStreamingSoundPlaying(GStreamingHandle stream) override;
    void ResumeStreamingSound(GStreamingHandle stream, bool play) override;
    void SetStreamingSoundVolume(GStreamingHandle stream, float volume) override;
    void* GetDirectSound() override;

    // For the engine's start-up, the tests and the tools.
    void SetAssetOpener(GAssetOpener opener);
    void SetDeviceFactory(GDeviceFactory factory);
    bool IsMixerRunning() const { return Mixer.joinable(); }
    GWindowHandle GetWindow() const { return Window; }
    // The kernel table; the devices read it under the lock.
    const GSoundKernels& GetKernels() const { return Kernels; }
    // A channel's stored (curved) volume.
    float GetChannelVolume(int channel);
    GVector3 GetListenerSide();
    int GetPrototypeRefCount(GSoundPrototypeHandle prototype);
    const GPSound* GetPrototype(GSoundPrototypeHandle prototype);
    int GetSoundCount();
    // A copy of a live sound's record (taken under the lock); false for a
    // handle that names none.
    bool CopySound(GSoundHandle sound, GSound& out);
    int GetStreamingRecordUseCount(const char* fileName);
    // The device the mixer made, with a reference for the caller; null
    // before the first one.
    GSoundDevice* AcquireDevice();

private:
    friend class GSoundMixer;

    bool IsSound(GSoundHandle sound) const;
    bool IsPrototype(GSoundPrototypeHandle prototype) const;
    GStreamingDecoder* FindStream(GStreamingHandle stream) const;
    GSoundHandle CreateSound(GSoundPrototypeHandle prototype, int channel, const float* position, float volume,
                             float minDistance, float maxDistance, bool loop, int startOffset, bool positional);
    int FindStreamingRecord(const char* fileName) const;
    void FreeStreamingDecoder(GStreamingDecoder* decoder);
    void ComputeSide();
    GStream* OpenAsset(const char* fileName);

    // Lock order: Lock only; the mixer's event is separate.
    std::recursive_mutex Lock;
    GHeap<GStreamingSound*> StreamingRecords;
    GWindowHandle Window = nullptr;
    int DeviceType = DeviceDefault;
    int OutputFormat = 0;
    GSoundDevice* Device = nullptr;
    Platform::GAutoResetEvent MixerEvent;
    // Set by the mixer thread as it ends.
    Platform::GAutoResetEvent MixerExited;
    std::thread Mixer;
    bool DeviceReady = false;
    bool ExitRequest = false;
    uint32 Flags = DefaultFlags;
    int Codepath = SoundCodepathREF;
    GSoundKernels Kernels;
    GHandleHeap<GPSound*, GHandleKind::SoundPrototype> Prototypes;
    GHandleHeap<GSound, GHandleKind::Sound> Sounds;
    GHandleHeap<GStreamingDecoder*, GHandleKind::StreamingSound> Streams;
    float StreamingBlend = 0.0f;
    GVector3 ListenerPosition{0.0f, 0.0f, 0.0f};
    GVector3 ListenerForward{0.0f, 0.0f, 0.0f};
    GVector3 ListenerUp{0.0f, 0.0f, 0.0f};
    GVector3 ListenerSide{0.0f, 0.0f, 0.0f};
    float Volumes[ChannelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The engine's world scale, for the distance low-pass (read by Update).
    float WorldScale = 1.0f;
    // The recorder's state, for a recorder the mixer makes later.
    uint8 PendingRecord = 1;
    GBaseString<char> PendingRecordFile;
    GAssetOpener AssetOpener;
    GDeviceFactory DeviceFactory;
};

// Creating and destroying the process's sound system for the front end
// (which decides whether there is one: "-nosound" creates none).
namespace SoundSystem
{
// Starts a sound system with its mixer on the device type; null (logged)
// when it cannot start. The caller owns the one reference.
GSoundSys* Create(GWindowHandle window, int deviceType, bool useSSE);
// Stops every sound, frees unused prototypes and releases the reference.
void Destroy(GSoundSys* sound);
} // namespace SoundSystem
