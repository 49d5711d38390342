// Fuzz target: the reader of "camera.ini" (degrees and metres in the file,
// radians and world units in memory). The file is the game's own data, so a
// bad text stops the program (thrown here as GFuzzPanic); an accepted text
// must write in the file's units and read back to the same limits.

#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "game/world/base/Camera.h"

namespace
{
bool ReadText(const std::string& text, GCameraLimits& limits)
{
    try
    {
        return ReadCameraLimits("camera.ini", text.data(), uint32(text.size()), limits);
    }
    catch (const GFuzzPanic&)
    {
        return false;
    }
}

// Equal up to the rounding of the degree and metre conversions; a value that
// is not a number must stay one.
bool Same(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-4f * std::fmax(1.0f, std::fabs(a));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GCameraLimits first;
    if (!ReadText(text, first))
        return 0;
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, first, WorldUnits));
    const std::string written = FuzzContents(stream);
    GCameraLimits second;
    FUZZ_CHECK(ReadText(written, second));
    FUZZ_CHECK(Same(first.ElevationMin, second.ElevationMin));
    FUZZ_CHECK(Same(first.ElevationMax, second.ElevationMax));
    FUZZ_CHECK(Same(first.DistanceMin, second.DistanceMin));
    FUZZ_CHECK(Same(first.DistanceMax, second.DistanceMax));
    return 0;
}
