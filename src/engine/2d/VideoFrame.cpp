/*
 * Plays a movie file into a dynamic texture and steers its sound track by the same clock.
 * OpenVideo builds a chain of stream, source and movie, then the sound samples and the texture.
 * Repeated UpdateVideo calls decode the picture that is due, copy it to the texture and move to
 * the frame the clock asks for; Render draws the texture once PictureReady is set. Decoding errors
 * and the movie's end lead to CloseVideo, which takes the chain down from the movie to the stream.
 * The clock and the sound override are shared by all video frames.
 */
#include "engine/2d/VideoFrame.h"

#include "core/base/Logger.h"
#include "core/time/VideoTimer.h"
#include "core/io/FileSystem.h"
#include "engine/2d/FramePainter.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "platform/Movie.h"

namespace
{
constexpr const char* kVideoFrameSource = "2d/VideoFrame";

// The game's stream as the movie decoder reads it; a stream that throws
// answers a read or seek failure, which ends the movie.
class GStreamMovieSource final : public Platform::GMovieSource
{
public:
    explicit GStreamMovieSource(GStream& stream) : Stream(stream) {}

    int64 Read(void* buffer, uint32 count) override
    {
        try
        {
            return int64(Stream.ReadSome(buffer, count));
        }
        catch (const GError&)
        {
            return -1;
        }
    }

    int64 Seek(int64 offset, int origin) override
    {
        try
        {
            return int64(Stream.Seek(offset, origin));
        }
        catch (const GError&)
        {
            return -1;
        }
    }

    int64 GetSize() override
    {
        // The size is found by seeking to the end, so the old position is noted first and restored
        // afterwards; if any of the three seeks fails the answer is -1.
        const int64 position = Seek(0, GStream::SeekCurrent);
        const int64 size = Seek(0, GStream::SeekEnd);
        if (position < 0 || size < 0 || Seek(position, GStream::SeekStart) < 0)
            return -1;
        return size;
    }

private:
    GStream& Stream;
};

class GVideoTimerClock final : public GIVideoClock
{
public:
    void StartTime() override
    {
        if (GVideoTimerInstance != nullptr)
            GVideoTimerInstance->StartTime();
    }
    // Without the timer the time stays 0, and a movie then sees no time pass.
    uint32 GetTimeMs() override { return GVideoTimerInstance != nullptr ? GVideoTimerInstance->GetTimeMs() : 0; }
};

GVideoTimerClock VideoTimerClock;
GIVideoClock* Clock = &VideoTimerClock;
GISoundSys* SoundOverride = nullptr;

// A track this far from the clock's place (in seconds) is moved to it.
constexpr double kSoundSlack = 0.1;

// The location must be set before the panic that reports it. The function does not return, so
// callers go on without handling a failed result.
[[noreturn]] void DeviceFailure(int line, const char* function, const char* what, Platform::GResult result)
{
    GLogger::SetLocation(kVideoFrameSource, line, function);
    GLogger::Panic("%s: %s", what, Platform::ResultName(result));
}
} // namespace

GVideoFrame::GVideoFrame()
{
    Kind = KindVideo;
}

GVideoFrame::~GVideoFrame()
{
    CloseVideo();
}

void GVideoFrame::SetClock(GIVideoClock* clock)
{
    // Null brings back the default clock, so Clock is never null. A change also reaches movies
    // already open, whose StartTime was read from the earlier clock.
    Clock = clock != nullptr ? clock : &VideoTimerClock;
}

void GVideoFrame::SetSoundSystem(GISoundSys* sound)
{
    // Null returns to the engine's sound system. A movie already open keeps the system it took in
    // OpenSoundTrack.
    SoundOverride = sound;
}

bool GVideoFrame::OpenVideo(const char* name)
{
    // Callers close first; a second open would otherwise leave the first
    // movie's texture behind under a handle the new one needs.
    CloseVideo();
    Clock->StartTime();
    // Taken before the file is opened, so the time spent on opening counts as playing time and the
    // first update may already skip frames.
    StartTime = Clock->GetTimeMs();
    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(name, nullptr));
    if (stream == nullptr)
    {
        GLogger::Message(0, "BinkOpen(%s) failed.", name);
        return false;
    }
    // The source refers to the stream, and both live on the heap, so their addresses stay valid
    // when ownership moves to the members below. Until then locals own everything, and a failed
    // open leaves the frame closed.
    auto source = std::make_unique<GStreamMovieSource>(*stream);
    std::string failure;
    std::unique_ptr<Platform::GMovie> movie = Platform::GMovie::Open(*source, &failure);
    if (movie == nullptr)
    {
        GLogger::Message(0, "BinkOpen(%s) failed.", name);
        GLogger::Message(0, "%s: %s", name, failure.c_str());
        return false;
    }
    Stream = std::move(stream);
    Source = std::move(source);
    Movie = std::move(movie);
    Name = name;
    OpenSoundTrack();
    CreateTexture();
    PictureReady = false;
    return true;
}

void GVideoFrame::OpenSoundTrack()
{
    GISoundSys* sound = SoundOverride != nullptr ? SoundOverride : EngineInit::GetSoundSys();
    if (sound == nullptr)
        return;
    Platform::GMovieSound track;
    std::string failure;
    if (!Movie->ReadSoundTrack(track, &failure))
    {
        // A decoder error and an unusable track are logged, while a movie that simply has no track
        // passes quietly. That case is told by the text of the failure, which must stay the same
        // as the one the movie reader writes. In each case the movie plays on silently.
        if (!Movie->GetError().empty())
            GLogger::Message(0, "Movie %s: %s", Name.CStr(), Movie->GetError().c_str());
        else if (failure != "no sound track")
            GLogger::Message(1, "Movie %s plays without sound: %s", Name.CStr(), failure.c_str());
        return;
    }
    // Samples of all channels are counted together: 88,200 samples in 2 channels are 44,100 sound
    // frames.
    const int32 frames = int32(track.Samples.size() / track.Channels);
    SoundSamples =
        sound->CreateSoundPrototype(Name.CStr(), track.Samples.data(), frames, int32(track.Channels), int32(track.Rate));
    if (SoundSamples.IsNone())
        return;
    // Set only once the samples exist, so a null Sound tells FollowClock that there is nothing to
    // steer.
    Sound = sound;
    SoundRate = track.Rate;
}

void GVideoFrame::FollowClock(uint32 elapsedMs)
{
    if (Sound == nullptr || SoundSamples.IsNone())
        return;
    // The place in sound frames where the track should be: 2000 ms at 44,100 Hz give 88,200. The
    // product needs 64 bits, as it passes the 32-bit range after about 97 seconds at that rate.
    const int expected = int(uint64(elapsedMs) * SoundRate / 1000);
    if (SoundTrack.IsNone())
    {
        // Created on the first call, which UpdateVideo makes when the first picture is ready, and
        // given the clock's place so that sound and picture begin together.
        SoundTrack = Sound->CreateSound2D(SoundSamples, kSoundChannel, 1.0f, false, expected);
        SoundHeld = false;
        return;
    }
    // A track that has ended stays ended; the movie closes soon after.
    if (!Sound->IsSoundPlaying(SoundTrack))
        return;
    const int slack = int(kSoundSlack * SoundRate);
    // Positive when the track runs ahead. At 44,100 Hz the slack is 4410 frames: a track 1900
    // ahead is left alone, since each correction is a jump in the sound, while one 5900 ahead is
    // put back and paused.
    const int ahead = Sound->GetSoundParam(SoundTrack) - expected;
    if (ahead > slack)
    {
        // The clock stands (or went back): the track waits at its place.
        Sound->SetSoundParam(SoundTrack, expected);
        if (!SoundHeld)
            Sound->PauseSound(SoundTrack);
        SoundHeld = true;
        return;
    }
    if (ahead < -slack)
        Sound->SetSoundParam(SoundTrack, expected);
    // A held track waits at the place it was set to, so it falls behind as soon as the clock moves
    // again, and that resumes it. This is reached only if IsSoundPlaying also answers true for a
    // paused track.
    if (SoundHeld && ahead < 0)
    {
        Sound->ResumeSound(SoundTrack);
        SoundHeld = false;
    }
}

void GVideoFrame::CloseSoundTrack()
{
    if (Sound != nullptr)
    {
        if (!SoundTrack.IsNone())
        {
            // The playing sound goes before the samples it was made from. The handles are cleared
            // below, so a second call does nothing.
            Sound->StopSound(SoundTrack);
            Sound->ReleaseSound(SoundTrack);
        }
        if (!SoundSamples.IsNone())
            Sound->ReleaseSoundPrototype(SoundSamples);
    }
    Sound = nullptr;
    SoundTrack = GSoundHandle();
    SoundSamples = GSoundPrototypeHandle();
    SoundRate = 0;
    SoundHeld = false;
}

void GVideoFrame::CreateTexture()
{
    GEngine& engine = *GEngine::GetCurrent();
    const Platform::GMovieHeader& header = Movie->GetHeader();
    // A dynamic texture in the default pool can be rewritten for each picture but does not survive
    // a Direct3D 9 device reset, hence ReleaseDynamicResources and RecoverDynamicResources.
    const Platform::GResult result = engine.GetDevice()->CreateTexture(
        header.Width, header.Height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, Texture);
    if (!Platform::Succeeded(result))
        DeviceFailure(__LINE__, "GVideoFrame::CreateTexture", "CreateTexture failed", result);
    // A handle kept across a device reset is refilled; a new movie takes a
    // new one.
    engine.RegisterTexture(TextureHandle, TextureHandle, Texture, int(header.Width), int(header.Height),
                           GRenderBlock::AlphaNone);
}

int GVideoFrame::UpdateVideo()
{
    if (Movie == nullptr)
        return Closed;
    if (Texture == 0)
        CreateTexture();
    // Unsigned subtraction, so the elapsed time stays right when the millisecond counter wraps.
    const uint32 elapsed = Clock->GetTimeMs() - StartTime;
    // Until the first picture is in the texture the sound is not started. Later it is steered on
    // each call, also when no new picture is due.
    if (PictureReady)
        FollowClock(elapsed);
    if (Movie->Wait(elapsed))
        return NoNewPicture;
    if (!Movie->DoFrame())
    {
        GLogger::Message(0, "Movie %s ends early: %s", Name.CStr(), Movie->GetError().c_str());
        CloseVideo();
        return Closed;
    }
    Platform::GDevice& device = *GEngine::GetCurrent()->GetDevice();
    Platform::GLockedRect locked;
    // Discard gives up the old contents, so the copy has to fill the whole picture.
    const Platform::GResult result = device.LockRect(Texture, 0, locked, nullptr, D3DLOCK_DISCARD);
    if (!Platform::Succeeded(result))
        DeviceFailure(__LINE__, "GVideoFrame::UpdateVideo", "LockRect", result);
    const bool copied = Movie->CopyToBuffer(locked.Bits, uint32(locked.Pitch));
    // Unlocked before the result is looked at, because the failure path releases the texture.
    device.UnlockRect(Texture, 0);
    if (!copied)
    {
        GLogger::Message(0, "Movie %s ends early: %s", Name.CStr(), "a picture cannot be converted");
        CloseVideo();
        return Closed;
    }
    if (!PictureReady)
    {
        PictureReady = true;
        FollowClock(elapsed);
    }

    const Platform::GMovieHeader& header = Movie->GetHeader();
    const uint32 current = Movie->GetCurrentFrame();
    const uint32 target = Movie->FrameAt(elapsed);
    // After the last frame, or when the clock is past the end, the movie closes at once and the
    // caller gets Closed instead of NewPicture.
    if (current == header.Frames || target >= header.Frames)
    {
        CloseVideo();
        return Closed;
    }
    // Keeps pace with the clock: from frame 10 a target of 11 is the plain next step, while a
    // target of 14 jumps there and leaves out 11 to 13.
    if (target == current + 1)
        Movie->NextFrame();
    else
        Movie->Goto(target);
    return NewPicture;
}

void GVideoFrame::CloseVideo()
{
    CloseSoundTrack();
    // The movie reads through the source and the source through the stream, so they are released
    // in that order. Each step copes with an empty member, which lets the destructor and OpenVideo
    // call this with nothing open.
    Movie.reset();
    if (TextureHandle != 0)
    {
        // Frees the handle too, also when a device reset left it empty.
        if (GEngine* engine = GEngine::GetCurrent())
            engine->ReleaseTexture(TextureHandle);
        TextureHandle = 0;
    }
    if (Texture != 0)
    {
        if (GEngine* engine = GEngine::GetCurrent())
            engine->GetDevice()->Release(Texture);
        Texture = 0;
    }
    Source.reset();
    Stream.reset();
    PictureReady = false;
}

int GVideoFrame::GetFrameNumber() const
{
    return Movie != nullptr ? int(Movie->GetCurrentFrame()) : -1;
}

void GVideoFrame::ReleaseDynamicResources()
{
    if (TextureHandle == 0 || Texture == 0)
        return;
    GEngine& engine = *GEngine::GetCurrent();
    // Empties the handle but keeps it, so that CreateTexture can register the new texture under
    // the same number.
    engine.FreeTexture(TextureHandle);
    engine.GetDevice()->Release(Texture);
    Texture = 0;
    // The new texture will hold no picture, so Render draws nothing until UpdateVideo has filled
    // it.
    PictureReady = false;
}

void GVideoFrame::RecoverDynamicResources()
{
    if (Movie != nullptr && Texture == 0)
        CreateTexture();
}

void GVideoFrame::Render(GPlacement& q)
{
    if (TextureHandle == 0 || !PictureReady)
        return;
    GVertex2D corners[4];
    // The picture is stretched to the frame's size, whatever the movie's own size is.
    FramePainter::FrameQuad(corners, q, Width, Height, 0xFFFFFFFFu);
    FramePainter::Quad(corners, TextureHandle);
}

bool GVideoFrame::CanPlayVideo(const char* name, float& length)
{
    std::unique_ptr<GStream> stream(GetFileSystem().OpenRead(name, nullptr));
    if (stream == nullptr)
        return false;
    // Declared after the stream and before the movie, so the movie is destroyed first and its
    // source and stream outlast it.
    GStreamMovieSource source(*stream);
    std::unique_ptr<Platform::GMovie> movie = Platform::GMovie::Open(source, nullptr);
    if (movie == nullptr)
        return false;
    // In seconds: 300 frames at 30 per second give 10. On the failure paths above, length is left
    // as the caller set it.
    length = float(movie->GetHeader().Frames) / float(movie->GetHeader().FrameRate);
    return true;
}
