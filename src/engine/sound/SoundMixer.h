#pragma once
// The mixer of a sound system: the thread's loop, one pass at a time. A
// pass (re)makes the output device when asked, asks it how many frames it
// takes and, for 256 or more, mixes the positional sounds into the 3D
// buffer (with the reverb), the 2D and streaming sounds into the output
// buffer, combines the two and hands the result to the device.
//
// The thread runs passes until the sound system asks it to end, sleeping
// on the sound system's event (50 ms at most) between them. Tests run
// passes on their own thread instead, so that a mix is deterministic.

#include <vector>

#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundKernels.h"
#include "engine/sound/SoundSys.h"

class GSoundMixer
{
public:
    static constexpr int kBufferFrames = 8192;
    static constexpr int kMinFrames = 256;
    static constexpr int kWaitMs = 50;
    static constexpr int kMaxLooping3D = 32;
    static constexpr int kMaxOneShot3D = 32;

    explicit GSoundMixer(GSoundSys& sound);
    // Releases the device, the reverb and the buffers.
    ~GSoundMixer();
    GSoundMixer(const GSoundMixer&) = delete;
    GSoundMixer& operator=(const GSoundMixer&) = delete;

    // One pass; false once the sound system asks the mixer to end. mixed
    // receives the frames mixed (0 when the device took fewer than 256).
    bool Pass(int* mixed = nullptr);
    // The thread body: passes until the end is asked for.
    void Run();

    // One sound copied out of the table for a pass.
    struct GCopy
    {
        int Slot;
        GSound Sound;
        const GPSound* Prototype;
    };

    // The positional sounds of a pass (looping or one-shot), at most
    // maximum of them by estimated loudness; the rest of the one-shots are
    // stopped. Runs under the sound system's lock.
    void Collect3DSounds(std::vector<GCopy>& list, const GVector3& listener, bool looping, int maximum);

    // Hands the copies back: busy and prototype reference dropped, offset
    // and filter written unless the game moved the offset meanwhile. Runs
    // under the sound system's lock.
    void WriteBack(const std::vector<GCopy>& copies);

private:
    void MakeDevice();
    void Mix2DSounds(float* out, int frames);
    void Mix3DSounds(float* out, int frames);
    void MixStreamingSounds(float* out, int frames);

    GSoundSys& Sound;
    GSoundDevice* Device = nullptr;
    GMixBuffer Output;
    GMixBuffer Buffer3D;
    GReverbState Reverb;
    // The kernel table and the output format of the running pass.
    GSoundKernels Kernels;
    int Format = SoundFormatStereo;
    uint32 Flags = 0;
    std::vector<GCopy> Copies;
    std::vector<GStreamingDecoder*> StreamList;
};
