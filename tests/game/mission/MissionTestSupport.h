/*
 * Builds the ground that mission tests stand on. A test calls MakeMission, which makes the logic
 * first and then a mission over the world, that logic and the recording presentation. What the
 * mission shows or plays lands in plain vectors of the presentation, and time passes for it only
 * when a test moves the clock. Locale rows take the long way round: they are written to a file and
 * loaded back through the localizer.
 */
#pragma once
// A world with a game logic and a mission over it, a recording
// presentation (text wrapped at 8 pixels a character, sounds of known
// lengths, a settable clock) and a mission locale table of the test's own.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../logic/LogicTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "game/mission/Mission.h"

struct RecordingMissionPresentation : GIMissionPresentation
{
    bool Sound = true;
    // Maps a path to its length in seconds; a path not listed here makes GetSoundLength fail.
    std::map<std::string, float> Lengths;
    std::vector<std::pair<std::string, int32>> Played;
    std::vector<float> Volumes;
    double Clock = 1000.0;

    // Cuts at a fixed number of characters, not at words: a width of 80 gives 10 a line, so 25
    // characters become lines of 10, 10 and 5. The width must be at least 8 for the loop to
    // advance; empty text adds no line.
    void WrapText(const GMissionText& text, int32 width, bool, std::vector<GMissionText>& lines) override
    {
        const uint32 fit = uint32(width / 8);
        for (uint32 at = 0; at < text.GetLength(); at += fit)
            lines.emplace_back(text.CStr() + at, std::min(fit, text.GetLength() - at));
    }
    int32 TextWidth(const GMissionText& text) override { return int32(text.GetLength()) * 8; }
    bool HasSound() override { return Sound; }
    bool GetSoundLength(const char* path, float& seconds) override
    {
        const auto found = Lengths.find(path);
        if (found == Lengths.end())
            return false;
        seconds = found->second;
        return true;
    }
    void PlaySound2D(const char* path, int32 group) override { Played.emplace_back(path, group); }
    // The position is dropped, and the group is recorded as 1.
    void PlaySound3D(const char* path, float, float, float) override { Played.emplace_back(path, 1); }
    void SetMusicVolume(float volume) override { Volumes.push_back(volume); }
    double Now() override { return Clock; }
    // A seeded generator: the same seed gives the same clicks and noise.
    uint32 Seed = 1;
    int32 Random15() override
    {
        // Unsigned arithmetic wraps by design. From seed 1 the new seed is 2745024, whose upper
        // half gives 41; results stay within 0 to 32767.
        Seed = Seed * 214013u + 2531011u;
        return int32((Seed >> 16) & 0x7FFF);
    }
};

inline std::string Narrow(const GMissionText& text)
{
    return GBaseString<char>(text).CStr();
}

class MissionTest : public LogicTest
{
protected:
    void TearDown() override
    {
        // The mission was built on the world and the logic, so it goes before the base fixture
        // takes those down.
        Mission.reset();
        LogicTest::TearDown();
    }
    // Rows of the mission table: key and English text (the other
    // languages get "<text> (xx)").
    void LoadMissionTable(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        GLocaleData data;
        data.Type = "test";
        for (const auto& [key, text] : rows)
        {
            GLocaleRow& row = data.Table[data.Table.AddEmpty()];
            row.Key = GMissionText(GBaseString<char>(key.c_str()));
            for (int language = 0; language < GLanguageCount; ++language)
                row.Text[language] = GMissionText(
                    GBaseString<char>((language == 0 ? text : text + " (" + std::to_string(language) + ")").c_str()));
        }
        GStreamBuffer stream;
        GRTTI::WriteVariablesAsText(&stream, data, GRTTIUnits());
        const std::string path = Dir / "mission.loc";
        std::string bytes(stream.GetSize(), '\0');
        // Writing left the position at the end; the read below needs it at the start.
        stream.Rewind();
        if (!bytes.empty())
            stream.Read(bytes.data(), uint32(bytes.size()));
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        GLocalizer::Get().LoadMission(path.c_str());
    }
    GMission& MakeMission(GIFrameExchange* exchange = nullptr)
    {
        // The logic must exist first, since the mission is constructed from it.
        MakeLogic(exchange);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        return *Mission;
    }
    // An objective in the world's heap.
    int32 AddObjective(int32 type, int32 reward = 0, int32 status = 0)
    {
        const int32 index = World().Objectives.Add();
        GWObjective& objective = World().Objectives[index];
        objective.ShortName = "Title";
        objective.Type = type;
        objective.Reward = reward;
        objective.Status = status;
        objective.LocalizedShortName = GMissionText(GBaseString<char>("Title"));
        return index;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const GMessageLine& line : Mission->MessageLines)
            lines.push_back(Narrow(line.Text));
        return lines;
    }

    // Declared before Mission, which is given its address, so that it is destroyed after it.
    RecordingMissionPresentation Shown;
    std::unique_ptr<GMission> Mission;
};
