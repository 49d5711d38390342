// The authored maps' speech and the scenario outro's sound track. We have
// no recorded voices: every speech line is an honest placeholder, a short
// pattern of tones (one per syllable of the line's name) in its voice's
// pitch, so a player hears that a unit or the headquarters speaks, and
// which line, while the texts stay the real ones.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "game/mission/Mission.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/support/ContentFiles.h"

namespace MapContent
{
namespace
{
constexpr uint32 kSpeechRate = 11025;
constexpr double kPi = 3.14159265358979323846;

// The voice's base pitch in hertz: the headquarters low, vehicles' crews
// lower than soldiers on foot.
double VoicePitch(int32 voice)
{
    switch (voice)
    {
    case SVUNIT_NARRATOR:
        return 130.0;
    case SVUNIT_RANGER:
        return 210.0;
    case SVUNIT_SOLDIER:
        return 190.0;
    case SVUNIT_TANK:
        return 120.0;
    default:
        return 160.0;
    }
}

// A line's syllables: one per word of its name (capitals, digits and
// underscores start one), at least two.
int32 Syllables(const char* stem)
{
    int32 words = 0;
    for (const char* c = stem; *c != 0; ++c)
        if (c == stem || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9' && !(c[-1] >= '0' && c[-1] <= '9')))
            ++words;
    return words < 2 ? 2 : words > 6 ? 6 : words;
}

// One tone per syllable of 0.14 s with a 0.05 s pause; each syllable's
// pitch steps by the line's name, so two lines of one voice differ.
std::vector<int16> ToneLine(const char* stem, double pitch)
{
    const int32 syllables = Syllables(stem);
    const size_t syllable = size_t(0.14 * kSpeechRate), pause = size_t(0.05 * kSpeechRate);
    std::vector<int16> samples((syllable + pause) * size_t(syllables), 0);
    uint32 hash = 2166136261u;
    for (const char* c = stem; *c != 0; ++c)
        hash = (hash ^ uint8(*c)) * 16777619u;
    for (int32 s = 0; s < syllables; ++s)
    {
        // Steps of a fifth, a third or a tone up or down from the voice.
        static const double kSteps[6] = {1.0, 1.125, 1.25, 1.5, 0.889, 0.8};
        const double frequency = pitch * kSteps[(hash >> (3 * s)) % 6];
        const size_t start = size_t(s) * (syllable + pause);
        for (size_t i = 0; i < syllable; ++i)
        {
            const double t = double(i) / kSpeechRate;
            const double envelope = std::sin(kPi * double(i) / double(syllable));
            // A voiced buzz: the tone with its second and third harmonics.
            const double wave = std::sin(2.0 * kPi * frequency * t) + 0.5 * std::sin(4.0 * kPi * frequency * t) +
                                0.25 * std::sin(6.0 * kPi * frequency * t);
            samples[start + i] = int16(std::lround(envelope * wave * 9000.0));
        }
    }
    return samples;
}

// The line as a handset gives it: overdriven (which gives the plain tones
// the upper harmonics a small loudspeaker lives on), then band-limited to
// about 500-2500 Hz so the voice's low buzz is gone, brought back to a
// speaking level, under a seeded hiss.
std::vector<int16> RadioLine(const std::vector<int16>& line, uint32 seed)
{
    constexpr int kHighPasses = 4, kLowPasses = 2;
    const double highPass = std::exp(-2.0 * kPi * 500.0 / kSpeechRate);
    const double lowPass = 1.0 - std::exp(-2.0 * kPi * 2500.0 / kSpeechRate);
    double highIn[kHighPasses] = {}, highOut[kHighPasses] = {}, low[kLowPasses] = {}, peak = 1.0;
    std::vector<double> band(line.size(), 0.0);
    for (size_t i = 0; i < line.size(); ++i)
    {
        double value = 14000.0 * std::tanh(8.0 * double(line[i]) / 14000.0);
        for (int s = 0; s < kHighPasses; ++s)
        {
            highOut[s] = highPass * (highOut[s] + value - highIn[s]);
            highIn[s] = value;
            value = highOut[s];
        }
        for (double& stage : low)
            value = stage += lowPass * (value - stage);
        band[i] = value;
        peak = std::max(peak, std::abs(value));
    }
    std::vector<int16> samples(line.size(), 0);
    uint32 noise = seed;
    for (size_t i = 0; i < line.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double hiss = double(int32(noise >> 17) - 16384) * 0.04;
        samples[i] = int16(std::lround(12000.0 * band[i] / peak + hiss));
    }
    return samples;
}

// A radio's click (a short falling chirp) or noise (a seeded hiss burst).
std::vector<int16> RadioSound(bool click, uint32 seed, double seconds)
{
    std::vector<int16> samples(size_t(seconds * kSpeechRate), 0);
    uint32 noise = seed;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / kSpeechRate;
        const double fade = 1.0 - double(i) / double(samples.size());
        if (click)
            samples[i] = int16(std::lround(fade * 12000.0 * std::sin(2.0 * kPi * (2400.0 - 9000.0 * t) * t)));
        else
        {
            noise = noise * 1664525u + 1013904223u;
            samples[i] = int16(std::lround(fade * double(int32(noise >> 17) - 16384) * 0.5));
        }
    }
    return samples;
}

// The outro's sound track: a slow rising phrase over a drone, as long as
// the outro's pictures.
std::vector<int16> OutroTrack(double seconds)
{
    std::vector<int16> samples(size_t(seconds * kSpeechRate), 0);
    const double notes[4] = {196.0, 247.0, 293.5, 392.0};
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = double(i) / kSpeechRate;
        const double note = notes[size_t(t / seconds * 4.0) % 4];
        const double swell = std::sin(kPi * t / seconds);
        const double wave = 0.5 * std::sin(2.0 * kPi * note * t) + 0.3 * std::sin(2.0 * kPi * 98.0 * t);
        samples[i] = int16(std::lround(swell * wave * 16000.0));
    }
    return samples;
}

bool WriteWave(const std::string& name, const std::vector<int16>& samples, std::string* failure)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path(), error);
    if (error)
        return ContentFiles::Fail(failure, "cannot make the folder of " + name);
    return ContentFiles::WriteMonoWave(name, samples, kSpeechRate, failure);
}
} // namespace

bool WriteScenarioSounds(const std::string& root, std::string* failure)
{
    for (const SpeechVoice& voice : kSpeechVoices)
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
        {
            const std::vector<int16> line = ToneLine(GMission::GetSpeechEventStr(event), VoicePitch(voice.Voice));
            // The headquarters never speaks from inside a vehicle; units do.
            for (int32 radio = 0; radio <= (voice.Voice == SVUNIT_NARRATOR ? 0 : 1); ++radio)
            {
                std::string path;
                if (!GMission::BuildSpeechPath(voice.Faction, voice.Voice, radio, event, 1, path))
                    return ContentFiles::Fail(failure, "no speech path for a voice of the authored maps");
                if (!WriteWave(root + path, radio ? RadioLine(line, uint32(event) + 1u) : line, failure))
                    return false;
            }
        }
    return WriteWave(root + "sounds/speech/radioclick_1.wav", RadioSound(true, 0, 0.06), failure) &&
           WriteWave(root + "sounds/speech/noiseclick_1.wav", RadioSound(false, 7u, 0.4), failure) &&
           WriteWave(root + "sounds/speech/noiseclick_2.wav", RadioSound(false, 11u, 0.6), failure) &&
           WriteWave(root + kScenarioOutroTrack, OutroTrack(kScenarioOutroSeconds), failure);
}
} // namespace MapContent
