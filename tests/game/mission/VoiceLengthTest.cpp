// A voice's length read from its WAVE header alone: the dialog rule makes
// lock-step frames of it on machines with and without sound.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/base/ByteOrder.h"
#include "core/io/WaveHeader.h"
#include "game/mission/VoiceLength.h"
#include "support/SearchPaths.h"

namespace
{
std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    uint8 size[4];
    StoreU32(size, uint32(body.size()));
    out.append(reinterpret_cast<const char*>(size), 4);
    out += body;
    if (body.size() % 2 != 0)
        out += '\0';
    return out;
}

std::string Format(uint16 kind, uint16 channels, uint32 rate, uint16 bits)
{
    uint8 body[16];
    StoreU16(body, kind);
    StoreU16(body + 2, channels);
    StoreU32(body + 4, rate);
    StoreU32(body + 8, rate * channels * bits / 8);
    StoreU16(body + 12, uint16(channels * bits / 8));
    StoreU16(body + 14, bits);
    return Chunk("fmt ", std::string(reinterpret_cast<const char*>(body), 16));
}

// The header of a file of dataBytes samples after the given chunks (the
// samples themselves are not needed).
std::string Wave(const std::string& chunks, uint32 dataBytes)
{
    uint8 data[8];
    std::memcpy(data, "data", 4);
    StoreU32(data + 4, dataBytes);
    // The RIFF size field is not read.
    return std::string("RIFF\0\0\0\0WAVE", 12) + chunks + std::string(reinterpret_cast<const char*>(data), 8);
}

TEST(VoiceLengthTest, HeadersGiveTheirSecondsOrAreRefused)
{
    uint8 plain[kWaveHeaderSize];
    StoreWaveHeader(plain, 2, 22050, 16, 22050 * 4 * 5 / 2);
    struct Case
    {
        const char* What;
        std::string Bytes;
        bool Read;
        float Seconds;
    };
    const std::vector<Case> cases = {
        {"the content makers' header", std::string(reinterpret_cast<const char*>(plain), kWaveHeaderSize), true, 2.5f},
        {"a list chunk of odd length first", Wave(Chunk("LIST", "abc") + Format(1, 1, 11025, 8), 11025 * 3), true,
         3.0f},
        {"mono 16-bit", Wave(Format(1, 1, 44100, 16), 44100), true, 0.5f},
        {"no samples", Wave(Format(1, 1, 44100, 16), 0), true, 0.0f},
        {"compressed samples", Wave(Format(2, 1, 44100, 16), 44100), false, 0.0f},
        {"a rate of 0", Wave(Format(1, 1, 0, 16), 44100), false, 0.0f},
        {"a frame size of 0", Wave(Format(1, 0, 44100, 16), 44100), false, 0.0f},
        {"samples before the format", Wave("", 44100) + Format(1, 1, 44100, 16), false, 0.0f},
        {"a chunk past the end", Wave(Format(1, 1, 44100, 16), 44100).substr(0, 30), false, 0.0f},
        {"not a RIFF file", "OggS" + std::string(40, '\0'), false, 0.0f},
        {"too short", "RIFF", false, 0.0f},
    };
    for (const Case& c : cases)
    {
        float seconds = -1.0f;
        EXPECT_EQ(ParseWaveLength(reinterpret_cast<const uint8*>(c.Bytes.data()), c.Bytes.size(), seconds), c.Read)
            << c.What;
        if (c.Read)
        {
            EXPECT_FLOAT_EQ(seconds, c.Seconds) << c.What;
        }
    }
}

TEST(VoiceLengthTest, FilesAreReadFromTheGamesFoldersOnly)
{
    TempDir scratch;
    UseScratchSearchPaths(scratch);
    std::filesystem::create_directories(scratch / "sounds/dialog");
    uint8 header[kWaveHeaderSize];
    StoreWaveHeader(header, 1, 22050, 16, 22050 * 2 * 3);
    WriteWholeFile(scratch / "sounds/dialog/KEY_A.wav",
                   std::string(reinterpret_cast<const char*>(header), kWaveHeaderSize) + std::string(64, '\0'));
    float seconds = 0.0f;
    ASSERT_TRUE(ReadVoiceLength("sounds/dialog/KEY_A.wav", seconds));
    EXPECT_FLOAT_EQ(seconds, 3.0f);
    EXPECT_FALSE(ReadVoiceLength("sounds/dialog/missing.wav", seconds));
    // Voice names come from a map's mission table: one that could leave the
    // game's folders is refused, even where it would name a voice.
    EXPECT_FALSE(ReadVoiceLength("sounds/dialog/../dialog/KEY_A.wav", seconds));
    EXPECT_FALSE(ReadVoiceLength("/etc/passwd", seconds));
}
} // namespace
