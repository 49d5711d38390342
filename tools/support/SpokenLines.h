#pragma once
// Spoken lines for the content makers: our own texts read aloud by the
// speech synthesizer `espeak-ng` at build time. The synthesizer is started
// with an argument vector (the text is one argument, never part of a shell
// line) and writes a WAVE file where the maker says, inside the build tree;
// the file is read back as 16-bit mono samples at the rate the maker asks.

#include <string>
#include <vector>

#include "platform/Types.h"

namespace SpokenLines
{
// How a voice speaks: the synthesizer's voice name ("en-us", "en-gb",
// optionally with a "+variant"), pitch 0..99 and words a minute.
struct GVoice
{
    const char* Name;
    int32 Pitch;
    int32 WordsPerMinute;
};

// A line to speak: our text, its voice, and the WAVE file (inside the
// build tree; its folder must exist) the synthesizer writes it into.
struct GLine
{
    std::string Text;
    GVoice Voice;
    std::string Take;
};

// A folder of this run's own for the synthesizer's takes, in the system's
// temporary folder, removed with everything in it when the holder goes.
// Makers running at once (the build's, the tests') never share takes.
class GTakeFolder
{
public:
    GTakeFolder();
    ~GTakeFolder();
    GTakeFolder(const GTakeFolder&) = delete;
    GTakeFolder& operator=(const GTakeFolder&) = delete;
    // Empty when the folder could not be made; else ends with '/'.
    const std::string& Path() const { return Folder; }

private:
    std::string Folder;
};

// Speaks every line (a few synthesizers at a time) and reads each take
// back as samples at `rate` (resampled when the synthesizer's own rate
// differs). False with `failure` saying why: the synthesizer missing or
// failing, or a take that is not 16-bit PCM.
bool SpeakAll(const std::vector<GLine>& lines, uint32 rate, std::vector<std::vector<int16>>& samples,
              std::string* failure);

// The 16-bit PCM samples of a WAVE file's bytes, mixed down to mono, with
// its rate; false with `failure` when the bytes are not such a file (every
// chunk is bounded by the bytes given).
bool ReadWave(const std::vector<uint8>& bytes, std::vector<int16>& samples, uint32& rate, std::string* failure);

// The samples at another rate (linear interpolation, after a low-pass below
// the lower rate's limit when going down).
std::vector<int16> Resample(const std::vector<int16>& samples, uint32 from, uint32 to);
} // namespace SpokenLines
