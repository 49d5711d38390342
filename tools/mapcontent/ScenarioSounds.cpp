// The authored maps' speech and the scenario outro's sound track. Every
// speech line is our own short text spoken by the speech synthesizer at
// build time, each voice with its own accent, pitch and pace; a unit's
// line over the radio is the same take through a handset.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "game/mission/Mission.h"
#include "tools/mapcontent/MapContent.h"
#include "tools/support/ContentFiles.h"
#include "tools/support/SpokenLines.h"

namespace MapContent
{
namespace
{
constexpr uint32 kSpeechRate = 11025;
constexpr double kPi = 3.14159265358979323846;

// How each voice speaks: the headquarters low and measured, vehicles'
// crews lower than soldiers on foot, rangers quick.
SpokenLines::GVoice VoiceOf(int32 voice)
{
    switch (voice)
    {
    case SVUNIT_NARRATOR:
        return {"en-gb", 30, 160};
    case SVUNIT_RANGER:
        return {"en-us", 60, 185};
    case SVUNIT_SOLDIER:
        return {"en-gb-scotland", 50, 175};
    case SVUNIT_TANK:
        return {"en-us", 20, 165};
    default:
        return {"en-gb-x-rp", 40, 170};
    }
}

// What a line says, by its event's name: short replies and reports of our
// own.
struct SpokenText
{
    const char* Stem;
    const char* Text;
};
constexpr SpokenText kSpokenTexts[] = {
    {"FC_Idle", "All quiet here."},
    {"FC_Combat", "Keep firing!"},
    {"FC_FireInTheHole", "Fire in the hole!"},
    {"FC_LowAmmo", "Running low on ammo."},
    {"FC_UnderAttack", "Under fire!"},
    {"FC_EnemySpotted", "Enemy spotted."},
    {"FC_RPG", "Rocket incoming!"},
    {"FC_Grenade", "Grenade! Take cover!"},
    {"FC_Chopper", "Enemy chopper!"},
    {"FC_APC", "Armoured carrier ahead."},
    {"FC_Vehicle", "Enemy vehicle."},
    {"FC_Tank", "Tank spotted!"},
    {"FC_Artillery", "Incoming artillery!"},
    {"Ready", "Yes, sir."},
    {"Click", "Orders, sir?"},
    {"Move", "Moving out."},
    {"CantMove", "Can't get there."},
    {"Attack", "Attack!"},
    {"CantAttack", "No line of fire."},
    {"TargetDestroyed", "Target destroyed."},
    {"Alpha", "Alpha team."},
    {"Bravo", "Bravo team."},
    {"Charlie", "Charlie team."},
    {"Delta", "Delta team."},
    {"Echo", "Echo team."},
    {"Foxtrot", "Foxtrot team."},
    {"Gulf", "Golf team."},
    {"Hotel", "Hotel team."},
    {"SquadLost", "We lost a squad."},
    {"VehicleLost", "Vehicle down."},
    {"AircraftLost", "Aircraft down."},
    {"CruiseMissileOTW", "Cruise missile on the way."},
    {"AirstrikeOTW", "Air strike on the way."},
    {"SatelliteOTW", "Satellite scan on the way."},
    {"AirSupportReady", "Air support ready."},
    {"ETA10Seconds", "Ten seconds out."},
    {"NewObjective", "New objective."},
    {"ObjectiveFailed", "Objective failed."},
    {"MissionFailed", "Mission failed."},
    {"ConvoyEnRoute", "The convoy is on its way."},
    {"ConvoyArrived", "The convoy has arrived."},
    {"ConvoyDestroyed", "We lost the convoy."},
    {"HostageDown", "Hostage down."},
    {"Wounded", "Man down! We need a medic!"},
    {"RangerDeployed", "Rangers on the ground."},
    {"SniperDeployed", "Sniper in position."},
    {"MedicDeployed", "Medic on the ground."},
    {"CommandoDeployed", "Commando on the ground."},
    {"PilotDeployed", "Pilot on the ground."},
    {"VehicleDeployed", "Vehicle on the ground."},
    {"TransportComplete", "Transport complete."},
    {"DeploymentComplete", "Deployment complete."},
    {"RepairsComplete", "Repairs complete."},
    {"Minefield", "Careful, minefield!"},
    {"SupportNA", "Support not available."},
    {"UnderGasAttack", "Gas! Gas! Gas!"},
    {"PilotDown", "Pilot down!"},
    {"Aircraft", "Enemy aircraft!"},
    {"ConvoyUnderAttack", "The convoy is under attack!"},
};

const char* TextOf(const char* stem)
{
    for (const SpokenText& spoken : kSpokenTexts)
        if (std::strcmp(spoken.Stem, stem) == 0)
            return spoken.Text;
    return nullptr;
}

// The line as a handset gives it: overdriven (a small loudspeaker's
// harshness), then band-limited to about 500-2500 Hz so the voice's low
// body is gone, brought back to a speaking level, under a seeded hiss.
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
    // Every voice's lines are spoken first (the synthesizer's takes lie in
    // a temporary folder of this run's own), then written as the game's
    // files, each unit's line also through a handset.
    const SpokenLines::GTakeFolder folder;
    if (folder.Path().empty())
        return ContentFiles::Fail(failure, "cannot make a temporary folder for the speech takes");
    const std::string& takes = folder.Path();
    std::vector<SpokenLines::GLine> lines;
    for (const SpeechVoice& voice : kSpeechVoices)
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
        {
            const char* stem = GMission::GetSpeechEventStr(event);
            const char* text = TextOf(stem);
            if (text == nullptr)
                return ContentFiles::Fail(failure, std::string("no words for the speech event ") + stem);
            lines.push_back({text, VoiceOf(voice.Voice),
                             takes + std::to_string(int32(voice.Faction)) + "-" + std::to_string(int32(voice.Voice)) +
                                 "-" + stem + ".wav"});
        }
    std::vector<std::vector<int16>> spoken;
    if (!SpokenLines::SpeakAll(lines, kSpeechRate, spoken, failure))
        return false;
    size_t next = 0;
    for (const SpeechVoice& voice : kSpeechVoices)
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
        {
            const std::vector<int16>& line = spoken[next++];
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
