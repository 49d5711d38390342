// The sound mixer: output frames per second for 8, 32 and 64 voices of 2D,
// positional (3D) and streamed sounds, REF and SSE2 kernels side by side
// (the codepath argument: 0 REF, 1 SSE2). Each iteration is one mixer pass
// of 1,764 frames (40 ms) into the WAV recorder's manual clock, as the
// mixer thread runs it. "core_share" is the part of one core the mixer
// takes to keep up with real time (44,100 frames per second).
//
// Positional sounds are half looping, half one-shot (rewound as they end),
// so 64 of them fill both caps of 32.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "engine/cache/PackWave.h"
#include "engine/include/EngineInit.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundSys.h"

namespace
{
enum GKind
{
    Kind2D,
    Kind3D,
    KindStream,
};

const std::string& Ogg(int channels, int frames)
{
    static std::map<std::pair<int, int>, std::string> cache;
    std::string& bytes = cache[{channels, frames}];
    if (!bytes.empty())
        return bytes;
    std::vector<int16> samples(size_t(frames) * size_t(channels));
    uint32 state = 99;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        state = state * 1103515245u + 12345u;
        samples[i] = int16(int((state >> 16) % 16001u) - 8000);
    }
    GStreamBuffer buffer;
    EncodeWave(buffer, samples.data(), uint32(frames), channels, 44100);
    bytes.resize(buffer.GetSize());
    buffer.Seek(0, GStream::SeekStart);
    buffer.Read(bytes.data(), uint32(bytes.size()));
    return bytes;
}

void MixPasses(benchmark::State& state, GKind kind)
{
    EngineInit::RegisterHandleKinds();
    const int voices = int(state.range(0));
    const int codepath = int(state.range(1));
    GSoundSys* sound = new GSoundSys();
    sound->SetAssetOpener([](const char* name) -> GStream* {
        const std::string& bytes = std::strcmp(name, "music.wav") == 0 ? Ogg(2, 88200) : Ogg(1, 132300);
        void* block = GAlloc(bytes.size());
        std::memcpy(block, bytes.data(), bytes.size());
        return new GStreamBuffer2(block, uint32(bytes.size()));
    });
    sound->SetCodepath(codepath);
    sound->SetOutputFormat(GSoundSys::DeviceWavRecorder, 2);
    sound->SetListener(GVector3(0, 0, 0), GVector3(0, 0, 1), GVector3(0, 1, 0));
    {
        GSoundMixer mixer(*sound);
        mixer.Pass();
        const GSoundPrototypeHandle prototype = sound->LoadSoundPrototype("voice.wav");
        std::vector<GSoundHandle> oneShots;
        std::vector<GStreamingHandle> streams;
        if (kind == KindStream)
            sound->PreloadStreamingSound("music.wav");
        for (int v = 0; v < voices; ++v)
        {
            const float x = float(v % 8) * 3.0f - 12.0f, z = float(v / 8) * 2.0f + 1.0f;
            if (kind == Kind2D)
                sound->CreateSound2D(prototype, v % 4, 0.5f, true, v * 1000);
            else if (kind == Kind3D)
            {
                const bool loop = v % 2 == 0;
                const GSoundHandle h =
                    sound->CreateSound3D(prototype, 0, GVector3(x, 0, z), 0.5f, 5.0f, 200.0f, loop, v * 1000);
                if (!loop)
                    oneShots.push_back(h);
            }
            else
                streams.push_back(sound->CreateStreamingSound("music.wav", 0.3f, true, true));
        }
        int64 frames = 0;
        int pass = 0;
        for (auto _ : state)
        {
            sound->AdvanceTime(40000);
            int mixed = 0;
            mixer.Pass(&mixed);
            frames += mixed;
            if (++pass % 50 == 0)
                for (GSoundHandle h : oneShots)
                    sound->SetSoundParam(h, 0);
        }
        state.SetItemsProcessed(frames);
        // Seconds of processor per second of sound.
        state.counters["core_share"] = benchmark::Counter(double(frames) / 44100.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        for (GStreamingHandle h : streams)
            sound->DestroyStreamingSound(h);
        sound->ReleaseAllSounds();
        sound->Update();
        sound->UnloadStreamingSound("music.wav");
        sound->Update();
        sound->ReleaseSoundPrototype(prototype);
        sound->CleanupSoundPrototypes();
    }
    sound->Release();
}

void BM_Mix2D(benchmark::State& state)
{
    MixPasses(state, Kind2D);
}

void BM_Mix3D(benchmark::State& state)
{
    MixPasses(state, Kind3D);
}

void BM_MixStreamed(benchmark::State& state)
{
    MixPasses(state, KindStream);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"voices", "codepath"});
    for (int voices : {8, 32, 64})
        for (int codepath : {0, 1})
            b->Args({voices, codepath});
}
} // namespace

BENCHMARK(BM_Mix2D)->Apply(Arguments);
BENCHMARK(BM_Mix3D)->Apply(Arguments);
BENCHMARK(BM_MixStreamed)->Apply(Arguments);
