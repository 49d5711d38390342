// The first scenario's sounds are files of the build's data, found the way
// the game finds them: every line its script names (dialog voices, speech
// events), every line its units and its sides' headquarters can speak (the
// mission's one index of the speech recordings), its music play list and
// its outro's sound track.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthoredMapTestSupport.h"
#include "mission/MissionTestSupport.h"
#include "game/script/ScriptProject.h"
#include "game/world/GameVariables.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr uint32 kDialogOpcode = 125;
constexpr uint32 kSpeechOpcode = 163;

bool InData(const std::string& path)
{
    return GetFileSystem().FileExists(path.c_str());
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

    // Every unit's own lines (chatter, warnings, acknowledgements) in its
    // voice, through the mission's index of the recordings.
    int32 voiced = 0;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
    {
        const GPUnit* prototype = World().GetUnit(i)->GetPrototype();
        if (prototype->VoiceFaction < 0 || prototype->VoiceUnit < 0)
            continue;
        ++voiced;
        for (int32 event = 0; event < GMission::kSpeechEvents; ++event)
            if (GMission::GetSpeechEventType(event) <= 3)
            {
                EXPECT_GT(mission.GetVariantCount(prototype->VoiceFaction, prototype->VoiceUnit, 0, event), 0)
                    << prototype->FileName.CStr() << " " << GMission::GetSpeechEventStr(event);
            }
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

// A speech line is a short tone pattern of its own: one tone a word of the
// line's name (a line of three words is longer than one of two), each voice
// at its own pitch, each line short.
TEST_F(AuthoredMapTest, SpeechLinesAreShortToneLinesOfTheirVoice)
{
    auto line = [](int32 voice, const char* stem) {
        std::string path;
        EXPECT_TRUE(GMission::BuildSpeechPath(0, voice, 0, GMission::FindSpeechEvent(stem), 1, path)) << stem;
        return ReadWholeFile(kBuildData + "/" + path);
    };
    const std::string twoWords = line(SVUNIT_NARRATOR, "NewObjective");
    const std::string threeWords = line(SVUNIT_NARRATOR, "ConvoyUnderAttack");
    const std::string soldiers = line(SVUNIT_SOLDIER, "NewObjective");
    ASSERT_GT(twoWords.size(), 44u);
    EXPECT_GT(threeWords.size(), twoWords.size());
    EXPECT_EQ(soldiers.size(), twoWords.size());
    EXPECT_NE(soldiers, twoWords);
    // At 11,025 samples of two bytes a second: under 1.5 s each.
    for (const std::string* made : {&twoWords, &threeWords, &soldiers})
        EXPECT_LT(made->size(), 44u + 2u * 11025u * 3u / 2u);
}
} // namespace
