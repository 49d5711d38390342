#pragma once
// Sound fixtures made at test time: Ogg Vorbis files (sine, impulse, noise;
// 1, 2, 4 or 6 channels) encoded with the packer's encoder, served to a
// sound system through its asset opener, and a mixer run pass by pass on
// the test's thread through the WAV recorder's manual clock.

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "engine/cache/PackWave.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundSys.h"

// Interleaved 16-bit samples of frames x channels; channel c is a sine of
// (c + 1) x hz at amplitude.
inline std::vector<int16> SineSamples(int frames, int channels, int rate, double hz = 440.0, double amplitude = 12000.0)
{
    std::vector<int16> out(size_t(frames) * size_t(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f) * size_t(channels) + size_t(c)] =
                int16(amplitude * std::sin(6.283185307179586 * hz * double(c + 1) * double(f) / double(rate)));
    return out;
}

// A fixed pseudo-random noise (the same on every run).
inline std::vector<int16> NoiseSamples(int frames, int channels, int amplitude = 8000)
{
    std::vector<int16> out(size_t(frames) * size_t(channels));
    uint32 state = 12345;
    for (int16& s : out)
    {
        state = state * 1103515245u + 12345u;
        s = int16(int((state >> 16) % uint32(2 * amplitude + 1)) - amplitude);
    }
    return out;
}

inline std::string EncodeOgg(const std::vector<int16>& samples, int channels, int rate)
{
    GStreamBuffer buffer;
    EXPECT_TRUE(EncodeWave(buffer, samples.data(), uint32(samples.size() / size_t(channels)), channels, rate));
    std::string bytes(buffer.GetSize(), '\0');
    buffer.Seek(0, GStream::SeekStart);
    if (!bytes.empty())
        buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

inline uint32 ReadU32At(const std::string& bytes, size_t at)
{
    return uint32(uint8(bytes[at])) | uint32(uint8(bytes[at + 1])) << 8 | uint32(uint8(bytes[at + 2])) << 16 |
           uint32(uint8(bytes[at + 3])) << 24;
}

inline int16 ReadI16At(const std::string& bytes, size_t at)
{
    return int16(uint16(uint8(bytes[at]) | uint8(bytes[at + 1]) << 8));
}

class SoundTestBase : public EngineTestBase
{
public:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        Sound = new GSoundSys();
        Sound->SetAssetOpener([this](const char* name) -> GStream* {
            auto found = Assets.find(name);
            if (found == Assets.end())
                return nullptr;
            const std::string& bytes = found->second;
            void* block = GAlloc(bytes.size() + 1);
            std::memcpy(block, bytes.data(), bytes.size());
            return new GStreamBuffer2(block, uint32(bytes.size()));
        });
    }

    void TearDown() override
    {
        Mixer.reset();
        if (Sound != nullptr)
            Sound->Release();
        EngineTestBase::TearDown();
    }

    void AddSound(const std::string& name, const std::vector<int16>& samples, int channels, int rate)
    {
        Assets[name] = EncodeOgg(samples, channels, rate);
    }

    // A mixer on this thread writing into the WAV recorder (manual clock),
    // made by its first pass.
    void StartRecorder(const char* file = "mix.wav")
    {
        Sound->SetOutputFormat(GSoundSys::DeviceWavRecorder, 2);
        Mixer = std::make_unique<GSoundMixer>(*Sound);
        ASSERT_TRUE(Mixer->Pass());
        if (file != nullptr)
            Sound->Record2(file);
    }

    // Advances the recorder's clock by microseconds and runs one pass;
    // the frames mixed.
    int MixFor(uint64 microseconds)
    {
        Sound->AdvanceTime(microseconds);
        int mixed = 0;
        EXPECT_TRUE(Mixer->Pass(&mixed));
        return mixed;
    }

    // The recorded samples (interleaved stereo) after closing the file.
    std::vector<int16> Recorded(const char* file = "mix.wav")
    {
        Sound->Record2(nullptr);
        const std::string bytes = ReadWholeFile(Dir / file);
        std::vector<int16> out;
        for (size_t at = 44; at + 1 < bytes.size(); at += 2)
            out.push_back(ReadI16At(bytes, at));
        return out;
    }

    GSoundSys* Sound = nullptr;
    std::unique_ptr<GSoundMixer> Mixer;
    std::map<std::string, std::string> Assets;
};
