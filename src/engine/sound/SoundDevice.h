#pragma once
// The output devices the mixer thread writes through: the system output
// (`GSoundDevice_DSound`, SDL2 audio behind platform/Audio.h), the silent
// device that paces the mixer in real time without output, and the WAV
// recorder that writes the mix to a file at the pace of a game clock (the
// movie capture's).
//
// The mixer creates, initialises and releases the devices; every call runs
// under the sound system's lock (the game thread reaches the recorder only
// through GSoundSys's forwarding operations).
//
// Differences from the plain reading of the devices' description:
// - The WAV recorder writes its RIFF and data sizes after every pass, so
//   a file cut short by a crash still plays; UpdateBuffer returns false
//   when it wrote nothing (no file, or recording paused); a skip says how
//   many frames it dropped; AdvanceTime adds to the clock, so two captured
//   frames before one mixer pass both count.
// - The recorder converts in a buffer of its own, not one shared by every
//   recorder of the process.

#include <memory>

#include "core/dstruct/BaseObject.h"
#include "core/templates/BaseString.h"
#include "engine/sound/SoundKernels.h"
#include "platform/Types.h"

class GSoundSys;
class GStream;
namespace Platform
{
class GAudioOutput;
}

// A mix buffer: capacity frames of channels in the blocked layout.
struct GMixBuffer
{
    int Capacity = 0;
    int Channels = 0;
    float* Samples = nullptr;

    GMixBuffer() = default;
    ~GMixBuffer() { FreeSoundBuffer(Samples); }
    GMixBuffer(const GMixBuffer&) = delete;
    GMixBuffer& operator=(const GMixBuffer&) = delete;
    void Make(int capacity, int channels);
    void Clear(int frames);
};

class GSoundDevice : public GBaseObject
{
public:
    GSoundDevice(GSoundSys* owner, int format);
    ~GSoundDevice() override = default;

    virtual bool Initialize(GWindowHandle window) = 0;
    virtual void Shutdown() = 0;
    // The recorder's clock and controls; any other device stops the
    // program ("Invalid call.").
    virtual void AdvanceTime(uint64 microseconds);
    virtual void Record(uint8 on);
    virtual void Record2(const char* fileName);
    // Frames the device takes now (a multiple of 4).
    virtual int QueryUpdateBufferNumSamples() = 0;
    // Converts and plays (or writes) exactly the frames of the last query.
    virtual bool UpdateBuffer(const GMixBuffer& buffer, int frames) = 0;
    // The system output object of the system device, else null.
    virtual void* GetDirectSound() { return nullptr; }

    int GetFormat() const { return Format; }
    int GetOutputChannels() const { return OutputChannels; }
    int Get3DChannels() const { return Channels3D; }
    int GetSampleRate() const { return SampleRate; }
    int GetBitsPerSample() const { return BitsPerSample; }
    int GetBytesPerFrame() const { return BytesPerFrame; }

protected:
    void SetProperties(int outputChannels, int channels3D);
    // The conversion kernel of the owner's code path for channels.
    GSoundKernels::ConvertFn Converter(int channels) const;

    GSoundSys* Owner;
    int Format;
    int OutputChannels = 0;
    int Channels3D = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    int BytesPerFrame = 0;
};

// The system's sound output (SDL2 audio), fed from a ring of 8,192 frames.
class GSoundDevice_DSound : public GSoundDevice
{
public:
    static constexpr int kRingFrames = 8192;

    GSoundDevice_DSound(GSoundSys* owner, int format);
    ~GSoundDevice_DSound() override;

    bool Initialize(GWindowHandle window) override;
    void Shutdown() override;
    int QueryUpdateBufferNumSamples() override;
    bool UpdateBuffer(const GMixBuffer& buffer, int frames) override;
    void* GetDirectSound() override;

private:
    std::unique_ptr<Platform::GAudioOutput> Output;
    GWindowHandle Window = nullptr;
    int LastQuery = 0;
    int16* Scratch = nullptr;
};

class GSoundDevice_Null : public GSoundDevice
{
public:
    static constexpr int kFramesPerPass = 2048;

    explicit GSoundDevice_Null(GSoundSys* owner);
    ~GSoundDevice_Null() override;

    bool Initialize(GWindowHandle window) override;
    void Shutdown() override;
    int QueryUpdateBufferNumSamples() override { return kFramesPerPass; }
    bool UpdateBuffer(const GMixBuffer& buffer, int frames) override;

private:
    int16* Scratch1 = nullptr; // 1536 frames
    int16* Scratch2 = nullptr; // 512 frames
};

class GSoundDevice_WavRecorder : public GSoundDevice
{
public:
    static constexpr int kMaxFrames = 8192;
    static constexpr uint32 kHeaderSize = 44;

    // manualClock: the time moves only by AdvanceTime.
    GSoundDevice_WavRecorder(GSoundSys* owner, int format, bool manualClock);
    ~GSoundDevice_WavRecorder() override;

    bool Initialize(GWindowHandle window) override;
    void Shutdown() override;
    void AdvanceTime(uint64 microseconds) override;
    void Record(uint8 on) override;
    void Record2(const char* fileName) override;
    int QueryUpdateBufferNumSamples() override;
    bool UpdateBuffer(const GMixBuffer& buffer, int frames) override;

    uint64 GetTotalFrames() const { return TotalFrames; }
    uint32 GetDataBytes() const { return DataBytes; }
    bool IsFileOpen() const { return File != nullptr; }

private:
    void OpenFile(const char* fileName);
    void CloseFile();
    // Writes the RIFF and data sizes of what is written so far.
    void WriteSizes();

    GWindowHandle Window = nullptr;
    bool Initialized = false;
    bool ManualClock;
    uint8 Recording = 1;
    uint64 CurrentTime = 0;
    uint64 LastUpdateTime = 0;
    uint64 TotalFrames = 0;
    int LastQuery = 0;
    GStream* File = nullptr;
    uint32 DataBytes = 0;
    int16* Scratch = nullptr;
};
