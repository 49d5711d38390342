/*
 * Paints a numbered colour pattern, hands it to the platform's movie encoder, and makes two kinds
 * of sound to go with such movies. The in-memory maker supplies the encoder with a callback that
 * fills one picture at a time; the file writer runs that maker first and touches the disk once
 * encoding has succeeded. The sound makers work apart from the encoder, taking just the length and
 * sample rate from the same spec, and return nothing when either rate is zero.
 */
#include "tools/movies/MovieMaker.h"

#include <cmath>
#include <filesystem>
#include <fstream>

uint32 MoviePatternPixel(uint32 index, uint32 x, uint32 y, uint32 width, uint32 height)
{
    // Dividing by width - 1 lets the last column reach 255: at width 200, x = 100 gives 128 and x
    // = 199 gives 255. A single column would divide by zero, so it gets 0.
    const uint32 green = width > 1 ? x * 255 / (width - 1) : 0;
    const uint32 blue = height > 1 ? y * 255 / (height - 1) : 0;
    return (index & 0xFF) << 16 | green << 8 | blue;
}

bool MakePatternMovie(const Platform::GMovieSpec& spec, std::vector<uint8>& bytes, std::string* failure,
                      const std::vector<int16>& sound)
{
    const auto paint = [&spec](uint32 index, uint32* pixels)
    {
        for (uint32 y = 0; y < spec.Height; ++y)
            for (uint32 x = 0; x < spec.Width; ++x)
                pixels[size_t(y) * spec.Width + x] = MoviePatternPixel(index, x, y, spec.Width, spec.Height);
    };
    return Platform::EncodeMovie(spec, paint, bytes, failure, sound);
}

bool WritePatternMovie(const Platform::GMovieSpec& spec, const std::string& path, std::string* failure,
                       const std::vector<int16>& sound)
{
    std::vector<uint8> bytes;
    if (!MakePatternMovie(spec, bytes, failure, sound))
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // A failed open or write leaves the stream in error, and closing first brings out errors from
    // the final flush. A folder that could not be made shows up here too, as its own error code is
    // not looked at.
    if (!out)
    {
        if (failure != nullptr)
            *failure = "cannot write " + path;
        return false;
    }
    return true;
}

std::vector<int16> TVClipSound(const Platform::GMovieSpec& spec)
{
    if (spec.AudioRate == 0 || spec.FrameRate == 0)
        return {};
    // 75 pictures at 25 / 1 a second last 3 seconds, which at 11025 Hz makes 33075 samples.
    const double seconds = double(spec.Frames) * double(spec.FrameRateDivisor) / double(spec.FrameRate);
    std::vector<int16> samples(size_t(seconds * double(spec.AudioRate)), 0);
    constexpr double kPi = 3.14159265358979323846;
    uint32 noise = 0x2545F491u;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / double(spec.AudioRate);
        noise = noise * 1664525u + 1013904223u;
        // The top 15 bits, 0..32767, become a value from -1 to just under 1.
        const double hiss = double(int32(noise >> 17) - 16384) / 16384.0;
        const double breath = 0.6 + 0.4 * std::sin(2.0 * kPi * 1.5 * t);
        const double drone = std::sin(2.0 * kPi * 55.0 * t) + 0.5 * std::sin(2.0 * kPi * 110.0 * t);
        const double fade = std::fmin(1.0, std::fmin(t, seconds - t) / 0.2);
        // The peak is 3000 + 5000 * 1.5 = 10500, well inside int16.
        samples[i] = int16(std::lround(fade * (3000.0 * breath * hiss + 5000.0 * drone)));
    }
    return samples;
}

std::vector<int16> MovieCue(const Platform::GMovieSpec& spec)
{
    if (spec.AudioRate == 0 || spec.FrameRate == 0)
        return {};
    const double seconds = double(spec.Frames) * double(spec.FrameRateDivisor) / double(spec.FrameRate);
    std::vector<int16> samples(size_t(seconds * double(spec.AudioRate)), 0);
    constexpr double kPi = 3.14159265358979323846;
    // A major chord over its root an octave down, each note a soft organ
    // tone (two harmonics) entering a quarter of the cue after the last.
    const double notes[4] = {110.0, 220.0, 277.2, 329.6};
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / double(spec.AudioRate);
        double wave = 0.0;
        for (int n = 0; n < 4; ++n)
        {
            // In a 3 second cue the notes enter at 0, 0.45, 0.9 and 1.35 seconds.
            const double entry = seconds * 0.15 * n;
            if (t < entry)
                continue;
            const double rise = std::fmin(1.0, (t - entry) / 0.3);
            wave += rise * (std::sin(2.0 * kPi * notes[n] * t) + 0.3 * std::sin(4.0 * kPi * notes[n] * t));
        }
        const double fade = std::fmin(1.0, (seconds - t) / (0.25 * seconds));
        // Four notes of at most 1.3 each, times 3500, stay below 18200, so int16 cannot overflow.
        samples[i] = int16(std::lround(fade * wave * 3500.0));
    }
    return samples;
}
