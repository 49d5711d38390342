// The first scenario's TV content is in the build's data, found the way the
// mission finds it: each film its script plays names a movie and a sound of
// the same length, and each unit shot a placed unit.

#include <gtest/gtest.h>

#include <string>

#include "AuthoredMapTestSupport.h"
#include "engine/2d/VideoFrame.h"
#include "game/units/unit/Unit.h"
#include "game/script/ScriptProject.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
constexpr uint32 kTVMovieOpcode = 152;
constexpr uint32 kTVUnitOpcode = 154;

TEST_F(AuthoredMapTest, TheFieldReportsFilmsAndShotsNameTheirFilesAndUnits)
{
    auto units = UseAuthoredUnits();
    ASSERT_TRUE(LoadFromData(MapContent::kScenarioMaps[0])) << Log();
    GGameLogic logic(World(), nullptr, nullptr, nullptr);
    GMission mission(World(), logic, nullptr);
    std::string message;
    ASSERT_TRUE(mission.LoadScript(message)) << message;
    Script::cProject& script = logic.GetScript();
    int32 films = 0, shots = 0;
    for (Script::cTrigger& trigger : script.Triggers)
        for (const Script::cAction& action : trigger.Actions)
        {
            if (action.Opcode == kTVMovieOpcode)
            {
                ASSERT_EQ(action.Params.size(), 1u);
                const int32 row = action.Params[0].Value.Data;
                ASSERT_GE(row, 0);
                ASSERT_LT(row, GLocalizer::Get().GetMissionRowCount());
                const std::string key(GBaseString<char>(GLocalizer::Get().GetMissionRow(row).Key).CStr());
                float seconds = 0.0f;
                ASSERT_TRUE(GVideoFrame::CanPlayVideo(("movies/TV/" + key + ".bik").c_str(), seconds)) << key;
                EXPECT_GT(seconds, 1.0f);
                // 16-bit mono at 11,025 samples a second after the 44-byte
                // header, as long as the film to a sample.
                const std::string sound = ReadWholeFile(kBuildData + "/sounds/TV/" + key + ".wav");
                EXPECT_EQ(sound.size(), 44u + 2u * size_t(seconds * 11025.0f + 0.5f)) << key;
                ++films;
            }
            if (action.Opcode == kTVUnitOpcode)
            {
                ASSERT_FALSE(action.Params.empty());
                const Script::sContext context{&script, &trigger};
                Script::sValue unit;
                ASSERT_EQ(action.Params[0].Resolve(context, unit), Script::OK);
                ASSERT_NE(World().GetUnit(unit.Data), nullptr) << unit.Data;
                EXPECT_EQ(World().GetUnit(unit.Data)->ScriptID, GBaseString<char>("Commander"));
                ++shots;
            }
        }
    EXPECT_EQ(films, 1);
    EXPECT_EQ(shots, 1);
}
} // namespace
