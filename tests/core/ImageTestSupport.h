#pragma once
// Small helpers shared by the image, DXT and TGA tests.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/imagelib/Image.h"
#include "core/io/Stream.h"

// Reads and writes a 32-bit pixel of a 32-bit image.
inline uint32 GetPixel32(const GImage& image, int32 x, int32 y)
{
    uint32 v;
    std::memcpy(&v, image.Data + int64(y) * image.Pitch + int64(x) * 4, 4);
    return v;
}

inline void SetPixel32(GImage& image, int32 x, int32 y, uint32 v)
{
    std::memcpy(image.Data + int64(y) * image.Pitch + int64(x) * 4, &v, 4);
}

// A 32-bit image filled from a function of (x, y).
inline void MakeImage32(GImage& image, GPixelFormat format, int32 width, int32 height,
                        const std::function<uint32(int32, int32)>& pixel)
{
    image.Create(format, width, height);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            SetPixel32(image, x, y, pixel(x, y));
}

inline uint32 Argb(uint32 a, uint32 r, uint32 g, uint32 b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

inline std::vector<uint8> Bytes(const uint8* p, size_t n)
{
    return std::vector<uint8>(p, p + n);
}

// A read-only stream over bytes held by the test, failing as the file
// streams do on a short read.
class GTestMemoryStream : public GStream
{
public:
    explicit GTestMemoryStream(std::string bytes) : Bytes_(std::move(bytes)) {}

    void Read(void* buffer, uint32 count) override
    {
        const uint32 got = ReadSome(buffer, count);
        if (got != count)
            throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(count), int(got));
    }
    uint32 ReadSome(void* buffer, uint32 count) override
    {
        const size_t left = Bytes_.size() - Position_;
        const size_t n = count < left ? count : left;
        std::memcpy(buffer, Bytes_.data() + Position_, n);
        Position_ += n;
        ReadTotal += n;
        return uint32(n);
    }
    void Write(const void*, uint32) override { throw GError("read-only"); }
    uint64 Seek(int64 offset, int origin) override
    {
        const int64 base = origin == 0 ? 0 : origin == 1 ? int64(Position_) : int64(Bytes_.size());
        const int64 target = base + offset;
        if (target < 0 || target > int64(Bytes_.size()))
            throw GError("Seek failed");
        Position_ = size_t(target);
        return Position_;
    }

    size_t ReadTotal = 0;

private:
    std::string Bytes_;
    size_t Position_ = 0;
};

inline void PutU32(std::string& out, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}
