// A start of the game and of each authored map warns about nothing of our
// own data: every model, node, sound, music track, map section and text the
// maps and the skin name is there and as the game reads it. The log's
// warnings are listed in the failure.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/GameViewGLFixture.h"

namespace
{
// The warnings of the log so far, after the first skip lines.
std::vector<std::string> WarningsInLog(const std::string& path, size_t& skip)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> warnings;
    std::string line;
    size_t number = 0;
    while (std::getline(file, line))
    {
        if (number++ < skip)
            continue;
        if (line.find("<Warning>") != std::string::npos)
            warnings.push_back(line);
    }
    skip = number;
    return warnings;
}

class OwnDataWarningsGLTest : public GameViewGLTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // The log is checked, no pixel: the smallest window the game takes.
    OwnDataWarningsGLTest()
    {
        WindowWidth = GGraphicsSettings::kMinWidth;
        WindowHeight = GGraphicsSettings::kMinHeight;
    }
};

TEST_P(OwnDataWarningsGLTest, TheMapStartsWithoutWarningsAboutOurData)
{
    size_t seen = 0;
    GGameViewForm* view = StartOnMap(GetParam());
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 20; ++i)
        Frame();
    std::string listed;
    for (const std::string& warning : WarningsInLog(Dir / "gl.log", seen))
        listed += warning + "\n";
    EXPECT_TRUE(listed.empty()) << listed;
}

INSTANTIATE_TEST_SUITE_P(AuthoredMaps, OwnDataWarningsGLTest,
                         ::testing::Values("maps/campaign/01 Landing.map", "maps/campaign/02 River Crossing.map",
                                           "maps/scenario/Alder Ridge.map", "maps/scenario/Frost Valley.map",
                                           "maps/scenario/coastal Watch.map", "maps/multi/Marsh Crossing.map",
                                           "maps/tutorial/Training Ground.map"));
} // namespace
