// The first scenario's sounds are files of the build's data, found the way
// the game finds them: every line its script names (dialog voices, speech
// events), every line its units and its sides' headquarters can speak (the
// mission's one index of the speech recordings), its music play list and
// its outro's sound track.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "core/base/ByteOrder.h"
#include "platform/Movie.h"
#include "mission/MissionTestSupport.h"
#include "game/script/ScriptProject.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/HeroInfo.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr uint32 kDialogOpcode = 125;
constexpr uint32 kSpeechOpcode = 163;

bool InData(const std::string& path)
{
    return GetFileSystem().FileExists(path.c_str());
}

// A unit's own lines (chatter, warnings, acknowledgements) in its voice,
// on foot and over the radio as from inside a vehicle, through the
// mission's index of the recordings.
void ExpectOwnLines(const GMission& mission, const GPUnit& prototype)
{
    for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
        for (int32 radio = 0; radio < 2; ++radio)
            if (GMission::GetSpeechEventType(event) <= 3)
            {
                EXPECT_GT(mission.GetVariantCount(prototype.VoiceFaction, prototype.VoiceUnit, radio, event), 0)
                    << prototype.FileName.CStr() << " " << GMission::GetSpeechEventStr(event) << " radio " << radio;
            }
}

TEST_F(AuthoredMapTest, EveryLineOfTheFirstScenarioResolvesToAFile)
{
    auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    World().SetLocalPlayer(0);
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    RecordingMissionPresentation presentation;
    GMission mission(World(), logic, &presentation);
    std::string message;
    ASSERT_TRUE(mission.LoadScript(message)) << message;
    mission.PreloadSpeechSounds();

    // The script's lines: its dialogs' voices and any speech event it names
    // for the side.
    int32 dialogs = 0;
    for (const Script::cTrigger& trigger : logic.GetScript().Triggers)
        for (const Script::cAction& action : trigger.Actions)
        {
            if (action.Opcode == kDialogOpcode && !action.Params.empty())
            {
                const int32 row = action.Params[0].Value.Data;
                ASSERT_GE(row, 0);
                ASSERT_LT(row, GLocalizer::Get().GetMissionRowCount());
                const std::string voice =
                    "sounds/dialog/" + std::string(GBaseString<char>(GLocalizer::Get().GetMissionRow(row).Key).CStr()) +
                    ".wav";
                EXPECT_TRUE(InData(voice)) << voice;
                ++dialogs;
            }
            if (action.Opcode == kSpeechOpcode && !action.Params.empty())
            {
                EXPECT_GT(mission.GetVariantCount(1, 0, 0, action.Params[0].Value.Data), 0)
                    << "speech event " << action.Params[0].Value.Data;
            }
        }
    EXPECT_GE(dialogs, 1);

    // Every unit's own lines.
    int32 voiced = 0;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
    {
        const GPUnit* prototype = World().GetUnit(i)->GetPrototype();
        if (prototype->VoiceFaction < 0 || prototype->VoiceUnit < 0)
            continue;
        ++voiced;
        ExpectOwnLines(mission, *prototype);
    }
    EXPECT_GT(voiced, 5);

    // The headquarters' lines of each side, as the local player hears them:
    // every queued line is a file.
    for (int32 local = 0; local < 2; ++local)
    {
        World().SetLocalPlayer(local);
        mission.SpeechQueue.clear();
        presentation.Clock += 1000.0;
        int32 sideLines = 0;
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
            if (GMission::GetSpeechEventType(event) >= 3)
            {
                mission.Speech(-1, event, false);
                ++sideLines;
            }
        ASSERT_EQ(int32(mission.SpeechQueue.size()), sideLines) << "player " << local;
        for (const GSpeechQueueItem& item : mission.SpeechQueue)
            EXPECT_TRUE(InData(item.Path)) << item.Path;
    }

    // The radio's click and noises, the music play list and the outro's track.
    for (const char* radio :
         {"sounds/speech/radioclick_1.wav", "sounds/speech/noiseclick_1.wav", "sounds/speech/noiseclick_2.wav"})
        EXPECT_TRUE(InData(radio)) << radio;
    const GArray<GBaseString<char>>& playlist = GetMissionVariables().MusicPlaylist;
    ASSERT_EQ(playlist.GetCount(), 2);
    for (const GBaseString<char>& track : playlist)
        EXPECT_TRUE(InData(track.CStr())) << track.CStr();
    GGameVariables::Load();
    const std::string outro(GetGameVariables().GetOutro(MapContent::kScenarioMaps[0]).CStr());
    ASSERT_FALSE(outro.empty());
    EXPECT_TRUE(InData("sounds/ingame/" + outro + ".wav"));
}

// A vehicle of the first scenario with a ranger aboard answers an order
// over the radio in the ranger's voice, and the line it asks for is a file
// of the build's data.
TEST_F(AuthoredMapTest, AVehicleOfTheFirstScenarioAnswersOverTheRadioWithARangerAboard)
{
    auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    World().SetLocalPlayer(0);
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    RecordingMissionPresentation presentation;
    GMission mission(World(), logic, &presentation);
    mission.PreloadSpeechSounds();
    int32 soldier = -1, tank = -1;
    FindPlayersSoldierAndTank(World(), soldier, tank);
    ASSERT_GE(soldier, 0);
    int32 vehicle = -1;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0 && vehicle < 0; i = World().UnitHeap.FindNextUsed(i))
        if (World().GetUnit(i)->Player == 0 && World().GetUnit(i)->GetPrototype()->IsMobileVehicle() &&
            World().GetUnit(i)->CanStoreUnit(soldier))
            vehicle = i;
    ASSERT_GE(vehicle, 0);
    ASSERT_TRUE(World().GetUnit(vehicle)->StoreUnit(soldier));
    mission.Speech(vehicle, GMission::FindSpeechEvent("Move"), false);
    ASSERT_EQ(mission.SpeechQueue.size(), 1u);
    const GSpeechQueueItem& item = mission.SpeechQueue[0];
    EXPECT_EQ(item.Speaker, soldier);
    EXPECT_EQ(item.Radio, 1);
    EXPECT_EQ(item.Voice, int32(World().GetUnit(soldier)->GetPrototype()->VoiceUnit));
    EXPECT_NE(item.Path.find("/radio/"), std::string::npos);
    EXPECT_TRUE(InData(item.Path)) << item.Path;
}

std::vector<double> WaveSamples(const std::string& wave)
{
    std::vector<double> samples;
    for (size_t at = 44; at + 1 < wave.size(); at += 2)
        samples.push_back(double(int16(uint8(wave[at]) | uint8(wave[at + 1]) << 8)));
    return samples;
}

// The power spectrum of the samples: 1,024-sample Hann windows, half
// overlapping, summed (513 bins of about 10.8 Hz at 11,025 a second).
std::vector<double> PowerSpectrum(const std::vector<double>& samples)
{
    constexpr size_t kSize = 1024;
    std::vector<double> power(kSize / 2 + 1, 0.0);
    for (size_t start = 0; start + kSize <= samples.size(); start += kSize / 2)
    {
        std::vector<std::complex<double>> bins(kSize);
        for (size_t i = 0; i < kSize; ++i)
            bins[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / kSize));
        // Radix-2 transform in place.
        for (size_t i = 1, j = 0; i < kSize; ++i)
        {
            size_t bit = kSize >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(bins[i], bins[j]);
        }
        for (size_t length = 2; length <= kSize; length <<= 1)
        {
            const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(length));
            for (size_t at = 0; at < kSize; at += length)
            {
                std::complex<double> turn = 1.0;
                for (size_t k = 0; k < length / 2; ++k, turn *= step)
                {
                    const std::complex<double> odd = bins[at + k + length / 2] * turn;
                    bins[at + k + length / 2] = bins[at + k] - odd;
                    bins[at + k] += odd;
                }
            }
        }
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm(bins[k]);
    }
    return power;
}

// What makes a spectrum a few lines: the share of its energy in its 16
// strongest bins, and how many of its strongest bins hold 90 % of it.
struct SpectrumSpread
{
    double TopShare = 0.0;
    size_t BinsFor90 = 0;
};

SpectrumSpread Spread(const std::vector<double>& samples)
{
    std::vector<double> power = PowerSpectrum(samples);
    std::sort(power.begin(), power.end(), std::greater<>());
    SpectrumSpread spread;
    double total = 0.0;
    for (double bin : power)
        total += bin;
    if (total <= 0.0)
        return spread;
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        if (k < 16)
            spread.TopShare += power[k] / total;
        sum += power[k];
        if (spread.BinsFor90 == 0 && sum >= 0.9 * total)
            spread.BinsFor90 = k + 1;
    }
    return spread;
}

// The measure tells a tone from a voice: a pure tone and a chord of a few
// tones are a few lines, noise is not.
TEST(SpectrumSpreadTest, ToneAndChordAreAFewLinesAndNoiseIsNot)
{
    constexpr double kRate = 11025.0;
    std::vector<double> tone(11025), chord(11025), noise(11025);
    uint32 state = 99;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        const double t = double(i) / kRate;
        tone[i] = 9000.0 * std::sin(2.0 * M_PI * 440.0 * t);
        chord[i] = 3000.0 * (std::sin(2.0 * M_PI * 196.0 * t) + std::sin(2.0 * M_PI * 247.0 * t) +
                             std::sin(2.0 * M_PI * 294.0 * t) + 0.5 * std::sin(2.0 * M_PI * 588.0 * t));
        state = state * 1664525u + 1013904223u;
        noise[i] = double(int32(state >> 17) - 16384);
    }
    for (const auto* lines : {&tone, &chord})
    {
        const SpectrumSpread spread = Spread(*lines);
        EXPECT_GT(spread.TopShare, 0.9);
        EXPECT_LT(spread.BinsFor90, 20u);
    }
    const SpectrumSpread spread = Spread(noise);
    EXPECT_LT(spread.TopShare, 0.2);
    EXPECT_GT(spread.BinsFor90, 300u);
}

// Every voice's lines are spoken words: a second or so long, and a
// spectrum spread over many frequencies, not the few lines of a tone
// pattern; on foot and over the radio alike. No exact bytes: the
// synthesizer's takes may differ between its versions.
TEST_F(AuthoredMapTest, SpeechLinesAreSpokenWords)
{
    for (const MapContent::SpeechVoice& voice : MapContent::kSpeechVoices)
        for (const char* stem : {"Ready", "Move", "Attack", "FC_UnderAttack", "VehicleLost", "VehicleDeployed",
                                 "DeploymentComplete", "PilotDown", "FC_RPG", "ConvoyUnderAttack"})
            for (int32 radio = 0; radio <= (voice.Voice == SVUNIT_NARRATOR ? 0 : 1); ++radio)
            {
                std::string path;
                ASSERT_TRUE(GMission::BuildSpeechPath(voice.Faction, voice.Voice, radio,
                                                      GMission::FindSpeechEvent(stem), 1, path));
                SCOPED_TRACE(path);
                const std::string wave = ReadWholeFile(kBuildData + "/" + path);
                ASSERT_GT(wave.size(), 44u);
                EXPECT_EQ(LoadU32(reinterpret_cast<const uint8*>(wave.data()) + 24), 11025u) << "samples a second";
                const std::vector<double> samples = WaveSamples(wave);
                const double seconds = double(samples.size()) / 11025.0;
                EXPECT_GT(seconds, 0.3);
                EXPECT_LT(seconds, 3.0);
                const SpectrumSpread spread = Spread(samples);
                EXPECT_LT(spread.TopShare, 0.8);
                EXPECT_GT(spread.BinsFor90, 40u);
            }
}

// The share of a line's energy below about 300 Hz: what a 16-sample moving
// average (its first null near 690 Hz at 11,025 a second) keeps of it.
double LowShare(const std::string& wave)
{
    const std::vector<double> samples = WaveSamples(wave);
    double all = 0.0, low = 0.0, window = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        window += samples[i] - (i >= 16 ? samples[i - 16] : 0.0);
        all += samples[i] * samples[i];
        low += (window / 16.0) * (window / 16.0);
    }
    return all > 0.0 ? low / all : 0.0;
}

// A unit's line over the radio is its plain line through a handset: as
// long, but without the voice's low body. The headquarters never talks
// over the radio, so it has no radio lines.
TEST_F(AuthoredMapTest, RadioLinesAreTheirPlainLinesBandLimited)
{
    auto line = [](const MapContent::SpeechVoice& voice, int32 radio, const char* stem) {
        std::string path;
        EXPECT_TRUE(GMission::BuildSpeechPath(voice.Faction, voice.Voice, radio, GMission::FindSpeechEvent(stem), 1, path));
        return kBuildData + "/" + path;
    };
    for (const MapContent::SpeechVoice& voice : MapContent::kSpeechVoices)
        for (const char* stem : {"Ready", "Move", "FC_UnderAttack"})
        {
            SCOPED_TRACE(line(voice, 1, stem));
            if (voice.Voice == SVUNIT_NARRATOR)
            {
                EXPECT_FALSE(std::filesystem::exists(line(voice, 1, stem)));
                continue;
            }
            const std::string plain = ReadWholeFile(line(voice, 0, stem));
            const std::string radio = ReadWholeFile(line(voice, 1, stem));
            ASSERT_GT(plain.size(), 44u);
            EXPECT_EQ(radio.size(), plain.size());
            EXPECT_NE(radio, plain);
            EXPECT_GT(LowShare(plain), 0.05);
            EXPECT_LT(LowShare(radio), LowShare(plain) / 2.5);
        }
}

// What the screens between missions ask for is in the build's data: every
// hero of the pool speaks in its voice, on foot and over the radio, and the
// debriefing's success and failure music are sound files of some length.
TEST_F(AuthoredMapTest, TheHeroPoolSpeaksAndTheDebriefingsMusicIsThere)
{
    auto units = UseAuthoredUnits();
    GGameVariables::Load();
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    RecordingMissionPresentation presentation;
    GMission mission(World(), logic, &presentation);
    mission.PreloadSpeechSounds();
    const GArray<GHeroInfo>& pool = GetGameVariables().HeroPool;
    ASSERT_GT(pool.GetCount(), 0);
    for (const GHeroInfo& hero : pool)
    {
        const GPUnit* prototype = GetUnitPrototypes()->FindPrototype(hero.Hero.UnitName.CStr(), false, true);
        ASSERT_NE(prototype, nullptr) << hero.Hero.UnitName.CStr();
        ASSERT_TRUE(prototype->IsHero()) << hero.Hero.UnitName.CStr();
        ExpectOwnLines(mission, *prototype);
    }
    for (const char* music : {"music/mission success.wav", "music/mission failed.wav"})
    {
        ASSERT_TRUE(InData(music)) << music;
        const std::string wave = ReadWholeFile(kBuildData + "/" + music);
        EXPECT_EQ(wave.compare(0, 4, "RIFF"), 0) << music;
        EXPECT_EQ(wave.compare(8, 4, "WAVE"), 0) << music;
        // More than a second of 16-bit mono at 22,050 a second.
        EXPECT_GT(wave.size(), 44u + 2u * 22050u) << music;
    }
}
} // namespace

namespace
{
// A movie of the build's data read the way the video frame reads it.
bool MovieSound(const std::string& name, Platform::GMovieSound& sound, std::string& failure)
{
    struct FileSource : Platform::GMovieSource
    {
        std::string Bytes;
        size_t Position = 0;
        int64 Read(void* buffer, uint32 count) override
        {
            const size_t n = std::min<size_t>(count, Bytes.size() - std::min(Position, Bytes.size()));
            std::memcpy(buffer, Bytes.data() + Position, n);
            Position += n;
            return int64(n);
        }
        int64 Seek(int64 offset, int origin) override
        {
            const int64 at = (origin == 1 ? int64(Position) : origin == 2 ? int64(Bytes.size()) : 0) + offset;
            if (at < 0)
                return -1;
            Position = size_t(at);
            return at;
        }
        int64 GetSize() override { return int64(Bytes.size()); }
    } source;
    source.Bytes = ReadWholeFile(kBuildData + "/" + name);
    std::unique_ptr<Platform::GMovie> movie = Platform::GMovie::Open(source, &failure);
    return movie != nullptr && movie->ReadSoundTrack(sound, &failure);
}

// The intro and campaign movies speak their titles, the menu's background
// plays a cue, as long as their pictures; the outro and the TV clip, whose
// sounds are files the game plays beside them, carry no track.
TEST(MadeMoviesTest, MoviesSpeakTheirTitlesOrPlayACue)
{
    const struct
    {
        const char* Name;
        bool Track;
        bool Spoken;
        double Seconds;
    } movies[] = {
        {"movies/menu/menu.bik", true, false, 4.0},
        {"movies/menu/02 Pomerix.bik", true, true, 1.0},
        {"movies/ingame/campaign_01_intro.bik", true, true, 2.0},
        {"movies/ingame/alder_ridge_outro.bik", false, false, 0.0},
        {"movies/TV/KEY_AR_TVScouts.bik", false, false, 0.0},
    };
    for (const auto& movie : movies)
    {
        SCOPED_TRACE(movie.Name);
        Platform::GMovieSound sound;
        std::string failure;
        ASSERT_EQ(MovieSound(movie.Name, sound, failure), movie.Track) << failure;
        if (!movie.Track)
        {
            EXPECT_EQ(failure, "no sound track");
            continue;
        }
        EXPECT_EQ(sound.Rate, 11025u);
        EXPECT_EQ(sound.Channels, 1u);
        EXPECT_NEAR(double(sound.Samples.size()) / 11025.0, movie.Seconds, 0.05);
        const std::vector<double> samples(sound.Samples.begin(), sound.Samples.end());
        double loudest = 0.0;
        for (double sample : samples)
            loudest = std::max(loudest, std::abs(sample));
        EXPECT_GT(loudest, 3000.0);
        const SpectrumSpread spread = Spread(samples);
        if (movie.Spoken)
            EXPECT_GT(spread.BinsFor90, 40u);
        else
            EXPECT_LT(spread.BinsFor90, 40u) << "a chord's few lines";
    }
}
} // namespace
