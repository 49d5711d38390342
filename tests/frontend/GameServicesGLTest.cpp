// The game started from the menus answers the questions of its world, units,
// logic, AI groups, missions, view and scene itself: each service is the
// game's, not the answers of a world without a game, and the log names
// nothing as not available.

#include "frontend/GameViewGLFixture.h"

#include <fstream>
#include <sstream>

#include "frontend/ShellGameServices.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSound.h"
#include "game/world/base/Camera.h"
#include "game/world/base/SelectionLogic.h"
#include "support/GameServicesCheck.h"

namespace
{
class GameServicesGLTest : public GameViewGLTest
{
protected:
    // Services and the log are checked, no pixel: the smallest window.
    GameServicesGLTest()
    {
        WindowWidth = GGraphicsSettings::kMinWidth;
        WindowHeight = GGraphicsSettings::kMinHeight;
    }
};

TEST_F(GameServicesGLTest, TheRunningMissionAnswersWithTheGamesOwnServices)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    for (int i = 0; i < 100; ++i)
        Frame();
    const GWorld& world = *view->GetMission().GetWorld();
    GGameLogic& logic = *view->GetMission().GetLogic();

    ExpectTheGamesOwnServices(world);
    // The view's own, which the headless runner has not.
    ExpectNoStandIn({
        {"selection logic", typeid(GetSelectionLogic()), typeid(GSelectionLogicWithoutGame)},
        {"hints and movies", typeid(logic.GetCallback()), typeid(GGameLogicCallbackStandIn)},
    });

    std::ifstream in(Dir / "gl.log", std::ios::binary);
    ASSERT_TRUE(in) << "the test's log is missing";
    std::stringstream log;
    log << in.rdbuf();
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("not available"), std::string::npos) << line;
}
// The services the program installs answer the main window and the game
// options from the running mission: the map's settings record (a saved
// game at a map's start with an intro reads it, and a refusal stops the
// program), the mission's state after a movie, its copy of the profile's
// acknowledgement option, taken at load and changed by the options.
TEST_F(GameServicesGLTest, TheProgramsServicesAnswerFromTheRunningMission)
{
    GShellGameServices services;
    GGameLogicState state;
    EXPECT_FALSE(services.GetGameLogic(state)) << "no mission before the scenario";

    GGameViewForm* view = StartScenario(true, [] { GetCurrentOptions().UnitAcknowledgement = false; });
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GMission* mission = view->GetMission().GetMission();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->UnitAcknowledgementOn, 0) << "the profile's option at load";
    services.SetUnitAcknowledgement(true);
    EXPECT_EQ(mission->UnitAcknowledgementOn, 1);

    ASSERT_TRUE(services.GetGameLogic(state));
    EXPECT_FALSE(state.ScriptedSequence);
    const GMissionSoundPresentation* shown = view->GetMission().GetPresentation();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(state.MusicStream, uint32(shown->GetMusicStream()));
    view->GetMission().GetWorld()->SetCameraType(kCameraCinematic);
    ASSERT_EQ(view->GetMission().GetWorld()->GetCameraType(), kCameraCinematic);
    ASSERT_TRUE(services.GetGameLogic(state));
    EXPECT_TRUE(state.ScriptedSequence) << "a camera flight holds the view";

    EXPECT_TRUE(services.LoadMapWorldRecord("maps/scenario/Alder Ridge.map"));
    EXPECT_FALSE(services.LoadMapWorldRecord("maps/none.map"));
}
} // namespace
