/*
 * Turns lines of text into speech samples by running espeak-ng as child processes, each of which
 * writes a WAVE file at its line's Take path. SpeakAll starts and waits for the children, and only
 * when all have succeeded does it read the files back through ReadTake, which uses ReadWave and
 * Resample to bring them to one rate. GTakeFolder provides a temporary folder that is deleted with
 * the object, so takes placed in it must be read while it lives.
 */
#include "tools/support/SpokenLines.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/base/ByteOrder.h"
#include "tools/support/ContentFiles.h"

// POSIX leaves it to the program to declare this; it hands the children our environment.
extern char** environ;

namespace SpokenLines
{
namespace
{
// The synthesizer's command for one line; "--" ends the options, so a text
// that starts with a dash stays a text.
std::vector<std::string> Command(const GLine& line)
{
    // Each element reaches the child as one argument with no shell between, so quotes and spaces
    // in the text need no escaping.
    return {"espeak-ng", "-v", line.Voice.Name, "-p", std::to_string(line.Voice.Pitch), "-s",
            std::to_string(line.Voice.WordsPerMinute), "-w", line.Take, "--", line.Text};
}

// Returns the child's id, or -1 with the reason. The arguments are taken by value because argv
// needs writable strings that live until the spawn returns.
pid_t Start(std::vector<std::string> arguments, std::string* failure)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The program is looked up on PATH. The error comes back as the result, not in errno, hence
    // strerror(started).
    const int started = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (started != 0)
    {
        ContentFiles::Fail(failure, std::string("cannot start espeak-ng (") + std::strerror(started) +
                                        "); scripts/install-deps installs it");
        return -1;
    }
    return child;
}

// Waits for the child; false when it failed.
bool Wait(pid_t child, std::string* failure)
{
    int status = 0;
    // A signal can interrupt the wait while the child still runs; only other errors give up.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return ContentFiles::Fail(failure, "lost an espeak-ng process");
    // A child killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ContentFiles::Fail(failure, "espeak-ng failed");
    return true;
}

bool ReadTake(const GLine& line, uint32 rate, std::vector<int16>& samples, std::string* failure)
{
    std::ifstream in(line.Take, std::ios::binary);
    if (!in)
        return ContentFiles::Fail(failure, "cannot read " + line.Take);
    const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32 own = 0;
    std::vector<int16> spoken;
    std::string why;
    if (!ReadWave(bytes, spoken, own, &why))
        return ContentFiles::Fail(failure, line.Take + ": " + why);
    if (spoken.empty())
        return ContentFiles::Fail(failure, "espeak-ng said nothing for \"" + line.Text + "\"");
    samples = Resample(spoken, own, rate);
    return true;
}
} // namespace

// Walks the RIFF chunks up to the first "data" chunk and mixes its channels down to mono. An empty
// data chunk still succeeds; ReadTake is what refuses it.
bool ReadWave(const std::vector<uint8>& bytes, std::vector<int16>& samples, uint32& rate, std::string* failure)
{
    samples.clear();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return ContentFiles::Fail(failure, "not a WAVE file");
    uint32 channels = 0, bits = 0;
    rate = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        const uint32 size = LoadU32(bytes.data() + at + 4);
        // The loop condition guarantees that body is not past the end, so the subtraction below
        // cannot wrap.
        const size_t body = at + 8;
        // A writer that streamed its file may leave the size open: the
        // chunk then ends with the bytes.
        const size_t end = size > bytes.size() - body ? bytes.size() : body + size;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
        {
            // Format tag 1 is PCM, and the fields read here end at byte 16 of the chunk.
            if (end - body < 16 || LoadU16(bytes.data() + body) != 1)
                return ContentFiles::Fail(failure, "not a PCM WAVE file");
            channels = LoadU16(bytes.data() + body + 2);
            rate = LoadU32(bytes.data() + body + 4);
            bits = LoadU16(bytes.data() + body + 14);
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            // These are still zero if no "fmt " chunk came before, so that order is refused too.
            if (channels == 0 || bits != 16 || rate == 0)
                return ContentFiles::Fail(failure, "a WAVE file's samples are not 16-bit PCM");
            const size_t frame = size_t(channels) * 2;
            // A partial frame at the end is dropped.
            for (size_t sample = body; sample + frame <= end; sample += frame)
            {
                // The mean of the channels: 100 and 300 give 200. Even 65535 channels at -32768
                // fit the 32-bit sum.
                int32 sum = 0;
                for (uint32 c = 0; c < channels; ++c)
                    sum += int16(LoadU16(bytes.data() + sample + c * 2));
                samples.push_back(int16(sum / int32(channels)));
            }
            return true;
        }
        // Chunks start at even offsets: one that ends at 25 is followed by a pad byte, and the
        // next starts at 26.
        at = end + (end & 1);
    }
    return ContentFiles::Fail(failure, "a WAVE file without samples");
}

std::vector<int16> Resample(const std::vector<int16>& samples, uint32 from, uint32 to)
{
    if (from == to || from == 0 || to == 0 || samples.empty())
        return samples;
    std::vector<double> source(samples.begin(), samples.end());
    if (to < from)
    {
        // A windowed-sinc low-pass at 90 % of the new rate's limit, so
        // nothing above it folds back into the voice.
        constexpr int kHalf = 24;
        constexpr double kPi = 3.14159265358979323846;
        // In cycles per source sample: from 44100 to 22050 this is 0.225, where the new limit is
        // 0.25.
        const double cutoff = 0.45 * double(to) / double(from);
        std::vector<double> taps(2 * kHalf + 1);
        double sum = 0.0;
        for (int k = -kHalf; k <= kHalf; ++k)
        {
            // The middle tap is the limit of the formula, which would divide zero by zero at k =
            // 0.
            const double sinc = k == 0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * k) / (kPi * k);
            const double window = 0.5 + 0.5 * std::cos(kPi * k / (kHalf + 1));
            sum += taps[size_t(k + kHalf)] = sinc * window;
        }
        std::vector<double> filtered(source.size(), 0.0);
        for (size_t i = 0; i < source.size(); ++i)
            for (int k = -kHalf; k <= kHalf; ++k)
            {
                // Near the ends the first or last sample is repeated. The signed type matters, as
                // i + k is negative at the start.
                const int64 at = std::clamp<int64>(int64(i) + k, 0, int64(source.size()) - 1);
                // Dividing by the sum of the taps keeps a constant signal at its level.
                filtered[i] += taps[size_t(k + kHalf)] / sum * source[size_t(at)];
            }
        source.swap(filtered);
    }
    // Multiplies in 64 bits before dividing; a fraction of a sample is dropped.
    const size_t count = size_t(uint64(samples.size()) * to / from);
    std::vector<int16> out(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double position = double(i) * double(from) / double(to);
        // When the rate goes up, the last outputs lie past the last source sample: doubling 3
        // samples puts output 5 at 2.5, and both indices stay at 2.
        const size_t left = std::min(size_t(position), source.size() - 1);
        const size_t right = std::min(left + 1, source.size() - 1);
        const double blend = position - double(left);
        const double value = source[left] * (1.0 - blend) + source[right] * blend;
        out[i] = int16(std::clamp(std::lround(value), -32768l, 32767l));
    }
    return out;
}

GTakeFolder::GTakeFolder()
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tess-takes-XXXXXX").string();
    if (error)
        return;
    // mkdtemp replaces the X's in place with a unique name, so parallel runs do not share a
    // folder. On failure Folder stays empty and the destructor has nothing to remove.
    if (mkdtemp(pattern.data()) != nullptr)
        Folder = pattern + "/";
}

GTakeFolder::~GTakeFolder()
{
    if (Folder.empty())
        return;
    // The error is ignored, since a destructor must not throw.
    std::error_code error;
    std::filesystem::remove_all(Folder, error);
}

bool SpeakAll(const std::vector<GLine>& lines, uint32 rate, std::vector<std::vector<int16>>& samples,
              std::string* failure)
{
    // A few synthesizers at a time: each spends most of its life starting.
    constexpr size_t kAtOnce = 4;
    samples.assign(lines.size(), {});
    std::deque<std::pair<pid_t, size_t>> running; // child, line
    size_t next = 0;
    bool ok = true;
    while (next < lines.size() || !running.empty())
    {
        // After a failure nothing new is started, but the children already running are still
        // drained below.
        while (ok && next < lines.size() && running.size() < kAtOnce)
        {
            // Removes a take left by an earlier run, so it cannot be mistaken for this one's.
            std::remove(lines[next].Take.c_str());
            const pid_t child = Start(Command(lines[next]), failure);
            if (child < 0)
                ok = false;
            else
                running.emplace_back(child, next);
            ++next;
        }
        // Needed when a start fails with no child running: lines may remain, and the outer
        // condition alone would loop forever.
        if (running.empty())
            break;
        // Every child started is waited for, also after a failure.
        std::string why;
        // Wait stands before the test of ok so that it runs for each child; only the first failure
        // is reported.
        if (!Wait(running.front().first, &why) && ok)
        {
            ok = false;
            ContentFiles::Fail(failure, why + " on \"" + lines[running.front().second].Text + "\"");
        }
        running.pop_front();
    }
    if (!ok)
        return false;
    // All children have ended by now, so the files are complete. samples keeps the order of lines.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!ReadTake(lines[i], rate, samples[i], failure))
            return false;
    return true;
}
} // namespace SpokenLines
