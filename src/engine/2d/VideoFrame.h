#pragma once
// The video frame (frame kind 7): plays a movie into a dynamic texture and
// draws the current picture over its rectangle. The caller opens a movie,
// calls UpdateVideo once per rendered frame and closes it; the frame keeps
// the movie in step with the video clock, jumps over pictures when it falls
// behind, holds the picture while the clock stands still, and closes the
// movie by itself after the last picture. A movie plays once: callers loop
// by opening it again when UpdateVideo answers 2.
//
// Movies are read through the file system (so movies inside archives
// play). A movie that cannot be opened is logged and refused; one that
// turns out damaged or truncated while playing ends with a logged message,
// as if it had reached its end.
//
// A movie's sound track plays through the sound system from its first
// picture on, held to the video clock: it is moved to the clock's place
// when it falls behind or runs ahead by more than a tenth of a second, and
// it stands while the clock stands. A track that cannot be decoded leaves
// the movie silent (logged); a movie without one plays as before.

#include <memory>

#include "core/io/Stream.h"
#include "core/templates/BaseString.h"
#include "engine/2d/Layout.h"
#include "engine/sound/SoundSys.h"
#include "platform/DeviceTypes.h"

namespace Platform
{
class GMovie;
class GMovieSource;
} // namespace Platform

// The clock movies follow: milliseconds that stand still while the clock is
// stopped. The default reads the process's video timer; tests give their own.
class GIVideoClock
{
public:
    virtual void StartTime() = 0;
    virtual uint32 GetTimeMs() = 0;

protected:
    ~GIVideoClock() = default;
};

class GVideoFrame : public GFrame
{
public:
    // Answers of UpdateVideo.
    enum : int
    {
        NoNewPicture = 0,
        NewPicture = 1,
        Closed = 2, // no movie, or it ended and is now closed
    };

    GVideoFrame();
    ~GVideoFrame() override;

    // Starts the video clock and opens the movie; false (logged "BinkOpen(%s)
    // failed." at level 0) when it is missing or not a movie. A movie still
    // open is closed first.
    bool OpenVideo(const char* name);
    // NoNewPicture, NewPicture or Closed (see above).
    int UpdateVideo();
    // Closes the movie, frees the texture and its handle and the stream;
    // safe without a movie.
    void CloseVideo();
    // The movie's current frame number (from 1), -1 without a movie.
    int GetFrameNumber() const;

    // Around a device reset: the texture is released (its handle kept) and
    // made again at the movie's size; nothing is drawn until the next update
    // has copied a picture.
    void ReleaseDynamicResources() override;
    void RecoverDynamicResources() override;

    // One quad over the frame's rectangle with the picture, white corners
    // (the frame's colour does not tint movies); nothing without a picture.
    void Render(GPlacement& q) override;

    uint32 GetTextureHandle() const { return TextureHandle; }
    bool IsPictureReady() const { return PictureReady; }

    // Whether the file is a movie we can play, with its length in seconds
    // (frames / frame rate, the divisor not applied); false for a missing
    // file or one that is not a movie.
    static bool CanPlayVideo(const char* name, float& length);

    // The clock every video frame follows; null restores the video timer.
    static void SetClock(GIVideoClock* clock);
    // The sound system movies play their sound through; null restores the
    // engine's own (none when the engine runs without sound).
    static void SetSoundSystem(GISoundSys* sound);
    // The volume channel of movies' sound tracks.
    static constexpr int kSoundChannel = 3;

    // The playing sound track, none without one or before the first
    // picture.
    GSoundHandle GetSoundTrack() const { return SoundTrack; }

private:
    void CreateTexture();
    void OpenSoundTrack();
    // Starts the track with the first picture and keeps it at the clock.
    void FollowClock(uint32 elapsedMs);
    void CloseSoundTrack();

    std::unique_ptr<Platform::GMovie> Movie;
    Platform::GTextureHandle Texture = 0;
    uint32 TextureHandle = 0;
    bool PictureReady = false;
    std::unique_ptr<GStream> Stream;
    std::unique_ptr<Platform::GMovieSource> Source;
    uint32 StartTime = 0;
    GBaseString<char> Name;
    GISoundSys* Sound = nullptr; // the system the track was made in
    GSoundPrototypeHandle SoundSamples{};
    GSoundHandle SoundTrack{};
    uint32 SoundRate = 0;
    bool SoundHeld = false;
};
G_TYPE_NAME(GVideoFrame, "class GVideoFrame")
