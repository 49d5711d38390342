// Mixing end to end: sounds through the mixer into the WAV recorder on its
// manual clock, pass by pass on the test's thread, so every sample is
// known; then the mixer thread itself (device switch, fall-back, shutdown).

#include "SoundTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/sound/SoundStream.h"

namespace
{
constexpr float kSqrtHalf = 0.70710678f;
constexpr uint64 kFrameMicroseconds = 40000; // one captured movie frame: 1764 sound frames

class SoundMixTest : public SoundTestBase
{
public:
    // What the REF path makes of a sample value v (float in [-1, 1]).
    static int16 Pcm(float v)
    {
        v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        return int16(int(v * 32767.0f));
    }

    // Runs the thread until pred holds (the test fails after 5 s).
    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Sound->Update();
            std::this_thread::yield();
        }
        return true;
    }
};

// A device that always takes 256 frames and counts its passes, so the
// mixer thread runs as fast as the test wakes it.
class GCountingDevice : public GSoundDevice
{
public:
    GCountingDevice(GSoundSys* owner, bool fail, std::atomic<int>* passes)
        : GSoundDevice(owner, 2)
        , Fail(fail)
        , Passes(passes)
    {
    }
    bool Initialize(GWindowHandle) override
    {
        SetProperties(2, 2);
        return !Fail;
    }
    void Shutdown() override {}
    int QueryUpdateBufferNumSamples() override { return 256; }
    bool UpdateBuffer(const GMixBuffer&, int) override
    {
        ++*Passes;
        return true;
    }

private:
    bool Fail;
    std::atomic<int>* Passes;
};
} // namespace

TEST_F(SoundMixTest, RecorderHeaderAndLengthsForTenCapturedFrames)
{
    StartRecorder("movie.wav");
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(MixFor(kFrameMicroseconds), 1764);
        // The sizes are true after every pass: a file cut short still plays.
        const std::string partial = ReadWholeFile(Dir / "movie.wav");
        ASSERT_EQ(partial.size(), 44u + 1764u * 4u * uint32(i + 1));
        EXPECT_EQ(ReadU32At(partial, 40), 1764u * 4u * uint32(i + 1));
    }
    Sound->Record2(nullptr);
    const std::string bytes = ReadWholeFile(Dir / "movie.wav");
    ASSERT_EQ(bytes.size(), 44u + 70560u);
    std::string header;
    auto put32 = [&header](uint32 v) {
        for (int i = 0; i < 4; ++i)
            header.push_back(char(v >> (8 * i)));
    };
    auto put16 = [&header](uint32 v) {
        header.push_back(char(v));
        header.push_back(char(v >> 8));
    };
    header += "RIFF";
    put32(70560 + 36);
    header += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(176400);
    put16(4);
    put16(16);
    header += "data";
    put32(70560);
    EXPECT_EQ(bytes.substr(0, 44), header);
    // Nothing played: silence.
    EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);

    // A file that received nothing: 44 bytes, sizes 36 and 0.
    Sound->Record2("empty.wav");
    Sound->Record2(nullptr);
    const std::string empty = ReadWholeFile(Dir / "empty.wav");
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(ReadU32At(empty, 4), 36u);
    EXPECT_EQ(ReadU32At(empty, 40), 0u);
}

TEST_F(SoundMixTest, RecorderReportsSkipsPausesAndSmallPasses)
{
    StartRecorder("skip.wav");
    GSoundDevice_WavRecorder* recorder = static_cast<GSoundDevice_WavRecorder*>(Sound->AcquireDevice());
    ASSERT_NE(recorder, nullptr);
    // 200 ms is 8820 frames, beyond the 8192-frame buffer: 628 are kept.
    EXPECT_EQ(MixFor(200000), 628);
    EXPECT_NE(Log().find("QueryUpdateBufferNumSamples(): Skip! UpdateBufferNumSamples = 8820"), std::string::npos);
    EXPECT_NE(Log().find("GSoundDevice_WavRecorder: 8192 frames dropped."), std::string::npos);
    // Two clock steps before one pass both count.
    Sound->AdvanceTime(20000);
    EXPECT_EQ(MixFor(20000), 1764);
    // Fewer than 256 frames wait for a later pass.
    EXPECT_EQ(MixFor(4000), 0);
    EXPECT_EQ(MixFor(4000), 352);
    // Paused recording consumes the mix without writing, and says so.
    Sound->Record(0);
    EXPECT_EQ(MixFor(kFrameMicroseconds), 1764);
    GMixBuffer buffer;
    buffer.Make(8192, 2);
    EXPECT_EQ(recorder->QueryUpdateBufferNumSamples(), 0);
    EXPECT_FALSE(recorder->UpdateBuffer(buffer, 0));
    Sound->Record(1);
    EXPECT_EQ(recorder->GetDataBytes(), (628u + 1764u + 352u) * 4u);
    EXPECT_EQ(recorder->GetTotalFrames(), 628u + 1764u + 352u + 1764u);
    recorder->Release();
}

TEST_F(SoundMixTest, TwoDimensionalSoundIsMixedSampleForSample)
{
    AddSound("tone.wav", SineSamples(3000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle tone = Sound->LoadSoundPrototype("tone.wav");
    const GPSound* p = Sound->GetPrototype(tone);
    StartRecorder();
    Sound->SetVolume(4, 1.0f);
    Sound->PlaySound2D(tone, 4, 0.8f, false, 0);
    EXPECT_EQ(MixFor(kFrameMicroseconds), 1764);
    EXPECT_EQ(MixFor(kFrameMicroseconds), 1764);
    const std::vector<int16> pcm = Recorded();
    ASSERT_EQ(pcm.size(), 2u * 3528u);
    const float k = 0.8f * 0.5f * (1.0f / 32768.0f) * kSqrtHalf;
    for (int f = 0; f < 3528; ++f)
    {
        const int16 expected = f < 3000 ? Pcm(float(p->Samples[f]) * k) : 0;
        ASSERT_EQ(pcm[size_t(2 * f)], expected) << "frame " << f;
        ASSERT_EQ(pcm[size_t(2 * f + 1)], expected) << "frame " << f;
    }
    // The sound ended in the second pass and the next Update freed it.
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 0);
    Sound->ReleaseSoundPrototype(tone);
}

TEST_F(SoundMixTest, TwoDimensionalSoundsNoKernelPlaysAdvanceUnheardAndEnd)
{
    // 3, 4 and 5 channels have no 2D kernel: silent, but they run their
    // length (at their rate) and end, so a one-shot's slot is freed.
    struct Case
    {
        int Channels, Rate;
        bool Loop;
    };
    StartRecorder();
    Sound->SetVolume(0, 1.0f);
    for (const Case& c : {Case{3, 44100, false}, Case{4, 22050, false}, Case{5, 44100, false}, Case{4, 44100, true}})
    {
        SCOPED_TRACE(testing::Message() << c.Channels << " channels, " << c.Rate << " Hz, loop " << c.Loop);
        const std::string name = "multi" + std::to_string(c.Channels) + "_" + std::to_string(c.Rate) + ".wav";
        AddSound(name, SineSamples(2000, c.Channels, c.Rate), c.Channels, c.Rate);
        const GSoundPrototypeHandle multi = Sound->LoadSoundPrototype(name.c_str());
        ASSERT_EQ(Sound->GetSoundPrototypeChannels(multi), c.Channels);
        const GSoundHandle held = Sound->CreateSound2D(multi, 0, 1.0f, c.Loop, 0);
        Sound->PlaySound2D(multi, 0, 1.0f, c.Loop, 0);
        // 1764 output frames read 1764 source frames at 44,100 Hz, 882 at 22,050.
        MixFor(kFrameMicroseconds);
        EXPECT_EQ(Sound->GetSoundParam(held), c.Rate == 44100 ? 1764 : 882);
        MixFor(kFrameMicroseconds);
        MixFor(kFrameMicroseconds);
        EXPECT_EQ(Sound->IsSoundPlaying(held), c.Loop);
        if (c.Loop)
        {
            EXPECT_EQ(Sound->GetSoundParam(held), 3 * 1764 - 2 * 2000);
        }
        // The one-shot ended by itself and the next Update freed its slot.
        Sound->Update();
        EXPECT_EQ(Sound->GetSoundCount(), c.Loop ? 2 : 1);
        Sound->ReleaseAllSounds();
        Sound->Update();
        EXPECT_EQ(Sound->GetSoundCount(), 0);
        Sound->ReleaseSoundPrototype(multi);
    }
    const std::vector<int16> pcm = Recorded();
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), int16(0)), std::ptrdiff_t(pcm.size()));
}

TEST_F(SoundMixTest, PositionalSoundIsPannedAttenuatedAndLowPassed)
{
    AddSound("noise.wav", NoiseSamples(4000, 1), 1, 44100);
    const GSoundPrototypeHandle noise = Sound->LoadSoundPrototype("noise.wav");
    const GPSound* p = Sound->GetPrototype(noise);
    StartRecorder();
    // Listener at the origin looking along +z; side (forward x up) is -x, the left.
    Sound->SetListener(GVector3(0, 0, 0), GVector3(0, 0, 1), GVector3(0, 1, 0));
    struct Case
    {
        float Distance;
        double Cutoff; // 3150^2 / d^2, at most 11025 Hz
    };
    for (const Case& c : {Case{20.0f, 11025.0}, Case{50.0f, 3969.0}, Case{100.0f, 992.25}})
    {
        SCOPED_TRACE(testing::Message() << "distance " << c.Distance);
        Sound->ReleaseAllSounds();
        Sound->Update();
        // On the left, MinDistance 10, MaxDistance 200.
        Sound->PlaySound3D(noise, 0, GVector3(-c.Distance, 0, 0), 1.0f, 10.0f, 200.0f, false, 0);
        Sound->Record2("pos.wav");
        MixFor(kFrameMicroseconds);
        const std::vector<int16> pcm = Recorded("pos.wav");
        ASSERT_EQ(pcm.size(), 2u * 1764u);

        const double d = std::sqrt(double(c.Distance) * c.Distance + 0.000001);
        const double attenuation = (10.0 / d - 10.0 / 200.0) / (1.0 - 10.0 / 200.0);
        const double omega = 6.283185307 * c.Cutoff;
        const double c0 = 2 * omega / (2 * 44100 + omega), c1 = (2 * 44100 - omega) / (2 * 44100 + omega);
        double y = 0.0;
        const double gain = 0.5 * attenuation;
        for (int f = 0; f < 1764; ++f)
        {
            y = c0 * p->Samples[f] + c1 * y;
            ASSERT_NEAR(pcm[size_t(2 * f)], y * gain / 32768.0 * 32767.0, 1.5) << "frame " << f;
            ASSERT_EQ(pcm[size_t(2 * f + 1)], 0) << "frame " << f; // hard left: nothing on the right
        }
    }
    Sound->ReleaseAllSounds();
    Sound->Update();
    Sound->ReleaseSoundPrototype(noise);
}

TEST_F(SoundMixTest, NearFactorSpreadsCloseSoundsAndNeverTurnsNegative)
{
    AddSound("hum.wav", SineSamples(4000, 1, 44100, 200.0), 1, 44100);
    const GSoundPrototypeHandle hum = Sound->LoadSoundPrototype("hum.wav");
    StartRecorder();
    Sound->SetListener(GVector3(0, 0, 0), GVector3(0, 0, 1), GVector3(0, 1, 0));
    Sound->SetFlags(GSoundSys::FlagDefault8); // no attenuation, no low-pass
    struct Case
    {
        float X;
        double RightOverLeft;
    };
    // Exactly at the listener: no direction, equal gains. At half MinDistance
    // on the left: near 0.75 spreads it. Beyond MinDistance with attenuation
    // off: near 0, hard left (it was 1 - d^2 / Min^2 < 0, which inverted the
    // right channel).
    for (const Case& c : {Case{0.0f, 1.0}, Case{-5.0f, 0.75 / 1.0}, Case{-30.0f, 0.0}})
    {
        SCOPED_TRACE(testing::Message() << "x " << c.X);
        Sound->ReleaseAllSounds();
        Sound->Update();
        Sound->PlaySound3D(hum, 0, GVector3(c.X, 0, 0), 1.0f, 10.0f, 200.0f, true, 0);
        Sound->Record2("near.wav");
        MixFor(kFrameMicroseconds);
        const std::vector<int16> pcm = Recorded("near.wav");
        double left = 0, right = 0, cross = 0;
        for (size_t f = 0; f < pcm.size() / 2; ++f)
        {
            left += double(pcm[2 * f]) * pcm[2 * f];
            right += double(pcm[2 * f + 1]) * pcm[2 * f + 1];
            cross += double(pcm[2 * f]) * pcm[2 * f + 1];
        }
        EXPECT_NEAR(std::sqrt(right / left), c.RightOverLeft, 0.01);
        EXPECT_GE(cross, 0.0); // never in opposite phase
        // Total power equals the gain's: sqrt(L^2 + R^2) = 0.5 x the tone.
        if (c.X == 0.0f)
        {
            EXPECT_NEAR(std::sqrt(left / double(pcm.size() / 2)), std::sqrt(0.5) * 0.5 * 12000 / std::sqrt(2.0), 60);
        }
    }
    Sound->ReleaseAllSounds();
    Sound->Update();
    Sound->ReleaseSoundPrototype(hum);
}

TEST_F(SoundMixTest, AtMostThirtyTwoOneShotsAreHeardAndTheRestStop)
{
    AddSound("shot.wav", SineSamples(8000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle shot = Sound->LoadSoundPrototype("shot.wav");
    StartRecorder(nullptr);
    std::vector<GSoundHandle> sounds;
    for (int i = 0; i < 40; ++i)
        sounds.push_back(Sound->CreateSound3D(shot, 0, GVector3(1, 0, 0), 1.0f, 10.0f, 100.0f, false, 0));
    // A looping one beyond MaxDistance only waits; it is heard once near.
    const GSoundHandle far = Sound->CreateSound3D(shot, 0, GVector3(500, 0, 0), 1.0f, 10.0f, 100.0f, true, 0);
    MixFor(kFrameMicroseconds);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(Sound->IsSoundPlaying(sounds[size_t(i)]), i < 32) << "sound " << i;
        EXPECT_EQ(Sound->GetSoundParam(sounds[size_t(i)]), i < 32 ? 1764 : 0) << "sound " << i;
    }
    EXPECT_TRUE(Sound->IsSoundPlaying(far));
    EXPECT_EQ(Sound->GetSoundParam(far), 0);
    Sound->SetSoundPosition(far, GVector3(50, 0, 0));
    MixFor(kFrameMicroseconds);
    EXPECT_EQ(Sound->GetSoundParam(far), 1764);
    Sound->ReleaseAllSounds();
    Sound->Update();
    Sound->ReleaseSoundPrototype(shot);
}

TEST_F(SoundMixTest, OffsetSetWhileTheMixerHoldsACopyIsKept)
{
    AddSound("long.wav", SineSamples(6000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle sound = Sound->LoadSoundPrototype("long.wav");
    StartRecorder(nullptr);
    const GSoundHandle a = Sound->CreateSound3D(sound, 0, GVector3(1, 0, 0), 1.0f, 10.0f, 100.0f, true, 0);
    const GSoundHandle b = Sound->CreateSound3D(sound, 0, GVector3(1, 0, 0), 1.0f, 10.0f, 100.0f, true, 0);
    // The mixer's first phase (copy out), then the game moves one offset,
    // then the mixer's write-back.
    std::vector<GSoundMixer::GCopy> copies;
    Mixer->Collect3DSounds(copies, GVector3(0, 0, 0), true, 32);
    ASSERT_EQ(copies.size(), 2u);
    for (GSoundMixer::GCopy& copy : copies)
        copy.Sound.Offset = 1000;
    Sound->SetSoundParam(a, 4321);
    Mixer->WriteBack(copies);
    EXPECT_EQ(Sound->GetSoundParam(a), 4321);
    EXPECT_EQ(Sound->GetSoundParam(b), 1000);
    Sound->ReleaseAllSounds();
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 0);
    Sound->ReleaseSoundPrototype(sound);
}

TEST_F(SoundMixTest, LoopingStreamRestartsWithoutASeam)
{
    // 1000 frames of tones looped (periods of 100 and 50 frames): the mix
    // must be the file's frames over and over (0.7071 x 0.5), with no gap
    // where it wraps inside a pass.
    const std::vector<int16> noise = SineSamples(1000, 2, 44100, 441.0);
    AddSound("loop.wav", noise, 2, 44100);
    Sound->PreloadStreamingSound("loop.wav");
    StartRecorder();
    const GStreamingHandle stream = Sound->CreateStreamingSound("loop.wav", 0.5f, true, true);
    MixFor(kFrameMicroseconds);
    const std::vector<int16> pcm = Recorded();
    ASSERT_EQ(pcm.size(), 2u * 1764u);
    for (int f = 0; f < 1764; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const int16 wrapped = pcm[size_t(2 * f + c)];
            const double expected = noise[size_t(2 * (f % 1000) + c)] / 32768.0 * 0.70710678 * 0.5 * 32767.0;
            // Vorbis is lossy: within a few per cent of the tone.
            ASSERT_NEAR(wrapped, expected, 400.0) << "frame " << f << " channel " << c;
            if (f >= 1000)
            {
                ASSERT_NEAR(wrapped, pcm[size_t(2 * (f - 1000) + c)], 2) << "frame " << f;
            }
        }
    EXPECT_TRUE(Sound->IsStreamingSoundPlaying(stream));
    Sound->DestroyStreamingSound(stream);
    Sound->UnloadStreamingSound("loop.wav");
}

TEST_F(SoundMixTest, StreamsOfOneNamePlayIndependentlyAndEndWhenNotLooping)
{
    AddSound("one.wav", SineSamples(3000, 2, 44100), 2, 44100);
    Sound->PreloadStreamingSound("one.wav");
    StartRecorder(nullptr);
    const GStreamingHandle first = Sound->CreateStreamingSound("one.wav", 1.0f, false, true);
    MixFor(kFrameMicroseconds);
    Sound->Record2("two.wav");
    // A second stream of the same name starts at its own first frame while
    // the first goes on and ends in this pass.
    const GStreamingHandle second = Sound->CreateStreamingSound("one.wav", 1.0f, false, true);
    Sound->ResumeStreamingSound(first, false);
    MixFor(kFrameMicroseconds);
    Sound->ResumeStreamingSound(first, true);
    MixFor(kFrameMicroseconds);
    EXPECT_FALSE(Sound->IsStreamingSoundPlaying(first));
    EXPECT_FALSE(Sound->IsStreamingSoundPlaying(second));
    const std::vector<int16> pcm = Recorded("two.wav");
    const std::vector<int16> sine = SineSamples(3000, 2, 44100);
    // The second stream's first frames, alone (the first is paused).
    for (int f = 0; f < 1764; ++f)
        ASSERT_NEAR(pcm[size_t(2 * f)], sine[size_t(2 * f)] * 0.70710678 * 32767.0 / 32768.0, 300.0) << f;
    Sound->DestroyStreamingSound(first);
    Sound->DestroyStreamingSound(second);
    Sound->UnloadStreamingSound("one.wav");
}

TEST_F(SoundMixTest, FourChannelStreamsBlendTheirPairsAndSixChannelStreamsFold)
{
    // Four channels: pair 1 a 300 Hz tone, pair 2 silence.
    std::vector<int16> quad(size_t(2000) * 4, 0);
    const std::vector<int16> tone = SineSamples(2000, 1, 44100, 300.0);
    for (int f = 0; f < 2000; ++f)
        quad[size_t(4 * f)] = quad[size_t(4 * f + 1)] = tone[size_t(f)];
    // At 22,050 Hz: libvorbis's encoder leaks its set-up for 44,100 Hz with
    // more than two channels (the mixer plays streams at the output rate).
    AddSound("quad.wav", quad, 4, 22050);
    // Six channels: only the centre carries the tone.
    std::vector<int16> six(size_t(2000) * 6, 0);
    for (int f = 0; f < 2000; ++f)
        six[size_t(6 * f + 2)] = tone[size_t(f)];
    AddSound("six.wav", six, 6, 22050);
    StartRecorder(nullptr);

    auto rms = [](const std::vector<int16>& pcm, int channel) {
        double sum = 0;
        for (size_t f = 0; f < pcm.size() / 2; ++f)
            sum += double(pcm[2 * f + size_t(channel)]) * pcm[2 * f + size_t(channel)];
        return std::sqrt(sum / double(pcm.size() / 2));
    };
    const double toneRms = 12000.0 / std::sqrt(2.0) * 32767.0 / 32768.0;
    for (float blend : {0.0f, 0.5f, 1.0f})
    {
        Sound->SetStreamingBlend(blend);
        const GStreamingHandle stream = Sound->CreateStreamingSound("quad.wav", 1.0f, false, true);
        Sound->Record2("quad.wav.out");
        MixFor(kFrameMicroseconds);
        const std::vector<int16> pcm = Recorded("quad.wav.out");
        EXPECT_NEAR(rms(pcm, 0), toneRms * 0.70710678 * (1.0 - blend), toneRms * 0.03) << "blend " << blend;
        Sound->DestroyStreamingSound(stream);
    }
    const GStreamingHandle stream = Sound->CreateStreamingSound("six.wav", 1.0f, false, true);
    Sound->Record2("six.wav.out");
    MixFor(kFrameMicroseconds);
    const std::vector<int16> pcm = Recorded("six.wav.out");
    EXPECT_NEAR(rms(pcm, 0), toneRms * 0.5, toneRms * 0.03);
    EXPECT_NEAR(rms(pcm, 1), toneRms * 0.5, toneRms * 0.03);
    Sound->DestroyStreamingSound(stream);
}

TEST_F(SoundMixTest, SystemOutputThatCannotOpenFallsBackToTheSilentDevice)
{
    // A driver SDL does not have makes the system output fail to open.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old != nullptr ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Sound->SetOutputFormat(GSoundSys::DeviceDirectSound, 2);
    Mixer = std::make_unique<GSoundMixer>(*Sound);
    EXPECT_TRUE(Mixer->Pass());
    if (old != nullptr)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(Sound->GetDeviceType(), GSoundSys::DeviceSilent);
    EXPECT_EQ(Sound->GetDirectSound(), nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("GSoundSys: Initialize() failed, trying NULL sounddevice."), std::string::npos);
    EXPECT_NE(log.find("GSoundDevice_Null: Initialized."), std::string::npos);
    // The silent device takes 2048 frames a pass.
    int mixed = 0;
    EXPECT_TRUE(Mixer->Pass(&mixed));
    EXPECT_EQ(mixed, 2048);
}

TEST_F(SoundMixTest, SystemOutputPlaysFromItsRing)
{
    // SDL's dummy driver (set for every test) plays in real time.
    Sound->SetOutputFormat(GSoundSys::DeviceDirectSound, 3);
    Mixer = std::make_unique<GSoundMixer>(*Sound);
    int mixed = 0;
    EXPECT_TRUE(Mixer->Pass(&mixed));
    EXPECT_EQ(Sound->GetDeviceType(), GSoundSys::DeviceDirectSound);
    EXPECT_EQ(mixed, 8192); // the whole ring is free at the start
    ASSERT_NE(Sound->GetDirectSound(), nullptr);
    GSoundDevice* device = Sound->AcquireDevice();
    EXPECT_EQ(device->GetOutputChannels(), 4);
    EXPECT_EQ(device->Get3DChannels(), 4);
    EXPECT_EQ(device->GetBytesPerFrame(), 8);
    EXPECT_LT(device->QueryUpdateBufferNumSamples(), 8192);
    device->Release();
}

TEST_F(SoundMixTest, MixerThreadSwitchesDevicesWhilePlayingAndStopsWithinTwoSeconds)
{
    std::atomic<int> passes{0};
    Sound->SetDeviceFactory([&passes](GSoundSys* owner, int type, int) -> GSoundDevice* {
        if (type == GSoundSys::DeviceDirectSound)
            return new GCountingDevice(owner, true, &passes);
        if (type == GSoundSys::DeviceWavRecorder)
            return new GCountingDevice(owner, false, &passes);
        return new GSoundDevice_Null(owner);
    });
    AddSound("loop.wav", SineSamples(5000, 1, 44100), 1, 44100);
    AddSound("music.wav", SineSamples(5000, 2, 44100), 2, 44100);
    const GSoundPrototypeHandle loop = Sound->LoadSoundPrototype("loop.wav");
    Sound->PreloadStreamingSound("music.wav");
    ASSERT_TRUE(Sound->InitializeMT(nullptr, GSoundSys::DeviceWavRecorder, true));
    EXPECT_TRUE(Sound->InitializeMT(nullptr, GSoundSys::DeviceSilent, false));
    EXPECT_EQ(Sound->GetDeviceType(), GSoundSys::DeviceWavRecorder);
    const GSoundHandle playing = Sound->CreateSound2D(loop, 0, 1.0f, true, 0);
    Sound->PlaySound3D(loop, 0, GVector3(3, 0, 0), 1.0f, 10.0f, 100.0f, true, 0);
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= 3; }));

    // Switch while playing; the failing system output falls back to silent.
    Sound->SetOutputFormat(GSoundSys::DeviceDirectSound, 2);
    ASSERT_TRUE(WaitFor([&] { return Sound->GetDeviceType() == GSoundSys::DeviceSilent; }));
    Sound->SetOutputFormat(GSoundSys::DeviceWavRecorder, 2);
    const int before = passes.load();
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= before + 3; }));
    EXPECT_TRUE(Sound->IsSoundPlaying(playing));

    // Streams created and destroyed while the mixer decodes them.
    for (int i = 0; i < 50; ++i)
    {
        const GStreamingHandle stream = Sound->CreateStreamingSound("music.wav", 1.0f, true, true);
        Sound->Update();
        std::this_thread::yield();
        Sound->DestroyStreamingSound(stream);
    }

    // Shutdown with sounds playing: the thread ends and is joined.
    const auto start = std::chrono::steady_clock::now();
    Sound->Destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(Sound->IsMixerRunning());
    const std::string log = Log();
    EXPECT_NE(log.find("GSoundSys: ExitRequest."), std::string::npos);
    EXPECT_NE(log.find("GSoundSys::Destroy(): WaitForSingleObject(): WAIT_OBJECT_0."), std::string::npos);
    Sound->ReleaseAllSounds();
    Sound->Update();
    Sound->UnloadStreamingSound("music.wav");
    Sound->Update();
    Sound->ReleaseSoundPrototype(loop);
    Sound->CleanupSoundPrototypes();
}

TEST_F(SoundMixTest, PausedSoundsHoldTheirPlaceAndTheSaveResetKeepsHeldSounds)
{
    AddSound("tone.wav", SineSamples(20000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle tone = Sound->LoadSoundPrototype("tone.wav");
    StartRecorder(nullptr);
    Sound->SetVolume(4, 1.0f);
    // One sound its caller holds, one fire-and-forget; both loop.
    const GSoundHandle held = Sound->CreateSound2D(tone, 4, 1.0f, true, 0);
    Sound->PlaySound2D(tone, 4, 1.0f, true, 0);
    MixFor(kFrameMicroseconds);
    const int offset = Sound->GetSoundParam(held);
    EXPECT_GT(offset, 0);

    Sound->PauseAllSounds();
    MixFor(kFrameMicroseconds);
    EXPECT_EQ(Sound->GetSoundParam(held), offset);
    Sound->ResumeAllSounds();
    MixFor(kFrameMicroseconds);
    EXPECT_NE(Sound->GetSoundParam(held), offset);

    // Before a saved game is read: every sound nobody holds stops and goes;
    // the held one plays on.
    EXPECT_EQ(Sound->GetSoundCount(), 2);
    Sound->StopReleasedSounds();
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 1);
    EXPECT_TRUE(Sound->IsSoundPlaying(held));
    Sound->StopSound(held);
    Sound->ReleaseSound(held);
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 0);
    Sound->ReleaseSoundPrototype(tone);
}
