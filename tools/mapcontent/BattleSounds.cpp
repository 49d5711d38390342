// The battle's sounds the authored effects play: a shell's and a bomb's
// explosion. We have no recordings; each is a crack of bright noise over a
// thump of low noise that dies away, the bomb longer and deeper, so a
// player hears where a shot came down.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "tools/mapcontent/MapContent.h"
#include "tools/support/ContentFiles.h"

namespace MapContent
{
namespace
{
constexpr uint32 kBattleSoundRate = 22050;

// A fixed white-noise sequence in [-1, 1], the same on every build.
class BattleNoise
{
public:
    explicit BattleNoise(uint32 seed) : State(seed) {}
    double Next()
    {
        State = State * 1664525u + 1013904223u;
        return double(State >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32 State;
};

// seconds long; the low noise is filtered twice by `depth` (smaller is
// deeper) and the crack lasts `crack` seconds.
std::vector<int16> ExplosionSound(uint32 seed, double seconds, double depth, double crack, double decay)
{
    const size_t total = size_t(seconds * kBattleSoundRate);
    BattleNoise noise(seed);
    std::vector<double> wave(total, 0.0);
    double low = 0.0, lower = 0.0;
    for (size_t i = 0; i < total; ++i)
    {
        const double t = double(i) / kBattleSoundRate;
        const double n = noise.Next();
        low += (n - low) * depth;
        lower += (low - lower) * depth;
        // A few milliseconds of attack so the start does not click.
        const double attack = std::min(1.0, t / 0.004);
        const double tail = std::min(1.0, (seconds - t) * 10.0);
        const double bright = t < crack ? (1.0 - t / crack) * n : 0.0;
        wave[i] = attack * tail * (0.7 * bright + 8.0 * lower * std::exp(-t * decay));
    }
    double peak = 1e-9;
    for (double v : wave)
        peak = std::max(peak, std::fabs(v));
    std::vector<int16> samples(total);
    for (size_t i = 0; i < total; ++i)
        samples[i] = int16(std::lround(wave[i] / peak * 0.9 * 32767.0));
    return samples;
}
} // namespace

bool WriteBattleSounds(const std::string& root, std::string* failure)
{
    for (const BattleSound& sound : kBattleSounds)
    {
        const std::vector<int16> samples =
            sound.Bomb ? ExplosionSound(sound.Seed, 2.5, 0.02, 0.08, 1.6) : ExplosionSound(sound.Seed, 1.4, 0.05, 0.05, 3.0);
        const std::string name = root + sound.File;
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(name).parent_path(), error);
        if (error)
            return ContentFiles::Fail(failure, "cannot make the folder of " + name);
        if (!ContentFiles::WriteMonoWave(name, samples, kBattleSoundRate, failure))
            return false;
    }
    return true;
}
} // namespace MapContent
