#include "tools/movies/MovieMaker.h"

#include <filesystem>
#include <fstream>

uint32 MoviePatternPixel(uint32 index, uint32 x, uint32 y, uint32 width, uint32 height)
{
    const uint32 green = width > 1 ? x * 255 / (width - 1) : 0;
    const uint32 blue = height > 1 ? y * 255 / (height - 1) : 0;
    return (index & 0xFF) << 16 | green << 8 | blue;
}

bool MakePatternMovie(const Platform::GMovieSpec& spec, std::vector<uint8>& bytes, std::string* failure)
{
    const auto paint = [&spec](uint32 index, uint32* pixels)
    {
        for (uint32 y = 0; y < spec.Height; ++y)
            for (uint32 x = 0; x < spec.Width; ++x)
                pixels[size_t(y) * spec.Width + x] = MoviePatternPixel(index, x, y, spec.Width, spec.Height);
    };
    return Platform::EncodeMovie(spec, paint, bytes, failure);
}

bool WritePatternMovie(const Platform::GMovieSpec& spec, const std::string& path, std::string* failure)
{
    std::vector<uint8> bytes;
    if (!MakePatternMovie(spec, bytes, failure))
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
    {
        if (failure != nullptr)
            *failure = "cannot write " + path;
        return false;
    }
    return true;
}
