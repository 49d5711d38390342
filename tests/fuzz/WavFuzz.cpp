// Fuzz target: WAV sources through the sound packer. A source it cannot
// read is refused with a GPackError; one it reads becomes one Ogg stream
// (pages starting "OggS", the last one flagged as the end of the stream).

#include "FuzzEngine.h"
#include "engine/cache/Packers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = GFuzzEngine::Get().Put("sound.wav", data, size);
    GStreamBuffer packed;
    try
    {
        PackWave(packed, path.c_str());
    }
    catch (const GPackError&)
    {
        FUZZ_CHECK(packed.GetSize() == 0);
        return 0;
    }
    const std::string bytes = FuzzContents(packed);
    FUZZ_CHECK(bytes.size() >= 27 && bytes.compare(0, 4, "OggS") == 0);
    // Walk the pages: each header, its segment table and body lie inside.
    size_t at = 0;
    bool last = false;
    while (at < bytes.size())
    {
        FUZZ_CHECK(!last);
        FUZZ_CHECK(at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0);
        const uint8 flags = uint8(bytes[at + 5]);
        const size_t segments = uint8(bytes[at + 26]);
        FUZZ_CHECK(at + 27 + segments <= bytes.size());
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += uint8(bytes[at + 27 + s]);
        at += 27 + segments + body;
        FUZZ_CHECK(at <= bytes.size());
        last = (flags & 4) != 0;
    }
    FUZZ_CHECK(last);
    return 0;
}
