// The sound system's interface: prototypes shared by name and their guard
// frames, sound handles and their life, volumes, the listener, streaming
// records, and the fatal paths.

#include "SoundTestSupport.h"

#include "engine/cache/Packers.h"
#include "engine/sound/SoundStream.h"

namespace
{
// Each test runs on a fresh GSoundSys from the base fixture, whose asset opener serves names from
// the in-memory Assets map and answers null for the rest. A test first puts encoded bytes in the
// map, then loads them by name and judges the result through handles, counters and log text. Only
// the test of sounds without frames starts a mixer, because there a sound must end by being mixed.
// Elsewhere sounds end by being stopped, and finished ones are removed by Update, so the order
// stop, release, Update, count matters.
class SoundSysTest : public SoundTestBase
{
};

using SoundSysDeathTest = SoundSysTest;
} // namespace

TEST_F(SoundSysTest, SameNameSharesOnePrototypeAndLetterCaseMakesAnother)
{
    const std::vector<int16> sine = SineSamples(2000, 1, 44100);
    AddSound("a.wav", sine, 1, 44100);
    AddSound("A.wav", sine, 1, 44100);
    const GSoundPrototypeHandle first = Sound->LoadSoundPrototype("a.wav");
    const GSoundPrototypeHandle second = Sound->LoadSoundPrototype("a.wav");
    const GSoundPrototypeHandle other = Sound->LoadSoundPrototype("A.wav");
    ASSERT_NE(first.Value, 0u);
    EXPECT_EQ(first.Value, second.Value);
    // The count follows loads, not distinct handles: two loads of one name give one prototype with
    // two references, so two releases are needed below.
    EXPECT_EQ(Sound->GetPrototypeRefCount(first), 2);
    EXPECT_NE(other.Value, first.Value);
    EXPECT_EQ(Sound->GetSoundPrototypeChannels(first), 1);

    // Released prototypes stay cached until the clean-up; one still held stays then too.
    Sound->ReleaseSoundPrototype(first);
    Sound->ReleaseSoundPrototype(first);
    Sound->CleanupSoundPrototypes();
    EXPECT_EQ(Sound->GetPrototype(first), nullptr);
    EXPECT_NE(Sound->GetPrototype(other), nullptr);
    Sound->ReleaseSoundPrototype(other);
    // No prototype was given the handle 99, so the release must only log the error and return.
    Sound->ReleaseSoundPrototype(GSoundPrototypeHandle(99));
    EXPECT_NE(Log().find("GSoundSys::ReleaseSoundPrototype(): Invalid SoundPrototype handle."), std::string::npos);
}

// The decoder must append three guard frames after the last frame, holding the sound's start
// again, so that reads just past the end see the loop's continuation.
TEST_F(SoundSysTest, DecodedPrototypeHasItsFramesRateAndGuardFrames)
{
    struct Case
    {
        int Frames, Channels, Rate;
    };
    // The one- and two-frame sounds are shorter than the guard, so their start has to be repeated
    // within it; the others vary channels and rate.
    for (const Case& c : {Case{1, 1, 44100}, Case{2, 2, 22050}, Case{11025, 1, 22050}, Case{300, 6, 11025}})
    {
        SCOPED_TRACE(testing::Message() << c.Frames << " frames, " << c.Channels << " ch, " << c.Rate << " Hz");
        const std::string name = "s" + std::to_string(c.Frames) + "_" + std::to_string(c.Channels) + ".wav";
        AddSound(name, NoiseSamples(c.Frames, c.Channels), c.Channels, c.Rate);
        const GSoundPrototypeHandle handle = Sound->LoadSoundPrototype(name.c_str());
        const GPSound* p = Sound->GetPrototype(handle);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->NumFrames, c.Frames);
        EXPECT_EQ(p->LoopLength, c.Frames);
        EXPECT_EQ(p->Channels, c.Channels);
        EXPECT_EQ(p->SampleRate, c.Rate);
        // Duration is in seconds: 11025 frames at 22050 Hz give 0.5.
        EXPECT_FLOAT_EQ(Sound->GetSoundPrototypeDuration(handle), float(c.Frames) / float(c.Rate));
        // Guard frame k equals frame k modulo the length. With 2 frames the guards copy frames 0,
        // 1, 0; with 1 frame all three copy frame 0.
        for (int k = 0; k < 3; ++k)
            for (int ch = 0; ch < c.Channels; ++ch)
                EXPECT_EQ(p->Samples[(c.Frames + k) * c.Channels + ch], p->Samples[(k % c.Frames) * c.Channels + ch])
                    << "guard " << k;
        Sound->ReleaseSoundPrototype(handle);
    }
    EXPECT_NE(Log().find("GSoundSys::LoadPackedWaveFile(): 's1_1.wav', 44.100 kHz, 1 channel(s)"), std::string::npos);
}

TEST_F(SoundSysTest, SoundsOfNoFramesLoadEmptyAndEndAtOnce)
{
    // A WAV whose data chunk is empty, through the packer as the cache makes it.
    std::string wav = "RIFF";
    // Appends the low bytes of value, lowest first, as RIFF wants them: put(22050, 4) writes 22 56
    // 00 00 in hex.
    const auto put = [&wav](uint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(char(value >> (8 * i)));
    };
    // The RIFF size counts what follows it: 4 for "WAVE", 8 + 16 for the format chunk and 8 for
    // the header of the empty data chunk, 36 in all.
    put(36, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    // From here the format chunk holds PCM, 2 channels, the rate, bytes per second (rate x 4), 4
    // bytes a frame and 16 bits a sample.
    put(1, 2);
    put(2, 2);
    put(22050, 4);
    put(22050 * 4, 4);
    put(4, 2);
    put(16, 2);
    wav += "data";
    put(0, 4);
    WriteWholeFile(Dir / "empty_source.wav", wav);
    GStreamBuffer packed;
    PackWave(packed, (Dir / "empty_source.wav").c_str());
    std::string packedBytes(packed.GetSize(), '\0');
    packed.Seek(0, GStream::SeekStart);
    packed.Read(packedBytes.data(), uint32(packedBytes.size()));
    // The packed bytes go into the map as they are; AddSound would encode samples and bypass
    // PackWave's handling of the empty chunk.
    Assets["emptydata.wav"] = packedBytes;
    // An Ogg stream of its three headers only.
    Assets["headers.wav"] = EncodeOgg({}, 1, 44100);

    struct Case
    {
        const char* Name;
        int Channels;
        bool Loop;
    };
    // With a null name the mixer runs but no recording is opened, as this test reads no samples
    // back.
    StartRecorder(nullptr);
    for (const Case& c : {Case{"emptydata.wav", 2, false}, Case{"headers.wav", 1, true}})
    {
        SCOPED_TRACE(c.Name);
        const GSoundPrototypeHandle handle = Sound->LoadSoundPrototype(c.Name);
        const GPSound* p = Sound->GetPrototype(handle);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->NumFrames, 0);
        EXPECT_EQ(p->LoopLength, 0);
        EXPECT_EQ(p->Channels, c.Channels);
        EXPECT_EQ(Sound->GetSoundPrototypeDuration(handle), 0.0f);
        // The guard frames are there, silent.
        ASSERT_NE(p->Samples, nullptr);
        for (int i = 0; i < 3 * c.Channels; ++i)
            EXPECT_EQ(p->Samples[i], 0);
        // Played, even looping, it ends in the first pass and its slot goes.
        const GSoundHandle sound = Sound->CreateSound2D(handle, 0, 1.0f, c.Loop, 7);
        // This one gives no handle back, so the system itself has to drop it once it ends, or the
        // count below would not reach 0.
        Sound->PlaySound3D(handle, 0, GVector3(1, 0, 0), 1.0f, 10.0f, 100.0f, false, 0);
        // The clock moves 40 ms and a single pass is run, which must be enough to end even the
        // looping sound.
        MixFor(40000);
        EXPECT_FALSE(Sound->IsSoundPlaying(sound));
        Sound->ReleaseSound(sound);
        // The slot is freed here rather than in ReleaseSound, so the count is read after Update.
        Sound->Update();
        EXPECT_EQ(Sound->GetSoundCount(), 0);
        Sound->ReleaseSoundPrototype(handle);
    }
}

TEST_F(SoundSysTest, MissingFilesAndBadHandlesAreRefusedQuietly)
{
    // A null, empty or unknown name gives handle 0, the value for "no prototype"; the unknown one
    // also leaves a log line.
    EXPECT_EQ(Sound->LoadSoundPrototype(nullptr).Value, 0u);
    EXPECT_EQ(Sound->LoadSoundPrototype("").Value, 0u);
    EXPECT_EQ(Sound->LoadSoundPrototype("missing.WAV").Value, 0u);
    EXPECT_NE(Log().find("GSoundSys::LoadSoundPrototype(): \"missing.WAV\": File not found!"), std::string::npos);
    EXPECT_EQ(Sound->CreateSound2D(GSoundPrototypeHandle(), 0, 1.0f, false, 0).Value, 0u);
    EXPECT_EQ(Sound->GetSoundPrototypeChannels(GSoundPrototypeHandle(5)), 0);
    EXPECT_FALSE(Sound->IsSoundPlaying(GSoundHandle(3)));
    EXPECT_EQ(Sound->GetSoundParam(GSoundHandle(0)), 0);
    // The calls without an expectation pass by returning: an unknown handle must be ignored.
    Sound->StopSound(GSoundHandle(12));
    Sound->SetSoundVolume(GSoundHandle(12), 0.5f);
    EXPECT_FALSE(Sound->IsStreamingSoundPlaying(GStreamingHandle(4)));
    Sound->DestroyStreamingSound(GStreamingHandle(4));
    EXPECT_EQ(Sound->ReservedQuery().A, 0);
    // Without a mixer no device comes: the answer is at once, not a wait.
    EXPECT_EQ(Sound->GetDirectSound(), nullptr);
}

TEST_F(SoundSysDeathTest, NonWavNamesAndBrokenFilesStopTheProgram)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so the fixture and the Assets entry set below exist there too.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The name is not in the map either, yet the message is about the format, so the extension is
    // checked before the file is looked up.
    EXPECT_DEATH(Sound->LoadSoundPrototype("music.ogg"), "Unsupported sound format: music.ogg");
    Assets["broken.wav"] = "not an ogg file at all";
    EXPECT_DEATH(Sound->LoadSoundPrototype("broken.wav"),
                 "Error loading \"broken.wav\": Input does not appear to be an Ogg bitstream");
    EXPECT_DEATH(Sound->CreateStreamingSound("nothing.ogg", 1.0f, false, true), "Error loading \"nothing.ogg\"");
    // The expected text is a regular expression, so the parentheses are escaped to match
    // literally.
    EXPECT_DEATH(Sound->SetCodepath(2), "Unsupported codepath \\(2\\)");
}

TEST_F(SoundSysTest, SoundsWrapTheirStartAndLiveUntilReleasedAndFinished)
{
    AddSound("beep.wav", SineSamples(1000, 1, 44100), 1, 44100);
    const GSoundPrototypeHandle beep = Sound->LoadSoundPrototype("beep.wav");
    // The start position wraps at the sound's 1000 frames: 1005 becomes 5.
    const GSoundHandle held = Sound->CreateSound2D(beep, 4, 1.0f, false, 1000 + 5);
    EXPECT_EQ(Sound->GetSoundParam(held), 5);
    // One reference belongs to the load and one to the created sound, which keeps the prototype
    // alive while it exists.
    EXPECT_EQ(Sound->GetPrototypeRefCount(beep), 2);
    // Negative positions wrap upwards: -3 + 1000 = 997.
    Sound->SetSoundParam(held, -3);
    EXPECT_EQ(Sound->GetSoundParam(held), 997);
    Sound->PlaySound2D(beep, 4, 1.0f, false, 0);
    EXPECT_EQ(Sound->GetSoundCount(), 2);

    // Both end (stopped here); only the released one goes at the next Update.
    Sound->StopReleasedSounds();
    // The held sound is stopped through its own handle, since the call above deals with released
    // sounds.
    Sound->StopSound(held);
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 1);
    EXPECT_FALSE(Sound->IsSoundPlaying(held));
    // Now the sound is both finished and released, the two conditions for Update to remove it.
    Sound->ReleaseSound(held);
    Sound->Update();
    EXPECT_EQ(Sound->GetSoundCount(), 0);
    EXPECT_EQ(Sound->GetPrototypeRefCount(beep), 1);
    // No clean-up runs after this, so the prototype is still cached and the refusal below comes
    // from the channel number.
    Sound->ReleaseSoundPrototype(beep);

    // A channel outside 0..5 plays nothing.
    EXPECT_EQ(Sound->CreateSound2D(beep, 6, 1.0f, false, 0).Value, 0u);
}

TEST_F(SoundSysTest, VolumeCurveSpansThirtyDecibels)
{
    // Above a small cut-off the stored gain is 10^(-1.5 x (1 - level)). Level 0.5 gives 10^-0.75 =
    // 0.1778, which is -15 dB, and a level near zero gives about 0.0316, or -30 dB. Below the
    // cut-off, which lies between 0.0000005 and 0.000002, the gain drops straight to 0.
    const struct
    {
        float Level, Stored;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 0.17782794f}, {0.0f, 0.0f}, {0.0000005f, 0.0f}, {0.000002f, 0.0316229f}};
    for (const auto& c : cases)
    {
        Sound->SetVolume(2, c.Level);
        EXPECT_NEAR(Sound->GetChannelVolume(2), c.Stored, 1e-6f) << "level " << c.Level;
    }
    // Setting channel 2 must leave the other channels at their full starting volume.
    EXPECT_EQ(Sound->GetChannelVolume(0), 1.0f);
    Sound->SetVolume(7, 0.0f); // no such channel: nothing changes
}

TEST_F(SoundSysTest, SideVectorIsForwardCrossUpAndFlipsWithReversedStereo)
{
    const GVector3 forward(0, 0, 1), up(0, 1, 0);
    Sound->SetListener(GVector3(1, 2, 3), forward, up);
    GVector3 side = Sound->GetListenerSide();
    // (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    EXPECT_EQ(side.x, -1.0f);
    EXPECT_EQ(side.y, 0.0f);
    EXPECT_EQ(side.z, 0.0f);
    Sound->SetFlags(Sound->GetFlags() | GSoundSys::FlagReverseStereo);
    // The listener is set again so that the side vector is worked out with the new flag.
    Sound->SetListener(GVector3(1, 2, 3), forward, up);
    side = Sound->GetListenerSide();
    EXPECT_EQ(side.x, 1.0f);
    // The starting flags, 11, must survive beside the added bit 32.
    EXPECT_EQ(Sound->GetFlags(), 11u | 32u);
}

TEST_F(SoundSysTest, CodepathsCycleAndAreLogged)
{
    EXPECT_EQ(Sound->GetCodepath(), SoundCodepathREF);
    EXPECT_TRUE(Sound->IsCodepathSupported(0));
    EXPECT_TRUE(Sound->IsCodepathSupported(1));
    EXPECT_FALSE(Sound->IsCodepathSupported(2));
    Sound->NextCodepath();
    EXPECT_EQ(Sound->GetCodepath(), SoundCodepathSSE);
    // Changing the codepath must also swap the kernel table, not just the reported number.
    EXPECT_EQ(Sound->GetKernels().Convert[0], &SoundSSE::ConvertStereo);
    Sound->NextCodepath();
    EXPECT_EQ(Sound->GetCodepath(), SoundCodepathREF);
    const std::string log = Log();
    EXPECT_NE(log.find("<0> GSoundSys: SSE codepath"), std::string::npos);
    EXPECT_NE(log.find("<0> GSoundSys: REF codepath"), std::string::npos);
}

TEST_F(SoundSysTest, PreloadedRecordsCountTheirUsersAndStayWhileStreamsRead)
{
    AddSound("music.wav", SineSamples(4410, 2, 44100), 2, 44100);
    Sound->PreloadStreamingSound("music.wav");
    Sound->PreloadStreamingSound("music.wav");
    EXPECT_EQ(Sound->GetStreamingRecordUseCount("music.wav"), 2);
    Sound->PreloadStreamingSound("none.wav");
    // -1 means that there is no record, which differs from a record with a count of 0.
    EXPECT_EQ(Sound->GetStreamingRecordUseCount("none.wav"), -1);

    const GStreamingHandle stream = Sound->CreateStreamingSound("music.wav", 1.0f, false, false);
    ASSERT_NE(stream.Value, 0u);
    EXPECT_FALSE(Sound->IsStreamingSoundPlaying(stream));
    // The open stream still reads the record, so the unload is refused and the count stays 2.
    Sound->UnloadStreamingSound("music.wav");
    EXPECT_EQ(Sound->GetStreamingRecordUseCount("music.wav"), 2);
    Sound->DestroyStreamingSound(stream);
    // With the stream gone each unload takes one user away: 2 to 1 here, and the next one lets
    // Update drop the record.
    Sound->UnloadStreamingSound("music.wav");
    Sound->Update();
    EXPECT_EQ(Sound->GetStreamingRecordUseCount("music.wav"), 1);
    Sound->UnloadStreamingSound("music.wav");
    Sound->Update();
    EXPECT_EQ(Sound->GetStreamingRecordUseCount("music.wav"), -1);

    const std::string log = Log();
    EXPECT_NE(log.find("GSoundSys::PreloadStreamingSounds(): \"music.wav\" Already preloaded."), std::string::npos);
    EXPECT_NE(log.find("GSoundSys::PreloadStreamingSounds(): \"none.wav\" Failed!"), std::string::npos);
    EXPECT_NE(log.find("\"music.wav\" Can't unload!"), std::string::npos);

    // Not preloaded: a warning, and the cached file is read directly.
    const GStreamingHandle direct = Sound->CreateStreamingSound("music.wav", 1.0f, true, true);
    EXPECT_TRUE(Sound->IsStreamingSoundPlaying(direct));
    EXPECT_NE(Log().find("CreateStreamingSound(): \"music.wav\" sound is not preloaded!"), std::string::npos);
    Sound->DestroyStreamingSound(direct);
}

TEST_F(SoundSysTest, ShutdownReportsLeakedPrototypesAndStreams)
{
    AddSound("kept.wav", SineSamples(100, 1, 44100), 1, 44100);
    // The handle is dropped on purpose, leaving one reference for the destructor to report.
    Sound->LoadSoundPrototype("kept.wav");
    Sound->PreloadStreamingSound("kept.wav");
    Sound->Release();
    // Cleared so that TearDown does not release the system a second time.
    Sound = nullptr;
    const std::string log = Log();
    EXPECT_NE(log.find("GSoundSys::~GSoundSys(): Leaked streaming sound: \"kept.wav\""), std::string::npos);
    EXPECT_NE(log.find("GSoundSys::~GSoundSys(): Leaked sound: \"kept.wav\", RefCount = 1."), std::string::npos);
    EXPECT_NE(log.find("GSoundSys::~GSoundSys(): Leaked 1 sounds."), std::string::npos);
}
