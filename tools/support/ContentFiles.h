#pragma once
// What the content makers share for writing their files: reporting a
// failure, saving an image, writing a sound.

#include <string>
#include <vector>

#include "core/imagelib/Image.h"

namespace ContentFiles
{
// Stores why (when asked) and answers false, for a maker's early return.
inline bool Fail(std::string* failure, const std::string& why)
{
    if (failure != nullptr)
        *failure = why;
    return false;
}

// The image as a TGA file; maker is the name the image writer's own
// messages carry.
bool SaveImage(GImage& image, const std::string& name, const char* maker, std::string* failure);

// A 16-bit mono PCM RIFF WAVE file of the samples at rate.
bool WriteMonoWave(const std::string& name, const std::vector<int16>& samples, uint32 rate,
                   std::string* failure);
} // namespace ContentFiles
