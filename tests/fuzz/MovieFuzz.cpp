// Fuzz target: the movie reader on a memory source. A movie FFmpeg cannot
// read is refused with a text; an opened one has a bounded size, reads its
// sound track whole or refuses it, and decodes, copies, steps and jumps without touching memory outside the picture or the
// buffer. A small first picture, encoded again by the movie maker, reads
// back to the same pixels.

#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Movie.h"

namespace
{
class MemorySource final : public Platform::GMovieSource
{
public:
    MemorySource(const uint8_t* data, size_t size) : Bytes(data, data + size) {}
    int64 Read(void* buffer, uint32 count) override
    {
        const size_t n = std::min<size_t>(count, Bytes.size() - Position);
        if (n > 0)
            std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return int64(n);
    }
    int64 Seek(int64 offset, int origin) override
    {
        const int64 base = origin == 0 ? 0 : origin == 1 ? int64(Position) : int64(Bytes.size());
        const int64 target = base + offset;
        if (target < 0 || target > int64(Bytes.size()))
            return -1;
        Position = size_t(target);
        return target;
    }
    int64 GetSize() override { return int64(Bytes.size()); }

private:
    std::vector<uint8_t> Bytes;
    size_t Position = 0;
};

// The first picture of a movie as 0x00RRGGBB values; false when it does not decode.
bool FirstPicture(Platform::GMovie& movie, std::vector<uint32>& pixels)
{
    const Platform::GMovieHeader& header = movie.GetHeader();
    if (!movie.DoFrame())
        return false;
    pixels.assign(size_t(header.Width) * header.Height, 0);
    FUZZ_CHECK(movie.CopyToBuffer(pixels.data(), header.Width * 4));
    for (uint32& pixel : pixels)
        pixel &= 0x00FFFFFFu;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    std::string failure;
    std::unique_ptr<Platform::GMovie> movie = Platform::GMovie::Open(source, &failure);
    if (movie == nullptr)
    {
        FUZZ_CHECK(!failure.empty());
        return 0;
    }
    const Platform::GMovieHeader header = movie->GetHeader();
    FUZZ_CHECK(header.Width > 0 && header.Height > 0);
    FUZZ_CHECK(header.Width <= Platform::GMovie::MaxSide && header.Height <= Platform::GMovie::MaxSide);
    FUZZ_CHECK(header.FrameRateDivisor > 0);
    // The sound track, whole or refused with a reason; the pictures are
    // read from the start after it.
    Platform::GMovieSound sound;
    if (movie->ReadSoundTrack(sound, &failure))
    {
        FUZZ_CHECK(sound.Rate > 0 && (sound.Channels == 1 || sound.Channels == 2));
        FUZZ_CHECK(!sound.Samples.empty() && sound.Samples.size() % sound.Channels == 0);
        FUZZ_CHECK(sound.Samples.size() <= size_t(sound.Rate) * sound.Channels * Platform::GMovie::MaxSoundSeconds);
    }
    else
    {
        FUZZ_CHECK(!failure.empty() && sound.Samples.empty());
        if (!movie->GetError().empty())
            return 0;
    }
    std::vector<uint32> first;
    if (!FirstPicture(*movie, first))
    {
        FUZZ_CHECK(!movie->GetError().empty());
        return 0;
    }
    // A wider pitch: rows land where asked and nothing beyond the buffer.
    std::vector<uint8> wide(size_t(header.Width * 4 + 8) * header.Height);
    FUZZ_CHECK(movie->CopyToBuffer(wide.data(), header.Width * 4 + 8));
    movie->Wait(0);
    movie->FrameAt(1000);
    for (int step = 0; step < 3 && movie->GetCurrentFrame() < header.Frames; ++step)
    {
        movie->NextFrame();
        if (!movie->DoFrame())
            break;
    }
    movie->Goto(header.Frames);
    movie->DoFrame();

    if (uint64(header.Width) * header.Height > 64 * 64)
        return 0;
    Platform::GMovieSpec spec;
    spec.Width = header.Width;
    spec.Height = header.Height;
    spec.Frames = 1;
    std::vector<uint8> encoded;
    if (!Platform::EncodeMovie(
            spec, [&](uint32, uint32* pixels) { std::copy(first.begin(), first.end(), pixels); }, encoded, nullptr))
        return 0;
    MemorySource again(encoded.data(), encoded.size());
    std::unique_ptr<Platform::GMovie> copy = Platform::GMovie::Open(again, &failure);
    FUZZ_CHECK(copy != nullptr);
    std::vector<uint32> decoded;
    FUZZ_CHECK(FirstPicture(*copy, decoded));
    FUZZ_CHECK(decoded == first);
    return 0;
}
