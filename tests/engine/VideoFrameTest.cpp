// The video frame on the recording back end with a fake video clock:
// stepping and jumping with the clock, a stopped clock, no movie, the
// device reset, drawing, movies in archives, and damaged movies; the sound
// track through the sound system's WAV recorder.

#include <cmath>
#include <cstring>
#include <filesystem>

#include "EngineTestSupport.h"
#include "core/base/ByteOrder.h"
#include "engine/2d/Layout.h"
#include "engine/2d/VideoFrame.h"
#include "engine/resources/Texture.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/SoundSys.h"
#include "platform/Movie.h"
#include "tools/movies/MovieMaker.h"
#include "tools/pack/PackWriter.h"

namespace
{
class FakeVideoClock : public GIVideoClock
{
public:
    void StartTime() override { ++Starts; }
    uint32 GetTimeMs() override { return Now; }
    uint32 Now = 0;
    int Starts = 0;
};

class VideoFrameTest : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        GVideoFrame::SetClock(&Clock);
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        Layout = Engine->GetLayoutObject();
        Layout->AllocFrame(Root, 1024, 768, GFrame::KindPlain);
        // 100 pictures at 25 a second, with sound.
        PutMovie("movies/test.bik", Platform::GMovieSpec{8, 6, 100, 25, 1, 8000});
    }
    void TearDown() override
    {
        GVideoFrame::SetClock(nullptr);
        Layout->FreeFrame(Root);
        Engine->Release();
        EngineTestBase::TearDown();
    }

    std::vector<uint8> Movie(const Platform::GMovieSpec& spec, const std::vector<int16>& sound = {})
    {
        std::vector<uint8> bytes;
        std::string failure;
        EXPECT_TRUE(MakePatternMovie(spec, bytes, &failure, sound)) << failure;
        return bytes;
    }
    void PutFile(const std::string& name, const std::vector<uint8>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(Dir / name).parent_path());
        WriteWholeFile(Dir / name, std::string(bytes.begin(), bytes.end()));
    }
    void PutMovie(const std::string& name, const Platform::GMovieSpec& spec, const std::vector<int16>& sound = {})
    {
        PutFile(name, Movie(spec, sound));
    }

    // A video frame at (10, 20) of 200 x 100 under the root.
    uint32 MakeFrame()
    {
        uint32 handle = 0;
        Layout->CreateFrame(handle, GFrame::KindVideo, Root, 10, 20, 200, 100, 5);
        return handle;
    }
    const GVideoFrame& Video(uint32 frame) { return dynamic_cast<const GVideoFrame&>(*Layout->GetFrame(frame)); }

    // Red of the texture's first pixel: the 0-based number of the picture
    // copied into it.
    int PictureInTexture(uint32 frame)
    {
        const GBaseTexture* texture = Engine->GetTextureObject(Video(frame).GetTextureHandle());
        std::vector<uint8> bytes;
        if (texture == nullptr || !Recording->ReadContents(texture->Texture, 0, 0, bytes) || bytes.size() < 4)
            return -1;
        return bytes[2];
    }

    // The draws of the whole tree.
    std::vector<const Platform::GDeviceCall*> Draw()
    {
        Recording->ClearCalls();
        Layout->Render(Root);
        return Recording->Named("DrawPrimitiveUP");
    }

    FakeVideoClock Clock;
    GEngine* Engine = nullptr;
    GLayout* Layout = nullptr;
    uint32 Root = 0;
};

GVertex2D VertexAt(const Platform::GDeviceCall& call, int index)
{
    GVertex2D vertex;
    std::memcpy(&vertex, call.Data.data() + size_t(index) * sizeof(GVertex2D), sizeof(vertex));
    return vertex;
}
} // namespace

TEST_F(VideoFrameTest, FollowsTheClockFrameByFrameAndByJumps)
{
    struct Step
    {
        uint32 Clock;
        int Result;
        int Frame; // after the update; -1 once closed
        int Picture; // 0-based picture in the texture, -1 for none
    };
    struct Case
    {
        const char* Name;
        std::vector<Step> Steps;
    };
    const Case cases[] = {
        // Frame 1 at once, held until frame 2 is asked for (80 ms); then a
        // step to frame 2, and at 200 ms a jump from 2 to 5.
        {"jump", {{0, 1, 1, 0}, {79, 0, 1, 0}, {80, 1, 2, 0}, {200, 1, 5, 1}, {200, 1, 5, 4}, {200, 0, 5, 4}}},
        // One frame behind the clock: a plain step.
        {"step", {{0, 1, 1, 0}, {80, 1, 2, 0}, {120, 1, 3, 1}, {160, 1, 4, 2}}},
        // The clock asks for the last frame or beyond: closed.
        {"end", {{0, 1, 1, 0}, {3999, 1, 99, 0}, {3999, 1, 99, 98}, {4000, 2, -1, -1}, {4000, 2, -1, -1}}},
        {"late", {{0, 1, 1, 0}, {100000, 2, -1, -1}}},
    };
    for (const Case& c : cases)
    {
        const uint32 frame = MakeFrame();
        Clock.Now = 0;
        ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik")) << c.Name;
        EXPECT_EQ(Layout->GetVideoFrameNumber(frame), 1);
        EXPECT_FALSE(Video(frame).IsPictureReady());
        for (size_t i = 0; i < c.Steps.size(); ++i)
        {
            const Step& step = c.Steps[i];
            Clock.Now = step.Clock;
            EXPECT_EQ(Layout->UpdateVideo(frame), step.Result) << c.Name << " step " << i;
            EXPECT_EQ(Layout->GetVideoFrameNumber(frame), step.Frame) << c.Name << " step " << i;
            if (step.Picture >= 0)
                EXPECT_EQ(PictureInTexture(frame), step.Picture) << c.Name << " step " << i;
            else
                EXPECT_EQ(Video(frame).GetTextureHandle(), 0u) << c.Name << " step " << i;
        }
    }
    // Each open started the video clock.
    EXPECT_EQ(Clock.Starts, 4);
}

TEST_F(VideoFrameTest, AStoppedClockHoldsThePicture)
{
    const uint32 frame = MakeFrame();
    Clock.Now = 1000;
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    Clock.Now = 1200; // 200 ms into the movie, and the clock stops there
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Layout->UpdateVideo(frame), 0);
        EXPECT_EQ(Layout->GetVideoFrameNumber(frame), 5);
        EXPECT_EQ(PictureInTexture(frame), 4);
    }
    Clock.Now = 1240; // running again
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), 6);
}

TEST_F(VideoFrameTest, WithoutAMovieThereIsNothingToUpdateOrDraw)
{
    const uint32 frame = MakeFrame();
    EXPECT_EQ(Layout->UpdateVideo(frame), 2);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), -1);
    Layout->CloseVideo(frame);
    Layout->CloseVideo(frame);
    Layout->ReleaseVideoFrames();
    Layout->RecoverVideoFrames();
    EXPECT_EQ(Video(frame).GetTextureHandle(), 0u);
    EXPECT_TRUE(Draw().empty());

    // Opening gives a texture handle but nothing to draw before an update;
    // closing frees the handle.
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    const uint32 handle = Video(frame).GetTextureHandle();
    EXPECT_NE(Engine->GetTextureObject(handle), nullptr);
    EXPECT_TRUE(Draw().empty());
    Layout->CloseVideo(frame);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), -1);
    EXPECT_EQ(Engine->GetTextureObject(handle), nullptr);
    EXPECT_EQ(Layout->UpdateVideo(frame), 2);

    // Opening over an open movie starts the new one afresh.
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    Clock.Now = 200;
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), 5);
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), 1);
    EXPECT_FALSE(Video(frame).IsPictureReady());
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
}

TEST_F(VideoFrameTest, DrawsThePictureOverItsRectangleInWhite)
{
    const uint32 frame = MakeFrame();
    Layout->SetColor(frame, 0x80FF0000u); // does not tint movies
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    ASSERT_EQ(Layout->UpdateVideo(frame), 1);
    const auto draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    const Platform::GDeviceCall& call = *draws[0];
    EXPECT_EQ(call.Args[0], D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(call.Args[1], 2);
    ASSERT_EQ(call.Data.size(), 4 * sizeof(GVertex2D));
    const float xs[4] = {9.5f, 9.5f, 209.5f, 209.5f};
    const float ys[4] = {19.5f, 119.5f, 19.5f, 119.5f};
    const float us[4] = {0, 0, 1, 1};
    const float vs[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
    {
        const GVertex2D v = VertexAt(call, i);
        EXPECT_EQ(v.X, xs[i]);
        EXPECT_EQ(v.Y, ys[i]);
        EXPECT_EQ(v.Color, 0xFFFFFFFFu);
        EXPECT_EQ(v.U, us[i]);
        EXPECT_EQ(v.V, vs[i]);
    }
    // The movie's texture is bound to stage 0 for the draw.
    const GBaseTexture* texture = Engine->GetTextureObject(Video(frame).GetTextureHandle());
    ASSERT_NE(texture, nullptr);
    int64 bound = -1;
    for (const Platform::GDeviceCall* call : Recording->Named("SetTexture"))
        if (call->Args[0] == 0)
            bound = call->Args[1];
    EXPECT_EQ(bound, int64(texture->Texture));
}

TEST_F(VideoFrameTest, AfterADeviceResetNothingIsDrawnUntilTheNextUpdate)
{
    const uint32 frame = MakeFrame();
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/test.bik"));
    ASSERT_EQ(Layout->UpdateVideo(frame), 1);
    const uint32 handle = Video(frame).GetTextureHandle();
    ASSERT_EQ(Draw().size(), 1u);

    Layout->ReleaseVideoFrames();
    // The handle stays reserved, empty; nothing is drawn.
    EXPECT_EQ(Video(frame).GetTextureHandle(), handle);
    EXPECT_EQ(Engine->GetTextureObject(handle), nullptr);
    EXPECT_TRUE(Draw().empty());
    Layout->RecoverVideoFrames();
    EXPECT_NE(Engine->GetTextureObject(handle), nullptr);
    EXPECT_TRUE(Draw().empty());

    // The engine's reset goes through the same hooks; a movie texture left
    // in the device would make the reset fail and stop the program.
    EXPECT_TRUE(Engine->ResetDevice());
    EXPECT_NE(Engine->GetTextureObject(handle), nullptr);
    EXPECT_TRUE(Draw().empty());
    Clock.Now = 80;
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    EXPECT_EQ(Video(frame).GetTextureHandle(), handle);
    EXPECT_EQ(Draw().size(), 1u);

    // An update without the recovery makes the texture itself.
    Layout->ReleaseVideoFrames();
    Clock.Now = 120;
    EXPECT_EQ(Layout->UpdateVideo(frame), 1);
    EXPECT_EQ(Video(frame).GetTextureHandle(), handle);
    EXPECT_EQ(Draw().size(), 1u);
}

TEST_F(VideoFrameTest, MoviesInsideArchivesPlay)
{
    GPackWriter writer;
    writer.AddFile("movies/packed.bik", Movie(Platform::GMovieSpec{8, 6, 10, 25, 1, 0}),
                   GPackWriter::Storage::Stored);
    writer.AddFile("movies/squeezed.bik", Movie(Platform::GMovieSpec{8, 6, 10, 25, 1, 0}),
                   GPackWriter::Storage::Compressed);
    std::string error;
    ASSERT_TRUE(writer.WriteFile(Dir / "qzr.pak", error)) << error;
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>((Dir / "qzr.pak").c_str()));
    GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
    for (const char* name : {"Movies\\Packed.bik", "movies/squeezed.bik"})
    {
        float length = 0;
        EXPECT_TRUE(Layout->CanPlayVideo(name, length)) << name;
        EXPECT_FLOAT_EQ(length, 0.4f);
        const uint32 frame = MakeFrame();
        Clock.Now = 0;
        ASSERT_TRUE(Layout->OpenVideo(frame, name)) << name;
        std::vector<int> shown;
        for (uint32 t = 0; Layout->UpdateVideo(frame) != 2; t += 40)
        {
            if (shown.empty() || shown.back() != PictureInTexture(frame))
                shown.push_back(PictureInTexture(frame));
            Clock.Now = t;
        }
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << name;
    }
}

TEST_F(VideoFrameTest, CanPlayVideoAnswersForMoviesOnly)
{
    const std::vector<uint8> good = Movie(Platform::GMovieSpec{8, 6, 50, 30000, 1001, 0});
    PutFile("movies/ntsc.bik", good);
    PutFile("movies/cut.bik", std::vector<uint8>(good.begin(), good.begin() + 200));
    PutFile("movies/text.bik", std::vector<uint8>(300, 'x'));
    struct Case
    {
        const char* Name;
        bool Plays;
        float Length;
    };
    // The divisor is not applied: 50 / 30000 seconds.
    const Case cases[] = {{"movies/test.bik", true, 4.0f}, {"movies/ntsc.bik", true, 50.0f / 30000.0f},
                          {"movies/missing.bik", false, 0.0f}, {"movies/cut.bik", false, 0.0f},
                          {"movies/text.bik", false, 0.0f}, {"", false, 0.0f}};
    for (const Case& c : cases)
    {
        float length = -1.0f;
        EXPECT_EQ(Layout->CanPlayVideo(c.Name, length), c.Plays) << c.Name;
        EXPECT_FLOAT_EQ(length, c.Length) << c.Name;
    }
}

TEST_F(VideoFrameTest, DamagedMoviesAreRefusedOrEndWithAMessage)
{
    const std::vector<uint8> good = Movie(Platform::GMovieSpec{32, 24, 40, 25, 1, 0});
    PutFile("movies/head.bik", std::vector<uint8>(good.begin(), good.begin() + 100));
    PutFile("movies/garbage.bik", std::vector<uint8>(5000, 0xA7));
    PutFile("movies/half.bik", std::vector<uint8>(good.begin(), good.begin() + good.size() / 2));
    const uint32 frame = MakeFrame();
    for (const char* name : {"movies/head.bik", "movies/garbage.bik", "movies/missing.bik"})
    {
        EXPECT_FALSE(Layout->OpenVideo(frame, name)) << name;
        EXPECT_NE(Log().find(std::string("BinkOpen(") + name + ") failed."), std::string::npos) << name;
        EXPECT_EQ(Layout->GetVideoFrameNumber(frame), -1);
        EXPECT_EQ(Layout->UpdateVideo(frame), 2);
    }

    // Cut in the middle: plays what is there, then ends as if finished.
    Clock.Now = 0;
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/half.bik"));
    int updates = 0;
    int last = -1;
    for (uint32 t = 0; Layout->UpdateVideo(frame) != 2 && updates < 100; t += 40, ++updates)
    {
        last = PictureInTexture(frame);
        Clock.Now = t;
    }
    EXPECT_GT(last, 5) << Log();
    EXPECT_LT(last, 39);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), -1);
    EXPECT_EQ(Video(frame).GetTextureHandle(), 0u);
    EXPECT_NE(Log().find("Movie movies/half.bik ends early: "), std::string::npos) << Log();
}

namespace
{
// The video frame with a sound system whose WAV recorder the test mixes
// pass by pass, the mixer's clock moved with the video clock.
class VideoSoundTest : public VideoFrameTest
{
protected:
    static constexpr int kRecorderRate = 44100;

    void SetUp() override
    {
        VideoFrameTest::SetUp();
        Sound = new GSoundSys();
        Sound->SetOutputFormat(GSoundSys::DeviceWavRecorder, 2);
        Mixer = std::make_unique<GSoundMixer>(*Sound);
        ASSERT_TRUE(Mixer->Pass());
        GVideoFrame::SetSoundSystem(Sound);
    }
    void TearDown() override
    {
        // The frames give their tracks back before the sound system goes.
        for (uint32 frame : Frames)
            Layout->DestroyFrame(frame);
        GVideoFrame::SetSoundSystem(nullptr);
        Mixer.reset();
        Sound->Release();
        VideoFrameTest::TearDown();
    }
    uint32 MakeSoundFrame()
    {
        Frames.push_back(MakeFrame());
        return Frames.back();
    }
    // Moves the video clock by `ms` in steps of 20 ms (or holds it), each
    // step updating the frame and mixing 20 ms; the samples heard (left
    // channel).
    std::vector<double> Play(uint32 frame, int ms, bool clockRuns = true)
    {
        Sound->Record2("heard.wav");
        for (int t = 0; t < ms; t += 20)
        {
            if (clockRuns)
                Clock.Now += 20;
            Layout->UpdateVideo(frame);
            Sound->AdvanceTime(20000);
            EXPECT_TRUE(Mixer->Pass());
        }
        Sound->Record2(nullptr);
        const std::string bytes = ReadWholeFile(Dir / "heard.wav");
        std::vector<double> left;
        for (size_t at = 44; at + 3 < bytes.size(); at += 4)
            left.push_back(double(int16(LoadU16(reinterpret_cast<const uint8*>(bytes.data()) + at))));
        return left;
    }

    GSoundSys* Sound = nullptr;
    std::unique_ptr<GSoundMixer> Mixer;
    std::vector<uint32> Frames;
};

// The strength of one frequency in the samples (Goertzel), as the
// amplitude of a sine that would give it.
double ToneLevel(const std::vector<double>& samples, double hz, double rate)
{
    if (samples.empty())
        return 0.0;
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double sample : samples)
    {
        const double s0 = sample + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

std::vector<double> Tail(const std::vector<double>& samples, double fraction)
{
    return std::vector<double>(samples.end() - std::ptrdiff_t(double(samples.size()) * fraction), samples.end());
}

// A movie whose track is 500 Hz for its first second and 1,250 Hz for its
// second: what is heard is the tone of the clock's second; the track waits
// while the clock stands and follows its jumps.
TEST_F(VideoSoundTest, TheSoundTrackPlaysItsTonesInStepWithTheClock)
{
    constexpr int kRate = 22050;
    std::vector<int16> track(size_t(kRate) * 2);
    for (size_t i = 0; i < track.size(); ++i)
        track[i] = int16(10000.0 * std::sin(2.0 * M_PI * (i < size_t(kRate) ? 500.0 : 1250.0) * double(i) / kRate));
    PutMovie("movies/tones.bik", Platform::GMovieSpec{8, 6, 50, 25, 1, kRate}, track);
    const uint32 frame = MakeSoundFrame();
    Clock.Now = 0;
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/tones.bik"));
    EXPECT_TRUE(Video(frame).GetSoundTrack().IsNone()) << "nothing plays before the first picture";
    const auto low = [](const std::vector<double>& heard) { return ToneLevel(heard, 500.0, kRecorderRate); };
    const auto high = [](const std::vector<double>& heard) { return ToneLevel(heard, 1250.0, kRecorderRate); };

    // The first half second: the first tone, loud, and not the second.
    const std::vector<double> start = Play(frame, 500);
    ASSERT_FALSE(Video(frame).GetSoundTrack().IsNone());
    EXPECT_GT(low(start), 1000.0);
    EXPECT_LT(high(start), low(start) / 20.0);

    // The clock stands: after the slack the track is silent, and it has
    // not moved on.
    const std::vector<double> held = Play(frame, 400, false);
    EXPECT_LT(low(Tail(held, 0.5)), 50.0);
    EXPECT_NEAR(Sound->GetSoundParam(Video(frame).GetSoundTrack()), kRate / 2, kRate / 10);

    // Running again: the first tone again, still in the first second.
    const std::vector<double> resumed = Play(frame, 200);
    EXPECT_GT(low(Tail(resumed, 0.5)), 1000.0);

    // A jump into the second second: the second tone, right away.
    Clock.Now += 600; // 1.3 s into the movie
    const std::vector<double> jumped = Play(frame, 300);
    EXPECT_GT(high(jumped), 1000.0);
    EXPECT_LT(low(Tail(jumped, 0.8)), high(jumped) / 20.0);
    EXPECT_NEAR(Sound->GetSoundParam(Video(frame).GetSoundTrack()), kRate * 1.6, kRate / 10);

    // The movie's end ends its track.
    Play(frame, 600);
    EXPECT_EQ(Layout->UpdateVideo(frame), GVideoFrame::Closed);
    EXPECT_TRUE(Video(frame).GetSoundTrack().IsNone());
    EXPECT_LT(ToneLevel(Play(frame, 200), 1250.0, kRecorderRate), 50.0);
}

// A movie without a sound track plays its pictures to the end in silence.
TEST_F(VideoSoundTest, AMovieWithoutSoundPlaysSilently)
{
    PutMovie("movies/mute.bik", Platform::GMovieSpec{8, 6, 25, 25, 1, 0});
    const uint32 frame = MakeSoundFrame();
    Clock.Now = 0;
    ASSERT_TRUE(Layout->OpenVideo(frame, "movies/mute.bik"));
    const std::vector<double> heard = Play(frame, 500);
    EXPECT_TRUE(Video(frame).GetSoundTrack().IsNone());
    EXPECT_EQ(PictureInTexture(frame), 11) << "the picture of the clock's step before";
    double loudest = 0.0;
    for (double sample : heard)
        loudest = std::max(loudest, std::abs(sample));
    EXPECT_EQ(loudest, 0.0);
    Play(frame, 500);
    EXPECT_EQ(Layout->GetVideoFrameNumber(frame), -1) << "played to its end";
}
} // namespace
