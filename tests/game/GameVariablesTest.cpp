#include <gtest/gtest.h>

#include "core/base/Logger.h"
#include "game/world/GameVariables.h"
#include "support/TempDir.h"

TEST(GameVariablesTest, LoadWithoutReaderKeepsDefaultsAndSaysSo)
{
    TempDir dir;
    GLogger::OpenLogFile((dir / "vars.log").c_str(), "GameVariablesTest", 1);
    GGameVariables& vars = GetGameVariables();
    vars = GGameVariables();
    vars.Damage_HB_To_ManPower = 0.75f;
    GGameVariables::Load();
    GLogger::CloseLogFile();

    EXPECT_EQ(&vars, &GetGameVariables());
    EXPECT_EQ(vars.Damage_HB_To_ManPower, 0.75f);
    EXPECT_EQ(vars.XpLevel_4, 0);
    EXPECT_TRUE(vars.CampaignStartMap.IsEmpty());
    for (const GColor& colour : vars.MultiColors)
        EXPECT_EQ(colour, GColor(0, 0, 0, 1.0f));
    EXPECT_NE(ReadWholeFile(dir / "vars.log").find("\"gamevariables.ini\"): not available in this build"),
              std::string::npos);
    vars = GGameVariables();
}
