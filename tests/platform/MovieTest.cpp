// Movies through FFmpeg: our own lossless movies decode to the painted
// colours and their sound tracks to the samples given; stepping, jumping and the wait follow the clock; damaged, cut
// and foreign data is refused or ends the movie without harm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Movie.h"
#include "tools/movies/MovieMaker.h"

namespace
{
using Platform::GMovie;
using Platform::GMovieSpec;

// A movie in memory that can be made to fail its reads.
class MemorySource : public Platform::GMovieSource
{
public:
    explicit MemorySource(std::vector<uint8> bytes) : Bytes(std::move(bytes)) {}

    int64 Read(void* buffer, uint32 count) override
    {
        if (FailReadsFrom >= 0 && int64(Position) >= FailReadsFrom)
            return -1;
        const size_t n = Position < Bytes.size() ? std::min<size_t>(count, Bytes.size() - Position) : 0;
        if (n > 0)
            std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return int64(n);
    }
    int64 Seek(int64 offset, int origin) override
    {
        const int64 base = origin == 1 ? int64(Position) : origin == 2 ? int64(Bytes.size()) : 0;
        if (base + offset < 0)
            return -1;
        Position = size_t(base + offset);
        return int64(Position);
    }
    int64 GetSize() override { return int64(Bytes.size()); }

    std::vector<uint8> Bytes;
    size_t Position = 0;
    int64 FailReadsFrom = -1;
};

std::vector<uint8> MakeMovie(const GMovieSpec& spec)
{
    std::vector<uint8> bytes;
    std::string failure;
    EXPECT_TRUE(MakePatternMovie(spec, bytes, &failure)) << failure;
    return bytes;
}

// The picture as 0x00RRGGBB values (the copy's X byte dropped).
std::vector<uint32> Picture(const GMovie& movie)
{
    const Platform::GMovieHeader& header = movie.GetHeader();
    const uint32 pitch = header.Width * 4 + 12; // a pitch wider than a row
    std::vector<uint8> bytes(size_t(pitch) * header.Height, 0xEE);
    EXPECT_TRUE(movie.CopyToBuffer(bytes.data(), pitch));
    std::vector<uint32> pixels;
    for (uint32 y = 0; y < header.Height; ++y)
        for (uint32 x = 0; x < header.Width; ++x)
        {
            const uint8* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            pixels.push_back(uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0]);
        }
    // The bytes beyond each row stay untouched.
    for (uint32 y = 0; y < header.Height; ++y)
        EXPECT_EQ(bytes[size_t(y) * pitch + header.Width * 4], 0xEE) << "row " << y;
    return pixels;
}

std::vector<uint32> Pattern(uint32 index, uint32 width, uint32 height)
{
    std::vector<uint32> pixels;
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x)
            pixels.push_back(MoviePatternPixel(index, x, y, width, height));
    return pixels;
}
} // namespace

TEST(Movie, HeaderAndEveryPictureComeBackExactly)
{
    const GMovieSpec spec{12, 10, 6, 30000, 1001, 8000};
    MemorySource source(MakeMovie(spec));
    std::string failure;
    std::unique_ptr<GMovie> movie = GMovie::Open(source, &failure);
    ASSERT_NE(movie, nullptr) << failure;
    const Platform::GMovieHeader& header = movie->GetHeader();
    EXPECT_EQ(header.Width, 12u);
    EXPECT_EQ(header.Height, 10u);
    EXPECT_EQ(header.Frames, 6u);
    EXPECT_EQ(header.FrameRate, 30000u);
    EXPECT_EQ(header.FrameRateDivisor, 1001u);
    EXPECT_EQ(movie->GetCurrentFrame(), 1u);
    // Nothing to copy before the first picture is decoded.
    std::vector<uint8> buffer(12 * 10 * 4);
    EXPECT_FALSE(movie->CopyToBuffer(buffer.data(), 48));
    for (uint32 frame = 1; frame <= 6; ++frame)
    {
        ASSERT_TRUE(movie->DoFrame()) << movie->GetError();
        EXPECT_EQ(Picture(*movie), Pattern(frame - 1, 12, 10)) << "frame " << frame;
        movie->NextFrame();
    }
    // The last frame stays current.
    EXPECT_EQ(movie->GetCurrentFrame(), 6u);
    // A pitch narrower than a row is refused.
    EXPECT_FALSE(movie->CopyToBuffer(buffer.data(), 44));
}

TEST(Movie, JumpsSkipForwardAndBackAndClampToTheMovie)
{
    const GMovieSpec spec{8, 8, 20, 25, 1, 0};
    MemorySource source(MakeMovie(spec));
    std::unique_ptr<GMovie> movie = GMovie::Open(source, nullptr);
    ASSERT_NE(movie, nullptr);
    struct Case
    {
        uint32 Goto;
        uint32 Shown;
    };
    const Case cases[] = {{7, 7}, {3, 3}, {3, 3}, {0, 1}, {19, 19}, {500, 20}, {2, 2}};
    for (const Case& c : cases)
    {
        movie->Goto(c.Goto);
        EXPECT_EQ(movie->GetCurrentFrame(), c.Shown);
        ASSERT_TRUE(movie->DoFrame()) << movie->GetError();
        EXPECT_EQ(Picture(*movie), Pattern(c.Shown - 1, 8, 8)) << "goto " << c.Goto;
    }
}

TEST(Movie, FrameAtAndWaitFollowTheClock)
{
    // 25 pictures a second: frame f is asked for from f x 40 ms on.
    const GMovieSpec spec{8, 8, 100, 25, 1, 0};
    MemorySource source(MakeMovie(spec));
    std::unique_ptr<GMovie> movie = GMovie::Open(source, nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->FrameAt(0), 0u);
    EXPECT_EQ(movie->FrameAt(39), 0u);
    EXPECT_EQ(movie->FrameAt(200), 5u);
    EXPECT_EQ(movie->FrameAt(4000), 100u);
    EXPECT_EQ(movie->FrameAt(0xFFFFFFFFu), 107374182u); // no 32-bit overflow

    // Frame 1 is due at once; once shown it holds until frame 2 is asked for.
    EXPECT_FALSE(movie->Wait(0));
    ASSERT_TRUE(movie->DoFrame());
    EXPECT_TRUE(movie->Wait(0));
    EXPECT_TRUE(movie->Wait(79));
    EXPECT_FALSE(movie->Wait(80));
    // Frame 6, not shown yet, is due when frame 5 is asked for.
    movie->Goto(6);
    EXPECT_TRUE(movie->Wait(199));
    EXPECT_FALSE(movie->Wait(200));
}

TEST(Movie, ForeignCutAndEmptyDataIsRefused)
{
    const std::vector<uint8> good = MakeMovie(GMovieSpec{8, 8, 10, 25, 1, 0});
    std::vector<uint8> garbage(4096);
    uint32 seed = 12345;
    for (uint8& b : garbage)
    {
        seed = seed * 1103515245u + 12345u;
        b = uint8(seed >> 16);
    }
    // An HLS playlist would make a demuxer open the files it names.
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/etc/passwd\n#EXT-X-ENDLIST\n";
    const std::vector<std::vector<uint8>> refused = {
        {},
        garbage,
        std::vector<uint8>(good.begin(), good.begin() + 100),
        std::vector<uint8>(playlist.begin(), playlist.end()),
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        MemorySource source(refused[i]);
        std::string failure;
        EXPECT_EQ(GMovie::Open(source, &failure), nullptr) << "case " << i;
        EXPECT_FALSE(failure.empty()) << "case " << i;
    }
}

TEST(Movie, CutOrUnreadableDataEndsThePlayWithAReason)
{
    const std::vector<uint8> good = MakeMovie(GMovieSpec{16, 16, 40, 25, 1, 8000});
    MemorySource cut(std::vector<uint8>(good.begin(), good.begin() + good.size() / 2));
    MemorySource failing(good);
    failing.FailReadsFrom = int64(good.size() / 2);
    // Bytes changed inside a picture: caught by the pictures' checksums.
    std::vector<uint8> silent = MakeMovie(GMovieSpec{16, 16, 40, 25, 1, 0});
    for (size_t i = silent.size() / 2; i < silent.size() / 2 + 16; ++i)
        silent[i] ^= 0x5A;
    MemorySource damaged(silent);
    for (MemorySource* source : {&cut, &failing, &damaged})
    {
        std::unique_ptr<GMovie> movie = GMovie::Open(*source, nullptr);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetHeader().Frames, 40u);
        uint32 played = 0;
        while (movie->DoFrame())
        {
            EXPECT_EQ(Picture(*movie), Pattern(played, 16, 16));
            ++played;
            if (played == 40)
                break;
            movie->NextFrame();
        }
        EXPECT_GT(played, 0u);
        EXPECT_LT(played, 40u);
        EXPECT_FALSE(movie->GetError().empty());
        // A movie that failed stays failed and copies nothing.
        std::vector<uint8> buffer(16 * 16 * 4);
        EXPECT_FALSE(movie->DoFrame());
        EXPECT_FALSE(movie->CopyToBuffer(buffer.data(), 64));
    }
}

TEST(Movie, TheMakerRefusesAnEmptyMovie)
{
    std::vector<uint8> bytes;
    std::string failure;
    EXPECT_FALSE(MakePatternMovie(GMovieSpec{0, 8, 1, 25, 1, 0}, bytes, &failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(bytes.empty());
}

// The sound track comes back whole as the maker wrote it (16-bit PCM is
// kept exactly), filled with silence to the pictures' length, and the
// pictures still play from the first; a movie without a track says so and
// plays on.
TEST(Movie, TheSoundTrackComesBackWholeAndThePicturesStillPlay)
{
    struct Case
    {
        const char* Name;
        uint32 Rate;
        size_t Given; // samples of the track given to the maker
        bool Track;
    };
    const Case cases[] = {
        {"a full track", 8000, 8000, true},
        {"a short track", 11025, 3000, true},
        {"no track", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const GMovieSpec spec{8, 6, 25, 25, 1, c.Rate};
        std::vector<int16> track(c.Given);
        for (size_t i = 0; i < track.size(); ++i)
            track[i] = int16((int32(i) * 37) % 20001 - 10000);
        std::vector<uint8> bytes;
        std::string failure;
        ASSERT_TRUE(MakePatternMovie(spec, bytes, &failure, track)) << failure;
        MemorySource source(bytes);
        std::unique_ptr<GMovie> movie = GMovie::Open(source, &failure);
        ASSERT_NE(movie, nullptr) << failure;
        // A picture decoded first: the track is read from the start all
        // the same.
        ASSERT_TRUE(movie->DoFrame());
        Platform::GMovieSound sound;
        EXPECT_EQ(movie->ReadSoundTrack(sound, &failure), c.Track);
        if (c.Track)
        {
            EXPECT_EQ(sound.Rate, c.Rate);
            EXPECT_EQ(sound.Channels, 1u);
            // One second of pictures: a second of sound.
            ASSERT_EQ(sound.Samples.size(), size_t(c.Rate));
            EXPECT_TRUE(std::equal(track.begin(), track.end(), sound.Samples.begin()));
            EXPECT_TRUE(std::all_of(sound.Samples.begin() + std::ptrdiff_t(c.Given), sound.Samples.end(),
                                    [](int16 sample) { return sample == 0; }));
        }
        else
        {
            EXPECT_EQ(failure, "no sound track");
            EXPECT_TRUE(sound.Samples.empty());
        }
        EXPECT_TRUE(movie->GetError().empty());
        for (uint32 frame = 1; frame <= 25; frame += 8)
        {
            movie->Goto(frame);
            ASSERT_TRUE(movie->DoFrame()) << movie->GetError();
            EXPECT_EQ(Picture(*movie), Pattern(frame - 1, 8, 6)) << "frame " << frame;
        }
    }
}
