#pragma once
// Movies: the video library behind the video frame, backed by FFmpeg.
//
// A movie is read through a GMovieSource (the game's streams wrap
// themselves in one, so movies inside archives play) and presents itself
// the way the game drives it: a header (size, frame count, frame rate as a
// rate and a divisor), frames numbered from 1, a wait that says whether the
// next picture is due, decoding the current frame, copying it as 32-bit
// pixels, stepping and jumping.
//
// A movie file is outside data. Anything FFmpeg cannot read, a file without
// a picture stream, an unbounded size, or a picture that stops decoding half
// way is refused with a text (GetError): nothing here stops the program, and
// copies never leave the picture or the caller's buffer. A movie never makes
// FFmpeg open another file or address (playlists and references inside the
// data are refused).
//
// The sound track, when there is one, is decoded whole on request
// (ReadSoundTrack) as 16-bit samples, for the caller to play beside the
// pictures; pictures are decoded without it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace Platform
{
// Where the bytes of a movie come from.
class GMovieSource
{
public:
    virtual ~GMovieSource() = default;
    // Up to count bytes at the position; 0 at the end, -1 on a failure.
    virtual int64 Read(void* buffer, uint32 count) = 0;
    // origin 0 = start, 1 = current, 2 = end; the new position or -1.
    virtual int64 Seek(int64 offset, int origin) = 0;
    // The total size in bytes, -1 when unknown.
    virtual int64 GetSize() = 0;
};

// A movie's sound track: interleaved 16-bit samples, one or two channels
// (more are mixed down to one).
struct GMovieSound
{
    uint32 Rate = 0;
    uint32 Channels = 0;
    std::vector<int16> Samples;
};

struct GMovieHeader
{
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Frames = 0;
    // Pictures per second = FrameRate / FrameRateDivisor.
    uint32 FrameRate = 0;
    uint32 FrameRateDivisor = 1;
};

class GMovie
{
public:
    // Pictures larger than this on either side are refused.
    static constexpr uint32 MaxSide = 4096;

    virtual ~GMovie() = default;

    const GMovieHeader& GetHeader() const { return Header; }
    // The frame DoFrame decodes next, 1..Frames.
    uint32 GetCurrentFrame() const { return Current; }

    // The frame the clock asks for `elapsedMs` after the start of playback:
    // (FrameRate / FrameRateDivisor) x elapsed / 1000, the first division
    // truncating (the stepping rule of the video frame).
    uint32 FrameAt(uint32 elapsedMs) const;
    // True while the next picture is not due at `elapsedMs` since the start
    // of playback: before the current frame's time when it has not been
    // shown, or, when it is already the picture shown, until the clock asks
    // for a later frame (so a stopped clock holds the picture).
    bool Wait(uint32 elapsedMs) const;
    // Decodes the current frame (skipping the pictures between the last one
    // decoded and it without converting them). False with GetError set when
    // the data is damaged or ends early; the movie is then of no further use.
    bool DoFrame();
    // Copies the last decoded picture as X8R8G8B8 rows (B, G, R, X bytes)
    // into a buffer of at least `pitch` x Height bytes; nothing before a
    // DoFrame. The pitch must hold Width pixels.
    bool CopyToBuffer(void* buffer, uint32 pitch) const;
    // The next frame becomes current (the last one stays).
    void NextFrame();
    // The frame, clamped to 1..Frames, becomes current; the current frame
    // again keeps its picture.
    void Goto(uint32 frame);

    const std::string& GetError() const { return Error; }

    // Sound tracks longer than this are refused (they would be held whole).
    static constexpr uint32 MaxSoundSeconds = 600;
    // Decodes the whole sound track into `sound` and goes back to the
    // movie's start (call it before the pictures). False with `sound`
    // empty when there is no track we can decode, or a longer one than
    // MaxSoundSeconds (`failure` says which); a damaged sound packet only
    // leaves its samples out. A failed return to the start sets GetError.
    virtual bool ReadSoundTrack(GMovieSound& sound, std::string* failure) = 0;

    // The movie in the source, or null with `failure` saying why. The source
    // must outlive the movie.
    static std::unique_ptr<GMovie> Open(GMovieSource& source, std::string* failure);

protected:
    GMovie() = default;
    // Decodes pictures until the one numbered `frame` (1-based, counted
    // from the start) is held; false on damage.
    virtual bool DecodeThrough(uint32 frame) = 0;
    virtual bool ConvertPicture(void* buffer, uint32 pitch) const = 0;

    GMovieHeader Header;
    uint32 Current = 1;
    uint32 Shown = 0; // the frame whose picture DoFrame last made, 0 none
    std::string Error;
};

// What the movie maker writes.
struct GMovieSpec
{
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Frames = 0;
    uint32 FrameRate = 25;
    uint32 FrameRateDivisor = 1;
    // A sound track of this many samples per second, 0 for none.
    uint32 AudioRate = 0;
};

// Fills the picture of frame `index` (0-based): Width x Height pixels
// 0x00RRGGBB, rows of Width values.
using GMoviePainter = std::function<void(uint32 index, uint32* pixels)>;

// Encodes a movie without loss (every picture decodes back to the painted
// colours) into `bytes`; false with `failure` set when the encoder refuses.
// With an AudioRate its sound track is `sound` (mono samples at that rate),
// cut or filled with silence to the pictures' length; without samples it
// is a soft tone.
bool EncodeMovie(const GMovieSpec& spec, const GMoviePainter& painter, std::vector<uint8>& bytes,
                 std::string* failure, const std::vector<int16>& sound = {});
} // namespace Platform
