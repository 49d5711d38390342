/*
 * Writes finished images and sounds to disk for the content makers, and reports a failed write
 * through Fail.
 */
#include "tools/support/ContentFiles.h"

#include <cstdio>

#include "core/io/WaveHeader.h"

namespace ContentFiles
{
bool SaveImage(GImage& image, const std::string& name, const char* maker, std::string* failure)
{
    if (!image.SaveTGA(name.c_str(), maker))
        return Fail(failure, "cannot write " + name);
    return true;
}

bool WriteMonoWave(const std::string& name, const std::vector<int16>& samples, uint32 rate,
                   std::string* failure)
{
    const uint32 bytes = uint32(samples.size() * 2);
    std::vector<uint8> out(kWaveHeaderSize + bytes);
    StoreWaveHeader(out.data(), 1, rate, 16, bytes);
    for (size_t i = 0; i < samples.size(); ++i)
        StoreU16(out.data() + kWaveHeaderSize + i * 2, uint16(samples[i]));
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr)
        return Fail(failure, "cannot write " + name);
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    // The file is closed even after a short write, before the two results are judged.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? true : Fail(failure, "cannot write " + name);
}
} // namespace ContentFiles
