/*
 * Works out how long a PCM WAVE file plays from no more than its first 4096 bytes. ReadVoiceLength
 * fills a buffer and hands it to ParseWaveLength, which walks the chunks. The format chunk has to
 * come before the data chunk, whose stated length then gives the seconds.
 */
#include "game/mission/VoiceLength.h"

#include <cstring>
#include <memory>

#include "core/base/ByteOrder.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"

namespace
{
// The chunks before the samples are small ("fmt ", perhaps a "LIST"); a
// header that does not reach the samples within this is not read further.
constexpr uint32 kHeaderLimit = 4096;
constexpr uint16 kPCM = 1;
} // namespace

bool ParseWaveLength(const uint8* bytes, size_t size, float& seconds)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    uint32 rate = 0, frameBytes = 0;
    bool format = false;
    size_t at = 12;
    // The subtraction cannot wrap, because at is checked against size at the end of each round.
    while (size - at >= 8)
    {
        const uint8* chunk = bytes + at;
        const uint32 length = LoadU32(chunk + 4);
        // Tested before the length bound below, since the samples may well run past the bytes that
        // were read.
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!format)
                return false;
            // The integer division drops a partial frame. With 88200 bytes, 2 per frame and a rate
            // of 22050, this gives 2 seconds.
            seconds = float(double(length / frameBytes) / double(rate));
            return true;
        }
        if (length > size - at - 8)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (length < 16 || LoadU16(chunk + 8) != kPCM)
                return false;
            rate = LoadU32(chunk + 12);
            frameBytes = LoadU16(chunk + 20);
            if (rate == 0 || frameBytes == 0)
                return false;
            format = true;
        }
        // Chunks are padded to an even length.
        at += 8 + size_t(length) + (length & 1);
        if (at > size)
            return false;
    }
    return false;
}

bool ReadVoiceLength(const char* path, float& seconds)
{
    const std::unique_ptr<GStream> stream(GetFileSystem().OpenReadConfined(path));
    if (stream == nullptr)
        return false;
    uint8 header[kHeaderLimit];
    uint32 size = 0;
    while (size < kHeaderLimit)
    {
        const uint32 read = stream->ReadSome(header + size, kHeaderLimit - size);
        if (read == 0)
            break;
        size += read;
    }
    return ParseWaveLength(header, size, seconds);
}
